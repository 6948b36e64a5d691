// The polygon frame: outline (on or off, width, colour) and fill (on or off, colour, alpha) of
// every selected polygon shape, and whether it keeps its aspect ratio. It also keeps the fill
// and outline last chosen, which new polygon shapes receive (ApplyPolygonDefaults). The star,
// rounded-rectangle and line frames build on it.
#pragma once

#include "panels/frShape.h"
#include "platform/gfx/Color32.h"

#include <cstdint>

class QCheckBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QSlider;

namespace plakora {

class TdtpPolygonShape;
class TsColorPanel;

// The fill and outline new polygon shapes get: those last chosen in a polygon frame, from the
// start of the run (they are not kept between runs).
struct TPolygonDefaults
{
    uint32_t DefFillAlpha = 255;
    bool DefUseFill = true;
    bool DefUseOutline = true;
    TColor DefFillColor = 0xFF0000; // blue
    TColor DefOutlineColor = 0;     // black
    float DefOutlineWidth = 0.5f;   // mm
};
TPolygonDefaults& PolygonDefaults();

// Gives a new polygon shape the remembered fill and outline; a null shape is ignored.
void ApplyPolygonDefaults(TdtpPolygonShape* Shape);

class TfrPolygonShape : public TfrShape
{
public:
    explicit TfrPolygonShape(QWidget* Parent = nullptr);

    void UpdateControls() override;

    // Handlers of the controls.
    void chbUseOutlineClick();
    void chbUseFillClick();
    void sColorPanel1Change(); // outline colour
    void sColorPanel2Change(); // fill colour
    void trbFillAlphaChange();
    void chbPreserveAspectClick();
    void edOutlineWidthChange();
    void edOutlineWidthExit();

    // The write-back guard of the outline width.
    bool DontChange = false;

    QGroupBox* sGroupBox5 = nullptr;
    QCheckBox* chbUseOutline = nullptr;
    QLabel* Label7 = nullptr;
    QDoubleSpinBox* edOutlineWidth = nullptr;
    TsColorPanel* sColorPanel1 = nullptr;
    QGroupBox* sGroupBox2 = nullptr;
    QCheckBox* chbUseFill = nullptr;
    TsColorPanel* sColorPanel2 = nullptr;
    QLabel* Label10 = nullptr;
    QLabel* lbFillAlpha = nullptr;
    QSlider* trbFillAlpha = nullptr;
    QCheckBox* chbPreserveAspect = nullptr;

protected:
    // The title: the caption of the window's action that adds shapes of the first shape's
    // class, with the count when there are several.
    void UpdateTitle();
};

} // namespace plakora

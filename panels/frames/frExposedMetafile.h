// The metafile frame, on top of the common shape frame: whether the selected metafiles keep
// their aspect ratio. Their forced pen and brush exist in the frame but stay hidden.
#pragma once

#include "panels/frShape.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;

namespace plakora {

class TFrameColorButton;

class TfrExposedMetafile : public TfrShape
{
public:
    explicit TfrExposedMetafile(QWidget* Parent = nullptr);
    ~TfrExposedMetafile() override;

    void UpdateControls() override;

    void chbPreserveAspectClick();
    void cbbBrushStyleChange();
    void chbOverrideBrushClick();
    void chbOverridePenClick();
    void cpbBrushColorChange();
    void cpbPenColorChange();
    void edPenWidth2Exit();

    QCheckBox* chbPreserveAspect = nullptr;
    // Hidden and disabled.
    TFrameColorButton* cpbPenColor = nullptr;
    TFrameColorButton* cpbBrushColor = nullptr;
    QDoubleSpinBox* edPenWidth = nullptr;
    QComboBox* cbbBrushStyle = nullptr;
    QCheckBox* chbOverridePen = nullptr;
    QCheckBox* chbOverrideBrush = nullptr;
};

} // namespace plakora

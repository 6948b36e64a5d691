// The frame of the curved text: the polygon-text frame with the curve angle, as a track bar
// and as an edit with the typing guard, and whether the text is bent point by point
// ("Perspective") or glyph by glyph.
#pragma once

#include "frPolygonText.h"

class QSlider;

namespace plakora {

class TfrCurvedText : public TfrPolygonText
{
public:
    static constexpr double MaxCurveAngleEdit = 179; // degrees, either sign

    explicit TfrCurvedText(QWidget* Parent = nullptr);

    void UpdateControls() override;

    // Handlers of the controls.
    void sDecimalSpinEdit11Change();
    void sDecimalSpinEdit11Exit();
    void sTrackBar1Change();
    void chbPerspectiveClick();
    // The typing guard of the angle edit: Enter, Up and Down apply, other keys hold back.
    void sDecimalSpinEdit11KeyDown(int Key);
    // The angle edit's spin buttons: the angle by one degree.
    void SpinUp(TFrameSpinEdit* Edit) { CurveSpin(Edit, +1); }
    void SpinDown(TFrameSpinEdit* Edit) { CurveSpin(Edit, -1); }

    // The typing guard of the angle edit.
    bool DontChange = false;

    QGroupBox* sGroupBox4 = nullptr;
    QLabel* Label13 = nullptr;
    QSlider* sTrackBar1 = nullptr;
    TFrameSpinEdit* sDecimalSpinEdit11 = nullptr;
    QCheckBox* chbPerspective = nullptr;

protected:
    bool eventFilter(QObject* Watched, QEvent* e) override;

private:
    void CurveSpin(TFrameSpinEdit* Edit, int Direction);
};

} // namespace plakora

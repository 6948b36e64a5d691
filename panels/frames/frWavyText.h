// The frame of the wavy text: the polygon-text frame with the wavelength, amplitude and
// shift of its two waves. Each edit shows the shape's own value and writes only a value the
// user changed, to every selected wavy text as one undo step.
#pragma once

#include "frPolygonText.h"

#include "engine/text/dtpTransformText.h"

namespace plakora {

class TfrWavyText : public TfrPolygonText
{
public:
    static constexpr int32_t WaveDecimals = 2;

    explicit TfrWavyText(QWidget* Parent = nullptr);

    void UpdateControls() override;

    // A value of an edit confirmed by the user (Enter, leaving it changed, a step of its
    // arrows): that value of every wavy text.
    void WaveEditChange(QDoubleSpinBox* Edit);

    QGroupBox* sGroupBox4 = nullptr;
    QDoubleSpinBox* edXLen = nullptr;
    QDoubleSpinBox* edXAmp = nullptr;
    QDoubleSpinBox* edXOfs = nullptr;
    QDoubleSpinBox* edYLen = nullptr;
    QDoubleSpinBox* edYAmp = nullptr;
    QDoubleSpinBox* edYOfs = nullptr;

private:
    struct TWaveEdit
    {
        QDoubleSpinBox* Edit;
        bool Y;
        TWaveValue Which;
    };
    TWaveEdit FEdits[6] = {};
};

} // namespace plakora

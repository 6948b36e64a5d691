// The inlays of the colour adjustments: brightness and contrast, hue, saturation and
// lightness, sepia (all three switch the shape to preview rendering while a bar is held) and
// white balance with its colour panel, whose eyedropper picks the colour that becomes white. The
// conversions between bar positions and effect values are plain functions beside them.
#pragma once

#include "frInlay.h"

#include <memory>

class QRadioButton;
class QToolButton;

namespace plakora {

class TsColorPanel;

// Bars run -1000..1000. Brightness: -200..200 levels; contrast: the squared (position / 1000
// + 1), so the middle is 1 and the ends 0 and 4; hue, saturation, lightness: -1..1.
double BrightnessOfPosition(int32_t Position);
int32_t PositionOfBrightness(double Brightness);
double ContrastOfPosition(int32_t Position);
// Negative contrasts (only from a file) sit at the bar's lower end.
int32_t PositionOfContrast(double Contrast);
double HslOfPosition(int32_t Position);
int32_t PositionOfHsl(double Value);

class TfrBrightContrInlay : public TfrInlay
{
public:
    explicit TfrBrightContrInlay(QWidget* Parent = nullptr);
    void UpdateControls() override;

    QSlider* trbBrightness = nullptr;
    QDoubleSpinBox* DSEBrightness = nullptr;
    QLabel* lbBrightness = nullptr;
    QSlider* trbContrast = nullptr;
    QDoubleSpinBox* DSEContrast = nullptr;
    QLabel* lbContrast = nullptr;
    bool DontChange = false;

private:
    std::unique_ptr<TInlaySlider> FBrightness;
    std::unique_ptr<TInlaySlider> FContrast;
};

class TfrHslAdjustInlay : public TfrInlay
{
public:
    explicit TfrHslAdjustInlay(QWidget* Parent = nullptr);
    void UpdateControls() override;

    QSlider* trbHue = nullptr;
    QSlider* trbSaturation = nullptr;
    QSlider* trbLightness = nullptr;
    QDoubleSpinBox* DSEHue = nullptr;
    QDoubleSpinBox* DSESaturation = nullptr;
    QDoubleSpinBox* DSELightness = nullptr;
    QLabel* lbHue = nullptr;
    QLabel* lbSaturation = nullptr;
    QLabel* lbLightness = nullptr;
    bool DontChange = false;

private:
    std::unique_ptr<TInlaySlider> FBars[3];
};

class TfrSepiaInlay : public TfrInlay
{
public:
    explicit TfrSepiaInlay(QWidget* Parent = nullptr);
    void UpdateControls() override;

    QSlider* trbDepth = nullptr;
    QDoubleSpinBox* DSESepia = nullptr;
    QLabel* lbDepth = nullptr;
    bool DontChange = false;

private:
    std::unique_ptr<TInlaySlider> FDepth;
};

class TfrWhiteInlay : public TfrInlay
{
public:
    explicit TfrWhiteInlay(QWidget* Parent = nullptr);
    void UpdateControls() override;
    void sRadioAuto1Click();
    void sRadioColor1Click();
    void sColorPanel1Change();
    // The eyedropper pressed: the effect is switched off (unrecorded), so that the screen
    // shows the shape's own colours to pick from.
    void sSpeedButton1MouseDown();
    // The pick has ended (or the hex edit shows a colour): a switched-off effect is switched
    // on again, whatever the pick's result.
    void PickEnded();

    QRadioButton* sRadioAuto1 = nullptr;
    QRadioButton* sRadioColor1 = nullptr;
    // The colour panel: HSV box, palette, swatch, hex edit and eyedropper.
    TsColorPanel* sColorPanel1 = nullptr;
    // The panel's eyedropper.
    QToolButton* sSpeedButton1 = nullptr;

private:
    // The effect the eyedropper switched off, and whether it was on before.
    TdtpEffect* FPickEffect = nullptr;
    std::weak_ptr<const void> FPickLife;
};

} // namespace plakora

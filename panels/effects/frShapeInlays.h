// The inlays of the effects that add to a shape's outline: the reflection (its shift bar
// spans the shape's own height), the frame with its colours, sizes and fill opacity, and the
// mask effect's inversion of its first mask.
#pragma once

#include "frInlay.h"

#include <memory>

class QCheckBox;
class QGroupBox;
class QPushButton;
class QToolButton;

namespace plakora {

class TEffectColorButton;

// The shift bar of a reflection on a shape HeightMm high: -floor(h)..floor(h) with a tenth of
// that as its steps; a shape under 1 mm still gets -1..1 in steps of 1.
struct TBarRange
{
    int32_t Min = 0, Max = 0, Step = 1;
};
TBarRange ReflectionShiftRange(double HeightMm);

class TfrReflectInlay : public TfrInlay
{
public:
    explicit TfrReflectInlay(QWidget* Parent = nullptr);
    void UpdateControls() override;

    QSlider* trbHue = nullptr;
    QLabel* lbHue = nullptr;
    QSlider* trbSaturation = nullptr;
    QLabel* lbSaturation = nullptr;
    QSlider* trbLightness = nullptr;
    QLabel* lbLightness = nullptr;

private:
    bool FNoGuard = false;
    std::unique_ptr<TInlaySlider> FShift, FOpacity, FSize;
};

class TfrFrameInlay : public TfrInlay
{
public:
    explicit TfrFrameInlay(QWidget* Parent = nullptr);
    void UpdateControls() override;

    TEffectColorButton* cpbFrameColor = nullptr;
    QDoubleSpinBox* edFrameWidth = nullptr;
    QDoubleSpinBox* edFrameSpacing = nullptr;
    QDoubleSpinBox* edFrameRadius = nullptr;
    TEffectColorButton* cpbFillColor = nullptr;
    QSlider* trbFillAlpha = nullptr;
    QLabel* lbFillAlpha = nullptr;
    QPushButton* btnChange = nullptr;
    QToolButton* sSpeedButton1 = nullptr;

private:
    void EditChange(QDoubleSpinBox* Edit);
    QDoubleSpinBox* NewLengthEdit(const char* Name);
    bool FNoGuard = false;
    std::unique_ptr<TInlaySlider> FAlpha;
};

class TfrMaskInlay : public TfrInlay
{
public:
    explicit TfrMaskInlay(QWidget* Parent = nullptr);
    void UpdateControls() override;
    void sInvert1Click();

    QCheckBox* sInvert1 = nullptr;
};

} // namespace plakora

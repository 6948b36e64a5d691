// The inlays that set a direction with the rotary knob: the drop shadow (size, direction,
// colour, blur and intensity), the bevel (size, light azimuth, depth, smoothness) and the
// motion blur (length and direction). A knob drag is one undo step. The shadow is shown in its
// current form whatever form it was stored in, and showing it never writes to it.
#pragma once

#include "frInlay.h"

#include <memory>

class QSpinBox;

namespace plakora {

class TEffectColorButton;
class TmKnob;

// The motion blur's direction of a knob position v: 90 - v folded into -90..110.
int32_t MotionBlurAngle(int32_t Knob);

class TfrShadowInlay : public TfrInlay
{
public:
    explicit TfrShadowInlay(QWidget* Parent = nullptr);
    void UpdateControls() override;
    void mKnob1Change(int32_t Value);
    void shsizeChange();
    void cpbColor2Change();

    QSpinBox* shsize = nullptr;
    TmKnob* mKnob1 = nullptr;
    QLabel* sLabAng1 = nullptr;
    TEffectColorButton* cpbColor = nullptr;
    QSlider* trbBlur = nullptr;
    QDoubleSpinBox* DSEBlur = nullptr;
    QLabel* lbBlur = nullptr;
    QSlider* trbIntensity = nullptr;
    QDoubleSpinBox* DSEIntensity = nullptr;
    QLabel* lbIntensity = nullptr;
    // The direction's angle, a working value out of sight.
    QDoubleSpinBox* sDecimalSpinEdit1 = nullptr;
    bool DontChange = false;

private:
    // Size and direction together, so that an old-form shadow is written in the current form.
    void ApplyGeometry(float DeltaS, float X, float Y, int32_t Knob, bool InGesture);
    TGestureStep FKnobStep;
    std::unique_ptr<TInlaySlider> FBlur, FIntensity;
};

class TfrBevelInlay : public TfrInlay
{
public:
    explicit TfrBevelInlay(QWidget* Parent = nullptr);
    void UpdateControls() override;
    void mKnob1Change();

    QSlider* trbDepth = nullptr;
    QDoubleSpinBox* DSEBlur = nullptr;
    QLabel* lbDepth = nullptr;
    TmKnob* mKnob1 = nullptr;
    QLabel* sLabAng1 = nullptr;
    QSlider* sDepth1 = nullptr;
    QDoubleSpinBox* DSEDepth = nullptr;
    QSlider* sElevation1 = nullptr;
    QDoubleSpinBox* DSEElev = nullptr;
    bool DontChange = false;

private:
    std::unique_ptr<TInlaySlider> FSize, FDepth, FSmooth;
};

class TfrMotionBlurInlay : public TfrInlay
{
public:
    explicit TfrMotionBlurInlay(QWidget* Parent = nullptr);
    void UpdateControls() override;
    void mKnob1Change();

    QSlider* trbDepth = nullptr;
    QDoubleSpinBox* DSEBlur = nullptr;
    QLabel* lbDepth = nullptr;
    TmKnob* mKnob1 = nullptr;
    QLabel* sLabAng1 = nullptr;
    // The direction's angle, a working value out of sight.
    QDoubleSpinBox* sDecimalSpinEdit1 = nullptr;
    bool DontChange = false;

private:
    std::unique_ptr<TInlaySlider> FLength;
};

} // namespace plakora

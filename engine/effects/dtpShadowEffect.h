// The drop shadow: the shape's own silhouette (its alpha scaled by Intensity), shifted, blurred
// and coloured, painted behind the shape. The pixel work is the fixed-point pipeline of
// engine/render/dtpBitmapEffects.h; this unit holds the properties, their undo and their XML.
#pragma once

#include "Color32.h"
#include "engine/effects/dtpEffect.h"

namespace plakora {

// The shadow's direction as the property panel's knob sets it. Knob positions run -200..200,
// close to a compass angle clockwise from the top; Angle is 90 - position brought into
// -180..180 (0 points right, 90 up), and X, Y are the offsets per unit of DeltaS on the border
// of the unit square (|X| or |Y| is 1; Y grows downwards).
struct TShadowDirection
{
    int32_t Angle = 0;
    float X = 0;
    float Y = 0;
};
TShadowDirection ShadowKnobDirection(int32_t Knob);

// A shadow stored by older versions: its offsets are DeltaX and DeltaY themselves (mm), with
// the size and knob fields at the values of a new shadow.
inline bool IsOldFormShadow(float DeltaS, int32_t DeltaA)
{
    return DeltaS == 1.0f && DeltaA == 13;
}
// The same offsets (DeltaS x DeltaX, DeltaS x DeltaY) as a size, a point on the square border
// and the knob position whose direction lies nearest to that point (-180..180, the range the
// knob reaches). No offset gives size 0, knob 0 and the offsets 0. Never divides by zero.
struct TShadowForm
{
    float DeltaS = 0;
    int32_t DeltaA = 0;
    float DeltaX = 0;
    float DeltaY = 0;
};
TShadowForm ShadowCurrentForm(float DeltaX, float DeltaY);

class TdtpShadowEffect : public TdtpEffect
{
    DTP_EFFECT_CLASS(TdtpShadowEffect)

public:
    TdtpShadowEffect();

    // Values from files and replayed notes are kept to these ranges (mm, and factors), so a
    // damaged file cannot ask for a giant cache or a blur without end.
    static constexpr float MaxDistanceFactor = 10.0f;
    static constexpr float MaxOffsetMm = 100.0f;
    static constexpr float MaxBlurMm = 50.0f;
    static constexpr float MaxIntensity = 255.0f;

    void Apply(TBitmap32& Bitmap, const TDeviceContext& Ctx) override;
    void ValidateCurbSizes(float& CurbLeft, float& CurbTop, float& CurbRight,
                           float& CurbBottom) const override;
    void SetPropertyByName(const QString& Name, const QString& Value) override;
    // An old-form shadow is read in the current form, which paints the same offsets.
    void LoadFromXml(const TXmlNode* ANode) override;
    void SaveToXml(TXmlNode* ANode) const override;

    float DeltaS() const { return FDeltaS; }
    void SetDeltaS(float Value);
    // The direction knob's position, kept for the property panel only.
    int32_t DeltaA() const { return FDeltaA; }
    void SetDeltaA(int32_t Value);
    float DeltaX() const { return FDeltaX; }
    void SetDeltaX(float Value);
    float DeltaY() const { return FDeltaY; }
    void SetDeltaY(float Value);
    float Blur() const { return FBlur; }
    void SetBlur(float Value);
    TColor Color() const { return FColor; }
    void SetColor(TColor Value);
    float Intensity() const { return FIntensity; }
    void SetIntensity(float Value);

private:
    float FDeltaS = 1.0f;
    int32_t FDeltaA = 13;
    float FDeltaX = 0.3f;
    float FDeltaY = 0.3f;
    float FIntensity = 0.3f;
    float FBlur = 0.2f;
    TColor FColor = clBlack;
};

} // namespace plakora

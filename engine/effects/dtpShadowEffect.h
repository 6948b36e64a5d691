// The drop shadow: the shape's own silhouette (its alpha scaled by Intensity), shifted, blurred
// and coloured, painted behind the shape. The pixel work is the fixed-point pipeline of
// engine/render/dtpBitmapEffects.h; this unit holds the properties, their undo and their XML.
#pragma once

#include "Color32.h"
#include "engine/effects/dtpEffect.h"

namespace plakora {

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

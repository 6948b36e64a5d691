// The reflection: a mirror image of the shape's opaque pixels below it, fading in with every
// DeltaX rows, in room the effect adds to the bottom margin; the shape is merged over it.
#pragma once

#include "engine/effects/dtpEffect.h"

namespace plakora {

class TdtpReflectionEffect : public TdtpEffect
{
    DTP_EFFECT_CLASS(TdtpReflectionEffect)

public:
    TdtpReflectionEffect();

    // The gap read from a file or a replayed note is kept to this range (mm).
    static constexpr float MaxGapMm = 1000.0f;

    void Apply(TBitmap32& Bitmap, const TDeviceContext& Ctx) override;
    void ValidateCurbSizes(float& CurbLeft, float& CurbTop, float& CurbRight,
                           float& CurbBottom) const override;
    void SetPropertyByName(const QString& Name, const QString& Value) override;
    void LoadFromXml(const TXmlNode* ANode) override;
    void SaveToXml(TXmlNode* ANode) const override;

    // Gap between the shape's bottom edge and the room made for the mirror image (mm).
    float DeltaY() const { return FDeltaY; }
    void SetDeltaY(float Value);
    // Fade step: the mirror's alpha rises by one every DeltaX rows (below 2: every row).
    int32_t DeltaX() const { return FDeltaX; }
    void SetDeltaX(int32_t Value);
    // Percentage of the rendering's height, from its top, that is not mirrored.
    int32_t DeltaZ() const { return FDeltaZ; }
    void SetDeltaZ(int32_t Value);

private:
    int32_t FDeltaX = 2;
    float FDeltaY = 2.0f;
    int32_t FDeltaZ = 2;
};

} // namespace plakora

// The transparent colour: every visible pixel whose red, green and blue each lie within
// Tolerance of the chosen colour becomes transparent white. Rows are shared over the rasterizer
// workers; the result does not depend on how many there are.
#pragma once

#include "Color32.h"
#include "engine/effects/dtpEffect.h"

namespace plakora {

class TdtpTransparentEffect : public TdtpEffect
{
    DTP_EFFECT_CLASS(TdtpTransparentEffect)

public:
    TdtpTransparentEffect();

    void Apply(TBitmap32& Bitmap, const TDeviceContext& Ctx) override;
    void SetPropertyByName(const QString& Name, const QString& Value) override;
    void LoadFromXml(const TXmlNode* ANode) override;
    void SaveToXml(TXmlNode* ANode) const override;

    // Allowed difference per channel, 0..255; a negative value removes nothing.
    int32_t Tolerance() const { return FTolerance; }
    void SetTolerance(int32_t Value);
    // The colour to remove; a system colour is resolved when the effect runs.
    TColor TransColor() const { return FTransColor; }
    void SetTransColor(TColor Value);

    // The work itself, on any bitmap, over at most Workers workers (0: the rasterizer count).
    static void KeyOut(TBitmap32& Bitmap, TColor Color, int32_t Tolerance, int32_t Workers = 0);

private:
    int32_t FTolerance = 50;
    TColor FTransColor = clBlack;
};

} // namespace plakora

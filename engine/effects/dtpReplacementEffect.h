// The base of the effects that paint a generated fill into a shape's rendering (the gradient
// and the texture): which pixels get how much of the fill follows one channel of a source
// bitmap (the chain's image, the rendering before any effect, or another effect's result).
#pragma once

#include "engine/effects/dtpEffect.h"

#include "Color32.h"
#include "engine/render/dtpBitmapEffects.h"

namespace plakora {

enum TdtpReplaceType : uint8_t
{
    rtReplaceRed = 0,
    rtReplaceGreen = 1,
    rtReplaceBlue = 2,
    rtReplaceAlpha = 3,
    rtReplaceAny = 4,
};

class TdtpReplacementEffect : public TdtpEffect
{
    DTP_EFFECT_CLASS(TdtpReplacementEffect)

public:
    TdtpReplacementEffect();
    void SetPropertyByName(const QString& Name, const QString& Value) override;

    void LoadFromXml(const TXmlNode* ANode) override;
    void SaveToXml(TXmlNode* ANode) const override;

    // Values outside the five modes (only from a damaged file) change no pixel.
    TdtpReplaceType Replace() const { return FReplace; }
    void SetReplace(TdtpReplaceType Value);

    // The bitmap the fill is weighed by while the chain runs (Source -2: Bitmap itself), or
    // nullptr when that image does not exist or differs from Bitmap in size.
    const TBitmap32* SourceBitmap(const TBitmap32& Bitmap) const;

    // Weight and strength (0..255) of a source pixel under the replace mode.
    struct TWeight
    {
        uint32_t Weight = 0;
        uint32_t Strength = 0;
    };
    static TWeight WeighPixel(TdtpReplaceType Replace, TColor32 Pixel)
    {
        const uint32_t a = Pixel >> 24;
        switch (Replace) {
        case rtReplaceRed:
            return {a, (Pixel >> 16) & 0xFFu};
        case rtReplaceGreen:
            return {a, (Pixel >> 8) & 0xFFu};
        case rtReplaceBlue:
            return {a, Pixel & 0xFFu};
        case rtReplaceAlpha:
            return {a, a > 0 ? 255u : 0u};
        case rtReplaceAny: {
            const uint32_t s = a > 0 ? 255u : 0u;
            return {s, s};
        }
        }
        return {};
    }
    TWeight WeighPixel(TColor32 Pixel) const { return WeighPixel(FReplace, Pixel); }

    // The fill rule: nothing for strength or weight 0; at strength 255 the fill itself, else
    // the fill merged over D with master alpha Strength; either way with the fill's alpha
    // scaled by Weight (integer divisions).
    static TColor32 FillPixel(TColor32 D, TColor32 Fill, TWeight W)
    {
        if (W.Strength == 0 || W.Weight == 0) return D;
        const TColor32 c = W.Strength >= 255 ? Fill : MergeColor32(Fill, D, uint8_t(W.Strength));
        return (c & 0x00FFFFFFu) | ((((Fill >> 24) * W.Weight) / 255u) << 24);
    }

protected:
    TdtpReplaceType FReplace = rtReplaceAlpha;
};

} // namespace plakora

/*
 * Recolours a bitmap in place by mixing two colours according to each pixel's alpha, ignoring the
 * pixel's own colour channels.
 */
#include "engine/effects/dtpAlphaToColorEffect.h"

#include "engine/render/dtpGraphics.h"

namespace plakora {

DTP_IMPLEMENT_EFFECT_CLASS(TdtpAlphaToColorEffect, TdtpEffect)

TdtpAlphaToColorEffect::TdtpAlphaToColorEffect() = default;

void TdtpAlphaToColorEffect::Apply(TBitmap32& Bitmap, const TDeviceContext&)
{
    const TColor32 fg = FFgColor, bg = FBgColor;
    const int32_t w = Bitmap.Width();
    // A row reads and writes its own pixels alone, so the order of rows does not matter.
    RunEffectRows(Bitmap.BoundsRect(), 0, [&](int32_t y) {
        TColor32* p = Bitmap.ScanLine(y);
        for (int32_t x = 0; x < w; ++x)
            p[x] = CombineColor32(fg, bg, p[x] >> 24);
    });
    ClearMmxState();
}

} // namespace plakora

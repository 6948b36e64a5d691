// Blending and combining of straight-alpha TColor32 pixels.
//
// Notation: F is the foreground (source) pixel, B the background (destination) pixel, Fa/Ba
// their alpha bytes, Fc/Bc one colour channel (red, green or blue), M a master alpha 0..255.
// Div255(x) is x / 255 rounded to the nearest integer (there are no ties for integer x), for
// 0 <= x <= 65535; it is computed as (x + 128 + ((x + 128) >> 8)) >> 8.
//
// BlendReg(F, B): F over an opaque-or-not background, colour taken as if B were opaque.
//   Fa = 0   -> B
//   Fa = 255 -> F
//   else     Rc = Div255(Fc * Fa + Bc * (255 - Fa))
//            Ra = Div255(255 * Fa + Ba * (255 - Fa))   (= Fa + Div255(Ba * (255 - Fa)))
// BlendRegEx(F, B, M): BlendReg with Fa replaced by Div255(Fa * M).
//
// MergeReg(F, B): the straight-alpha "over" for a background that may be transparent:
//   Fa = 0             -> B
//   Fa = 255 or Ba = 0 -> F
//   else  wf = 255 * Fa, wb = Ba * (255 - Fa), W = wf + wb
//         Ra = Div255(W)
//         Rc = (Fc * wf + Bc * wb + W div 2) div W        (nearest, halves up)
//   For Ba = 255 this gives exactly BlendReg.
// MergeRegEx(F, B, M): MergeReg with Fa replaced by Div255(Fa * M).
//
// CombineReg(X, Y, W): linear interpolation of all four channels by weight W 0..255:
//   Rch = Div255(Xch * W + Ych * (255 - W)) for alpha, red, green and blue.
//   W = 255 gives X, W = 0 gives Y.
//
// The line variants apply the register form to Count pixels: Dst[i] := op(Src[i], Dst[i]).
#pragma once

#include "Color32.h"

#include <cstdint>

namespace plakora {

constexpr uint32_t Div255(uint32_t x)
{
    return (x + 128u + ((x + 128u) >> 8)) >> 8;
}

namespace gfxdetail {

// The four bytes of a pixel spread into 16-bit lanes of a 64-bit word: 0x00AA00RR00GG00BB.
inline uint64_t Spread(TColor32 c)
{
    uint64_t v = c;
    v = (v | (v << 16)) & 0x0000FFFF0000FFFFull;
    v = (v | (v << 8)) & 0x00FF00FF00FF00FFull;
    return v;
}

inline TColor32 Pack(uint64_t v)
{
    v &= 0x00FF00FF00FF00FFull;
    v = (v | (v >> 8)) & 0x0000FFFF0000FFFFull;
    v = (v | (v >> 16)) & 0x00000000FFFFFFFFull;
    return static_cast<TColor32>(v);
}

// Div255 in each 16-bit lane; every lane must hold at most 65025.
inline uint64_t Div255Lanes(uint64_t x)
{
    x += 0x0080008000800080ull;
    x += (x >> 8) & 0x00FF00FF00FF00FFull;
    return (x >> 8) & 0x00FF00FF00FF00FFull;
}

// Div255(X * w + Y * (255 - w)) in all four channels.
inline TColor32 Lerp255(TColor32 x, TColor32 y, uint32_t w)
{
    return Pack(Div255Lanes(Spread(x) * w + Spread(y) * (255u - w)));
}

} // namespace gfxdetail

inline TColor32 BlendReg(TColor32 f, TColor32 b)
{
    const uint32_t fa = f >> 24;
    if (fa == 0) return b;
    if (fa == 255) return f;
    return gfxdetail::Lerp255(f | 0xFF000000u, b, fa);
}

inline TColor32 BlendRegEx(TColor32 f, TColor32 b, uint32_t m)
{
    const uint32_t fa = Div255((f >> 24) * m);
    if (fa == 0) return b;
    if (fa == 255) return f;
    return gfxdetail::Lerp255(f | 0xFF000000u, b, fa);
}

TColor32 MergeRegSlow(TColor32 f, TColor32 b, uint32_t fa);

inline TColor32 MergeReg(TColor32 f, TColor32 b)
{
    const uint32_t fa = f >> 24;
    if (fa == 0) return b;
    const uint32_t ba = b >> 24;
    if (fa == 255 || ba == 0) return f;
    if (ba == 255) return gfxdetail::Lerp255(f | 0xFF000000u, b, fa);
    return MergeRegSlow(f, b, fa);
}

inline TColor32 MergeRegEx(TColor32 f, TColor32 b, uint32_t m)
{
    const uint32_t fa = Div255((f >> 24) * m);
    return MergeReg(SetAlpha(f, static_cast<uint8_t>(fa)), b);
}

inline TColor32 CombineReg(TColor32 x, TColor32 y, uint32_t w)
{
    if (w >= 255) return x;
    if (w == 0) return y;
    return gfxdetail::Lerp255(x, y, w);
}

void BlendLine(const TColor32* src, TColor32* dst, int32_t count);
void BlendLineEx(const TColor32* src, TColor32* dst, int32_t count, uint32_t m);
void MergeLine(const TColor32* src, TColor32* dst, int32_t count);
void MergeLineEx(const TColor32* src, TColor32* dst, int32_t count, uint32_t m);
void CombineLine(const TColor32* src, TColor32* dst, int32_t count, uint32_t w);

// Premultiplied form for painting with Qt: Rc = Div255(Fc * Fa), alpha kept.
inline TColor32 PremultiplyReg(TColor32 c)
{
    const uint32_t a = c >> 24;
    if (a == 255) return c;
    if (a == 0) return 0;
    return (gfxdetail::Pack(gfxdetail::Div255Lanes(gfxdetail::Spread(c & 0x00FFFFFFu) * a)) &
            0x00FFFFFFu) |
           (a << 24);
}

} // namespace plakora

#include "Blend.h"

namespace plakora {

TColor32 MergeRegSlow(TColor32 f, TColor32 b, uint32_t fa)
{
    const uint32_t ba = b >> 24;
    const uint32_t wf = 255u * fa;
    const uint32_t wb = ba * (255u - fa);
    const uint32_t w = wf + wb;
    const uint32_t half = w / 2;
    const uint32_t r = (((f >> 16) & 0xFFu) * wf + ((b >> 16) & 0xFFu) * wb + half) / w;
    const uint32_t g = (((f >> 8) & 0xFFu) * wf + ((b >> 8) & 0xFFu) * wb + half) / w;
    const uint32_t bl = ((f & 0xFFu) * wf + (b & 0xFFu) * wb + half) / w;
    return (Div255(w) << 24) | (r << 16) | (g << 8) | bl;
}

void BlendLine(const TColor32* src, TColor32* dst, int32_t count)
{
    for (int32_t i = 0; i < count; ++i) {
        const TColor32 f = src[i];
        const uint32_t fa = f >> 24;
        if (fa == 255)
            dst[i] = f;
        else if (fa != 0)
            dst[i] = gfxdetail::Lerp255(f | 0xFF000000u, dst[i], fa);
    }
}

void BlendLineEx(const TColor32* src, TColor32* dst, int32_t count, uint32_t m)
{
    if (m >= 255) {
        BlendLine(src, dst, count);
        return;
    }
    if (m == 0) return;
    for (int32_t i = 0; i < count; ++i)
        dst[i] = BlendRegEx(src[i], dst[i], m);
}

void MergeLine(const TColor32* src, TColor32* dst, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        dst[i] = MergeReg(src[i], dst[i]);
}

void MergeLineEx(const TColor32* src, TColor32* dst, int32_t count, uint32_t m)
{
    if (m >= 255) {
        MergeLine(src, dst, count);
        return;
    }
    for (int32_t i = 0; i < count; ++i)
        dst[i] = MergeRegEx(src[i], dst[i], m);
}

void CombineLine(const TColor32* src, TColor32* dst, int32_t count, uint32_t w)
{
    for (int32_t i = 0; i < count; ++i)
        dst[i] = CombineReg(src[i], dst[i], w);
}

} // namespace plakora

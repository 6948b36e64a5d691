/*
 * Applies the pixel operations of Blend.h to whole rows, writing each result over the target
 * pixel. BlendLine has its own SSE2 path and finishes with a scalar loop, while the other rows
 * call the inline register forms pixel by pixel. The variants taking a master alpha hand over to
 * the plain row when it is 255 or more. MergeRegSlow is the dividing case that MergeReg falls back
 * on when both alphas are partial.
 */
#include "Blend.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace plakora {

TColor32 MergeRegSlow(TColor32 f, TColor32 b, uint32_t fa)
{
    // MergeReg calls this with both alphas in 1..254, so w is never zero. With fa = ba = 128, wf =
    // 32640, wb = 16256 and w = 48896, giving alpha 192; channels 200 over 100 give 167.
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
    int32_t i = 0;
#if defined(__SSE2__)
    // Four pixels at a time: Div255(F' * a + B * (255 - a)) with F' the opaque source colour,
    // which is the source itself for a = 255 and the target for a = 0; groups that are wholly
    // opaque or wholly transparent are copied or skipped.
    {
        const __m128i zero = _mm_setzero_si128();
        const __m128i alphaMask = _mm_set1_epi32(int32_t(0xFF000000u));
        const __m128i c128 = _mm_set1_epi16(128);
        const __m128i c255 = _mm_set1_epi16(255);
        // Lanes are unsigned: the largest sum, 65025, reaches 65407 after both additions and still
        // fits 16 bits.
        auto div255 = [&](__m128i x) {
            const __m128i t = _mm_add_epi16(x, c128);
            return _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
        };
        for (; i + 4 <= count; i += 4) {
            const __m128i f = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
            const __m128i fa = _mm_and_si128(f, alphaMask);
            const int opaque = _mm_movemask_epi8(_mm_cmpeq_epi32(fa, alphaMask));
            __m128i* d = reinterpret_cast<__m128i*>(dst + i);
            if (opaque == 0xFFFF) {
                _mm_storeu_si128(d, f);
                continue;
            }
            if (_mm_movemask_epi8(_mm_cmpeq_epi32(fa, zero)) == 0xFFFF) continue;
            const __m128i a = _mm_srli_epi32(f, 24);
            const __m128i a16 = _mm_packs_epi32(a, a);
            // Repeats each alpha across its pixel's four lanes: aLo holds pixels 0 and 1, aHi
            // pixels 2 and 3.
            const __m128i a2 = _mm_unpacklo_epi16(a16, a16);
            const __m128i aLo = _mm_unpacklo_epi32(a2, a2), aHi = _mm_unpackhi_epi32(a2, a2);
            // With source alpha forced to 255, the alpha lane yields a + Div255(Ba * (255 - a));
            // otherwise it would start from a * a.
            const __m128i fo = _mm_or_si128(f, alphaMask);
            const __m128i b = _mm_loadu_si128(d);
            const __m128i rLo = div255(_mm_add_epi16(
                _mm_mullo_epi16(_mm_unpacklo_epi8(fo, zero), aLo),
                _mm_mullo_epi16(_mm_unpacklo_epi8(b, zero), _mm_sub_epi16(c255, aLo))));
            const __m128i rHi = div255(_mm_add_epi16(
                _mm_mullo_epi16(_mm_unpackhi_epi8(fo, zero), aHi),
                _mm_mullo_epi16(_mm_unpackhi_epi8(b, zero), _mm_sub_epi16(c255, aHi))));
            _mm_storeu_si128(d, _mm_packus_epi16(rLo, rHi));
        }
    }
#endif
    // Takes the up to three pixels left over, or the whole row without SSE2, with the same
    // rounding.
    for (; i < count; ++i) {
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
    // A zero m needs no shortcut: the scaled alpha becomes 0 and MergeReg returns the target
    // pixel.
    for (int32_t i = 0; i < count; ++i)
        dst[i] = MergeRegEx(src[i], dst[i], m);
}

void CombineLine(const TColor32* src, TColor32* dst, int32_t count, uint32_t w)
{
    // The weight alone sets the mix; source alpha is interpolated like a colour channel.
    for (int32_t i = 0; i < count; ++i)
        dst[i] = CombineReg(src[i], dst[i], w);
}

} // namespace plakora

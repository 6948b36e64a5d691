/*
 * Stretches a rectangle of one bitmap into a rectangle of another through a separable filter and
 * combines the result with what is there. StretchTransfer clips the rectangles, then BuildAxis
 * turns the kernel into integer weight tables, one for the columns and one for the rows, covering
 * just the clipped destination pixels. TransferAxes takes each output row through a vertical pass
 * over the source rows, then a horizontal pass over the filtered row, and CombineSpan writes it
 * out. The tables are only read while rows are worked on, and scratch buffers belong to one worker
 * each, so rows can run in parallel. Kernels need not sum to one, since BuildAxis normalizes them.
 */
#include "Resamplers.h"

#include "WorkerPool.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace plakora {

// ---- kernels -------------------------------------------------------------------------------

float TBoxKernel::Filter(float x) const
{
    // Both ends are inclusive, so a source pixel on the border of two destination pixels counts
    // fully in both. Reducing 3 pixels to 2 puts pixel 1 at distance 0.5 from either centre, and
    // each result is the average of two pixels.
    return std::fabs(x) <= 0.5f ? 1.0f : 0.0f;
}
std::unique_ptr<TCustomKernel> TBoxKernel::Clone() const
{
    return std::make_unique<TBoxKernel>();
}

float TLinearKernel::Filter(float x) const
{
    const float a = std::fabs(x);
    // A tent: two neighbours at distances a and 1 - a get weights that already sum to one.
    return a < 1.0f ? 1.0f - a : 0.0f;
}
std::unique_ptr<TCustomKernel> TLinearKernel::Clone() const
{
    return std::make_unique<TLinearKernel>();
}

float TCosineKernel::Filter(float x) const
{
    const float a = std::fabs(x);
    // Falls smoothly from 1 at the centre to 0 at distance 1. Since cos(pi * (1 - a)) = -cos(pi *
    // a), two neighbours still sum to one.
    return a < 1.0f ? 0.5f * (1.0f + std::cos(std::numbers::pi_v<float> * a)) : 0.0f;
}
std::unique_ptr<TCustomKernel> TCosineKernel::Clone() const
{
    return std::make_unique<TCosineKernel>();
}

float TSplineKernel::Filter(float x) const
{
    const float a = std::fabs(x);
    // Cubic B-spline. Both pieces give 1/6 at a = 1, so the curve has no step there. The centre
    // weight is only 2/3, so a pixel is mixed with its neighbours (1/6 each) even when the sample
    // falls exactly on it, which softens the image.
    if (a < 1.0f) return 2.0f / 3.0f - a * a + 0.5f * a * a * a;
    if (a < 2.0f) {
        const float t = 2.0f - a;
        return t * t * t / 6.0f;
    }
    return 0.0f;
}
std::unique_ptr<TCustomKernel> TSplineKernel::Clone() const
{
    return std::make_unique<TSplineKernel>();
}

float TLanczosKernel::Filter(float x) const
{
    const double a = std::fabs(static_cast<double>(x));
    // The formula below would be 0 / 0 at the centre; its limit there is 1.
    if (a < 1e-9) return 1.0f;
    if (a >= 3.0) return 0.0f;
    const double px = std::numbers::pi * a;
    // sinc(a) * sinc(a / 3) with the two divisions folded into one. It goes below zero between
    // distances 1 and 2, so filtered values can leave 0 .. 255 and have to be clamped.
    return static_cast<float>(3.0 * std::sin(px) * std::sin(px / 3.0) / (px * px));
}
std::unique_ptr<TCustomKernel> TLanczosKernel::Clone() const
{
    return std::make_unique<TLanczosKernel>();
}

float TMitchellKernel::Filter(float x) const
{
    // With both parameters at 1/3 the weight is 8/9 at the centre and 1/18 at distance 1, where
    // the two pieces meet. Beyond that it turns slightly negative, so results need clamping here
    // too.
    constexpr float B = 1.0f / 3.0f;
    constexpr float C = 1.0f / 3.0f;
    const float a = std::fabs(x);
    if (a < 1.0f)
        return ((12 - 9 * B - 6 * C) * a * a * a + (-18 + 12 * B + 6 * C) * a * a + (6 - 2 * B)) /
               6.0f;
    if (a < 2.0f)
        return ((-B - 6 * C) * a * a * a + (6 * B + 30 * C) * a * a + (-12 * B - 48 * C) * a +
                (8 * B + 24 * C)) /
               6.0f;
    return 0.0f;
}
std::unique_ptr<TCustomKernel> TMitchellKernel::Clone() const
{
    return std::make_unique<TMitchellKernel>();
}

// ---- resamplers ----------------------------------------------------------------------------

std::unique_ptr<TCustomResampler> TNearestResampler::Clone() const
{
    return std::make_unique<TNearestResampler>();
}
std::unique_ptr<TCustomResampler> TDraftResampler::Clone() const
{
    return std::make_unique<TDraftResampler>();
}
std::unique_ptr<TCustomResampler> TLinearResampler::Clone() const
{
    return std::make_unique<TLinearResampler>();
}

TKernelResampler::TKernelResampler() : FKernel(std::make_unique<TBoxKernel>()) {}
// A null kernel is replaced by a box, because Clone dereferences FKernel without a check.
// SetKernel keeps the same rule.
TKernelResampler::TKernelResampler(std::unique_ptr<TCustomKernel> kernel)
    : FKernel(kernel ? std::move(kernel) : std::make_unique<TBoxKernel>())
{
}
std::unique_ptr<TCustomResampler> TKernelResampler::Clone() const
{
    // The kernel is cloned as well, since each resampler is the sole owner of its own.
    auto r = std::make_unique<TKernelResampler>(FKernel->Clone());
    r->SetKernelMode(FKernelMode);
    return r;
}
void TKernelResampler::SetKernel(std::unique_ptr<TCustomKernel> kernel)
{
    FKernel = kernel ? std::move(kernel) : std::make_unique<TBoxKernel>();
}

std::unique_ptr<TCustomResampler> CreateResampler(TStretchFilter filter)
{
    switch (filter) {
    case sfNearest:
        return std::make_unique<TNearestResampler>();
    case sfDraft:
        return std::make_unique<TDraftResampler>();
    case sfLinear:
        return std::make_unique<TLinearResampler>();
    case sfCosine:
        return std::make_unique<TKernelResampler>(std::make_unique<TCosineKernel>());
    case sfSpline:
        return std::make_unique<TKernelResampler>(std::make_unique<TSplineKernel>());
    case sfLanczos:
        return std::make_unique<TKernelResampler>(std::make_unique<TLanczosKernel>());
    case sfMitchell:
        return std::make_unique<TKernelResampler>(std::make_unique<TMitchellKernel>());
    }
    // Reached only for a value outside the cases above; the caller then still gets a usable
    // resampler instead of null.
    return std::make_unique<TNearestResampler>();
}

// ---- combining -----------------------------------------------------------------------------

void CombineSpan(const TColor32* src, TColor32* dst, int32_t count, TDrawMode combineOp,
                 TCombineMode combineMode, uint32_t masterAlpha, TColor32 transparentColor,
                 const TPixelCombineEvent& combine)
{
    // A negative count would become a huge size in the memmove below.
    if (count <= 0) return;
    switch (combineOp) {
    case dmOpaque:
        // memmove allows the two spans to overlap, as they may when a bitmap is copied onto
        // itself. Master alpha plays no part in this mode.
        std::memmove(dst, src, static_cast<size_t>(count) * 4);
        break;
    case dmBlend:
        if (combineMode == cmMerge)
            MergeLineEx(src, dst, count, masterAlpha);
        else
            BlendLineEx(src, dst, count, masterAlpha);
        break;
    case dmTransparent:
        // The whole 32-bit value has to match, alpha included; a pixel with the same colour but
        // another alpha is copied.
        for (int32_t i = 0; i < count; ++i)
            if (src[i] != transparentColor) dst[i] = src[i];
        break;
    case dmCustom:
        // Without a callback the destination stays as it is.
        if (combine)
            for (int32_t i = 0; i < count; ++i)
                combine(src[i], dst[i], masterAlpha);
        break;
    }
}

// ---- stretch transfer ----------------------------------------------------------------------

namespace {

// With 14 bits a weight of one is 16384, and signed 16 bits still hold weights from -2 to just
// under 2, which leaves room for kernels that overshoot. With 15 bits, one itself would no longer
// fit.
constexpr int32_t kWeightBits = 14;
constexpr int32_t kWeightOne = 1 << kWeightBits;

// The taps of one destination pixel along one axis.
struct TTaps
{
    int32_t First = 0; // first source index
    int32_t Count = 0;
    int32_t Offset = 0; // into the weight array
};

// The weights of all destination pixels lie one after another in Weights, and each TTaps points at
// its own stretch. MinSrc and MaxSrc span the source pixels that at least one tap uses, so the
// vertical pass can skip the other columns.
struct TAxis
{
    std::vector<TTaps> Taps;
    std::vector<int32_t> Weights;
    int32_t MinSrc = 0;
    int32_t MaxSrc = 0; // inclusive
};

// Taps of the destination pixels D0 .. D1 - 1 (indices within a destination run of DstLen
// pixels) over the source run [SrcStart, SrcStart + SrcLen), which may start and end between
// pixels; the taps are the source pixels TapFirst .. TapLast (those the run touches).
TAxis BuildAxis(int32_t dstLen, int32_t d0, int32_t d1, double srcStart, double srcLen,
                int32_t tapFirst, int32_t tapLast, const TCustomResampler& resampler)
{
    TAxis axis;
    // Source pixels per destination pixel: above 1 the image is reduced, below 1 enlarged.
    const double scale = srcLen / dstLen;
    const int32_t srcLast = tapLast;
    const TCustomKernel* kernel = nullptr;
    // Static, because kernel may point at them after the switch; they are const and can be shared
    // by concurrent calls.
    static const TBoxKernel box;
    static const TLinearKernel linear;
    switch (resampler.Kind()) {
    case rkNearest:
        // The kernel stays null, which sends each pixel to the single-tap branch at the end of the
        // loop.
        break;
    case rkDraft:
        // Averages when reducing and interpolates otherwise, so when enlarging it gives the same
        // taps as rkLinear.
        kernel = scale > 1.0 ? static_cast<const TCustomKernel*>(&box) : &linear;
        break;
    case rkLinear:
        kernel = &linear;
        break;
    case rkKernel:
        kernel = &static_cast<const TKernelResampler&>(resampler).Kernel();
        break;
    }
    // The bounds start crossed over, so that the first tap sets both. They are meaningful only
    // when d0 < d1, which the callers ensure by returning on an empty clip.
    axis.MinSrc = srcLast;
    axis.MaxSrc = tapFirst;
    axis.Taps.reserve(static_cast<size_t>(d1 - d0));
    std::vector<double> w;
    for (int32_t d = d0; d < d1; ++d) {
        // Pixel centres are mapped to each other, not left edges. Reducing 4 pixels to 2 gives
        // scale 2 and centres 1.0 and 3.0, each in the middle of its pair.
        const double centre = srcStart + (d + 0.5) * scale;
        TTaps t;
        t.Offset = static_cast<int32_t>(axis.Weights.size());
        bool done = false;
        if (kernel) {
            // When reducing, the kernel is widened by the scale so that source pixels between two
            // centres are not skipped. When enlarging it keeps its natural width.
            const double f = std::max(1.0, scale);
            const double reach = kernel->Width() * f;
            // Source pixel j has its centre at j + 0.5, hence the - 0.5. A centre of 1.0 with a
            // reach of 2 gives j from -1 to 2, and the clamp to the allowed taps then drops -1.
            // The weight lost at an edge is made up by dividing by the sum of those that remain.
            int32_t j0 = static_cast<int32_t>(std::ceil(centre - reach - 0.5));
            int32_t j1 = static_cast<int32_t>(std::floor(centre + reach - 0.5));
            j0 = std::max(j0, tapFirst);
            j1 = std::min(j1, srcLast);
            w.clear();
            double sum = 0.0;
            for (int32_t j = j0; j <= j1; ++j) {
                const double v = kernel->Filter(static_cast<float>((j + 0.5 - centre) / f));
                w.push_back(v);
                sum += v;
            }
            // Trim zero taps at both ends.
            size_t a = 0, b = w.size();
            // A pixel left with one tap is copied by TransferAxes instead of filtered. This
            // happens with the linear kernel when a centre falls on a source pixel, since the
            // neighbours at distance 1 weigh 0.
            while (a < b && w[a] == 0.0)
                ++a;
            while (b > a && w[b - 1] == 0.0)
                --b;
            // Dividing by a sum near zero would blow the weights up, so such a pixel falls back to
            // its nearest source pixel.
            if (b > a && std::fabs(sum) > 1e-9) {
                t.First = j0 + static_cast<int32_t>(a);
                t.Count = static_cast<int32_t>(b - a);
                int32_t total = 0;
                size_t biggest = a;
                for (size_t k = a; k < b; ++k) {
                    // Reducing 4 pixels to 2 with the linear kernel, the first centre 1.0 sees raw
                    // weights 0.75, 0.75 and 0.25, sum 1.75. They round to 7022, 7022 and 2341,
                    // which is 16385, so the correction after the loop takes 1 from the first of
                    // the two largest.
                    const int32_t iw = static_cast<int32_t>(std::lround(w[k] / sum * kWeightOne));
                    axis.Weights.push_back(iw);
                    total += iw;
                    if (std::fabs(w[k]) > std::fabs(w[biggest])) biggest = k;
                }
                // The rounding error goes to the largest weight, so weights sum to one exactly.
                axis.Weights[static_cast<size_t>(t.Offset) + (biggest - a)] += kWeightOne - total;
                done = true;
            }
        }
        // Nearest pixel, also used when the kernel gave no usable weights. Enlarging 2 pixels to 4
        // has centres 0.25, 0.75, 1.25 and 1.75 and picks pixels 0, 0, 1, 1. The clamp matters
        // when the centre lies outside the allowed taps.
        if (!done) {
            const int32_t j =
                std::clamp(static_cast<int32_t>(std::floor(centre)), tapFirst, srcLast);
            t.First = j;
            t.Count = 1;
            axis.Weights.push_back(kWeightOne);
        }
        axis.MinSrc = std::min(axis.MinSrc, t.First);
        axis.MaxSrc = std::max(axis.MaxSrc, t.First + t.Count - 1);
        axis.Taps.push_back(t);
    }
    return axis;
}

inline uint8_t ClampWeighted(int32_t v)
{
    // Adding half of one before the shift rounds to nearest. The sum may be negative or exceed 255
    // because of negative weights, so the clamp must come after the shift and before the narrowing
    // to a byte.
    v = (v + (kWeightOne >> 1)) >> kWeightBits;
    return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

// Whether every weight fits 16 bits, as the paired multiply-adds below need.
bool Weights16(const std::vector<int32_t>& weights)
{
    // One weight out of range puts the whole axis on the plain loops, so a table is never split
    // between the two ways.
    for (const int32_t w : weights)
        if (w < INT16_MIN || w > INT16_MAX) return false;
    return true;
}

// The vertical pass over N bytes: Col[i] = ClampWeighted(sum over k of W[k] x Rows[k][i]).
void FilterRows(const uint8_t* const* rows, const int32_t* w, int32_t count, size_t n,
                bool weights16, int32_t* acc, uint8_t* col)
{
    // Counts the bytes already finished; the plain loop at the end goes on from here, or does all
    // of them when the vector loop did not run.
    size_t i = 0;
#if defined(__SSE2__)
    if (weights16) {
        // Two rows at a time: their bytes interleaved as 16-bit pairs, so that one
        // multiply-add gives W[k] x a + W[k + 1] x b exactly; the sums stay in registers for
        // 16 bytes at a time. The same integers as the plain loop, so the same bytes.
        const __m128i zero = _mm_setzero_si128();
        const __m128i half = _mm_set1_epi32(kWeightOne >> 1);
        for (; i + 16 <= n; i += 16) {
            __m128i a0 = zero, a1 = zero, a2 = zero, a3 = zero;
            for (int32_t k = 0; k < count; k += 2) {
                const bool pair = k + 1 < count;
                // The cast to uint16_t drops the sign extension. Without it a negative w0 would
                // fill the upper half and destroy w1 when the two are packed into one 32-bit
                // value.
                const uint32_t w0 = uint16_t(int16_t(w[k]));
                const uint32_t w1 = pair ? uint16_t(int16_t(w[k + 1])) : 0u;
                const __m128i wv = _mm_set1_epi32(int32_t(w0 | (w1 << 16)));
                const __m128i r0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[k] + i));
                // With an odd count the last row is paired with zeros and a zero weight, so
                // nothing past the end of rows or w is read.
                const __m128i r1 =
                    pair ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[k + 1] + i))
                         : zero;
                // Interleaving yields a0 b0 a1 b1 and so on; the second unpack against zero widens
                // these bytes to 16 bits. The sums a0 to a3 thus hold output bytes 0-3, 4-7, 8-11
                // and 12-15, the order in which the packs below put them back.
                const __m128i lo = _mm_unpacklo_epi8(r0, r1);
                const __m128i hi = _mm_unpackhi_epi8(r0, r1);
                a0 = _mm_add_epi32(a0, _mm_madd_epi16(_mm_unpacklo_epi8(lo, zero), wv));
                a1 = _mm_add_epi32(a1, _mm_madd_epi16(_mm_unpackhi_epi8(lo, zero), wv));
                a2 = _mm_add_epi32(a2, _mm_madd_epi16(_mm_unpacklo_epi8(hi, zero), wv));
                a3 = _mm_add_epi32(a3, _mm_madd_epi16(_mm_unpackhi_epi8(hi, zero), wv));
            }
            auto scaled = [&](__m128i a) {
                return _mm_srai_epi32(_mm_add_epi32(a, half), kWeightBits);
            };
            // Saturation to 16 bits and then to 0 .. 255 is the clamp of ClampWeighted.
            const __m128i p01 = _mm_packs_epi32(scaled(a0), scaled(a1));
            const __m128i p23 = _mm_packs_epi32(scaled(a2), scaled(a3));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(col + i), _mm_packus_epi16(p01, p23));
        }
    }
#else
    (void)weights16;
#endif
    if (i >= n) return;
    const size_t rest = n - i;
    // acc is indexed from 0 for the remaining bytes, not from i, and must be cleared because the
    // buffer still holds sums of an earlier row.
    std::fill(acc, acc + rest, 0);
    for (int32_t k = 0; k < count; ++k) {
        const uint8_t* sp = rows[k] + i;
        const int32_t wk = w[k];
        for (size_t j = 0; j < rest; ++j)
            acc[j] += wk * sp[j];
    }
    for (size_t j = 0; j < rest; ++j)
        col[i + j] = ClampWeighted(acc[j]);
}

// One output pixel of the horizontal pass: Count taps of 4 channels from P.
inline TColor32 FilterPixel(const uint8_t* p, const int32_t* w, int32_t count, bool weights16)
{
#if defined(__SSE2__)
    if (weights16) {
        // Two pixels at a time, their channels interleaved as 16-bit pairs.
        const __m128i zero = _mm_setzero_si128();
        __m128i acc = zero;
        int32_t k = 0;
        for (; k + 1 < count; k += 2, p += 8) {
            const uint32_t w0 = uint16_t(int16_t(w[k])), w1 = uint16_t(int16_t(w[k + 1]));
            const __m128i wv = _mm_set1_epi32(int32_t(w0 | (w1 << 16)));
            const __m128i px = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
            // Shifting by 4 bytes puts the second pixel beside the first, so equal channels of
            // both become pairs and one multiply-add yields four channel sums.
            const __m128i inter = _mm_unpacklo_epi8(px, _mm_srli_si128(px, 4));
            acc = _mm_add_epi32(acc, _mm_madd_epi16(_mm_unpacklo_epi8(inter, zero), wv));
        }
        if (k < count) {
            // The last tap of an odd count is read as exactly 4 bytes; the 8-byte load above could
            // run past the end of the row.
            int32_t v;
            std::memcpy(&v, p, 4);
            const __m128i px = _mm_unpacklo_epi8(_mm_cvtsi32_si128(v), zero);
            // Each channel is paired with a zero, so the multiply-add gives channel times weight
            // alone.
            const __m128i words = _mm_unpacklo_epi16(px, zero);
            const __m128i wv = _mm_set1_epi32(int32_t(uint16_t(int16_t(w[k]))));
            acc = _mm_add_epi32(acc, _mm_madd_epi16(words, wv));
        }
        const __m128i scaled =
            _mm_srai_epi32(_mm_add_epi32(acc, _mm_set1_epi32(kWeightOne >> 1)), kWeightBits);
        const __m128i packed = _mm_packs_epi32(scaled, scaled);
        return static_cast<TColor32>(_mm_cvtsi128_si32(_mm_packus_epi16(packed, packed)));
    }
#else
    (void)weights16;
#endif
    int32_t c0 = 0, c1 = 0, c2 = 0, c3 = 0;
    for (int32_t k = 0; k < count; ++k, p += 4) {
        const int32_t wk = w[k];
        c0 += wk * p[0];
        c1 += wk * p[1];
        c2 += wk * p[2];
        c3 += wk * p[3];
    }
    // Channel 0 returns to the lowest byte, the same order the 4-byte copy of single taps gives on
    // a little-endian machine.
    return static_cast<TColor32>(ClampWeighted(c0)) |
           (static_cast<TColor32>(ClampWeighted(c1)) << 8) |
           (static_cast<TColor32>(ClampWeighted(c2)) << 16) |
           (static_cast<TColor32>(ClampWeighted(c3)) << 24);
}

} // namespace

namespace {

// The resampling itself: the source rows and columns of the axes into Clip of Dst.
void TransferAxes(TBitmap32& dst, const TRect& clip, const TBitmap32& src, const TAxis& ax,
                  const TAxis& ay, TDrawMode combineOp, TCombineMode mode, uint32_t master,
                  TColor32 outer, const TPixelCombineEvent& combine)
{
    // Only the columns between MinSrc and MaxSrc go through the vertical pass.
    const int32_t cols = ax.MaxSrc - ax.MinSrc + 1;
    const int32_t outW = clip.Width();

    TWorkerPool& pool = TWorkerPool::Global();
    const int64_t work = static_cast<int64_t>(outW) * clip.Height();
    // Below 65536 output pixels, such as 256 x 256, the rows stay on the calling thread.
    const int32_t workers = work >= 65536 ? pool.WorkerCount() : 1;
    struct TBuffers
    {
        std::vector<int32_t> Acc;
        std::vector<uint8_t> Column;
        std::vector<TColor32> Out;
        std::vector<const uint8_t*> Rows;
    };
    // One set per worker, so rows running at the same time never share scratch memory. The worker
    // number passed to row must therefore be below workers.
    std::vector<TBuffers> buffers(static_cast<size_t>(workers));
    const bool wy16 = Weights16(ay.Weights), wx16 = Weights16(ax.Weights);

    auto row = [&](int32_t r, int32_t worker) {
        TBuffers& b = buffers[static_cast<size_t>(worker)];
        // r counts from the top of the clip, not of the bitmap, because the taps begin at the
        // first clipped destination row.
        const TTaps& ty = ay.Taps[static_cast<size_t>(r)];
        const int32_t* wy = ay.Weights.data() + ty.Offset;
        const uint8_t* column; // the vertically filtered source row, from column MinSrc
        const size_t n = static_cast<size_t>(cols) * 4;
        // A single tap has a weight of exactly one, so the source row is read in place without
        // filtering or copying.
        if (ty.Count == 1) {
            column = reinterpret_cast<const uint8_t*>(src.PixelPtr(ax.MinSrc, ty.First));
        } else {
            // The buffers are kept from row to row and merely resized, since the tap count can
            // differ between rows.
            b.Rows.resize(static_cast<size_t>(ty.Count));
            for (int32_t k = 0; k < ty.Count; ++k)
                b.Rows[static_cast<size_t>(k)] =
                    reinterpret_cast<const uint8_t*>(src.PixelPtr(ax.MinSrc, ty.First + k));
            b.Acc.resize(n);
            b.Column.resize(n);
            FilterRows(b.Rows.data(), wy, ty.Count, n, wy16, b.Acc.data(), b.Column.data());
            column = b.Column.data();
        }
        b.Out.resize(static_cast<size_t>(outW));
        TColor32* out = b.Out.data();
        for (int32_t x = 0; x < outW; ++x) {
            const TTaps& tx = ax.Taps[static_cast<size_t>(x)];
            const int32_t* wx = ax.Weights.data() + tx.Offset;
            // column begins at source column MinSrc, so tap positions are taken relative to it.
            const uint8_t* p = column + static_cast<size_t>(tx.First - ax.MinSrc) * 4;
            if (tx.Count == 1) {
                std::memcpy(&out[x], p, 4);
                continue;
            }
            out[x] = FilterPixel(p, wx, tx.Count, wx16);
        }
        // The finished row is combined in one call, so the combine mode and a custom callback see
        // filtered pixels, never partial sums.
        CombineSpan(out, dst.PixelPtr(clip.Left, clip.Top + r), outW, combineOp, mode, master,
                    outer, combine);
    };
    if (workers > 1)
        pool.ForEachRow(0, clip.Height(), row, workers);
    else
        for (int32_t r = 0; r < clip.Height(); ++r)
            row(r, 0);
}

} // namespace

void StretchTransfer(TBitmap32& dst, const TRect& dstRect, const TRect& dstClip,
                     const TBitmap32& src, const TRect& srcRect, const TCustomResampler& resampler,
                     TDrawMode combineOp, const TPixelCombineEvent& combine)
{
    // The integer rectangle must lie wholly inside the source: if clipping changes its size,
    // nothing is drawn. The floating-point overload instead uses the part that is inside.
    const TRect s = IntersectRects(srcRect, src.BoundsRect());
    if (s.IsEmpty() || dstRect.IsEmpty() || s.Width() != srcRect.Width() ||
        s.Height() != srcRect.Height())
        return;
    const TRect clip = IntersectRects(IntersectRects(dstClip, dst.BoundsRect()), dstRect);
    if (clip.IsEmpty()) return;
    // Master alpha, combine mode and outer colour are taken from the source bitmap, not the
    // destination.
    const uint32_t master = src.MasterAlpha();
    const TCombineMode mode = src.CombineMode();
    const TColor32 outer = src.OuterColor();

    // The resampler is not consulted here, so even a softening kernel leaves a same-size copy
    // sharp. The overload for fractional rectangles has no such shortcut.
    if (dstRect.Width() == s.Width() && dstRect.Height() == s.Height()) {
        // Same size: pixels are combined one to one.
        for (int32_t y = clip.Top; y < clip.Bottom; ++y) {
            // Pixels clipped off at the left or top are skipped in the source too: with
            // dstRect.Left at -5 and the clip starting at 0, reading starts 5 pixels into the
            // source rectangle.
            const TColor32* sp =
                src.PixelPtr(s.Left + clip.Left - dstRect.Left, s.Top + y - dstRect.Top);
            CombineSpan(sp, dst.PixelPtr(clip.Left, y), clip.Width(), combineOp, mode, master,
                        outer, combine);
        }
        return;
    }

    // The scale comes from the full rectangles and the clip merely selects a range of destination
    // pixels, so a partial redraw gives the same pixels as a full one.
    const TAxis ax = BuildAxis(dstRect.Width(), clip.Left - dstRect.Left, clip.Right - dstRect.Left,
                               s.Left, s.Width(), s.Left, s.Right - 1, resampler);
    const TAxis ay = BuildAxis(dstRect.Height(), clip.Top - dstRect.Top, clip.Bottom - dstRect.Top,
                               s.Top, s.Height(), s.Top, s.Bottom - 1, resampler);
    TransferAxes(dst, clip, src, ax, ay, combineOp, mode, master, outer, combine);
}

void StretchTransfer(TBitmap32& dst, const TRect& dstRect, const TRect& dstClip,
                     const TBitmap32& src, const TFloatRect& srcRect,
                     const TCustomResampler& resampler, TDrawMode combineOp,
                     const TPixelCombineEvent& combine)
{
    // Coordinates far outside the source are limited to just beyond its edges before the
    // conversion to int below, which would be undefined for values that do not fit.
    const double l = srcRect.Left, t = srcRect.Top, r = srcRect.Right, b = srcRect.Bottom;
    // Written as negated comparisons so that a NaN coordinate is rejected along with empty and
    // reversed rectangles.
    if (!(r > l) || !(b > t) || dstRect.IsEmpty() || src.Empty()) return;
    // The source pixels the rectangle touches, inside the source.
    const TRect s = IntersectRects(TRect{int32_t(std::floor(std::max(l, -1.0))),
                                         int32_t(std::floor(std::max(t, -1.0))),
                                         int32_t(std::ceil(std::min(r, double(src.Width()) + 1))),
                                         int32_t(std::ceil(std::min(b, double(src.Height()) + 1)))},
                                   src.BoundsRect());
    if (s.IsEmpty()) return;
    const TRect clip = IntersectRects(IntersectRects(dstClip, dst.BoundsRect()), dstRect);
    if (clip.IsEmpty()) return;
    // The unrounded start and length go in, while s only limits which pixels may be read. From 0.5
    // to 2.5 onto 2 pixels the centres are 1.0 and 2.0, so the linear kernel mixes pixels 0 and 1
    // equally, then 1 and 2.
    const TAxis ax = BuildAxis(dstRect.Width(), clip.Left - dstRect.Left, clip.Right - dstRect.Left,
                               l, r - l, s.Left, s.Right - 1, resampler);
    const TAxis ay = BuildAxis(dstRect.Height(), clip.Top - dstRect.Top, clip.Bottom - dstRect.Top,
                               t, b - t, s.Top, s.Bottom - 1, resampler);
    TransferAxes(dst, clip, src, ax, ay, combineOp, src.CombineMode(), src.MasterAlpha(),
                 src.OuterColor(), combine);
}

} // namespace plakora

#include "engine/render/dtpSampler.h"

#include "engine/model/dtpError.h"

#include "platform/core/Rounding.h"
#include "platform/gfx/Blend.h"
#include "platform/gfx/WorkerPool.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace plakora {

void TdtpSampler::SetTransform(const TdtpGenericTransform* value)
{
    if (!value) throw EDtpError("Sampler transform is not assigned");
    std::unique_ptr<TdtpGenericTransform> inv = value->Create();
    inv->Assign(*value);
    inv->Invert();
    FTransform = value;
    FTransInv = std::move(inv);
}

const TColor32* TdtpSampler::SampleSpan(int32_t, int32_t, int32_t)
{
    throw EDtpError("Abstract error");
}

void TdtpSampler::SampleRect(const TFloatRect&)
{
    throw EDtpError("Abstract error");
}

TdtpMapSampler::TdtpMapSampler()
{
    SetOverSampling(2);
}

void TdtpMapSampler::SetOverSampling(int32_t value)
{
    if (value >= 1 && value <= 6 && value * value == FSamplingCount) return;
    if (value < 1 || value > 6) throw EDtpError("Illegal oversampling value");
    FSamplingCount = value * value;
    FSamplingPoints.clear();
    if (value > 1) {
        FSamplingPoints.resize(static_cast<size_t>(FSamplingCount));
        for (int32_t i = 0; i < value; ++i)
            for (int32_t j = 0; j < value; ++j)
                FSamplingPoints[static_cast<size_t>(j + value * i)] =
                    TFloatPoint{static_cast<float>((i + 0.5) / value - 0.5),
                                static_cast<float>((j + 0.5) / value - 0.5)};
    }
}

namespace {

// Entries K0 .. K0 + N - 1 of the spreading of Total over Steps (see SpreadTotal): the running
// total of T div n per step plus a carried remainder is k·|T| div n, so it can start anywhere.
void SpreadRange(int32_t total, int32_t steps, int32_t k0, int32_t n, int32_t* out)
{
    if (steps <= 0) {
        for (int32_t j = 0; j < n; ++j)
            out[j] = 0;
        return;
    }
    const int64_t mag = std::llabs(static_cast<int64_t>(total));
    const int64_t q = mag / steps, r = mag % steps;
    int64_t v = (static_cast<int64_t>(k0) * mag) / steps;
    int64_t err = (static_cast<int64_t>(k0) * mag) % steps;
    const int64_t sign = total >= 0 ? 1 : -1;
    for (int32_t j = 0; j < n; ++j) {
        out[j] = k0 + j >= steps ? total : static_cast<int32_t>(sign * v);
        err += r;
        const int64_t carry = err >= steps ? 1 : 0;
        v += q + carry;
        err -= carry * steps;
    }
}

// TBitmap32::PixelXS with its bounds test folded into one unsigned compare for the usual inner
// case, and four equal neighbours taken as they are (their interpolation is that colour
// exactly). Reads near or outside the clip rectangle go through PixelXS itself, so every
// result equals PixelXS's.
class TFastRead
{
public:
    explicit TFastRead(const TBitmap32& map) : FMap(map)
    {
        const TRect c = map.ClipRect();
        FLeft = c.Left;
        FTop = c.Top;
        FInnerW = uint32_t(std::max(0, c.Right - c.Left - 1));
        FInnerH = uint32_t(std::max(0, c.Bottom - c.Top - 1));
        FStride = map.Width();
        FOrigin = (FInnerW > 0 && FInnerH > 0) ? map.PixelPtr(c.Left, c.Top) : nullptr;
    }
    TColor32 Read(int32_t x, int32_t y) const
    {
        const uint32_t ix = uint32_t((x >> 8) - FLeft);
        const uint32_t iy = uint32_t((y >> 8) - FTop);
        if (ix < FInnerW && iy < FInnerH) {
            const TColor32* p = FOrigin + size_t(iy) * size_t(FStride) + ix;
            const TColor32 a = p[0];
            if (a == p[1] && a == p[FStride] && a == p[FStride + 1]) return a;
            return TBitmap32::Bilinear(p, FStride, uint32_t(x & 255), uint32_t(y & 255));
        }
        return FMap.PixelXS(x, y);
    }

#if defined(__SSE2__)
    // Four reads at once, as 16-bit channels (reads 0 and 1 in Lo, 2 and 3 in Hi), when all
    // four have their neighbours inside the clip rectangle; false otherwise. The arithmetic is
    // PixelXS's, lane by lane: every product is below 65536, so 16-bit lanes are exact.
    bool Read4(const int32_t* x, const int32_t* y, __m128i& lo, __m128i& hi) const
    {
        const TColor32* p[4];
        for (int k = 0; k < 4; ++k) {
            const uint32_t ix = uint32_t((x[k] >> 8) - FLeft);
            const uint32_t iy = uint32_t((y[k] >> 8) - FTop);
            if (ix >= FInnerW || iy >= FInnerH) return false;
            p[k] = FOrigin + size_t(iy) * size_t(FStride) + ix;
        }
        const __m128i t0 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p[0]));
        const __m128i t1 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p[1]));
        const __m128i t2 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p[2]));
        const __m128i t3 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p[3]));
        const __m128i b0 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p[0] + FStride));
        const __m128i b1 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p[1] + FStride));
        const __m128i b2 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p[2] + FStride));
        const __m128i b3 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p[3] + FStride));
        // Left neighbours of the four reads in one register, right ones in another.
        const __m128i t01 = _mm_unpacklo_epi32(t0, t1), t23 = _mm_unpacklo_epi32(t2, t3);
        const __m128i b01 = _mm_unpacklo_epi32(b0, b1), b23 = _mm_unpacklo_epi32(b2, b3);
        const __m128i tl = _mm_unpacklo_epi64(t01, t23), tr = _mm_unpackhi_epi64(t01, t23);
        const __m128i bl = _mm_unpacklo_epi64(b01, b23), br = _mm_unpackhi_epi64(b01, b23);
        const __m128i mask = _mm_set1_epi32(255);
        const __m128i wx =
            _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(x)), mask);
        const __m128i wy =
            _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(y)), mask);
        // Weights as 16-bit lanes, each repeated for the four channels of its read.
        const __m128i wx16 = _mm_packs_epi32(wx, wx), wy16 = _mm_packs_epi32(wy, wy);
        const __m128i wxp = _mm_unpacklo_epi16(wx16, wx16), wyp = _mm_unpacklo_epi16(wy16, wy16);
        const __m128i wxLo = _mm_unpacklo_epi32(wxp, wxp), wxHi = _mm_unpackhi_epi32(wxp, wxp);
        const __m128i wyLo = _mm_unpacklo_epi32(wyp, wyp), wyHi = _mm_unpackhi_epi32(wyp, wyp);
        const __m128i full = _mm_set1_epi16(256);
        const __m128i zero = _mm_setzero_si128();
        auto lerp = [&](__m128i a, __m128i b, __m128i w) {
            return _mm_srli_epi16(
                _mm_add_epi16(_mm_mullo_epi16(a, _mm_sub_epi16(full, w)), _mm_mullo_epi16(b, w)),
                8);
        };
        const __m128i topLo = lerp(_mm_unpacklo_epi8(tl, zero), _mm_unpacklo_epi8(tr, zero), wxLo);
        const __m128i topHi = lerp(_mm_unpackhi_epi8(tl, zero), _mm_unpackhi_epi8(tr, zero), wxHi);
        const __m128i botLo = lerp(_mm_unpacklo_epi8(bl, zero), _mm_unpacklo_epi8(br, zero), wxLo);
        const __m128i botHi = lerp(_mm_unpackhi_epi8(bl, zero), _mm_unpackhi_epi8(br, zero), wxHi);
        lo = lerp(topLo, botLo, wyLo);
        hi = lerp(topHi, botHi, wyHi);
        return true;
    }
#endif

private:
    const TBitmap32& FMap;
    const TColor32* FOrigin = nullptr;
    int32_t FLeft = 0, FTop = 0, FStride = 0;
    uint32_t FInnerW = 0, FInnerH = 0;
};

// Pixels 0 .. N - 1 of a row whose samples lie one map pixel apart along the map's rows, the
// first at the 24.8 position (X, Y): a map placed without scaling or turning. Every sample
// has the same weights, so the inner pixels are read four at a time from two map rows; each
// result equals TFastRead::Read's (PixelXS's) for its sample.
void SampleTranslatedRow(const TBitmap32& map, int32_t x, int32_t y, int32_t n, TColor32* out)
{
    const TFastRead read(map);
    const TRect clip = map.ClipRect();
    const int32_t ix = x >> 8, iy = y >> 8;
    int32_t j = 0;
    if (iy >= clip.Top && iy < clip.Bottom - 1) {
        // Samples whose four neighbours lie inside the clip rectangle.
        const int32_t j0 = std::clamp(clip.Left - ix, 0, n);
        const int32_t j1 = std::clamp(clip.Right - 1 - ix, j0, n);
        for (; j < j0; ++j)
            out[j] = read.Read(x + 256 * j, y);
        const uint32_t wx = uint32_t(x & 255), wy = uint32_t(y & 255);
        const int32_t stride = map.Width();
        const TColor32* top = map.ScanLine(iy);
        const TColor32* bottom = top + stride;
#if defined(__SSE2__)
        const __m128i zero = _mm_setzero_si128();
        const __m128i wx16 = _mm_set1_epi16(int16_t(wx)), ix16 = _mm_set1_epi16(int16_t(256 - wx));
        const __m128i wy16 = _mm_set1_epi16(int16_t(wy)), iy16 = _mm_set1_epi16(int16_t(256 - wy));
        auto lerp = [](__m128i a, __m128i b, __m128i ia, __m128i wb) {
            return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(a, ia), _mm_mullo_epi16(b, wb)), 8);
        };
        auto load = [](const TColor32* p) {
            return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        };
        if ((wx == 0 || wx == 128) && (wy == 0 || wy == 128)) {
            // Weights of 0 and one half (a map placed on whole or half pixels, as a cache at
            // the target's own resolution is): a step of 0 keeps the first pixel, a step of
            // one half is (p + q) >> 1, the truncating byte average (p & q) + ((p ^ q) >> 1),
            // taken on all sixteen bytes at once.
            const __m128i low7 = _mm_set1_epi8(0x7F);
            auto half = [&](__m128i p, __m128i q) {
                return _mm_add_epi8(_mm_and_si128(p, q),
                                    _mm_and_si128(_mm_srli_epi16(_mm_xor_si128(p, q), 1), low7));
            };
            for (; j + 4 <= j1; j += 4) {
                __m128i t = load(top + ix + j);
                if (wx != 0) t = half(t, load(top + ix + j + 1));
                if (wy != 0) {
                    __m128i b = load(bottom + ix + j);
                    if (wx != 0) b = half(b, load(bottom + ix + j + 1));
                    t = half(t, b);
                }
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j), t);
            }
        }
        for (; j + 4 <= j1; j += 4) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(top + ix + j));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(top + ix + j + 1));
            const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bottom + ix + j));
            const __m128i d =
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(bottom + ix + j + 1));
            const __m128i tLo =
                lerp(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero), ix16, wx16);
            const __m128i tHi =
                lerp(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero), ix16, wx16);
            const __m128i bLo =
                lerp(_mm_unpacklo_epi8(c, zero), _mm_unpacklo_epi8(d, zero), ix16, wx16);
            const __m128i bHi =
                lerp(_mm_unpackhi_epi8(c, zero), _mm_unpackhi_epi8(d, zero), ix16, wx16);
            _mm_storeu_si128(
                reinterpret_cast<__m128i*>(out + j),
                _mm_packus_epi16(lerp(tLo, bLo, iy16, wy16), lerp(tHi, bHi, iy16, wy16)));
        }
#endif
        for (; j < j1; ++j)
            out[j] = TBitmap32::Bilinear(top + ix + j, stride, wx, wy);
    }
    for (; j < n; ++j)
        out[j] = read.Read(x + 256 * j, y);
}

// The per-byte average of S samples, truncating. Lanes of two 16-bit channels hold sums below
// 65536 for S <= 36; the 2 x 2 case divides by shifting (the same result for these sums).
inline TColor32 Average(uint32_t rb, uint32_t ag, uint32_t s)
{
    if (s == 4) return ((rb >> 2) & 0x00FF00FFu) | (((ag >> 2) & 0x00FF00FFu) << 8);
    return ((rb & 0xFFFFu) / s) | (((ag & 0xFFFFu) / s) << 8) | (((rb >> 16) / s) << 16) |
           (((ag >> 16) / s) << 24);
}

// Column chunks and row blocks of the linear case.
constexpr int32_t kChunk = 256;
constexpr int32_t kBlockRows = 16;

// The spread offsets of one column chunk of a row, kept while the next rows spread the same
// totals (for an affine transform nearly every row does).
struct TSpreadChunk
{
    bool Valid = false;
    int32_t Tx = 0, Ty = 0, Steps = 0, Start = 0, Count = 0;
    int32_t Xs[kChunk], Ys[kChunk];

    void Ensure(int32_t tx, int32_t ty, int32_t steps, int32_t start, int32_t count)
    {
        if (Valid && tx == Tx && ty == Ty && steps == Steps && start == Start && count == Count)
            return;
        SpreadRange(tx, steps, start, count, Xs);
        SpreadRange(ty, steps, start, count, Ys);
        Valid = true;
        Tx = tx;
        Ty = ty;
        Steps = steps;
        Start = start;
        Count = count;
    }
};

} // namespace

void TdtpUniformMap::Build(const TBitmap32& bitmap)
{
    FWidth = bitmap.Width();
    FHeight = bitmap.Height();
    FSide.assign(size_t(FWidth) * size_t(FHeight), 1);
    if (FWidth < 2 || FHeight < 2) return;
    // From the bottom right: a square of side k at (x, y) is uniform when the squares of side
    // k - 1 to its right, below and diagonally are, and their corners equal this pixel.
    for (int32_t y = FHeight - 2; y >= 0; --y) {
        const TColor32* p = bitmap.ScanLine(y);
        const TColor32* q = bitmap.ScanLine(y + 1);
        uint8_t* s = FSide.data() + size_t(y) * size_t(FWidth);
        const uint8_t* t = s + FWidth;
        for (int32_t x = FWidth - 2; x >= 0; --x) {
            const TColor32 c = p[x];
            if (c == p[x + 1] && c == q[x] && c == q[x + 1]) {
                const uint32_t m = std::min({s[x + 1], t[x], t[x + 1]});
                s[x] = uint8_t(std::min<uint32_t>(m + 1, 255));
            }
        }
    }
}

void TdtpUniformMap::Clear()
{
    FWidth = FHeight = 0;
    FSide.clear();
}

void TdtpMapSampler::SpreadTotal(int32_t total, int32_t steps, int32_t* out)
{
    SpreadRange(total, steps, 0, steps, out);
    out[steps] = total;
}

void TdtpMapSampler::SetupRow(int32_t x0, int32_t y, int32_t count, TRowSetup& r) const
{
    r.Count = count;
    const float px = static_cast<float>(x0) + 0.5f;
    const float py = static_cast<float>(y) + 0.5f;
    // The 24.8 offsets of the pixels from the row's first one spread the difference between
    // the inverses of its first and last pixel centres over the row.
    const TFloatPoint p0 = FTransInv->XFormP(TFloatPoint{px, py});
    if (count > 1) {
        const TFloatPoint p1 =
            FTransInv->XFormP(TFloatPoint{px + static_cast<float>(count - 1), py});
        r.Tx = Round((static_cast<double>(p1.X) - p0.X) * 256.0);
        r.Ty = Round((static_cast<double>(p1.Y) - p0.Y) * 256.0);
    } else {
        r.Tx = r.Ty = 0;
    }
    if (FSamplingCount == 1) {
        r.Bx[0] = Round(static_cast<double>(p0.X) * 256.0);
        r.By[0] = Round(static_cast<double>(p0.Y) * 256.0);
    } else {
        // Every sample of a pixel keeps the row's offsets; only its start differs.
        for (int32_t k = 0; k < FSamplingCount; ++k) {
            const TFloatPoint& o = FSamplingPoints[static_cast<size_t>(k)];
            const TFloatPoint q = FTransInv->XFormP(TFloatPoint{px + o.X, py + o.Y});
            r.Bx[k] = Round(static_cast<double>(q.X) * 256.0);
            r.By[k] = Round(static_cast<double>(q.Y) * 256.0);
        }
    }
    r.MinBx = r.MaxBx = r.Bx[0];
    r.MinBy = r.MaxBy = r.By[0];
    for (int32_t k = 1; k < FSamplingCount; ++k) {
        r.MinBx = std::min(r.MinBx, r.Bx[k]);
        r.MaxBx = std::max(r.MaxBx, r.Bx[k]);
        r.MinBy = std::min(r.MinBy, r.By[k]);
        r.MaxBy = std::max(r.MaxBy, r.By[k]);
    }
    MapReach(x0, y, count, r.First, r.Last);
}

void TdtpMapSampler::SampleRowPart(const TRowSetup& r, int32_t first, int32_t last,
                                   const int32_t* xs, const int32_t* ys, TColor32* out) const
{
    const TFastRead map(*FMap);
    const int32_t s = FSamplingCount;
    const int32_t n = last - first;
    int32_t j = 0;
    if (s == 1) {
        const int32_t bx = r.Bx[0], by = r.By[0];
        // A row that steps exactly one map pixel a pixel along a map row: the spread offsets
        // are 256 a pixel and none across.
        if (r.Count > 1 && r.Ty == 0 && int64_t(r.Tx) == 256 * int64_t(r.Count - 1) && n > 0 &&
            xs[n - 1] - xs[0] == 256 * (n - 1) && ys[0] == 0 && ys[n - 1] == 0) {
            SampleTranslatedRow(*FMap, bx + xs[0], by, n, out);
            return;
        }
#if defined(__SSE2__)
        for (; j + 4 <= n; j += 4) {
            const int32_t x[4] = {bx + xs[j], bx + xs[j + 1], bx + xs[j + 2], bx + xs[j + 3]};
            const int32_t y[4] = {by + ys[j], by + ys[j + 1], by + ys[j + 2], by + ys[j + 3]};
            __m128i lo, hi;
            if (map.Read4(x, y, lo, hi)) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j), _mm_packus_epi16(lo, hi));
            } else {
                for (int k = 0; k < 4; ++k)
                    out[j + k] = map.Read(x[k], y[k]);
            }
        }
#endif
        for (; j < n; ++j)
            out[j] = map.Read(bx + xs[j], by + ys[j]);
        return;
    }
    // A pixel whose samples, with the neighbours they interpolate, all lie in one uniform
    // square inside the clip rectangle is that square's colour.
    const bool uniform =
        FUniform && FUniform->Width() == FMap->Width() && FUniform->Height() == FMap->Height();
    const TRect clip = FMap->ClipRect();
    auto flat = [&](int32_t i, TColor32& c) {
        const int32_t ux = (r.MinBx + xs[i]) >> 8, uy = (r.MinBy + ys[i]) >> 8;
        const int32_t w = ((r.MaxBx + xs[i]) >> 8) - ux + 2;
        const int32_t h = ((r.MaxBy + ys[i]) >> 8) - uy + 2;
        if (ux < clip.Left || uy < clip.Top || ux + w > clip.Right || uy + h > clip.Bottom)
            return false;
        if (FUniform->Row(uy)[ux] < std::max(w, h)) return false;
        c = FMap->Pixel(ux, uy);
        return true;
    };
    // Without a uniform map the same holds for the few pixels around a pixel's samples when
    // they are all equal: a test of at most four rows of four pixels.
    const int32_t mapWidth = FMap->Width();
    auto locallyFlat = [&](int32_t i, TColor32& c) {
        const int32_t ux = (r.MinBx + xs[i]) >> 8, uy = (r.MinBy + ys[i]) >> 8;
        const int32_t w = ((r.MaxBx + xs[i]) >> 8) - ux + 2;
        const int32_t h = ((r.MaxBy + ys[i]) >> 8) - uy + 2;
        if (w > 4 || h > 4 || ux < clip.Left || uy < clip.Top || ux + w > clip.Right ||
            uy + h > clip.Bottom)
            return false;
        const TColor32* p = FMap->PixelPtr(ux, uy);
        const TColor32 a = p[0];
#if defined(__SSE2__)
        if (ux + 4 <= mapWidth) {
            const __m128i want = _mm_set1_epi32(int32_t(a));
            const int lanes = (1 << (4 * w)) - 1;
            for (int32_t k = 0; k < h; ++k) {
                const __m128i row =
                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + size_t(k) * mapWidth));
                if ((_mm_movemask_epi8(_mm_cmpeq_epi32(row, want)) & lanes) != lanes) return false;
            }
            c = a;
            return true;
        }
#endif
        for (int32_t k = 0; k < h; ++k)
            for (int32_t m = 0; m < w; ++m)
                if (p[size_t(k) * mapWidth + m] != a) return false;
        c = a;
        return true;
    };
    const uint32_t us = static_cast<uint32_t>(s);
    auto scalar = [&](int32_t i) {
        uint32_t rb = 0, ag = 0;
        for (int32_t k = 0; k < s; ++k) {
            const TColor32 v = map.Read(r.Bx[k] + xs[i], r.By[k] + ys[i]);
            rb += v & 0x00FF00FFu;
            ag += (v >> 8) & 0x00FF00FFu;
        }
        out[i] = Average(rb, ag, us);
    };
#if defined(__SSE2__)
    if (s == 4) {
        // The four samples of a pixel side by side, summed per channel and halved twice.
        for (; j < n; ++j) {
            if (uniform ? flat(j, out[j]) : locallyFlat(j, out[j])) continue;
            const int32_t x[4] = {r.Bx[0] + xs[j], r.Bx[1] + xs[j], r.Bx[2] + xs[j],
                                  r.Bx[3] + xs[j]};
            const int32_t y[4] = {r.By[0] + ys[j], r.By[1] + ys[j], r.By[2] + ys[j],
                                  r.By[3] + ys[j]};
            __m128i lo, hi;
            if (!map.Read4(x, y, lo, hi)) {
                scalar(j);
                continue;
            }
            __m128i sum = _mm_add_epi16(lo, hi);
            sum = _mm_add_epi16(sum, _mm_srli_si128(sum, 8));
            const __m128i avg = _mm_srli_epi16(sum, 2);
            out[j] = TColor32(_mm_cvtsi128_si32(_mm_packus_epi16(avg, avg)));
        }
        return;
    }
#endif
    for (; j < n; ++j)
        if (!(uniform ? flat(j, out[j]) : locallyFlat(j, out[j]))) scalar(j);
}

void TdtpMapSampler::MapBufferGeneral(int32_t x, int32_t y, int32_t count, TColor32* out,
                                      std::vector<TColor32>& work) const
{
    const float px = static_cast<float>(x) + 0.5f;
    const float py = static_cast<float>(y) + 0.5f;
    const TBitmap32& map = *FMap;
    auto read = [&](float sx, float sy) {
        const TFloatPoint q = FTransInv->XFormP(TFloatPoint{sx, sy});
        return map.PixelXS(Round(static_cast<double>(q.X) * 256.0),
                           Round(static_cast<double>(q.Y) * 256.0));
    };
    const int32_t s = FSamplingCount;
    if (s == 1) {
        for (int32_t i = 0; i < count; ++i)
            out[i] = read(px + static_cast<float>(i), py);
        return;
    }
    const size_t need = static_cast<size_t>(count) * static_cast<size_t>(s);
    if (work.size() < need) work.resize(need);
    for (int32_t k = 0; k < s; ++k) {
        const TFloatPoint& o = FSamplingPoints[static_cast<size_t>(k)];
        for (int32_t i = 0; i < count; ++i)
            work[static_cast<size_t>(i) * s + k] = read(px + o.X + static_cast<float>(i), py + o.Y);
    }
    const uint32_t us = static_cast<uint32_t>(s);
    for (int32_t i = 0; i < count; ++i) {
        const TColor32* p = work.data() + static_cast<size_t>(i) * s;
        uint32_t rb = 0, ag = 0;
        for (int32_t k = 0; k < s; ++k) {
            rb += p[k] & 0x00FF00FFu;
            ag += (p[k] >> 8) & 0x00FF00FFu;
        }
        out[i] = Average(rb, ag, us);
    }
}

void TdtpMapSampler::MapReach(int32_t x0, int32_t y, int32_t count, int32_t& first,
                              int32_t& last) const
{
    first = 0;
    last = count;
    // Only a transparent outer colour may be left out: blending it changes nothing.
    if (!FTransInv->IsLinear() || AlphaComponent(FMap->OuterColor()) != 0 || count <= 0) return;
    const float px = static_cast<float>(x0) + 0.5f;
    const float py = static_cast<float>(y) + 0.5f;
    const TFloatPoint c = FTransInv->XFormP(TFloatPoint{px, py});
    const TFloatPoint cx = FTransInv->XFormP(TFloatPoint{px + 1, py});
    const TFloatPoint cy = FTransInv->XFormP(TFloatPoint{px, py + 1});
    const double dxX = double(cx.X) - c.X, dxY = double(cx.Y) - c.Y;
    const double dyX = double(cy.X) - c.X, dyY = double(cy.Y) - c.Y;
    // Samples lie within half a target pixel of the centre in each direction; the spread
    // offsets and the 24.8 rounding move them by far less than the two pixels added.
    const double mX = 0.5 * (std::abs(dxX) + std::abs(dyX)) + 2;
    const double mY = 0.5 * (std::abs(dxY) + std::abs(dyY)) + 2;
    const TRect clip = FMap->ClipRect();
    double i0 = 0, i1 = count - 1;
    auto within = [&](double a, double step, double lo, double hi) {
        if (std::abs(step) < 1e-12) {
            if (a < lo || a > hi) i1 = -1;
            return;
        }
        double t0 = (lo - a) / step, t1 = (hi - a) / step;
        if (t0 > t1) std::swap(t0, t1);
        i0 = std::max(i0, t0);
        i1 = std::min(i1, t1);
    };
    within(c.X, dxX, clip.Left - mX, clip.Right + mX);
    within(c.Y, dxY, clip.Top - mY, clip.Bottom + mY);
    if (!std::isfinite(i0) || !std::isfinite(i1)) return; // keep the whole row
    if (i1 < i0) {
        first = last = 0;
        return;
    }
    first = std::max(0, int32_t(std::floor(i0)));
    last = std::min(count, int32_t(std::ceil(i1)) + 1);
    if (last < first) last = first;
}

const TColor32* TdtpMapSampler::SampleSpan(int32_t x, int32_t y, int32_t count)
{
    if (!FMap || !FTransInv) throw EDtpError("Sampler has no map or transform");
    if (count <= 0) return FBuffer.data();
    if (FBuffer.size() < static_cast<size_t>(count)) FBuffer.resize(static_cast<size_t>(count));
    if (FTransInv->IsLinear()) {
        TRowSetup r;
        SetupRow(x, y, count, r);
        TSpreadChunk spread;
        for (int32_t c = 0; c < count; c += kChunk) {
            const int32_t n = std::min(kChunk, count - c);
            spread.Ensure(r.Tx, r.Ty, count - 1, c, n);
            SampleRowPart(r, c, c + n, spread.Xs, spread.Ys, FBuffer.data() + c);
        }
    } else {
        MapBufferGeneral(x, y, count, FBuffer.data(), FWorkBuf);
    }
    return FBuffer.data();
}

void TdtpMapSampler::BlendSpan(const TColor32* src, int32_t x, int32_t y, int32_t count) const
{
    const uint32_t master = FMap->MasterAlpha();
    if (master == 255)
        BlendLine(src, FDest->PixelPtr(x, y), count);
    else
        BlendLineEx(src, FDest->PixelPtr(x, y), count, master);
}

void TdtpMapSampler::Prefetch(int32_t x0, int32_t y0, int32_t x1, int32_t y1) const
{
#if defined(__SSE2__)
    // The map's pixels under a target block are read along slanted lines, which the
    // processor's own prefetching does not follow: ask for the block's source rows up front,
    // so that the reads overlap instead of waiting one by one.
    TFloatPoint c[4] = {{float(x0), float(y0)},
                        {float(x1), float(y0)},
                        {float(x1), float(y1)},
                        {float(x0), float(y1)}};
    float l = 1e30f, t = 1e30f, r = -1e30f, b = -1e30f;
    for (TFloatPoint& p : c) {
        p = FTransInv->XFormP(p);
        l = std::min(l, p.X);
        r = std::max(r, p.X);
        t = std::min(t, p.Y);
        b = std::max(b, p.Y);
    }
    if (!std::isfinite(l) || !std::isfinite(r) || !std::isfinite(t) || !std::isfinite(b)) return;
    const TRect clip = FMap->ClipRect();
    const int32_t left = std::max(clip.Left, int32_t(std::floor(l)) - 1);
    const int32_t right = std::min(clip.Right, int32_t(std::ceil(r)) + 2);
    const int32_t top = std::max(clip.Top, int32_t(std::floor(t)) - 1);
    const int32_t bottom = std::min(clip.Bottom, int32_t(std::ceil(b)) + 2);
    if (left >= right || top >= bottom) return;
    // More than a quarter of a megabyte would push out what it is meant to bring in.
    if (int64_t(right - left) * (bottom - top) > 65536) return;
    const bool uniform =
        FUniform && FUniform->Width() == FMap->Width() && FUniform->Height() == FMap->Height();
    for (int32_t y = top; y < bottom; ++y) {
        const char* p = reinterpret_cast<const char*>(FMap->PixelPtr(left, y));
        const char* e = reinterpret_cast<const char*>(FMap->PixelPtr(right - 1, y));
        for (; p <= e; p += 64)
            _mm_prefetch(p, _MM_HINT_T0);
        _mm_prefetch(e, _MM_HINT_T0);
        if (uniform) {
            const char* u = reinterpret_cast<const char*>(FUniform->Row(y) + left);
            for (int32_t x = 0; x < right - left; x += 64)
                _mm_prefetch(u + x, _MM_HINT_T0);
        }
    }
#else
    (void)x0, (void)y0, (void)x1, (void)y1;
#endif
}

void TdtpMapSampler::SampleBlock(int32_t x0, int32_t count, int32_t y0, int32_t y1,
                                 TColor32* chunk) const
{
    TRowSetup rows[kBlockRows];
    const int32_t n = y1 - y0 + 1;
    int32_t lo = count, hi = 0;
    for (int32_t k = 0; k < n; ++k) {
        SetupRow(x0, y0 + k, count, rows[k]);
        if (rows[k].First < rows[k].Last) {
            lo = std::min(lo, rows[k].First);
            hi = std::max(hi, rows[k].Last);
        }
    }
    if (lo < hi) Prefetch(x0 + lo, y0, x0 + hi, y1 + 1);
    // Chunks start at multiples of the chunk size, so rows with equal totals share spreads.
    TSpreadChunk spread;
    for (int32_t c = lo / kChunk * kChunk; c < hi; c += kChunk) {
        const int32_t size = std::min(kChunk, count - c);
        for (int32_t k = 0; k < n; ++k) {
            const int32_t a = std::max(c, rows[k].First);
            const int32_t b = std::min(c + size, rows[k].Last);
            if (a >= b) continue;
            spread.Ensure(rows[k].Tx, rows[k].Ty, count - 1, c, size);
            SampleRowPart(rows[k], a, b, spread.Xs + (a - c), spread.Ys + (a - c), chunk);
            BlendSpan(chunk, x0 + a, y0 + k, b - a);
        }
    }
}

void TdtpMapSampler::SampleRect(const TFloatRect& rect)
{
    if (!FDest || !FMap || !FTransform) throw EDtpError("Sampler has no target, map or transform");
    FDest->FlushDeferred(); // queued drawing goes first, before rows go to other threads
    SampleRange(rect, 0, FDest->Height(), true);
}

void TdtpMapSampler::SampleRows(const TFloatRect& rect, int32_t top, int32_t bottom)
{
    if (!FDest || !FMap || !FTransform) throw EDtpError("Sampler has no target, map or transform");
    SampleRange(rect, top, bottom, false);
}

void TdtpMapSampler::SampleRange(const TFloatRect& rect, int32_t top, int32_t bottom,
                                 bool mayShare)
{
    TFloatPoint corners[4] = {{rect.Left, rect.Top},
                              {rect.Right, rect.Top},
                              {rect.Right, rect.Bottom},
                              {rect.Left, rect.Bottom}};
    FTransform->XFormPoints(corners, 4);
    float minX = corners[0].X, maxX = corners[0].X, minY = corners[0].Y, maxY = corners[0].Y;
    for (const auto& c : corners) {
        minX = std::min(minX, c.X);
        maxX = std::max(maxX, c.X);
        minY = std::min(minY, c.Y);
        maxY = std::max(maxY, c.Y);
    }
    if (!std::isfinite(minX) || !std::isfinite(maxX) || !std::isfinite(minY) ||
        !std::isfinite(maxY))
        return;
    const int32_t x0 = std::max(Floor(minX), 0);
    const int32_t x1 = std::min(Ceil(maxX), FDest->Width() - 1);
    const int32_t y0 = std::max({Floor(minY), 0, top});
    const int32_t y1 = std::min({Ceil(maxY), FDest->Height() - 1, bottom - 1});
    if (x1 < x0 || y1 < y0) return;
    const int32_t count = x1 - x0 + 1;
    const int64_t work = static_cast<int64_t>(count) * (y1 - y0 + 1) * FSamplingCount;
    TWorkerPool& pool = TWorkerPool::Global();
    const bool shared = mayShare && work >= 131072 && pool.WorkerCount() > 1;

    if (!FTransInv->IsLinear()) {
        // Whole rows, each sampled on its own.
        struct TRowBuffers
        {
            std::vector<TColor32> Out, Work;
        };
        std::vector<TRowBuffers> buffers(static_cast<size_t>(shared ? pool.WorkerCount() : 1));
        auto row = [&](int32_t y, int32_t w) {
            TRowBuffers& b = buffers[static_cast<size_t>(w)];
            if (b.Out.size() < static_cast<size_t>(count)) b.Out.resize(static_cast<size_t>(count));
            MapBufferGeneral(x0, y, count, b.Out.data(), b.Work);
            BlendSpan(b.Out.data(), x0, y, count);
        };
        if (shared)
            pool.ForEachRow(y0, y1 + 1, row);
        else
            for (int32_t y = y0; y <= y1; ++y)
                row(y, 0);
        return;
    }
    // Blocks of rows; on several workers each writes only the target rows of its own blocks,
    // and every pixel is computed exactly as on one thread.
    // A short job on several workers gets lower blocks, so that the workers finish together
    // instead of waiting for the last of a few tall blocks.
    const int32_t rows = y1 - y0 + 1;
    const int32_t blockRows =
        shared ? std::clamp(rows / (4 * pool.WorkerCount()), 4, kBlockRows) : kBlockRows;
    const int32_t blocks = (rows + blockRows - 1) / blockRows;
    auto block = [&](int32_t b, TColor32* chunk) {
        const int32_t top = y0 + b * blockRows;
        SampleBlock(x0, count, top, std::min(y1, top + blockRows - 1), chunk);
    };
    if (!shared) {
        TColor32 chunk[kChunk];
        for (int32_t b = 0; b < blocks; ++b)
            block(b, chunk);
        return;
    }
    std::vector<TColor32> chunks(static_cast<size_t>(pool.WorkerCount()) * kChunk);
    pool.ForEachRow(0, blocks, [&](int32_t b, int32_t w) {
        block(b, chunks.data() + static_cast<size_t>(w) * kChunk);
    });
}

} // namespace plakora

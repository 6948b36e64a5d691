#include "engine/render/dtpBitmapEffects.h"

#include "engine/render/dtpGraphics.h"
#include "platform/core/Rounding.h"
#include "platform/gfx/WorkerPool.h"
#include "platform/imageops/ImageOps.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <numbers>
#include <vector>

namespace plakora {

namespace {

std::atomic<int32_t> gEffectWorkers{0};

// Below this many values a job runs on the calling thread: waking the pool costs more.
constexpr int64_t kParallelMinValues = 1 << 15;

int32_t WorkersFor(int64_t values)
{
    if (values < kParallelMinValues) return 1;
    const int32_t limit = gEffectWorkers.load(std::memory_order_relaxed);
    const int32_t pool = TWorkerPool::Global().WorkerCount();
    return limit > 0 ? std::min(limit, pool) : pool;
}

// Calls Body(i) for i in [0, Count), shared over the pool when Values (the work's size) is
// large enough. Each i must touch its own part of the output.
template <class Body> void ParallelFor(int32_t count, int64_t values, const Body& body)
{
    if (count <= 0) return;
    const int32_t workers = WorkersFor(values);
    if (workers <= 1 || count == 1) {
        for (int32_t i = 0; i < count; ++i)
            body(i);
        return;
    }
    TWorkerPool::Global().ForEachRow(
        0, count, [&](int32_t i, int32_t) { body(i); }, workers);
}

int64_t PixelCount(const TBitmap32& b)
{
    return static_cast<int64_t>(b.Width()) * b.Height();
}

// The exact quotient n div d for 0 <= n < 2^31 by one multiplication and shift: with
// L = ceil(log2 d), s = 31 + L and m = ceil(2^s / d), floor(n * m / 2^s) = floor(n / d).
struct TExactDivider
{
    uint64_t M = 1;
    uint32_t S = 0;
    explicit TExactDivider(uint32_t d)
    {
        uint32_t l = 0;
        while ((uint64_t(1) << l) < d)
            ++l;
        S = 31 + l;
        M = ((uint64_t(1) << S) + d - 1) / d;
    }
    uint32_t operator()(uint32_t n) const { return static_cast<uint32_t>((n * M) >> S); }
};

} // namespace

void SetBitmapEffectWorkers(int32_t count)
{
    gEffectWorkers.store(std::max(count, 0), std::memory_order_relaxed);
    // The image operations of the effects follow the same limit.
    imageops::SetImageOpWorkers(count);
}

int32_t BitmapEffectWorkers()
{
    return gEffectWorkers.load(std::memory_order_relaxed);
}

// ---- random numbers ---------------------------------------------------------------------

void TdtpRandom::SetSeed(uint64_t seed)
{
    // splitmix64 of the seed, so that nearby seeds give unrelated streams; never zero.
    uint64_t z = seed + 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    FState = z ? z : 0x2545F4914F6CDD1Dull;
}

uint32_t TdtpRandom::Next32()
{
    // xorshift64* : good enough for noise, tiny and fast.
    FState ^= FState >> 12;
    FState ^= FState << 25;
    FState ^= FState >> 27;
    return static_cast<uint32_t>((FState * 0x2545F4914F6CDD1Dull) >> 32);
}

TdtpRandom& ProgramRandom()
{
    static TdtpRandom generator;
    return generator;
}

// ---- merging ----------------------------------------------------------------------------

namespace {

// 65536 div Ra for every Ra (entry 0 unused: Ra is never 0 where it is read).
const std::array<uint32_t, 256> kMergeReciprocal = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 1; i < 256; ++i)
        t[i] = 65536u / i;
    return t;
}();

inline TColor32 MergeColor32Inline(TColor32 F, TColor32 B, uint32_t M)
{
    const uint32_t fa = F >> 24;
    if (fa == 255) {
        if (M == 255) return F;
        if (M == 0) return B;
    }
    if (fa == 0) return B;
    const uint32_t a = (fa * M) / 255u;
    const uint32_t ba = B >> 24;
    if (a == 255 || ba == 0) return (F & 0x00FFFFFFu) | (a << 24);
    const uint32_t ra = (a + ba - (a * ba) / 255u) & 0xFFu;
    const int32_t g = static_cast<int32_t>(kMergeReciprocal[ra]);
    TColor32 result = ra << 24;
    for (int shift = 0; shift <= 16; shift += 8) {
        const int32_t fc = static_cast<int32_t>((F >> shift) & 0xFFu);
        const int32_t bp = static_cast<int32_t>((((B >> shift) & 0xFFu) * ba) >> 8);
        // An arithmetic shift of a possibly negative product: floor division by 256.
        const int32_t v = bp + ((fc - bp) * static_cast<int32_t>(a) >> 8);
        result |= (static_cast<uint32_t>((g * v) >> 8) & 0xFFu) << shift;
    }
    return result;
}

} // namespace

TColor32 MergeColor32(TColor32 F, TColor32 B, uint8_t M)
{
    return MergeColor32Inline(F, B, M);
}

void MergeBitmapUnder(TBitmap32& Fg, const TBitmap32& Bg, uint8_t M)
{
    const int64_t n = PixelCount(Fg);
    if (n != PixelCount(Bg) || n == 0) return;
    // The buffers are one line each; share them out in fixed chunks.
    constexpr int64_t kChunk = 1 << 14;
    const int32_t chunks = static_cast<int32_t>((n + kChunk - 1) / kChunk);
    TColor32* f = Fg.Bits();
    const TColor32* b = Bg.Bits();
    ParallelFor(chunks, n, [&](int32_t c) {
        const int64_t end = std::min(n, (c + 1) * kChunk);
        for (int64_t i = c * kChunk; i < end; ++i)
            f[i] = MergeColor32Inline(f[i], b[i], M);
    });
}

void BlendBitmapAt(const TBitmap32& Src, TBitmap32& Dst, int32_t X, int32_t Y, uint8_t M)
{
    // The overlap in 64-bit so that offsets near the Integer range cannot overflow.
    const int64_t x0 = std::max<int64_t>(0, -int64_t(X));
    const int64_t y0 = std::max<int64_t>(0, -int64_t(Y));
    const int64_t x1 = std::min<int64_t>(Src.Width(), int64_t(Dst.Width()) - X);
    const int64_t y1 = std::min<int64_t>(Src.Height(), int64_t(Dst.Height()) - Y);
    if (x1 > x0 && y1 > y0) {
        const int32_t cols = static_cast<int32_t>(x1 - x0);
        ParallelFor(static_cast<int32_t>(y1 - y0), (y1 - y0) * cols, [&](int32_t i) {
            const int32_t r = static_cast<int32_t>(y0) + i;
            const TColor32* s = Src.PixelPtr(static_cast<int32_t>(x0), r);
            TColor32* d = Dst.PixelPtr(static_cast<int32_t>(x0 + X), static_cast<int32_t>(r + Y));
            for (int32_t k = 0; k < cols; ++k)
                d[k] = MergeColor32Inline(s[k], d[k], M);
        });
    }
    ClearMmxState();
}

// ---- noise ------------------------------------------------------------------------------

// The noise draws its numbers in pixel order from one generator, so it runs on one thread.
void AddColorNoise(TBitmap32& Bitmap, int32_t Amount, TdtpRandom& Rng)
{
    if (Amount <= 0) return;
    const int32_t half = Amount / 2;
    TColor32* p = Bitmap.Bits();
    const int64_t n = PixelCount(Bitmap);
    for (int64_t i = 0; i < n; ++i) {
        const TColor32 c = p[i];
        if ((c >> 24) == 0) continue;
        const int32_t r = ClampByte(int32_t((c >> 16) & 255) + Rng.Random(Amount) - half);
        const int32_t g = ClampByte(int32_t((c >> 8) & 255) + Rng.Random(Amount) - half);
        const int32_t b = ClampByte(int32_t(c & 255) + Rng.Random(Amount) - half);
        p[i] = (c & 0xFF000000u) | (uint32_t(r) << 16) | (uint32_t(g) << 8) | uint32_t(b);
    }
}

void AddColorNoise(TBitmap32& Bitmap, int32_t Amount)
{
    AddColorNoise(Bitmap, Amount, ProgramRandom());
}

void AddMonoNoise(TBitmap32& Bitmap, int32_t Amount, TdtpRandom& Rng)
{
    if (Amount <= 0) return;
    const int32_t half = Amount / 2;
    TColor32* p = Bitmap.Bits();
    const int64_t n = PixelCount(Bitmap);
    for (int64_t i = 0; i < n; ++i) {
        const TColor32 c = p[i];
        if ((c >> 24) == 0) continue;
        const int32_t o = Rng.Random(Amount) - half;
        const int32_t r = ClampByte(int32_t((c >> 16) & 255) + o);
        const int32_t g = ClampByte(int32_t((c >> 8) & 255) + o);
        const int32_t b = ClampByte(int32_t(c & 255) + o);
        p[i] = (c & 0xFF000000u) | (uint32_t(r) << 16) | (uint32_t(g) << 8) | uint32_t(b);
    }
}

void AddMonoNoise(TBitmap32& Bitmap, int32_t Amount)
{
    AddMonoNoise(Bitmap, Amount, ProgramRandom());
}

// ---- motion blur ------------------------------------------------------------------------

namespace {

// One output row of the motion blur: the samples of pixel x lie at (x + DX[l], row Up[l]) and
// (x - DX[l], row Down[l]) for l = 0 .. Length - 1, each clamped into the bitmap.
void MotionBlurRow(const TColor32* src, TColor32* dst, int32_t W, int32_t y, int32_t length,
                   const std::vector<int32_t>& dx, const std::vector<const TColor32*>& up,
                   const std::vector<const TColor32*>& down)
{
    const uint32_t divisor = 2u * static_cast<uint32_t>(length) + 1u;
    const TColor32* row = src + static_cast<size_t>(y) * W;
    const int32_t wm = W - 1;
    for (int32_t x = 0; x < W; ++x) {
        const TColor32 c = row[x];
        uint32_t r = (c >> 16) & 255, g = (c >> 8) & 255, b = c & 255;
        for (int32_t l = 0; l < length; ++l) {
            const int32_t x1 = std::clamp(x + dx[l], 0, wm);
            const int32_t x2 = std::clamp(x - dx[l], 0, wm);
            const TColor32 p = up[l][x1];
            const TColor32 q = down[l][x2];
            r += ((p >> 16) & 255) + ((q >> 16) & 255);
            g += ((p >> 8) & 255) + ((q >> 8) & 255);
            b += (p & 255) + (q & 255);
        }
        dst[static_cast<size_t>(y) * W + x] =
            (c & 0xFF000000u) | ((r / divisor) << 16) | ((g / divisor) << 8) | (b / divisor);
    }
}

} // namespace

void MotionBlurBitmap(const TBitmap32& Src, TBitmap32& Dst, int32_t Length, int32_t Angle)
{
    if (Src.Width() != Dst.Width() || Src.Height() != Dst.Height()) return;
    if (Angle < -90 || Angle > 90 || Length < 0) return;
    const int32_t W = Src.Width(), H = Src.Height();
    if (W == 0 || H == 0) return;
    const int32_t length = std::min(Length, MaxMotionBlurLength);
    const double theta = std::abs(Angle) * std::numbers::pi / 180.0;
    const double cs = std::cos(theta), sn = std::sin(theta);
    const int32_t cx = Round(cs * length), sy = Round(sn * length);
    // Offsets per step l (index l - 1): P1 = (x + dx, y - dy), P2 = (x - dx, y + dy).
    std::vector<int32_t> dx(length), dy(length);
    for (int32_t l = 1; l <= length; ++l) {
        int32_t ox, oy;
        if (cx > sy) {
            ox = l;
            oy = Round(l * sn);
        } else if (cx < sy) {
            ox = Round(l * cs);
            oy = l;
        } else {
            ox = l;
            oy = l;
        }
        dx[l - 1] = Angle < 0 ? -ox : ox;
        dy[l - 1] = oy;
    }
    const TColor32* src = Src.Bits();
    TColor32* dst = Dst.Bits();
    auto rowPointers = [&](int32_t y, std::vector<const TColor32*>& up,
                           std::vector<const TColor32*>& down) {
        for (int32_t l = 0; l < length; ++l) {
            up[l] = src + static_cast<size_t>(std::clamp(y - dy[l], 0, H - 1)) * W;
            down[l] = src + static_cast<size_t>(std::clamp(y + dy[l], 0, H - 1)) * W;
        }
    };
    if (&Src == &Dst) {
        // In place: later pixels see the already blurred ones above and to the left, so the
        // rows run in order on one thread.
        std::vector<const TColor32*> up(length), down(length);
        for (int32_t y = 0; y < H; ++y) {
            rowPointers(y, up, down);
            MotionBlurRow(src, dst, W, y, length, dx, up, down);
        }
    } else {
        ParallelFor(H, int64_t(W) * H * (length + 1), [&](int32_t y) {
            std::vector<const TColor32*> up(length), down(length);
            rowPointers(y, up, down);
            MotionBlurRow(src, dst, W, y, length, dx, up, down);
        });
    }
}

// ---- stack blur -------------------------------------------------------------------------

namespace {

// Running weighted sums of one channel along a line (see StackBlur): Sum is the weighted
// window, Out the left half with the centre, In the right half.
struct TStackSums
{
    uint32_t Sum = 0, Out = 0, In = 0;
};

inline uint32_t Channel(TColor32 c, int ch)
{
    return (c >> (8 * ch)) & 255u;
}

} // namespace

void StackBlur(TBitmap32& Bitmap, int32_t Radius)
{
    if (Radius <= 0) return;
    const int32_t W = Bitmap.Width(), H = Bitmap.Height();
    if (W == 0 || H == 0) return;
    const uint32_t r = static_cast<uint32_t>(std::min(Radius, MaxStackBlurRadius));
    const TExactDivider div((r + 1) * (r + 1));
    const uint32_t centreWeight = (r + 1) * (r + 2) / 2; // weights of the left half and centre
    TColor32* bits = Bitmap.Bits();
    const int64_t work = int64_t(W) * H;
    // Both passes work in place, so no buffer of the bitmap's size is needed: a row reads from
    // a copy of itself, a column strip keeps the last r + 1 rows it has overwritten.

    // Horizontal pass: each row on its own.
    ParallelFor(H, work, [&](int32_t y) {
        TColor32* out = bits + static_cast<size_t>(y) * W;
        const std::vector<TColor32> copy(out, out + W);
        const TColor32* p = copy.data();
        const int32_t wm = W - 1;
        TStackSums s[4];
        for (int ch = 0; ch < 4; ++ch) {
            const uint32_t v0 = Channel(p[0], ch);
            s[ch].Out = (r + 1) * v0;
            s[ch].Sum = centreWeight * v0;
        }
        for (uint32_t k = 1; k <= r; ++k) {
            const TColor32 c = p[std::min<int64_t>(k, wm)];
            for (int ch = 0; ch < 4; ++ch) {
                const uint32_t v = Channel(c, ch);
                s[ch].Sum += v * (r + 1 - k);
                s[ch].In += v;
            }
        }
        auto step = [&](int32_t i, TColor32 leave, TColor32 enter, TColor32 next) {
            TColor32 o = 0;
            for (int ch = 0; ch < 4; ++ch) {
                TStackSums& t = s[ch];
                o |= div(t.Sum) << (8 * ch);
                t.Sum -= t.Out;
                t.Out -= Channel(leave, ch);
                t.In += Channel(enter, ch);
                t.Sum += t.In;
                const uint32_t v = Channel(next, ch);
                t.Out += v;
                t.In -= v;
            }
            out[i] = o;
        };
        for (int32_t i = 0; i < W; ++i) {
            if (int64_t(i) >= int64_t(r) && int64_t(i) + r + 1 <= wm)
                step(i, p[i - int64_t(r)], p[i + int64_t(r) + 1], p[i + 1]);
            else
                step(i, p[std::max<int64_t>(int64_t(i) - r, 0)],
                     p[std::min<int64_t>(int64_t(i) + r + 1, wm)], p[std::min(i + 1, wm)]);
        }
    });

    // Vertical pass over strips of columns: each strip keeps the sums of its columns and walks
    // the rows top to bottom, so every read and write is along a row. Rows below the current
    // one still hold the horizontal result; the ones above come from the strip's ring of the
    // last r + 1 rows as they were before they were overwritten.
    constexpr int32_t kStrip = 128;
    const int32_t strips = (W + kStrip - 1) / kStrip;
    const int64_t ringRows = std::min<int64_t>(int64_t(r) + 1, H);
    ParallelFor(strips, work, [&](int32_t strip) {
        const int32_t x0 = strip * kStrip;
        const int32_t cols = std::min(kStrip, W - x0);
        const int64_t hm = H - 1;
        std::vector<TColor32> ring(static_cast<size_t>(ringRows) * cols);
        uint32_t sum[4][kStrip], sout[4][kStrip], sin[4][kStrip];
        int64_t y = -1;
        auto row = [&](int64_t k) -> const TColor32* {
            if (k > y) return bits + static_cast<size_t>(k) * W + x0;
            return ring.data() + static_cast<size_t>(k % ringRows) * cols;
        };
        const TColor32* p0 = row(0);
        for (int ch = 0; ch < 4; ++ch)
            for (int32_t c = 0; c < cols; ++c) {
                const uint32_t v = Channel(p0[c], ch);
                sout[ch][c] = (r + 1) * v;
                sum[ch][c] = centreWeight * v;
                sin[ch][c] = 0;
            }
        for (uint32_t k = 1; k <= r; ++k) {
            const TColor32* pk = row(std::min<int64_t>(k, hm));
            const uint32_t w = r + 1 - k;
            for (int ch = 0; ch < 4; ++ch)
                for (int32_t c = 0; c < cols; ++c) {
                    const uint32_t v = Channel(pk[c], ch);
                    sum[ch][c] += v * w;
                    sin[ch][c] += v;
                }
        }
        for (y = 0; y < H; ++y) {
            TColor32* d = bits + static_cast<size_t>(y) * W + x0;
            std::copy(d, d + cols, ring.data() + static_cast<size_t>(y % ringRows) * cols);
            for (int32_t c = 0; c < cols; ++c)
                d[c] = div(sum[0][c]) | (div(sum[1][c]) << 8) | (div(sum[2][c]) << 16) |
                       (div(sum[3][c]) << 24);
            const TColor32* leave = row(std::max<int64_t>(y - r, 0));
            const TColor32* enter = row(std::min<int64_t>(y + r + 1, hm));
            const TColor32* next = row(std::min(y + 1, hm));
            for (int ch = 0; ch < 4; ++ch) {
                uint32_t* su = sum[ch];
                uint32_t* so = sout[ch];
                uint32_t* si = sin[ch];
                const int shift = 8 * ch;
                for (int32_t c = 0; c < cols; ++c) {
                    su[c] -= so[c];
                    so[c] -= (leave[c] >> shift) & 255u;
                    si[c] += (enter[c] >> shift) & 255u;
                    su[c] += si[c];
                    const uint32_t v = (next[c] >> shift) & 255u;
                    so[c] += v;
                    si[c] -= v;
                }
            }
        }
    });
}

// ---- bevel ------------------------------------------------------------------------------

void BevelBitmap(TBitmap32& Bitmap, float Azimuth, float FinalBlur, float Depth, float Radius)
{
    if (Radius == 0.0f || std::isnan(Radius)) return;
    const int32_t W = Bitmap.Width(), H = Bitmap.Height();
    if (W == 0 || H == 0) return;
    TBitmap32 copy(W, H);
    std::memcpy(copy.Bits(), Bitmap.Bits(), sizeof(TColor32) * static_cast<size_t>(W) * H);
    StackBlur(copy, Round(Radius));
    const float alpha = Azimuth * std::numbers::pi_v<float> / 180.0f;
    const TVector3f light{std::cos(alpha), 0.0f, std::sin(alpha)};
    const float h = Depth * 0.3f;
    const float lightScale = 0.9f * Radius;
    if (W >= 2 && H >= 2) {
        ParallelFor(H - 1, int64_t(W) * H * 16, [&](int32_t y) {
            const TColor32* c0 = copy.ScanLine(y);
            const TColor32* c1 = copy.ScanLine(y + 1);
            TColor32* p = Bitmap.ScanLine(y);
            for (int32_t x = W - 2; x >= 0; --x) {
                const uint32_t g = p[x] >> 24;
                if (g == 0) continue;
                const float a0 = float(c1[x] >> 24) / 255.0f;
                const float a1 = float(c0[x + 1] >> 24) / 255.0f;
                const float a2 = float(c1[x + 1] >> 24) / 255.0f;
                const TVector3f normal{-(a1 - a2) * h, 1.0f, -(a0 - a2) * h};
                const float t = VectorCosine(light, normal);
                p[x] = PremultiplyColor32(ScaleColor32Alpha(
                    AdjustColor32HSL(p[x], 0.0f, 0.0f, lightScale * t), float(g) / 255.0f));
            }
        });
    }
    StackBlur(Bitmap, Round(FinalBlur));
}

// ---- channel moves ----------------------------------------------------------------------

void AlphaToRGB(TBitmap32& Dst, const TBitmap32& Src)
{
    const int64_t n = std::min(PixelCount(Src), PixelCount(Dst));
    const TColor32* s = Src.Bits();
    TColor32* d = Dst.Bits();
    for (int64_t i = 0; i < n; ++i) {
        const uint32_t a = s[i] >> 24;
        d[i] = (d[i] & 0xFF000000u) | (a << 16) | (a << 8) | a;
    }
    Dst.Changed();
}

void LumaToAlpha(TBitmap32& Dst, const TBitmap32& Src)
{
    const int64_t n = std::min(PixelCount(Src), PixelCount(Dst));
    const TColor32* s = Src.Bits();
    TColor32* d = Dst.Bits();
    for (int64_t i = 0; i < n; ++i) {
        const TColor32 c = s[i];
        const uint32_t a =
            (61u * ((c >> 16) & 255) + 174u * ((c >> 8) & 255) + 21u * (c & 255)) >> 8;
        d[i] = (d[i] & 0x00FFFFFFu) | (a << 24);
    }
    Dst.Changed();
}

void AlphaToGrayscale(TBitmap32& Bitmap)
{
    // CombineColor32(opaque black, opaque white, alpha) is opaque grey of level 255 - alpha.
    const int64_t n = PixelCount(Bitmap);
    TColor32* p = Bitmap.Bits();
    for (int64_t i = 0; i < n; ++i) {
        const uint32_t v = 255u - (p[i] >> 24);
        p[i] = 0xFF000000u | (v << 16) | (v << 8) | v;
    }
    ClearMmxState();
}

void MakeOpaque(TBitmap32* Bitmap)
{
    if (!Bitmap) return;
    const int64_t n = PixelCount(*Bitmap);
    TColor32* p = Bitmap->Bits();
    for (int64_t i = 0; i < n; ++i)
        p[i] = (p[i] >> 24) == 0 ? 0xFFFFFFFFu : (p[i] | 0xFF000000u);
}

void InvertAlpha(TBitmap32* Bitmap)
{
    if (!Bitmap) return;
    const int64_t n = PixelCount(*Bitmap);
    TColor32* p = Bitmap->Bits();
    for (int64_t i = 0; i < n; ++i)
        p[i] ^= 0xFF000000u;
}

bool IsBitmapUniform(const TBitmap32* Bitmap, TColor32 Value)
{
    if (!Bitmap || Bitmap->Width() == 0 || Bitmap->Height() == 0) return true;
    const int32_t W = Bitmap->Width(), H = Bitmap->Height();
    // Rows from both ends towards the middle: borders differ first in most bitmaps.
    auto rowUniform = [&](int32_t y) {
        const TColor32* p = Bitmap->ScanLine(y);
        for (int32_t x = 0; x < W; ++x)
            if (p[x] != Value) return false;
        return true;
    };
    for (int32_t i = 0, j = H - 1; i <= j; ++i, --j) {
        if (!rowUniform(i)) return false;
        if (j != i && !rowUniform(j)) return false;
    }
    return true;
}

// ---- flips and turns --------------------------------------------------------------------

void FlipHorizontal(TBitmap32& Bitmap)
{
    const int32_t W = Bitmap.Width(), H = Bitmap.Height();
    ParallelFor(H, int64_t(W) * H, [&](int32_t y) {
        TColor32* p = Bitmap.ScanLine(y);
        std::reverse(p, p + W);
    });
}

void FlipVertical(TBitmap32& Bitmap)
{
    const int32_t W = Bitmap.Width(), H = Bitmap.Height();
    if (W == 0) return;
    std::vector<TColor32> row(W);
    for (int32_t i = 0; i < H / 2; ++i) {
        TColor32* a = Bitmap.ScanLine(i);
        TColor32* b = Bitmap.ScanLine(H - 1 - i);
        std::memcpy(row.data(), a, sizeof(TColor32) * W);
        std::memcpy(a, b, sizeof(TColor32) * W);
        std::memcpy(b, row.data(), sizeof(TColor32) * W);
    }
}

void Rotate180(TBitmap32& Bitmap)
{
    // A left-right mirror followed by a top-bottom flip reverses the whole buffer.
    TColor32* p = Bitmap.Bits();
    std::reverse(p, p + PixelCount(Bitmap));
}

namespace {

// Quarter turn through a temporary buffer, in tiles so that both sides stay in cache. Map
// gives the target index of source pixel (x, y) in the H-wide result.
template <class Map> void RotateQuarter(TBitmap32& Bitmap, const Map& map)
{
    const int32_t W = Bitmap.Width(), H = Bitmap.Height();
    if (W == 0 || H == 0) {
        Bitmap.SetSize(H, W);
        return;
    }
    std::vector<TColor32> out(static_cast<size_t>(W) * H);
    const TColor32* src = Bitmap.Bits();
    constexpr int32_t kTile = 64;
    const int32_t tilesY = (H + kTile - 1) / kTile;
    ParallelFor(tilesY, int64_t(W) * H, [&](int32_t ty) {
        const int32_t y0 = ty * kTile, y1 = std::min(H, y0 + kTile);
        for (int32_t x0 = 0; x0 < W; x0 += kTile) {
            const int32_t x1 = std::min(W, x0 + kTile);
            for (int32_t y = y0; y < y1; ++y) {
                const TColor32* s = src + static_cast<size_t>(y) * W;
                for (int32_t x = x0; x < x1; ++x)
                    out[map(x, y, W, H)] = s[x];
            }
        }
    });
    Bitmap.SetSize(H, W);
    std::memcpy(Bitmap.Bits(), out.data(), sizeof(TColor32) * out.size());
}

} // namespace

void Rotate90Left(TBitmap32& Bitmap)
{
    // (x, y) -> (y, W - 1 - x) in a bitmap H wide.
    RotateQuarter(Bitmap, [](int32_t x, int32_t y, int32_t W, int32_t H) {
        return static_cast<size_t>(W - 1 - x) * H + y;
    });
}

void Rotate90Right(TBitmap32& Bitmap)
{
    // (x, y) -> (H - 1 - y, x) in a bitmap H wide.
    RotateQuarter(Bitmap, [](int32_t x, int32_t y, int32_t, int32_t H) {
        return static_cast<size_t>(x) * H + (H - 1 - y);
    });
}

void ReflectBitmap(TBitmap32* Bitmap, int32_t Step, int32_t StartPercent)
{
    if (!Bitmap) return;
    const int32_t W = Bitmap->Width(), H = Bitmap->Height();
    if (W == 0 || H == 0) return;
    // The start row is kept inside 0..H: a negative percentage would otherwise mirror rows
    // onto positions below the bitmap.
    const int32_t i0 = std::clamp(Round(double(H) / 100.0 * StartPercent), 0, H);
    const int32_t step = std::max(Step, 1);
    // Rows i and H - 1 - i may both be source and target, so the sources are read from a
    // copy of the rows that are written.
    const std::vector<TColor32> original(Bitmap->Bits(), Bitmap->Bits() + PixelCount(*Bitmap));
    uint32_t j = 0;
    for (int32_t i = i0; i < H; ++i) {
        const TColor32* s = original.data() + static_cast<size_t>(i) * W;
        TColor32* d = Bitmap->ScanLine(H - 1 - i);
        const uint32_t a = j << 24;
        for (int32_t x = 0; x < W; ++x)
            if ((s[x] >> 24) == 255) d[x] = (s[x] & 0x00FFFFFFu) | a;
        if (i % step == 0) j = std::min<uint32_t>(j + 1, 255);
    }
}

// ---- the shadow's fixed-point alpha pipeline --------------------------------------------

void AlphaToFixedScaled(TBitmap32* Bitmap, float Factor)
{
    if (!Bitmap) return;
    const int64_t n = PixelCount(*Bitmap);
    TColor32* p = Bitmap->Bits();
    // alpha * 256 * Factor for each alpha, rounded half to even and kept to 32 bits unsigned.
    std::array<uint32_t, 256> table{};
    for (int a = 0; a < 256; ++a) {
        const double v = RoundToEvenF(double(a) * 256.0 * double(Factor));
        table[a] = !(v > 0.0) ? 0u : v >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<uint32_t>(v);
    }
    for (int64_t i = 0; i < n; ++i)
        p[i] = table[p[i] >> 24];
}

void FixedAlphaToColor(TBitmap32* Bitmap, TColor32 Color)
{
    if (!Bitmap) return;
    const int64_t n = PixelCount(*Bitmap);
    TColor32* p = Bitmap->Bits();
    const TColor32 rgb = Color & 0x00FFFFFFu;
    for (int64_t i = 0; i < n; ++i) {
        const uint32_t v = p[i];
        if (v >= 256) p[i] = rgb | (std::min<uint32_t>(v >> 8, 255) << 24);
    }
}

namespace {

// The largest of N values: an upper bound for every box average taken from them.
uint32_t MaxValue(const uint32_t* p, int64_t n)
{
    uint32_t m = 0;
    for (int64_t i = 0; i < n; ++i)
        m = std::max(m, p[i]);
    return m;
}

// The running box sum over a line of N values (see BoxSumPass), computed in chunks that each
// set up their own window, so the chunks can run on different workers with exact results.
// MaxValue bounds every value of Src: when a whole window's sum stays below 2^31 the quotient
// comes from the exact reciprocal multiplication, otherwise from a 64-bit division.
void BoxSumLine(const uint32_t* src, uint32_t* dst, int64_t N, int64_t lead, int64_t width,
                uint32_t maxValue)
{
    constexpr int64_t kChunk = 1 << 16;
    const int64_t chunkLen = std::max(kChunk, 4 * width);
    const int32_t chunks = static_cast<int32_t>((N + chunkLen - 1) / chunkLen);
    auto run = [&](const auto& divide) {
        ParallelFor(chunks, N, [&](int32_t c) {
            const int64_t k0 = c * chunkLen;
            const int64_t k1 = std::min(N, k0 + chunkLen);
            // Window of k: [k - width + lead + 1, k + lead], cut to [0, N - 1].
            int64_t lo = k0 - width + lead + 1;
            int64_t hi = k0 + lead;
            uint64_t sum = 0;
            for (int64_t j = std::max<int64_t>(lo, 0); j <= std::min(hi, N - 1); ++j)
                sum += src[j];
            for (int64_t k = k0; k < k1; ++k) {
                dst[k] = divide(sum);
                // Slide: lo leaves, hi + 1 enters.
                if (lo >= 0 && lo < N) sum -= src[lo];
                ++lo;
                ++hi;
                if (hi >= 0 && hi < N) sum += src[hi];
            }
        });
    };
    if (uint64_t(maxValue) * uint64_t(width) < (uint64_t(1) << 31)) {
        const TExactDivider exact(static_cast<uint32_t>(width));
        run([&](uint64_t sum) { return exact(static_cast<uint32_t>(sum)); });
    } else {
        const uint64_t w = static_cast<uint64_t>(width);
        run([&](uint64_t sum) { return static_cast<uint32_t>(sum / w); });
    }
}

void TransposeLine(const uint32_t* src, uint32_t* dst, int32_t columns, int32_t rows)
{
    constexpr int32_t kTile = 64;
    const int32_t tiles = (rows + kTile - 1) / kTile;
    ParallelFor(tiles, int64_t(columns) * rows, [&](int32_t t) {
        const int32_t r0 = t * kTile, r1 = std::min(rows, r0 + kTile);
        for (int32_t k0 = 0; k0 < columns; k0 += kTile) {
            const int32_t k1 = std::min(columns, k0 + kTile);
            for (int32_t r = r0; r < r1; ++r) {
                const uint32_t* s = src + static_cast<size_t>(r) * columns;
                for (int32_t k = k0; k < k1; ++k)
                    dst[r + static_cast<size_t>(k) * rows] = s[k];
            }
        }
    });
}

} // namespace

void BoxSumPass(const TBitmap32& Src, TBitmap32& Dst, int32_t Lead, int32_t Width)
{
    const int64_t N = PixelCount(Src);
    if (PixelCount(Dst) != N || Width < 1 || N < Width) return;
    if (&Src == &Dst) {
        // One buffer as source and target: sum from a copy.
        const std::vector<uint32_t> copy(Src.Bits(), Src.Bits() + N);
        BoxSumLine(copy.data(), Dst.Bits(), N, Lead, Width, MaxValue(copy.data(), N));
    } else {
        BoxSumLine(Src.Bits(), Dst.Bits(), N, Lead, Width, MaxValue(Src.Bits(), N));
    }
}

void TransposePixels(const TBitmap32& Src, TBitmap32& Dst, int32_t Columns, int32_t Rows)
{
    if (Columns <= 0 || Rows <= 0) return;
    const int64_t need = int64_t(Columns) * Rows;
    if (PixelCount(Src) < need || PixelCount(Dst) < need) return;
    if (&Src == &Dst) {
        const std::vector<uint32_t> copy(Src.Bits(), Src.Bits() + need);
        TransposeLine(copy.data(), Dst.Bits(), Columns, Rows);
    } else {
        TransposeLine(Src.Bits(), Dst.Bits(), Columns, Rows);
    }
}

namespace {

// Radius to a box width: round, with NaN and out-of-range values giving 0 (no blur).
int32_t BoxWidth(float radius)
{
    if (!std::isfinite(radius)) return 0;
    return Round(radius);
}

} // namespace

void ShadowBlur(TBitmap32& Bitmap, float Radius)
{
    int32_t r = BoxWidth(Radius);
    if (r < 2) return;
    if (r == 2) r = 3;
    const int32_t b = r / 2;
    const int32_t c = (r % 2 == 1) ? b : (r > 3 ? b - 1 : 1);
    const int32_t W = Bitmap.Width(), H = Bitmap.Height();
    const int64_t N = int64_t(W) * H;
    if (N < r) return; // every pass would do nothing
    std::vector<uint32_t> temp(N, 0);
    uint32_t* bits = Bitmap.Bits();
    // Averages never exceed the largest value, so one bound serves every pass.
    const uint32_t m = MaxValue(bits, N);
    for (int pass = 0; pass < 2; ++pass) {
        BoxSumLine(bits, temp.data(), N, b, r, m);
        BoxSumLine(temp.data(), bits, N, c, r, m);
    }
    TransposeLine(bits, temp.data(), W, H);
    for (int pass = 0; pass < 2; ++pass) {
        BoxSumLine(temp.data(), bits, N, c, r, m);
        BoxSumLine(bits, temp.data(), N, b, r, m);
    }
    TransposeLine(temp.data(), bits, H, W);
}

void BoxBlurOdd(TBitmap32& Bitmap, float Radius)
{
    int32_t r = BoxWidth(Radius);
    if (r < 2) return;
    if (r % 2 == 0) r = r == std::numeric_limits<int32_t>::max() ? r : r + 1;
    const int32_t b = r / 2;
    const int32_t W = Bitmap.Width(), H = Bitmap.Height();
    const int64_t N = int64_t(W) * H;
    // On a buffer shorter than the box the passes do nothing; the bitmap is then kept as it is
    // (the transposes of an untouched temporary buffer would wipe it).
    if (N < r) return;
    std::vector<uint32_t> temp(N);
    uint32_t* bits = Bitmap.Bits();
    const uint32_t m = MaxValue(bits, N);
    BoxSumLine(bits, temp.data(), N, b, r, m);
    TransposeLine(temp.data(), bits, W, H);
    BoxSumLine(bits, temp.data(), N, b, r, m);
    TransposeLine(temp.data(), bits, H, W);
}

void ShiftBitmap(TBitmap32& Bitmap, int32_t DX, int32_t DY)
{
    const int64_t N = PixelCount(Bitmap);
    const int64_t a = int64_t(DX) + int64_t(DY) * Bitmap.Width();
    if (a == 0) return;
    const int64_t m = a < 0 ? -a : a;
    if (m > N) return;
    TColor32* p = Bitmap.Bits();
    if (a > 0) {
        std::memmove(p + a, p, sizeof(TColor32) * static_cast<size_t>(N - a));
        std::fill(p, p + a, 0u);
    } else {
        std::memmove(p, p + m, sizeof(TColor32) * static_cast<size_t>(N - m));
        std::fill(p + (N - m), p + N, 0u);
    }
}

// ---- geometry and colour helpers --------------------------------------------------------

namespace {

// Squares of the coordinate differences: each |d| < 2^32, so each square fits 64 bits unsigned.
void DistanceSquares(const TPoint& A, const TPoint& B, uint64_t& sx, uint64_t& sy)
{
    const int64_t dx = int64_t(A.X) - B.X, dy = int64_t(A.Y) - B.Y;
    const uint64_t ax = uint64_t(dx < 0 ? -dx : dx), ay = uint64_t(dy < 0 ? -dy : dy);
    sx = ax * ax;
    sy = ay * ay;
}

double DistanceSqrF(const TPoint& A, const TPoint& B)
{
    uint64_t sx, sy;
    DistanceSquares(A, B, sx, sy);
    return double(sx) + double(sy);
}

} // namespace

int32_t PointDistanceSqr(const TPoint& A, const TPoint& B)
{
    uint64_t sx, sy;
    DistanceSquares(A, B, sx, sy);
    constexpr uint64_t kMax = uint64_t(std::numeric_limits<int32_t>::max());
    if (sx > kMax || sy > kMax || sx + sy > kMax) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(sx + sy);
}

double PointToSegmentDistanceSqr(const TPoint& P, const TPoint& A, const TPoint& B)
{
    if (A == B) return DistanceSqrF(P, A);
    const double ux = double(B.X) - A.X, uy = double(B.Y) - A.Y;
    double t = ((double(P.X) - A.X) * ux + (double(P.Y) - A.Y) * uy) / (ux * ux + uy * uy);
    t = std::clamp(t, 0.0, 1.0);
    const TPoint Q{Round((1.0 - t) * A.X + t * B.X), Round((1.0 - t) * A.Y + t * B.Y)};
    return DistanceSqrF(P, Q);
}

float VectorCosine(const TVector3f& U, const TVector3f& V)
{
    const double dot = double(U.X) * V.X + double(U.Y) * V.Y + double(U.Z) * V.Z;
    const double lu = std::sqrt(double(U.X) * U.X + double(U.Y) * U.Y + double(U.Z) * U.Z);
    const double lv = std::sqrt(double(V.X) * V.X + double(V.Y) * V.Y + double(V.Z) * V.Z);
    const double m = lu * lv;
    if (m <= 1e-40) return 1.0f;
    return static_cast<float>(dot / m);
}

TColor32 PremultiplyColor32(TColor32 C)
{
    const uint32_t a = C >> 24;
    if (a == 0) return 0;
    if (a == 255) return C;
    const uint32_t r = ((C >> 16) & 255) * a / 255, g = ((C >> 8) & 255) * a / 255,
                   b = (C & 255) * a / 255;
    return (a << 24) | (r << 16) | (g << 8) | b;
}

TColor32 ScaleColor32Alpha(TColor32 C, float X)
{
    if (X >= 1.0f) return C;
    if (!(X > 0.0f)) return C & 0x00FFFFFFu; // negative or NaN factors give alpha 0
    const uint32_t a = static_cast<uint32_t>(std::trunc(X * float(C >> 24)));
    return (C & 0x00FFFFFFu) | (std::min<uint32_t>(a, 255) << 24);
}

TColor32 AdjustColor32HSL(TColor32 C, float DH, float DS, float DL)
{
    float h, s, l;
    Color32ToHSL(C, h, s, l);
    auto clamp01 = [](float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; };
    const TColor32 rgb = HSLToColor32(clamp01(h + DH), clamp01(s + DS), clamp01(l + DL));
    return (rgb & 0x00FFFFFFu) | (C & 0xFF000000u);
}

} // namespace plakora

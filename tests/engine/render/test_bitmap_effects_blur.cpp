// The blurs of the bitmap effect routines: stack blur, motion blur, bevel, and the shadow's
// fixed-point pipeline with its box passes. References below are written straight from the
// definitions (direct sums over clamped windows), not from the running-sum code.
#include "engine/render/dtpBitmapEffects.h"

#include "support/BitmapTestUtil.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

using namespace plakora;
using namespace plakora::testutil;

namespace {

// Stack blur by definition: weights r + 1 - |k|, clamped edges, each pass truncating.
TBitmap32 StackBlurReference(const TBitmap32& src, int32_t r)
{
    const int32_t W = src.Width(), H = src.Height();
    const int64_t d = int64_t(r + 1) * (r + 1);
    std::vector<uint8_t> mid(size_t(W) * H * 4);
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x)
            for (int ch = 0; ch < 4; ++ch) {
                int64_t s = 0;
                for (int32_t k = -r; k <= r; ++k)
                    s += int64_t(r + 1 - std::abs(k)) *
                         ((src.Pixel(std::clamp(x + k, 0, W - 1), y) >> (8 * ch)) & 255);
                mid[(size_t(y) * W + x) * 4 + ch] = uint8_t(s / d);
            }
    TBitmap32 out(W, H);
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x) {
            TColor32 c = 0;
            for (int ch = 0; ch < 4; ++ch) {
                int64_t s = 0;
                for (int32_t k = -r; k <= r; ++k)
                    s += int64_t(r + 1 - std::abs(k)) *
                         mid[(size_t(std::clamp(y + k, 0, H - 1)) * W + x) * 4 + ch];
                c |= TColor32(s / d) << (8 * ch);
            }
            out.SetPixel(x, y, c);
        }
    return out;
}

// The box pass by definition: the cut window of Width values, divided by Width (window sums
// taken from prefix sums so that wide boxes stay quick).
std::vector<uint32_t> BoxReference(const std::vector<uint32_t>& v, int64_t lead, int64_t width)
{
    const int64_t n = int64_t(v.size());
    std::vector<uint64_t> prefix(v.size() + 1, 0);
    for (int64_t i = 0; i < n; ++i)
        prefix[i + 1] = prefix[i] + v[i];
    std::vector<uint32_t> out(v.size());
    for (int64_t k = 0; k < n; ++k) {
        const int64_t lo = std::max<int64_t>(0, k - width + lead + 1);
        const int64_t hi = std::min(n - 1, k + lead);
        const uint64_t s = hi >= lo ? prefix[hi + 1] - prefix[lo] : 0;
        out[k] = uint32_t(s / uint64_t(width));
    }
    return out;
}

uint64_t TotalAlpha(const TBitmap32& b)
{
    uint64_t t = 0;
    for (TColor32 c : Pixels(b))
        t += c >> 24;
    return t;
}

} // namespace

// ---- stack blur -----------------------------------------------------------------------------

TEST(BitmapEffectsStackBlur, MatchesDefinition)
{
    // Radii below, near and beyond the bitmap size (the window then clamps on both sides), on
    // bitmaps of one and of several column strips.
    for (int32_t r : {1, 2, 3, 6, 13, 40})
        for (auto [w, h] : {std::pair{23, 17}, {1, 9}, {9, 1}, {2, 2}, {300, 41}}) {
            const TBitmap32 src = RandomBitmap(w, h, 100 + r);
            TBitmap32 b(src);
            StackBlur(b, r);
            EXPECT_EQ(Pixels(b), Pixels(StackBlurReference(src, r)))
                << "radius " << r << " on " << w << "x" << h;
        }
}

TEST(BitmapEffectsStackBlur, UniformStaysExactForEveryValueAndRadius)
{
    // The reciprocal division must be exact: v * (r + 1)^2 / (r + 1)^2 = v at every radius.
    for (int32_t r : {1, 2, 7, 100, 255, 1000, 2047, MaxStackBlurRadius, 5000, INT_MAX}) {
        TBitmap32 b(256, 3);
        for (int32_t y = 0; y < 3; ++y)
            for (int32_t x = 0; x < 256; ++x)
                b.SetPixel(x, y, Color32(uint8_t(x), uint8_t(255 - x), uint8_t(x ^ 0x5A), 255));
        // Each column is uniform vertically; a 1-pixel-wide bitmap makes each row uniform too.
        for (int32_t x = 0; x < 256; ++x) {
            TBitmap32 col(1, 3);
            for (int32_t y = 0; y < 3; ++y)
                col.SetPixel(0, y, b.Pixel(x, 0));
            StackBlur(col, r);
            for (int32_t y = 0; y < 3; ++y)
                ASSERT_EQ(col.Pixel(0, y), b.Pixel(x, 0)) << "radius " << r << " value " << x;
        }
    }
}

TEST(BitmapEffectsStackBlur, HugeRadiusIsCapped)
{
    const TBitmap32 src = RandomBitmap(40, 30, 5);
    TBitmap32 a(src), b(src);
    StackBlur(a, INT_MAX);
    StackBlur(b, MaxStackBlurRadius);
    EXPECT_EQ(Pixels(a), Pixels(b));
}

TEST(BitmapEffectsStackBlur, NothingForRadiusZeroOrEmptyBitmap)
{
    const TBitmap32 src = RandomBitmap(9, 9, 6);
    for (int32_t r : {0, -1, INT_MIN}) {
        TBitmap32 b(src);
        StackBlur(b, r);
        EXPECT_EQ(Pixels(b), Pixels(src));
    }
    for (auto [w, h] : {std::pair{0, 0}, {0, 5}, {5, 0}}) {
        TBitmap32 e(w, h);
        StackBlur(e, 5);
        EXPECT_TRUE(e.Empty());
    }
}

TEST(BitmapEffectsStackBlur, EdgeProfileIsSymmetricAndKeepsTheTotal)
{
    // An opaque white box in the middle of a transparent bitmap.
    const int32_t W = 61, H = 41, r = 6;
    TBitmap32 b(W, H);
    b.FillRect(20, 10, 41, 31, 0xFFFFFFFFu);
    const uint64_t before = TotalAlpha(b);
    StackBlur(b, r);
    // Mirror symmetry about the box centre (30, 20) in both directions.
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x) {
            EXPECT_EQ(b.Pixel(x, y), b.Pixel(W - 1 - x, y));
            EXPECT_EQ(b.Pixel(x, y), b.Pixel(x, H - 1 - y));
        }
    // The profile across the left edge rises monotonically from 0 to 255.
    int prev = -1;
    for (int32_t x = 20 - r - 1; x <= 20 + r; ++x) {
        const int a = AlphaComponent(b.Pixel(x, 20));
        EXPECT_GE(a, prev);
        prev = a;
    }
    EXPECT_EQ(AlphaComponent(b.Pixel(20 - r - 1, 20)), 0);
    EXPECT_EQ(AlphaComponent(b.Pixel(20 + r, 20)), 255);
    // Truncation loses at most one per pass on each touched pixel; nothing is gained.
    const uint64_t after = TotalAlpha(b);
    const uint64_t touched = uint64_t(21 + 2 * r) * (21 + 2 * r);
    EXPECT_LE(after, before);
    EXPECT_GE(after + 2 * touched, before);
}

TEST(BitmapEffectsStackBlur, ThreadsAgree)
{
    // Wider than one column strip and tall enough for several workers.
    const TBitmap32 src = RandomBitmap(613, 301, 9);
    for (int32_t r : {1, 10, 50}) {
        TBitmap32 one(src), all(src);
        {
            TWorkerScope s(1);
            StackBlur(one, r);
        }
        StackBlur(all, r);
        EXPECT_EQ(Pixels(one), Pixels(all)) << r;
    }
    TBitmap32 b(src);
    StackBlur(b, 4);
    const TBitmap32 want = StackBlurReference(src, 4);
    EXPECT_EQ(Pixels(b), Pixels(want));
}

// ---- box passes and the shadow pipeline -----------------------------------------------------

TEST(BitmapEffectsBox, SumOfThreeAtRadiusOne)
{
    TBitmap32 src = FromPixels(5, 1, {10, 20, 30, 40, 50}), dst(5, 1);
    BoxSumPass(src, dst, 1, 3);
    EXPECT_EQ(Pixels(dst), (std::vector<TColor32>{10, 20, 30, 40, 30}));
}

TEST(BitmapEffectsBox, MatchesDefinitionForAnyLead)
{
    // A line long enough to be shared out in several chunks.
    const TBitmap32 src = RandomBitmap(400, 301, 12);
    std::vector<uint32_t> v = Pixels(src);
    for (uint32_t& x : v)
        x >>= 8; // keep sums small enough for a quick reference
    const TBitmap32 s = FromPixels(400, 301, v);
    struct Case
    {
        int32_t lead, width;
    };
    for (Case c : {Case{1, 3}, Case{0, 1}, Case{4, 9}, Case{0, 9}, Case{8, 9}, Case{-3, 5},
                   Case{20, 5}, Case{-200000, 7}, Case{200000, 7}, Case{35, 70001}}) {
        TBitmap32 d(400, 301);
        BoxSumPass(s, d, c.lead, c.width);
        EXPECT_EQ(Pixels(d), BoxReference(v, c.lead, c.width))
            << "lead " << c.lead << " width " << c.width;
    }
}

TEST(BitmapEffectsBox, ExactOnBothSidesOfTheFastQuotient)
{
    // Sums just below 2^31 take the reciprocal quotient, one step above them the 64-bit one;
    // both must agree with plain division.
    std::mt19937 rng(21);
    for (int64_t width : {3, 7, 255, 70001}) {
        const uint32_t bound = uint32_t(((uint64_t(1) << 31) - 1) / uint64_t(width));
        for (uint32_t top : {bound, bound + 1}) {
            std::vector<uint32_t> v(300 * 301);
            for (uint32_t& x : v)
                x = top - rng() % 4;
            const TBitmap32 s = FromPixels(300, 301, v);
            TBitmap32 d(300, 301);
            BoxSumPass(s, d, int32_t(width / 2), int32_t(width));
            EXPECT_EQ(Pixels(d), BoxReference(v, width / 2, width)) << "width " << width;
        }
    }
}

TEST(BitmapEffectsBox, SumsDoNotOverflow)
{
    TBitmap32 src(4, 1), dst(4, 1);
    src.Clear(0xFFFFFFFFu);
    BoxSumPass(src, dst, 1, 3);
    EXPECT_EQ(dst.Pixel(1, 0), 0xFFFFFFFFu);
    EXPECT_EQ(dst.Pixel(0, 0), uint32_t(2 * uint64_t(0xFFFFFFFFu) / 3));
}

TEST(BitmapEffectsBox, RefusesBadArguments)
{
    const TBitmap32 src = FromPixels(3, 1, {1, 2, 3});
    struct Case
    {
        int32_t dw, dh, lead, width;
    };
    for (Case c : {Case{3, 1, 0, 0}, Case{3, 1, 0, -4}, Case{3, 1, 0, 4}, Case{2, 1, 0, 1},
                   Case{4, 1, 0, 1}, Case{3, 1, INT_MAX, INT_MAX}}) {
        TBitmap32 dst(c.dw, c.dh);
        dst.Clear(7);
        BoxSumPass(src, dst, c.lead, c.width);
        for (TColor32 v : Pixels(dst))
            EXPECT_EQ(v, 7u);
    }
    // The same bitmap as source and target works from the values before the pass.
    TBitmap32 same = FromPixels(5, 1, {10, 20, 30, 40, 50});
    BoxSumPass(same, same, 1, 3);
    EXPECT_EQ(Pixels(same), (std::vector<TColor32>{10, 20, 30, 40, 30}));
}

TEST(BitmapEffectsBox, TransposeLayout)
{
    const TBitmap32 src = FromPixels(3, 2, {1, 2, 3, 4, 5, 6});
    TBitmap32 dst(2, 3);
    TransposePixels(src, dst, 3, 2);
    EXPECT_EQ(Pixels(dst), (std::vector<TColor32>{1, 4, 2, 5, 3, 6}));
    EXPECT_EQ(dst.Width(), 2);
    // Too few values in either buffer: nothing.
    TBitmap32 small(2, 2);
    small.Clear(9);
    TransposePixels(src, small, 3, 2);
    EXPECT_EQ(Pixels(small), (std::vector<TColor32>(4, 9)));
    TransposePixels(src, dst, 0, 2);
    TransposePixels(src, dst, -3, -2);
    // A large transposition round trip across tiles.
    const TBitmap32 big = RandomBitmap(301, 157, 3);
    TBitmap32 t(157, 301), back(301, 157);
    TransposePixels(big, t, 301, 157);
    EXPECT_EQ(t.Pixel(7, 250), big.Pixel(250, 7));
    TransposePixels(t, back, 157, 301);
    EXPECT_EQ(Pixels(back), Pixels(big));
}

TEST(BitmapEffectsShadow, FixedPointConversions)
{
    TBitmap32 b(6, 1);
    const std::vector<TColor32> alphas = {0x00FFFFFFu, 0x01000000u, 0x03000000u,
                                          0x80123456u, 0xFF000000u, 0xFFFFFFFFu};
    struct Case
    {
        float factor;
        std::vector<uint32_t> want;
    };
    const std::vector<Case> cases = {
        {1.0f, {0, 256, 768, 32768, 65280, 65280}},
        // 1 * 256 / 512 = 0.5 rounds to even 0; 3 * 0.5 = 1.5 rounds to 2.
        {1.0f / 512.0f, {0, 0, 2, 64, 128, 128}},
        {-1.0f, {0, 0, 0, 0, 0, 0}},
        {std::nanf(""), {0, 0, 0, 0, 0, 0}},
        {1e30f, {0, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu}},
    };
    for (const Case& c : cases) {
        TBitmap32 x = FromPixels(6, 1, alphas);
        AlphaToFixedScaled(&x, c.factor);
        EXPECT_EQ(Pixels(x), c.want) << c.factor;
    }
    TBitmap32 f = FromPixels(5, 1, {70000, 300, 255, 256, 0});
    FixedAlphaToColor(&f, 0x12345678u);
    EXPECT_EQ(Pixels(f), (std::vector<TColor32>{0xFF345678u, 0x01345678u, 255, 0x01345678u, 0}));
    AlphaToFixedScaled(nullptr, 1.0f);
    FixedAlphaToColor(nullptr, 0);
}

namespace {

// ShadowBlur as its definition composes the public passes.
void ShadowBlurByPasses(TBitmap32& bm, int32_t r)
{
    const int32_t b = r / 2, c = (r % 2 == 1) ? b : (r > 3 ? b - 1 : 1);
    const int32_t W = bm.Width(), H = bm.Height();
    TBitmap32 tmp(W, H);
    for (int i = 0; i < 2; ++i) {
        BoxSumPass(bm, tmp, b, r);
        BoxSumPass(tmp, bm, c, r);
    }
    TransposePixels(bm, tmp, W, H);
    for (int i = 0; i < 2; ++i) {
        BoxSumPass(tmp, bm, c, r);
        BoxSumPass(bm, tmp, b, r);
    }
    TransposePixels(tmp, bm, H, W);
}

TBitmap32 ShadowSource(int32_t w, int32_t h)
{
    TBitmap32 b(w, h);
    b.FillRect(w / 4, h / 3, w - w / 4, h - h / 3, 0xFF000000u);
    b.SetPixel(w / 2, 1, 0x80000000u);
    AlphaToFixedScaled(&b, 0.8f);
    return b;
}

} // namespace

TEST(BitmapEffectsShadow, ShadowBlurWidthsAndPasses)
{
    const TBitmap32 src = ShadowSource(57, 33);
    struct Case
    {
        float radius;
        int32_t width; // 0: nothing happens
    };
    for (Case c : {Case{1.4f, 0}, Case{-8.0f, 0}, Case{std::nanf(""), 0}, Case{INFINITY, 0},
                   Case{1e20f, 0}, Case{2.0f, 3}, Case{2.5f, 3}, Case{3.0f, 3}, Case{4.0f, 4},
                   Case{7.0f, 7}, Case{10.0f, 10}, Case{57 * 33, 57 * 33}}) {
        TBitmap32 b(src);
        ShadowBlur(b, c.radius);
        TBitmap32 want(src);
        if (c.width) ShadowBlurByPasses(want, c.width);
        EXPECT_EQ(Pixels(b), Pixels(want)) << c.radius;
    }
    TBitmap32 empty;
    ShadowBlur(empty, 5.0f);
}

TEST(BitmapEffectsShadow, ShadowBlurKeepsTheTotalAndThreadsAgree)
{
    const TBitmap32 src = ShadowSource(640, 300);
    uint64_t before = 0;
    for (TColor32 v : Pixels(src))
        before += v;
    TBitmap32 one(src), all(src);
    {
        TWorkerScope s(1);
        ShadowBlur(one, 21.0f);
    }
    ShadowBlur(all, 21.0f);
    EXPECT_EQ(Pixels(one), Pixels(all));
    uint64_t after = 0;
    for (TColor32 v : Pixels(all))
        after += v;
    // Eight truncating passes: at most 8 lost per value, and the shape sits far from the ends.
    EXPECT_LE(after, before);
    EXPECT_GE(after + 8ull * 640 * 300, before);
    // The blurred edge is symmetric about the shape's centre row (the shape's rows 100..199
    // are symmetric about 149.5; the lone pixel at row 1 is far away).
    for (int32_t y = 60; y < 140; ++y)
        EXPECT_NEAR(double(all.Pixel(320, y)), double(all.Pixel(320, 299 - y)), 8.0) << y;
}

TEST(BitmapEffectsShadow, BoxBlurOdd)
{
    const TBitmap32 src = ShadowSource(41, 29);
    auto byPasses = [](TBitmap32& bm, int32_t r) {
        TBitmap32 tmp(bm.Width(), bm.Height());
        BoxSumPass(bm, tmp, r / 2, r);
        TransposePixels(tmp, bm, bm.Width(), bm.Height());
        BoxSumPass(bm, tmp, r / 2, r);
        TransposePixels(tmp, bm, bm.Height(), bm.Width());
    };
    struct Case
    {
        float radius;
        int32_t width;
    };
    for (Case c : {Case{1.0f, 0}, Case{1.49f, 0}, Case{2.0f, 3}, Case{3.0f, 3}, Case{4.0f, 5},
                   Case{8.6f, 9}, Case{std::nanf(""), 0}}) {
        TBitmap32 b(src);
        BoxBlurOdd(b, c.radius);
        TBitmap32 want(src);
        if (c.width) byPasses(want, c.width);
        EXPECT_EQ(Pixels(b), Pixels(want)) << c.radius;
    }
    // A box longer than the whole buffer leaves the bitmap as it was (not wiped).
    TBitmap32 tiny = FromPixels(2, 2, {256, 512, 768, 1024});
    BoxBlurOdd(tiny, 9.0f);
    EXPECT_EQ(Pixels(tiny), (std::vector<TColor32>{256, 512, 768, 1024}));
}

// ---- motion blur ----------------------------------------------------------------------------

namespace {

int RoundEven(double v)
{
    return int(std::nearbyint(v));
}

// Motion blur by definition; with inPlace the samples read the target as it is being written.
void MotionReference(const TBitmap32& src, TBitmap32& dst, int32_t len, int32_t angle, bool inPlace)
{
    const int32_t W = src.Width(), H = src.Height();
    const double th = std::abs(angle) * std::numbers::pi / 180.0;
    const int cx = RoundEven(std::cos(th) * len), sy = RoundEven(std::sin(th) * len);
    const TBitmap32& read = inPlace ? dst : src;
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x) {
            const TColor32 c = read.Pixel(x, y);
            int s[3] = {int(RedComponent(c)), int(GreenComponent(c)), int(BlueComponent(c))};
            for (int l = 1; l <= len; ++l) {
                int ox, oy;
                if (cx > sy) {
                    ox = l;
                    oy = RoundEven(l * std::sin(th));
                } else if (cx < sy) {
                    ox = RoundEven(l * std::cos(th));
                    oy = l;
                } else {
                    ox = oy = l;
                }
                if (angle < 0) ox = -ox;
                for (auto [px, py] : {std::pair{x + ox, y - oy}, {x - ox, y + oy}}) {
                    const TColor32 p =
                        read.Pixel(std::clamp(px, 0, W - 1), std::clamp(py, 0, H - 1));
                    s[0] += RedComponent(p);
                    s[1] += GreenComponent(p);
                    s[2] += BlueComponent(p);
                }
            }
            const int d = 2 * len + 1;
            dst.SetPixel(x, y,
                         Color32(uint8_t(s[0] / d), uint8_t(s[1] / d), uint8_t(s[2] / d),
                                 AlphaComponent(c)));
        }
}

} // namespace

TEST(BitmapEffectsMotion, MatchesDefinition)
{
    const TBitmap32 src = RandomBitmap(31, 19, 77);
    for (int32_t angle : {0, 10, 30, 45, 60, 89, 90, -20, -45, -90})
        for (int32_t len : {1, 3, 8, 40}) {
            TBitmap32 dst(31, 19), want(31, 19);
            MotionBlurBitmap(src, dst, len, angle);
            MotionReference(src, want, len, angle, false);
            EXPECT_EQ(Pixels(dst), Pixels(want)) << "angle " << angle << " length " << len;
            // In place: the same bitmap as source and target.
            TBitmap32 self(src), wantSelf(src);
            MotionBlurBitmap(self, self, len, angle);
            MotionReference(wantSelf, wantSelf, len, angle, true);
            EXPECT_EQ(Pixels(self), Pixels(wantSelf)) << "in place, angle " << angle;
        }
}

TEST(BitmapEffectsMotion, EdgeCases)
{
    const TBitmap32 src = RandomBitmap(12, 7, 5);
    TBitmap32 copy(12, 7);
    MotionBlurBitmap(src, copy, 0, 30);
    EXPECT_EQ(Pixels(copy), Pixels(src)) << "length 0 copies every channel";
    for (auto [len, angle] : {std::pair{5, 91}, {5, -91}, {-1, 0}, {INT_MIN, 0}, {3, INT_MAX}}) {
        TBitmap32 dst(12, 7);
        dst.Clear(0x01020304u);
        MotionBlurBitmap(src, dst, len, angle);
        EXPECT_TRUE(IsBitmapUniform(&dst, 0x01020304u)) << len << " " << angle;
    }
    TBitmap32 other(12, 8);
    other.Clear(9);
    MotionBlurBitmap(src, other, 3, 0);
    EXPECT_TRUE(IsBitmapUniform(&other, 9));
    // Lengths beyond the cap are the capped length.
    TBitmap32 a(12, 7), b(12, 7);
    MotionBlurBitmap(src, a, INT_MAX, 20);
    MotionBlurBitmap(src, b, MaxMotionBlurLength, 20);
    EXPECT_EQ(Pixels(a), Pixels(b));
    TBitmap32 e1, e2;
    MotionBlurBitmap(e1, e2, 4, 0);
}

TEST(BitmapEffectsMotion, ThreadsAgree)
{
    const TBitmap32 src = RandomBitmap(400, 260, 3);
    TBitmap32 one(400, 260), all(400, 260);
    {
        TWorkerScope s(1);
        MotionBlurBitmap(src, one, 9, -35);
    }
    MotionBlurBitmap(src, all, 9, -35);
    EXPECT_EQ(Pixels(one), Pixels(all));
}

// ---- bevel ----------------------------------------------------------------------------------

TEST(BitmapEffectsBevel, RadiusZeroAndFlatAreas)
{
    const TBitmap32 src = RandomBitmap(20, 20, 8);
    for (float r : {0.0f, -0.0f, std::nanf("")}) {
        TBitmap32 b(src);
        BevelBitmap(b, 45, 3, 5, r);
        EXPECT_EQ(Pixels(b), Pixels(src));
    }
    // A flat opaque area lit from the side (normal straight up, light along x) gets t = 0:
    // only the HSL round trip touches it. Transparent pixels and the last row and column stay.
    TBitmap32 b(16, 12);
    b.FillRect(0, 0, 16, 12, 0xFF3366CCu);
    b.FillRect(0, 0, 4, 12, 0x00ABCDEFu);
    const auto before = Pixels(b);
    BevelBitmap(b, 0, 0, 10, 2);
    for (int32_t y = 0; y < 12; ++y)
        for (int32_t x = 0; x < 16; ++x) {
            const TColor32 o = before[y * 16 + x], v = b.Pixel(x, y);
            if (AlphaComponent(o) == 0 || x == 15 || y == 11) {
                EXPECT_EQ(v, o) << x << "," << y;
            } else if (x >= 7) {
                EXPECT_EQ(v, AdjustColor32HSL(o, 0, 0, 0)) << x << "," << y;
            }
        }
}

TEST(BitmapEffectsBevel, LitSlopeAndThreadsAgree)
{
    // An opaque disc; light from above-right brightens one side and darkens the other.
    const int32_t S = 300;
    TBitmap32 src(S, S);
    for (int32_t y = 0; y < S; ++y)
        for (int32_t x = 0; x < S; ++x) {
            const double d = std::hypot(x - S / 2.0, y - S / 2.0);
            if (d < 100) src.SetPixel(x, y, 0xFF808080u);
        }
    TBitmap32 one(src), all(src);
    {
        TWorkerScope s(1);
        BevelBitmap(one, 30, 2, 4, 6);
    }
    BevelBitmap(all, 30, 2, 4, 6);
    EXPECT_EQ(Pixels(one), Pixels(all));
    TBitmap32 lit(src);
    BevelBitmap(lit, 0, 0, 4, 6);
    // The light's x component meets the normal's x, which follows the alpha slope down the
    // rows: the top and bottom rims of the disc slope opposite ways.
    const int top = RedComponent(lit.Pixel(S / 2, S / 2 - 98));
    const int bottom = RedComponent(lit.Pixel(S / 2, S / 2 + 97));
    const int middle = RedComponent(lit.Pixel(S / 2, S / 2));
    EXPECT_NE(top, bottom);
    EXPECT_EQ(middle, 0x80) << "flat middle: t = 0";
    EXPECT_EQ(lit.Pixel(0, 0), 0u);
}

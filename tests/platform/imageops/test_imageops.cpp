// The image operations: their formulas on small hand-computed cases, the identity settings,
// the refusal of parameters out of bounds, alpha kept everywhere, and results that do not
// depend on the number of workers.
#include "platform/imageops/ImageOps.h"

#include "platform/core/Rounding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

using namespace plakora;
using namespace plakora::imageops;

namespace {

TBitmap32 RandomBitmap(int32_t w, int32_t h, uint32_t seed)
{
    TBitmap32 b(w, h);
    std::mt19937 rng(seed);
    for (int64_t i = 0; i < int64_t(w) * h; ++i)
        b.Bits()[i] = rng();
    return b;
}

// A row of pixels with the given red values (green and blue 0), alpha 255.
TBitmap32 RedRow(const std::vector<int>& reds)
{
    TBitmap32 b(int32_t(reds.size()), 1);
    for (size_t i = 0; i < reds.size(); ++i)
        b.SetPixel(int32_t(i), 0, Color32(uint8_t(reds[i]), 0, 0, 255));
    return b;
}

std::vector<int> Reds(const TBitmap32& b)
{
    std::vector<int> r;
    for (int32_t x = 0; x < b.Width(); ++x)
        r.push_back(RedComponent(b.Pixel(x, 0)));
    return r;
}

bool SameBits(const TBitmap32& a, const TBitmap32& b)
{
    return a.Width() == b.Width() && a.Height() == b.Height() &&
           std::equal(a.Bits(), a.Bits() + int64_t(a.Width()) * a.Height(), b.Bits());
}

bool SameAlpha(const TBitmap32& a, const TBitmap32& b)
{
    for (int64_t i = 0; i < int64_t(a.Width()) * a.Height(); ++i)
        if ((a.Bits()[i] >> 24) != (b.Bits()[i] >> 24)) return false;
    return true;
}

struct TOpCase
{
    std::string Name;
    std::function<bool(TBitmap32&)> Run;
};

// One call of every operation with settings that change the image.
std::vector<TOpCase> ChangingCalls()
{
    return {
        {"Contrast", [](TBitmap32& b) { return Contrast(b, 40); }},
        {"IntensityRGBall", [](TBitmap32& b) { return IntensityRGBall(b, 20, -30, 7); }},
        {"HSVvar", [](TBitmap32& b) { return HSVvar(b, 50, -20, 10); }},
        {"HSLvar", [](TBitmap32& b) { return HSLvar(b, -70, 15, -5); }},
        {"ApplyFilter",
         [](TBitmap32& b) {
             return ApplyFilter(b, {0, -1, 0, -1, 5, -1, 0, -1, 0}, 1);
         }},
        {"Threshold",
         [](TBitmap32& b) {
             return Threshold(b, {40, 50, 60}, {200, 190, 180}, {0, 0, 0}, {255, 255, 255});
         }},
        {"HistEqualize",
         [](TBitmap32& b) {
             return HistEqualize(b, {0, 0, 0}, {255, 255, 255});
         }},
        {"HistAutoEqualize", [](TBitmap32& b) { return HistAutoEqualize(b); }},
        {"BumpMapping",
         [](TBitmap32& b) {
             return BumpMapping(b, 30, 20, 100, 80, 40, {255, 240, 200});
         }},
        {"Lens", [](TBitmap32& b) { return Lens(b, 120, 90, 150, 100, 2.5); }},
        {"Wave", [](TBitmap32& b) { return Wave(b, 6, 25, 30, true); }},
        {"GammaCorrect", [](TBitmap32& b) { return GammaCorrect(b, 1.8, chRed | chBlue); }},
        {"Sharpen", [](TBitmap32& b) { return Sharpen(b, 30, 4); }},
    };
}

} // namespace

TEST(ImageOps, EveryOperationKeepsAlphaAndIgnoresTheWorkerCount)
{
    const TBitmap32 input = RandomBitmap(300, 200, 7);
    for (const TOpCase& op : ChangingCalls()) {
        SCOPED_TRACE(op.Name);
        SetImageOpWorkers(1);
        TBitmap32 one(input);
        ASSERT_TRUE(op.Run(one));
        SetImageOpWorkers(0);
        TBitmap32 many(input);
        ASSERT_TRUE(op.Run(many));
        SetImageOpWorkers(3);
        TBitmap32 three(input);
        ASSERT_TRUE(op.Run(three));
        SetImageOpWorkers(0);
        EXPECT_FALSE(SameBits(one, input)) << "the call should change the image";
        EXPECT_TRUE(SameAlpha(one, input));
        EXPECT_TRUE(SameBits(one, many));
        EXPECT_TRUE(SameBits(one, three));
    }
}

TEST(ImageOps, IdentitySettingsKeepEveryPixel)
{
    const TBitmap32 input = RandomBitmap(97, 61, 11);
    const std::vector<TOpCase> identities = {
        {"Contrast 0", [](TBitmap32& b) { return Contrast(b, 0); }},
        {"RGB 0;0;0", [](TBitmap32& b) { return IntensityRGBall(b, 0, 0, 0); }},
        {"HSV 0;0;0", [](TBitmap32& b) { return HSVvar(b, 0, 0, 0); }},
        // A full turn of the hue goes through the whole conversion and back.
        {"HSV 360;0;0", [](TBitmap32& b) { return HSVvar(b, 360, 0, 0); }},
        {"HSL -360;0;0", [](TBitmap32& b) { return HSLvar(b, -360, 0, 0); }},
        {"identity kernel",
         [](TBitmap32& b) {
             return ApplyFilter(b, {0, 0, 0, 0, 1, 0, 0, 0, 0}, 1);
         }},
        {"doubled kernel",
         [](TBitmap32& b) {
             return ApplyFilter(b, {0, 0, 0, 0, -3, 0, 0, 0, 0}, -3);
         }},
        {"threshold 0..255",
         [](TBitmap32& b) {
             return Threshold(b, {0, 0, 0}, {255, 255, 255}, {9, 9, 9}, {7, 7, 7});
         }},
        {"gamma 1", [](TBitmap32& b) { return GammaCorrect(b, 1.0, chRed | chGreen | chBlue); }},
        {"gamma 3 on no channel", [](TBitmap32& b) { return GammaCorrect(b, 3.0, 0); }},
        {"sharpen 0", [](TBitmap32& b) { return Sharpen(b, 0, 8); }},
        {"lens refraction 1", [](TBitmap32& b) { return Lens(b, 40, 30, 50, 40, 1.0); }},
        {"wave amplitude 0", [](TBitmap32& b) { return Wave(b, 0, 10, 45, false); }},
        {"bump 100 %",
         [](TBitmap32& b) {
             return BumpMapping(b, 1, 2, 3, 4, 100, {255, 0, 0});
         }},
    };
    for (const TOpCase& op : identities) {
        SCOPED_TRACE(op.Name);
        TBitmap32 b(input);
        ASSERT_TRUE(op.Run(b));
        EXPECT_TRUE(SameBits(b, input));
    }
}

TEST(ImageOps, ParametersOutOfBoundsAreRefusedBeforeAnyPixelChanges)
{
    const double nan = std::nan("");
    const std::vector<TOpCase> refused = {
        {"contrast below -100", [](TBitmap32& b) { return Contrast(b, -101); }},
        {"contrast NaN", [&](TBitmap32& b) { return Contrast(b, nan); }},
        {"offset 256", [](TBitmap32& b) { return IntensityRGBall(b, 0, 256, 0); }},
        {"hue 361", [](TBitmap32& b) { return HSVvar(b, 361, 0, 0); }},
        {"lightness -101", [](TBitmap32& b) { return HSLvar(b, 0, 0, -101); }},
        {"divisor 0",
         [](TBitmap32& b) {
             return ApplyFilter(b, {1, 1, 1, 1, 1, 1, 1, 1, 1}, 0);
         }},
        {"huge kernel entry",
         [](TBitmap32& b) {
             return ApplyFilter(b, {0, 0, 0, 0, Limits::MaxKernelValue + 1, 0, 0, 0, 0}, 1);
         }},
        {"low above high",
         [](TBitmap32& b) {
             return HistEqualize(b, {0, 200, 0}, {255, 100, 255});
         }},
        {"bump percent 101", [](TBitmap32& b) { return BumpMapping(b, 0, 0, 0, 0, 101, {}); }},
        {"bump far away", [](TBitmap32& b) { return BumpMapping(b, 0, 0, 2000000, 0, 50, {}); }},
        {"lens width 0", [](TBitmap32& b) { return Lens(b, 10, 10, 0, 10, 2); }},
        {"lens refraction 0", [](TBitmap32& b) { return Lens(b, 10, 10, 10, 10, 0); }},
        {"lens refraction NaN", [&](TBitmap32& b) { return Lens(b, 10, 10, 10, 10, nan); }},
        {"lens refraction 101", [](TBitmap32& b) { return Lens(b, 10, 10, 10, 10, 101); }},
        {"wave length 0", [](TBitmap32& b) { return Wave(b, 3, 0, 0, false); }},
        {"wave amplitude huge", [](TBitmap32& b) { return Wave(b, 200000, 10, 0, false); }},
        {"gamma 0", [](TBitmap32& b) { return GammaCorrect(b, 0, chRed); }},
        {"gamma NaN", [&](TBitmap32& b) { return GammaCorrect(b, nan, chRed); }},
        {"sharpen -1", [](TBitmap32& b) { return Sharpen(b, -1, 4); }},
        {"sharpen neighbourhood 0", [](TBitmap32& b) { return Sharpen(b, 10, 0); }},
        {"sharpen neighbourhood 101", [](TBitmap32& b) { return Sharpen(b, 10, 101); }},
    };
    const TBitmap32 input = RandomBitmap(40, 30, 3);
    for (const TOpCase& op : refused) {
        SCOPED_TRACE(op.Name);
        TBitmap32 b(input);
        EXPECT_FALSE(op.Run(b));
        EXPECT_TRUE(SameBits(b, input));
    }
}

TEST(ImageOps, PerChannelFormulasOnHandComputedValues)
{
    struct Case
    {
        std::string Name;
        std::vector<int> In;
        std::function<bool(TBitmap32&)> Run;
        std::vector<int> Out;
    };
    const std::vector<Case> cases = {
        // 128 + (v - 128) * 2, clamped.
        {"contrast 100",
         {0, 100, 128, 150, 200},
         [](TBitmap32& b) { return Contrast(b, 100); },
         {0, 72, 128, 172, 255}},
        // Flat grey at -100.
        {"contrast -100",
         {0, 77, 255},
         [](TBitmap32& b) { return Contrast(b, -100); },
         {128, 128, 128}},
        {"offset +10",
         {0, 250, 100},
         [](TBitmap32& b) { return IntensityRGBall(b, 10, 0, 0); },
         {10, 255, 110}},
        {"offset -20",
         {5, 250},
         [](TBitmap32& b) { return IntensityRGBall(b, -20, 0, 0); },
         {0, 230}},
        // Kernel of ones over 9: edge pixels repeat, so the last pixel sees 90 six times.
        {"box filter",
         {0, 0, 0, 90},
         [](TBitmap32& b) {
             return ApplyFilter(b, {1, 1, 1, 1, 1, 1, 1, 1, 1}, 9);
         },
         {0, 0, 30, 60}},
        // A negative divisor turns the sign: sums 10, 10, -20 give -10, -10 (clamped) and 20.
        {"negative divisor",
         {10, 20, 40},
         [](TBitmap32& b) {
             return ApplyFilter(b, {0, 0, 0, 1, -2, 1, 0, 0, 0}, -1);
         },
         {0, 0, 20}},
        {"threshold",
         {5, 10, 100, 200, 250},
         [](TBitmap32& b) {
             return Threshold(b, {10, 0, 0}, {200, 0, 0}, {1, 0, 0}, {254, 0, 0});
         },
         {1, 10, 100, 200, 254}},
        // Values 10, 20, 30, 30: C = 1, 2, 4; (C - 1) / 3 of 255.
        {"equalise",
         {10, 20, 30, 30},
         [](TBitmap32& b) {
             return HistEqualize(b, {0, 0, 0}, {255, 0, 0});
         },
         {0, 85, 255, 255}},
        // Only values inside 15..25 move (onto that range); one value alone is kept.
        {"equalise in a range",
         {10, 18, 22, 40},
         [](TBitmap32& b) {
             return HistEqualize(b, {15, 0, 0}, {25, 0, 0});
         },
         {10, 15, 25, 40}},
        // 255 * (v / 255)^(1/2).
        {"gamma 2",
         {0, 64, 255},
         [](TBitmap32& b) { return GammaCorrect(b, 2.0, chRed); },
         {0, 128, 255}},
        {"gamma 2 on green only",
         {64},
         [](TBitmap32& b) { return GammaCorrect(b, 2.0, chGreen); },
         {64}},
        // One row: the 3 x 3 mean at x = 3 is 100 / 3 and at x = 4 it is 200 / 3.
        {"sharpen a step",
         {0, 0, 0, 0, 100, 100, 100, 100},
         [](TBitmap32& b) { return Sharpen(b, 10, 1); },
         {0, 0, 0, 0, 133, 100, 100, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TBitmap32 b = RedRow(c.In);
        ASSERT_TRUE(c.Run(b));
        EXPECT_EQ(Reds(b), c.Out);
        for (int32_t x = 0; x < b.Width(); ++x) {
            EXPECT_EQ(AlphaComponent(b.Pixel(x, 0)), 255);
            EXPECT_EQ(GreenComponent(b.Pixel(x, 0)), BlueComponent(b.Pixel(x, 0)));
        }
    }
}

TEST(ImageOps, HueSaturationValueAndLightnessOnPrimaries)
{
    struct Case
    {
        std::string Name;
        TColor32 In;
        std::function<bool(TBitmap32&)> Run;
        TColor32 Out;
    };
    const TColor32 red = Color32(255, 0, 0, 200);
    const std::vector<Case> cases = {
        {"HSV hue +120", red, [](TBitmap32& b) { return HSVvar(b, 120, 0, 0); },
         Color32(0, 255, 0, 200)},
        {"HSV hue -120", red, [](TBitmap32& b) { return HSVvar(b, -120, 0, 0); },
         Color32(0, 0, 255, 200)},
        {"HSV no saturation", red, [](TBitmap32& b) { return HSVvar(b, 0, -100, 0); },
         Color32(255, 255, 255, 200)},
        // V 50 % of 255 is 127.5, rounded to the even 128.
        {"HSV value -50", red, [](TBitmap32& b) { return HSVvar(b, 0, 0, -50); },
         Color32(128, 0, 0, 200)},
        {"HSL hue +240", red, [](TBitmap32& b) { return HSLvar(b, 240, 0, 0); },
         Color32(0, 0, 255, 200)},
        {"HSL lightness +50", red, [](TBitmap32& b) { return HSLvar(b, 0, 0, 50); },
         Color32(255, 255, 255, 200)},
        {"HSL no saturation", red, [](TBitmap32& b) { return HSLvar(b, 0, -100, 0); },
         Color32(128, 128, 128, 200)},
        // Greys have hue 0: saturating a grey in HSL tints it red. L = 128 / 255, chroma 127,
        // so red 191.5 and the others 64.5, both rounded to even.
        {"HSL saturate grey", Color32(128, 128, 128, 9),
         [](TBitmap32& b) { return HSLvar(b, 0, 50, 0); }, Color32(192, 64, 64, 9)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TBitmap32 b(1, 1);
        b.SetPixel(0, 0, c.In);
        ASSERT_TRUE(c.Run(b));
        EXPECT_EQ(b.Pixel(0, 0), c.Out) << std::hex << b.Pixel(0, 0);
    }
}

TEST(ImageOps, AutoEqualizeCountsVisiblePixelsOnly)
{
    // Half the visible pixels are 50, half 150; transparent 0 and 255 pixels do not count.
    TBitmap32 b(20, 12);
    for (int32_t y = 0; y < 12; ++y)
        for (int32_t x = 0; x < 20; ++x) {
            const uint8_t v = y < 5 ? 50 : y < 10 ? 150 : (x % 2 ? 0 : 255);
            b.SetPixel(x, y, Color32(v, v, 100, y < 10 ? 255 : 0));
        }
    b.SetPixel(0, 0, Color32(100, 100, 100, 255));
    ASSERT_TRUE(HistAutoEqualize(b));
    EXPECT_EQ(RedComponent(b.Pixel(1, 1)), 0);
    EXPECT_EQ(RedComponent(b.Pixel(1, 7)), 255);
    EXPECT_EQ(RedComponent(b.Pixel(0, 0)), 128); // (100 - 50) * 255 / 100 = 127.5
    // Every visible blue is 100 but one: the levels are equal, the channel is kept.
    EXPECT_EQ(BlueComponent(b.Pixel(3, 3)), 100);
    // Transparent pixels are mapped too, alpha kept.
    EXPECT_EQ(b.Pixel(0, 11), Color32(255, 255, 100, 0));
    EXPECT_EQ(b.Pixel(1, 11), Color32(0, 0, 100, 0));
}

TEST(ImageOps, LensMagnifiesInsideItsEllipseOnly)
{
    // Red is the column index: a magnified middle reads columns nearer the centre.
    TBitmap32 b(101, 61);
    for (int32_t y = 0; y < 61; ++y)
        for (int32_t x = 0; x < 101; ++x)
            b.SetPixel(x, y, Color32(uint8_t(x), uint8_t(y), 0, uint8_t(x + y)));
    const TBitmap32 before(b);
    ASSERT_TRUE(Lens(b, 50, 30, 50, 40, 2.0));
    EXPECT_EQ(b.Pixel(50, 30), before.Pixel(50, 30));
    // (52, 30): d^2 = (2 * 2 / 50)^2, z = 0.9968, s = 0.5016: column 51.003.
    EXPECT_EQ(RedComponent(b.Pixel(52, 30)), 51);
    EXPECT_EQ(RedComponent(b.Pixel(60, 30)), 55);   // s = 0.5417: 55.4
    EXPECT_EQ(GreenComponent(b.Pixel(50, 40)), 36); // s = 0.567: row 35.67
    // Outside the ellipse (and on its rim) nothing moves; alpha never does.
    for (auto [x, y] : {std::pair{75, 30}, {50, 10}, {20, 30}, {76, 12}})
        EXPECT_EQ(b.Pixel(x, y), before.Pixel(x, y)) << x << "," << y;
    EXPECT_TRUE(SameAlpha(b, before));
    // Refraction below 1 shrinks: the same pixel reads farther out.
    TBitmap32 c(before);
    ASSERT_TRUE(Lens(c, 50, 30, 50, 40, 0.5));
    EXPECT_GT(RedComponent(c.Pixel(52, 30)), 52);
}

TEST(ImageOps, WaveMovesColoursAlongRaysFromTheCentre)
{
    // Red is the distance from the centre: after the wave a pixel at distance d shows
    // d + A sin(2 pi d / L + phase).
    const int32_t n = 81;
    const double c = (n - 1) / 2.0;
    TBitmap32 b(n, n);
    for (int32_t y = 0; y < n; ++y)
        for (int32_t x = 0; x < n; ++x)
            b.SetPixel(x, y,
                       Color32(uint8_t(std::lround(std::hypot(x - c, y - c) * 4)), 0, 0, 255));
    TBitmap32 w(b);
    ASSERT_TRUE(Wave(w, 3, 20, 90, false));
    // Distance 20 along the row: sin(2 pi + 90 degrees) = 1, so it reads distance 23.
    EXPECT_NEAR(RedComponent(w.Pixel(int32_t(c) + 20, int32_t(c))), 23 * 4, 2);
    // Distance 10: sin(pi + 90 degrees) = -1, it reads distance 7.
    EXPECT_NEAR(RedComponent(w.Pixel(int32_t(c), int32_t(c) - 10)), 7 * 4, 2);
    // From the corner the sampling point moves 29 px further out, off the image: the mirrored
    // read lands inside, the clamped one on the corner pixel.
    TBitmap32 m(b);
    ASSERT_TRUE(Wave(m, 30, 200, 0, true));
    TBitmap32 k(b);
    ASSERT_TRUE(Wave(k, 30, 200, 0, false));
    EXPECT_EQ(k.Pixel(0, 0), b.Pixel(0, 0));
    EXPECT_NE(m.Pixel(0, 0), k.Pixel(0, 0));
    EXPECT_EQ(m.Pixel(int32_t(c), int32_t(c)), b.Pixel(int32_t(c), int32_t(c)));
}

TEST(ImageOps, BumpLightingUnderTheLampAndBeyondItsCone)
{
    // A flat image: the normal points straight up, so only the lamp's position matters.
    TBitmap32 b(101, 101);
    b.Clear(Color32(100, 100, 100, 77));
    TBitmap32 full(b);
    ASSERT_TRUE(BumpMapping(full, 0, 50, 0, 50, 0, {255, 255, 128}));
    // Right under the aimed lamp: lambert 1, spot 1: 2 v * colour / 255.
    EXPECT_EQ(full.Pixel(0, 50), Color32(200, 200, 100, 77));
    // The lamp is 50.5 px high: 100 px to the side lies beyond 60 degrees and goes dark.
    EXPECT_EQ(full.Pixel(100, 50), Color32(0, 0, 0, 77));
    // 30 px to the side: cos = 0.8597, so lambert 0.8597 and spot 0.7194.
    EXPECT_EQ(full.Pixel(30, 50), Color32(124, 124, 62, 77));
    TBitmap32 half(b);
    ASSERT_TRUE(BumpMapping(half, 0, 50, 0, 50, 50, {255, 255, 128}));
    EXPECT_EQ(half.Pixel(0, 50), Color32(150, 150, 100, 77));
    EXPECT_EQ(half.Pixel(100, 50), Color32(50, 50, 50, 77));
}

TEST(ImageOps, BumpLightingFollowsTheSlopes)
{
    // Brightness rises to the right at x = 50: that slope faces a lamp on the left.
    TBitmap32 b(101, 21);
    for (int32_t y = 0; y < 21; ++y)
        for (int32_t x = 0; x < 101; ++x)
            b.SetPixel(x, y, x <= 50 ? Color32(60, 60, 60, 255) : Color32(100, 100, 100, 255));
    TBitmap32 left(b), right(b);
    ASSERT_TRUE(BumpMapping(left, 50, 10, 20, 10, 0, {255, 255, 255}));
    ASSERT_TRUE(BumpMapping(right, 50, 10, 80, 10, 0, {255, 255, 255}));
    EXPECT_GT(RedComponent(left.Pixel(50, 10)), RedComponent(right.Pixel(50, 10)) + 10);
    EXPECT_GT(RedComponent(left.Pixel(51, 10)), RedComponent(right.Pixel(51, 10)) + 10);
    // Away from the step the surface is flat and the two lamps stand symmetrically.
    EXPECT_NEAR(RedComponent(left.Pixel(40, 10)) / 60.0, RedComponent(right.Pixel(60, 10)) / 100.0,
                0.02);
}

TEST(ImageOps, SharpenEqualsAPlainRestatementOverSeveralBands)
{
    // Taller than one band of rows, with windows reaching past every edge.
    const TBitmap32 input = RandomBitmap(37, 150, 5);
    for (auto [intensity, neighbourhood] : {std::pair{25, 3}, {7, 8}, {100, 1}}) {
        SCOPED_TRACE(neighbourhood);
        TBitmap32 b(input);
        ASSERT_TRUE(Sharpen(b, intensity, neighbourhood));
        const int32_t k = (neighbourhood + 1) / 2, w = input.Width(), h = input.Height();
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                for (int shift : {0, 8, 16}) {
                    int64_t sum = 0;
                    for (int32_t j = -k; j <= k; ++j)
                        for (int32_t i = -k; i <= k; ++i)
                            sum += (input.Pixel(std::clamp(x + i, 0, w - 1),
                                                std::clamp(y + j, 0, h - 1)) >>
                                    shift) &
                                   0xFF;
                    const double mean = double(sum) / double((2 * k + 1) * (2 * k + 1));
                    const int32_t v = (input.Pixel(x, y) >> shift) & 0xFF;
                    const int32_t want =
                        std::clamp(Round(v + intensity / 10.0 * (v - mean)), 0, 255);
                    ASSERT_EQ(int32_t((b.Pixel(x, y) >> shift) & 0xFF), want) << x << "," << y;
                }
    }
}

TEST(ImageOps, WhiteBalanceToAGivenWhite)
{
    TBitmap32 b(3, 1);
    b.SetPixel(0, 0, Color32(200, 100, 50, 255));
    b.SetPixel(1, 0, Color32(100, 100, 100, 7));
    b.SetPixel(2, 0, Color32(0, 255, 25, 0));
    ASSERT_TRUE(WhiteBalanceWhiteAtColor(b, TRGB{200, 100, 50}));
    EXPECT_EQ(b.Pixel(0, 0), Color32(255, 255, 255, 255));
    // 100 * 255 / 200 = 127.5 -> 128 (halves to even); 255 * 255 / 100 saturates;
    // 100 * 255 / 50 saturates.
    EXPECT_EQ(b.Pixel(1, 0), Color32(128, 255, 255, 7));
    EXPECT_EQ(b.Pixel(2, 0), Color32(0, 255, 128, 0));
    // A white with a zero channel is refused and the image stays.
    const TBitmap32 before(b);
    EXPECT_FALSE(WhiteBalanceWhiteAtColor(b, TRGB{255, 0, 255}));
    EXPECT_EQ(b.Pixel(0, 0), before.Pixel(0, 0));
    // White itself keeps every image.
    TBitmap32 r = RandomBitmap(20, 20, 3), same(r);
    ASSERT_TRUE(WhiteBalanceWhiteAtColor(same, TRGB{255, 255, 255}));
    for (int64_t i = 0; i < 400; ++i)
        ASSERT_EQ(same.Bits()[i], r.Bits()[i]);
}

TEST(ImageOps, AutomaticWhiteBalanceTakesTheBrightestVisiblePixels)
{
    // 200 pixels: a bluish highlight in two of them (1 %), the rest darker; transparent ones
    // brighter than all are ignored.
    TBitmap32 b(20, 11);
    for (int32_t y = 0; y < 10; ++y)
        for (int32_t x = 0; x < 20; ++x)
            b.SetPixel(x, y, Color32(90, 80, 100, 255));
    b.SetPixel(0, 0, Color32(180, 200, 240, 255));
    b.SetPixel(1, 0, Color32(180, 200, 240, 255));
    for (int32_t x = 0; x < 20; ++x)
        b.SetPixel(x, 10, Color32(255, 10, 10, 0));
    ASSERT_TRUE(WhiteBalanceAutoWhite(b));
    EXPECT_EQ(b.Pixel(0, 0), Color32(255, 255, 255, 255));
    // 90 * 255 / 180 = 127.5 -> 128, 80 * 255 / 200 = 102, 100 * 255 / 240 = 106.25 -> 106.
    EXPECT_EQ(b.Pixel(5, 5), Color32(128, 102, 106, 255));
    // Transparent pixels are scaled too (every pixel is), but gave nothing to the white.
    EXPECT_EQ(b.Pixel(3, 10), Color32(255, 13, 11, 0));
    // Nothing visible: nothing changes.
    TBitmap32 clear(4, 4);
    clear.Clear(0x00102030u);
    ASSERT_TRUE(WhiteBalanceAutoWhite(clear));
    EXPECT_EQ(clear.Pixel(2, 2), 0x00102030u);
}

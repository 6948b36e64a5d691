// The colour lookup and colour function effects: the brightness/contrast tables, the HSL
// adjustment with its hue wrap, sepia, the results for any worker count, the histogram and the
// automatic levels with their place in the effect list and their single undo step.
#include "engine/effects/dtpColorEffects.h"

#include "engine/effects/dtpImageEnEffect.h"
#include "engine/effects/dtpShadowEffect.h"
#include "engine/effects/dtpTransparentEffect.h"
#include "engine/render/dtpGraphics.h"

#include "support/BitmapTestUtil.h"
#include "support/EffectFixture.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace plakora;
using namespace plakora::testutil;

namespace {

// A bitmap whose pixel i is opaque grey of level i (0..255) in one row.
TBitmap32 GreyRamp()
{
    TBitmap32 b(256, 1);
    for (int32_t i = 0; i < 256; ++i)
        b.SetPixel(i, 0, Color32(uint8_t(i), uint8_t(i), uint8_t(i), 255));
    return b;
}

// The level a brightness/contrast effect gives level I, through a real run over pixels.
int32_t LevelAfter(TdtpEffect& E, int32_t I)
{
    TBitmap32 b = GreyRamp();
    E.Apply(b, TDeviceContext{});
    return RedComponent(b.Pixel(I, 0));
}

} // namespace

TEST(BrightContrEffect, LevelTable)
{
    struct Case
    {
        const char* Name;
        float Brightness, Contrast;
        std::vector<std::pair<int32_t, int32_t>> Levels; // input, output
    };
    const Case cases[] = {
        {"identity", 0, 1, {{0, 0}, {1, 1}, {127, 127}, {200, 200}, {255, 255}}},
        // -127 clamped to 0; 100 -> (100 - 127) * 2 + 127 = 73.
        {"contrast 2", 0, 2, {{0, 0}, {63, 0}, {100, 73}, {127, 127}, {200, 255}}},
        {"brightness 300", 300, 1, {{0, 255}, {127, 255}, {255, 255}}},
        {"brightness -20", -20, 1, {{0, 0}, {19, 0}, {20, 0}, {21, 1}, {255, 235}}},
        // Halves go to the even neighbour: (128 - 127) * 0.5 + 127 = 127.5 -> 128;
        // (130 - 127) * 0.5 + 127 = 128.5 -> 128.
        {"contrast 0.5", 0, 0.5f, {{128, 128}, {130, 128}, {131, 129}}},
        {"contrast 0", 10, 0, {{0, 137}, {255, 137}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TdtpBrightContrEffect e;
        e.SetBrightness(c.Brightness);
        e.SetContrast(c.Contrast);
        for (auto [in, out] : c.Levels) {
            EXPECT_EQ(LevelAfter(e, in), out) << "level " << in;
            EXPECT_EQ(e.RLut()[size_t(in)], out);
            EXPECT_EQ(e.GLut()[size_t(in)], out);
            EXPECT_EQ(e.BLut()[size_t(in)], out);
        }
    }
}

TEST(BrightContrEffect, KeepsAlphaAndSkipsClearPixelsPerChannel)
{
    TdtpColorLUTEffect lut;
    TLut8 r = IdentityLut(), g = IdentityLut(), b = IdentityLut();
    r[10] = 200;
    g[20] = 201;
    b[30] = 202;
    TBitmap32 bm(3, 1);
    bm.SetPixel(0, 0, Color32(10, 20, 30, 77));
    bm.SetPixel(1, 0, Color32(10, 20, 30, 0));
    bm.SetPixel(2, 0, Color32(30, 10, 20, 255));
    TdtpColorLUTEffect::ApplyLuts(bm, r, g, b);
    EXPECT_EQ(bm.Pixel(0, 0), Color32(200, 201, 202, 77));
    EXPECT_EQ(bm.Pixel(1, 0), Color32(10, 20, 30, 0)) << "a clear pixel keeps its colour";
    EXPECT_EQ(bm.Pixel(2, 0), Color32(30, 10, 20, 255)) << "each channel has its own table";
    // A new lookup effect maps every level to itself.
    TBitmap32 ramp = GreyRamp();
    lut.Apply(ramp, TDeviceContext{});
    EXPECT_TRUE(SameBitmap(ramp, GreyRamp()));
}

TEST(HSLAdjustEffect, HueWrapTable)
{
    struct Case
    {
        float In, Out;
    };
    const Case cases[] = {
        {0.3f, 0.3f},    {1.0f, 1.0f},  {1.3f, 0.3f},  {2.0f, 1.0f}, {2.5f, 0.5f},
        {-0.25f, 0.75f}, {-1.0f, 0.0f}, {-3.5f, 0.5f}, {0.0f, 0.0f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(TdtpHSLAdjustEffect::WrapHue(c.In), c.Out, 1e-6f) << c.In;
    // Huge hues from a file end at once inside the range instead of counting turns.
    FinishesWithin(5, "the hue wrap of huge hues", [] {
        for (float h : {1e30f, -1e30f, 3.4e38f, 16777217.0f}) {
            const float w = TdtpHSLAdjustEffect::WrapHue(h);
            EXPECT_GE(w, 0.0f) << h;
            EXPECT_LE(w, 1.0f) << h;
        }
    });
}

TEST(HSLAdjustEffect, PixelTable)
{
    struct Case
    {
        const char* Name;
        TColor32 In;
        float Hue, Saturation, Lightness;
        TColor32 Out;
    };
    const Case cases[] = {
        {"red turned half way is cyan", Color32(255, 0, 0, 255), 0.5f, 0, 0,
         Color32(0, 255, 255, 255)},
        {"red turned 1.5 is cyan too", Color32(255, 0, 0, 200), 1.5f, 0, 0,
         Color32(0, 255, 255, 200)},
        {"a third of a turn makes red green", Color32(255, 0, 0, 9), 1.0f / 3, 0, 0,
         Color32(0, 255, 0, 9)},
        {"no saturation is grey", Color32(255, 0, 0, 255), 0, -1, 0, Color32(128, 128, 128, 255)},
        {"full lightness is white", Color32(20, 90, 200, 255), 0, 0, 2,
         Color32(255, 255, 255, 255)},
        {"no lightness is black", Color32(20, 90, 200, 31), 0.2f, 0.3f, -1, Color32(0, 0, 0, 31)},
        {"grey stays grey under a hue turn", Color32(77, 77, 77, 255), 0.4f, 0, 0,
         Color32(77, 77, 77, 255)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TdtpHSLAdjustEffect e;
        e.SetHue(c.Hue);
        e.SetSaturation(c.Saturation);
        e.SetLightness(c.Lightness);
        TBitmap32 b(2, 1);
        b.SetPixel(0, 0, c.In);
        b.SetPixel(1, 0, SetAlpha(c.In, 0));
        e.Apply(b, TDeviceContext{});
        EXPECT_TRUE(PixelNear(b, 0, 0, c.Out, 1));
        EXPECT_EQ(b.Pixel(1, 0), SetAlpha(c.In, 0)) << "a clear pixel is skipped";
    }
}

TEST(SepiaEffect, PixelTable)
{
    struct Case
    {
        const char* Name;
        TColor32 In;
        int32_t Depth;
        TColor32 Out;
    };
    const Case cases[] = {
        {"white stays white", Color32(255, 255, 255, 255), 35, Color32(255, 255, 255, 255)},
        // Y = (61 + 174 + 21) * 128 shr 8 = 128.
        {"mid grey", Color32(128, 128, 128, 255), 35, Color32(198, 163, 128, 255)},
        // Y = (61 * 200 + 174 * 10 + 21 * 40) shr 8 = 57.
        {"a red", Color32(200, 10, 40, 90), 20, Color32(97, 77, 57, 90)},
        {"a negative depth stops at 0", Color32(40, 40, 40, 255), -100, Color32(0, 0, 40, 255)},
        {"a huge depth stops at 255", Color32(40, 40, 40, 255), 2147483647,
         Color32(255, 255, 40, 255)},
        {"the most negative depth", Color32(40, 40, 40, 1), -2147483647 - 1, Color32(0, 0, 40, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TdtpSepiaEffect e;
        EXPECT_EQ(e.Depth(), 35);
        e.SetDepth(c.Depth);
        TBitmap32 b(2, 1);
        b.SetPixel(0, 0, c.In);
        b.SetPixel(1, 0, SetAlpha(c.In, 0));
        e.Apply(b, TDeviceContext{});
        EXPECT_EQ(b.Pixel(0, 0), c.Out);
        EXPECT_EQ(b.Pixel(1, 0), SetAlpha(c.In, 0));
    }
}

TEST(ColorEffects, SameResultForAnyWorkerCountAndOnlyInsideTheRect)
{
    TBitmap32 input = RandomBitmap(333, 211, 41);
    for (int64_t i = 0; i < int64_t(input.Width()) * input.Height(); i += 7)
        input.Bits()[i] &= 0x00FFFFFFu; // some clear pixels
    TdtpBrightContrEffect bc;
    bc.SetBrightness(12);
    bc.SetContrast(1.4f);
    TdtpHSLAdjustEffect hsl;
    hsl.SetHue(0.7f);
    hsl.SetSaturation(-0.2f);
    hsl.SetLightness(0.1f);
    TdtpSepiaEffect sepia;
    // Each effect against the pixel rule applied pixel by pixel.
    const std::vector<std::pair<TdtpEffect*, std::function<TColor32(TColor32)>>> effects = {
        {&bc,
         [&](TColor32 c) {
             return SetAlpha(Color32(bc.RLut()[RedComponent(c)], bc.GLut()[GreenComponent(c)],
                                     bc.BLut()[BlueComponent(c)]),
                             AlphaComponent(c));
         }},
        {&hsl, [](TColor32 c) { return TdtpHSLAdjustEffect::AdjustPixel(c, 0.7f, -0.2f, 0.1f); }},
        {&sepia, [](TColor32 c) { return TdtpSepiaEffect::SepiaPixel(c, 35); }},
    };
    for (const auto& [effect, rule] : effects) {
        SCOPED_TRACE(effect->ClassName().toStdString());
        TBitmap32 want(input);
        for (int64_t i = 0; i < int64_t(want.Width()) * want.Height(); ++i)
            if (AlphaComponent(want.Bits()[i]) != 0) want.Bits()[i] = rule(want.Bits()[i]);
        for (int32_t workers : {1, 0}) {
            TEffectWorkers scope(workers);
            TBitmap32 b(input);
            effect->Apply(b, TDeviceContext{});
            EXPECT_TRUE(SameBitmap(b, want)) << workers << " workers";
        }
    }
    // A colour function works only inside the rectangle it is given (clipped to the bitmap).
    TBitmap32 b(input);
    sepia.ApplyToRect(b, TRect{300, 200, 400, 300});
    for (int32_t y = 0; y < b.Height(); ++y)
        for (int32_t x = 0; x < b.Width(); ++x) {
            const TColor32 c = input.Pixel(x, y);
            const bool inside = x >= 300 && y >= 200 && AlphaComponent(c) != 0;
            ASSERT_EQ(b.Pixel(x, y), inside ? TdtpSepiaEffect::SepiaPixel(c, 35) : c)
                << x << ", " << y;
        }
}

TEST(ColorEffects, XmlRoundTripsAndMissingElements)
{
    TdtpBrightContrEffect bc;
    bc.SetBrightness(-12.5f);
    bc.SetContrast(1.75f);
    auto bc2 = EffectFromXml<TdtpBrightContrEffect>(EffectXml(bc));
    EXPECT_EQ(bc2->Brightness(), -12.5f);
    EXPECT_EQ(bc2->Contrast(), 1.75f);
    bc2->Changed(); // as the shape does after reading
    EXPECT_EQ(bc2->RLut(), bc.RLut());

    TdtpHSLAdjustEffect hsl;
    hsl.SetHue(0.25f);
    hsl.SetSaturation(-0.5f);
    hsl.SetLightness(0.125f);
    const QByteArray xml = EffectXml(hsl);
    EXPECT_TRUE(xml.contains("<Hue>.25</Hue><Saturation>-.5</Saturation>")) << xml.constData();
    auto hsl2 = EffectFromXml<TdtpHSLAdjustEffect>(xml);
    EXPECT_EQ(hsl2->Hue(), 0.25f);
    EXPECT_EQ(hsl2->Saturation(), -0.5f);
    EXPECT_EQ(hsl2->Lightness(), 0.125f);

    TdtpSepiaEffect sepia;
    sepia.SetDepth(-7);
    EXPECT_EQ(EffectFromXml<TdtpSepiaEffect>(EffectXml(sepia))->Depth(), -7);

    // Missing elements read as 0: a contrast of 0 maps every level to 127 + Brightness.
    auto flat = EffectFromElements<TdtpBrightContrEffect>("<Brightness>8</Brightness>");
    EXPECT_EQ(flat->Contrast(), 0.0f);
    flat->Changed();
    EXPECT_EQ(LevelAfter(*flat, 0), 135);
    EXPECT_EQ(LevelAfter(*flat, 255), 135);
    EXPECT_EQ(EffectFromElements<TdtpSepiaEffect>("")->Depth(), 0);
    EXPECT_EQ(EffectFromElements<TdtpHSLAdjustEffect>("")->Hue(), 0.0f);
    // Values that are no numbers read as 0.
    EXPECT_EQ(EffectFromElements<TdtpHSLAdjustEffect>("<Hue>nan</Hue>")->Hue(), 0.0f);
    EXPECT_EQ(EffectFromElements<TdtpHSLAdjustEffect>("<Hue>1e99</Hue>")->Hue(), 0.0f);
}

TEST(AutoLevels, LumaHistogramCountsEveryPixelByItsChannels)
{
    TBitmap32 b(3, 1);
    b.SetPixel(0, 0, Color32(10, 20, 30, 255));
    b.SetPixel(1, 0, Color32(10, 10, 10, 0)); // transparent pixels count too
    b.SetPixel(2, 0, Color32(20, 10, 30, 128));
    THistogram256 h;
    LumaHistogram(&b, h);
    // Bin 10: 61 + 256 + 174 = 491 -> 1; bin 20: 174 + 61 = 235 -> 0; bin 30: 21 + 21 -> 0.
    EXPECT_EQ(h[10], 1u);
    EXPECT_EQ(h[20], 0u);
    TBitmap32 grey = Filled(16, 16, Color32(99, 99, 99, 255));
    LumaHistogram(&grey, h);
    uint64_t total = 0;
    for (uint32_t v : h)
        total += v;
    EXPECT_EQ(h[99], 256u);
    EXPECT_EQ(total, 256u);
    LumaHistogram(nullptr, h);
    for (uint32_t v : h)
        EXPECT_EQ(v, 0u);
}

TEST(AutoLevels, ComputeTable)
{
    // Everything in level 128: the 2 % and 98 % levels interpolate between level 0 (count 0)
    // and level 128: 2.56 and 125.44.
    THistogram256 h{};
    h[128] = 1000;
    float b = 0, c = 0;
    ASSERT_TRUE(ComputeAutoLevels(h, b, c));
    EXPECT_NEAR(c, 1.8434, 1e-4);
    EXPECT_NEAR(b, 107.11, 1e-2);
    // The resulting table maps the 98 % level to 255 H and the 2 % level to 255 L.
    const double hi = 125.44, lo = 2.56;
    const double H = (hi / 255 - 0.98) * 0.15 + 0.98, L = (lo / 255 - 0.02) * 0.15 + 0.02;
    EXPECT_NEAR((hi - 127) * c + 127 + b, 255 * H, 1e-3);
    EXPECT_NEAR((lo - 127) * c + 127 + b, 255 * L, 1e-3);

    // A spread histogram: 50 counts in each of 50..99; 2 % of 2500 is 50, reached at the end
    // of level 50; 98 % is 2450, at the end of level 98.
    THistogram256 spread{};
    for (int i = 50; i < 100; ++i)
        spread[size_t(i)] = 50;
    ASSERT_TRUE(ComputeAutoLevels(spread, b, c));
    const double H2 = (98.0 / 255 - 0.98) * 0.15 + 0.98, L2 = (50.0 / 255 - 0.02) * 0.15 + 0.02;
    EXPECT_NEAR(c, (H2 - L2) * 255 / 48, 1e-5);
    EXPECT_NEAR(b, 255 * H2 - ((98 - 127) * c + 127), 1e-3);

    // Only level 0 is filled (a black or empty rendering): no slope, the identity and false.
    THistogram256 black{};
    black[0] = 77;
    EXPECT_FALSE(ComputeAutoLevels(black, b, c));
    EXPECT_EQ(b, 0.0f);
    EXPECT_EQ(c, 1.0f);
}

using AutoLevelsOnShape = TEffectFixture;

TEST_F(AutoLevelsOnShape, InsertedBehindImageOperationsAndTransparentColoursInOneUndoStep)
{
    struct Case
    {
        const char* Name;
        std::vector<TdtpEffectClass> Effects;
        int32_t Position;
    };
    const TdtpEffectClass ops = TdtpImageEnEffect::StaticClass();
    const TdtpEffectClass key = TdtpTransparentEffect::StaticClass();
    const TdtpEffectClass bc = TdtpBrightContrEffect::StaticClass();
    const TdtpEffectClass shadow = TdtpShadowEffect::StaticClass();
    const Case cases[] = {
        {"none", {}, 0},
        {"a shadow only", {shadow}, 0},
        {"operations, then two keys", {ops, key, key}, 3},
        {"two keys, then operations", {key, key, ops}, 1},
        {"an old level effect is replaced", {bc, ops, bc, shadow}, 1},
    };
    // Keys that remove nothing: their colour is far from the shape's.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        while (shape->EffectCount() > 0)
            shape->EffectDelete(0);
        for (TdtpEffectClass k : c.Effects) {
            TdtpEffect* e = shape->EffectAddClass(k, true);
            if (auto* t = dynamic_cast<TdtpTransparentEffect*>(e)) t->SetTolerance(0);
        }
        doc.UndoClear();
        std::vector<TdtpEffect*> before;
        for (int32_t i = 0; i < shape->EffectCount(); ++i)
            if (shape->Effects(i)->ClassType() != bc) before.push_back(shape->Effects(i));

        ApplyAutoLevels(shape);
        int32_t found = -1, count = 0;
        for (int32_t i = 0; i < shape->EffectCount(); ++i)
            if (shape->Effects(i)->ClassType() == bc) {
                found = i;
                ++count;
            }
        EXPECT_EQ(count, 1);
        EXPECT_EQ(found, c.Position);
        EXPECT_EQ(shape->EffectCount(), int32_t(before.size()) + 1);
        // One undo brings the old list back, in its old order.
        doc.Undo();
        ASSERT_EQ(shape->EffectCount(), int32_t(c.Effects.size()));
        for (int32_t i = 0; i < shape->EffectCount(); ++i)
            EXPECT_EQ(shape->Effects(i)->ClassType(), c.Effects[size_t(i)]) << i;
    }
    ApplyAutoLevels(nullptr);
}

TEST_F(AutoLevelsOnShape, LevelsComeFromTheRenderingAndStretchIt)
{
    // A dull shape: its grey 100..140 ramp is stretched towards the full range.
    shape->Painter = [](TdtpTestBoxShape& s, TBitmap32& b) {
        for (int32_t y = 0; y < b.Height(); ++y)
            for (int32_t x = 0; x < b.Width(); ++x) {
                const uint8_t v = uint8_t(100 + 40 * x / std::max(1, b.Width() - 1));
                b.SetPixel(x, y, Color32(v, v, v, 255));
            }
        (void)s;
    };
    ApplyAutoLevels(shape);
    auto* e = dynamic_cast<TdtpBrightContrEffect*>(shape->Effects(0));
    ASSERT_NE(e, nullptr);
    // At 2 pixels per millimetre the 80 columns hold levels 100..140, two columns each (140
    // only one): 80 counts per level, 40 at 139 and 140, 3200 in all. 2 % (64) is reached in
    // level 100, interpolated from level 0: 80; 98 % (3136) in level 139: 138.4.
    const double lo = 80, hi = 138.4;
    const double H = (hi / 255 - 0.98) * 0.15 + 0.98, L = (lo / 255 - 0.02) * 0.15 + 0.02;
    EXPECT_NEAR(e->Contrast(), (H - L) * 255 / (hi - lo), 1e-4);
    EXPECT_NEAR(e->Brightness(), 255 * H - ((hi - 127) * e->Contrast() + 127), 1e-3);
    const TBitmap32 b = Render(4);
    const TPoint left = CachePixel(0.1f, 10), right = CachePixel(39.9f, 10);
    // The rendering's own levels 100 and 140 go through the table.
    EXPECT_EQ(RedComponent(b.Pixel(left.X, left.Y)), e->RLut()[100]);
    EXPECT_EQ(RedComponent(b.Pixel(right.X, right.Y)), e->RLut()[140]);
    EXPECT_GT(e->RLut()[140] - e->RLut()[100], 140) << "the spread of 40 levels is stretched";

    // A black shape gives no slope: the old effect goes, none comes.
    shape->Painter = [](TdtpTestBoxShape&, TBitmap32& b) { b.Clear(Color32(0, 0, 0, 255)); };
    doc.UndoClear();
    ApplyAutoLevels(shape);
    EXPECT_EQ(shape->EffectCount(), 0);
    doc.Undo();
    EXPECT_EQ(shape->EffectCount(), 1);
}

using ColorEffectsOnShape = TEffectFixture;

TEST_F(ColorEffectsOnShape, PropertiesAreUndoable)
{
    auto* bc = Add<TdtpBrightContrEffect>();
    auto* hsl = Add<TdtpHSLAdjustEffect>();
    auto* sepia = Add<TdtpSepiaEffect>();
    // Each on its own shape's first effect: the table reads the note of index 0.
    auto undoable = [&](TdtpEffect* e, std::vector<TPropertyCase> Cases) {
        while (shape->EffectIndexOf(e) > 0)
            shape->EffectExchange(shape->EffectIndexOf(e), shape->EffectIndexOf(e) - 1);
        ExpectUndoableProperties(Cases);
    };
    undoable(
        bc, {
                {"Brightness", [&] { bc->SetBrightness(5); }, [&] { return bc->Brightness() == 5; },
                 "0"},
                {"Contrast", [&] { bc->SetContrast(2); }, [&] { return bc->Contrast() == 2; }, "1"},
            });
    undoable(hsl, {
                      {"Hue", [&] { hsl->SetHue(0.5f); }, [&] { return hsl->Hue() == 0.5f; }, "0"},
                      {"Saturation", [&] { hsl->SetSaturation(-1); },
                       [&] { return hsl->Saturation() == -1; }, "0"},
                      {"Lightness", [&] { hsl->SetLightness(0.1f); },
                       [&] { return hsl->Lightness() == 0.1f; }, "0"},
                  });
    undoable(sepia,
             {
                 {"Depth", [&] { sepia->SetDepth(3); }, [&] { return sepia->Depth() == 3; }, "35"},
             });
    // A contrast change rebuilds the tables at once.
    EXPECT_EQ(bc->RLut()[100], 78); // (100 - 127) * 2 + 127 + 5
    // Not finite values are taken as 0.
    hsl->SetHue(NAN);
    EXPECT_EQ(hsl->Hue(), 0.0f);
    bc->SetContrast(INFINITY);
    EXPECT_EQ(bc->Contrast(), 0.0f);
}

TEST_F(ColorEffectsOnShape, RecolourTheRenderingWithoutMargins)
{
    shape->Color = Color32(200, 30, 30, 255);
    auto* hsl = Add<TdtpHSLAdjustEffect>();
    hsl->SetHue(1.0f / 3);
    const TBitmap32 b = Render(5);
    const TPoint mid = CachePixel(20, 10);
    EXPECT_TRUE(PixelNear(b, mid.X, mid.Y, Color32(30, 200, 30, 255), 1));
    EXPECT_FLOAT_EQ(shape->EffectiveCurbLeft(), 0);
    EXPECT_FLOAT_EQ(shape->EffectiveCurbBottom(), 0);
    EXPECT_EQ(TdtpBrightContrEffect::StaticClass()->EffectName(), "Brightness/Contrast");
    EXPECT_EQ(TdtpHSLAdjustEffect::StaticClass()->EffectName(), "HSL Adjustment");
    EXPECT_EQ(TdtpSepiaEffect::StaticClass()->EffectName(), "Sepia");
}

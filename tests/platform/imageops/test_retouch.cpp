// The retouch operations on small fixtures: selections (shapes, the wand's two modes, invert,
// feather), red eye, erase, colorize, the brush step and transparence rules, the blend-mode
// table and what each brush mode does to the pixels under it.
#include "platform/imageops/Retouch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>

using namespace plakora;
using namespace plakora::imageops;

namespace {

TColor32 Rgb(int32_t r, int32_t g, int32_t b, int32_t a = 255)
{
    return (uint32_t(a) << 24) | (uint32_t(r) << 16) | (uint32_t(g) << 8) | uint32_t(b);
}
int32_t R(TColor32 c)
{
    return int32_t((c >> 16) & 0xFF);
}
int32_t G(TColor32 c)
{
    return int32_t((c >> 8) & 0xFF);
}
int32_t B(TColor32 c)
{
    return int32_t(c & 0xFF);
}
int32_t A(TColor32 c)
{
    return int32_t(c >> 24);
}

TBitmap32 Filled(int32_t w, int32_t h, TColor32 c)
{
    TBitmap32 b;
    b.SetSize(w, h, c);
    return b;
}

// Left half (x < 8) dark grey, right half light grey, plus a dark island at (12..13, 2..3)
// inside the light half that is not connected to the dark half.
TBitmap32 TwoRegions()
{
    TBitmap32 b(16, 8);
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 16; ++x)
            b.SetPixel(x, y, x < 8 ? Rgb(40, 40, 40) : Rgb(200, 200, 200));
    for (int32_t y = 2; y < 4; ++y)
        for (int32_t x = 12; x < 14; ++x)
            b.SetPixel(x, y, Rgb(45, 42, 38));
    return b;
}

int32_t Count(const TByteMap& m, uint8_t atLeast = 1)
{
    int32_t n = 0;
    for (int32_t y = 0; y < m.Height(); ++y)
        for (int32_t x = 0; x < m.Width(); ++x)
            n += m.Value(x, y) >= atLeast;
    return n;
}

} // namespace

TEST(RetouchSelection, ShapesInvertAndBounds)
{
    TByteMap m;
    SelectRectangle(m, 10, 10, TRect{2, 3, 6, 5});
    EXPECT_EQ(Count(m, 255), 8);
    EXPECT_EQ(MaskBounds(m), (TRect{2, 3, 6, 5}));
    InvertMask(m);
    EXPECT_EQ(Count(m, 255), 92);
    SelectRectangle(m, 10, 10, TRect{-5, -5, 3, 100}); // clipped
    EXPECT_EQ(MaskBounds(m), (TRect{0, 0, 3, 10}));

    SelectEllipse(m, 20, 20, TRect{0, 0, 20, 20});
    EXPECT_EQ(m.Value(10, 10), 255);
    EXPECT_EQ(m.Value(0, 0), 0); // corner outside the circle
    EXPECT_EQ(m.Value(19, 19), 0);
    EXPECT_GT(m.Value(10, 0), 0); // the rim is covered
    const int32_t area = Count(m, 128);
    EXPECT_NEAR(area, 314, 12);

    SelectPolygon(m, 10, 10, {{0, 0}, {10, 0}, {0, 10}}); // a right triangle: half the area
    EXPECT_NEAR(Count(m, 128), 50, 6);
    EXPECT_EQ(m.Value(1, 1), 255);
    EXPECT_EQ(m.Value(8, 8), 0);
    SelectPolygon(m, 10, 10, {{0, 0}, {5, 5}});
    EXPECT_FALSE(MaskHasSelection(m));
}

TEST(RetouchSelection, MagicWandContiguousAgainstGlobal)
{
    const TBitmap32 img = TwoRegions();
    TByteMap m;
    ASSERT_TRUE(SelectMagicWand(m, img, 1, 1, 10, true, false));
    EXPECT_EQ(Count(m), 64);      // the left half only
    EXPECT_EQ(m.Value(12, 2), 0); // the island is not connected
    ASSERT_TRUE(SelectMagicWand(m, img, 1, 1, 10, false, false));
    EXPECT_EQ(Count(m), 68); // the island too
    EXPECT_EQ(m.Value(12, 2), 255);
    ASSERT_TRUE(SelectMagicWand(m, img, 1, 1, 0, false, false));
    EXPECT_EQ(Count(m), 64); // tolerance 0: exact colour only
    ASSERT_TRUE(SelectMagicWand(m, img, 1, 1, 100, true, false));
    EXPECT_EQ(Count(m), 128); // everything is similar
    // The max filter widens the left half by one column.
    ASSERT_TRUE(SelectMagicWand(m, img, 1, 1, 10, true, true));
    EXPECT_EQ(Count(m), 72);
    EXPECT_EQ(m.Value(8, 4), 255);
    EXPECT_FALSE(SelectMagicWand(m, img, 16, 0, 10, true, false));
    EXPECT_FALSE(MaskHasSelection(m));
    EXPECT_FALSE(SelectMagicWand(m, img, 0, 0, 101, true, false));
}

TEST(RetouchSelection, FeatherIsSymmetricAndSoftensTheEdge)
{
    TByteMap m;
    SelectRectangle(m, 40, 40, TRect{10, 10, 30, 30});
    ASSERT_TRUE(FeatherMask(m, 6));
    for (int32_t y = 0; y < 40; ++y)
        for (int32_t x = 0; x < 40; ++x) {
            ASSERT_EQ(m.Value(x, y), m.Value(39 - x, y));
            ASSERT_EQ(m.Value(x, y), m.Value(x, 39 - y));
            ASSERT_NEAR(m.Value(x, y), m.Value(y, x), 1);
        }
    EXPECT_EQ(m.Value(20, 20), 255);
    EXPECT_EQ(m.Value(0, 0), 0);
    EXPECT_GT(m.Value(8, 20), 20);   // outside the rectangle, now partly selected
    EXPECT_LT(m.Value(11, 20), 250); // inside near the edge, now partly unselected
    EXPECT_NEAR(m.Value(10, 20), 128, 30);
    TByteMap keep = m;
    EXPECT_TRUE(FeatherMask(m, 0));
    EXPECT_EQ(std::vector<uint8_t>(m.Bits(), m.Bits() + 1600),
              std::vector<uint8_t>(keep.Bits(), keep.Bits() + 1600));
    EXPECT_FALSE(FeatherMask(m, -1));
    EXPECT_FALSE(FeatherMask(m, MaxFeather + 1));
}

TEST(RetouchOps, RedEyeLowersRedOnlyInsideTheSelection)
{
    TBitmap32 img(10, 1);
    for (int32_t x = 0; x < 10; ++x)
        img.SetPixel(x, 0, Rgb(220, 40, 60));
    img.SetPixel(3, 0, Rgb(120, 110, 100)); // not reddish: kept
    TByteMap m;
    SelectRectangle(m, 10, 1, TRect{2, 0, 6, 1});
    m.SetValue(5, 0, 128); // half selected
    ASSERT_TRUE(RedEyeRemoval(img, m));
    EXPECT_EQ(img.Pixel(0, 0), Rgb(220, 40, 60));
    EXPECT_EQ(img.Pixel(6, 0), Rgb(220, 40, 60));
    EXPECT_EQ(img.Pixel(2, 0), Rgb(50, 40, 60));
    EXPECT_EQ(img.Pixel(3, 0), Rgb(120, 110, 100));
    EXPECT_EQ(R(img.Pixel(5, 0)), 135); // halfway
    EXPECT_EQ(G(img.Pixel(5, 0)), 40);
    TByteMap wrong(3, 3);
    EXPECT_FALSE(RedEyeRemoval(img, wrong));
}

TEST(RetouchOps, EraseAndColorize)
{
    TBitmap32 img = Filled(4, 1, Rgb(10, 20, 30));
    TByteMap m(4, 1);
    m.SetValue(1, 0, 255);
    m.SetValue(2, 0, 128);
    ASSERT_TRUE(EraseSelection(img, m));
    EXPECT_EQ(img.Pixel(0, 0), Rgb(10, 20, 30));
    EXPECT_EQ(img.Pixel(1, 0), Rgb(10, 20, 30, 0));
    EXPECT_EQ(A(img.Pixel(2, 0)), 127);

    TBitmap32 c(2, 1);
    c.SetPixel(0, 0, Rgb(128, 128, 128));
    c.SetPixel(1, 0, Rgb(0, 0, 0, 77));
    ASSERT_TRUE(Colorize(c, 0, 100, 0)); // hue 0, full saturation: red at the grey's lightness
    EXPECT_EQ(c.Pixel(0, 0), Rgb(255, 1, 1));
    EXPECT_EQ(c.Pixel(1, 0), Rgb(0, 0, 0, 77));
    TBitmap32 g = Filled(1, 1, Rgb(30, 160, 90));
    ASSERT_TRUE(Colorize(g, 120, -100, 0)); // no saturation: grey
    EXPECT_EQ(R(g.Pixel(0, 0)), G(g.Pixel(0, 0)));
    EXPECT_FALSE(Colorize(g, 181, 0, 0));
}

TEST(RetouchBrush, StepAndTransparenceTables)
{
    struct
    {
        int32_t Radius;
        bool Large;
        int32_t Step;
    } steps[] = {{40, false, 6}, {3, false, 1},    {40, true, 80}, {1, false, 1},
                 {10, false, 2}, {150, false, 22}, {20, false, 3}};
    for (const auto& s : steps)
        EXPECT_EQ(BrushStep(s.Radius, s.Large), s.Step) << s.Radius;
    struct
    {
        int32_t Opacity, Transparence;
    } tr[] = {{100, 0}, {0, 255}, {33, 170}, {50, 127}, {99, 2}};
    for (const auto& t : tr)
        EXPECT_EQ(BrushTransparence(t.Opacity), t.Transparence) << t.Opacity;
}

TEST(RetouchBrush, BlendModeTable)
{
    const TColor32 base = Rgb(200, 100, 0, 90), paint = Rgb(100, 200, 255);
    struct
    {
        TPaintBlend Mode;
        TColor32 Expected;
    } table[] = {
        {pbNormal, Rgb(100, 200, 255, 90)},     {pbAverage, Rgb(150, 150, 128, 90)},
        {pbOverlay, Rgb(188, 157, 0, 90)},      {pbHardlight, Rgb(157, 188, 255, 90)},
        {pbMultiply, Rgb(78, 78, 0, 90)},       {pbScreen, Rgb(222, 222, 255, 90)},
        {pbDifference, Rgb(100, 100, 255, 90)},
    };
    for (const auto& t : table)
        EXPECT_EQ(BlendPaint(t.Mode, base, paint), t.Expected) << int(t.Mode);
    // Colorize keeps the base's lightness and takes the paint's hue.
    const TColor32 c = BlendPaint(pbColorize, Rgb(128, 128, 128), Rgb(0, 0, 255));
    EXPECT_EQ(R(c), G(c));
    EXPECT_GT(B(c), 250);
}

TEST(RetouchBrush, TipsAndStrokeSpacing)
{
    const TByteMap hard = MakeRoundTip(10, 0), soft = MakeRoundTip(10, 80);
    EXPECT_EQ(hard.Width(), 20);
    EXPECT_EQ(hard.Value(10, 10), 255);
    EXPECT_EQ(hard.Value(0, 0), 0);
    EXPECT_EQ(hard.Value(10, 1), 255);
    EXPECT_LT(soft.Value(10, 1), 40);
    EXPECT_EQ(soft.Value(10, 9), 255);
    // A brush picture: a black disc on white. Resampled to 2 r, dark paints.
    TBitmap32 pic = Filled(64, 64, Rgb(255, 255, 255));
    for (int32_t y = 16; y < 48; ++y)
        for (int32_t x = 16; x < 48; ++x)
            pic.SetPixel(x, y, Rgb(0, 0, 0));
    const TByteMap ft = MakeBitmapTip(pic, 8);
    EXPECT_EQ(ft.Width(), 16);
    EXPECT_GT(ft.Value(8, 8), 250);
    EXPECT_LT(ft.Value(0, 0), 5);
    // Turning by a quarter maps a bar along x onto a bar along y.
    TByteMap bar(8, 8);
    for (int32_t x = 0; x < 8; ++x)
        bar.SetValue(x, 3, 255), bar.SetValue(x, 4, 255);
    const TByteMap turned = RotateTip(bar, 1.5707963267948966);
    EXPECT_GT(turned.Value(3, 0), 200);
    EXPECT_LT(turned.Value(0, 3), 50);

    // Dabs fall every Step pixels along the path.
    TBitmap32 img = Filled(200, 20, Rgb(255, 255, 255));
    TPaintSettings s;
    s.Mode = pemColor;
    s.Color = Rgb(0, 0, 0);
    s.Step = BrushStep(40, false);
    TPaintStroke stroke(img, MakeRoundTip(2, 0), s);
    stroke.Begin({10, 10});
    stroke.MoveTo({100, 10});
    EXPECT_EQ(stroke.DabCount(), 1 + 90 / 6);
    EXPECT_EQ(stroke.Touched(), (TRect{8, 8, 102, 12}));
    EXPECT_EQ(img.Pixel(16, 10), Rgb(0, 0, 0));
    EXPECT_EQ(img.Pixel(19, 10), Rgb(255, 255, 255)); // between two dabs
    EXPECT_EQ(img.Pixel(150, 10), Rgb(255, 255, 255));
}

TEST(RetouchBrush, EachModeMovesPixelsTheRightWay)
{
    // A striped image (so blur and sharpen have something to work on) of mid colours.
    auto striped = [] {
        TBitmap32 b(21, 21);
        for (int32_t y = 0; y < 21; ++y)
            for (int32_t x = 0; x < 21; ++x)
                b.SetPixel(x, y, x % 2 ? Rgb(160, 100, 80) : Rgb(120, 90, 70));
        return b;
    };
    const TBitmap32 orig = striped();
    TBitmap32 history = Filled(21, 21, Rgb(1, 2, 3));
    TBitmap32 source(21, 21);
    for (int32_t y = 0; y < 21; ++y)
        for (int32_t x = 0; x < 21; ++x)
            source.SetPixel(x, y, Rgb(x, y, 7));
    auto dab = [&](TPaintMode mode, const std::function<void(TPaintSettings&)>& tweak = {}) {
        TBitmap32 img = striped();
        TPaintSettings s;
        s.Mode = mode;
        s.EffectAmount = 80;
        s.History = &history;
        s.CloneSource = &source;
        if (tweak) tweak(s);
        TPaintStroke stroke(img, MakeRoundTip(5, 0), s);
        stroke.Begin({10, 10});
        return img;
    };
    auto grey = [](TColor32 c) { return (61 * R(c) + 174 * G(c) + 21 * B(c)) / 256; };
    auto spread = [](TColor32 c) {
        return std::max({R(c), G(c), B(c)}) - std::min({R(c), G(c), B(c)});
    };
    const TColor32 o = orig.Pixel(10, 10), o1 = orig.Pixel(11, 10);

    EXPECT_EQ(dab(pemColor, [](TPaintSettings& s) { s.Color = Rgb(0, 255, 0); }).Pixel(10, 10),
              Rgb(0, 255, 0));
    EXPECT_EQ(dab(pemHistory).Pixel(10, 10), Rgb(1, 2, 3));
    TBitmap32 cl = dab(pemClone, [](TPaintSettings& s) { s.CloneOffset = {-5, 3}; });
    EXPECT_EQ(cl.Pixel(10, 10), Rgb(5, 13, 7));
    EXPECT_EQ(cl.Pixel(8, 9), Rgb(3, 12, 7));
    EXPECT_EQ(cl.Pixel(0, 0), orig.Pixel(0, 0)); // outside the dab
    EXPECT_EQ(A(dab(pemEraseLayer).Pixel(10, 10)), 0);
    const TBitmap32 bl = dab(pemBlur);
    EXPECT_LT(std::abs(R(bl.Pixel(10, 10)) - R(bl.Pixel(11, 10))), std::abs(R(o) - R(o1)));
    // At full strength a blurred pixel is the rounded mean of the 5 x 5 square around it, and
    // near the edge the edge pixels count again.
    for (TPoint q : {TPoint{10, 10}, TPoint{12, 9}, TPoint{0, 10}}) {
        TBitmap32 img = striped();
        for (int32_t y = 0; y < 21; ++y)
            for (int32_t x = 0; x < 21; ++x)
                img.SetPixel(x, y,
                             Rgb((x * 37 + y * 11) & 255, (x * 5 + y * 71) & 255, x * y & 255));
        const TBitmap32 before = img;
        TPaintSettings s;
        s.Mode = pemBlur;
        TPaintStroke(img, MakeRoundTip(4, 0), s).Begin({double(q.X), double(q.Y)});
        int32_t sum = 0;
        for (int32_t dy = -2; dy <= 2; ++dy)
            for (int32_t dx = -2; dx <= 2; ++dx)
                sum += R(before.Pixel(std::clamp(q.X + dx, 0, 20), std::clamp(q.Y + dy, 0, 20)));
        EXPECT_EQ(R(img.Pixel(q.X, q.Y)), (sum + 12) / 25) << q.X << "," << q.Y;
    }
    const TBitmap32 sh = dab(pemSharpen);
    EXPECT_GT(std::abs(R(sh.Pixel(10, 10)) - R(sh.Pixel(11, 10))), std::abs(R(o) - R(o1)));
    EXPECT_GT(grey(dab(pemDodge).Pixel(10, 10)), grey(o));
    EXPECT_LT(grey(dab(pemBurn).Pixel(10, 10)), grey(o));
    EXPECT_GT(grey(dab(pemLighten).Pixel(10, 10)), grey(o));
    EXPECT_LT(grey(dab(pemDarken).Pixel(10, 10)), grey(o));
    EXPECT_GT(spread(dab(pemSaturate).Pixel(10, 10)), spread(o));
    EXPECT_LT(spread(dab(pemDesaturate).Pixel(10, 10)), spread(o));
    // Half opacity goes halfway.
    const TColor32 half = dab(pemColor, [](TPaintSettings& s) {
                              s.Color = Rgb(0, 0, 0);
                              s.Transparence = BrushTransparence(50);
                          }).Pixel(10, 10);
    EXPECT_NEAR(R(half), R(o) / 2, 2);
    // Alpha editing makes a transparent pixel opaque under colour paint; without it alpha stays.
    TBitmap32 clear = Filled(11, 11, Rgb(0, 0, 0, 0));
    TPaintSettings s;
    s.Color = Rgb(255, 0, 0);
    TPaintStroke(clear, MakeRoundTip(3, 0), s).Begin({5, 5});
    EXPECT_EQ(A(clear.Pixel(5, 5)), 0);
    s.AlphaEditing = true;
    TPaintStroke(clear, MakeRoundTip(3, 0), s).Begin({5, 5});
    EXPECT_EQ(clear.Pixel(5, 5), Rgb(255, 0, 0));
}

TEST(RetouchBrush, PaintOnlyOnceDoesNotBuildUp)
{
    TPaintSettings s;
    s.Color = Rgb(0, 0, 0);
    s.Transparence = BrushTransparence(50);
    s.Step = 1;
    auto run = [&](bool once) {
        TBitmap32 img = Filled(40, 9, Rgb(200, 200, 200));
        s.PaintOnlyOnce = once;
        TPaintStroke stroke(img, MakeRoundTip(3, 0), s);
        stroke.Begin({5, 4});
        stroke.MoveTo({30, 4});
        return R(img.Pixel(15, 4));
    };
    EXPECT_NEAR(run(true), 100, 2); // one half-strength coat
    EXPECT_LT(run(false), 20);      // every dab adds a coat
}

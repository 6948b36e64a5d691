// The gradient painters: the ramps of the builder's preview in both colour layouts and the
// opacity map, the boundary and clipping rules, the vertical mode with its offset, and the
// same stops painted by the painter and by the gradient effect side by side.
#include "panels/gradients/GradientPaint.h"

#include "engine/effects/dtpGradientEffect.h"
#include "engine/render/dtpDeviceContext.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace plakora;

namespace {

constexpr TColor White = 0xFFFFFF;
constexpr TColor Black = 0x000000;

TsGradPie Seg(TColor A, TColor B, int32_t Percent, int32_t Mode = gmHorizontal)
{
    return {A, B, Percent, Mode, 0};
}

TBitmap32 Filled(int32_t W, int32_t H, TColor32 C)
{
    TBitmap32 b;
    b.SetSize(W, H, C);
    return b;
}

uint8_t Grey(const TBitmap32& B, int32_t X, int32_t Y = 0)
{
    return RedComponent(B.Pixel(X, Y));
}

} // namespace

TEST(GradientPaint, HorizontalRampsFollowTheSegmentRules)
{
    TBitmap32 b(400, 50);
    // White to black over 397 columns, then the closing black segment of width 0.
    PaintGradientToBitmap(b, {0, 0, 400, 50}, {Seg(White, Black, 397), Seg(Black, Black, 0)});
    EXPECT_EQ(b.Pixel(0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(b.Pixel(397, 49), 0xFF000000u);
    EXPECT_EQ(b.Pixel(399, 20), 0xFF000000u);
    EXPECT_EQ(Grey(b, 1), Round(255 - 255.0 / 397));
    for (int32_t x = 1; x < 400; ++x)
        ASSERT_LE(Grey(b, x), Grey(b, x - 1)) << x;
    for (int32_t y = 1; y < 50; ++y)
        ASSERT_EQ(b.Pixel(123, y), b.Pixel(123, 0));

    // One segment runs to the right edge whatever its width; a width of 0 in the middle
    // paints nothing and the next starts at the same column; a negative width counts as 0.
    struct TCase
    {
        const char* Name;
        TsGradArray Segments;
        int32_t Column;
        uint8_t Expected;
    };
    const TCase cases[] = {
        {"one segment", {Seg(Black, White, 10)}, 399, 255},
        {"zero in the middle",
         {Seg(Black, White, 200), Seg(0xFF0000, 0xFF0000, 0), Seg(White, Black, 200)},
         200,
         255},
        {"negative width",
         {Seg(Black, White, 200), Seg(0xFF0000, 0xFF0000, -50), Seg(White, Black, 200)},
         300,
         uint8_t(Round(255 - 255.0 * 100 / 199))},
        {"huge width clamps", {Seg(Black, White, 65535), Seg(White, White, 0)}, 399, 255},
    };
    for (const TCase& c : cases) {
        TBitmap32 t(400, 4);
        PaintGradientToBitmap(t, {0, 0, 400, 4}, c.Segments);
        EXPECT_EQ(Grey(t, c.Column), c.Expected) << c.Name;
        EXPECT_EQ(AlphaComponent(t.Pixel(c.Column, 3)), 255) << c.Name;
    }
}

TEST(GradientPaint, ClippingEmptyInputAndModes)
{
    const TsGradArray ramp = {Seg(Black, White, 200), Seg(White, White, 0)};
    // A rectangle wider than the bitmap is clipped, and the scale follows the clipped width.
    TBitmap32 b(400, 10);
    PaintGradientToBitmap(b, {-50, -5, 900, 90}, ramp);
    EXPECT_EQ(Grey(b, 0), 0);
    EXPECT_EQ(Grey(b, 200), 255);
    EXPECT_EQ(Grey(b, 100), 128);
    // Nothing for an empty list, a rectangle of no width or height as passed, one outside
    // the bitmap, and the opacity mode.
    const TsGradArray nothing[] = {{}, {Seg(White, White, 400, gmOpacity)}};
    for (const TsGradArray& s : nothing) {
        TBitmap32 t = Filled(20, 20, 0x12345678u);
        PaintGradientToBitmap(t, {0, 0, 20, 20}, s);
        EXPECT_EQ(t.Pixel(10, 10), 0x12345678u);
    }
    for (const TRect r : {TRect{5, 5, 5, 20}, TRect{5, 5, 20, 4}, TRect{30, 30, 60, 60}}) {
        TBitmap32 t = Filled(20, 20, 0x12345678u);
        PaintGradientToBitmap(t, r, ramp);
        EXPECT_EQ(t.Pixel(19, 19), 0x12345678u);
        EXPECT_EQ(t.Pixel(5, 5), 0x12345678u);
    }
    // A rectangle one pixel wide has no ramp to run.
    TBitmap32 one = Filled(1, 3, 0x12345678u);
    PaintGradientToBitmap(one, {0, 0, 1, 3}, ramp);
    EXPECT_EQ(one.Pixel(0, 1), 0x12345678u);
}

TEST(GradientPaint, VerticalRampsStartAtTheOffset)
{
    const TsGradArray down = {Seg(Black, White, 200, gmVertical), Seg(White, Black, 200)};
    TBitmap32 b = Filled(6, 400, 0x12345678u);
    PaintGradientToBitmap(b, {1, 0, 6, 400}, down, 0);
    EXPECT_EQ(Grey(b, 1, 0), 0);
    EXPECT_EQ(Grey(b, 3, 200), 255);
    EXPECT_EQ(Grey(b, 5, 399), 0);
    EXPECT_EQ(b.Pixel(0, 100), 0x12345678u) << "left of the rectangle";

    TBitmap32 o = Filled(2, 400, 0x12345678u);
    PaintGradientToBitmap(o, {0, 0, 2, 400}, down, 10);
    EXPECT_EQ(o.Pixel(0, 9), 0x12345678u) << "above the offset";
    EXPECT_EQ(Grey(o, 0, 10), 0);
    // The first segment ends at 10 + (400 + 10) x 200 div 400 = 215.
    EXPECT_EQ(Grey(o, 0, 215), 255);
    EXPECT_EQ(Grey(o, 1, 399), 0);
}

TEST(GradientPaint, TwentyFourAndThirtyTwoBitLayoutsHoldTheSameColours)
{
    const TsGradArray ramps = {Seg(0x0080FF, 0xFF2000, 150), Seg(0xFF2000, 0x00FF00, 250)};
    TBitmap32 b(400, 3);
    PaintGradientToBitmap(b, {0, 0, 400, 3}, ramps);
    QImage i24(400, 3, QImage::Format_BGR888);
    i24.fill(Qt::black);
    PaintGradientToBitmap(i24, {0, 0, 400, 3}, ramps);
    QImage i32(400, 3, QImage::Format_RGB32);
    PaintGradientToBitmap(i32, {0, 0, 400, 3}, ramps);
    for (int x = 0; x < 400; ++x) {
        const TColor32 c = b.Pixel(x, 2);
        const uchar* p = i24.constScanLine(2) + 3 * x;
        ASSERT_EQ(p[0], BlueComponent(c)) << x;
        ASSERT_EQ(p[1], GreenComponent(c)) << x;
        ASSERT_EQ(p[2], RedComponent(c)) << x;
        ASSERT_EQ(uint32_t(i32.pixel(x, 2)), c) << x;
    }
    // Red is byte 0 of the colour value: the first column is red 255, green 128, blue 0.
    EXPECT_EQ(b.Pixel(0, 0), 0xFFFF8000u);
    // Other layouts are left alone.
    QImage mono(40, 2, QImage::Format_Grayscale8);
    mono.fill(7);
    PaintGradientToBitmap(mono, {0, 0, 40, 2}, ramps);
    EXPECT_EQ(mono.constScanLine(1)[20], 7);
}

TEST(GradientPaint, OpacityRampsRunFromBlackOpaqueToWhiteClear)
{
    TByteMap m(400, 5);
    PaintGradientToImage(m, {0, 0, 400, 5}, {Seg(Black, White, 400, gmOpacity)});
    EXPECT_EQ(m.Value(0, 0), 255);
    EXPECT_EQ(m.Value(399, 4), 0);
    EXPECT_EQ(m.Value(200, 2), 255 - Round(255.0 * 200 / 399));
    // The blue byte (byte 2) is the one that counts.
    TByteMap b(400, 1);
    PaintGradientToImage(b, {0, 0, 400, 1}, {Seg(0xFF0000, 0xFF0000, 400, gmOpacity)});
    EXPECT_EQ(b.Value(10, 0), 0);
    // Colour modes paint no opacity; an Alpha8 image takes the same values as the map.
    TByteMap none(10, 1);
    none.Clear(9);
    PaintGradientToImage(none, {0, 0, 10, 1}, {Seg(Black, White, 400)});
    EXPECT_EQ(none.Value(5, 0), 9);
    QImage a8(400, 5, QImage::Format_Alpha8);
    PaintGradientToImage(a8, {0, 0, 400, 5}, {Seg(Black, White, 400, gmOpacity)});
    for (int x = 0; x < 400; x += 7)
        ASSERT_EQ(a8.constScanLine(3)[x], m.Value(x, 3)) << x;
}

TEST(GradientPaint, ThePainterAndTheGradientEffectAgreeOnTheSameStops)
{
    struct TStop
    {
        double Position;
        TColor Color;
    };
    const TStop stops[] = {
        {0, 0x00FF00}, {0.2, 0x2040FF}, {0.45, 0xFFFFFF}, {0.7, 0x7F0000}, {1, 0x101010}};
    // The painter's segments: one ramp between each two stops, the last one to the edge.
    TsGradArray segments;
    for (size_t i = 0; i + 1 < std::size(stops); ++i)
        segments.push_back(Seg(stops[i].Color, stops[i + 1].Color,
                               Round((stops[i + 1].Position - stops[i].Position) * 400)));
    TBitmap32 painted(400, 20);
    PaintGradientToBitmap(painted, {0, 0, 400, 20}, segments);

    // The effect: the same stops, opaque, horizontal, over an opaque bitmap.
    TdtpGradientEffect e;
    e.SetPaletteMethod(pmColorStops);
    for (const TStop& s : stops)
        e.Stops().AddStop(Color32(s.Color), s.Position);
    e.StopsAlpha().AddStop(clBlack32, 0);
    e.StopsAlpha().AddStop(clBlack32, 1);
    TBitmap32 rendered = Filled(400, 20, 0xFF808080u);
    TDeviceContext ctx;
    e.Apply(rendered, ctx);

    int worst = 0;
    for (int32_t y = 0; y < 20; y += 5)
        for (int32_t x = 0; x < 400; ++x) {
            const TColor32 a = painted.Pixel(x, y), b = rendered.Pixel(x, y);
            ASSERT_EQ(AlphaComponent(b), 255);
            for (int shift : {0, 8, 16})
                worst =
                    std::max(worst, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
        }
    // The painter puts stop p at column 400 p, the effect at 399 p: at most a level or two.
    EXPECT_LE(worst, 2);
}

// The transparent colour: the tolerance table, the result against a plain restatement for
// several worker counts, system colours, XML defaults and the undo of both properties.
#include "engine/effects/dtpTransparentEffect.h"

#include "support/BitmapTestUtil.h"
#include "support/EffectFixture.h"

#include <gtest/gtest.h>

using namespace plakora;
using namespace plakora::testutil;

namespace {

// White with alpha 0. A match replaces the whole pixel, colour included, so the tests compare all
// 32 bits and not just the alpha.
constexpr TColor32 kCleared = 0x00FFFFFFu;

// TColor from red, green and blue.
constexpr TColor Rgb(uint8_t r, uint8_t g, uint8_t b)
{
    // Red sits in the lowest byte here, the reverse of TColor32. Rgb(1, 2, 3) gives 0x00030201,
    // which is why the XML test looks for $00030201.
    return TColor(r | (g << 8) | (b << 16));
}

// The rule restated plainly.
TColor32 Expected(TColor32 p, TColor color, int32_t tolerance)
{
    // Resolve first: clWindow is $80000005, an index and not channels. Masked as it stands it
    // would read as red 5, green 0, blue 0 and not as white.
    const TColor rgb = ColorToRGB(color);
    const int32_t want[3] = {rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF};
    const int32_t got[3] = {RedComponent(p), GreenComponent(p), BlueComponent(p)};
    // Tested before the colour, so a fully transparent pixel keeps its hidden channels even when
    // they match exactly.
    if (AlphaComponent(p) == 0) return p;
    // One channel out of range is enough to keep the pixel. The limits are worked out in 64 bits
    // because 10 + 2147483647 would overflow int32_t. A tolerance of -1 around 10 gives 11..9, an
    // empty range, so nothing matches.
    for (int i = 0; i < 3; ++i)
        if (got[i] < std::max<int64_t>(0, int64_t(want[i]) - tolerance) ||
            got[i] > std::min<int64_t>(255, int64_t(want[i]) + tolerance))
            return p;
    return kCleared;
}

} // namespace

TEST(TransparentEffect, ToleranceTable)
{
    struct Case
    {
        const char* Name;
        TColor Color;
        int32_t Tolerance;
        TColor32 Pixel;
        bool Cleared;
    };
    const Case cases[] = {
        {"exact colour, tolerance 0", Rgb(10, 20, 30), 0, Color32(10, 20, 30, 255), true},
        {"one off, tolerance 0", Rgb(10, 20, 30), 0, Color32(11, 20, 30, 255), false},
        {"tolerance 255 takes white", Rgb(0, 0, 0), 255, Color32(255, 255, 255, 255), true},
        {"tolerance 255 takes a faint pixel", Rgb(128, 0, 255), 255, Color32(3, 200, 9, 1), true},
        // Red 250 with 10 accepts 240..255: the top is cut at 255.
        {"red 255 within 250 +- 10", Rgb(250, 100, 100), 10, Color32(255, 100, 100, 255), true},
        {"red 240 within 250 +- 10", Rgb(250, 100, 100), 10, Color32(240, 110, 90, 255), true},
        {"red 239 outside", Rgb(250, 100, 100), 10, Color32(239, 100, 100, 255), false},
        {"green 111 outside", Rgb(250, 100, 100), 10, Color32(245, 111, 100, 255), false},
        {"transparent pixel keeps its colour", Rgb(10, 20, 30), 5, Color32(10, 20, 30, 0), false},
        {"half-transparent match", Rgb(10, 20, 30), 5, Color32(12, 18, 30, 128), true},
        {"negative tolerance removes nothing", Rgb(10, 20, 30), -1, Color32(10, 20, 30, 255),
         false},
        {"huge tolerance", Rgb(10, 20, 30), 2147483647, Color32(255, 0, 99, 255), true},
        // System colours are resolved first: the window colour is white.
        {"system window colour", clWindow, 0, Color32(255, 255, 255, 255), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TdtpTransparentEffect e;
        e.SetTransColor(c.Color);
        e.SetTolerance(c.Tolerance);
        TBitmap32 b(3, 1);
        b.SetPixel(0, 0, c.Pixel);
        // A fully transparent pixel between two equal ones: it must come through untouched, and
        // the pixel after it must still be handled.
        b.SetPixel(1, 0, Color32(1, 2, 3, 0));
        b.SetPixel(2, 0, c.Pixel);
        e.Apply(b, TDeviceContext{});
        const TColor32 want = c.Cleared ? kCleared : c.Pixel;
        EXPECT_EQ(b.Pixel(0, 0), want);
        EXPECT_EQ(b.Pixel(2, 0), want);
        EXPECT_EQ(b.Pixel(1, 0), Color32(1, 2, 3, 0));
        // Checks the helper against the hand-written table, because the worker-count test takes
        // its expected bitmaps from Expected alone.
        EXPECT_EQ(Expected(c.Pixel, c.Color, c.Tolerance), want) << "the restatement agrees";
    }
}

TEST(TransparentEffect, SameResultForAnyWorkerCount)
{
    // Random pixels near one colour, so that many match and many do not.
    TBitmap32 big = RandomBitmap(401, 299, 17);
    // The mask keeps alpha and the low five bits of each channel, and the OR adds 0x40, so
    // channels run from 64 to 95. The key 0x4F is 79, and with tolerance 12 the values 67..91
    // pass: 25 of the 32 possible ones per channel.
    for (int64_t i = 0; i < int64_t(big.Width()) * big.Height(); ++i)
        big.Bits()[i] = (big.Bits()[i] & 0xFF1F1F1Fu) | 0x00404040u;
    const TColor color = Rgb(0x4F, 0x4F, 0x4F);
    // The 7 x 3 bitmap has fewer rows than the largest worker count, 8.
    for (const TBitmap32& input : {RandomBitmap(7, 3, 5), big}) {
        TBitmap32 want(input);
        for (int64_t i = 0; i < int64_t(want.Width()) * want.Height(); ++i)
            want.Bits()[i] = Expected(want.Bits()[i], color, 12);
        for (int32_t workers : {1, 3, 8}) {
            SCOPED_TRACE(workers);
            // KeyOut changes the bitmap in place, so each run needs a fresh copy of the input.
            TBitmap32 b(input);
            TdtpTransparentEffect::KeyOut(b, color, 12, workers);
            EXPECT_TRUE(SameBitmap(b, want));
        }
        TEffectWorkers one(1);
        TBitmap32 b(input);
        TdtpTransparentEffect e;
        e.SetTransColor(color);
        e.SetTolerance(12);
        // The same key given through the properties must end in the same pixels as the direct
        // KeyOut calls.
        e.Apply(b, TDeviceContext{});
        EXPECT_TRUE(SameBitmap(b, want));
    }
}

using TransparentOnShape = TEffectFixture;

TEST_F(TransparentOnShape, KeysOutTheShapesColourAndRecordsUndo)
{
    auto* e = Add<TdtpTransparentEffect>();
    EXPECT_EQ(e->Tolerance(), 50);
    EXPECT_EQ(e->TransColor(), clBlack);
    const TBitmap32 plain = Render(6);
    const TPoint mid = CachePixel(20, 10);
    // The default key, black with tolerance 50, accepts red up to 50 and so leaves the shape's red
    // of 200 alone.
    EXPECT_TRUE(PixelNear(plain, mid.X, mid.Y, shape->Color));
    // Each channel is 20 away from the shape's colour: inside the default tolerance of 50, but
    // outside the 10 set below, which brings the shape back.
    e->SetTransColor(Rgb(180, 50, 10)); // within 50 of the shape's (200, 30, 30)
    ASSERT_EQ(doc.UndoCount(), 1);
    EXPECT_EQ(LastUndo()->Prop(), "0.TransColor");
    // The command holds the value before the change, as decimal text: black is 0.
    EXPECT_EQ(LastUndo()->Value(), "0");
    EXPECT_EQ(Render(6).Pixel(mid.X, mid.Y), kCleared);
    e->SetTolerance(10);
    EXPECT_EQ(LastUndo()->Prop(), "0.Tolerance");
    EXPECT_EQ(LastUndo()->Value(), "50");
    EXPECT_TRUE(PixelNear(Render(6), mid.X, mid.Y, shape->Color));
    // Setting the value it already has records nothing. The count stays at 2, so the two undo
    // calls below end at the defaults.
    e->SetTolerance(10);
    EXPECT_EQ(doc.UndoCount(), 2);
    doc.Undo();
    EXPECT_EQ(e->Tolerance(), 50);
    doc.Undo();
    EXPECT_EQ(e->TransColor(), clBlack);
    // It adds no margin.
    EXPECT_FLOAT_EQ(shape->EffectiveCurbLeft(), 0);
    EXPECT_FLOAT_EQ(shape->EffectiveCurbBottom(), 0);
}

TEST(TransparentEffect, XmlRoundTripAndDefaults)
{
    TdtpTransparentEffect e;
    e.SetTolerance(33);
    e.SetTransColor(Rgb(1, 2, 3));
    const QByteArray xml = EffectXml(e);
    EXPECT_TRUE(xml.contains("<TransColor>$00030201</TransColor>")) << xml.constData();
    auto back = EffectFromXml<TdtpTransparentEffect>(xml);
    EXPECT_EQ(back->Tolerance(), 33);
    EXPECT_EQ(back->TransColor(), Rgb(1, 2, 3));
    // Missing elements read as 0. For the tolerance this differs from a newly built effect, which
    // starts at 50.
    auto bare = EffectFromElements<TdtpTransparentEffect>("");
    EXPECT_EQ(bare->Tolerance(), 0);
    EXPECT_EQ(bare->TransColor(), 0);
    // A system colour stored in a file is kept as it is and resolved when applied.
    auto system = EffectFromElements<TdtpTransparentEffect>("<TransColor>$80000005</TransColor>");
    EXPECT_EQ(system->TransColor(), clWindow);
}

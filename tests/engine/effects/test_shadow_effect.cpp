// The drop shadow: its pixels on a hand-made rendering, the margins it asks for, its XML with
// the file format's defaults and bounds, its setters with their undo notes, and the rendering
// through a real shape at several resolutions and worker counts.
#include "engine/effects/dtpShadowEffect.h"

#include "engine/render/dtpGraphics.h"
#include "support/EffectFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace plakora;
using namespace plakora::testutil;

namespace {

constexpr TColor32 kRed = Color32(200, 30, 30, 255);

// A 60 x 40 transparent rendering with an opaque square from (10, 10) to (39, 29) and a
// transparent one-pixel slit at column 30, through which the shadow under the square shows.
TBitmap32 SquareWithSlit()
{
    TBitmap32 b(60, 40);
    for (int32_t y = 10; y < 30; ++y)
        for (int32_t x = 10; x < 40; ++x)
            if (x != 30) b.SetPixel(x, y, kRed);
    return b;
}

TDeviceContext AtDpm(float dpm)
{
    TDeviceContext ctx;
    ctx.ActualDpm = ctx.CacheDpm = dpm;
    return ctx;
}

} // namespace

TEST(ShadowEffect, NewShadowAt11Point8PixelsPerMillimetre)
{
    // Offsets 0.3 mm become 4 pixels, blur 0.2 mm a box of 2 taken as 3, the fixed alpha
    // 255 * 256 * 0.3 = 19584, i.e. alpha 76 where the shadow is whole.
    TdtpShadowEffect e;
    TBitmap32 b = SquareWithSlit();
    e.Apply(b, AtDpm(11.811f));
    // In the slit the shadow of the square's interior shows, black; one blur weight in 81
    // falls on the slit's own shifted copy.
    EXPECT_TRUE(PixelNear(b, 30, 20, Color32(0, 0, 0, 76), 1));
    EXPECT_TRUE(PixelNear(b, 30, 25, Color32(0, 0, 0, 76), 1));
    // The square itself stays on top.
    EXPECT_TRUE(PixelNear(b, 20, 20, kRed));
    EXPECT_TRUE(PixelNear(b, 39, 29, kRed));
    // Right of and below the square the shadow fades over the blur's reach and ends 4 pixels
    // past the shifted edge; left of and above it there is none.
    const int32_t a40 = AlphaComponent(b.Pixel(40, 20)), a42 = AlphaComponent(b.Pixel(42, 20));
    const int32_t a44 = AlphaComponent(b.Pixel(44, 20)), a46 = AlphaComponent(b.Pixel(46, 20));
    EXPECT_GT(a40, a42);
    EXPECT_GT(a42, a44);
    EXPECT_GT(a44, a46);
    EXPECT_GT(a46, 0);
    EXPECT_LT(a40, 76);
    EXPECT_TRUE(AlphaIs(b, 48, 20, 0));
    EXPECT_TRUE(AlphaIs(b, 20, 34, AlphaComponent(b.Pixel(44, 20))));
    EXPECT_TRUE(AlphaIs(b, 9, 20, 0));
    EXPECT_TRUE(AlphaIs(b, 20, 9, 0));
    EXPECT_EQ(b.Pixel(42, 20) & 0x00FFFFFFu, 0u) << "black";
}

TEST(ShadowEffect, IntensityBlurAndColourOnTheSlit)
{
    struct Case
    {
        const char* Name;
        float Intensity, Blur;
        TColor Color;
        TColor32 InSlit;   // shadow pixel seen through the slit at (30, 20)
        int32_t AlphaAt44; // alpha just past the shifted right edge (43)
    };
    const Case cases[] = {
        {"no intensity, no shadow", 0.0f, 0.2f, clBlack, 0, 0},
        // Above 1 the alpha saturates at 255.
        {"intensity 5 saturates", 5.0f, 0.2f, clBlack, Color32(0, 0, 0, 255), -1},
        // Below 1.5 pixels the shadow stays sharp: whole up to the shifted edge, none past it.
        {"sharp below 1.5 px", 0.3f, 0.1f, 0x0000FF, Color32(255, 0, 0, 76), 0},
        {"coloured", 0.3f, 0.0f, 0xFF8040, Color32(0x40, 0x80, 0xFF, 76), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TdtpShadowEffect e;
        e.SetIntensity(c.Intensity);
        e.SetBlur(c.Blur);
        e.SetColor(c.Color);
        TBitmap32 b = SquareWithSlit();
        e.Apply(b, AtDpm(11.811f));
        if (c.InSlit == 0)
            EXPECT_TRUE(AlphaIs(b, 30, 20, 0));
        else
            EXPECT_TRUE(PixelNear(b, 30, 20, c.InSlit, 1));
        if (c.AlphaAt44 >= 0) {
            EXPECT_TRUE(AlphaIs(b, 44, 20, c.AlphaAt44));
        }
        if (c.Blur < 0.15f && c.Intensity > 0) {
            EXPECT_TRUE(AlphaIs(b, 43, 20, 76));
        }
    }
}

TEST(ShadowEffect, MarginsGrowByBlurAndOffset)
{
    struct Case
    {
        const char* Name;
        float DeltaS, DeltaX, DeltaY, Blur;
        float L, T, R, B; // margins added to 1 mm on every side
    };
    const Case cases[] = {
        {"new shadow", 1, 0.3f, 0.3f, 0.2f, 0.1f, 0.1f, 0.7f, 0.7f},
        // Negative DeltaX: the left side takes 2 Blur + |DeltaX|, the right what is left.
        {"negative DeltaX", 1, -0.5f, 0.3f, 0.2f, 0.9f, 0.1f, 0, 0.7f},
        {"negative DeltaX smaller than the blur", 1, -0.1f, 0, 1, 2.1f, 2, 1.9f, 2},
        {"DeltaS 2", 2, 0.3f, -0.4f, 0.2f, 0, 1.2f, 1, 0},
        {"Blur 0", 1, 0, 1, 0, 0, 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TdtpShadowEffect e;
        e.SetDeltaS(c.DeltaS);
        e.SetDeltaX(c.DeltaX);
        e.SetDeltaY(c.DeltaY);
        e.SetBlur(c.Blur);
        float l = 1, t = 1, r = 1, b = 1;
        e.ValidateCurbSizes(l, t, r, b);
        EXPECT_NEAR(l, 1 + c.L, 1e-6);
        EXPECT_NEAR(t, 1 + c.T, 1e-6);
        EXPECT_NEAR(r, 1 + c.R, 1e-6);
        EXPECT_NEAR(b, 1 + c.B, 1e-6);
    }
}

// The margins are where a cache keeps the shadow: whatever the blur spreads past them is cut
// off, flat. An opaque block, larger than the blur's reach, shadowed without offset at the
// strongest intensity a card may carry (there the faint far end of the blur still shows), at
// several blur widths and resolutions: every pixel the shadow reaches lies within the margins
// the effect asks for, on all four sides.
TEST(ShadowEffect, TheMarginsHoldAllTheBlurSpreads)
{
    struct TCase
    {
        float Blur, Dpm;
    };
    for (const TCase c : {TCase{0.5f, 11.811f}, TCase{1.0f, 11.811f}, TCase{2.5f, 11.811f},
                          TCase{0.5f, 23.622f}, TCase{1.0f, 23.622f}, TCase{1.0f, 47.244f}}) {
        SCOPED_TRACE(testing::Message() << "blur " << c.Blur << " mm at " << c.Dpm << " px/mm");
        TdtpShadowEffect e;
        e.SetDeltaS(0);
        e.SetBlur(c.Blur);
        e.SetIntensity(TdtpShadowEffect::MaxIntensity);
        float l = 0, t = 0, r = 0, b = 0;
        e.ValidateCurbSizes(l, t, r, b);
        // The block, twice the blur's reach each way, with more room than the margins around it.
        const int32_t reach = int32_t(std::ceil(2 * c.Blur * c.Dpm));
        const int32_t room = int32_t(std::ceil(std::max({l, t, r, b}) * c.Dpm)) + reach;
        const int32_t side = 4 * reach + 8;
        TBitmap32 bitmap(side + 2 * room, side + 2 * room);
        for (int32_t y = room; y < room + side; ++y)
            for (int32_t x = room; x < room + side; ++x)
                bitmap.SetPixel(x, y, kRed);
        e.Apply(bitmap, AtDpm(c.Dpm));
        // How many pixels past the block the shadow reaches on each side.
        int32_t left = 0, top = 0, right = 0, bottom = 0;
        for (int32_t y = 0; y < bitmap.Height(); ++y)
            for (int32_t x = 0; x < bitmap.Width(); ++x) {
                if (AlphaComponent(bitmap.Pixel(x, y)) == 0) continue;
                left = std::max(left, room - x);
                top = std::max(top, room - y);
                right = std::max(right, x - (room + side - 1));
                bottom = std::max(bottom, y - (room + side - 1));
            }
        EXPECT_GT(right, reach / 2) << "the shadow is blurred past the block";
        // A cache holds a pixel when its centre lies within the margin.
        EXPECT_LE(left - 0.5, l * c.Dpm);
        EXPECT_LE(top - 0.5, t * c.Dpm);
        EXPECT_LE(right - 0.5, r * c.Dpm);
        EXPECT_LE(bottom - 0.5, b * c.Dpm);
    }
}

TEST(ShadowEffect, XmlRoundTripDefaultsAndBounds)
{
    TdtpShadowEffect e;
    e.SetDeltaS(1.5f);
    e.SetDeltaA(7);
    e.SetDeltaX(-0.75f);
    e.SetDeltaY(1.25f);
    e.SetIntensity(0.6f);
    e.SetBlur(0.4f);
    e.SetColor(0x112233);
    const QByteArray xml = EffectXml(e);
    EXPECT_TRUE(xml.contains("<Color>$00112233</Color>")) << xml.constData();
    EXPECT_LT(xml.indexOf("<DeltaA>"), xml.indexOf("<DeltaS>"));
    EXPECT_LT(xml.indexOf("<Intensity>"), xml.indexOf("<Blur>"));
    auto back = EffectFromXml<TdtpShadowEffect>(xml);
    EXPECT_EQ(back->DeltaS(), 1.5f);
    EXPECT_EQ(back->DeltaA(), 7);
    EXPECT_EQ(back->DeltaX(), -0.75f);
    EXPECT_EQ(back->DeltaY(), 1.25f);
    EXPECT_EQ(back->Intensity(), 0.6f);
    EXPECT_EQ(back->Blur(), 0.4f);
    EXPECT_EQ(back->Color(), 0x112233);
    EXPECT_EQ(EffectXml(*back), xml);

    // Missing elements read as the format's defaults, not those of a new shadow: an old-form
    // shadow without offsets, which reads as size 0 at knob 0.
    auto bare = EffectFromElements<TdtpShadowEffect>("");
    EXPECT_EQ(bare->DeltaA(), 0);
    EXPECT_EQ(bare->DeltaS(), 0.0f);
    EXPECT_EQ(bare->DeltaX(), 0.0f);
    EXPECT_EQ(bare->DeltaY(), 0.0f);
    EXPECT_EQ(bare->Intensity(), 0.0f);
    EXPECT_EQ(bare->Blur(), 0.0f);
    EXPECT_EQ(bare->Color(), 0);

    // Values a file cannot sensibly mean are kept to their ranges.
    auto wild = EffectFromElements<TdtpShadowEffect>(
        "<DeltaS>1E9</DeltaS><DeltaX>-5000</DeltaX><DeltaY>nan</DeltaY>"
        "<Intensity>-2</Intensity><Blur>1E30</Blur>");
    EXPECT_EQ(wild->DeltaS(), TdtpShadowEffect::MaxDistanceFactor);
    EXPECT_EQ(wild->DeltaX(), -TdtpShadowEffect::MaxOffsetMm);
    EXPECT_EQ(wild->DeltaY(), 0.0f);
    EXPECT_EQ(wild->Intensity(), 0.0f);
    EXPECT_EQ(wild->Blur(), TdtpShadowEffect::MaxBlurMm);
}

TEST(ShadowEffect, KnobPositionsGiveDirectionsOnTheSquareBorder)
{
    struct Case
    {
        int32_t Knob, Angle;
        float X, Y;
    } cases[] = {
        {0, 90, 0, -1},     // straight up on the screen
        {90, 0, 1, 0},      // right
        {135, -45, 1, 1},   // the diamond's (0.5, 0.5) doubled into the corner
        {-90, 180, -1, 0},  // left
        {180, -90, 0, 1},   // down
        {-180, -90, 0, 1},  // down, from the other end of the range
        {45, 45, 1, -1},    // up and right
        {-45, 135, -1, -1}, // up and left
        {77, 13, 1, -2.0f * 13 / 90},
        {200, -110, 2 * (1 - 110.0f / 90), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Knob);
        const TShadowDirection d = ShadowKnobDirection(c.Knob);
        EXPECT_EQ(d.Angle, c.Angle);
        EXPECT_NEAR(d.X, c.X, 1e-6);
        EXPECT_NEAR(d.Y, c.Y, 1e-6);
    }
}

TEST(ShadowEffect, OldFormShadowsAreReadInTheCurrentFormWithTheSameOffsets)
{
    struct Case
    {
        const char* Name;
        float DeltaX, DeltaY;
        float S;
        int32_t Knob;
        float X, Y;
    } cases[] = {
        {"diagonal", 0.3f, 0.3f, 0.3f, 135, 1, 1},
        {"no offset", 0, 0, 0, 0, 0, 0},
        {"right", 0.3f, 0, 0.3f, 90, 1, 0},
        {"left", -0.3f, 0, 0.3f, -90, -1, 0},
        {"down", 0, 0.3f, 0.3f, -180, 0, 1},
        {"up", 0, -0.3f, 0.3f, 0, 0, -1},
        {"up right", 0.5f, -0.5f, 0.5f, 45, 1, -1},
        {"down left", -0.2f, 0.2f, 0.2f, -135, -1, 1},
        // Below 0.05 mm a one-decimal size would be 0: no division by it.
        {"tiny", 0.03f, 0.01f, 0.03f, 105, 1, 1.0f / 3},
        // Not one of the eight directions: the offsets stay, the knob points nearest.
        {"steep", 0.2f, 0.3f, 0.3f, 150, 2.0f / 3, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const TShadowForm f = ShadowCurrentForm(c.DeltaX, c.DeltaY);
        EXPECT_NEAR(f.DeltaS, c.S, 1e-6);
        EXPECT_EQ(f.DeltaA, c.Knob);
        EXPECT_NEAR(f.DeltaX, c.X, 1e-6);
        EXPECT_NEAR(f.DeltaY, c.Y, 1e-6);
        // The painted offsets are those of the old form.
        EXPECT_NEAR(f.DeltaS * f.DeltaX, c.DeltaX, 1e-6);
        EXPECT_NEAR(f.DeltaS * f.DeltaY, c.DeltaY, 1e-6);
        // The loader converts exactly so.
        auto e = EffectFromElements<TdtpShadowEffect>(
            QStringLiteral("<DeltaX>%1</DeltaX><DeltaY>%2</DeltaY>")
                .arg(double(c.DeltaX), 0, 'g', 9)
                .arg(double(c.DeltaY), 0, 'g', 9)
                .toUtf8()
                .constData());
        EXPECT_EQ(e->DeltaS(), f.DeltaS);
        EXPECT_EQ(e->DeltaA(), f.DeltaA);
        EXPECT_EQ(e->DeltaX(), f.DeltaX);
        EXPECT_EQ(e->DeltaY(), f.DeltaY);
    }
    // A shadow in the current form that happens to have size 1 at knob 13 reads unchanged.
    const TShadowDirection d = ShadowKnobDirection(13);
    const TShadowForm same = ShadowCurrentForm(d.X, d.Y);
    EXPECT_EQ(same.DeltaS, 1.0f);
    EXPECT_EQ(same.DeltaA, 13);
    // Bad numbers give no offset rather than a division by them.
    EXPECT_EQ(ShadowCurrentForm(NAN, 1).DeltaS, 0.0f);
    // Offsets the current form cannot reach keep the old form.
    auto far = EffectFromElements<TdtpShadowEffect>("<DeltaX>40</DeltaX><DeltaY>-3</DeltaY>");
    EXPECT_EQ(far->DeltaS(), 1.0f);
    EXPECT_EQ(far->DeltaX(), 40.0f);
}

TEST(ShadowEffect, NegativeIntensityNeverGivesAnOpaqueShadow)
{
    // Through a replayed note and through a file alike.
    TdtpShadowEffect e;
    e.SetPropertyByName("Intensity", "-0.5");
    EXPECT_EQ(e.Intensity(), 0.0f);
    auto loaded = EffectFromElements<TdtpShadowEffect>(
        "<DeltaX>.3</DeltaX><DeltaY>.3</DeltaY><Intensity>-1</Intensity><Blur>.2</Blur>");
    for (TdtpShadowEffect* s : {&e, loaded.get()}) {
        TBitmap32 b = SquareWithSlit();
        s->Apply(b, AtDpm(11.811f));
        for (auto [x, y] : {std::pair{30, 20}, {42, 20}, {20, 32}})
            EXPECT_TRUE(AlphaIs(b, x, y, 0));
    }
}

// --- on a shape ----------------------------------------------------------------------------

using ShadowOnShape = TEffectFixture;

TEST_F(ShadowOnShape, SettersRecordTheOldValueAndNotifyAsTheirTableSays)
{
    auto* e = Add<TdtpShadowEffect>();
    ExpectUndoableProperties({
        {"DeltaS", [&] { e->SetDeltaS(2); }, [&] { return e->DeltaS() == 2; }, "1"},
        {"DeltaA", [&] { e->SetDeltaA(40); }, [&] { return e->DeltaA() == 40; }, "13", false},
        {"DeltaX", [&] { e->SetDeltaX(-1); }, [&] { return e->DeltaX() == -1; }, "0.300000012"},
        {"DeltaY", [&] { e->SetDeltaY(2); }, [&] { return e->DeltaY() == 2; }, "0.300000012"},
        {"Blur", [&] { e->SetBlur(1); }, [&] { return e->Blur() == 1; }, "0.200000003"},
        {"Color", [&] { e->SetColor(0xFF); }, [&] { return e->Color() == 0xFF; }, "0"},
        {"Intensity", [&] { e->SetIntensity(0.9f); }, [&] { return e->Intensity() == 0.9f; },
         "0.300000012"},
    });
    // The direction knob's position repaints nothing: the rendering stays cached.
    Render(5);
    ASSERT_TRUE(shape->HasValidCache());
    e->SetDeltaA(3);
    EXPECT_TRUE(shape->HasValidCache());
    e->SetBlur(0.5f);
    EXPECT_FALSE(shape->HasValidCache());
}

TEST_F(ShadowOnShape, RenderingAtAnyResolutionAndWorkerCount)
{
    auto* e = Add<TdtpShadowEffect>();
    e->SetDeltaX(1);
    e->SetDeltaY(0.5f);
    e->SetBlur(0.5f);
    e->SetIntensity(0.8f);
    // The margins: 1 - 1 = 0 on the left, 2 on the right, 0.5 above, 1.5 below.
    EXPECT_NEAR(shape->EffectiveCurbLeft(), 0, 1e-6);
    EXPECT_NEAR(shape->EffectiveCurbRight(), 2, 1e-6);
    EXPECT_NEAR(shape->EffectiveCurbTop(), 0.5, 1e-6);
    EXPECT_NEAR(shape->EffectiveCurbBottom(), 1.5, 1e-6);
    for (float dpm : {4.0f, 11.811f, 23.622f}) {
        SCOPED_TRACE(dpm);
        const TBitmap32 one = [&] {
            TEffectWorkers w(1);
            return Render(dpm);
        }();
        const TBitmap32 many = [&] {
            TEffectWorkers w(0);
            return Render(dpm);
        }();
        EXPECT_TRUE(SameBitmap(one, many));
        // 0.5 mm right of the shape's right edge, at mid height: inside the shadow.
        const TPoint in = CachePixel(40.5f, 10);
        EXPECT_GT(AlphaComponent(one.Pixel(in.X, in.Y)), 150);
        EXPECT_EQ(one.Pixel(in.X, in.Y) & 0x00FFFFFFu, 0u);
        // The shape is on top of it.
        const TPoint mid = CachePixel(20, 10);
        EXPECT_TRUE(PixelNear(one, mid.X, mid.Y, shape->Color));
        // The margins hold the shadow with its blur: it has faded out at the cache's right
        // and bottom edges.
        const int32_t full = AlphaComponent(one.Pixel(in.X, in.Y));
        EXPECT_LT(AlphaComponent(one.Pixel(one.Width() - 1, in.Y)) * 8, full);
        EXPECT_LT(AlphaComponent(one.Pixel(mid.X, one.Height() - 1)) * 8, full);
    }
}

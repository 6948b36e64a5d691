// The frame: the plate, the band and the one-pixel line sampled on a real shape's cache, the
// rounded corners and their limit, the margins, XML with its zero defaults and bounds, and
// property changes that record no undo step.
#include "engine/effects/dtpFrameEffect.h"

#include "support/EffectFixture.h"

#include <gtest/gtest.h>

using namespace plakora;
using namespace plakora::testutil;

namespace {

constexpr TColor32 kWhite = 0xFFFFFFFFu;
constexpr TColor32 kBlack = 0xFF000000u;

using FrameEffect = TEffectFixture;

// Pixels of one row whose darkness (255 - red) exceeds a threshold, from X0 up to X1.
int32_t DarkPixels(const TBitmap32& b, int32_t y, int32_t x0, int32_t x1)
{
    int32_t n = 0;
    for (int32_t x = x0; x < x1; ++x)
        if (AlphaComponent(b.Pixel(x, y)) > 0 && RedComponent(b.Pixel(x, y)) < 200) ++n;
    return n;
}

} // namespace

TEST_F(FrameEffect, NewFrameAroundA40By20ShapeAt10PixelsPerMillimetre)
{
    Add<TdtpFrameEffect>();
    // Every margin is FrameWidth + FrameSpacing + 0.5 = 3.5 mm.
    for (float m : {shape->EffectiveCurbLeft(), shape->EffectiveCurbTop(),
                    shape->EffectiveCurbRight(), shape->EffectiveCurbBottom()})
        EXPECT_FLOAT_EQ(m, 3.5f);
    const TBitmap32 b = Render(10);
    ASSERT_EQ(b.Width(), 470);
    ASSERT_EQ(b.Height(), 270);
    // The shape's box is pixels 35..435 x 35..235; the outline's centre line lies 2 mm out, at
    // 15, and the band covers 10..20.
    struct Sample
    {
        int32_t X, Y;
        TColor32 Want;
        const char* What;
    };
    const Sample samples[] = {
        {25, 25, kWhite, "plate between outline and shape"},
        {440, 240, kWhite, "plate at the opposite corner"},
        {15, 135, kBlack, "left band"},
        {11, 135, kBlack, "left band, outer part"},
        {19, 135, kBlack, "left band, inner part"},
        {235, 15, kBlack, "top band"},
        {235, 254, kBlack, "bottom band"},
        {454, 135, kBlack, "right band"},
        {12, 12, kBlack, "square corner of the band"},
        {8, 135, 0, "outside the frame"},
        {235, 8, 0, "above the frame"},
        {22, 135, kWhite, "just inside the band"},
        {200, 135, shape->Color, "the shape on top"},
    };
    for (const Sample& s : samples) {
        SCOPED_TRACE(s.What);
        if (s.Want == 0)
            EXPECT_TRUE(AlphaIs(b, s.X, s.Y, 0));
        else
            EXPECT_TRUE(PixelNear(b, s.X, s.Y, s.Want));
    }
}

TEST_F(FrameEffect, RoundedCornersAreLimitedToHalfTheShorterSide)
{
    auto* e = Add<TdtpFrameEffect>();
    e->SetFrameRadius(50); // more than half of 20 mm: 10 mm
    const TBitmap32 b = Render(10);
    // The frame's corner (-2, -2) mm is cut away: the arc runs about pixel (115, 115) with a
    // radius of 100 pixels, the band 95..105 from it. 20 degrees below the horizontal it
    // passes (21, 81); inside it lies the plate.
    EXPECT_TRUE(AlphaIs(b, 16, 16, 0));
    EXPECT_TRUE(AlphaIs(b, 30, 30, 0));
    EXPECT_TRUE(PixelNear(b, 21, 81, kBlack, 8));
    EXPECT_TRUE(PixelNear(b, 30, 80, kWhite));
    // Along the straight parts the band is where it was.
    EXPECT_TRUE(PixelNear(b, 15, 135, kBlack));
    EXPECT_TRUE(PixelNear(b, 235, 15, kBlack));

    // A radius of exactly 10 mm draws the same; a negative one (from a file) square corners.
    e->SetFrameRadius(10);
    EXPECT_TRUE(SameBitmap(Render(10), b));
    auto loaded = EffectFromElements<TdtpFrameEffect>(
        "<FillAlpha>255</FillAlpha><FillColor>$00FFFFFF</FillColor><FrameWidth>1</FrameWidth>"
        "<FrameSpacing>2</FrameSpacing><FrameRadius>-5</FrameRadius>");
    shape->EffectDelete(0);
    shape->EffectAdd(std::move(loaded));
    EXPECT_TRUE(PixelNear(Render(10), 12, 12, kBlack));
}

TEST_F(FrameEffect, FillAlphaAndOnePixelLineAtEveryResolution)
{
    auto* e = Add<TdtpFrameEffect>();
    e->SetFillAlpha(0);
    Render(10);
    EXPECT_TRUE(AlphaIs(Render(10), 25, 25, 0)) << "outline only";
    e->SetFillAlpha(300);
    EXPECT_EQ(e->FillAlpha(), 255u);
    EXPECT_TRUE(PixelNear(Render(10), 25, 25, kWhite));
    e->SetFillAlpha(128);
    EXPECT_TRUE(PixelNear(Render(10), 25, 25, Color32(255, 255, 255, 128)));

    // Width 0: a line of about one pixel whatever the resolution; 1 mm grows with it.
    for (float dpm : {5.0f, 20.0f}) {
        SCOPED_TRACE(dpm);
        e->SetFrameWidth(0);
        TBitmap32 b = Render(dpm);
        const TPoint box = CachePixel(0, 10);
        const int32_t thin = DarkPixels(b, box.Y, 0, box.X);
        EXPECT_GE(thin, 1);
        EXPECT_LE(thin, 2);
        e->SetFrameWidth(1);
        b = Render(dpm);
        const TPoint box2 = CachePixel(0, 10);
        EXPECT_NEAR(DarkPixels(b, box2.Y, 0, box2.X), dpm, 2);
    }
}

TEST_F(FrameEffect, MarginsXmlDefaultsAndBounds)
{
    TdtpFrameEffect e;
    float l = 5, t = 0, r = 3.5f, b = -1;
    e.ValidateCurbSizes(l, t, r, b);
    EXPECT_FLOAT_EQ(l, 5);
    EXPECT_FLOAT_EQ(t, 3.5f);
    EXPECT_FLOAT_EQ(r, 3.5f);
    EXPECT_FLOAT_EQ(b, 3.5f);
    e.SetFrameSpacing(-4);
    l = t = r = b = 0;
    e.ValidateCurbSizes(l, t, r, b);
    EXPECT_FLOAT_EQ(l, 0) << "a frame inside the shape adds nothing";

    e.SetFillAlpha(77);
    e.SetFillColor(0x102030);
    e.SetFrameColor(0x405060);
    e.SetFrameSpacing(1.5f);
    e.SetFrameWidth(0.25f);
    e.SetFrameRadius(3);
    const QByteArray xml = EffectXml(e);
    EXPECT_TRUE(xml.contains("<FillColor>$00102030</FillColor>")) << xml.constData();
    auto back = EffectFromXml<TdtpFrameEffect>(xml);
    EXPECT_EQ(back->FillAlpha(), 77u);
    EXPECT_EQ(back->FillColor(), 0x102030);
    EXPECT_EQ(back->FrameColor(), 0x405060);
    EXPECT_EQ(back->FrameSpacing(), 1.5f);
    EXPECT_EQ(back->FrameWidth(), 0.25f);
    EXPECT_EQ(back->FrameRadius(), 3.0f);
    EXPECT_EQ(EffectXml(*back), xml);

    // Every missing element reads as 0: no fill, a one-pixel black line, no spacing.
    auto bare = EffectFromElements<TdtpFrameEffect>("");
    EXPECT_EQ(bare->FillAlpha(), 0u);
    EXPECT_EQ(bare->FillColor(), 0);
    EXPECT_EQ(bare->FrameWidth(), 0.0f);
    EXPECT_EQ(bare->FrameSpacing(), 0.0f);
    EXPECT_EQ(bare->FrameRadius(), 0.0f);
    // Alpha beyond 0..255 and lengths beyond the bound are kept inside.
    auto wild = EffectFromElements<TdtpFrameEffect>(
        "<FillAlpha>4294967295</FillAlpha><FrameSpacing>1E12</FrameSpacing>"
        "<FrameWidth>-1E12</FrameWidth>");
    EXPECT_EQ(wild->FillAlpha(), 255u);
    EXPECT_EQ(wild->FrameSpacing(), TdtpFrameEffect::MaxLengthMm);
    EXPECT_EQ(wild->FrameWidth(), -TdtpFrameEffect::MaxLengthMm);
    EXPECT_EQ(EffectFromElements<TdtpFrameEffect>("<FillAlpha>-7</FillAlpha>")->FillAlpha(), 0u);
}

TEST_F(FrameEffect, WithoutSpacingTheOutlineLiesOnTheShapesBox)
{
    shape->EffectAdd(EffectFromElements<TdtpFrameEffect>(
        "<FillAlpha>255</FillAlpha><FillColor>$00FFFFFF</FillColor><FrameWidth>1</FrameWidth>"));
    EXPECT_FLOAT_EQ(shape->EffectiveCurbLeft(), 1.5f);
    const TBitmap32 b = Render(10);
    // Box from pixel 15; the band's outer half, 10..15, shows; the shape covers the rest.
    EXPECT_TRUE(PixelNear(b, 12, 100, kBlack));
    EXPECT_TRUE(AlphaIs(b, 8, 100, 0));
    EXPECT_TRUE(PixelNear(b, 16, 100, shape->Color));
}

TEST_F(FrameEffect, PropertyChangesRecordNoUndoStep)
{
    auto* e = Add<TdtpFrameEffect>();
    ExpectPlainProperties({
        {"FillAlpha", [&] { e->SetFillAlpha(10); }, [&] { return e->FillAlpha() == 10; }, ""},
        {"FillColor", [&] { e->SetFillColor(0xFF); }, [&] { return e->FillColor() == 0xFF; }, ""},
        {"FrameColor", [&] { e->SetFrameColor(0xFF00); }, [&] { return e->FrameColor() == 0xFF00; },
         ""},
        {"FrameSpacing", [&] { e->SetFrameSpacing(4); }, [&] { return e->FrameSpacing() == 4; },
         ""},
        {"FrameWidth", [&] { e->SetFrameWidth(0.5f); }, [&] { return e->FrameWidth() == 0.5f; },
         ""},
        {"FrameRadius", [&] { e->SetFrameRadius(3); }, [&] { return e->FrameRadius() == 3; }, ""},
    });
    // The margins follow the spacing and the width at once.
    EXPECT_FLOAT_EQ(shape->EffectiveCurbLeft(), 4 + 0.5f + 0.5f);
    e->SetFrameSpacing(1);
    EXPECT_FLOAT_EQ(shape->EffectiveCurbLeft(), 2);
    // An undo step recorded before the change does not take the frame's colour back.
    shape->SetDocLeft(12);
    e->SetFrameColor(0x123456);
    doc.Undo();
    EXPECT_FLOAT_EQ(shape->DocLeft(), 10);
    EXPECT_EQ(e->FrameColor(), 0x123456);
}

TEST_F(FrameEffect, SameRenderingWithOneWorkerOrMany)
{
    auto* e = Add<TdtpFrameEffect>();
    e->SetFrameRadius(4);
    e->SetFillAlpha(200);
    for (float dpm : {3.0f, 11.811f, 23.622f}) {
        SCOPED_TRACE(dpm);
        TBitmap32 one;
        {
            TEffectWorkers w(1);
            one = Render(dpm);
        }
        EXPECT_TRUE(SameBitmap(one, Render(dpm)));
    }
}

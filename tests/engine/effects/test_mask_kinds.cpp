// The mask kinds: the feather's blur width, curve and curbs against a plain re-statement; the
// bitmap mask's placement by edges, outside, rotation and missing image; the polygon mask's
// unit shapes, placement by size and coverage; their bounds on bad values and their XML.
#include "engine/effects/dtpMaskKinds.h"

#include "engine/edit/dtpUndoText.h"
#include "engine/effects/dtpMaskEffect.h"
#include "engine/resources/dtpBitmapResource.h"
#include "support/BitmapTestUtil.h"
#include "support/EffectFixture.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <numbers>

using namespace plakora;
using namespace plakora::testutil;

namespace {

// Paints Mask into a cleared map of Source's size, as the mask effect does.
TByteMap Painted(TdtpMask& Mask, const TByteMap& Source, const TRect& View)
{
    TByteMap m(Source.Width(), Source.Height());
    Mask.PaintMask(m, Source, View);
    return m;
}

TByteMap Blank(int32_t W, int32_t H, uint8_t V = 0)
{
    TByteMap m(W, H);
    m.Clear(V);
    return m;
}

// Two running boxes of odd Width over a line of values with zeros outside it, each sum cut
// down by the width: the feather's blur restated.
std::vector<uint32_t> BoxTwice(std::vector<uint32_t> v, int32_t Width)
{
    for (int pass = 0; pass < 2; ++pass) {
        std::vector<uint32_t> o(v.size());
        for (int64_t k = 0; k < int64_t(v.size()); ++k) {
            uint64_t s = 0;
            for (int64_t j = k - Width / 2; j <= k + Width / 2; ++j)
                if (j >= 0 && j < int64_t(v.size())) s += v[size_t(j)];
            o[size_t(k)] = uint32_t(s / uint64_t(Width));
        }
        v = o;
    }
    return v;
}

uint8_t Curve(uint32_t Fixed)
{
    const int32_t a = Fixed >= 256 ? int32_t(std::min<uint32_t>(Fixed >> 8, 255)) : 0;
    return uint8_t(std::max(0, 2 * a - 255));
}

} // namespace

// --- feather -------------------------------------------------------------------------------

TEST(FeatherMask, DefaultsAndCurveWithoutBlur)
{
    TdtpFeatherMask f;
    EXPECT_EQ(f.Operation(), moReplace);
    EXPECT_EQ(f.Feather(), 0.01f);
    f.SetFeather(0);
    // No blur, but every value goes through v -> max(0, 2v - 255).
    TByteMap src(7, 1);
    const uint8_t in[] = {0, 100, 127, 128, 129, 200, 255};
    const uint8_t want[] = {0, 0, 0, 1, 3, 145, 255};
    for (int32_t x = 0; x < 7; ++x)
        src.SetValue(x, 0, in[x]);
    const TByteMap out = Painted(f, src, {0, 0, 400, 300});
    for (int32_t x = 0; x < 7; ++x)
        EXPECT_EQ(out.Value(x, 0), want[x]) << "for " << int(in[x]);
    // Inverted after the curve.
    f.SetFlipAlphaChannel(true);
    EXPECT_EQ(Painted(f, src, {0, 0, 400, 300}).Value(5, 0), 255 - 145);
}

TEST(FeatherMask, BlurWidthFollowsTheLargerSideOfTheBox)
{
    TdtpFeatherMask f;
    EXPECT_FLOAT_EQ(f.BlurWidth({0, 0, 400, 300}), 4.0f);
    EXPECT_FLOAT_EQ(f.BlurWidth({10, 10, 110, 610}), 6.0f);
    EXPECT_FLOAT_EQ(f.BlurWidth({400, 300, 0, 0}), 4.0f); // a mirrored box
    // A band of opaque values on one row: width 4 is blurred as 5, 8 as 9, 1.4 not at all and
    // 1.5 (rounded to 2) as 3; checked against
    // the re-statement (the box passes run along the whole buffer).
    struct Case
    {
        TRect View;
        int32_t Box;
    };
    for (const Case& c : {Case{{0, 0, 400, 300}, 5}, Case{{0, 0, 800, 10}, 9},
                          Case{{0, 0, 140, 10}, 1}, Case{{0, 0, 150, 10}, 3}}) {
        SCOPED_TRACE(c.Box);
        TByteMap src(40, 1);
        std::vector<uint32_t> fixed(40, 0);
        for (int32_t x = 12; x < 28; ++x) {
            src.SetValue(x, 0, 255);
            fixed[size_t(x)] = 255 * 256;
        }
        const std::vector<uint32_t> blurred = c.Box > 1 ? BoxTwice(fixed, c.Box) : fixed;
        const TByteMap out = Painted(f, src, c.View);
        for (int32_t x = 0; x < 40; ++x)
            ASSERT_EQ(out.Value(x, 0), Curve(blurred[size_t(x)])) << "at " << x;
    }
}

TEST(FeatherMask, FeatherIsBounded)
{
    TdtpFeatherMask f;
    f.SetFeather(1e30f);
    EXPECT_EQ(f.Feather(), TdtpFeatherMask::MaxFeather);
    f.SetFeather(-3);
    EXPECT_EQ(f.Feather(), 0.0f);
    f.SetFeather(std::nanf(""));
    EXPECT_EQ(f.Feather(), 0.0f);
    for (const char* text : {"1e30", "-1", "nan", "inf"}) {
        auto doc = CreateXmlDocument("Mask");
        doc->Root()->WriteString("Feather", text);
        TdtpFeatherMask g;
        g.LoadFromXml(doc->Root());
        EXPECT_GE(g.Feather(), 0.0f) << text;
        EXPECT_LE(g.Feather(), TdtpFeatherMask::MaxFeather) << text;
    }
}

using FeatherOnShape = TEffectFixture;

TEST_F(FeatherOnShape, WidensCurbsAndSoftensTheEdgeInside)
{
    shape->SetDocBounds(10, 10, 50, 30);
    const float before = shape->EffectiveCurbTop();
    auto* e = Add<TdtpMaskEffect>();
    auto f = std::make_unique<TdtpFeatherMask>();
    f->SetFeather(0.1f);
    TdtpFeatherMask* feather = f.get();
    e->MaskAdd(std::move(f));
    // 50 x 0.1 x 1.5 = 7.5 mm on every side.
    EXPECT_NEAR(shape->EffectiveCurbTop() - before, 7.5f, 1e-4f);
    const TBitmap32 b = Render(4);
    const TPoint centre = CachePixel(25, 15), edge = CachePixel(0.2f, 15);
    // One box of 21 px across the outline: the soft edge reaches 10 px (2.5 mm) inside.
    const TPoint inside = CachePixel(1.25f, 15), deep = CachePixel(2.6f, 15);
    EXPECT_TRUE(AlphaIs(b, centre.X, centre.Y, 255));
    // At the outline the blurred opacity is about a half, which the curve takes to about 0.
    EXPECT_LT(AlphaComponent(b.Pixel(edge.X, edge.Y)), 40);
    const int32_t soft = AlphaComponent(b.Pixel(inside.X, inside.Y));
    EXPECT_GT(soft, 0);
    EXPECT_LT(soft, 255);
    EXPECT_TRUE(AlphaIs(b, deep.X, deep.Y, 255));
    // Nothing shows outside the shape's outline.
    const TPoint outside = CachePixel(-1, 15);
    EXPECT_TRUE(AlphaIs(b, outside.X, outside.Y, 0));
    feather->SetFeather(0);
    EXPECT_TRUE(AlphaIs(Render(4), inside.X, inside.Y, 255));
}

// --- position and bitmap -------------------------------------------------------------------

TEST(PositionMask, PaintsNothingItself)
{
    TdtpPositionMask p;
    EXPECT_EQ(p.Left(), 0.0f);
    EXPECT_EQ(p.Width(), 1.0f);
    EXPECT_EQ(p.Rotation(), frRotate0);
    const TByteMap src = Blank(6, 4, 200);
    const TByteMap a = Painted(p, src, {0, 0, 6, 4});
    p.SetFlipAlphaChannel(true);
    const TByteMap b = Painted(p, src, {0, 0, 6, 4});
    for (int32_t i = 0; i < 24; ++i) {
        EXPECT_EQ(a.Bits()[i], 0);
        EXPECT_EQ(b.Bits()[i], 255);
    }
}

namespace {

// A 2 x 1 image: black on the left, white on the right.
TBitmap32 BlackWhite()
{
    TBitmap32 b(2, 1);
    b.SetPixel(0, 0, Color32(0, 0, 0, 255));
    b.SetPixel(1, 0, Color32(255, 255, 255, 255));
    return b;
}

} // namespace

TEST(BitmapMask, WithoutImagePaintsNothingWhateverTheOutside)
{
    for (bool outside : {false, true})
        for (bool flip : {false, true}) {
            TdtpBitmapMask m;
            m.SetOutsideIsTransparent(outside);
            m.SetFlipAlphaChannel(flip);
            const TByteMap out = Painted(m, Blank(5, 3), {0, 0, 5, 3});
            for (int32_t i = 0; i < 15; ++i)
                ASSERT_EQ(out.Bits()[i], flip ? 255 : 0);
        }
}

TEST(BitmapMask, EdgesPlaceTheImageAndTheOutsideFollowsTheFlag)
{
    InitializeEngine();
    const TBitmap32 img = BlackWhite();
    for (bool outside : {false, true}) {
        SCOPED_TRACE(outside);
        TdtpBitmapMask m;
        m.Image()->LoadFromBitmap(&img, ".png");
        // Left 0.25 and Width 0.75 are the left and right edges: the middle half.
        m.SetBounds(0.25f, 0, 0.75f, 1);
        m.SetOutsideIsTransparent(outside);
        const TByteMap out = Painted(m, Blank(48, 3), {4, 0, 44, 3});
        const uint8_t o = outside ? 255 : 0;
        for (int32_t y = 0; y < 3; ++y) {
            EXPECT_EQ(out.Value(0, y), o);
            EXPECT_EQ(out.Value(13, y), o);   // just left of 4 + 10
            EXPECT_EQ(out.Value(14, y), 0);   // the image's black edge
            EXPECT_EQ(out.Value(33, y), 255); // its white edge, the last column
            EXPECT_EQ(out.Value(34, y), o);
            EXPECT_EQ(out.Value(47, y), o);
            EXPECT_LT(out.Value(20, y), out.Value(28, y));
        }
    }
}

TEST(BitmapMask, QuarterTurnsAndMirroredTargets)
{
    InitializeEngine();
    const TBitmap32 img = BlackWhite();
    TdtpBitmapMask m;
    m.Image()->LoadFromBitmap(&img, ".png");
    // Turned left, white goes up and black down.
    m.SetRotation(frRotate90);
    TByteMap out = Painted(m, Blank(4, 8), {0, 0, 4, 8});
    EXPECT_EQ(out.Value(1, 0), 255);
    EXPECT_EQ(out.Value(1, 7), 0);
    m.SetRotation(frRotate270);
    out = Painted(m, Blank(4, 8), {0, 0, 4, 8});
    EXPECT_EQ(out.Value(1, 0), 0);
    EXPECT_EQ(out.Value(1, 7), 255);
    m.SetRotation(frRotate180);
    out = Painted(m, Blank(8, 2), {0, 0, 8, 2});
    EXPECT_EQ(out.Value(0, 0), 255);
    EXPECT_EQ(out.Value(7, 1), 0);
    // Free rotation and unknown numbers do not turn.
    m.SetRotation(frRotateFree);
    out = Painted(m, Blank(8, 2), {0, 0, 8, 2});
    EXPECT_EQ(out.Value(0, 0), 0);
    // Right edge left of the left edge: the image shows mirrored.
    m.SetRotation(frRotate0);
    m.SetBounds(1, 0, 0, 1);
    out = Painted(m, Blank(8, 2), {0, 0, 8, 2});
    EXPECT_EQ(out.Value(0, 0), 255);
    EXPECT_EQ(out.Value(7, 0), 0);
    // Placements far outside the integer range paint nothing and do not fail.
    m.SetBounds(-1000, -1000, 1000, 1000);
    out = Painted(m, Blank(8, 2), {INT_MIN / 2, INT_MIN / 2, INT_MAX / 2, INT_MAX / 2});
    EXPECT_EQ(out.Width(), 8);
}

TEST(BitmapMask, XmlKeepsTheImageInsideTheMask)
{
    InitializeEngine();
    const TBitmap32 img = BlackWhite();
    TdtpBitmapMask m;
    m.Image()->LoadFromBitmap(&img, ".png");
    m.SetBounds(0.125f, 0.25f, 0.5f, 0.75f);
    m.SetRotation(frRotate180);
    m.SetOutsideIsTransparent(true);
    auto doc = CreateXmlDocument("Mask");
    m.SaveToXml(doc->Root());
    const TXmlNode* c = doc->Root()->FirstElement();
    std::vector<std::string> names;
    for (; c; c = c->NextSibling())
        if (c->IsElement()) names.emplace_back(c->NameUtf8());
    const std::vector<std::string> want = {
        "ClassName", "Enabled",  "FlipAlphaChannel",     "Operation", "Height", "Left", "Top",
        "Width",     "Rotation", "OutsideIsTransparent", "Image"};
    EXPECT_EQ(names, want);
    TdtpBitmapMask back;
    back.LoadFromXml(doc->Root());
    EXPECT_EQ(back.Left(), 0.125f);
    EXPECT_EQ(back.Height(), 0.75f);
    EXPECT_EQ(back.Rotation(), frRotate180);
    EXPECT_TRUE(back.OutsideIsTransparent());
    const TByteMap a = Painted(m, Blank(16, 8), {0, 0, 16, 8});
    const TByteMap b = Painted(back, Blank(16, 8), {0, 0, 16, 8});
    EXPECT_TRUE(std::equal(a.Bits(), a.Bits() + 128, b.Bits()));
    // A missing "Image" element (a damaged file) gives no image; absent values the defaults.
    auto bare = CreateXmlDocument("Mask");
    bare->Root()->WriteString("ClassName", "TdtpBitmapMask");
    TdtpBitmapMask none;
    none.Image()->LoadFromBitmap(&img, ".png");
    none.LoadFromXml(bare->Root());
    EXPECT_EQ(none.Width(), 1.0f);
    EXPECT_FALSE(none.OutsideIsTransparent());
    EXPECT_EQ(Painted(none, Blank(4, 4), {0, 0, 4, 4}).Value(3, 3), 0);
}

// --- polygon -------------------------------------------------------------------------------

TEST(PolygonMask, UnitShapes)
{
    TdtpPolygonMask m;
    EXPECT_EQ(m.Style(), psShape);
    EXPECT_EQ(m.Shape(), msEllipse);
    m.BuildPolygon();
    ASSERT_EQ(m.Points().size(), 1u);
    const ArrayOfFPoint& e = m.Points()[0];
    ASSERT_EQ(e.size(), 64u);
    EXPECT_EQ(e[0].X, 1.0f);
    EXPECT_EQ(e[0].Y, 0.5f);
    EXPECT_NEAR(e[16].X, 0.5f, 1e-6);
    EXPECT_NEAR(e[16].Y, 1.0f, 1e-6);
    EXPECT_NEAR(e[32].X, 0.0f, 1e-6);
    EXPECT_NEAR(e[48].Y, 0.0f, 1e-6);
    for (const TFloatPoint& p : e)
        EXPECT_NEAR(std::hypot(p.X - 0.5, p.Y - 0.5), 0.5, 1e-6);

    m.SetShape(msRoundRect);
    m.BuildPolygon();
    const ArrayOfFPoint& r = m.Points()[0];
    ASSERT_EQ(r.size(), 68u);
    EXPECT_NEAR(r[0].X, 0.0f, 1e-6);
    EXPECT_NEAR(r[0].Y, 0.2f, 1e-6);
    EXPECT_NEAR(r[16].X, 0.2f, 1e-6);
    EXPECT_NEAR(r[16].Y, 0.0f, 1e-6);
    EXPECT_NEAR(r[17].X, 0.8f, 1e-6);
    EXPECT_NEAR(r[33].X, 1.0f, 1e-6);
    EXPECT_NEAR(r[33].Y, 0.2f, 1e-6);
    EXPECT_NEAR(r[67].Y, 0.8f, 1e-6);

    m.SetShape(msStar);
    m.BuildPolygon();
    const ArrayOfFPoint& s = m.Points()[0];
    ASSERT_EQ(s.size(), 10u);
    EXPECT_NEAR(s[0].X, 0.5f, 1e-6); // the top tip
    EXPECT_NEAR(s[0].Y, 0.0f, 1e-6);
    EXPECT_NEAR(s[2].X, 1.0f, 1e-6); // the tip at -18 degrees
    EXPECT_NEAR(s[8].X, 0.0f, 1e-6); // the tip at 198 degrees
    float maxY = 0;
    for (const TFloatPoint& p : s)
        maxY = std::max(maxY, p.Y);
    EXPECT_NEAR(maxY, 1.0f, 1e-6);

    // The glyph styles and unknown shapes build nothing; a user polygon is left alone.
    m.SetShape(TdtpPolygonMaskShape(7));
    m.BuildPolygon();
    EXPECT_TRUE(m.Points().empty());
    m.SetShape(msEllipse);
    m.SetStyle(psGlyps);
    m.BuildPolygon();
    EXPECT_TRUE(m.Points().empty());
    m.SetStyle(psUser);
    m.AddPoint(0.1f, 0.2f);
    m.NewLine();
    m.AddPoint(0.3f, 0.4f);
    m.BuildPolygon();
    ASSERT_EQ(m.Points().size(), 2u);
    EXPECT_EQ(m.Points()[1][0].X, 0.3f);
}

TEST(PolygonMask, EllipseCoverage)
{
    TdtpPolygonMask m;
    const TByteMap out = Painted(m, Blank(200, 100), {0, 0, 200, 100});
    EXPECT_EQ(out.Value(100, 50), 255);
    EXPECT_EQ(out.Value(0, 0), 0);
    EXPECT_EQ(out.Value(199, 99), 0);
    double sum = 0;
    for (int32_t i = 0; i < 200 * 100; ++i)
        sum += out.Bits()[i] / 255.0;
    // A 64-gon inscribed in the ellipse covers a little less than pi / 4.
    EXPECT_NEAR(sum / (200.0 * 100.0), std::numbers::pi / 4, 0.005);
}

TEST(PolygonMask, WidthIsASizeAndTheGlyphStylesPaintNothing)
{
    TdtpPolygonMask m;
    m.SetStyle(psUser);
    for (const TFloatPoint p : {TFloatPoint{0, 0}, {1, 0}, {1, 1}, {0, 1}})
        m.AddPoint(p.X, p.Y);
    m.SetBounds(0.25f, 0, 0.5f, 1);
    // A 40 x 4 box at (4, 2) in a 48 x 8 map: the middle half is x = 14 .. 33.
    const TByteMap out = Painted(m, Blank(48, 8), {4, 2, 44, 6});
    for (int32_t x = 0; x < 48; ++x)
        for (int32_t y = 0; y < 8; ++y)
            ASSERT_EQ(out.Value(x, y), (x >= 14 && x < 34 && y >= 2 && y < 6) ? 255 : 0)
                << x << ", " << y;
    m.SetFlipAlphaChannel(true);
    EXPECT_EQ(Painted(m, Blank(48, 8), {4, 2, 44, 6}).Value(0, 0), 255);

    TdtpPolygonMask g;
    g.SetStyle(psGlyps);
    g.SetGlyphText("Ab");
    const TByteMap none = Painted(g, Blank(20, 20), {0, 0, 20, 20});
    for (int32_t i = 0; i < 400; ++i)
        ASSERT_EQ(none.Bits()[i], 0);
    // Huge and mirrored views are clipped to the map.
    TdtpPolygonMask big;
    const TByteMap clipped = Painted(big, Blank(20, 20), {INT_MAX / 2, 0, INT_MIN / 2, 20});
    EXPECT_EQ(clipped.Width(), 20);
}

TEST(PolygonMask, XmlRoundTripAndUserPolygonsLoadEmpty)
{
    TdtpPolygonMask m;
    m.SetStyle(psStretchedGlyphs);
    m.SetShape(msRoundRect);
    m.SetGlyphText(QString::fromUtf8("Zaż\xC3\xB3\xC5\x82\xC4\x87"));
    m.SetGlyphFontName("DejaVu Sans");
    m.SetGlyphFontStyles(fsBold | fsStrikeOut);
    m.SetBounds(0.1f, 0.2f, 0.3f, 0.4f);
    auto doc = CreateXmlDocument("Mask");
    m.SaveToXml(doc->Root());
    const TXmlNode* st = doc->Root()->NodeByName("GlyphFontStyle");
    ASSERT_NE(st, nullptr);
    EXPECT_TRUE(st->ReadBool("Bold", false));
    EXPECT_FALSE(st->ReadBool("Italic", true));
    EXPECT_TRUE(st->ReadBool("Strikeout", false));
    TdtpPolygonMask back;
    back.LoadFromXml(doc->Root());
    EXPECT_EQ(back.Style(), psStretchedGlyphs);
    EXPECT_EQ(back.Shape(), msRoundRect);
    EXPECT_EQ(back.GlyphText(), m.GlyphText());
    EXPECT_EQ(back.GlyphFontName(), "DejaVu Sans");
    EXPECT_EQ(back.GlyphFontStyles(), fsBold | fsStrikeOut);
    EXPECT_EQ(back.Top(), 0.2f);

    // An empty style set writes no element; a user polygon is not stored.
    TdtpPolygonMask user;
    user.SetStyle(psUser);
    user.AddPoint(0, 0);
    user.AddPoint(1, 0);
    user.AddPoint(0, 1);
    auto udoc = CreateXmlDocument("Mask");
    user.SaveToXml(udoc->Root());
    EXPECT_EQ(udoc->Root()->NodeByName("GlyphFontStyle"), nullptr);
    TdtpPolygonMask loaded;
    loaded.LoadFromXml(udoc->Root());
    EXPECT_EQ(loaded.Style(), psUser);
    const TByteMap empty = Painted(loaded, Blank(10, 10), {0, 0, 10, 10});
    EXPECT_EQ(empty.Value(1, 1), 0);
    loaded.AddPoint(0, 0);
    loaded.AddPoint(1, 0);
    loaded.AddPoint(0, 1);
    EXPECT_EQ(Painted(loaded, Blank(10, 10), {0, 0, 10, 10}).Value(1, 1), 255);
    // Absent elements read as 0 (a user polygon), not as the constructor's ellipse.
    auto bare = CreateXmlDocument("Mask");
    TdtpPolygonMask fromBare;
    fromBare.LoadFromXml(bare->Root());
    EXPECT_EQ(fromBare.Style(), psUser);
    EXPECT_EQ(fromBare.Height(), 1.0f);
}

using PolygonOnShape = TEffectFixture;

TEST_F(PolygonOnShape, EllipseCutsTheShapesCorners)
{
    auto* e = Add<TdtpMaskEffect>();
    e->MaskAdd(std::make_unique<TdtpPolygonMask>());
    const TBitmap32 b = Render(4);
    const TPoint centre = CachePixel(20, 10), corner = CachePixel(0.5f, 0.5f);
    EXPECT_TRUE(AlphaIs(b, centre.X, centre.Y, 255));
    EXPECT_TRUE(AlphaIs(b, corner.X, corner.Y, 0));
    // Colours are not touched.
    EXPECT_EQ(b.Pixel(corner.X, corner.Y) & 0xFFFFFF, shape->Color & 0xFFFFFF);
}

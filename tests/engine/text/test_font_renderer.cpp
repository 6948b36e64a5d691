// The font renderer on hand-made glyphs: extents with the black-box correction and spacing,
// caret positions (also through the visual order of right-to-left and joined text), glyph
// placements, underline and strike-out bars turning like the glyphs, the break-up of long
// edges, and the Arabic shaping table.
#include "OutlineTestUtil.h"

#include "engine/edit/dtpUndoText.h"
#include "engine/text/dtpFontRenderer.h"
#include "platform/gfx/Polygon32.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace plakora;
using namespace plakora::outlinetest;

namespace {

constexpr double kU = 65536.0;

struct TRendererFixture : ::testing::Test
{
    TdtpFontManager Manager;
    std::shared_ptr<TMockOutlineFont> Mock = BoxFont();
    void SetUp() override
    {
        // A letter reaching left of its pen, and boxes for Hebrew letters and a ligature.
        Mock->AddBox(u'j', 300, -100, -200, 300, 700);
        for (char16_t c : {char16_t(0x05D0), char16_t(0x05D1), char16_t(0xFEFB)})
            Mock->AddBox(c, 500, 0, 0, 500, 500);
        Manager.SetFaceResolver(
            [this](const QString&, uint8_t) -> std::shared_ptr<const TOutlineFont> {
                return Mock;
            });
    }
    TdtpFontRenderer Renderer(uint8_t Style = 0, double Height = 10)
    {
        TdtpFontRenderer r(Manager.FontByNameAndStyle(QStringLiteral("Mock"), Style, nullptr));
        r.SetFontHeight(Height);
        return r;
    }
};

std::vector<double> Positions(TdtpFontRenderer& R, const QString& Text)
{
    std::vector<TFloatPoint> p(size_t(Text.size()) + 1);
    R.GetCharacterPositions(Text, p.data());
    std::vector<double> x;
    for (const TFloatPoint& q : p)
        x.push_back(q.X);
    return x;
}

double LongestEdge(const TFixedContour& C)
{
    double longest = 0;
    for (size_t i = 0; i < C.size(); ++i) {
        const TFixedPoint& a = C[i];
        const TFixedPoint& b = C[(i + 1) % C.size()];
        longest = std::max(longest, std::hypot(double(b.X) - a.X, double(b.Y) - a.Y) / kU);
    }
    return longest;
}

} // namespace

TEST_F(TRendererFixture, ExtentsAndCaretPositions)
{
    struct Case
    {
        const char* text;
        bool correct;
        double spacing;
        double width;               // font units
        std::vector<double> carets; // font units
    };
    const Case cases[] = {
        {"A", false, 0, 700, {0, 700}},
        // One character measures to its ink: black-box left plus width.
        {"A", true, 0, 600, {0, 700}},
        // Ink left of the pen counts as 0, and the line starts where the ink does.
        {"j", true, 0, 300, {100, 400}},
        {"jA", true, 0, 100 + 300 + 600, {100, 400, 1100}},
        {"AAA", false, 0.1, 2100 + 200, {0, 800, 1600, 2400}},
        {"AAA", true, 0.1, 2000 + 200, {0, 800, 1600, 2400}},
        {"A A", true, 0, 700 + 300 + 600, {0, 700, 1000, 1700}},
        {"", true, 0, 0, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + (c.correct ? " corrected" : ""));
        TdtpFontRenderer r = Renderer();
        r.SetCorrectBlackBox(c.correct);
        r.SetCharacterSpacing(c.spacing);
        double w = -1, h = -1;
        r.TextExtent(QString::fromLatin1(c.text), w, h);
        EXPECT_NEAR(w, c.width / 100, 1e-9);
        EXPECT_NEAR(h, 10.0, 1e-9);
        EXPECT_NEAR(r.Ascent(), 8.0, 1e-9);
        const std::vector<double> x = Positions(r, QString::fromLatin1(c.text));
        ASSERT_EQ(x.size(), c.carets.size());
        for (size_t i = 0; i < x.size(); ++i)
            EXPECT_NEAR(x[i], c.carets[i] / 100, 1e-5) << i;
    }
}

TEST_F(TRendererFixture, CaretsFollowTheVisualOrder)
{
    struct Case
    {
        const char16_t* text;
        std::vector<double> carets; // font units
    };
    const Case cases[] = {
        // Drawn right to left: the caret before the first letter stands at the right.
        {u"\u05D0\u05D1", {1000, 500, 0}},
        // A Hebrew word after Latin ones: its carets run back from its right end.
        {u"ab \u05D0\u05D1", {0, 500, 1000, 2300, 1800, 1300}},
        // Lam and alef are one glyph; the caret between them stands in its middle.
        {u"\u0644\u0627", {500, 250, 0}},
    };
    for (const Case& c : cases) {
        const QString text = QString::fromUtf16(c.text);
        SCOPED_TRACE(text.toStdString());
        TdtpFontRenderer r = Renderer();
        const std::vector<double> x = Positions(r, text);
        ASSERT_EQ(x.size(), c.carets.size());
        for (size_t i = 0; i < x.size(); ++i)
            EXPECT_NEAR(x[i], c.carets[i] / 100, 1e-5) << i;
        // The extent is that of the drawn glyphs.
        double w = 0, h = 0;
        r.TextExtent(text, w, h);
        EXPECT_NEAR(w, *std::max_element(c.carets.begin(), c.carets.end()) / 100, 1e-9);
    }
}

TEST_F(TRendererFixture, OutlinesArePlacedWithSpacingAndPlacements)
{
    TdtpFontRenderer r = Renderer();
    r.SetCharacterSpacing(0.1);
    TdtpGlyphPlacementList places;
    r.SetGlyphPlacement(&places);
    TFixedPolygon poly;
    // Two target units per font-height unit, the baseline at (3, 20).
    r.TextToPolygon(3, 20, 2, u"A A", poly);
    ASSERT_EQ(places.size(), 3u);
    ASSERT_EQ(poly.size(), 2u);
    const double k = 2 * 10 / 1000.0; // target units per font unit
    const double pens[] = {0, 800, 1200};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const double left = 3 + pens[i] * k;
        EXPECT_NEAR(places[i].Left / kU, left, 1e-4);
        EXPECT_NEAR(places[i].Right / kU, left + (i == 1 ? 0 : 600 * k), 1e-4);
    }
    EXPECT_EQ(places[0].PolygonIndex, 0);
    EXPECT_EQ(places[0].PolygonCount, 1);
    EXPECT_EQ(places[1].PolygonCount, 0); // the space has no ink
    EXPECT_EQ(places[2].PolygonIndex, 1);
    // The box from 200 below to 400 above the baseline, Y down.
    const TFixedContour want{Fx(3, 20 + 200 * k), Fx(3, 20 - 400 * k),
                             Fx(3 + 600 * k, 20 - 400 * k), Fx(3 + 600 * k, 20 + 200 * k)};
    ASSERT_EQ(poly[0].size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(poly[0][i].X, want[i].X, 1);
        EXPECT_NEAR(poly[0][i].Y, want[i].Y, 1);
    }
    // A second call adds to the polygon and starts the placements anew.
    r.TextToPolygon(0, 0, 1, u"A", poly);
    EXPECT_EQ(poly.size(), 3u);
    EXPECT_EQ(places.size(), 1u);
    EXPECT_EQ(places[0].PolygonIndex, 2);
}

TEST_F(TRendererFixture, UnderlineAndStrikeOutBarsTurnLikeTheGlyphsAndFillSolid)
{
    for (uint8_t style :
         {uint8_t(fsUnderline), uint8_t(fsStrikeOut), uint8_t(fsUnderline | fsStrikeOut)}) {
        SCOPED_TRACE(int(style));
        TdtpFontRenderer r = Renderer(style);
        TdtpGlyphPlacementList places;
        r.SetGlyphPlacement(&places);
        TFixedPolygon poly;
        // The line starts with a blank, whose winding is unknown: the first glyph's counts.
        r.TextToPolygon(0, 50, 10, u" AjA ", poly);
        const int32_t bars = (style & fsUnderline ? 1 : 0) + (style & fsStrikeOut ? 1 : 0);
        ASSERT_EQ(places.size(), 5u);
        EXPECT_EQ(places[0].PolygonCount, bars);
        EXPECT_EQ(places[1].PolygonCount, 1 + bars);
        EXPECT_EQ(int32_t(poly.size()), 3 + 5 * bars);
        const TFixedPolygon glyph{poly[size_t(places[1].PolygonIndex)]};
        const TdtpWindingDirectionType turn = DetectPolygonWinding(&glyph);
        ASSERT_NE(turn, wdNotSet);
        for (const TdtpGlyphPlacement& p : places)
            for (int32_t c = p.PolygonCount - bars; c < p.PolygonCount; ++c) {
                const TFixedPolygon bar{poly[size_t(p.PolygonIndex + c)]};
                EXPECT_EQ(bar.front().size(), 4u);
                EXPECT_EQ(DetectPolygonWinding(&bar), turn);
            }
        // Filled by the winding rule, the bars run without a gap under and over the glyphs.
        TArrayOfArrayOfFloatPoint pts;
        for (const TFixedContour& c : poly) {
            pts.emplace_back();
            for (const TFixedPoint& p : c)
                pts.back().push_back({float(p.X / kU), float(p.Y / kU)});
        }
        TPolygon32 fill;
        fill.SetFillMode(pfWinding);
        fill.SetPoints(pts);
        TBitmap32 b(280, 100);
        b.Clear(0);
        fill.DrawFill(b, 0xFF000000u);
        const double unit = 10 * 10 / 1000.0; // pixels per font unit
        std::vector<int32_t> rows;
        if (style & fsUnderline) rows.push_back(int32_t(50 + (200 - 67) * unit));
        if (style & fsStrikeOut) rows.push_back(int32_t(50 + (-400 + 227) * unit));
        const int32_t right = int32_t((300 + 700 + 300 + 700 + 300) * unit) - 1;
        for (int32_t y : rows)
            for (int32_t x = 1; x < right; ++x)
                ASSERT_EQ(b.Pixel(x, y) >> 24, 255u) << x << "," << y;
    }
}

TEST_F(TRendererFixture, BreakupKeepsEdgesShortButNotTheBars)
{
    TdtpFontRenderer r = Renderer(fsUnderline, 100);
    r.SetBreakupLength(1);
    TFixedPolygon poly;
    r.TextToPolygon(0, 80, 1, u"A", poly);
    ASSERT_EQ(poly.size(), 2u);
    // The box's sides are 60 mm long: about 240 pieces of a millimetre.
    EXPECT_GE(poly[0].size(), 236u);
    EXPECT_LE(LongestEdge(poly[0]), 1.5);
    EXPECT_EQ(poly[1].size(), 4u);
    // Without break-up the box keeps its four corners.
    r.SetBreakupLength(0);
    poly.clear();
    r.TextToPolygon(0, 80, 1, u"A", poly);
    EXPECT_EQ(poly[0].size(), 4u);
    EXPECT_NEAR(LongestEdge(poly[0]), 60.0, 1e-3);
    // A break-up far below the outline's size cuts each edge into a bounded number of pieces.
    r.SetBreakupLength(1e-4);
    poly.clear();
    r.TextToPolygon(0, 80, 1, u"A", poly);
    EXPECT_GT(poly[0].size(), 1000u);
    EXPECT_LE(poly[0].size(), size_t(4 * TdtpFontRenderer::MaxPiecesPerEdge));
}

TEST(ArabicShaping, PresentationFormsAndLigatures)
{
    const auto& rows = ArabicFormRows();
    EXPECT_EQ(rows.size(), 79u);
    struct Row
    {
        char16_t base, isolated, final, initial, medial;
    };
    for (const Row& w :
         {Row{0x0621, 0xFE80, 0, 0, 0}, Row{0x0627, 0xFE8D, 0xFE8E, 0, 0},
          Row{0x0628, 0xFE8F, 0xFE90, 0xFE91, 0xFE92}, Row{0x0644, 0xFEDD, 0xFEDE, 0xFEDF, 0xFEE0},
          Row{0x06CC, 0xFBFC, 0xFBFD, 0xFBFE, 0xFBFF}, Row{0xFEFB, 0xFEFB, 0xFEFC, 0, 0},
          Row{0x0640, 0x0640, 0, 0, 0}}) {
        SCOPED_TRACE(int(w.base));
        const TArabicFormRow* r = ArabicFormRow(w.base);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->Isolated, w.isolated);
        EXPECT_EQ(r->Final, w.final);
        EXPECT_EQ(r->Initial, w.initial);
        EXPECT_EQ(r->Medial, w.medial);
    }
    EXPECT_EQ(ArabicFormRow(0x064B), nullptr); // a vowel sign has no forms
    // Every row's forms are distinct presentation forms or none; right-joining letters have
    // no initial or medial form.
    for (const TArabicFormRow& r : rows) {
        EXPECT_NE(r.Isolated, 0) << int(r.Base);
        EXPECT_EQ(r.Initial == 0, r.Medial == 0) << int(r.Base);
    }

    struct Case
    {
        const char16_t* text;
        const char16_t* visual;
        std::vector<int32_t> count;
    };
    const Case cases[] = {
        {u"\u0644\u0627", u"\uFEFB", {2}},
        {u"\u0644\u0623", u"\uFEF7", {2}},
        {u"\u0644\u0625", u"\uFEF9", {2}},
        {u"\u0644\u0622", u"\uFEF5", {2}},
        // After a joining letter the ligature takes its final form.
        {u"\u0628\u0644\u0627", u"\uFEFC\uFE91", {2, 1}},
        {u"\u0628", u"\uFE8F", {1}},
        {u"\u0628\u0628\u0628", u"\uFE90\uFE92\uFE91", {1, 1, 1}},
        // A right-joining letter after a dual-joining one; and before one, which stays alone.
        {u"\u0628\u0627", u"\uFE8E\uFE91", {1, 1}},
        {u"\u0627\u0628", u"\uFE8F\uFE8D", {1, 1}},
        {u"abc", u"abc", {1, 1, 1}},
        {u"a \u0628", u"a \uFE8F", {1, 1, 1}},
        // Brackets in a right-to-left run are shown mirrored.
        {u"\u0628(\u0628)", u"(\uFE8F)\uFE8F", {1, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.text).toStdString());
        TdtpShapedText run;
        TdtpFontRenderer::ShapeText(QString::fromUtf16(c.text), run);
        EXPECT_EQ(run.Visual, QString::fromUtf16(c.visual));
        EXPECT_EQ(run.Count, c.count);
        EXPECT_EQ(TdtpFontRenderer::reorder(QString::fromUtf16(c.text)), run.Visual);
    }
}

TEST_F(TRendererFixture, ALigatureGivesOnePlacementForTwoCharacters)
{
    TdtpFontRenderer r = Renderer();
    TdtpGlyphPlacementList places;
    r.SetGlyphPlacement(&places);
    TFixedPolygon poly;
    r.TextToPolygon(0, 0, 1, u"\u0644\u0627", poly);
    EXPECT_EQ(places.size(), 1u);
    EXPECT_EQ(poly.size(), 1u);
}

TEST_F(TRendererFixture, ALaidOutLinePlacesWhatTextToPolygonPlaces)
{
    struct TCase
    {
        const char16_t* Text;
        uint8_t Style;
        double Spacing;
        double Breakup;
        bool BlackBox;
    };
    const TCase cases[] = {
        {u"jAb Az", 0, 0, 0, true},
        {u" AjA ", uint8_t(fsUnderline | fsStrikeOut), 0.1, 0, false},
        {u"jab", uint8_t(fsUnderline), 0, 0.5, true},
        {u"\u05D0\u05D1 Ab \u05D0", 0, -0.05, 0, true},
        {u"", uint8_t(fsStrikeOut), 0, 0, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.Text).toStdString());
        TdtpFontRenderer r = Renderer(c.Style);
        r.SetCharacterSpacing(c.Spacing);
        r.SetBreakupLength(c.Breakup);
        r.SetCorrectBlackBox(c.BlackBox);
        TdtpGlyphPlacementList wantPlaces;
        r.SetGlyphPlacement(&wantPlaces);
        TFixedPolygon want;
        r.TextToPolygon(3, 20, 2, c.Text, want);
        r.SetGlyphPlacement(nullptr);
        const TdtpLaidOutLine line = r.LayOutLine(c.Text);
        // The line keeps its own glyphs while the renderer lays out another text and the font
        // makes many more glyphs (its list grows past its room).
        TFixedPolygon other;
        r.TextToPolygon(0, 0, 1, u"ZZZ", other);
        for (char16_t k = 0x100; k < 0x500; ++k)
            r.Font()->GetGlyph(k);
        TdtpGlyphPlacementList places;
        TFixedPolygon got{TFixedContour{Fx(1, 1)}};
        line.ToPolygon(3, 20, 2, got, &places);
        // Added after what the polygon held.
        ASSERT_EQ(got.size(), want.size() + 1);
        EXPECT_EQ(got.front(), TFixedContour{Fx(1, 1)});
        for (size_t i = 0; i < want.size(); ++i)
            EXPECT_EQ(got[i + 1], want[i]) << i;
        ASSERT_EQ(places.size(), wantPlaces.size());
        for (size_t i = 0; i < places.size(); ++i) {
            EXPECT_EQ(places[i].Left, wantPlaces[i].Left);
            EXPECT_EQ(places[i].Right, wantPlaces[i].Right);
            EXPECT_EQ(places[i].PolygonIndex, wantPlaces[i].PolygonIndex + 1);
            EXPECT_EQ(places[i].PolygonCount, wantPlaces[i].PolygonCount);
        }
        // Without break-up the points are counted before they are placed.
        if (c.Breakup == 0) {
            size_t points = 0;
            for (const TFixedContour& k : want)
                points += k.size();
            EXPECT_EQ(line.PointCount(), points);
        }
    }
}

// The outline texts on hand-made box glyphs: the polygon text's size, outline pen and line
// advances of the memo; the fixed-point transform; the curved text's arcs (rigid glyphs and
// bent points, both directions, flat and damaged angles) and its box; the wavy text's waves;
// the projective text's corners, drags with their undo, font height, resizing, handles, the
// bilinear map and degenerate corners; XML, undo replay and registration.
#include "OutlineTestUtil.h"
#include "TextTestUtil.h"

#include "XmlDocument.h"
#include "engine/edit/dtpHandles.h"
#include "engine/text/dtpProjectiveText.h"
#include "platform/gfx/WorkerPool.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace plakora;
using namespace plakora::outlinetest;
using plakora::texttest::InkBox;

namespace {

constexpr double kU = 65536.0;
constexpr double kPi = 3.14159265358979323846;

struct TOutlineTexts : ::testing::Test
{
    std::unique_ptr<TdtpDocument> Doc;
    void SetUp() override
    {
        InitText();
        Doc = std::make_unique<TdtpDocument>();
        UseFonts(*Doc, {{QStringLiteral("Mock"), BoxFont()}});
    }
    // Height 0 keeps the class's own font height.
    template <class T> T* Add(const QString& Text, float Height = 10)
    {
        auto s = std::make_unique<T>();
        T* raw = s.get();
        Doc->ShapeAdd(std::move(s));
        Doc->DisableUndo();
        raw->SetFontName(QStringLiteral("Mock"));
        if (Height > 0) raw->SetFontHeight(Height);
        raw->SetDocLeft(10);
        raw->SetDocTop(10);
        raw->SetText(Text);
        Doc->EnableUndo();
        return raw;
    }
};

TBitmap32 Render(TdtpShape& s, double Dpm, float Margin = 2)
{
    TBitmap32 b;
    const float w = s.DocWidth() + 2 * Margin, h = s.DocHeight() + 2 * Margin;
    b.SetSize(int32_t(std::ceil(w * Dpm)), int32_t(std::ceil(h * Dpm)));
    b.Clear(0);
    TDeviceContext ctx;
    ctx.ActualDpm = ctx.CacheDpm = float(Dpm);
    s.PaintToBitmap(
        b, {-Margin, -Margin, float(b.Width() / Dpm) - Margin, float(b.Height() / Dpm) - Margin},
        ctx);
    return b;
}

struct TCentre
{
    double X, Y;
};

TCentre CentreOf(const TFixedContour& C)
{
    double x = 0, y = 0;
    for (const TFixedPoint& p : C) {
        x += p.X / kU;
        y += p.Y / kU;
    }
    return {x / double(C.size()), y / double(C.size())};
}

double Diameter(const TFixedContour& C)
{
    double d = 0;
    for (const TFixedPoint& a : C)
        for (const TFixedPoint& b : C)
            d = std::max(d, std::hypot(double(a.X) - b.X, double(a.Y) - b.Y) / kU);
    return d;
}

// A projective text whose working outline a test can set.
class TProbeProjective : public TdtpProjectiveText
{
public:
    TFixedPolygon& Outline() { return FPoly; }
};

} // namespace

// --- polygon text and memo -----------------------------------------------------------------

TEST_F(TOutlineTexts, PolygonTextMeasuresItsInkAndStrokesItsOutlineOutside)
{
    auto* t = Add<TdtpPolygonText>(QStringLiteral("AB"));
    ASSERT_TRUE(t->Font());
    // Measured to the last glyph's ink: 700 + 600 units at 10 mm per 1000.
    EXPECT_NEAR(t->DocWidth(), 13.0, 1e-5);
    EXPECT_NEAR(t->DocHeight(), 10.0, 1e-5);
    EXPECT_NEAR(t->GetLineAdvance(), 10.0, 1e-5);
    const double dpm = 300 / 25.4;
    const auto plain = InkBox(Render(*t, dpm), 127);
    ASSERT_FALSE(plain.Empty());
    // The glyph boxes: 6 mm high from 2 mm below the baseline (8 mm below the top).
    EXPECT_NEAR((plain.Bottom + 1 - plain.Top) / dpm, 6.0, 2 / dpm);
    // A 1 mm outline is stroked with a pen of Round(11.81) = 12 pixels, half of it outside.
    t->SetFontUseOutline(true);
    t->SetFontOutlineWidth(1);
    const auto outlined = InkBox(Render(*t, dpm), 127);
    EXPECT_NEAR(plain.Left - outlined.Left, 6, 1);
    EXPECT_NEAR(outlined.Right - plain.Right, 6, 1);
    EXPECT_NEAR(plain.Top - outlined.Top, 6, 1);
}

TEST_F(TOutlineTexts, PolygonMemoLineAdvances)
{
    auto* m = Add<TdtpPolygonMemo>(QStringLiteral("AB"));
    m->SetLineHeight(2);
    // One line is as high as the font's line whatever the line height says.
    EXPECT_NEAR(m->GetLineAdvance(), 10.0, 1e-5);
    EXPECT_NEAR(m->DocHeight(), 10.0, 1e-5);
    m->SetText(QStringLiteral("AB\r\nA"));
    ASSERT_EQ(m->SpanCount(), 2);
    EXPECT_NEAR(m->GetLineAdvance(), 20.0, 1e-5);
    EXPECT_NEAR(m->DocHeight(), 40.0, 1e-5);
    EXPECT_NEAR(m->Spans(1)->Top(), 20.0, 1e-5);
    // Enter breaks the line in the memo.
    EXPECT_FALSE(m->MustCache());
}

namespace {

// Lines of the memo of the worker tests: each brings characters of its own (Latin, Polish,
// Greek and Cyrillic letters, digits), so that the font makes glyphs between the lines
// already queued; an Arabic line, empty lines within and an empty last line.
QString WorkerMemoText()
{
    const QString words = QStringLiteral("Anna Nowak, Plakora Print & Design, ul. Polna 12/4 ");
    const QString polish = QStringLiteral("ąćęłńóśźżĄĆĘŁŃÓŚŹŻ");
    QStringList lines;
    for (int i = 0; i < 27; ++i) {
        QString line = words.mid(i % 17) + polish.mid(i % 18, 2);
        for (int k = 0; k < 3; ++k) {
            line += QChar(char16_t(0x0410 + 3 * i + k));        // Cyrillic
            line += QChar(char16_t(0x03B1 + (i + 7 * k) % 25)); // Greek
        }
        line += QString::number(100 * i + 7);
        lines << line;
        if (i == 11) lines << QString();
        if (i == 19) lines << QStringLiteral("\u0644\u0627 \u0628\u064A\u062A \u0645\u0646");
    }
    lines << QString();
    return lines.join(QStringLiteral("\r\n"));
}

} // namespace

// The memo painted on one worker into a bitmap of its own (each line placed and filled in
// turn) and on several (the lines laid out in turn, placed and filled over the workers a group
// at a time) gives the same pixels: into a bitmap of its own and one that defers already, in a
// new document and painted again; plain, and with bars, spacing and an outline.
TEST_F(TOutlineTexts, PolygonMemoPaintsTheSamePixelsOnEveryWorkerCount)
{
    struct TCase
    {
        const char* Name;
        TFontStyles Style;
        float Spacing;
        float Outline; // mm; 0 for none
        bool Deferring;
    };
    const TCase cases[] = {
        {"plain", 0, 0, 0, false},
        {"bars, spacing, outline", TFontStyles(fsUnderline | fsStrikeOut), 0.05f, 0.1f, false},
        {"into a deferring bitmap", TFontStyles(fsUnderline), 0, 0.1f, true},
    };
    const double dpm = 150 / 25.4;
    const int32_t all = std::max(ProcessorCount(), 8);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Per worker count, two paints of a memo in a new document; the very first, on one
        // worker and without a queue, is the serial reference.
        std::vector<TBitmap32> paints;
        std::vector<std::pair<int32_t, int32_t>> bands; // the rows of each line with text
        for (int32_t workers : {1, 3, all}) {
            SCOPED_TRACE(workers);
            TdtpDocument doc;
            auto owned = std::make_unique<TdtpPolygonMemo>();
            TdtpPolygonMemo* m = owned.get();
            doc.ShapeAdd(std::move(owned));
            doc.DisableUndo();
            m->SetFontName(QStringLiteral("DejaVu Sans"));
            m->SetFontHeight(3);
            m->SetFontStyle(c.Style);
            m->SetCharacterSpacing(c.Spacing);
            m->SetFontUseOutline(c.Outline > 0);
            m->SetFontOutlineWidth(c.Outline);
            m->SetFontOutlineColor(TColor(0x20C0F0));
            m->SetFontColor(TColor(0x402010));
            m->SetText(WorkerMemoText());
            ASSERT_GT(m->SpanCount(), 25);
            for (int32_t i = 0; paints.empty() && i < m->SpanCount(); ++i)
                if (!m->Spans(i)->GetText().isEmpty())
                    bands.emplace_back(
                        int32_t(std::floor(m->Spans(i)->Top() * dpm)),
                        int32_t(std::ceil((m->Spans(i)->Top() + m->GetLineAdvance()) * dpm)));
            TBitmap32 b(int32_t(std::ceil(m->DocWidth() * dpm)),
                        int32_t(std::ceil(m->DocHeight() * dpm)));
            TDeviceContext ctx;
            ctx.ActualDpm = ctx.CacheDpm = float(dpm);
            const TFloatRect r{0, 0, float(b.Width() / dpm), float(b.Height() / dpm)};
            TWorkerPool::Global().SetWorkerLimit(workers);
            for (int k = 0; k < 2; ++k) {
                b.Clear(0);
                {
                    TDeferredDrawing deferred(b, c.Deferring && !paints.empty());
                    m->PaintShapeTo(b, r, ctx, true);
                    deferred.Run();
                }
                paints.push_back(b);
            }
            TWorkerPool::Global().SetWorkerLimit(0);
        }
        // The one-worker paint has ink on the rows of every line with text.
        const TBitmap32& serial = paints.front();
        for (const auto& [top, bottom] : bands) {
            bool ink = false;
            for (int32_t y = top; y < bottom && !ink; ++y)
                for (int32_t x = 0; x < serial.Width() && !ink; ++x)
                    ink = (serial.Pixel(x, y) >> 24) > 127;
            EXPECT_TRUE(ink) << "line at rows " << top << " to " << bottom;
        }
        EXPECT_GT(bands.size(), 25u);
        for (size_t i = 1; i < paints.size(); ++i) {
            SCOPED_TRACE(i);
            ASSERT_EQ(paints[i].Width(), serial.Width());
            ASSERT_EQ(paints[i].Height(), serial.Height());
            EXPECT_EQ(0, std::memcmp(paints[i].Bits(), serial.Bits(),
                                     size_t(serial.Width()) * serial.Height() * 4));
        }
    }
}

// --- the fixed-point transform -------------------------------------------------------------

TEST(FixedTransform, RotationsTranslationsAndTheirOrder)
{
    struct Case
    {
        double cx, cy, degrees, x, y;
    };
    const Case cases[] = {{0, 0, 90, 1, 0},  {1, 1, 90, 2, 1},  {1, 1, -90, 2, 1},
                          {5, -3, 30, 7, 2}, {0, 0, 180, 3, 4}, {-2, 8, 12.5, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.degrees);
        TFixedTransform t;
        const double a = c.degrees * kPi / 180;
        t.Rotate(Fx(c.cx, 0).X, Fx(0, c.cy).Y, a);
        const TFixedPoint p = t.TransformPoint(Fx(c.x, c.y));
        // R·(P − C) + C with R = [cos sin; −sin cos].
        const double dx = c.x - c.cx, dy = c.y - c.cy;
        EXPECT_NEAR(p.X / kU, std::cos(a) * dx + std::sin(a) * dy + c.cx, 4e-4);
        EXPECT_NEAR(p.Y / kU, -std::sin(a) * dx + std::cos(a) * dy + c.cy, 4e-4);
    }
    // Each operation applies after those before it.
    TFixedTransform tr;
    tr.Translate(Fx(1, 0).X, 0);
    tr.Rotate(0, 0, kPi / 2);
    EXPECT_EQ(tr.TransformPoint(Fx(0, 0)), Fx(0, -1));
    TFixedTransform rt;
    rt.Rotate(0, 0, kPi / 2);
    rt.Translate(Fx(1, 0).X, 0);
    EXPECT_EQ(rt.TransformPoint(Fx(0, 0)), Fx(1, 0));
    // Far beyond the 16.16 range the results saturate.
    TFixedTransform big;
    big.Translate(INT32_MAX, INT32_MIN);
    big.Translate(INT32_MAX, INT32_MIN);
    EXPECT_EQ(big.TransformPoint(Fx(1000, -1000)), (TFixedPoint{INT32_MAX, INT32_MIN}));
}

// --- curved text ---------------------------------------------------------------------------

TEST_F(TOutlineTexts, CurvedTextTurnsRigidGlyphsOntoTheArc)
{
    auto* c = Add<TdtpCurvedText>(QStringLiteral("AAAAA"));
    EXPECT_EQ(c->TransformMethod(), tmGlyphs);
    EXPECT_TRUE(c->BreakupPolygon());
    c->SetScaleToTransform(false);
    for (float angle : {90.0f, -90.0f, 40.0f, -25.0f}) {
        SCOPED_TRACE(angle);
        c->SetCurveAngle(angle);
        const double w = c->PolyWidth(), h = c->PolyHeight();
        ASSERT_NEAR(w, (4 * 700 + 600) / 100.0, 1e-6);
        const double r = w * 180 / (angle * 2 * kPi);
        // The glyphs turn about the point 70 % (30 % for a downward arc) down the line, where
        // the box centres of these glyphs lie 0.4 line heights lower.
        const double e = angle > 0 ? 0 : 0.4 * h;
        const auto& places = c->GlyphPlacements();
        ASSERT_EQ(places.size(), 5u);
        for (const TdtpGlyphPlacement& g : places) {
            const TFixedContour& box = c->Poly()[size_t(g.PolygonIndex)];
            const double cx = (g.Left + g.Right) / 2 / kU;
            const double phi = -(cx - w / 2) / r;
            const TCentre m = CentreOf(box);
            EXPECT_NEAR(m.X, -(r - e) * std::sin(phi), 2e-3);
            EXPECT_NEAR(m.Y, -(r - e) * std::cos(phi), 2e-3);
            // Undistorted: the box's diagonal keeps its length.
            EXPECT_NEAR(Diameter(box), 6 * std::sqrt(2.0), 2e-3);
        }
    }
    // 90 degrees: a half circle of radius W / pi above the centre; the first and last glyphs
    // lean outwards.
    c->SetCurveAngle(90);
    const double w = c->PolyWidth();
    const TCentre first = CentreOf(c->Poly()[0]), last = CentreOf(c->Poly()[4]);
    EXPECT_NEAR(std::hypot(first.X, first.Y), w / kPi, 2e-3);
    EXPECT_LT(first.X, 0);
    EXPECT_GT(last.X, 0);
    EXPECT_NEAR(first.Y, last.Y, 1e-3);
    EXPECT_LT(CentreOf(c->Poly()[2]).Y, first.Y);
}

TEST_F(TOutlineTexts, CurvedTextBendsPointsOutsideOrBelowTheCircle)
{
    auto* straight = Add<TdtpCurvedText>(QStringLiteral("AAAA"));
    straight->SetTransformMethod(tmPoints);
    straight->SetScaleToTransform(false);
    straight->TextChanged();
    const TFixedPolygon flat = straight->Poly();
    ASSERT_EQ(flat.size(), 4u);
    auto* c = Add<TdtpCurvedText>(QStringLiteral("AAAA"));
    c->SetTransformMethod(tmPoints);
    c->SetScaleToTransform(false);
    c->TextChanged();
    EXPECT_TRUE(c->BreakupPolygon());
    EXPECT_EQ(c->Poly(), flat);
    const double w = c->PolyWidth(), h = c->PolyHeight();
    for (float angle : {90.0f, -90.0f, 30.0f}) {
        SCOPED_TRACE(angle);
        c->SetCurveAngle(angle);
        ASSERT_EQ(c->Poly().size(), flat.size());
        const double r = std::fabs(w * 180 / (angle * 2 * kPi));
        for (size_t k = 0; k < flat.size(); ++k) {
            ASSERT_EQ(c->Poly()[k].size(), flat[k].size());
            for (size_t i = 0; i < flat[k].size(); ++i) {
                const double x = flat[k][i].X / kU - w / 2, y = flat[k][i].Y / kU;
                const TFixedPoint& p = c->Poly()[k][i];
                // Upwards the line's bottom lies on the circle and the text stands outside
                // it; downwards the line's top does and the text hangs below.
                const double radius = angle > 0 ? r + (h - y) : r + y;
                EXPECT_NEAR(std::hypot(p.X / kU, p.Y / kU), radius, 2e-3);
                EXPECT_NEAR(std::atan2(p.X / kU, angle > 0 ? -p.Y / kU : p.Y / kU), x / r, 1e-4);
            }
        }
    }
    // Glyphs bent by points are wider outside the arc than inside: the second box's top
    // corners (7, 4) and (13, 4) against its bottom ones (7, 10) and (13, 10).
    c->SetCurveAngle(60);
    const TFixedContour& fb = flat[1];
    auto bent = [&](double x, double y) {
        const auto it = std::find(fb.begin(), fb.end(), Fx(x, y));
        EXPECT_NE(it, fb.end());
        const TFixedPoint q = c->Poly()[1][size_t(it - fb.begin())];
        return std::pair{q.X / kU, q.Y / kU};
    };
    auto apart = [](std::pair<double, double> a, std::pair<double, double> b) {
        return std::hypot(a.first - b.first, a.second - b.second);
    };
    EXPECT_GT(apart(bent(7, 4), bent(13, 4)), apart(bent(7, 10), bent(13, 10)) + 0.5);
    // A flat arc (a radius beyond the fixed range), no angle and damaged angles leave the
    // line straight or the angle as it was.
    for (float angle : {0.0f, 1e-6f}) {
        c->SetCurveAngle(angle);
        EXPECT_EQ(c->Poly(), flat);
    }
    c->SetCurveAngle(45);
    c->SetCurveAngle(std::nanf(""));
    EXPECT_EQ(c->CurveAngle(), 45.0f);
    c->SetCurveAngle(1e9f);
    EXPECT_EQ(c->CurveAngle(), TdtpCurvedText::MaxCurveAngle);
}

TEST_F(TOutlineTexts, CurvedTextBoxFitsTheBentOutline)
{
    auto* c = Add<TdtpCurvedText>(QStringLiteral("AAAAAA"));
    const float straightWidth = c->DocWidth();
    c->SetCurveAngle(80);
    ASSERT_FALSE(c->Poly().empty());
    int64_t minX = INT64_MAX, minY = INT64_MAX, maxX = INT64_MIN, maxY = INT64_MIN;
    for (const TFixedContour& k : c->Poly())
        for (const TFixedPoint& p : k) {
            minX = std::min<int64_t>(minX, p.X);
            minY = std::min<int64_t>(minY, p.Y);
            maxX = std::max<int64_t>(maxX, p.X);
            maxY = std::max<int64_t>(maxY, p.Y);
        }
    EXPECT_EQ(minX, 0);
    EXPECT_EQ(minY, 0);
    EXPECT_NEAR(c->DocWidth(), maxX / kU, 1e-4);
    EXPECT_NEAR(c->DocHeight(), maxY / kU, 1e-4);
    EXPECT_LT(c->DocWidth(), straightWidth);
    EXPECT_GT(c->DocHeight(), 10.0f);
    // The bent text is drawn inside its box.
    const double dpm = 8;
    const auto ink = InkBox(Render(*c, dpm, 2), 127);
    ASSERT_FALSE(ink.Empty());
    EXPECT_NEAR(ink.Left / dpm - 2, 0, 0.3);
    EXPECT_NEAR((ink.Right + 1) / dpm - 2, c->DocWidth(), 0.3);
    // An empty text keeps the width of a "W".
    c->SetText(QString());
    EXPECT_NEAR(c->DocWidth(), 6.0, 1e-4);
}

// --- wavy text -----------------------------------------------------------------------------

TEST_F(TOutlineTexts, WavyTextMovesPointsBySineWaves)
{
    auto* flatText = Add<TdtpWavyText>(QStringLiteral("AAAAAA"));
    flatText->SetScaleToTransform(false);
    flatText->TextChanged();
    const TFixedPolygon flat = flatText->Poly();
    auto* wv = Add<TdtpWavyText>(QStringLiteral("AAAAAA"));
    wv->SetScaleToTransform(false);
    wv->TextChanged();
    const int32_t undos = Doc->UndoCount();
    struct Case
    {
        float xLength, xAmp, xShift, yLength, yAmp;
        bool moves;
    };
    const Case cases[] = {{20, 2, 0, 0, 0, true},    {20, 2, 5, 0, 0, true},
                          {0, 2, 0, 0, 0, false},    {20, 0, 0, 0, 0, false},
                          {0, 0, 0, 15, 1.5f, true}, {20, 2, 0, 15, 1.5f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xLength * 100 + c.yLength);
        wv->WaveX()->SetWaveLength(c.xLength);
        wv->WaveX()->SetAmplitude(c.xAmp);
        wv->WaveX()->SetWaveShift(c.xShift);
        wv->WaveY()->SetWaveLength(c.yLength);
        wv->WaveY()->SetAmplitude(c.yAmp);
        ASSERT_EQ(wv->Poly().size(), flat.size());
        if (!c.moves) {
            EXPECT_EQ(wv->Poly(), flat);
        }
        for (size_t k = 0; k < flat.size(); ++k)
            for (size_t i = 0; i < flat[k].size(); ++i) {
                const double x = flat[k][i].X / kU, y = flat[k][i].Y / kU;
                double ex = x, ey = y;
                if (c.xLength > 0 && c.xAmp != 0)
                    ey -= std::sin(2 * kPi / c.xLength * (x + c.xShift)) * c.xAmp;
                if (c.yLength > 0 && c.yAmp != 0)
                    ex -= std::sin(2 * kPi / c.yLength * (y)) * c.yAmp;
                EXPECT_NEAR(wv->Poly()[k][i].X / kU, ex, 1e-4);
                EXPECT_NEAR(wv->Poly()[k][i].Y / kU, ey, 1e-4);
            }
    }
    // The waves record no undo.
    EXPECT_EQ(Doc->UndoCount(), undos);
    // A wave of 4 mm moves the box tops (4 mm below the line's top) and bottoms (at 10 mm)
    // up and down by 4 mm; the box takes in the waved outline.
    wv->WaveY()->SetAmplitude(0);
    wv->WaveX()->SetWaveShift(0);
    wv->WaveX()->SetAmplitude(4);
    wv->SetScaleToTransform(true);
    wv->TextChanged();
    EXPECT_NEAR(wv->DocHeight(), (10 + 4) - (4 - 4), 1e-3);
    EXPECT_NEAR(flatText->DocHeight(), 10, 1e-4);
}

// --- projective text -----------------------------------------------------------------------

TEST_F(TOutlineTexts, ProjectiveTextFollowsItsCorners)
{
    auto* p = Add<TdtpProjectiveText>(QStringLiteral("AA"), 0);
    EXPECT_FLOAT_EQ(p->DocWidth(), 40);
    EXPECT_FLOAT_EQ(p->DocHeight(), 30);
    EXPECT_FLOAT_EQ(p->GetFontHeight(), 30);
    const std::vector<TFloatPoint> start{{0, 0}, {40, 0}, {0, 30}, {40, 30}};
    EXPECT_EQ(p->Points(), start);
    // The text fills the quadrilateral: at 30 mm its line is 30 mm high.
    EXPECT_NEAR(p->PolyHeight(), 30, 1e-4);

    p->CreateHandles();
    const TdtpHandlePainter* hp = p->HandlePainter();
    ASSERT_EQ(hp->HandleCount(), 5);
    for (int32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(hp->GetHandles(i)->HitTest, htPoint);
        EXPECT_EQ(hp->GetHandles(i)->Pos, start[size_t(i)]);
    }
    EXPECT_EQ(hp->GetHandles(4)->HitTest, htRotate);
    EXPECT_NEAR(hp->GetHandles(4)->Pos.X, 40 + 0.03 * 40, 1e-5);
    EXPECT_NEAR(hp->GetHandles(4)->Pos.Y, 15, 1e-5);
    ASSERT_EQ(hp->DragLineCount(), 4);
    EXPECT_EQ(hp->GetDragLines(1)->H1, 1);
    EXPECT_EQ(hp->GetDragLines(1)->H2, 3);
    EXPECT_EQ(hp->GetDragLines(1)->HitTest, htRight);

    // Dragging the top-right corner 10 mm up.
    const float top = p->DocTop();
    p->SetDragHandle(1);
    hp->GetHandles(1)->Drag = {40, -10};
    p->AcceptDragBorder();
    EXPECT_FLOAT_EQ(p->DocWidth(), 40);
    EXPECT_FLOAT_EQ(p->DocHeight(), 40);
    EXPECT_FLOAT_EQ(p->DocTop(), top - 10);
    const std::vector<TFloatPoint> dragged{{0, 10}, {40, 0}, {0, 40}, {40, 40}};
    EXPECT_EQ(p->Points(), dragged);
    EXPECT_FLOAT_EQ(p->GetFontHeight(), 35);
    // One step back brings the corners and the box back.
    Doc->Undo();
    EXPECT_EQ(p->Points(), start);
    EXPECT_FLOAT_EQ(p->DocTop(), top);
    EXPECT_FLOAT_EQ(p->DocHeight(), 30);
    Doc->Redo();
    EXPECT_EQ(p->Points(), dragged);
    Doc->Undo();

    // A drag that folds the text is refused.
    p->CreateHandles();
    p->SetDragHandle(3);
    p->HandlePainter()->GetHandles(3)->Drag = {40, -40};
    p->AcceptDragBorder();
    EXPECT_EQ(p->Points(), start);
}

TEST_F(TOutlineTexts, ProjectiveFontHeightAndResizeScaleTheCorners)
{
    auto* p = Add<TdtpProjectiveText>(QStringLiteral("AA"), 0);
    p->SetFontHeight(15);
    EXPECT_FLOAT_EQ(p->DocWidth(), 20);
    EXPECT_FLOAT_EQ(p->DocHeight(), 15);
    EXPECT_EQ(p->Points(), (std::vector<TFloatPoint>{{0, 0}, {20, 0}, {0, 15}, {20, 15}}));
    EXPECT_FLOAT_EQ(p->GetFontHeight(), 15);
    p->SetDocSize(40, 15);
    EXPECT_EQ(p->Points(), (std::vector<TFloatPoint>{{0, 0}, {40, 0}, {0, 15}, {40, 15}}));
    EXPECT_FLOAT_EQ(p->GetFontHeight(), 15);
}

TEST_F(TOutlineTexts, ProjectiveMapIsBilinearAndSafeForDegenerateCorners)
{
    auto* p = Add<TdtpProjectiveText>(QStringLiteral("A"), 0);
    auto probe = std::make_unique<TProbeProjective>();
    TProbeProjective* q = probe.get();
    Doc->ShapeAdd(std::move(probe));
    // Corners of a skewed quadrilateral, read as a file gives them.
    auto xml = CreateXmlDocument("Shape");
    q->SaveToXml(xml->Root());
    const double corners[4][2] = {{2, 1}, {30, 4}, {0, 25}, {36, 20}};
    int32_t k = 0;
    for (TXmlNode* el : xml->Root()->Elements()) {
        if (el->NameUtf8() != "Point") continue;
        el->NodeByName("X")->SetValueAsString(QString::number(corners[k][0]));
        el->NodeByName("Y")->SetValueAsString(QString::number(corners[k][1]));
        ++k;
    }
    ASSERT_EQ(k, 4);
    q->LoadFromXml(xml->Root());
    const TFixedPoint w = Fx(10, 6);
    q->Outline() = {{Fx(0, 0), Fx(10, 0), Fx(10, 6), Fx(0, 6), Fx(5, 3), Fx(2.5, 1.5)}};
    q->TransformPolygon(w.X, w.Y);
    const TFixedContour& m = q->Outline()[0];
    auto near = [](const TFixedPoint& a, double x, double y) {
        EXPECT_NEAR(a.X / kU, x, 2e-4);
        EXPECT_NEAR(a.Y / kU, y, 2e-4);
    };
    near(m[0], 2, 1);
    near(m[1], 30, 4);
    near(m[2], 36, 20);
    near(m[3], 0, 25);
    near(m[4], (2 + 30 + 0 + 36) / 4.0, (1 + 4 + 25 + 20) / 4.0);
    // A quarter of the way along both sides.
    const double tx = 2 * 0.75 + 30 * 0.25, bx = 0 * 0.75 + 36 * 0.25;
    const double ty = 1 * 0.75 + 4 * 0.25, by = 25 * 0.75 + 20 * 0.25;
    near(m[5], tx * 0.75 + bx * 0.25, ty * 0.75 + by * 0.25);
    // A zero-sized box is no map.
    const TFixedPolygon before = q->Outline();
    q->TransformPolygon(0, w.Y);
    q->TransformPolygon(w.X, 0);
    q->TransformPolygon(w.X, -w.Y);
    EXPECT_EQ(q->Outline(), before);

    // Corners on one line, or upside down, from a file: no font height, nothing drawn, no
    // division by it.
    for (const double y3 : {0.0, -10.0}) {
        auto flat = CreateXmlDocument("Shape");
        p->SaveToXml(flat->Root());
        int32_t i = 0;
        for (TXmlNode* el : flat->Root()->Elements())
            if (el->NameUtf8() == "Point")
                el->NodeByName("Y")->SetValueAsString(QString::number(i++ >= 2 ? y3 : 0.0));
        p->LoadFromXml(flat->Root());
        EXPECT_LE(p->GetFontHeight(), 0);
        EXPECT_TRUE(InkBox(Render(*p, 4)).Empty());
    }
}

TEST_F(TOutlineTexts, ProjectiveXmlWritesTheCornersFirst)
{
    auto* p = Add<TdtpProjectiveText>(QStringLiteral("AB"), 0);
    p->CreateHandles();
    p->SetDragHandle(3);
    p->HandlePainter()->GetHandles(3)->Drag = {50, 35};
    p->AcceptDragBorder();
    auto xml = CreateXmlDocument("Shape");
    p->SaveToXml(xml->Root());
    std::vector<const TXmlNode*> elements;
    for (const TXmlNode* el : xml->Root()->Elements())
        elements.push_back(el);
    ASSERT_GE(elements.size(), 5u);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(elements[size_t(i)]->NameUtf8(), "Point");
    EXPECT_NE(elements[4]->NameUtf8(), "Point");
    auto* copy = Add<TdtpProjectiveText>(QString(), 0);
    copy->LoadFromXml(xml->Root());
    EXPECT_EQ(copy->Points(), p->Points());
    EXPECT_EQ(copy->Text(), QStringLiteral("AB"));
    EXPECT_FLOAT_EQ(copy->GetFontHeight(), p->GetFontHeight());
}

// --- XML, undo and registration ------------------------------------------------------------

TEST_F(TOutlineTexts, TransformTextsReadWhatTheyWrite)
{
    auto* c = Add<TdtpCurvedText>(QStringLiteral("AB"));
    c->SetCurveAngle(-33);
    c->SetTransformMethod(tmPoints);
    auto xml = CreateXmlDocument("Shape");
    c->SaveToXml(xml->Root());
    std::vector<std::string> names;
    for (const TXmlNode* el : xml->Root()->Elements())
        names.emplace_back(el->NameUtf8());
    const auto method = std::find(names.begin(), names.end(), "TransformMethod");
    ASSERT_NE(method, names.end());
    ASSERT_NE(method + 1, names.end());
    EXPECT_EQ(*(method + 1), "CurveAngle");
    auto* back = Add<TdtpCurvedText>(QString());
    back->LoadFromXml(xml->Root());
    EXPECT_EQ(back->CurveAngle(), -33.0f);
    EXPECT_EQ(back->TransformMethod(), tmPoints);
    EXPECT_EQ(back->Poly(), c->Poly());

    auto* w = Add<TdtpWavyText>(QStringLiteral("AB"));
    w->WaveX()->SetWaveLength(12);
    w->WaveX()->SetAmplitude(1.5f);
    w->WaveY()->SetWaveShift(3);
    auto wx = CreateXmlDocument("Shape");
    w->SaveToXml(wx->Root());
    auto* wb = Add<TdtpWavyText>(QString());
    wb->WaveY()->SetAmplitude(7);
    wb->LoadFromXml(wx->Root());
    EXPECT_EQ(wb->WaveX()->WaveLength(), 12.0f);
    EXPECT_EQ(wb->WaveX()->Amplitude(), 1.5f);
    EXPECT_EQ(wb->WaveY()->WaveShift(), 3.0f);
    EXPECT_EQ(wb->WaveY()->Amplitude(), 0.0f);
    EXPECT_EQ(wb->Poly(), w->Poly());
    // A missing wave element leaves the wave as it is.
    TXmlNode* root = wx->Root();
    root->NodeDelete(root->NodeByName("WaveY"));
    wb->WaveY()->SetAmplitude(7);
    wb->LoadFromXml(root);
    EXPECT_EQ(wb->WaveY()->Amplitude(), 7.0f);
}

TEST_F(TOutlineTexts, SettingsAreUndoneThroughTheirNames)
{
    auto* c = Add<TdtpCurvedText>(QStringLiteral("AB"));
    const float width = c->DocWidth(), height = c->DocHeight();
    c->SetCurveAngle(50);
    c->SetTransformMethod(tmPoints);
    EXPECT_TRUE(c->BreakupPolygon());
    Doc->Undo();
    EXPECT_EQ(c->TransformMethod(), tmGlyphs);
    Doc->Undo();
    EXPECT_EQ(c->CurveAngle(), 0.0f);
    // Straight again (the method now without break-up, which rigid glyphs do not need).
    EXPECT_FALSE(c->BreakupPolygon());
    EXPECT_NEAR(c->DocWidth(), width, 1e-4);
    EXPECT_NEAR(c->DocHeight(), height, 1e-4);
    Doc->Redo();
    EXPECT_EQ(c->CurveAngle(), 50.0f);
}

TEST_F(TOutlineTexts, RedoGivesTheSettingBackWithoutTheBoxTheUndoLeft)
{
    // The box follows the text without steps of its own, on undo and redo as well: a redo
    // that replayed the box of the undone state would size the font with it.
    auto* t = Add<TdtpPolygonText>(QStringLiteral("ABC"));
    const float width = t->DocWidth();
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        t->SetCharacterSpacing(2);
        const float wide = t->DocWidth();
        EXPECT_GT(wide, width);
        Doc->Undo();
        // The redo step holds the setting alone.
        ASSERT_EQ(Doc->RedoCount(), 1);
        EXPECT_EQ(Doc->RedoItem(0)->Prop(), "CharacterSpacing");
        EXPECT_FLOAT_EQ(t->CharacterSpacing(), 0);
        EXPECT_NEAR(t->DocWidth(), width, 1e-4);
        Doc->Redo();
        EXPECT_FLOAT_EQ(t->CharacterSpacing(), 2);
        EXPECT_FLOAT_EQ(t->GetFontHeight(), 10);
        EXPECT_NEAR(t->DocWidth(), wide, 1e-4);
        Doc->Undo();
    }
}

TEST_F(TOutlineTexts, ClassesAreRegisteredAndEditLigaturesSafely)
{
    for (const char* name : {"TdtpPolygonText", "TdtpCurvedText", "TdtpWavyText", "TdtpPolygonMemo",
                             "TdtpProjectiveText"}) {
        SCOPED_TRACE(name);
        auto s = CreateShapeByClassName(QString::fromLatin1(name));
        ASSERT_TRUE(s);
        EXPECT_EQ(QString::fromLatin1(s->ClassType()->ClassName), QString::fromLatin1(name));
    }
    // A lam-alef text bent on an arc: one glyph for two characters, and carets for all three
    // places.
    auto* c = Add<TdtpCurvedText>(QString::fromUtf16(u"\u0644\u0627\u0644\u0627"));
    c->SetCurveAngle(30);
    EXPECT_EQ(c->GlyphPlacements().size(), 2u);
    c->BuildCaretPositions();
    ASSERT_EQ(c->CaretPositions().size(), 5u);
    for (const TFloatPoint& p : c->CaretPositions())
        EXPECT_TRUE(std::isfinite(p.X));
}

// A transform text's carets stand where the outline placed the glyphs of the unbent line: at
// the left of each, and after the last at its ink's right edge (not its advance).
TEST_F(TOutlineTexts, TransformTextCaretsComeFromTheGlyphPlacements)
{
    auto* c = Add<TdtpCurvedText>(QStringLiteral("Tyro"));
    c->SetCurveAngle(40);
    c->SetCharacterSpacing(0.5f);
    c->BuildCaretPositions();
    const auto& pos = c->CaretPositions();
    const auto& g = c->GlyphPlacements();
    ASSERT_EQ(g.size(), 4u);
    ASSERT_EQ(pos.size(), 5u);
    for (size_t i = 0; i < g.size(); ++i)
        EXPECT_NEAR(pos[i].X - pos[0].X, (g[i].Left - g[0].Left) / 65536.0, 1e-3) << i;
    EXPECT_NEAR(pos[4].X - pos[0].X, (g[3].Right - g[0].Left) / 65536.0, 1e-3);
    // The "o" ends before its advance does: the last caret is not the shaped text's width.
    auto* plain = Add<TdtpPolygonText>(QStringLiteral("Tyro"));
    plain->SetCharacterSpacing(0.5f);
    plain->BuildCaretPositions();
    const auto& p = plain->CaretPositions();
    ASSERT_EQ(p.size(), 5u);
    EXPECT_GT(std::abs((p[4].X - p[0].X) - (pos[4].X - pos[0].X)), 0.01);
}

// Seeds of the outline texts for the text fuzz target; run by hand with PLAKORA_SEED_DIR set
// and --gtest_also_run_disabled_tests --gtest_filter='*WriteOutlineTextFuzzSeeds'
TEST_F(TOutlineTexts, DISABLED_WriteOutlineTextFuzzSeeds)
{
    const QByteArray dir = qgetenv("PLAKORA_SEED_DIR");
    ASSERT_FALSE(dir.isEmpty());
    const QString sub = QString::fromUtf8(dir) + QStringLiteral("/fuzz_text");
    QDir().mkpath(sub);
    auto page = CreateXmlDocument("Page");
    auto* t = Add<TdtpPolygonText>(QStringLiteral("Anna Nowak"), 4);
    t->SetFontStyle(fsUnderline);
    t->SetFontUseOutline(true);
    t->SetFontOutlineWidth(0.3f);
    auto* m = Add<TdtpPolygonMemo>(QStringLiteral("ul. Polna 1\r\n00-001 Warszawa"), 3);
    m->SetLineHeight(1.4f);
    auto* c = Add<TdtpCurvedText>(QString::fromUtf16(u"Plakora \u0644\u0627\u0628"), 5);
    c->SetCurveAngle(-40);
    c->SetTransformMethod(tmPoints);
    auto* w = Add<TdtpWavyText>(QStringLiteral("Waves"), 5);
    w->WaveX()->SetWaveLength(10);
    w->WaveX()->SetAmplitude(1);
    w->WaveY()->SetWaveLength(4);
    w->WaveY()->SetAmplitude(0.5f);
    auto* p = Add<TdtpProjectiveText>(QStringLiteral("Far"), 0);
    for (TdtpShape* s : std::initializer_list<TdtpShape*>{t, m, c, w, p})
        s->SaveToXml(page->Root()->NodeNew("Shape"));
    QFile f(sub + QStringLiteral("/outline.xml"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(page->SaveToBytes());
}

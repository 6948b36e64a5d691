// Polygon geometry (arc subdivision, the lines of each kind, bounds and curbs), XML of every
// kind, and undo of the polygon properties.
#include "ShapeTestUtil.h"
#include "XmlDocument.h"
#include "engine/model/dtpDocument.h"
#include "engine/model/dtpEngine.h"
#include "engine/model/dtpPage.h"
#include "engine/shapes/dtpPolygonShape.h"
#include "engine/shapes/dtpShapeKinds.h"

#include <QBuffer>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace plakora;

namespace {

// A minimal shape element of a class, with extra elements.
QByteArray Element(const char* cls, const QByteArray& extra)
{
    // The size is fixed at 40 x 30 and extra goes in unescaped, so callers pass ready XML. An
    // element left out of extra is truly absent from the shape, which is what the tests of the
    // reader's defaults need.
    return QByteArray("<Shape><ClassName>") + cls +
           "</ClassName><DocWidth>40</DocWidth><DocHeight>30</DocHeight>" + extra + "</Shape>";
}

TdtpMatrix Scale(double s)
{
    // Only A and D are set, giving the same factor on both axes; the other members keep what a new
    // TdtpMatrix holds.
    TdtpMatrix m;
    m.A = m.D = s;
    return m;
}

} // namespace

TEST(PolygonGeometry, QuarterArcSegmentsGrowWithLength)
{
    const double k = 2 / std::numbers::pi; // R for an arc measure of 1
    struct Case
    {
        double measure;
        int32_t n;
    };
    // The count does not grow evenly: 5 gives 3 segments but 7.5 gives 2, and 98.7 gives 20 (98.7
    // / 5 = 19.74) while 100.5 gives 11 (100.5 / 10 = 10.05). The cases sit on both sides of these
    // steps, so moving a range limit shows up here.
    for (const Case c : {Case{0, 1}, Case{0.4, 1}, Case{2, 2}, Case{5, 3}, Case{7.5, 2},
                         Case{50, 10}, Case{98.7, 20}, Case{100.5, 11}, Case{1000, 100}}) {
        SCOPED_TRACE(c.measure);
        ArrayOfFPoint p;
        int32_t n = -1;
        QuarterArcPoints(p, n, float(c.measure * k));
        // 7.5 lies in the a / 5 range: ceil(1.5) = 2.
        EXPECT_EQ(n, c.n);
        // N segments need N + 1 points because both ends of the quarter are in the list. The
        // assert also stops the case before front() and back() touch an empty list.
        ASSERT_EQ(p.size(), size_t(n) + 1);
        EXPECT_EQ(p.front(), (TFloatPoint{1, 0}));
        EXPECT_EQ(p.back(), (TFloatPoint{0, 1}));
        for (const auto& q : p)
            EXPECT_NEAR(q.X * q.X + q.Y * q.Y, 1.0, 1e-6);
    }
    ArrayOfFPoint p;
    int32_t n = 0;
    // A length of 1e30 gives a count far beyond int32_t, so the limit has to act before the
    // conversion to an integer. NaN and negative lengths end at one segment, which still yields a
    // drawable quarter.
    QuarterArcPoints(p, n, 1e30f);
    EXPECT_EQ(n, PolygonLimits::MaxArcSegments);
    QuarterArcPoints(p, n, std::nanf(""));
    EXPECT_EQ(n, 1);
    QuarterArcPoints(p, n, -5);
    EXPECT_EQ(n, 1);
}

TEST(PolygonGeometry, LinesOfEachKind)
{
    test::InitShapes();
    TdtpRectangleShape r;
    r.BuildPolygon();
    // The lines start at the top left and run down first, with Y growing downwards. The first
    // point is not repeated at the end.
    EXPECT_EQ(r.Points(), (ArrayOfArrayOfFPoint{{{0, 0}, {0, 30}, {40, 30}, {40, 0}}}));
    TdtpTriangleShape t;
    t.BuildPolygon();
    // The base comes first and the apex last, at half the width: 40 / 2 = 20.
    EXPECT_EQ(t.Points(), (ArrayOfArrayOfFPoint{{{0, 30}, {40, 30}, {20, 0}}}));

    // An ellipse whose larger side maps to 10 pixels: 20 segments per quarter.
    TdtpEllipseShape e;
    // The transform must be set before BuildPolygon, since the number of segments follows the size
    // in pixels: 40 * 0.25 = 10.
    e.UpdateTransform(Scale(0.25));
    e.BuildPolygon();
    // Four quarters of 20 segments share their end points, so there are 80 points and not 84.
    // Indices 20, 40 and 60 are therefore the quarter marks checked below.
    ASSERT_EQ(e.Points()[0].size(), 80u);
    EXPECT_EQ(e.Points()[0][0], (TFloatPoint{40, 15}));
    EXPECT_NEAR(e.Points()[0][20].Y, 30, 1e-5); // bottom after a quarter, clockwise
    EXPECT_NEAR(e.Points()[0][40].X, 0, 1e-5);
    EXPECT_NEAR(e.Points()[0][60].Y, 0, 1e-5);
    for (const auto& p : e.Points()[0])
        EXPECT_NEAR(std::pow((p.X - 20) / 20, 2) + std::pow((p.Y - 15) / 15, 2), 1.0, 1e-5);

    // Rounded corners, absolute and in percent.
    struct RoundCase
    {
        float cw, ch;
        bool percent;
        float rx, ry;
    };
    // Absolute radii are held to half of each side, so 50 x 50 becomes 20 x 15. Percentages are of
    // the full side: 25% of 40 is 10 and 25% of 30 is 7.5. A negative radius becomes 0 without
    // touching the other one.
    for (const RoundCase c : {RoundCase{50, 50, false, 20, 15}, RoundCase{25, 25, true, 10, 7.5f},
                              RoundCase{4, 3, false, 4, 3}, RoundCase{-2, 3, false, 0, 3}}) {
        TdtpRoundRectShape rr;
        rr.SetCornerWidth(c.cw);
        rr.SetCornerHeight(c.ch);
        rr.SetCornerPropertiesArePercentage(c.percent);
        float rx = -1, ry = -1;
        rr.CornerRadii(rx, ry);
        EXPECT_FLOAT_EQ(rx, c.rx);
        EXPECT_FLOAT_EQ(ry, c.ry);
        rr.BuildPolygon();
        const auto& l = rr.Points()[0];
        // Each corner contributes the same number of points, so index size / 4 - 1 is the last
        // point of the top-left corner, where the arc meets the top edge at RX.
        ASSERT_EQ(l.size() % 4, 0u);
        // Starts on the left edge RY below the top, ends there too (bottom-left run reversed).
        EXPECT_FLOAT_EQ(l.front().X, 0);
        EXPECT_FLOAT_EQ(l.front().Y, c.ry);
        EXPECT_FLOAT_EQ(l[l.size() / 4 - 1].X, c.rx);
        EXPECT_FLOAT_EQ(l[l.size() / 4 - 1].Y, 0);
    }
    TdtpRoundRectShape def;
    EXPECT_FLOAT_EQ(def.CornerWidth(), 10);
    EXPECT_FLOAT_EQ(def.CornerHeight(), 7.5f);
}

TEST(PolygonGeometry, StarArmsRadiiAndCurbs)
{
    TdtpStarShape s;
    s.BuildPolygon();
    // A new star has five arms, and each arm gives one outer and one inner point.
    ASSERT_EQ(s.Points()[0].size(), 10u);
    float top = 1e9f;
    for (const auto& p : s.Points()[0]) {
        // Points must lie 20 or 10 from the centre (20, 15). The outer radius is half the width,
        // not half the height, so the top tip is at 15 - 20 = -5, outside the shape's box.
        const float d = std::hypot(p.X - 20, p.Y - 15);
        EXPECT_TRUE(std::fabs(d - 20) < 1e-4 || std::fabs(d - 10) < 1e-4) << d;
        top = std::min(top, p.Y);
    }
    EXPECT_NEAR(top, -5, 1e-4);
    // The curbs cover the tip and its outline.
    EXPECT_GE(s.EffectiveCurbTop(), 5.0f);

    struct ArmCase
    {
        float arms;
        size_t points; // SIZE_MAX: the previous lines stay
    };
    // Halves round to the even number: 4.5 and 3.5 both give 4 arms, so 8 points, and 0.5 gives 0
    // arms and an empty line. Zero and negative counts differ from 0.5, as they leave the lines
    // already built alone.
    for (const ArmCase c : {ArmCase{4.5f, 8}, ArmCase{5.6f, 12}, ArmCase{3.5f, 8}, ArmCase{0.5f, 0},
                            ArmCase{0, SIZE_MAX}, ArmCase{-2, SIZE_MAX},
                            ArmCase{1e9f, 2 * size_t(PolygonLimits::MaxStarArms)}}) {
        SCOPED_TRACE(c.arms);
        TdtpStarShape st;
        // Seven arms are built first so that kept lines show as 14 points, which cannot be
        // mistaken for the 10 of a new star.
        st.SetStarRamiona(7);
        st.BuildPolygon();
        st.SetStarRamiona(c.arms);
        st.BuildPolygon();
        EXPECT_EQ(st.Points()[0].size(), c.points == SIZE_MAX ? 14u : c.points);
    }
}

TEST(PolygonGeometry, BoundsCurbsResizeAndFit)
{
    TdtpPolygonShape p;
    p.SetStorePoints(true);
    p.Add(10, 10);
    p.Add(50, 12);
    p.NewLine();
    p.Add(20, -4);
    TFloatRect b;
    p.GetPolygonBounds(b);
    // The box spans both lines: the top of -4 comes from the second, the other three sides from
    // the first.
    EXPECT_EQ(b, (TFloatRect{10, -4, 50, 12}));
    EXPECT_EQ(p.LineCount(), 2);
    EXPECT_FALSE(p.IsEmpty());

    // An empty first line keeps (0, 0) in the box.
    TdtpPolygonShape q;
    q.SetStorePoints(true);
    q.NewLine();
    q.Add(5, 6);
    q.GetPolygonBounds(b);
    EXPECT_EQ(b, (TFloatRect{0, 0, 5, 6}));

    // Curbs: the polygon reaches 10 mm right of and 4 mm above the 40 x 30 box; the outline
    // widens that by max(0.5, OutlineWidth).
    p.SetOutlineWidth(0);
    EXPECT_FLOAT_EQ(p.CurbLeft(), 0.1f);
    p.UpdateCurbs();
    // With no outline the minimum of 0.5 applies: 4 + 0.5 = 4.5 above and 10 + 0.5 = 10.5 to the
    // right.
    EXPECT_FLOAT_EQ(p.EffectiveCurbTop(), 4.5f);
    EXPECT_FLOAT_EQ(p.EffectiveCurbRight(), 10.5f);
    p.SetOutlineWidth(2);
    // The wider outline counts at once, 4 + 2 = 6, with no call of UpdateCurbs in between.
    EXPECT_FLOAT_EQ(p.EffectiveCurbTop(), 6.0f);

    // Stored points scale with the size; built kinds rebuild from it.
    p.SetDocSize(80, 15);
    // The width doubles and the height halves, so (50, 12) becomes (100, 6).
    EXPECT_EQ(p.Points()[0][1], (TFloatPoint{100, 6}));
    TdtpTriangleShape t;
    t.SetDocSize(10, 20);
    t.BuildPolygon();
    EXPECT_EQ(t.Points()[0][2], (TFloatPoint{5, 0}));

    // After the resize the points span 20 to 100 across and -2 to 6 down, so fitting has to move
    // them as well as scale them.
    p.FitPolygonToRect({0, 0, 40, 20});
    p.GetPolygonBounds(b);
    EXPECT_NEAR(b.Left, 0, 1e-5);
    EXPECT_NEAR(b.Right, 40, 1e-5);
    EXPECT_NEAR(b.Bottom, 20, 1e-5);
}

TEST(PolygonGeometry, ShapeRegionUsesTheEvenOddRule)
{
    TdtpPolygonShape p;
    p.SetStorePoints(true);
    for (auto pt : {TFloatPoint{0, 0}, {40, 0}, {40, 30}, {0, 30}})
        p.Add(pt);
    p.NewLine();
    // The inner ring runs in the same direction as the outer one. A winding rule would count 2
    // inside it and fill it; only even-odd leaves a hole.
    for (auto pt : {TFloatPoint{10, 10}, {30, 10}, {30, 20}, {10, 20}})
        p.Add(pt);
    const TPolyRegion r = p.ShapeRegion();
    EXPECT_TRUE(r.Contains(5, 5));
    EXPECT_FALSE(r.Contains(20, 15)); // the hole
    EXPECT_FALSE(r.Contains(45, 5));
}

// --- XML -----------------------------------------------------------------------------------

TEST(PolygonXml, EveryKindRoundTripsByteIdentical)
{
    test::InitShapes();
    std::vector<std::unique_ptr<TdtpPolygonShape>> shapes;
    shapes.push_back(std::make_unique<TdtpEllipseShape>());
    shapes.push_back(std::make_unique<TdtpRectangleShape>());
    shapes.push_back(std::make_unique<TdtpTriangleShape>());
    auto rr = std::make_unique<TdtpRoundRectShape>();
    rr->SetCornerWidth(12.5f);
    rr->SetCornerPropertiesArePercentage(true);
    shapes.push_back(std::move(rr));
    auto st = std::make_unique<TdtpStarShape>();
    st->SetStarRamiona(7);
    st->SetStarInner(30);
    shapes.push_back(std::move(st));
    auto free = std::make_unique<TdtpPolygonShape>();
    // The plain polygon has no geometry to build from its size, so its points have to be stored to
    // reach the XML.
    free->SetStorePoints(true);
    free->Add(1.5f, 2);
    free->Add(30, 0.25f);
    free->NewLine();
    free->Add(-3, 40);
    free->SetIsClosed(false);
    free->SetUseStipple(true);
    free->SetStippleSize(0.75f);
    shapes.push_back(std::move(free));
    for (auto& s : shapes) {
        SCOPED_TRACE(s->ClassName().toStdString());
        // These values differ from those of a new shape, so a property lost in writing or reading
        // cannot pass by falling back to its default.
        s->SetFillColor(0x123456);
        s->SetOutlineColor(0x00FF00);
        s->SetFillAlpha(200);
        s->SetOutlineWidth(0.3f);
        s->SetDocAngle(12);
        const QByteArray once = test::ShapeXml(*s);
        auto back = test::ShapeFromXml(once);
        // The class must match before the static_cast below, which does not check it.
        ASSERT_EQ(back->ClassType(), s->ClassType());
        EXPECT_EQ(test::ShapeXml(*back).toStdString(), once.toStdString());
        auto* bp = static_cast<TdtpPolygonShape*>(back.get());
        EXPECT_EQ(bp->FillColor(), 0x123456);
        EXPECT_EQ(bp->FillAlpha(), 200u);
        // The shape read back already has its lines, while the built kinds among the originals
        // have not been built yet. Without this call the comparison would set finished lines
        // against none.
        s->BuildPolygon();
        EXPECT_EQ(bp->Points(), s->Points());
    }
}

TEST(PolygonXml, MissingElementsTakeTheReadersDefaults)
{
    test::InitShapes();
    auto s = test::ShapeFromXml(Element("TdtpRoundRectShape", ""));
    auto* r = dynamic_cast<TdtpRoundRectShape*>(s.get());
    ASSERT_NE(r, nullptr);
    // These are not the values of a newly made shape: a new round rectangle has a corner width of
    // 10, while a missing element reads as 0. Files that leave elements out depend on the reader's
    // values.
    EXPECT_EQ(r->FillAlpha(), 0u);
    EXPECT_FALSE(r->UseFill());
    EXPECT_FALSE(r->UseOutline());
    EXPECT_TRUE(r->IsClosed());
    EXPECT_FLOAT_EQ(r->StippleSize(), 2);
    EXPECT_FLOAT_EQ(r->OutlineWidth(), 0);
    EXPECT_FLOAT_EQ(r->CornerWidth(), 0);

    // A star without its values draws nothing.
    auto star = test::ShapeFromXml(Element("TdtpStarShape", ""));
    EXPECT_TRUE(static_cast<TdtpPolygonShape*>(star.get())->IsEmpty());

    // Stored points without a Polygon element: empty; missing X or Y read as 0.
    auto p = test::ShapeFromXml(Element("TdtpPolygonShape", "<StorePoints>true</StorePoints>"));
    EXPECT_TRUE(static_cast<TdtpPolygonShape*>(p.get())->IsEmpty());
    auto q = test::ShapeFromXml(
        Element("TdtpPolygonShape", "<StorePoints>true</StorePoints><Polygon><Line><Point><X>3</X>"
                                    "</Point></Line><Line/><Line><Point><Y>4</Y></Point></Line>"
                                    "</Polygon>"));
    // The empty Line element in the middle stays as an empty line, so the line count and the order
    // of the lines survive reading.
    EXPECT_EQ(static_cast<TdtpPolygonShape*>(q.get())->Points(),
              (ArrayOfArrayOfFPoint{{{3, 0}}, {}, {{0, 4}}}));
}

TEST(PolygonXml, ValuesFromFilesAreBounded)
{
    test::InitShapes();
    auto s = test::ShapeFromXml(
        Element("TdtpStarShape", "<StarOuter>2</StarOuter><StarInner>50</StarInner>"
                                 "<StarRamiona>1E30</StarRamiona><OutlineWidth>1E20</OutlineWidth>"
                                 "<FillAlpha>9999</FillAlpha><StippleSize>-4</StippleSize>"));
    auto* st = static_cast<TdtpStarShape*>(s.get());
    // The arm count is limited while reading, before the lines are built, so a huge number in a
    // file cannot ask for a huge list of points.
    EXPECT_FLOAT_EQ(st->StarRamiona(), float(PolygonLimits::MaxStarArms));
    EXPECT_EQ(st->Points()[0].size(), 2 * size_t(PolygonLimits::MaxStarArms));
    EXPECT_LE(st->OutlineWidth(), PolygonLimits::MaxLength);
    EXPECT_EQ(st->FillAlpha(), 255u);
    EXPECT_GE(st->StippleSize(), 0.0f);

    // 1E30 is still a finite float, so parsing accepts it and only the coordinate limit can bring
    // it down. The signs differ to test both ends of the range.
    QByteArray many = "<StorePoints>true</StorePoints><Polygon><Line>";
    for (int i = 0; i < 10; ++i)
        many += "<Point><X>1E30</X><Y>-1E30</Y></Point>";
    many += "</Line></Polygon>";
    auto p = test::ShapeFromXml(Element("TdtpPolygonShape", many));
    for (const auto& pt : static_cast<TdtpPolygonShape*>(p.get())->Points()[0]) {
        EXPECT_LE(pt.X, PolygonLimits::MaxCoordinate);
        EXPECT_GE(pt.Y, -PolygonLimits::MaxCoordinate);
    }
}

// --- undo ----------------------------------------------------------------------------------

TEST(PolygonUndo, PropertyNotesReplayFromTheirText)
{
    test::InitShapes();
    TdtpDocument doc;
    auto owned = std::make_unique<TdtpStarShape>();
    TdtpStarShape* s = owned.get();
    doc.ShapeAdd(std::move(owned));
    // Clearing after the shape is added makes the counts below cover the property changes alone.
    doc.UndoClear();
    s->SetFillAlpha(100);
    ASSERT_EQ(doc.UndoCount(), 1);
    EXPECT_EQ(doc.UndoItem(0)->Prop(), "FillAlpha");
    // The note holds the value from before the change, as text; undo has to parse it back.
    EXPECT_EQ(doc.UndoItem(0)->Value(), "255");
    s->SetOutlineWidth(1.25f);
    s->SetStarRamiona(8);
    s->SetUseOutline(false);
    s->SetFillColor(0x00FF00);
    // Stipple changes record nothing.
    s->SetUseStipple(true);
    s->SetStippleSize(3);
    // Five notes for seven changes: alpha, outline width, arms, outline use and fill colour.
    EXPECT_EQ(doc.UndoCount(), 5);
    for (int i = 0; i < 5; ++i)
        doc.Undo();
    EXPECT_EQ(s->FillAlpha(), 255u);
    EXPECT_FLOAT_EQ(s->OutlineWidth(), 0.5f);
    EXPECT_FLOAT_EQ(s->StarRamiona(), 5);
    EXPECT_TRUE(s->UseOutline());
    EXPECT_EQ(s->FillColor(), 0xFF0000);
    // The restored arm count must also reach the geometry: 5 arms give 10 points again.
    s->BuildPolygon();
    EXPECT_EQ(s->Points()[0].size(), 10u);
    for (int i = 0; i < 5; ++i)
        doc.Redo();
    EXPECT_EQ(s->FillAlpha(), 100u);
    EXPECT_FLOAT_EQ(s->StarRamiona(), 8);
    EXPECT_FALSE(s->UseOutline());
}

// Writes the document seed of the fuzz target with every registered shape kind on a card, and
// a second page with a shape inside a group:
// PLAKORA_SEED_DIR=fuzz/corpus test_shapes --gtest_also_run_disabled_tests
//     --gtest_filter='*WriteDocumentFuzzSeed'
TEST(PolygonXml, DISABLED_WriteDocumentFuzzSeed)
{
    test::InitShapes();
    const QByteArray dir = qgetenv("PLAKORA_SEED_DIR");
    ASSERT_FALSE(dir.isEmpty());
    TdtpDocument d;
    d.SetDefaultPageWidth(85);
    d.SetDefaultPageHeight(55);
    d.SetPageCount(2);
    float left = 2;
    for (const auto& holder : RegisteredShapeClasses()) {
        std::unique_ptr<TdtpShape> s = holder.FClass->Create();
        // Pages are among the registered classes but are not put on a card as shapes.
        if (dynamic_cast<TdtpPage*>(s.get())) continue;
        // Each shape is 6 wide and the step is 6.5, which leaves a gap of 0.5 between neighbours.
        // From 2 on, twelve shapes fit the page width of 85, the last one ending at 79.5.
        s->SetDocBounds(left, 5, 6, 9);
        left += 6.5f;
        d.ShapeAdd(std::move(s));
    }
    // ShapeAdd puts shapes on the current page, so the page must change before the group is added.
    d.SetCurrentPageIndex(1);
    auto group = std::make_unique<TdtpShape>();
    auto star = std::make_unique<TdtpStarShape>();
    star->SetDocBounds(1, 1, 20, 20);
    // The group takes ownership of the star and then the document that of the group, so the star
    // is added while the group is still at hand.
    group->ShapeAdd(std::move(star));
    d.ShapeAdd(std::move(group));
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    d.SaveToStream(buf);
    // QFile does not create missing folders, so opening the seed for writing would fail without
    // this.
    QDir().mkpath(QString::fromUtf8(dir) + "/fuzz_document");
    QFile f(QString::fromUtf8(dir) + "/fuzz_document/shape_kinds.stor");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// The line with arrow heads: the head geometry of every style, the box around the ends,
// insertion by a dragged rectangle, rotation, handles under mirror and flip, undo of end
// moves and rotation, one rendered head and the XML.
#include "Bitmap32.h"
#include "ShapeTestUtil.h"
#include "XmlDocument.h"
#include "engine/edit/dtpHandles.h"
#include "engine/model/dtpDocument.h"
#include "engine/model/dtpEngine.h"
#include "engine/shapes/dtpLineShape.h"
#include "engine/shapes/dtpShapeKinds.h"
#include "engine/view/dtpDocumentControl.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace plakora;

namespace {

// The outline one arrow appends for the end Tip of a line from Other.
ArrayOfFPoint Outline(TdtpLineShape& line, TdtpArrowStyle style, TFloatPoint tip, TFloatPoint other,
                      float width = 5, float length = 7)
{
    TdtpArrow* a = line.GetArrow(1);
    a->SetStyle(style);
    a->SetWidth(width);
    a->SetLength(length);
    line.ClearPolygon();
    TFloatPoint sa, sb;
    a->AddOutline(tip, other, sa, sb);
    return line.Points().back();
}

void ExpectPoints(const ArrayOfFPoint& got, const ArrayOfFPoint& want)
{
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_NEAR(got[i].X, want[i].X, 1e-4) << "point " << i;
        EXPECT_NEAR(got[i].Y, want[i].Y, 1e-4) << "point " << i;
    }
}

// The outline is symmetric about the line's axis y = 0 when read from both ends.
void ExpectMirrorSymmetric(const ArrayOfFPoint& p)
{
    for (size_t i = 0; i < p.size(); ++i) {
        const TFloatPoint a = p[i], b = p[p.size() - 1 - i];
        EXPECT_NEAR(a.X, b.X, 1e-4) << i;
        EXPECT_NEAR(a.Y, -b.Y, 1e-4) << i;
    }
}

} // namespace

// A horizontal 20 mm line, band 1 mm, head 5 mm wide and 7 mm long, seen at its right end.
TEST(LineArrows, OutlineOfEveryStyle)
{
    test::InitShapes();
    TdtpLineShape line;
    const TFloatPoint tip{20, 0}, other{0, 0};
    struct Case
    {
        TdtpArrowStyle style;
        ArrayOfFPoint want;
    };
    const Case exact[] = {
        {asNoArrow, {{20, -0.5f}, {20, 0.5f}}},
        {asArrow, {{13, -0.5f}, {13, -2.5f}, {20, 0}, {13, 2.5f}, {13, 0.5f}}},
        {asDiamondArrow, {{13, -0.5f}, {16.5f, -2.5f}, {20, 0}, {16.5f, 2.5f}, {13, 0.5f}}},
        {asRectangleArrow,
         {{13, -0.5f}, {13, -2.5f}, {20, -2.5f}, {20, 2.5f}, {13, 2.5f}, {13, 0.5f}}},
    };
    for (const Case& c : exact) {
        SCOPED_TRACE(ArrowStyleToText(c.style).toStdString());
        ExpectPoints(Outline(line, c.style, tip, other), c.want);
    }

    // Open head: V = 2L/W = 2.8, U = L - (sqrt(V² + 1) + V/2) lw.
    const double V = 2.8, U = 7 - (std::sqrt(V * V + 1) + V / 2);
    const float u = float(U), uv = float(U / V);
    ExpectPoints(Outline(line, asOpenArrow, tip, other), {{13, -0.5f},
                                                          {13 + u, -0.5f},
                                                          {13, -0.5f - uv},
                                                          {13, -2.5f},
                                                          {20, 0},
                                                          {13, 2.5f},
                                                          {13, 0.5f + uv},
                                                          {13 + u, 0.5f},
                                                          {13, 0.5f}});

    // Stealth head: the inner curve runs from SideA + u U to the base line at SideA - N (K + U/V).
    const ArrayOfFPoint st = Outline(line, asStealthArrow, tip, other);
    ExpectMirrorSymmetric(st);
    ArrayOfFPoint q;
    int32_t n = 0;
    QuarterArcPoints(q, n, float(U)); // the scale is 1 before any paint
    ASSERT_EQ(st.size(), size_t(2 * (n + 1) + 5));
    EXPECT_NEAR(st[1].X, 13 + U, 1e-4);
    EXPECT_NEAR(st[1].Y, -0.5, 1e-4);
    const double K = 2.5 - 0.75 - U / V;
    EXPECT_NEAR(st[size_t(n) + 1].X, 13, 1e-4);
    EXPECT_NEAR(st[size_t(n) + 1].Y, -0.5 - (K + U / V), 1e-4);
    EXPECT_EQ(st[size_t(n) + 3], (TFloatPoint{20, 0}));

    // Oval head: every point but the body corners lies on the ellipse from B to the tip, and
    // none of the rear half lies inside the band.
    const ArrayOfFPoint ov = Outline(line, asOvalArrow, tip, other);
    ExpectMirrorSymmetric(ov);
    ASSERT_GT(ov.size(), 6u);
    EXPECT_EQ(ov.front(), (TFloatPoint{13, -0.5f}));
    EXPECT_EQ(ov.back(), (TFloatPoint{13, 0.5f}));
    bool reachesTip = false;
    for (size_t i = 1; i + 1 < ov.size(); ++i) {
        const double ex = (ov[i].X - 16.5) / 3.5, ey = ov[i].Y / 2.5;
        EXPECT_NEAR(ex * ex + ey * ey, 1.0, 1e-4) << i;
        if (ov[i].X < 16.5) {
            EXPECT_GT(std::fabs(ov[i].Y), 0.5f) << i;
        }
        reachesTip = reachesTip || std::fabs(ov[i].X - 20) < 1e-4;
    }
    EXPECT_TRUE(reachesTip);

    // A head no wider than the band is not drawn; a short open head is a plain arrow.
    ExpectPoints(Outline(line, asArrow, tip, other, 1, 7), {{20, -0.5f}, {20, 0.5f}});
    ExpectPoints(Outline(line, asOpenArrow, tip, other, 5, 1),
                 Outline(line, asArrow, tip, other, 5, 1));
    // On a 5 mm line the head is 0.7 x 5 long.
    EXPECT_NEAR(Outline(line, asArrow, {5, 0}, other)[1].X, 1.5, 1e-5);
    // Ends that coincide append nothing.
    EXPECT_TRUE(Outline(line, asArrow, tip, tip).empty());
}

TEST(LineArrows, PolygonRunsRoundBothEndsInShapeCoordinates)
{
    test::InitShapes();
    TdtpLineShape line;
    line.SetPoint(0, {10, 10});
    line.SetPoint(1, {30, 10});
    line.GetArrow(1)->SetStyle(asArrow);
    line.BuildPolygon();
    ASSERT_EQ(line.LineCount(), 1);
    // End 0 square (2 points), end 1 with a head (5 points), all relative to the box.
    ExpectPoints(
        line.Points()[0],
        {{0, 0.5f}, {0, -0.5f}, {13, -0.5f}, {13, -2.5f}, {20, 0}, {13, 2.5f}, {13, 0.5f}});
    // The curbs take in the head that reaches outside the 1 mm box.
    EXPECT_GE(line.CurbTop(), 0);
    TFloatRect r;
    line.GetPolygonBounds(r);
    EXPECT_GE(line.EffectiveCurbTop(), -r.Top - 1e-5);
    EXPECT_GE(line.EffectiveCurbBottom(), r.Bottom - line.DocHeight() - 1e-5);
}

TEST(LineGeometry, BoundsPointsInsertionAndRotation)
{
    test::InitShapes();
    {
        TdtpLineShape line;
        EXPECT_EQ(line.GetPoint(0), (TFloatPoint{0, 0}));
        EXPECT_EQ(line.GetPoint(1), (TFloatPoint{40, 30}));
        EXPECT_EQ(line.GetPoint(2), (TFloatPoint{0, 0}));
        EXPECT_FLOAT_EQ(line.LineWidth(), 1);
        EXPECT_EQ(line.FillColor(), 0);
        EXPECT_FALSE(line.UseOutline());
        EXPECT_TRUE(line.UseFill());
        EXPECT_EQ(line.GetArrow(0)->Style(), asNoArrow);
        EXPECT_EQ(line.GetArrow(2), nullptr);
        EXPECT_EQ(line.InsertCursor(), -33);
    }
    struct Case
    {
        const char* name;
        TFloatPoint p0, p1;
        TFloatRect box;
    };
    const Case cases[] = {
        {"horizontal", {10, 10}, {30, 10}, {10, 10, 30, 11}},
        {"vertical", {5, 20}, {5, 2}, {5, 2, 6, 20}},
        {"diagonal up", {0, 10}, {8, 4}, {0, 4, 8, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TdtpLineShape line;
        line.SetPoint(0, c.p0);
        line.SetPoint(1, c.p1);
        EXPECT_EQ(line.DocRect(), c.box);
        EXPECT_EQ(line.GetPoint(0), c.p0);
        EXPECT_EQ(line.GetPoint(1), c.p1);
        for (const TFloatPoint& p : line.RelativePoints()) {
            EXPECT_TRUE(p.X == 0 || p.X == 1);
            EXPECT_TRUE(p.Y == 0 || p.Y == 1);
        }
    }

    // A rectangle dragged from lower right to upper left puts end 0 at the press.
    TdtpLineShape drawn;
    drawn.AcceptInsertBorder({30, 20, 10, 5});
    EXPECT_EQ(drawn.GetPoint(0), (TFloatPoint{30, 20}));
    EXPECT_EQ(drawn.GetPoint(1), (TFloatPoint{10, 5}));
    TdtpLineShape drawnRight;
    drawnRight.AcceptInsertBorder({10, 20, 30, 5});
    EXPECT_EQ(drawnRight.GetPoint(0), (TFloatPoint{10, 20}));
    EXPECT_EQ(drawnRight.GetPoint(1), (TFloatPoint{30, 5}));

    // A quarter turn makes a horizontal line rise from its box's top-left corner.
    TdtpLineShape turned;
    turned.SetPoint(0, {10, 10});
    turned.SetPoint(1, {30, 10});
    turned.SetDocAngle(90);
    EXPECT_FLOAT_EQ(turned.DocAngle(), 0);
    EXPECT_NEAR(turned.GetPoint(0).X, 10, 1e-4);
    EXPECT_NEAR(turned.GetPoint(0).Y, 10, 1e-4);
    EXPECT_NEAR(turned.GetPoint(1).X, 10, 1e-4);
    EXPECT_NEAR(turned.GetPoint(1).Y, -10, 1e-4);
    EXPECT_NEAR(turned.DocWidth(), 1, 1e-4);
    EXPECT_NEAR(turned.DocHeight(), 20, 1e-4);
}

// The handles sit on the ends as they are drawn, and a dragged end lands under the pointer.
TEST(LineHandles, FollowMirrorAndFlip)
{
    test::InitShapes();
    struct Case
    {
        bool mirrored, flipped;
    };
    for (const Case c :
         {Case{false, false}, Case{true, false}, Case{false, true}, Case{true, true}}) {
        SCOPED_TRACE(testing::Message() << "mirrored " << c.mirrored << " flipped " << c.flipped);
        TdtpDocument doc;
        auto owned = std::make_unique<TdtpLineShape>();
        TdtpLineShape* line = owned.get();
        doc.ShapeAdd(std::move(owned));
        line->SetPoint(0, {10, 10});
        line->SetPoint(1, {50, 40});
        line->GetArrow(0)->SetStyle(asRectangleArrow);
        line->SetMirrored(c.mirrored);
        line->SetFlipped(c.flipped);
        line->CreateHandles();
        TdtpHandlePainter* hp = line->HandlePainter();
        ASSERT_EQ(hp->HandleCount(), 2);
        ASSERT_EQ(hp->DragLineCount(), 1);
        EXPECT_EQ(hp->GetHandles(0)->HitTest, htPoint);
        EXPECT_EQ(hp->GetDragLines(0)->HitTest, htShape);

        // Render at 4 px/mm and look under each handle: the head of end 0 is a 5 mm square,
        // so only the handle on end 0 sits on a wide dark area.
        TBitmap32 b(280, 200);
        b.Clear(0xFFFFFFFFu);
        TDeviceContext ctx;
        ctx.DeviceType = dtPrinter;
        ctx.ActualDpm = ctx.CacheDpm = 4;
        line->PaintShapeTo(b, {0, 0, 70, 50}, ctx, false);
        auto dark = [&](TFloatPoint shapePos, float radiusMm) {
            int n = 0;
            for (float dy = -radiusMm; dy <= radiusMm; dy += 0.5f)
                for (float dx = -radiusMm; dx <= radiusMm; dx += 0.5f) {
                    const int x = int((line->DocLeft() + shapePos.X + dx) * 4);
                    const int y = int((line->DocTop() + shapePos.Y + dy) * 4);
                    if (x >= 0 && y >= 0 && x < b.Width() && y < b.Height() &&
                        (b.Pixel(x, y) & 0xFF) < 80)
                        ++n;
                }
            return n;
        };
        EXPECT_GT(dark(hp->GetHandles(0)->Pos, 1.5f), 18) << "handle 0 is not on the square end";
        EXPECT_LT(dark(hp->GetHandles(1)->Pos, 1.5f), 14) << "handle 1 is on the square end";

        // Drag end 0 by (5, 3) mm on the screen.
        const TFloatPoint before = hp->GetHandles(0)->Pos;
        line->SetDragHandle(0);
        TdtpMatrix m;
        CalcDragTransform(line, {5, 3}, false, htPoint, m);
        line->AcceptDragBorder();
        line->CreateHandles();
        const TFloatPoint after = line->HandlePainter()->GetHandles(0)->Pos;
        EXPECT_NEAR(after.X + line->DocLeft(), before.X + 10 + 5, 1e-3);
        EXPECT_NEAR(after.Y + line->DocTop(), before.Y + 10 + 3, 1e-3);
    }
}

// A horizontal line's box is 1 mm high with the line on its top edge. Mirrored it is drawn
// right to left, flipped on the box's bottom edge; the handles sit on the drawn line, not a
// millimetre beside it (as they would if a mirror moved them up and down).
TEST(LineHandles, OfAHorizontalLineStayOnTheDrawnLine)
{
    test::InitShapes();
    struct Case
    {
        bool mirrored, flipped;
        float handle0X, handlesY; // shape millimetres
    };
    for (const Case c : {Case{false, false, 0, 0}, Case{true, false, 40, 0},
                         Case{false, true, 0, 1}, Case{true, true, 40, 1}}) {
        SCOPED_TRACE(testing::Message() << "mirrored " << c.mirrored << " flipped " << c.flipped);
        TdtpDocument doc;
        auto owned = std::make_unique<TdtpLineShape>();
        TdtpLineShape* line = owned.get();
        doc.ShapeAdd(std::move(owned));
        line->SetPoint(0, {10, 10});
        line->SetPoint(1, {50, 10});
        line->SetLineWidth(0.6f);
        ASSERT_FLOAT_EQ(line->DocHeight(), 1);
        line->SetMirrored(c.mirrored);
        line->SetFlipped(c.flipped);
        line->CreateHandles();
        const TdtpHandlePainter* hp = line->HandlePainter();
        const TFloatPoint h0 = hp->GetHandles(0)->Pos, h1 = hp->GetHandles(1)->Pos;
        EXPECT_NEAR(h0.X, c.handle0X, 1e-4);
        EXPECT_NEAR(h1.X, 40 - c.handle0X, 1e-4);
        EXPECT_NEAR(h0.Y, c.handlesY, 1e-4);
        EXPECT_NEAR(h1.Y, c.handlesY, 1e-4);

        TBitmap32 b(280, 100);
        b.Clear(0xFFFFFFFFu);
        TDeviceContext ctx;
        ctx.DeviceType = dtPrinter;
        ctx.ActualDpm = ctx.CacheDpm = 4;
        line->PaintShapeTo(b, {0, 0, 70, 25}, ctx, false);
        auto dark = [&](float xMm, float yMm) {
            const int x = int((line->DocLeft() + xMm) * 4), y = int((line->DocTop() + yMm) * 4);
            return (b.Pixel(x, y) & 0xFF) < 80;
        };
        // Between the handles, on their height, the line shows; a millimetre away it does not.
        for (float x : {2.0f, 20.0f, 38.0f}) {
            EXPECT_TRUE(dark(x, c.handlesY)) << x;
            EXPECT_FALSE(dark(x, c.handlesY == 0 ? 1.0f : 0.0f)) << x;
        }
    }
}

// Undo of an end dragged across the other end, and of a rotation, restores the line.
TEST(LineUndo, EndMovesAndRotationAreUndoneExactly)
{
    test::InitShapes();
    TdtpDocument doc;
    auto owned = std::make_unique<TdtpLineShape>();
    TdtpLineShape* line = owned.get();
    doc.ShapeAdd(std::move(owned));
    line->SetPoint(0, {10, 10});
    line->SetPoint(1, {40, 30});
    doc.UndoClear();
    struct Step
    {
        const char* name;
        std::function<void()> edit;
    };
    const Step steps[] = {
        {"end 1 across end 0",
         [&] {
             TdtpUndoGroup gesture(&doc);
             for (int i = 1; i <= 10; ++i)
                 line->SetPoint(1, {40 - 4.0f * i, 30 - 3.5f * i});
         }},
        {"horizontal then back",
         [&] {
             TdtpUndoGroup gesture(&doc);
             line->SetPoint(1, {60, 10});
             line->SetPoint(1, {0, 35});
         }},
        {"quarter turn", [&] { line->SetDocAngle(90); }},
        {"half turn", [&] { line->SetDocAngle(180); }},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        const TFloatPoint p0 = line->GetPoint(0), p1 = line->GetPoint(1);
        const int undos = doc.UndoCount();
        s.edit();
        const TFloatPoint q0 = line->GetPoint(0), q1 = line->GetPoint(1);
        EXPECT_FALSE(q0 == p0 && q1 == p1);
        doc.Undo();
        EXPECT_EQ(doc.UndoCount(), undos) << "one step";
        EXPECT_NEAR(line->GetPoint(0).X, p0.X, 1e-4);
        EXPECT_NEAR(line->GetPoint(0).Y, p0.Y, 1e-4);
        EXPECT_NEAR(line->GetPoint(1).X, p1.X, 1e-4);
        EXPECT_NEAR(line->GetPoint(1).Y, p1.Y, 1e-4);
        doc.Redo();
        EXPECT_NEAR(line->GetPoint(0).X, q0.X, 1e-4);
        EXPECT_NEAR(line->GetPoint(0).Y, q0.Y, 1e-4);
        EXPECT_NEAR(line->GetPoint(1).X, q1.X, 1e-4);
        EXPECT_NEAR(line->GetPoint(1).Y, q1.Y, 1e-4);
    }
}

TEST(LineRender, HeadAndBandAreFilledBlack)
{
    test::InitShapes();
    TdtpLineShape line;
    line.SetPoint(0, {5, 10});
    line.SetPoint(1, {35, 10});
    line.SetLineWidth(1);
    line.GetArrow(1)->SetStyle(asArrow);
    TBitmap32 b(400, 200);
    b.Clear(0xFFFFFFFFu);
    TDeviceContext ctx;
    ctx.DeviceType = dtPrinter;
    ctx.ActualDpm = ctx.CacheDpm = 10;
    line.PaintShapeTo(b, {0, 0, 40, 20}, ctx, false);
    auto px = [&](float x, float y) { return b.Pixel(int(x * 10), int(y * 10)); };
    EXPECT_EQ(px(15, 10), 0xFF000000u) << "band";
    EXPECT_EQ(px(15, 11), 0xFFFFFFFFu) << "beside the band";
    EXPECT_EQ(px(29, 11.5f), 0xFF000000u) << "inside the head";
    EXPECT_EQ(px(29, 13), 0xFFFFFFFFu) << "beside the head";
    EXPECT_EQ(px(36, 10), 0xFFFFFFFFu) << "past the tip";
}

TEST(LineXml, RoundTripAndBadValues)
{
    test::InitShapes();
    TdtpLineShape line;
    line.SetPoint(0, {12.5f, 40});
    line.SetPoint(1, {3, 7.25f});
    line.SetLineWidth(0.75f);
    line.GetArrow(0)->SetStyle(asStealthArrow);
    line.GetArrow(0)->SetWidth(4);
    line.GetArrow(1)->SetStyle(asOvalArrow);
    line.GetArrow(1)->SetLength(3);
    const QByteArray xml = test::ShapeXml(line);
    EXPECT_TRUE(xml.contains("<Style>StealthArrow</Style>"));
    EXPECT_TRUE(xml.contains("<Style>Oval</Style>"));
    EXPECT_LT(xml.indexOf("<Arrow0>"), xml.indexOf("<DocLeft>")) << "own elements come first";
    auto back = test::ShapeFromXml(xml);
    auto* l = dynamic_cast<TdtpLineShape*>(back.get());
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->GetPoint(0), line.GetPoint(0));
    EXPECT_EQ(l->GetPoint(1), line.GetPoint(1));
    EXPECT_EQ(l->GetArrow(0)->Style(), asStealthArrow);
    EXPECT_FLOAT_EQ(l->GetArrow(0)->Width(), 4);
    EXPECT_FLOAT_EQ(l->GetArrow(1)->Length(), 3);
    EXPECT_FLOAT_EQ(l->LineWidth(), 0.75f);
    EXPECT_EQ(test::ShapeXml(*l), xml);

    struct Bad
    {
        const char* name;
        QByteArray body;
        float lineWidth, width, length;
        TdtpArrowStyle style;
    };
    const Bad bad[] = {
        {"no line width", "<Arrow1><Style>Arrow</Style><Width>5</Width><Length>7</Length></Arrow1>",
         0, 5, 7, asArrow},
        {"negative sizes",
         "<Arrow1><Style>Arrow</Style><Width>-5</Width><Length>-7</Length></Arrow1>"
         "<LineWidth>-2</LineWidth>",
         0, 0, 0, asArrow},
        {"style word in other case",
         "<Arrow1><Style>arrow</Style></Arrow1><LineWidth>1</LineWidth>", 1, 0, 0, asNoArrow},
        {"not a number", "<Arrow1><Width>nan</Width></Arrow1><LineWidth>inf</LineWidth>", 0, 0, 0,
         asNoArrow},
    };
    for (const Bad& c : bad) {
        SCOPED_TRACE(c.name);
        const QByteArray x = "<Shape><ClassName>TdtpLineShape</ClassName>" + c.body +
                             "<Points><Point><X>1</X><Y>2</Y></Point><Point><X>21</X><Y>2</Y>"
                             "</Point><Point><X>99</X><Y>99</Y></Point></Points></Shape>";
        auto s = test::ShapeFromXml(x);
        auto* ls = dynamic_cast<TdtpLineShape*>(s.get());
        ASSERT_NE(ls, nullptr);
        EXPECT_FLOAT_EQ(ls->LineWidth(), c.lineWidth);
        EXPECT_FLOAT_EQ(ls->GetArrow(1)->Width(), c.width);
        EXPECT_FLOAT_EQ(ls->GetArrow(1)->Length(), c.length);
        EXPECT_EQ(ls->GetArrow(1)->Style(), c.style);
        EXPECT_EQ(ls->PointCount(), 2) << "a third point is not read";
        EXPECT_EQ(ls->DocRect(), (TFloatRect{1, 2, 21, 3}));
        ls->BuildPolygon();
        for (const TFloatPoint& p : ls->Points()[0]) {
            EXPECT_TRUE(std::isfinite(p.X));
            EXPECT_TRUE(std::isfinite(p.Y));
        }
    }
}

// Through the document window: the insert line follows the drag and the ends keep its
// direction.
TEST(LineWindow, InsertLineAndDragDirection)
{
    test::InitShapes();
    TdtpDocument doc;
    TdtpDocumentControl view(&doc);
    view.resize(800, 600);
    view.show();
    QApplication::processEvents();
    QWidget* vp = view.viewport();
    auto move = [&](QPoint p) { test::MoveWithLeftButton(vp, p); };
    struct Case
    {
        QPoint from, to;
    };
    for (const Case c : {Case{{100, 100}, {400, 250}}, Case{{400, 300}, {150, 120}}}) {
        view.InsertShapeByDrag(std::make_unique<TdtpLineShape>());
        QTest::mousePress(vp, Qt::LeftButton, {}, c.from);
        const QImage before = vp->grab().toImage();
        move(c.to);
        const QImage during = vp->grab().toImage();
        // Pixels change along the segment (dotted: near it) and not along the rectangle's
        // edges.
        auto changedNear = [&](QPoint a, QPoint b) {
            int n = 0;
            for (int i = 5; i < 95; ++i) {
                const QPoint p = a + (b - a) * i / 100;
                bool any = false;
                for (int dy = -2; dy <= 2; ++dy)
                    for (int dx = -2; dx <= 2; ++dx)
                        any = any ||
                              during.pixel(p + QPoint(dx, dy)) != before.pixel(p + QPoint(dx, dy));
                n += any ? 1 : 0;
            }
            return n;
        };
        EXPECT_GT(changedNear(c.from, c.to), 60) << "the insert line";
        EXPECT_LT(changedNear(c.from, QPoint(c.to.x(), c.from.y())), 10) << "no rectangle edge";
        const QPoint corner(c.to.x(), c.from.y());
        EXPECT_EQ(during.pixel(corner), before.pixel(corner)) << "no rectangle is drawn";
        QTest::mouseRelease(vp, Qt::LeftButton, {}, c.to);
        auto* line = dynamic_cast<TdtpLineShape*>(doc.Shapes(doc.ShapeCount() - 1));
        ASSERT_NE(line, nullptr);
        const TFloatPoint p0 = line->ShapeToScreen(
            {line->GetPoint(0).X - line->DocLeft(), line->GetPoint(0).Y - line->DocTop()});
        const TFloatPoint p1 = line->ShapeToScreen(
            {line->GetPoint(1).X - line->DocLeft(), line->GetPoint(1).Y - line->DocTop()});
        EXPECT_NEAR(p0.X, c.from.x(), 1.5);
        EXPECT_NEAR(p0.Y, c.from.y(), 1.5);
        EXPECT_NEAR(p1.X, c.to.x(), 1.5);
        EXPECT_NEAR(p1.Y, c.to.y(), 1.5);
    }
}

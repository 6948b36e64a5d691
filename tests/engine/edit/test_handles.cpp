// Selection handles: the layouts of both painters, handle and line hit tests with the
// permission rules, painting, and the drag step for move, resize (with kept aspect and the
// photo rule), rotation with snapping, slow snapped drags and rotating a multiple selection.
#include "engine/edit/dtpHandles.h"
#include "engine/model/dtpDocument.h"
#include "engine/model/dtpError.h"
#include "engine/model/dtpPage.h"
#include "engine/model/dtpShape.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>

using namespace plakora;

namespace {

constexpr double kPi = 3.14159265358979323846;

struct Handles : ::testing::Test
{
    void SetUp() override
    {
        // The pixel checks in these tests depend on one fixed screen scale, so it is set before a
        // test adds its first shape.
        doc.SetScreenDpm(4);
        // A fatal failure in SetUp makes gtest skip the test body, so no test goes on to add
        // shapes to a document without a current page.
        ASSERT_NE(doc.CurrentPage(), nullptr);
    }
    // The document takes ownership of the shape, so the raw pointer is taken before the move and
    // is valid only while the document keeps the shape. The bounds are set once the shape is
    // inside the document.
    TdtpShape* Add(float l, float t, float w, float h)
    {
        auto s = std::make_unique<TdtpShape>();
        TdtpShape* p = s.get();
        doc.ShapeAdd(std::move(s));
        p->SetDocBounds(l, t, w, h);
        return p;
    }
    // Maps a point in the shape's own space to a whole pixel, because hit tests and pixel reads
    // take integers. lround goes to the nearest pixel, and halves go away from zero.
    TPoint Screen(const TdtpShape* s, TFloatPoint shapePoint) const
    {
        const TFloatPoint q = s->ShapeToScreen(shapePoint);
        return {int32_t(std::lround(q.X)), int32_t(std::lround(q.Y))};
    }
    // gtest builds a new fixture for each test, so shapes and document settings from one test
    // never reach the next.
    TdtpDocument doc;
};

// One expected handle. The position is relative to the shape's own top-left corner, so (40, 20) is
// the bottom-right corner of a 40 x 20 shape wherever it lies on the page.
struct LayoutRow
{
    TFloatPoint pos;
    THitTestInfo hit;
};

TEST_F(Handles, W2K3LayoutHasTenHandlesAndFiveLines)
{
    TdtpShape* s = Add(10, 10, 40, 20);
    s->CreateHandles();
    auto* hp = dynamic_cast<TdtpW2K3HandlePainter*>(s->HandlePainter());
    ASSERT_NE(hp, nullptr) << "the default document setting is the round painter";
    // The order runs clockwise from the top-left corner: even indices 0 to 6 are corners and odd
    // ones 1 to 7 are edge middles. Index 8 is the rotate handle, 2 units above the top edge, and
    // index 9 is an entry at the origin that answers htNone. Other tests here use 4, 6 and 8 as
    // fixed numbers, so a new order breaks them too.
    const LayoutRow want[] = {{{0, 0}, htLT},      {{20, 0}, htTop},  {{40, 0}, htRT},
                              {{40, 10}, htRight}, {{40, 20}, htRB},  {{20, 20}, htBottom},
                              {{0, 20}, htLB},     {{0, 10}, htLeft}, {{20, -2}, htRotate},
                              {{0, 0}, htNone}};
    ASSERT_EQ(hp->HandleCount(), 10);
    for (int i = 0; i < 10; ++i) {
        EXPECT_FLOAT_EQ(hp->GetHandles(i)->Pos.X, want[i].pos.X) << i;
        EXPECT_FLOAT_EQ(hp->GetHandles(i)->Pos.Y, want[i].pos.Y) << i;
        EXPECT_EQ(hp->GetHandles(i)->HitTest, want[i].hit) << i;
    }
    // Pairs of handle indices. The first four lines join the corners 0, 2, 4 and 6 and skip the
    // edge middles; the fifth is the stem from the top middle (1) to the rotate handle (8).
    const int lines[5][2] = {{0, 2}, {2, 4}, {4, 6}, {6, 0}, {1, 8}};
    ASSERT_EQ(hp->DragLineCount(), 5);
    for (int i = 0; i < 5; ++i) {
        const TdtpDragLine* l = hp->GetDragLines(i);
        EXPECT_EQ(l->H1, lines[i][0]);
        EXPECT_EQ(l->H2, lines[i][1]);
        EXPECT_EQ(l->HitTest, htNone);
        // The stem shows on a selected shape but not during a drag, and the four border lines do
        // the opposite.
        EXPECT_EQ(l->DrawWhenSelect, i == 4);
        EXPECT_EQ(l->DrawWhenDrag, i != 4);
    }
    s->SetAllowRotate(false);
    s->CreateHandles();
    // The stem is switched off, not removed, so line index 4 can still be read after the rebuild.
    // The same painter object is updated, which is why hp is still used.
    EXPECT_FALSE(hp->GetDragLines(4)->DrawWhenSelect);
    // An index past the end or below zero gives null instead of raising, so callers have to check
    // the result.
    EXPECT_EQ(hp->GetHandles(10), nullptr);
    EXPECT_EQ(hp->GetHandles(-1), nullptr);

    // The handles follow a resize.
    s->SetDocBounds(10, 10, 60, 30);
    s->CreateHandles();
    EXPECT_FLOAT_EQ(hp->GetHandles(4)->Pos.X, 60);
    EXPECT_FLOAT_EQ(hp->GetHandles(4)->Pos.Y, 30);
}

TEST_F(Handles, PlainLayoutHasCornersAndRotateOnlyWhenAllowed)
{
    doc.SetHandlePainter(hpStippleHandle);
    TdtpShape* s = Add(10, 10, 40, 20);
    s->CreateHandles();
    TdtpHandlePainter* hp = s->HandlePainter();
    EXPECT_EQ(dynamic_cast<TdtpW2K3HandlePainter*>(hp), nullptr);
    // This layout runs down the left side, along the bottom and up the right side, so the
    // bottom-right corner is index 2 here and 4 in the W2K3 layout. The rotate handle sits 1.2
    // units to the right of the right edge's middle.
    const LayoutRow want[] = {{{0, 0}, htLT},
                              {{0, 20}, htLB},
                              {{40, 20}, htRB},
                              {{40, 0}, htRT},
                              {{41.2f, 10}, htRotate}};
    ASSERT_EQ(hp->HandleCount(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_NEAR(hp->GetHandles(i)->Pos.X, want[i].pos.X, 1e-4) << i;
        EXPECT_FLOAT_EQ(hp->GetHandles(i)->Pos.Y, want[i].pos.Y) << i;
        EXPECT_EQ(hp->GetHandles(i)->HitTest, want[i].hit) << i;
    }
    // Line i joins corner i to the next one: 0-1 is the left edge, 1-2 the bottom, 2-3 the right,
    // and 3-0 the top, closed by the modulo. This painter has no edge-middle handles, so the lines
    // themselves carry the resize codes for the edges.
    const THitTestInfo lineHits[] = {htLeft, htBottom, htRight, htTop};
    ASSERT_EQ(hp->DragLineCount(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(hp->GetDragLines(i)->H1, i);
        EXPECT_EQ(hp->GetDragLines(i)->H2, (i + 1) % 4);
        EXPECT_EQ(hp->GetDragLines(i)->HitTest, lineHits[i]);
        EXPECT_TRUE(hp->GetDragLines(i)->DrawWhenSelect);
        EXPECT_TRUE(hp->GetDragLines(i)->DrawWhenDrag);
    }
    s->SetAllowRotate(false);
    s->CreateHandles();
    EXPECT_EQ(hp->HandleCount(), 4) << "no rotate handle at all without AllowRotate";
}

TEST_F(Handles, CountsGrowAndShrinkFromTheEnd)
{
    TdtpHandlePainter p;
    p.SetHandleCount(3);
    // htRB marks handle 0, so the checks below can tell a kept handle from a fresh one, which
    // starts as htNone.
    p.GetHandles(0)->HitTest = htRB;
    p.SetHandleCount(5);
    EXPECT_EQ(p.GetHandles(0)->HitTest, htRB);
    EXPECT_EQ(p.GetHandles(4)->HitTest, htNone);
    p.SetHandleCount(1);
    EXPECT_EQ(p.HandleCount(), 1);
    EXPECT_EQ(p.GetHandles(0)->HitTest, htRB);
    p.SetDragLineCount(2);
    // A new line is drawn in both states until a layout says otherwise.
    EXPECT_TRUE(p.GetDragLines(1)->DrawWhenSelect);
    EXPECT_TRUE(p.GetDragLines(1)->DrawWhenDrag);
}

TEST_F(Handles, PainterWithoutShapeRaises)
{
    TdtpHandlePainter p;
    // With one handle present, index 0 exists, so the error raised below comes from the missing
    // shape and not from a bad index.
    p.SetHandleCount(1);
    QImage img(20, 20, QImage::Format_ARGB32);
    QPainter c(&img);
    // Runs the callable and passes only if it raises EDtpError with this exact text. ADD_FAILURE
    // is reached only when the call returns normally; an exception of another type leaves the
    // helper and gtest reports it.
    const auto expectMessage = [](auto&& f) {
        try {
            f();
            ADD_FAILURE() << "no exception";
        } catch (const EDtpError& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Shape object must be assigned"));
        }
    };
    expectMessage([&] { p.GetHandleRect(0); });
    expectMessage([&] { p.CreateBlockHandles(); });
    expectMessage([&] { p.PaintHandle(c, 0); });
    expectMessage([&] { p.PaintSelectionBorder(c); });
    p.PaintDragBorder(c); // no drag lines: nothing to raise
    p.SetDragLineCount(1);
    expectMessage([&] { p.PaintDragBorder(c); });
    // The colour getters differ from the calls above: without a shape they answer 0 and do not
    // raise.
    EXPECT_EQ(p.GetHandleColor(), 0u);
    EXPECT_EQ(p.GetHandleEdgeColor(), 0u);
}

TEST_F(Handles, HandleRectanglesAreNineBySixteenAndTwoWideForSwap)
{
    TdtpShape* s = Add(10, 10, 40, 20);
    s->CreateHandles();
    TdtpHandlePainter* hp = s->HandlePainter();
    const TPoint c = Screen(s, {40, 20});
    // The rectangle reaches 4 pixels to each side of the handle's own pixel: 4 + 1 + 4 = 9.
    const TRect r = hp->GetHandleRect(4);
    EXPECT_EQ(r.Width(), 9);
    EXPECT_EQ(r.Height(), 9);
    EXPECT_TRUE(r.Contains(c.X, c.Y));
    EXPECT_EQ(r.Left, c.X - 4);
    // Only the code changes, with no rebuild, so the size must be worked out from the current
    // HitTest on each call. For htSwap the reach is 16 pixels sideways and 8 up and down, which
    // gives 33 x 17.
    hp->GetHandles(4)->HitTest = htSwap;
    const TRect w = hp->GetHandleRect(4);
    EXPECT_EQ(w.Width(), 33);
    EXPECT_EQ(w.Height(), 17);
    EXPECT_EQ(w.Left, c.X - 16);
}

TEST_F(Handles, HitTestsFindHandlesByIndexAndApplyPermissions)
{
    TdtpShape* s = Add(10, 10, 40, 20);
    s->CreateHandles();
    TdtpHandlePainter* hp = s->HandlePainter();
    // Unselected: every click answers nothing.
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(s->HitTestHandles(Screen(s, hp->GetHandles(i)->Pos)), htNone) << i;
    s->SetSelected(true);
    struct Row
    {
        bool resize, rotate;
    };
    for (const Row perm : {Row{true, true}, Row{false, true}, Row{true, false}}) {
        s->SetAllowResize(perm.resize);
        s->SetAllowRotate(perm.rotate);
        // The handles are rebuilt after each change of permission. With this painter a forbidden
        // rotate handle keeps its place, so index 8 can still be read below.
        s->CreateHandles();
        // Handle 9 is left out: it answers htNone and shares its position with handle 0.
        for (int i = 0; i < 9; ++i) {
            const THitTestInfo code = hp->GetHandles(i)->HitTest;
            // The range test relies on the eight resize codes lying together in the enum, from
            // htLT to htTop. With resize forbidden and rotate allowed, handle 4 gives htNone and a
            // DragHandle of -1, while handle 8 still gives htRotate.
            const bool blocked = (code == htRotate && !perm.rotate) ||
                                 (code >= htLT && code <= htTop && !perm.resize);
            const THitTestInfo got = s->HitTestHandles(Screen(s, hp->GetHandles(i)->Pos));
            EXPECT_EQ(got, blocked ? htNone : code) << i << " " << perm.resize << perm.rotate;
            EXPECT_EQ(s->DragHandle(), blocked ? -1 : i) << i;
        }
    }
    s->SetAllowResize(true);
    s->SetAllowRotate(true);
    // The middle of the top edge answers htTop with handle 1.
    EXPECT_EQ(s->HitTestHandles(Screen(s, {20, 0})), htTop);
    EXPECT_EQ(s->DragHandle(), 1);
    // One pixel outside the top-left handle's rectangle, inside the shape: nothing.
    const TRect r = hp->GetHandleRect(0);
    // Right and Bottom are exclusive, so this pixel is the first one diagonally outside the
    // rectangle.
    EXPECT_EQ(s->HitTestHandles({r.Right, r.Bottom}), htNone);
    EXPECT_EQ(s->DragHandle(), -1);
    // Outside the selection area DragHandle keeps its value.
    s->HitTestHandles(Screen(s, {40, 20}));
    // This sets a known value, 4, so that the miss far outside can be seen to leave it alone. A
    // miss inside the selection area, as above, resets it to -1.
    EXPECT_EQ(s->DragHandle(), 4);
    EXPECT_EQ(s->HitTestHandles({-500, -500}), htNone);
    EXPECT_EQ(s->DragHandle(), 4);
}

TEST_F(Handles, PlainPainterLinesAnswerWithinThreeSquaredPixels)
{
    doc.SetHandlePainter(hpStippleHandle);
    TdtpShape* s = Add(10, 10, 40, 20);
    s->SetSelected(true);
    const TPoint onLeft = Screen(s, {0, 10});
    EXPECT_EQ(s->HitTestHandles(onLeft), htLeft);
    EXPECT_EQ(s->DragHandle(), -1) << "a line leaves DragHandle at -1";
    // The limit compares squared distances: one pixel off gives 1, which is within 3, and two
    // pixels off give 4, which is not. A straight edge therefore answers one pixel to either side.
    EXPECT_EQ(s->HitTestHandles({onLeft.X - 1, onLeft.Y}), htLeft) << "distance 1";
    EXPECT_EQ(s->HitTestHandles({onLeft.X - 2, onLeft.Y}), htNone) << "distance 4";
    EXPECT_EQ(s->HitTestHandles(Screen(s, {20, 20})), htBottom);
    // The point is at height 5 and not at the middle, because the rotate handle sits right beside
    // the middle of this edge.
    EXPECT_EQ(s->HitTestHandles(Screen(s, {40, 5})), htRight);
    s->SetAllowResize(false);
    EXPECT_EQ(s->HitTestHandles(onLeft), htNone);
}

TEST_F(Handles, SelectionBoundsTakeInTheHandles)
{
    TdtpShape* s = Add(10, 10, 40, 20);
    TRect r;
    s->SelectionBoundsRect(r);
    const TRect b = s->BoundsRect();
    // The same box for the shape selected, whose handles stay to be read.
    s->SetSelected(true);
    TRect selected;
    s->SelectionBoundsRect(selected);
    EXPECT_EQ(selected, r);
    ASSERT_NE(s->HandlePainter(), nullptr);
    // The handle rectangle is read while the shape is still selected, before the selection is
    // taken away again.
    const TRect rot = s->HandlePainter()->GetHandleRect(8);
    s->SetSelected(false);
    EXPECT_EQ(r.Top, rot.Top) << "the rotate handle sits above the shape";
    EXPECT_LT(r.Left, b.Left);
    EXPECT_GT(r.Right, b.Right);
    // A shape that can't be selected shows no handles, so its selection box shrinks to the plain
    // bounds.
    s->SetAllowSelect(false);
    s->SelectionBoundsRect(r);
    EXPECT_EQ(r, b);
}

// Masks out alpha so that the result compares directly with 0xRRGGBB. The point must lie inside
// the image, as QImage::pixel gives no defined result elsewhere.
QRgb PixelAt(const QImage& img, TPoint p)
{
    return img.pixel(p.X, p.Y) & 0xFFFFFF;
}

TEST_F(Handles, W2K3PaintsGreyHandlesAndAGreenRotateHandle)
{
    TdtpShape* s = Add(10, 10, 40, 20);
    QImage img(400, 300, QImage::Format_ARGB32);
    // Blue differs from the grey and green of the handles, so a pixel that is still blue was not
    // painted.
    img.fill(Qt::blue);
    {
        // The inner block ends the painter before the image is read, and again before it is
        // refilled.
        QPainter c(&img);
        s->PaintSelectionBorder(c);
    }
    EXPECT_EQ(PixelAt(img, Screen(s, {0, 0})), 0xEEEEEEu);
    EXPECT_EQ(PixelAt(img, Screen(s, {20, 20})), 0xEEEEEEu);
    EXPECT_EQ(PixelAt(img, Screen(s, {20, -2})), 0x00FF00u);
    EXPECT_EQ(PixelAt(img, Screen(s, {10, 10})), 0x0000FFu) << "no fill inside";
    const TRect r = s->HandlePainter()->GetHandleRect(0);
    // Column 4 is the middle of the 9-pixel top row, so this reads the edge away from its corners.
    EXPECT_EQ(PixelAt(img, {r.Left + 4, r.Top}), 0x555555u) << "grey edge";

    s->SetAllowRotate(false);
    img.fill(Qt::blue);
    {
        QPainter c(&img);
        s->PaintSelectionBorder(c);
    }
    EXPECT_EQ(PixelAt(img, Screen(s, {20, -2})), 0x0000FFu) << "no rotate handle painted";
}

TEST_F(Handles, PlainPainterUsesTheDocumentColours)
{
    doc.SetHandlePainter(hpStippleHandle);
    doc.SetHandleColor(0x0000FF);     // red as $BBGGRR
    doc.SetHandleEdgeColor(0x00FF00); // green
    TdtpShape* s = Add(10, 10, 40, 20);
    QImage img(400, 300, QImage::Format_ARGB32);
    img.fill(Qt::black);
    {
        QPainter c(&img);
        s->PaintSelectionBorder(c);
    }
    // The document stores colours with blue in the high byte and QImage with red there, so
    // 0x0000FF reads back as 0xFF0000. Green is the same in both orders.
    EXPECT_EQ(PixelAt(img, Screen(s, {40, 20})), 0xFF0000u);
    const TRect r = s->HandlePainter()->GetHandleRect(2);
    EXPECT_EQ(PixelAt(img, {r.Left, r.Top + 4}), 0x00FF00u);
    // A white line runs under the dotted border between the handles.
    const TPoint mid = Screen(s, {20, 20});
    // One pixel below the border's middle is still white, so the line underneath is wider than the
    // dotted one on top of it.
    const QRgb below = PixelAt(img, {mid.X, mid.Y + 1});
    EXPECT_EQ(below, 0xFFFFFFu);
}

// --- the drag step -------------------------------------------------------------------------

struct Box
{
    float l, t, w, h;
};

// Compares the preview box that a drag step leaves in the Drag values. The shape's own bounds
// follow only when AcceptDragBorder is called, so tests can run several steps from the same
// starting box.
void ExpectDrag(const TdtpShape* s, Box b, const char* what)
{
    EXPECT_NEAR(s->DragLeft(), b.l, 1e-4) << what;
    EXPECT_NEAR(s->DragTop(), b.t, 1e-4) << what;
    EXPECT_NEAR(s->DragWidth(), b.w, 1e-4) << what;
    EXPECT_NEAR(s->DragHeight(), b.h, 1e-4) << what;
}

TEST_F(Handles, MoveStepShiftsInTheParentAndBuildsATranslation)
{
    TdtpShape* s = Add(10, 10, 40, 20);
    TdtpMatrix m;
    CalcDragTransform(s, {5, -3}, false, htShape, m);
    ExpectDrag(s, {15, 7, 40, 20}, "unrotated");
    EXPECT_EQ(s->DragAngle(), 0);
    // A and D are the scale and stay 1 for a move; E and F hold the shift.
    EXPECT_DOUBLE_EQ(m.A, 1);
    EXPECT_DOUBLE_EQ(m.D, 1);
    EXPECT_NEAR(m.E, 5, 1e-6);
    EXPECT_NEAR(m.F, -3, 1e-6);

    // Turned by 90 degrees the shape's own axes differ, but the box still moves by the delta.
    s->SetDocAngle(90);
    // The position is read after the turn, so the check doesn't depend on what turning does to
    // DocLeft and DocTop.
    const float l = s->DocLeft(), t = s->DocTop();
    CalcDragTransform(s, {5, 0}, false, htShape, m);
    ExpectDrag(s, {l + 5, t, 40, 20}, "rotated");
    s->AcceptDragBorder();
    EXPECT_NEAR(s->DocLeft(), l + 5, 1e-4);
    EXPECT_NEAR(s->DocTop(), t, 1e-4);
    EXPECT_FLOAT_EQ(s->DocAngle(), 90);
}

TEST_F(Handles, EachResizeHandleMovesItsOwnEdges)
{
    // 40 x 20 at (10, 10), the mouse moves by (6, 4): the edges the handle carries follow it,
    // the opposite ones stay.
    struct Row
    {
        THitTestInfo hit;
        Box want;
    };
    const Row rows[] = {
        {htLT, {16, 14, 34, 16}},     {htLeft, {16, 10, 34, 20}}, {htLB, {16, 10, 34, 24}},
        {htBottom, {10, 10, 40, 24}}, {htRB, {10, 10, 46, 24}},   {htRight, {10, 10, 46, 20}},
        {htRT, {10, 14, 46, 16}},     {htTop, {10, 14, 40, 16}},
    };
    for (const Row& r : rows) {
        // Each row needs a new shape, because AcceptDragBorder at the end of the loop changes the
        // one it used.
        TdtpShape* s = Add(10, 10, 40, 20);
        TdtpMatrix m;
        CalcDragTransform(s, {6, 4}, false, r.hit, m);
        ExpectDrag(s, r.want, "resize");
        // The matrix carries the shape's old corners onto the new box (in old shape space).
        TdtpTransform t(m);
        // Both corners are mapped in the old shape space, whose origin lies at (10, 10) on the
        // page, hence the + 10 below. For htLT they land on (6, 4) and (40, 20), which gives the
        // box (16, 14) with size 34 x 16.
        const TFloatPoint p0 = t.XFormP({0, 0}), p1 = t.XFormP({40, 20});
        EXPECT_NEAR(p0.X + 10, r.want.l, 1e-4) << int(r.hit);
        EXPECT_NEAR(p0.Y + 10, r.want.t, 1e-4) << int(r.hit);
        EXPECT_NEAR(p1.X - p0.X, r.want.w, 1e-4) << int(r.hit);
        EXPECT_NEAR(p1.Y - p0.Y, r.want.h, 1e-4) << int(r.hit);
        s->AcceptDragBorder();
        EXPECT_NEAR(s->DocLeft(), r.want.l, 1e-4);
        EXPECT_NEAR(s->DocWidth(), r.want.w, 1e-4);
        EXPECT_NEAR(s->DocHeight(), r.want.h, 1e-4);
    }
}

TEST_F(Handles, ResizeWithKeptAspect)
{
    struct Row
    {
        THitTestInfo hit;
        TFloatPoint delta;
        Box want;
    };
    // 40 x 20 at (10, 10) with aspect 2.
    const Row rows[] = {
        {htRight, {10, 0}, {10, 7.5f, 50, 25}}, // the other axis grows evenly on both sides
        {htBottom, {0, 10}, {0, 10, 60, 30}},   // 10 mm wider on each side
        {htLeft, {-10, 0}, {0, 7.5f, 50, 25}},  // right edge stays
        {htTop, {0, -10}, {0, 0, 60, 30}},      // bottom edge stays
        {htRB, {10, 2}, {10, 10, 44, 22}},      // the corner keeps the ratio (the smaller)
        {htLT, {-10, -2}, {6, 8, 44, 22}},      // bottom-right corner stays
    };
    // For htRight the width becomes 50, so the height is 50 / 2 = 25, and the 5 extra units are
    // split as 2.5 above and 2.5 below: top 7.5. For htRB the axes would grow by 50 / 40 = 1.25
    // and 22 / 20 = 1.1; the smaller wins and gives 44 x 22. htLT gives the same size measured
    // from the fixed corner (50, 30), so it starts at (6, 8).
    for (const Row& r : rows) {
        TdtpShape* s = Add(10, 10, 40, 20);
        s->SetPreserveAspect(true);
        TdtpMatrix m;
        CalcDragTransform(s, r.delta, false, r.hit, m);
        ExpectDrag(s, r.want, "aspect");
    }
}

TEST_F(Handles, ResizeLimitsAndZeroSizes)
{
    TdtpShape* s = Add(10, 10, 40, 20);
    TdtpMatrix m;
    // The width would be 40 - 50 = -10, so it is held at 1. The right edge stays at 50, which puts
    // the left one at 49, or at 45 with a minimum width of 5.
    CalcDragTransform(s, {50, 0}, false, htLeft, m);
    ExpectDrag(s, {49, 10, 1, 20}, "left edge past the right one: 1 mm, 39 mm further right");
    s->Constraints().MinWidth = 5;
    CalcDragTransform(s, {50, 0}, false, htLeft, m);
    ExpectDrag(s, {45, 10, 5, 20}, "raised by the minimum");
    s->Constraints().MinWidth = 0;

    TdtpShape* z = Add(0, 0, 0, 10);
    CalcDragTransform(z, {2, 0}, false, htRight, m);
    // The step writes this width into the shape itself, before anything is accepted. Without it
    // the scale would divide by zero; with it the drag makes 1 + 2 = 3.
    EXPECT_FLOAT_EQ(z->DocWidth(), 1) << "a zero width becomes 1 mm before dividing";
    EXPECT_NEAR(z->DragWidth(), 3, 1e-5);
    EXPECT_TRUE(std::isfinite(m.A));
}

TEST_F(Handles, PhotoCornersKeepProportionsWithEitherPainter)
{
    for (const TdtpHandlePainterType kind : {hpW2K3Handle, hpStippleHandle}) {
        doc.SetHandlePainter(kind);
        TdtpShape* s = Add(10, 10, 40, 20);
        // The name alone switches on the photo rule: PreserveAspect is never set here.
        s->SetName(QStringLiteral("Photo"));
        s->SetSelected(true);
        // Grab the bottom-left corner (index 6 in one layout, 1 in the other).
        const THitTestInfo h = s->HitTestHandles(Screen(s, {0, 20}));
        ASSERT_EQ(h, htLB);
        TdtpMatrix m;
        CalcDragTransform(s, {-10, 10}, false, h, m);
        EXPECT_NEAR(s->DragWidth() / s->DragHeight(), 2, 1e-4) << int(kind);
        EXPECT_FALSE(s->PreserveAspect()) << "switched back after the step";
        // An edge handle of a photo does not keep the ratio.
        CalcDragTransform(s, {10, 0}, false, htRight, m);
        // The corner step was not accepted, so this one starts again from 40 x 20 and changes the
        // width alone.
        EXPECT_NEAR(s->DragWidth(), 50, 1e-4);
        EXPECT_NEAR(s->DragHeight(), 20, 1e-4);
    }
}

// A delta in shape space that turns the handle at P about the centre C by Degrees
// (a positive angle turns the shape the same way as DocAngle).
TFloatPoint TurnDelta(TFloatPoint p, TFloatPoint c, double degrees)
{
    const double r = std::hypot(p.X - c.X, p.Y - c.Y);
    const double a0 = std::atan2(p.Y - c.Y, p.X - c.X);
    // Screen y grows downwards, so taking the degrees away turns the point anticlockwise as seen
    // on screen. For the handle (20, -2) and the centre (20, 10) the radius is 12 and the start
    // angle -90 degrees; a turn of 22 leads to -112 degrees, a delta of about (-4.50, 0.87).
    const double a1 = a0 - degrees * kPi / 180;
    return {float(c.X + r * std::cos(a1) - p.X), float(c.Y + r * std::sin(a1) - p.Y)};
}

TEST_F(Handles, SnapRoundsHalvesToTheEvenMultiple)
{
    EXPECT_DOUBLE_EQ(SnapAngle(22.5, 5), 20) << "4.5 steps round to 4";
    EXPECT_DOUBLE_EQ(SnapAngle(27.5, 5), 30) << "5.5 steps round to 6";
    EXPECT_DOUBLE_EQ(SnapAngle(22, 15), 15);
    EXPECT_DOUBLE_EQ(SnapAngle(-7.5, 15), 0);
    // A step of 0 means no snapping, so the angle comes back unchanged.
    EXPECT_DOUBLE_EQ(SnapAngle(13, 0), 13);
}

TEST_F(Handles, RotationSnapsByStepAngleAndAlt)
{
    struct Row
    {
        float step;
        bool alt;
        double turn;
        double want;
    };
    // A step angle snaps and Alt switches that off; without a step angle Alt snaps to 5 degrees
    // instead. So 23 at a step of 15 is 1.53 steps and rounds to 30, and -12 with Alt alone is
    // -2.4 steps and rounds to -10.
    const Row rows[] = {
        {15, false, 22, 15}, {15, true, 22, 22},  {0, true, 22, 20},        {0, false, 22, 22},
        {15, false, 23, 30}, {0, true, -12, -10}, {0, false, -12.5, -12.5},
    };
    for (const Row& r : rows) {
        doc.SetStepAngle(r.step);
        TdtpShape* s = Add(10, 10, 40, 20);
        s->SetSelected(true);
        // The hit test has to come first because it sets DragHandle. Outside a gesture, a rotation
        // step needs that handle to measure the turn from.
        ASSERT_EQ(s->HitTestHandles(Screen(s, {20, -2})), htRotate);
        ASSERT_EQ(s->DragHandle(), 8);
        TdtpMatrix m;
        CalcDragTransform(s, TurnDelta({20, -2}, {20, 10}, r.turn), r.alt, htRotate, m);
        EXPECT_NEAR(s->DragAngle(), r.want, 1e-3) << r.step << " " << r.alt << " " << r.turn;
        s->AcceptDragBorder();
        // DragAngle keeps its sign, but the accepted DocAngle lies between 0 and 360, so -12.5 is
        // expected as 347.5.
        const double norm = std::fmod(r.want + 360, 360);
        EXPECT_NEAR(s->DocAngle(), norm, 1e-3);
        // Turned about the centre: the centre stays.
        const TFloatPoint c = s->ShapeToDoc({20, 10});
        EXPECT_NEAR(c.X, 30, 1e-3);
        EXPECT_NEAR(c.Y, 20, 1e-3);
        // The matrix turns by the opposite angle about the centre.
        EXPECT_NEAR(m.A, std::cos(r.want * kPi / 180), 1e-5);
    }
}

// Turns a shape in many small steps as a live drag does: each step's delta is the movement
// since the last one, applied at once.
float SlowTurn(TdtpShape* s, int steps, double degreesPerStep, bool alt)
{
    const TFloatPoint pivot = s->ShapeToDoc({s->DocWidth() / 2, s->DocHeight() / 2});
    const TFloatPoint press = s->ShapeToDoc({s->DocWidth() / 2, -2});
    // The gesture carries the whole turn across the steps. If each step were snapped alone, one
    // degree at a step of 15 would round to 0 every time and the shape would never move.
    s->BeginDragGesture(press, pivot);
    TFloatPoint pointer = press;
    const double r = std::hypot(press.X - pivot.X, press.Y - pivot.Y);
    const double a0 = std::atan2(press.Y - pivot.Y, press.X - pivot.X);
    for (int i = 1; i <= steps; ++i) {
        // The angle is counted from the start and not added up step by step, so the pointer's path
        // gathers no rounding error.
        const double a = a0 - i * degreesPerStep * kPi / 180;
        const TFloatPoint next{float(pivot.X + r * std::cos(a)), float(pivot.Y + r * std::sin(a))};
        TdtpMatrix m;
        CalcDragTransform(s, {next.X - pointer.X, next.Y - pointer.Y}, alt, htRotate, m);
        // Accepting inside the loop means that the next step starts from a shape that is already
        // turned, as in a live drag.
        s->AcceptDragBorder();
        pointer = next;
    }
    s->EndDragGesture();
    return s->DocAngle();
}

TEST_F(Handles, SlowSnappedDragStillRotates)
{
    doc.SetStepAngle(15);
    TdtpShape* a = Add(10, 10, 40, 20);
    EXPECT_NEAR(SlowTurn(a, 22, 1, false), 15, 1e-3) << "22 one-degree steps snap to 15";
    TdtpShape* b = Add(10, 10, 40, 20);
    EXPECT_NEAR(SlowTurn(b, 5, 1, false), 0, 1e-3) << "5 degrees round back to 0";
    TdtpShape* c = Add(10, 10, 40, 20);
    EXPECT_NEAR(SlowTurn(c, 22, 1, true), 22, 1e-2) << "Alt turns freely";
    doc.SetStepAngle(0);
    TdtpShape* d = Add(10, 10, 40, 20);
    EXPECT_NEAR(SlowTurn(d, 40, 0.5, true), 20, 1e-3) << "Alt without a step: 5 degrees";
    TdtpShape* e = Add(10, 10, 40, 20);
    EXPECT_NEAR(SlowTurn(e, 30, -1, false), 330, 1e-2) << "backwards through 0";
}

TEST_F(Handles, MultiSelectionRotateTurnsEveryShapeByTheSameAngle)
{
    TdtpShape* a = Add(10, 10, 40, 20);
    TdtpShape* b = Add(80, 60, 20, 20);
    TdtpShape* c = Add(120, 20, 30, 10);
    for (TdtpShape* s : {a, b, c})
        s->SetSelected(true);
    // Only a's handle was hit; b has none, c a stale one from an earlier hover.
    ASSERT_EQ(a->HitTestHandles(Screen(a, {20, -2})), htRotate);
    // These two values are the traps: -1 is no valid index, and 3 is a resize handle that has
    // nothing to do with this rotation.
    b->SetDragHandle(-1);
    c->SetDragHandle(3);
    // Without a gesture a shape without a handle of its own does not turn (and nothing
    // reads a handle of -1).
    TdtpMatrix m;
    CalcDragTransform(b, {3, 3}, false, htRotate, m);
    EXPECT_FLOAT_EQ(b->DragAngle(), b->DocAngle());

    const TFloatPoint pivot = a->ShapeToDoc({20, 10});
    const TFloatPoint press = a->ShapeToDoc({20, -2});
    for (TdtpShape* s : {a, b, c})
        s->BeginDragGesture(press, pivot);
    // 30 degrees about a's centre, in three steps.
    TFloatPoint pointer = press;
    for (int i = 1; i <= 3; ++i) {
        // The start is -90 degrees, straight above the pivot, and the radius of 12 below is the
        // distance from the centre at y = 10 to the press point at y = -2.
        const double ang = -kPi / 2 - i * 10 * kPi / 180;
        const TFloatPoint next{float(pivot.X + 12 * std::cos(ang)),
                               float(pivot.Y + 12 * std::sin(ang))};
        // The three shapes get the same pointer movement, and pointer moves on only after the last
        // of them. Updating it inside this loop would give b and c a zero delta.
        for (TdtpShape* s : {a, b, c}) {
            CalcDragTransform(s, {next.X - pointer.X, next.Y - pointer.Y}, false, htRotate, m);
            s->AcceptDragBorder();
        }
        pointer = next;
    }
    for (TdtpShape* s : {a, b, c})
        EXPECT_NEAR(s->DocAngle(), 30, 1e-3);
    // Each turned about its own centre.
    const TFloatPoint bc = b->ShapeToDoc({10, 10});
    // b is 20 x 20 at (80, 60), so its centre was (90, 70) before the turn and must still be
    // there.
    EXPECT_NEAR(bc.X, 90, 1e-3);
    EXPECT_NEAR(bc.Y, 70, 1e-3);
}

TEST_F(Handles, HandleDragPointsFollowTheStep)
{
    TdtpShape* s = Add(10, 10, 40, 20);
    TdtpMatrix m;
    CalcDragTransform(s, {6, 4}, false, htRB, m);
    TdtpHandlePainter* hp = s->HandlePainter();
    // Drag holds the handle's new place in the old shape space: 40 + 6 and 20 + 4. Handle 0 is on
    // the fixed corner and stays at 0.
    EXPECT_NEAR(hp->GetHandles(4)->Drag.X, 46, 1e-4);
    EXPECT_NEAR(hp->GetHandles(4)->Drag.Y, 24, 1e-4);
    EXPECT_FLOAT_EQ(hp->GetHandles(0)->Drag.X, 0);
    // The outline through the Drag points is drawn where the resized box will be.
    QImage img(400, 300, QImage::Format_ARGB32);
    img.fill(Qt::white);
    {
        QPainter c(&img);
        s->PaintDragBorder(c);
    }
    // The step was not accepted, so Screen still maps from the old box, and x = 46 is the right
    // edge of the dragged one.
    const TPoint corner = Screen(s, {46, 10});
    // The line is dotted, so a single pixel could fall in a gap. The loop counts the pixels that
    // are not white along 20 rows and asks for more than 4.
    int dark = 0;
    for (int y = corner.Y; y < corner.Y + 20; ++y)
        if ((img.pixel(corner.X, y) & 0xFFFFFF) != 0xFFFFFF) ++dark;
    EXPECT_GT(dark, 4) << "the dotted right edge of the dragged box";
}

} // namespace

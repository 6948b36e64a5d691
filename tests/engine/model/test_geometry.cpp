// Shape geometry: the geometry setter, angles, rotation about the centre, constraints,
// anchors of grouped children, curbs and the coordinate conversions.
#include "engine/model/dtpCommand.h"
#include "engine/model/dtpDocument.h"
#include "engine/model/dtpPage.h"
#include "engine/model/dtpShape.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace plakora;

namespace {

// Tests pass the result straight to ShapeAdd as a temporary unique_ptr, so they fetch the shape
// back with GetShape or Shapes when they need it.
std::unique_ptr<TdtpShape> Box(float l, float t, float w, float h)
{
    auto s = std::make_unique<TdtpShape>();
    s->SetDocBounds(l, t, w, h);
    return s;
}

} // namespace

// The result has to lie in 0 <= angle < 360, and the cached cosine has to match the folded angle
// rather than the raw input.
TEST(Geometry, AnglesAreKeptInTheHalfOpenCircle)
{
    struct Case
    {
        // 725 loses two full turns and leaves 5. The case -1e-7 is about rounding: adding 360
        // gives exactly 360 in float, which is outside the range, so 0 is expected. NaN and
        // infinity have no remainder and become 0 too.
        float in, out;
    } cases[] = {{-90, 270},  {360, 0},           {725, 5}, {-720, 0},    {359.5f, 359.5f},
                 {-1e-7f, 0}, {-1e-3f, 359.999f}, {NAN, 0}, {INFINITY, 0}};
    for (const auto& c : cases) {
        TdtpShape s;
        s.SetDocAngle(45); // start away from every case
        s.SetDocAngle(c.in);
        EXPECT_GE(s.DocAngle(), 0.0f) << c.in;
        EXPECT_LT(s.DocAngle(), 360.0f) << c.in;
        EXPECT_NEAR(s.DocAngle(), c.out, 1e-3) << c.in;
        EXPECT_NEAR(s.DocAngleCos(), std::cos(c.out * M_PI / 180), 1e-5) << c.in;
    }
}

// The box keeps its centre (20, 10) while its origin travels. The origin starts at (-20, -10) from
// the centre, a quarter turn takes that offset to (-10, 20), and adding the centre gives (10, 30).
TEST(Geometry, RotateTurnsAboutTheCentre)
{
    TdtpShape s;
    s.SetDocBounds(0, 0, 40, 20);
    s.DocRotate(90);
    EXPECT_NEAR(s.DocLeft(), 10, 1e-4);
    EXPECT_NEAR(s.DocTop(), 30, 1e-4);
    EXPECT_EQ(s.DocAngle(), 90.0f);
    TFloatPoint c = s.ShapeToParent({20, 10});
    EXPECT_NEAR(c.X, 20, 1e-4);
    EXPECT_NEAR(c.Y, 10, 1e-4);
    // A positive angle turns counter-clockwise on the page (y down): the top-right corner
    // of an unturned shape goes up.
    TdtpShape t;
    t.SetDocBounds(0, 0, 10, 10);
    t.SetDocAngle(90);
    TFloatPoint p = t.ShapeToParent({10, 0});
    EXPECT_NEAR(p.X, 0, 1e-5);
    EXPECT_NEAR(p.Y, -10, 1e-5);
    TFloatPoint back = t.ParentToShape(p);
    EXPECT_NEAR(back.X, 10, 1e-5);
    EXPECT_NEAR(back.Y, 0, 1e-5);
}

// A flip reverses the sense of the turn, so 30 becomes 360 - 30 = 330. The origin has to move
// along with it, or the box would swing away from its centre.
TEST(Geometry, FlippingTurnsTheAngleBackAboutTheCentre)
{
    TdtpShape s;
    s.SetDocBounds(5, 5, 30, 10);
    s.DocRotate(30);
    // (15, 5) is half of 30 x 10, the centre in shape space; its place in the parent must be the
    // same before and after the flip.
    const TFloatPoint centre = s.ShapeToParent({15, 5});
    s.SetFlipped(true);
    EXPECT_NEAR(s.DocAngle(), 330, 1e-3);
    const TFloatPoint after = s.ShapeToParent({15, 5});
    EXPECT_NEAR(after.X, centre.X, 1e-4);
    EXPECT_NEAR(after.Y, centre.Y, 1e-4);
    EXPECT_TRUE(s.HasEffects());
}

TEST(Geometry, ConstrainSizeTable)
{
    struct Case
    {
        bool resize, aspect;
        // With a ratio the request is shrunk to fit: 100 x 10 at ratio 2 gives 20 x 10. Minimums
        // come afterwards: 20 x 5 first becomes 10 x 5, then the minimum width 30 raises it to 30
        // x 15. Sizes that are zero, negative or NaN end at 0.1.
        float ratio, minW, minH, maxW, maxH, w, h, ew, eh;
    } cases[] = {
        {true, true, 2, 0, 0, 0, 0, 100, 10, 20, 10},
        {true, true, 2, 0, 0, 0, 0, 10, 100, 10, 5},
        {true, false, 0, 0, 0, 0, 0, 0, 0, 0.1f, 0.1f},
        {true, false, 0, 0, 0, 0, 0, -5, NAN, 0.1f, 0.1f},
        {true, false, 0, 5, 6, 50, 60, 1, 100, 5, 60},
        {true, true, 2, 30, 0, 0, 0, 20, 5, 30, 15},
        {true, true, 0.5f, 0, 40, 0, 0, 10, 10, 20, 40},
        // A zero ratio must not produce a zero or NaN size.
        {true, true, 0, 0, 0, 0, 0, 10, 20, 10, 20},
        {false, false, 0, 0, 0, 0, 0, 1, 1, 7, 8},
    };
    for (const auto& c : cases) {
        TdtpShape s;
        s.SetDocBounds(0, 0, 7, 8);
        s.SetAllowResize(c.resize);
        // The aggregate takes the heights before the widths, unlike the order of the fields in
        // Case.
        s.Constraints() = {c.minH, c.minW, c.maxH, c.maxW};
        if (c.aspect) {
            s.SetPreserveAspect(true);
            // Force the ratio of the case.
            s.SetDocBounds(0, 0, c.ratio == 0 ? 7 : 10 * c.ratio, c.ratio == 0 ? 0 : 10);
            // The ratio is taken from the bounds just set: for ratio 2 these are 20 x 10. For
            // ratio 0 they are 7 x 0, which has no usable quotient, and the request 10 x 20 is
            // expected back as it is.
            s.FixAspectRatio();
        }
        float w = c.w, h = c.h;
        // w and h are passed by reference and overwritten. A shape that may not be resized returns
        // false and puts its current size, 7 x 8, in place of the request.
        EXPECT_EQ(s.ConstrainSize(w, h), c.resize);
        EXPECT_NEAR(w, c.ew, 1e-4) << c.w << "x" << c.h;
        EXPECT_NEAR(h, c.eh, 1e-4) << c.w << "x" << c.h;
        EXPECT_TRUE(std::isfinite(w) && std::isfinite(h));
    }
}

// The lock applies to a request that keeps the size. Once the width changes from 20 to 30, the new
// position is taken together with the new size.
TEST(Geometry, ImmovableShapesRefuseAPureMove)
{
    TdtpShape s;
    s.SetDocBounds(10, 10, 20, 20);
    s.SetAllowMove(false);
    s.AcceptDocBounds(50, 50, 20, 20);
    EXPECT_EQ(s.DocLeft(), 10.0f);
    s.AcceptDocBounds(50, 50, 30, 20);
    EXPECT_EQ(s.DocLeft(), 50.0f);
    EXPECT_EQ(s.DocWidth(), 30.0f);
}

TEST(Geometry, GroupedChildrenFollowTheirAnchors)
{
    struct Case
    {
        TShapeAnchors anchors;
        bool groupResize;
        // The group grows from 100 to 200 and the child starts at 10 with width 20. A right lock
        // keeps the gap of 70: the right edge goes to 130, the left to 110. Both locks stretch the
        // child from 10 to 130. A proportional position moves the centre from 20 to 40, so width
        // 20 starts at 30. A top lock alone leaves x untouched.
        float ex, ew;
    } cases[] = {
        {DefaultShapeAnchors, true, 20, 40},
        {DefaultShapeAnchors, false, 30, 20}, // the centre scales, the size stays
        {{saLeftLock}, true, 10, 20},
        {{saRightLock}, true, 110, 20},
        {{saLeftLock, saRightLock}, true, 10, 120},
        {{saSizeXProp, saLeftLock}, true, 10, 40},
        {{saPosXProp}, true, 30, 20},
        {{saPosXProp, saSizeXProp}, true, 20, 40},
        {{saTopLock}, true, 10, 20},
    };
    for (const auto& c : cases) {
        TdtpShape g;
        g.SetDocBounds(0, 0, 100, 50);
        g.ShapeAdd(Box(10, 5, 20, 10));
        TdtpShape* child = g.GetShape(0);
        child->SetAnchors(c.anchors);
        // Grouping comes before the resize under test, so that the change of the group's bounds is
        // passed on to the child.
        g.SetGrouped(true);
        // The group's AllowResize decides whether default-anchored children scale.
        g.SetAllowResize(c.groupResize);
        g.SetDocBounds(0, 0, 200, 50);
        EXPECT_NEAR(child->DocLeft(), c.ex, 1e-4) << c.anchors.Bits();
        EXPECT_NEAR(child->DocWidth(), c.ew, 1e-4) << c.anchors.Bits();
        EXPECT_EQ(child->DocAngle(), 0.0f);
    }
    // A group of width 0 resized to 50 puts a default child at 0 with the full width.
    TdtpShape g;
    g.SetDocBounds(0, 0, 0, 10);
    g.ShapeAdd(Box(3, 0, 2, 10));
    g.SetGrouped(true);
    // The factor 50 / 0 has no finite value, so the child's old left 3 and width 2 cannot be
    // scaled and are replaced.
    g.SetDocBounds(0, 0, 50, 10);
    EXPECT_EQ(g.GetShape(0)->DocLeft(), 0.0f);
    EXPECT_EQ(g.GetShape(0)->DocWidth(), 50.0f);
}

// The size changes by 1.5 both ways while the child is turned by 30 degrees; its placement may be
// worked out anew, but the angle must come through unchanged.
TEST(Geometry, TurnedChildKeepsItsAngleThroughAGroupResize)
{
    TdtpShape g;
    g.SetDocBounds(0, 0, 100, 100);
    g.ShapeAdd(Box(10, 10, 20, 20));
    TdtpShape* c = g.GetShape(0);
    c->SetAnchors({saLeftLock, saTopLock});
    c->SetDocAngle(30);
    g.SetGrouped(true);
    g.SetDocBounds(0, 0, 150, 150);
    EXPECT_NEAR(c->DocAngle(), 30, 1e-4);
}

TEST(Geometry, GrowAndTRectBounds)
{
    TdtpShape s;
    s.SetDocBounds(10, 10, 20, 20);
    // The amounts count per side: 10 - 1 and 30 + 1 across, 10 - 2 and 30 + 2 down.
    s.Grow(1, 2);
    EXPECT_EQ(s.DocRect(), (TFloatRect{9, 8, 31, 32}));
    // The right and bottom values are inclusive here, so 0 to 9 makes a size of 10, not 9.
    s.SetDocBoundsAsTRect(0, 0, 9, 9);
    EXPECT_EQ(s.DocWidth(), 10.0f);
    EXPECT_EQ(s.DocHeight(), 10.0f);
    // The left edge stays at 0, so moving the right edge changes the width.
    s.SetDocRight(25);
    EXPECT_EQ(s.DocWidth(), 25.0f);
    // The corners arrive in reverse order, as from a drag up and to the left, and have to be
    // sorted into left, top, right, bottom.
    s.AcceptInsertBorder({30, 40, 10, 15});
    EXPECT_EQ(s.DocRect(), (TFloatRect{10, 15, 30, 40}));
}

// Left, Top, Right and Bottom describe the upright box around the turned shape, whereas DocLeft
// and DocTop give the turned origin. For this shape DocTop is 30 but Top is -10. The setters must
// therefore shift by the difference of the edges, not store the value as origin.
TEST(Geometry, EdgesAndCentreOfTheTurnedBox)
{
    TdtpShape s;
    s.SetDocBounds(0, 0, 40, 20);
    s.DocRotate(90); // the box is now 20 wide and 40 high around (20, 10)
    EXPECT_NEAR(s.Left(), 10, 1e-4);
    EXPECT_NEAR(s.Right(), 30, 1e-4);
    EXPECT_NEAR(s.Top(), -10, 1e-4);
    EXPECT_NEAR(s.Bottom(), 30, 1e-4);
    s.SetLeft(0);
    EXPECT_NEAR(s.Left(), 0, 1e-4);
    s.SetBottom(100);
    EXPECT_NEAR(s.Bottom(), 100, 1e-4);
    s.SetDocCenter(50, 50);
    TFloatRect r = s.ParentRect(false);
    EXPECT_NEAR((r.Left + r.Right) / 2, 50, 1e-4);
    EXPECT_NEAR((r.Top + r.Bottom) / 2, 50, 1e-4);
}

// The children span 10 to 50 across and 5 to 30 down. The group takes that rectangle, and (10, 5)
// is subtracted from the children so that they stay in place: (10, 10) becomes (0, 5) and (40, 5)
// becomes (30, 0).
TEST(Geometry, FitToChildrenMakesAGroupOverTheirUnion)
{
    TdtpShape g;
    g.ShapeAdd(Box(10, 10, 20, 20));
    g.ShapeAdd(Box(40, 5, 10, 10));
    g.GetShape(0)->SetSelected(true);
    g.FitToChildren();
    EXPECT_EQ(g.GetShape(0)->DocLeft(), 0.0f);
    EXPECT_EQ(g.GetShape(0)->DocTop(), 5.0f);
    EXPECT_EQ(g.GetShape(1)->DocLeft(), 30.0f);
    EXPECT_EQ(g.GetShape(1)->DocTop(), 0.0f);
    EXPECT_EQ(g.DocRect(), (TFloatRect{10, 5, 50, 30}));
    EXPECT_TRUE(g.Grouped());
    EXPECT_FALSE(g.GetShape(0)->Selected());
    EXPECT_FALSE(g.GetShape(0)->AllowSelect());
}

TEST(Geometry, CurbsSwapWithMirrorAndCoverGroupedChildren)
{
    TdtpShape s;
    s.SetDocBounds(0, 0, 10, 10);
    s.SetCurbSizes(1, 2, 3, 4);
    EXPECT_EQ(s.CurbLeft(), 1.0f);
    EXPECT_EQ(s.EffectiveCurbLeft(), 1.0f);
    // The width adds the left and right curbs: 10 + 1 + 3. The rectangle starts at minus the left
    // and top curbs and ends at 10 + 3 and 10 + 4.
    EXPECT_EQ(s.CurbedWidth(), 14.0f);
    EXPECT_EQ(s.CurbedRect(), (TFloatRect{-1, -2, 13, 14}));
    s.SetMirrored(true);
    EXPECT_EQ(s.CurbLeft(), 1.0f) << "the stored curbs keep what the owner set";
    // Mirroring exchanges left and right, flipping exchanges top and bottom, and the two combine
    // without affecting each other. Only the effective values change.
    EXPECT_EQ(s.EffectiveCurbLeft(), 3.0f);
    EXPECT_EQ(s.EffectiveCurbRight(), 1.0f);
    s.SetFlipped(true);
    EXPECT_EQ(s.EffectiveCurbTop(), 4.0f);
    EXPECT_EQ(s.EffectiveCurbBottom(), 2.0f);
}

TEST(Geometry, ConversionsRoundTripThroughNestedTurnedShapes)
{
    TdtpDocument d;
    d.ShapeAdd(Box(20, 30, 50, 40));
    TdtpShape* outer = d.Shapes(0);
    outer->SetDocAngle(30);
    outer->ShapeAdd(Box(5, 6, 10, 10));
    TdtpShape* inner = outer->GetShape(0);
    inner->SetDocAngle(45);

    const TFloatPoint pts[] = {{0, 0}, {10, 0}, {3.5f, -7.25f}, {100, 200}};
    for (const auto& p : pts) {
        TFloatPoint doc = inner->ShapeToDoc(p);
        TFloatPoint back = inner->DocToShape(doc);
        EXPECT_NEAR(back.X, p.X, 1e-3);
        EXPECT_NEAR(back.Y, p.Y, 1e-3);
    }
    // A document vector seen by the inner shape is turned by both angles (75 degrees).
    TFloatPoint v = inner->DocDeltaToShape({1, 0});
    // Going from document to shape undoes the turn, so with y down the vector (1, 0) gets a
    // positive y: the sine carries no minus sign here.
    EXPECT_NEAR(v.X, std::cos(75 * M_PI / 180), 1e-5);
    EXPECT_NEAR(v.Y, std::sin(75 * M_PI / 180), 1e-5);
    // The inner origin on the page: outer origin plus (5, 6) turned by 30 degrees.
    TFloatPoint o = inner->ShapeToDoc({0, 0});
    const double c = std::cos(30 * M_PI / 180), s = std::sin(30 * M_PI / 180);
    // Only the outer angle appears: the inner shape turns about its own origin, so its 45 degrees
    // do not move that point. The numbers come to about (27.33, 32.70).
    EXPECT_NEAR(o.X, 20 + c * 5 + s * 6, 1e-4);
    EXPECT_NEAR(o.Y, 30 - s * 5 + c * 6, 1e-4);
    // The page's place on the board (print layout) is part of the way to the document.
    d.CurrentPage()->AdjustLeftTop(4, 4);
    TFloatPoint o2 = inner->ShapeToDoc({0, 0});
    EXPECT_NEAR(o2.X, o.X + 4, 1e-4);
    TFloatPoint back2 = inner->DocToShape(o2);
    EXPECT_NEAR(back2.X, 0, 1e-3);
    EXPECT_NEAR(back2.Y, 0, 1e-3);
}

TEST(Geometry, ResizeFiresOnResizeAndRecordsOneUndoStep)
{
    TdtpDocument d;
    d.ShapeAdd(Box(1, 1, 10, 10));
    TdtpShape* s = d.Shapes(0);
    // Drops what adding the shape recorded, so that the item indices below start with the move.
    d.UndoClear();
    int resized = 0;
    s->OnResize = [&](TdtpShape*) { ++resized; };
    // DocMove takes a target, not an offset: the shape started at (1, 1), yet bounds at (5, 5)
    // count as no change further down.
    s->DocMove(5, 5);
    EXPECT_EQ(resized, 0);
    s->DocResize(20, 20);
    EXPECT_EQ(resized, 1);
    s->SetDocBounds(5, 5, 20, 20); // no change: nothing
    EXPECT_EQ(resized, 1);
    // The move step is DocLeft+DocTop, the resize step DocWidth+DocHeight.
    ASSERT_EQ(d.UndoCount(), 4);
    // IncludePrev ties an item to the one before it. Items 0 and 1 form one step, 2 and 3 the
    // next, so one undo takes back both halves of a change.
    EXPECT_FALSE(d.UndoItem(0)->IncludePrev());
    EXPECT_TRUE(d.UndoItem(1)->IncludePrev());
    EXPECT_FALSE(d.UndoItem(2)->IncludePrev());
    EXPECT_EQ(d.UndoItem(2)->Prop(), "DocWidth");
    // An item keeps the value from before the change, as text: the width was 10 before it became
    // 20.
    EXPECT_EQ(d.UndoItem(2)->Value(), "10");
}

TEST(Geometry, ScreenConversionsFollowZoomAndScroll)
{
    TdtpDocument d;
    d.SetScreenDpm(4);
    d.ShapeAdd(Box(10, 10, 20, 20));
    TdtpShape* s = d.Shapes(0);
    // At 4 px/mm the edges 10 and 30 fall on 40 and 120. A curb of 1 mm then adds 4 px on each
    // side, and x = 38 lies inside that strip.
    EXPECT_EQ(s->BoundsRect(), (TRect{40, 40, 120, 120}));
    s->SetCurbSize(1);
    EXPECT_EQ(s->BoundsRect(), (TRect{36, 36, 124, 124}));
    const TPolyRegion r = s->ShapeRegion();
    EXPECT_TRUE(r.Contains(80, 80));
    EXPECT_FALSE(r.Contains(38, 80)) << "the shape region has no curbs";
    EXPECT_TRUE(s->BoundsRegion().Contains(38, 80));

    d.SetWindowLeft(5); // scrolled: the client's left edge shows x = 5 mm
    TFloatPoint p = s->ShapeToScreen({0, 0});
    // (10 - 5) * 4 = 20 across, while y has no scroll and stays at 10 * 4 = 40.
    EXPECT_FLOAT_EQ(p.X, 20);
    EXPECT_FLOAT_EQ(p.Y, 40);
    TFloatPoint back = s->ScreenToShape({20, 40});
    EXPECT_NEAR(back.X, 0, 1e-5);
    EXPECT_NEAR(back.Y, 0, 1e-5);

    s->SetDocAngle(90);
    // A move is a difference, so scroll and position drop out: 8 px are 2 mm, and undoing the turn
    // of 90 degrees sends them along the shape's y axis.
    TFloatPoint v = s->ScreenToShapeMove({8, 0});
    EXPECT_NEAR(v.X, 0, 1e-5);
    EXPECT_NEAR(v.Y, 2, 1e-5);
}

TEST(Geometry, TargetConversionsUseThePaintMatrix)
{
    TdtpShape s;
    s.SetDocBounds(0, 0, 10, 5);
    TdtpTransform t;
    t.Scale(11.811024, 11.811024);
    t.Translate(100, 50);
    // The matrix scales first and shifts afterwards, so the shift is in pixels: 10 * 11.811 + 100
    // rounds to 218 and 5 * 11.811 + 50 to 109. A plain length, as in ShapeToPixel, leaves the
    // shift out and gives 118.
    s.UpdateTransform(t.Matrix());
    EXPECT_EQ(s.ShapeToPoint({10, 5}), (TPoint{218, 109}));
    EXPECT_EQ(s.CanvasRect(), (TRect{100, 50, 218, 109}));
    EXPECT_EQ(s.CanvasWidth(), 118);
    EXPECT_EQ(s.CanvasHeight(), 59);
    EXPECT_EQ(s.ShapeToPixel(10), 118);
}

// The freehand shape driven by scripted mouse and key events: point spacing, strokes, the
// accept and cancel keys, trimming, the box following the points (also when turned), the
// drawing session as one undo step (also with its insertion through the document window),
// and the XML.
#include "ShapeTestUtil.h"
#include "XmlDocument.h"
#include "engine/edit/dtpHandles.h"
#include "engine/model/dtpDocument.h"
#include "engine/model/dtpEngine.h"
#include "engine/model/dtpPage.h"
#include "engine/shapes/dtpFreehandShape.h"
#include "engine/shapes/dtpShapeKinds.h"
#include "engine/view/dtpDocumentControl.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

using namespace plakora;

namespace {

// Replays drawing gestures on a shape in a real document and compares the point lists, the box,
// the undo counters and the session state that result. The fixture makes page positions in
// millimetres into screen pixels and calls the shape's handlers directly, so its tests run without
// a window; the last test sends Qt events through a document control instead. The document owns
// the shape, and the fixture keeps a raw pointer to it that holds only while the shape exists. A
// session must be opened with Start before events are sent, and it ends by an accepting or
// cancelling event or by an explicit close.
struct Freehand : ::testing::Test
{
    // Besides running before each test, this is called again for every row of the event table.
    // Assigning d destroys the previous document, so the old s must not be used until it is set
    // again below.
    void SetUp() override
    {
        test::InitShapes();
        d = std::make_unique<TdtpDocument>();
        d->SetScreenDpm(10); // one pixel is 0.1 mm
        auto owned = std::make_unique<TdtpFreehandShape>();
        s = owned.get();
        d->ShapeAdd(std::move(owned));
        // Drops the step that adding the shape may have recorded, so undo in the tests concerns
        // the drawing alone.
        d->UndoClear();
    }
    // Opens a drawing session. The document must know the edited shape and be in vsEdit, since the
    // tests read that state to tell whether the session is still running.
    void Start()
    {
        d->SetEditedShape(s);
        d->SetState(vsEdit);
        s->Edit();
    }
    // The screen pixel of a page point in millimetres.
    TPoint Px(float x, float y) const
    {
        // Rounding to whole pixels moves a point by up to half a pixel, 0.05 mm per axis.
        // Distances in tenths of a millimetre stay exact: 10 to 10.4 is four pixels.
        const TFloatPoint q = d->CurrentPage()->ShapeToScreen({x, y});
        return {int(std::lround(q.X)), int(std::lround(q.Y))};
    }
    void Press(float x, float y, bool right = false)
    {
        const TPoint p = Px(x, y);
        // One flag sets both buttons, so a press is either left or right, not both.
        s->MouseDown(!right, right, false, false, p.X, p.Y);
    }
    void Move(float x, float y)
    {
        const TPoint p = Px(x, y);
        s->MouseMove(true, false, false, false, p.X, p.Y);
    }
    void Release(float x, float y)
    {
        const TPoint p = Px(x, y);
        s->MouseUp(true, false, false, false, p.X, p.Y);
    }
    void Key(uint16_t k) { s->KeyDown(k, 0); }
    // The number of points in each stroke, in drawing order. A final 0 is the empty line that
    // waits for the next stroke.
    std::vector<size_t> LineSizes() const
    {
        std::vector<size_t> n;
        for (const auto& l : s->Points())
            n.push_back(l.size());
        return n;
    }
    // A point of the shape in page millimetres.
    TFloatPoint OnPage(const TFloatPoint& p) const { return s->ShapeToParent(p); }

    std::unique_ptr<TdtpDocument> d;
    TdtpFreehandShape* s = nullptr;
};

} // namespace

TEST_F(Freehand, ScriptedEvents)
{
    enum Kind
    {
        Down,
        MoveTo,
        Up,
        Accept,
        Cancel,
        RightClick,
        KeyPress
    };
    struct Ev
    {
        Kind k;
        float x = 0, y = 0;
        uint16_t key = 0;
    };
    struct Case
    {
        const char* name;
        bool autoRestart;
        std::vector<Ev> events;
        // Compared only when the events leave the session open. Rows whose last event ends it
        // carry an empty list here that is not looked at.
        std::vector<size_t> beforeClose;         // line sizes after the events (before accept)
        std::optional<std::vector<size_t>> kept; // line sizes after accept; none: removed
        bool closed = false;
    };
    // The first rows enclose the spacing limit: a move of 0.4 mm adds no point, one of 0.6 mm
    // does. A release on another pixel than the press still makes a two-point line, even at 0.1 mm
    // per axis, while a release on the same pixel leaves nothing. With restart on, a finished
    // stroke is followed by an empty line, hence {2, 0}, and accepting strips that line. Without
    // restart the release itself ends the session.
    const Case cases[] = {
        {"0.4 mm adds nothing",
         true,
         {{Down, 10, 10}, {MoveTo, 10.4f, 10}, {Up, 10, 10}},
         {0},
         std::nullopt},
        {"0.6 mm adds a point",
         true,
         {{Down, 10, 10}, {MoveTo, 10.6f, 10}, {Up, 10.6f, 10}},
         {2, 0},
         std::vector<size_t>{2}},
        {"click, release elsewhere",
         true,
         {{Down, 10, 10}, {Up, 10.1f, 10.1f}},
         {2, 0},
         std::vector<size_t>{2}},
        {"two strokes",
         true,
         {{Down, 10, 10},
          {MoveTo, 12, 11},
          {MoveTo, 14, 13},
          {Up, 14, 13},
          {Down, 20, 20},
          {MoveTo, 21, 22},
          {Up, 21.05f, 22}},
         {3, 3, 0},
         std::vector<size_t>{3, 3}},
        {"a trailing single click goes",
         true,
         {{Down, 10, 10}, {MoveTo, 12, 11}, {Up, 12, 11}, {Down, 30, 30}, {Up, 30, 30}},
         {2, 0},
         std::vector<size_t>{2}},
        {"accept before any stroke", true, {}, {0}, std::nullopt},
        {"cancel",
         true,
         {{Down, 10, 10}, {MoveTo, 12, 11}, {Up, 12, 11}, {Cancel}},
         {},
         std::nullopt},
        {"right click accepts",
         true,
         {{Down, 10, 10}, {MoveTo, 12, 11}, {Up, 12, 11}, {RightClick}},
         {},
         std::vector<size_t>{2}},
        {"space closes",
         true,
         {{Down, 10, 10}, {MoveTo, 12, 11}, {Up, 12, 11}, {KeyPress, 0, 0, FreehandKeys::Space}},
         {},
         std::vector<size_t>{2},
         true},
        {"escape",
         true,
         {{Down, 10, 10}, {MoveTo, 12, 11}, {Up, 12, 11}, {KeyPress, 0, 0, 27}},
         {},
         std::nullopt},
        {"key 3",
         true,
         {{Down, 10, 10}, {MoveTo, 12, 11}, {Up, 12, 11}, {KeyPress, 0, 0, 3}},
         {},
         std::nullopt},
        {"tab",
         true,
         {{Down, 10, 10}, {MoveTo, 12, 11}, {Up, 12, 11}, {KeyPress, 0, 0, 9}},
         {},
         std::vector<size_t>{2}},
        {"enter",
         true,
         {{Down, 10, 10}, {MoveTo, 12, 11}, {Up, 12, 11}, {KeyPress, 0, 0, 13}},
         {},
         std::vector<size_t>{2}},
        {"execute",
         true,
         {{Down, 10, 10}, {MoveTo, 12, 11}, {Up, 12, 11}, {KeyPress, 0, 0, 43}},
         {},
         std::vector<size_t>{2}},
        {"F2",
         true,
         {{Down, 10, 10}, {MoveTo, 12, 11}, {Up, 12, 11}, {KeyPress, 0, 0, 113}},
         {},
         std::vector<size_t>{2}},
        {"one stroke without restart",
         false,
         {{Down, 10, 10}, {MoveTo, 12, 11}, {Up, 12, 11}},
         {},
         std::vector<size_t>{2}},
        {"one click without restart", false, {{Down, 10, 10}, {Up, 10, 10}}, {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh document for each row, because the row before may have removed its shape or left
        // undo steps.
        SetUp();
        s->SetAutoRestart(c.autoRestart);
        Start();
        bool closedByEvents = false;
        for (const Ev& e : c.events) {
            switch (e.k) {
            case Down:
                Press(e.x, e.y);
                break;
            case MoveTo:
                Move(e.x, e.y);
                break;
            case Up:
                Release(e.x, e.y);
                break;
            case Cancel:
                Key(27);
                break;
            case RightClick:
                Press(0, 0, true);
                break;
            case KeyPress:
                Key(e.key);
                break;
            case Accept:
                break;
            }
            // Once an event has ended the session the shape may be gone from the document, so no
            // further event may be sent to it.
            if (d->State() != vsEdit) {
                closedByEvents = true;
                break;
            }
        }
        // The shape count decides whether s may still be used; the pointer itself does not tell.
        TdtpFreehandShape* shape = d->ShapeCount() == 1 ? s : nullptr;
        if (!closedByEvents) {
            EXPECT_EQ(LineSizes(), c.beforeClose);
            EXPECT_EQ(d->UndoNestCount(), 1) << "the session holds one nest";
            d->SetState(vsEdit);
            // Accepts by hand, then resets the state and the edited shape, so the checks below
            // hold for both ways of ending.
            s->EditClose(true);
            d->SetState(vsNone);
            d->SetEditedShape(nullptr);
            shape = d->ShapeCount() == 1 ? s : nullptr;
        }
        EXPECT_EQ(d->UndoNestCount(), 0);
        EXPECT_EQ(d->State(), vsNone);
        // A removed shape must not be touched, so the row ends here, before the checks that go
        // through s.
        if (!c.kept) {
            EXPECT_EQ(d->ShapeCount(), 0) << "the shape should be gone";
            continue;
        }
        ASSERT_NE(shape, nullptr) << "the shape should stay";
        EXPECT_EQ(LineSizes(), *c.kept);
        EXPECT_EQ(s->IsClosed(), c.closed);
        // The next change is a step of its own.
        const int undos = d->UndoCount();
        // A nest left open or undo left paused would keep this change from raising the count by
        // exactly one.
        s->SetOutlineColor(0x00FF00);
        EXPECT_EQ(d->UndoCount(), undos + 1);
    }
}

TEST_F(Freehand, BoxHugsThePointsAndKeepsTheirPagePositions)
{
    s->SetDocBounds(5, 5, 40, 30);
    Start();
    Press(10, 10);
    // Only 0.2 mm from the press, so it adds no point. If it did, the stroke would have a height
    // and the box would already change at the next move.
    Move(10, 10.2f);
    Move(20, 10); // a horizontal stroke: no box change yet
    EXPECT_EQ(s->DocRect(), (TFloatRect{5, 5, 45, 35}));
    Move(25, 18);
    Move(8, 30);
    Release(8, 30);
    // The box is the extent of (10, 10), (20, 10), (25, 18) and (8, 30): 8 to 25 across and 10 to
    // 30 down.
    EXPECT_NEAR(s->DocLeft(), 8, 1e-4);
    EXPECT_NEAR(s->DocTop(), 10, 1e-4);
    EXPECT_NEAR(s->DocRight(), 25, 1e-4);
    EXPECT_NEAR(s->DocBottom(), 30, 1e-4);
    // The box's corner went from (5, 5) to (8, 10), yet the first point must still map to (10, 10)
    // on the page.
    const TFloatPoint first = OnPage(s->Points()[0][0]);
    EXPECT_NEAR(first.X, 10, 1e-4);
    EXPECT_NEAR(first.Y, 10, 1e-4);
    DocumentEditClose(d.get(), true);

    // Drawing on in a turned shape: the old points stay where they are on the page.
    s->SetDocAngle(30);
    // Page positions are noted rather than shape coordinates, because the shape coordinates may
    // change when the box grows.
    std::vector<TFloatPoint> before;
    for (const TFloatPoint& p : s->Points()[0])
        before.push_back(OnPage(p));
    Start();
    Press(0, 0);
    Move(3, -2);
    Move(-4, 5);
    Release(-4, 5);
    // Guards the access to the second stroke further down.
    ASSERT_GE(s->Points().size(), 2u);
    for (size_t i = 0; i < before.size(); ++i) {
        const TFloatPoint p = OnPage(s->Points()[0][i]);
        EXPECT_NEAR(p.X, before[i].X, 1e-3) << i;
        EXPECT_NEAR(p.Y, before[i].Y, 1e-3) << i;
    }
    const TFloatPoint last = OnPage(s->Points()[1].back());
    // The tolerance leaves room for the half pixel, 0.05 mm, that rounding the pointer position
    // can cost.
    EXPECT_NEAR(last.X, -4, 0.06);
    EXPECT_NEAR(last.Y, 5, 0.06);
    DocumentEditClose(d.get(), true);
}

// Drawing on an existing shape and undoing gives back the drawing as it was, unscaled.
TEST_F(Freehand, UndoRestoresTheDrawingExactly)
{
    Start();
    Press(10, 10);
    Move(14, 12);
    Move(18, 20);
    Release(18, 20);
    DocumentEditClose(d.get(), true);
    // A copy, since the second session changes the shape's own list.
    const ArrayOfArrayOfFPoint drawn = s->Points();
    const TFloatRect box = s->DocRect();
    const int undos = d->UndoCount();

    Start();
    // This stroke runs from above and left of the first one to below and right of it, so the box
    // has to grow on all sides.
    Press(2, 3);
    Move(30, 40);
    Release(30, 40);
    DocumentEditClose(d.get(), true);
    const ArrayOfArrayOfFPoint more = s->Points();
    const TFloatRect box2 = s->DocRect();
    // Without a changed box, finding the old box after the undo would prove nothing.
    ASSERT_NE(box2, box);
    d->Undo();
    EXPECT_EQ(d->UndoCount(), undos) << "the session is one step";
    // Compared without tolerance: points scaled back from the larger box could differ by rounding.
    EXPECT_EQ(s->Points(), drawn);
    EXPECT_EQ(s->DocRect(), box);
    d->Redo();
    EXPECT_EQ(s->Points(), more);
    EXPECT_EQ(s->DocRect(), box2);
}

// Removed in the middle of drawing: the document's undo is not left paused.
TEST_F(Freehand, RemovedWhileDrawing)
{
    Start();
    Press(10, 10);
    Move(14, 12);
    // Undo is paused in mid-stroke; without this precondition the check after the removal would
    // pass for no reason.
    ASSERT_FALSE(d->UndoEnabled());
    d->SetState(vsNone);
    d->SetEditedShape(nullptr);
    // No release and no EditClose came before, so the removal itself has to resume undo and close
    // the nest.
    d->ShapeRemove(s);
    EXPECT_TRUE(d->UndoEnabled());
    EXPECT_EQ(d->UndoNestCount(), 0);
}

TEST_F(Freehand, XmlKeepsTheStrokes)
{
    Start();
    Press(10, 10);
    Move(14, 12);
    Release(14, 12.5f);
    Press(20, 10);
    Move(24, 18);
    Release(24, 18);
    DocumentEditClose(d.get(), true);
    auto x = CreateXmlDocument("Shape");
    s->SaveToXml(x->Root());
    const QByteArray xml = x->SaveToBytes();
    // The test never sets this property, so true is what a newly made shape carries.
    EXPECT_TRUE(xml.contains("<AutoRestart>true</AutoRestart>"));
    auto y = CreateXmlDocument("Shape");
    y->LoadFromBytes(xml);
    auto back = TdtpShape::CreateFromXml(TdtpFreehandShape::StaticClass(), y->Root());
    auto* f = dynamic_cast<TdtpFreehandShape*>(back.get());
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->Points(), s->Points());
    EXPECT_TRUE(f->AutoRestart());
    EXPECT_FALSE(f->IsClosed());
    EXPECT_FALSE(f->UseFill());

    // Cuts the element out of a copy, as replace works in place. A missing element must read as
    // false, not as the true of a new shape.
    y->LoadFromBytes(QByteArray(xml).replace("<AutoRestart>true</AutoRestart>", ""));
    auto old = TdtpShape::CreateFromXml(TdtpFreehandShape::StaticClass(), y->Root());
    EXPECT_FALSE(static_cast<TdtpFreehandShape*>(old.get())->AutoRestart());
}

// Through the document window: arm, drag out the box, draw, accept; one undo removes it all.
TEST(FreehandWindow, InsertionAndStrokesAreOneStep)
{
    InitializeEngine();
    RegisterShapeKindClasses();
    TdtpDocument doc;
    // Declared after the document and so destroyed before it, which the control needs as it holds
    // a pointer to it.
    TdtpDocumentControl view(&doc);
    view.resize(800, 600);
    view.show();
    QApplication::processEvents();
    QWidget* vp = view.viewport();
    auto move = [&](QPoint p) { test::MoveWithLeftButton(vp, p); };
    const int undos = doc.UndoCount();
    view.InsertShapeByDrag(std::make_unique<TdtpFreehandShape>());
    QTest::mousePress(vp, Qt::LeftButton, {}, QPoint(100, 100));
    move(QPoint(200, 180));
    QTest::mouseRelease(vp, Qt::LeftButton, {}, QPoint(200, 180));
    // Releasing the box drag leads straight into drawing, with no further call.
    ASSERT_EQ(doc.State(), vsEdit);
    ASSERT_EQ(doc.ShapeCount(), 1);
    auto* f = dynamic_cast<TdtpFreehandShape*>(doc.Shapes(0));
    ASSERT_NE(f, nullptr);
    // A stroke that starts outside the inserted box still draws.
    QTest::mousePress(vp, Qt::LeftButton, {}, QPoint(300, 300));
    // Twenty moves of (5, 3) pixels end at (400, 360). The test sets no screen scale, so the
    // spacing in pixels is not fixed and only ten points are asked for.
    for (int i = 1; i <= 20; ++i)
        move(QPoint(300 + 5 * i, 300 + 3 * i));
    QTest::mouseRelease(vp, Qt::LeftButton, {}, QPoint(400, 360));
    ASSERT_EQ(doc.State(), vsEdit);
    EXPECT_GE(f->Points()[0].size(), 10u);
    // Keys go to the control itself, mouse events to its viewport.
    QTest::keyClick(&view, Qt::Key_Return);
    EXPECT_EQ(doc.State(), vsNone);
    EXPECT_EQ(doc.UndoNestCount(), 0);
    ASSERT_EQ(doc.ShapeCount(), 1);
    ASSERT_GT(doc.UndoCount(), undos);
    doc.Undo();
    EXPECT_EQ(doc.UndoCount(), undos) << "insertion and drawing are one step";
    EXPECT_EQ(doc.ShapeCount(), 0);
    doc.Redo();
    ASSERT_EQ(doc.ShapeCount(), 1);
    // Looked up anew, because f need not point to a live object after the undo.
    auto* again = dynamic_cast<TdtpFreehandShape*>(doc.Shapes(0));
    ASSERT_NE(again, nullptr);
    EXPECT_GE(again->Points()[0].size(), 10u);

    // A right click ends drawing too; cancelling a new shape leaves nothing behind.
    view.InsertShapeByDrag(std::make_unique<TdtpFreehandShape>());
    QTest::mousePress(vp, Qt::LeftButton, {}, QPoint(100, 400));
    move(QPoint(150, 450));
    QTest::mouseRelease(vp, Qt::LeftButton, {}, QPoint(150, 450));
    ASSERT_EQ(doc.State(), vsEdit);
    QTest::keyClick(&view, Qt::Key_Escape);
    EXPECT_EQ(doc.State(), vsNone);
    // The one shape left is the one brought back by the redo above.
    EXPECT_EQ(doc.ShapeCount(), 1);
    EXPECT_EQ(doc.UndoNestCount(), 0);
}

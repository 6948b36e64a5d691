// The editing surface driven by real mouse and key events on a shown document window:
// selecting, the drag threshold, moving with the Shift lock, resizing by every handle with
// and without kept aspect, rotating with and without a step angle, the Ctrl copy, Escape in
// the middle of a drag, nudges, the rubber band drawn over the page, insertion, editing and
// the queued auto-delete; the mouse and key events the host hears, the cursors, the drag
// out of the window, guide drags and the rulers' hair lines. After each gesture the undo
// stack holds one step that restores every property exactly.
#include "engine/view/dtpDocumentControl.h"

#include "Polygon32.h"
#include "XmlDocument.h"
#include "engine/edit/dtpClipboard.h"
#include "engine/edit/dtpHandles.h"
#include "engine/model/dtpError.h"
#include "engine/model/dtpPage.h"
#include "engine/model/dtpPageGuides.h"
#include "engine/model/dtpShape.h"
#include "engine/resources/dtpResource.h"
#include "engine/storage/sdStorage.h"

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMimeData>
#include <QPaintEvent>
#include <QTest>

#include "support/ResourceShape.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace plakora;

namespace {

// Spelled out here because standard C++ does not promise M_PI; RotateBy uses it to turn degrees
// into radians.
constexpr double kPi = 3.14159265358979323846;

// The shape the gesture tests work on, a plain filled polygon that Grab can find on the screen. It
// adds no state of its own, so undo checks need to compare only what the base shape holds.
class TBlueShape : public TdtpShape
{
    DTP_SHAPE_CLASS(TBlueShape)
public:
    void PaintShape(TBitmap32& b, const TDeviceContext&) override
    {
        TPolygon32 p;
        for (const TFloatPoint& c : GetCorners())
            p.Add(ShapeToFloat(c));
        // The fill counts as dark for the pixel tests: qGray gives (48*11 + 80*16 + 192*5) / 32 =
        // 86, under their limit of 100. A row or column searched for outlines must therefore keep
        // clear of the shape bodies.
        p.DrawFill(b, 0xFF3050C0);
    }
};
DTP_IMPLEMENT_SHAPE_CLASS(TBlueShape)

// A shape that stays in editing once started.
class TEditableShape : public TBlueShape
{
public:
    int Edits = 0;
    int Closes = 0;
    // Does not call the base, whose way of ending editing at once the double-click test shows with
    // a plain shape. Edits counts how often editing was started, Closes how often it was ended.
    void Edit() override { ++Edits; }
    void EditClose(bool) override { ++Closes; }
};

// A blue shape whose picture lives in an archive entry of its document.
class TImageShape : public TResourceShapeOf<TBlueShape>
{
    DTP_SHAPE_CLASS(TImageShape)
};
DTP_IMPLEMENT_SHAPE_CLASS(TImageShape)

// The document window with the platform's drag and drop replaced by a record of it.
class TTestControl : public TdtpDocumentControl
{
public:
    using TdtpDocumentControl::TdtpDocumentControl;
    // The shape XML of each drag handed over, in order. An empty list means that a gesture stayed
    // inside the window.
    std::vector<QString> Drags;

protected:
    // Takes the mime data over and destroys it on return, so whatever a test wants to look at
    // later has to be copied out here.
    void StartSelectionDrag(std::unique_ptr<QMimeData> Data) override
    {
        // The plain text of the mime data has to be the same XML that the engine reads back from
        // it, so both forms carry one content.
        EXPECT_EQ(Data->text(), ClipboardXmlFromMimeData(Data.get()));
        Drags.push_back(QString::fromUtf8(Data->data(QString::fromLatin1(ClipboardMimeType))));
    }
};

// A ruler that only remembers what the view tells it.
struct TFakeRuler : TdtpRulerLink
{
    // Stands in for a ruler through the link interface alone. The setters store and do nothing
    // else, so a test reads back exactly what the view last passed on.
    explicit TFakeRuler(TRulerDir d) : Dir(d) {}
    TRulerDir Dir;
    // Starts at -1, which is no position in the viewport, so that a hair line set to 0 can be told
    // from one that was not set.
    int32_t Hair = -1;
    TRulerUnit U = ruMilli;
    double Off = 0, Dpm = 1;
    TRulerUnit Units() const override { return U; }
    void SetUnits(TRulerUnit v) override { U = v; }
    TRulerDir Direction() const override { return Dir; }
    int32_t Width() const override { return 20; }
    int32_t Height() const override { return 20; }
    double Offset() const override { return Off; }
    void SetOffset(double v) override { Off = v; }
    double ScreenDpm() const override { return Dpm; }
    void SetScreenDpm(double v) override { Dpm = v; }
    int32_t HairLinePos() const override { return Hair; }
    void SetHairLinePos(int32_t v) override { Hair = v; }
};

struct Geometry
{
    // Left, top, width and height in page millimetres and the angle in degrees, as the Doc getters
    // return them.
    float l, t, w, h, a;
    bool sel;
    // Compares the floats exactly, member by member, without a tolerance. An undo that recomputes
    // a position instead of restoring the stored value can fail here by its last bit.
    friend bool operator==(const Geometry&, const Geometry&) = default;
};

// Tests place shapes in page millimetres and drive the mouse in viewport pixels; At converts
// between the two. With a client 862 px wide the scale is (862 - 22) / 210 = 4 px per mm, and the
// page starts 10 px from the scroll origin, so a shape at 20 mm begins at pixel 90. The worked
// numbers in the tests below use this scale.
struct Surface : ::testing::Test
{
    void SetUp() override
    {
        // SetUp runs before each test, so within one process the same two classes are registered
        // again and again.
        RegisterShapeClass(TBlueShape::StaticClass());
        RegisterShapeClass(TImageShape::StaticClass());
        view = std::make_unique<TTestControl>(&doc);
        // Without a border the client can take the full 862 px, which makes a millimetre a whole
        // number of pixels and keeps rounding out of most expectations.
        view->SetBorderStyle(bsNone);
        view->resize(862, 600);
        // The zoom is fitted to the width at the first show, so the window has to be shown and its
        // events handled before a test converts coordinates.
        view->show();
        QApplication::processEvents();
        view->setFocus();
        // Every conversion in the tests divides or multiplies by this scale, so a zero here would
        // make all later failures meaningless.
        ASSERT_GT(doc.ScreenDpm(), 0);
    }
    // Adds a shape without leaving an undo step, so a test's undo count covers its gestures alone.
    // Without a given shape it makes a blue one. The document owns the shape; the returned pointer
    // is valid until the shape is removed.
    TdtpShape* Add(float l, float t, float w, float h, std::unique_ptr<TdtpShape> s = nullptr)
    {
        if (!s) s = std::make_unique<TBlueShape>();
        // Taken before the move below, which leaves s empty.
        TdtpShape* p = s.get();
        doc.DisableUndo();
        doc.ShapeAdd(std::move(s));
        // Set while undo is still off; after EnableUndo this change would be recorded as a step of
        // its own.
        p->SetDocBounds(l, t, w, h);
        doc.EnableUndo();
        return p;
    }
    // Takes a point in the shape's own millimetres, measured from its top left corner, so the
    // result follows a turned shape too. For {40, 20} on a shape at (30, 30) the page point is
    // (70, 50) and the pixel (10 + 280, 10 + 200) = (290, 210). Rounding to whole pixels can cost
    // up to half a pixel, or 0.125 mm, per axis.
    QPoint At(const TdtpShape* s, TFloatPoint shapePoint) const
    {
        const TFloatPoint q = s->ShapeToScreen(shapePoint);
        return {int(std::lround(q.X)), int(std::lround(q.Y))};
    }
    QPoint Centre(const TdtpShape* s) const
    {
        return At(s, {s->DocWidth() / 2, s->DocHeight() / 2});
    }
    // Mouse events are sent to the viewport, whose coordinates At returns. Key and focus events go
    // to the view itself.
    QWidget* vp() const { return view->viewport(); }
    void Press(QPoint p, Qt::KeyboardModifiers m = {})
    {
        QTest::mousePress(vp(), Qt::LeftButton, m, p);
    }
    // Builds the event by hand because QTest::mouseMove takes neither modifiers nor held buttons.
    // The default is a drag with the left button down; a hover passes Qt::NoButton.
    void Move(QPoint p, Qt::KeyboardModifiers m = {}, Qt::MouseButtons b = Qt::LeftButton)
    {
        // A move has no button that caused it, hence Qt::NoButton, while b tells which buttons are
        // held during it.
        QMouseEvent e(QEvent::MouseMove, QPointF(p), vp()->mapToGlobal(QPointF(p)), Qt::NoButton, b,
                      m);
        // Delivered before the call returns, so a test can check the state on the next line.
        QApplication::sendEvent(vp(), &e);
    }
    void Release(QPoint p, Qt::KeyboardModifiers m = {})
    {
        QTest::mouseRelease(vp(), Qt::LeftButton, m, p);
    }
    // Press at From, move there in Steps equal steps, release.
    void Drag(QPoint from, QPoint to, int steps = 6, Qt::KeyboardModifiers m = {})
    {
        Press(from, m);
        // Starts at 1 because step 0 would be the press point again, and ends exactly at the
        // target. Multiplying before dividing keeps rounding from adding up: (-8, 28) in 4 steps
        // gives (-2, 7), (-4, 14), (-6, 21), (-8, 28).
        for (int i = 1; i <= steps; ++i)
            Move(from + (to - from) * i / steps, m);
        Release(to, m);
    }
    // Lists the shapes in document order, so comparing two snapshots also shows a shape added,
    // removed or moved to another index. Selection plays no part, since each entry gets false; a
    // gesture may change it freely.
    std::vector<Geometry> Snapshot() const
    {
        std::vector<Geometry> g;
        for (int i = 0; i < doc.ShapeCount(); ++i) {
            const TdtpShape* s = doc.Shapes(i);
            g.push_back(
                {s->DocLeft(), s->DocTop(), s->DocWidth(), s->DocHeight(), s->DocAngle(), false});
        }
        return g;
    }
    // One undo step brings every shape back exactly, and nothing stays open.
    void ExpectOneUndoStepRestores(const std::vector<Geometry>& before, int undosBefore)
    {
        // Checked before the undo: a group left open would mean that the gesture never finished
        // its step.
        EXPECT_EQ(doc.UndoNestCount(), 0);
        EXPECT_EQ(doc.UpdateNestCount(), 0);
        EXPECT_FALSE(doc.IsUndoing());
        // ASSERT leaves only this helper, not the calling test. It keeps Undo from running when
        // there is nothing of the gesture to take back.
        ASSERT_GT(doc.UndoCount(), undosBefore) << "the gesture recorded nothing";
        // The first undo alone must restore everything. The comparison comes before the loop
        // below, so further steps cannot make up for an incomplete one.
        doc.Undo();
        EXPECT_EQ(Snapshot(), before);
        int steps = 1;
        // Takes back whatever else was recorded, so the stack is at its old height again even
        // after a failure. A gesture that recorded three steps ends with steps == 3. Tests that go
        // on with the same shape rely on this.
        while (doc.UndoCount() > undosBefore) {
            doc.Undo();
            ++steps;
        }
        EXPECT_EQ(steps, 1) << "the gesture must be one undo step";
    }
    // Paints the viewport afresh instead of reading the screen, in an opaque format whose pixels
    // can go straight to qGray.
    QImage Grab() const { return vp()->grab().toImage().convertToFormat(QImage::Format_RGB32); }
    // Declared before the view so that it is destroyed after it; the view is built on this
    // document's address.
    TdtpDocument doc;
    std::unique_ptr<TTestControl> view;
};

TEST_F(Surface, ClickSelectsAloneAndShiftClickToggles)
{
    TdtpShape* a = Add(20, 20, 40, 20);
    TdtpShape* b = Add(90, 20, 40, 20);
    const int undos = doc.UndoCount();
    QTest::mouseClick(vp(), Qt::LeftButton, {}, Centre(a));
    EXPECT_TRUE(a->Selected());
    EXPECT_FALSE(b->Selected());
    EXPECT_EQ(doc.FocusedShape(), a);
    EXPECT_EQ(doc.UndoCount(), undos) << "a click records no undo";
    // With the default selection method Shift adds a shape that is not selected and, two lines
    // further on, takes out one that is.
    QTest::mouseClick(vp(), Qt::LeftButton, Qt::ShiftModifier, Centre(b));
    EXPECT_TRUE(a->Selected());
    EXPECT_TRUE(b->Selected());
    QTest::mouseClick(vp(), Qt::LeftButton, Qt::ShiftModifier, Centre(a));
    EXPECT_FALSE(a->Selected());
    EXPECT_TRUE(b->Selected());
    QTest::mouseClick(vp(), Qt::LeftButton, {}, Centre(a));
    EXPECT_TRUE(a->Selected());
    EXPECT_FALSE(b->Selected()) << "a plain click selects one shape alone";
    // msmCtrl: a press on empty paper clears the selection.
    doc.SetMultiSelectMethod(msmCtrl);
    // Pixel (700, 500) is about (172, 122) mm, on the paper but to the right of and below both
    // shapes.
    QTest::mouseClick(vp(), Qt::LeftButton, {}, QPoint(700, 500));
    EXPECT_EQ(doc.SelectionCount(), 0);
    EXPECT_EQ(doc.State(), vsNone);
    // The selection has just been emptied, so a press that still found the shape would show as
    // Selected.
    doc.SetReadOnly(true);
    QTest::mouseClick(vp(), Qt::LeftButton, {}, Centre(a));
    EXPECT_FALSE(a->Selected()) << "read-only: hit tests find nothing";
}

// The drag threshold is a squared distance, so no root is needed: (1, 1) gives 2 and is still a
// click, (2, 0) gives 4 and is a drag.
TEST_F(Surface, DragStartsPastThreeSquaredPixels)
{
    TdtpShape* a = Add(20, 20, 40, 20);
    const QPoint c = Centre(a);
    const Geometry g0 = Snapshot()[0];
    Press(c);
    Move(c + QPoint(1, 1));
    EXPECT_EQ(doc.State(), vsNone) << "squared distance 2";
    EXPECT_EQ(Snapshot()[0], g0);
    // Measured from the press, not from the last move: from (1, 1) to here the squared distance is
    // only 2, and a step-by-step measure would not start the drag.
    Move(c + QPoint(2, 0));
    EXPECT_EQ(doc.State(), vsDrag) << "squared distance 4";
    Release(c + QPoint(2, 0));
    EXPECT_EQ(doc.State(), vsNone);
    // The pixels moved before the threshold count as well: 2 px are 0.5 mm, so the shape ends at
    // 20.5 and not short of the pointer.
    EXPECT_NEAR(a->DocLeft(), g0.l + 2 / doc.ScreenDpm(), 1e-4);
}

TEST_F(Surface, MoveIsOneUndoStepAndShiftLocksTheAxis)
{
    TdtpShape* a = Add(20, 20, 40, 20);
    TdtpShape* b = Add(90, 20, 40, 20);
    QTest::mouseClick(vp(), Qt::LeftButton, {}, Centre(a));
    QTest::mouseClick(vp(), Qt::LeftButton, Qt::ShiftModifier, Centre(b));
    const auto before = Snapshot();
    const int undos = doc.UndoCount();
    const float dpm = doc.ScreenDpm();
    // Both selected shapes move; the press on a selected body keeps the selection, and
    // Shift held while moving keeps the larger axis.
    const QPoint from = Centre(a);
    // Pressed without Shift, because a Shift press on a selected shape would take it out of the
    // selection. Only the moves and the release carry it.
    Press(from);
    for (int i = 1; i <= 8; ++i)
        Move(from + QPoint(40, 12) * i / 8, Qt::ShiftModifier);
    Release(from + QPoint(40, 12), Qt::ShiftModifier);
    // 40 px are 10 mm, so the shapes end at 30 and 100 mm; the 12 px downwards are dropped by the
    // lock.
    EXPECT_NEAR(a->DocLeft(), before[0].l + 40 / dpm, 1e-3);
    EXPECT_FLOAT_EQ(a->DocTop(), before[0].t) << "Shift keeps the larger axis only";
    EXPECT_NEAR(b->DocLeft(), before[1].l + 40 / dpm, 1e-3);
    EXPECT_TRUE(a->Selected() && b->Selected());
    ExpectOneUndoStepRestores(before, undos);

    const int u2 = doc.UndoCount();
    // Without Shift both axes count: -8 px and 28 px take the shape from (20, 20) to (18, 27).
    // Both end points are worked out before the press, so the moving shape does not shift the
    // target.
    Drag(Centre(a), Centre(a) + QPoint(-8, 28), 4);
    EXPECT_NEAR(a->DocLeft(), before[0].l - 8 / dpm, 1e-3);
    EXPECT_NEAR(a->DocTop(), before[0].t + 28 / dpm, 1e-3);
    ExpectOneUndoStepRestores(before, u2);
}

// Drags each of the eight handles of a 40 by 20 mm shape at (30, 30), first free and then with
// kept aspect. Every round adds its own shape and removes it again, so the rounds do not affect
// one another.
TEST_F(Surface, ResizeByEachHandleWithAndWithoutAspect)
{
    // The round painter's handles, grabbed at their places and dragged by (20, 12) pixels.
    struct Row
    {
        TFloatPoint handle;
        int sx, sy; // which way the left/right and top/bottom edges follow (-1 left/top edge)
    };
    // Goes round the shape from the top left corner down the left side. A 0 marks an axis that the
    // handle does not change when resizing freely.
    const Row rows[] = {{{0, 0}, -1, -1}, {{0, 10}, -1, 0}, {{0, 20}, -1, 1}, {{20, 20}, 0, 1},
                        {{40, 20}, 1, 1}, {{40, 10}, 1, 0}, {{40, 0}, 1, -1}, {{20, 0}, 0, -1}};
    for (const bool aspect : {false, true}) {
        for (const Row& r : rows) {
            TdtpShape* s = Add(30, 30, 40, 20);
            if (aspect) s->SetPreserveAspect(true);
            // Handles can be grabbed only on a selected shape, so the body is clicked first.
            QTest::mouseClick(vp(), Qt::LeftButton, {}, Centre(s));
            ASSERT_TRUE(s->Selected());
            const auto before = Snapshot();
            const int undos = doc.UndoCount();
            const float dpm = doc.ScreenDpm();
            // At 4 px per mm the drag of (20, 12) pixels is (5, 3) mm.
            const float dx = 20 / dpm, dy = 12 / dpm;
            const QPoint h = At(s, r.handle);
            Press(h);
            // The press alone already fixes which shape is dragged, before the first move.
            EXPECT_TRUE(doc.DraggedShape() == s) << r.handle.X << "," << r.handle.Y;
            for (int i = 1; i <= 4; ++i)
                Move(h + QPoint(20, 12) * i / 4);
            if (r.sx != 0 || r.sy != 0) {
                EXPECT_TRUE(s->Preview()) << "preview while resizing";
            }
            Release(h + QPoint(20, 12));
            EXPECT_FALSE(s->Preview());
            const float L = 30, T = 30, R = 70, B = 50;
            if (!aspect) {
                // Each edge either follows the pointer or stays. For the top left handle the left
                // edge goes to 35 and the top to 33, leaving 35 by 17 mm; for the right edge
                // handle only the width changes, to 45.
                const float l = r.sx < 0 ? L + dx : L, rr = r.sx > 0 ? R + dx : R;
                const float t = r.sy < 0 ? T + dy : T, b = r.sy > 0 ? B + dy : B;
                EXPECT_NEAR(s->DocLeft(), l, 2e-3) << r.handle.X << "," << r.handle.Y;
                EXPECT_NEAR(s->DocTop(), t, 2e-3) << r.handle.X << "," << r.handle.Y;
                EXPECT_NEAR(s->DocWidth(), rr - l, 2e-3) << r.handle.X << "," << r.handle.Y;
                EXPECT_NEAR(s->DocHeight(), b - t, 2e-3) << r.handle.X << "," << r.handle.Y;
            } else {
                // The shape starts at 40 by 20, so the ratio stays 2 whichever axis leads the
                // resize.
                EXPECT_NEAR(s->DocWidth() / s->DocHeight(), 2, 1e-3)
                    << r.handle.X << "," << r.handle.Y;
                // Rules out a pass by doing nothing, since an untouched shape would also keep its
                // aspect and its opposite edges.
                EXPECT_NE(s->DocWidth(), 40) << r.handle.X << "," << r.handle.Y;
                // The edges opposite the handle stay.
                if (r.sx < 0) {
                    EXPECT_NEAR(s->DocLeft() + s->DocWidth(), R, 2e-3);
                }
                if (r.sx > 0) {
                    EXPECT_NEAR(s->DocLeft(), L, 2e-3);
                }
                if (r.sy < 0) {
                    EXPECT_NEAR(s->DocTop() + s->DocHeight(), B, 2e-3);
                }
                if (r.sy > 0) {
                    EXPECT_NEAR(s->DocTop(), T, 2e-3);
                }
                // An edge handle grows the other axis evenly on both sides.
                if (r.sx == 0) {
                    // The top and bottom handles have no horizontal direction, so the width grows
                    // about the middle, x = 30 + 40 / 2 = 50. The left and right handles do the
                    // same about y = 40.
                    EXPECT_NEAR(s->DocLeft() + s->DocWidth() / 2, 50, 2e-3);
                }
                if (r.sy == 0) {
                    EXPECT_NEAR(s->DocTop() + s->DocHeight() / 2, 40, 2e-3);
                }
            }
            ExpectOneUndoStepRestores(before, undos);
            // The removal must not be recorded, or it would lie on the undo stack of the next
            // round.
            doc.DisableUndo();
            doc.ShapeRemove(s);
            doc.EnableUndo();
        }
    }
}

// Turns the pointer about a shape's centre from its rotate handle by Degrees in Steps.
void RotateBy(Surface& t, TdtpShape* s, double degrees, int steps,
              Qt::KeyboardModifiers pressMods = {})
{
    // The rotate handle sits above the middle of the top edge, so its y is negative in shape
    // coordinates.
    const QPoint h = t.At(s, {s->DocWidth() / 2, -2});
    const TFloatPoint c = s->ShapeToScreen({s->DocWidth() / 2, s->DocHeight() / 2});
    // The radius in pixels decides how finely the pointer can turn. For a shape 30 mm high it is
    // about (15 + 2) * 4 = 68 px, where one pixel along the circle is about 0.8 degrees.
    const double r = std::hypot(h.x() - c.X, h.y() - c.Y);
    const double a0 = std::atan2(h.y() - c.Y, h.x() - c.X);
    t.Press(h, pressMods);
    QPoint p = h;
    for (int i = 1; i <= steps; ++i) {
        // Screen y grows downwards, so a smaller angle turns the pointer counterclockwise on the
        // screen, which the tests expect as a positive DocAngle. From the handle at -90 degrees a
        // turn of 30 ends at -120, up and to the left. Each point is worked out from the start
        // angle, so pixel rounding does not add up.
        const double a = a0 - degrees * i / steps * kPi / 180;
        p = QPoint(int(std::lround(c.X + r * std::cos(a))),
                   int(std::lround(c.Y + r * std::sin(a))));
        t.Move(p);
    }
    // Released where the last move ended, without modifiers, whatever pressMods held.
    t.Release(p);
}

TEST_F(Surface, RotateWithAndWithoutStepAngle)
{
    struct Row
    {
        float step;
        double turn;
        int steps;
        double want, tol;
    };
    // The snapped angles come from the nearest multiple: 22 / 15 = 1.47 gives one step, 40 / 15 =
    // 2.67 gives three and 5 / 15 = 0.33 gives none. Snapping must use the turn since the press,
    // because single moves of one degree would each round to 0.
    const Row rows[] = {
        {0, 30, 6, 30, 2.5},    // free: within the pixel rounding of the pointer
        {15, 22, 11, 15, 1e-3}, // snapped to the nearest multiple of 15
        {15, 40, 40, 45, 1e-3}, // one-degree moves still turn (the total is snapped)
        {15, 5, 5, 0, 1e-3},    // less than half a step stays
    };
    for (const Row& r : rows) {
        doc.SetStepAngle(r.step);
        TdtpShape* s = Add(40, 60, 60, 30);
        QTest::mouseClick(vp(), Qt::LeftButton, {}, Centre(s));
        const auto before = Snapshot();
        const int undos = doc.UndoCount();
        // {30, 15} is the middle of the 60 by 30 shape. Its place on the page must stay the same
        // while the corners move.
        const TFloatPoint c0 = s->ShapeToDoc({30, 15});
        RotateBy(*this, s, r.turn, r.steps);
        EXPECT_NEAR(s->DocAngle(), r.want, r.tol) << r.step << " " << r.turn;
        const TFloatPoint c1 = s->ShapeToDoc({30, 15});
        EXPECT_NEAR(c1.X, c0.X, 1e-3) << "turned about its centre";
        EXPECT_NEAR(c1.Y, c0.Y, 1e-3);
        // Left out for the row that snaps to 0, since the helper demands a recorded step.
        if (r.want != 0) ExpectOneUndoStepRestores(before, undos);
        doc.DisableUndo();
        doc.ShapeRemove(s);
        doc.EnableUndo();
    }
}

TEST_F(Surface, RotatingAMultipleSelectionTurnsEveryShape)
{
    doc.SetStepAngle(15);
    TdtpShape* a = Add(40, 60, 60, 30);
    TdtpShape* b = Add(130, 100, 30, 30);
    TdtpShape* c = Add(40, 120, 40, 20);
    QTest::mouseClick(vp(), Qt::LeftButton, {}, Centre(b));
    // b's handle answers a hover; c's from an earlier press stays stale.
    Move(At(b, {0, 0}), {}, Qt::NoButton);
    QTest::mouseClick(vp(), Qt::LeftButton, Qt::ShiftModifier, Centre(c));
    c->SetDragHandle(3);
    // Clicked last so that a is selected when its rotate handle is pressed; its handle would not
    // answer otherwise.
    QTest::mouseClick(vp(), Qt::LeftButton, Qt::ShiftModifier, Centre(a));
    ASSERT_EQ(doc.SelectionCount(), 3);
    const auto before = Snapshot();
    const int undos = doc.UndoCount();
    // A Shift press on a's rotate handle takes a out of the selection; the others turn by
    // the angle the pointer makes about a's centre.
    RotateBy(*this, a, 33, 33, Qt::ShiftModifier);
    EXPECT_FALSE(a->Selected());
    EXPECT_FLOAT_EQ(a->DocAngle(), 0);
    // The pointer turns by 33 degrees and 33 / 15 = 2.2 snaps to two steps, 30 degrees. Neither an
    // old handle number on c nor the hover over b may change that.
    EXPECT_NEAR(b->DocAngle(), 30, 1e-3) << "every selected shape turns by the same angle";
    EXPECT_NEAR(c->DocAngle(), 30, 1e-3);
    ExpectOneUndoStepRestores(before, undos);
}

// With Ctrl held the original stays put and only outlines follow the mouse; the copy is made at
// the release. That is why the snapshot is still equal in the middle of the drag.
TEST_F(Surface, CtrlDragCopiesAndShowsOutlines)
{
    TdtpShape* a = Add(20, 20, 40, 20);
    QTest::mouseClick(vp(), Qt::LeftButton, {}, Centre(a));
    const auto before = Snapshot();
    const int undos = doc.UndoCount();
    const QPoint c = Centre(a);
    Press(c, Qt::ControlModifier);
    for (int i = 1; i <= 4; ++i)
        Move(c + QPoint(15 * i, 0), Qt::ControlModifier);
    EXPECT_EQ(doc.State(), vsDrag);
    EXPECT_EQ(Snapshot(), before) << "the original does not move during a copy";
    // The outline of the copy is drawn where it will land.
    const QImage img = Grab();
    // The right edge of the original is at pixel 250, so the copy's outline runs down column 310.
    // The blue body, which would count as dark itself, ends 60 px to the left of it.
    const QPoint edge = At(a, {40, 10}) + QPoint(60, 0);
    int dark = 0;
    for (int y = edge.y() - 30; y <= edge.y() + 30; ++y)
        if (qGray(img.pixel(edge.x(), y)) < 100) ++dark;
    // The 61 pixels searched lie within the height of the copy's side. The line is dotted, so only
    // some of them have to be dark.
    EXPECT_GT(dark, 5) << "the dotted outline of the copy";
    Release(c + QPoint(60, 0), Qt::ControlModifier);
    ASSERT_EQ(doc.ShapeCount(), 2);
    // The copy comes after the original in the document, and the selection and the focus pass to
    // it.
    TdtpShape* copy = doc.Shapes(1);
    EXPECT_EQ(copy->ClassType(), a->ClassType());
    EXPECT_FALSE(a->Selected());
    EXPECT_TRUE(copy->Selected());
    EXPECT_EQ(doc.FocusedShape(), copy);
    EXPECT_NEAR(copy->DocLeft(), a->DocLeft() + 60 / doc.ScreenDpm(), 1e-3);
    EXPECT_FLOAT_EQ(copy->DocTop(), a->DocTop());
    EXPECT_EQ(doc.UndoNestCount(), 0);
    doc.Undo();
    EXPECT_EQ(doc.ShapeCount(), 1) << "one step takes the copy away";
    EXPECT_EQ(doc.UndoCount(), undos);
}

TEST_F(Surface, EscapeInTheMiddleOfAResizeClosesTheGesture)
{
    TdtpShape* a = Add(20, 20, 40, 20);
    QTest::mouseClick(vp(), Qt::LeftButton, {}, Centre(a));
    const auto before = Snapshot();
    const int undos = doc.UndoCount();
    const QPoint h = At(a, {40, 20});
    Press(h);
    Move(h + QPoint(10, 10));
    Move(h + QPoint(20, 20));
    ASSERT_EQ(doc.State(), vsDrag);
    EXPECT_EQ(doc.UndoNestCount(), 1);
    EXPECT_TRUE(a->Preview());
    QTest::keyClick(view.get(), Qt::Key_Escape);
    EXPECT_EQ(doc.State(), vsNone);
    EXPECT_EQ(doc.UndoNestCount(), 0) << "Escape closes the gesture's undo group";
    EXPECT_FALSE(a->Preview());
    Release(h + QPoint(20, 20));
    Move(h + QPoint(40, 40));
    // Escape ends the resize but keeps the size reached by then: 40 mm plus 20 px / 4 = 45. The
    // button is still down, so the release and the move after it must find no gesture to go on
    // with. Going back to 40 is left to the undo.
    EXPECT_NEAR(a->DocWidth(), 45, 1e-3) << "after Escape the mouse moves nothing";
    ExpectOneUndoStepRestores(before, undos);

    // Losing the focus ends a drag the same way.
    const int u2 = doc.UndoCount();
    // The handle is looked up again because the undo has brought the shape back to its old size.
    Press(At(a, {40, 20}));
    Move(At(a, {40, 20}) + QPoint(12, 0));
    ASSERT_EQ(doc.UndoNestCount(), 1);
    // Sent directly, so that the test does not depend on a window manager moving the focus.
    QFocusEvent out(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
    QApplication::sendEvent(view.get(), &out);
    EXPECT_EQ(doc.UndoNestCount(), 0);
    EXPECT_EQ(doc.State(), vsNone);
    Release(At(a, {40, 20}));
    ExpectOneUndoStepRestores(before, u2);

    // Dragging a body out of the window ends the move there.
    const int u3 = doc.UndoCount();
    const QPoint c = Centre(a);
    Press(c);
    Move(c + QPoint(10, 0));
    // x = -20 lies left of the viewport. The release that follows comes after the move has been
    // closed and must not add a second step.
    Move(QPoint(-20, c.y()));
    EXPECT_EQ(doc.UndoNestCount(), 0);
    EXPECT_EQ(doc.State(), vsNone);
    Release(QPoint(-20, c.y()));
    ExpectOneUndoStepRestores(before, u3);
}

TEST_F(Surface, ArrowKeysNudgeTheSelection)
{
    // Nudging needs a step: the key test further down sends an arrow without setting one and the
    // shape stays where it is.
    view->SetNudgeStep(1);
    TdtpShape* a = Add(20, 20, 40, 20);
    QTest::mouseClick(vp(), Qt::LeftButton, {}, Centre(a));
    const auto before = Snapshot();
    const int undos = doc.UndoCount();
    QTest::keyClick(view.get(), Qt::Key_Right);
    EXPECT_NEAR(a->DocLeft(), 21, 1e-4);
    // Ctrl makes the step a tenth, so 20 becomes 20.1.
    QTest::keyClick(view.get(), Qt::Key_Down, Qt::ControlModifier);
    EXPECT_NEAR(a->DocTop(), 20.1, 1e-4);
    EXPECT_EQ(doc.UndoNestCount(), 0);
    EXPECT_EQ(doc.UndoCount(), undos + 2) << "each key press is one step";
    doc.Undo();
    doc.Undo();
    EXPECT_EQ(Snapshot(), before);

    // A held key repeats: the run is one step.
    const int u2 = doc.UndoCount();
    QKeyEvent first(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
    QApplication::sendEvent(view.get(), &first);
    for (int i = 0; i < 4; ++i) {
        // The last argument marks an auto-repeat. With the first press that makes five steps, from
        // 20 to 15.
        QKeyEvent rep(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier, QString(), true);
        QApplication::sendEvent(view.get(), &rep);
    }
    // The release ends the run; the undo count is checked only after it.
    QKeyEvent up(QEvent::KeyRelease, Qt::Key_Left, Qt::NoModifier);
    QApplication::sendEvent(view.get(), &up);
    EXPECT_NEAR(a->DocLeft(), 15, 1e-4);
    ExpectOneUndoStepRestores(before, u2);

    a->SetAllowMove(false);
    QTest::keyClick(view.get(), Qt::Key_Right);
    EXPECT_EQ(Snapshot(), before) << "a shape that may not move swallows the arrows";
}

// Counts pixels with a grey value under 100 from x0 to x1, both included. The blue fill counts as
// well, so the row must miss the shapes.
int DarkInRow(const QImage& img, int y, int x0, int x1)
{
    int n = 0;
    for (int x = x0; x <= x1; ++x)
        if (qGray(img.pixel(x, y)) < 100) ++n;
    return n;
}

TEST_F(Surface, RubberBandShowsWhileDraggedAndSelectsWhatItTouches)
{
    TdtpShape* a = Add(20, 20, 20, 10);
    TdtpShape* b = Add(60, 20, 20, 10);
    TdtpShape* c = Add(20, 80, 20, 10);
    // The band starts 5 mm above and left of a, at pixel (70, 70), and ends inside b at (270,
    // 110). Its top edge thus runs 20 px above both shapes, and dark pixels in that row can come
    // only from the band.
    const QPoint from = At(a, {-5, -5});
    const QPoint to = At(b, {5, 5});
    const QImage clean = Grab();
    EXPECT_EQ(DarkInRow(clean, from.y(), from.x() + 2, to.x() - 2), 0);
    Press(from);
    Move(from + QPoint(5, 5));
    Move(to);
    EXPECT_EQ(doc.State(), vsSelect);
    // A QRect made from two corners includes both, so it is one pixel larger than their distance
    // each way. Taking 1 off the right and bottom gives 200 by 40.
    EXPECT_EQ(view->SelectRect(),
              QRect(from, to - QPoint(0, 0)).normalized().adjusted(0, 0, -1, -1));
    const QImage during = Grab();
    // The edge is 200 px long and dotted, so more than 50 dark pixels are enough.
    EXPECT_GT(DarkInRow(during, from.y(), from.x() + 2, to.x() - 2), (to.x() - from.x()) / 4)
        << "the band's top edge is drawn over the page";
    Release(to);
    EXPECT_EQ(doc.State(), vsNone);
    EXPECT_TRUE(a->Selected());
    // The band covers only a corner of b, so touching a shape is enough to select it. c lies
    // further down and stays out.
    EXPECT_TRUE(b->Selected());
    EXPECT_FALSE(c->Selected());
    EXPECT_EQ(doc.FocusedShape(), a);
    QApplication::processEvents();
    const QImage after = Grab();
    EXPECT_EQ(DarkInRow(after, from.y(), from.x() + 2, to.x() - 2), 0) << "the band is gone";

    // A band of zero height selects nothing and leaves the selection cleared.
    Drag(At(c, {-5, -5}), At(c, {30, -5}), 3);
    // a and b were selected before this band, so a count of 0 also shows that it cleared the old
    // selection.
    EXPECT_EQ(doc.SelectionCount(), 0);
}

TEST_F(Surface, InsertByRectangleAndByClick)
{
    // A marker that is no real shape and is never dereferenced. It tells a call that was not made
    // from one that reported nullptr.
    TdtpShape* closed = reinterpret_cast<TdtpShape*>(1);
    doc.OnShapeInsertClosed = [&](TdtpDocument*, TdtpShape* s) { closed = s; };
    auto armed = std::make_unique<TBlueShape>();
    armed->SetDocBounds(0, 0, 10, 10);
    view->InsertShapeByDrag(std::move(armed));
    EXPECT_EQ(doc.State(), vsBeforeInsert);
    const QPoint p(200, 200);
    Press(p);
    Release(p);
    EXPECT_EQ(doc.State(), vsInsert) << "press and release at one spot keep the frame";
    // No button is held here: after the first click the frame follows the hovering mouse, and the
    // second click sets the opposite corner.
    Move(p + QPoint(80, 40), {}, Qt::NoButton);
    Press(p + QPoint(80, 40));
    Release(p + QPoint(80, 40));
    EXPECT_EQ(doc.State(), vsNone);
    ASSERT_EQ(doc.ShapeCount(), 1);
    TdtpShape* s = doc.Shapes(0);
    EXPECT_EQ(closed, s);
    EXPECT_TRUE(s->Selected());
    // 80 by 40 px are 20 by 10 mm, so the frame replaces the 10 by 10 mm the shape was armed with.
    EXPECT_NEAR(s->DocWidth(), 80 / doc.ScreenDpm(), 1e-3);
    EXPECT_NEAR(s->DocHeight(), 40 / doc.ScreenDpm(), 1e-3);
    EXPECT_EQ(At(s, {0, 0}), p);

    auto byClick = std::make_unique<TBlueShape>();
    byClick->SetDocBounds(0, 0, 10, 5);
    view->InsertShapeByClick(std::move(byClick));
    QTest::mouseClick(vp(), Qt::LeftButton, {}, QPoint(400, 300));
    ASSERT_EQ(doc.ShapeCount(), 2);
    // Inserted by a click, the shape keeps its own size and its top left corner goes to the point
    // clicked.
    EXPECT_FLOAT_EQ(doc.Shapes(1)->DocWidth(), 10);
    EXPECT_EQ(At(doc.Shapes(1), {0, 0}), QPoint(400, 300));

    // Escape frees an armed shape and reports nil.
    view->InsertShapeByDrag(std::make_unique<TBlueShape>());
    Press(p);
    // The button is still down and the frame has been started, so Escape has to free a shape that
    // is already being placed. The document count below stays at 2.
    QTest::keyClick(view.get(), Qt::Key_Escape);
    EXPECT_EQ(closed, nullptr);
    EXPECT_EQ(view->InsertShape(), nullptr);
    EXPECT_EQ(doc.State(), vsNone);
    EXPECT_EQ(doc.ShapeCount(), 2);

    // Refused while a load or save runs.
    doc.BeginWorking(0);
    try {
        // Has to throw before it arms anything, which the check for vsNone after EndWorking
        // confirms.
        view->InsertShapeByClick(std::make_unique<TBlueShape>());
        ADD_FAILURE() << "no exception";
    } catch (const EDtpError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Threading error (working already)"));
    }
    doc.EndWorking();
    EXPECT_EQ(doc.State(), vsNone);
}

TEST_F(Surface, DoubleClickStartsEditing)
{
    TdtpShape* plain = Add(20, 20, 40, 20);
    int starts = 0;
    doc.OnShapeEditStart = [&](TdtpDocument*, TdtpShape*) { ++starts; };
    QTest::mouseDClick(vp(), Qt::LeftButton, {}, Centre(plain));
    EXPECT_EQ(doc.State(), vsNone) << "a shape that cannot be edited ends editing at once";
    EXPECT_EQ(starts, 0);

    // The cast back is valid because the object made here is a TEditableShape; Add only passes its
    // pointer through.
    auto* ed =
        static_cast<TEditableShape*>(Add(90, 20, 40, 20, std::make_unique<TEditableShape>()));
    QTest::mouseDClick(vp(), Qt::LeftButton, {}, Centre(ed));
    EXPECT_EQ(doc.State(), vsEdit);
    EXPECT_EQ(doc.EditedShape(), ed);
    EXPECT_EQ(ed->Edits, 1);
    EXPECT_EQ(starts, 1);
    view->DoEditClose(true);
    EXPECT_EQ(doc.State(), vsNone);
    EXPECT_EQ(ed->Closes, 1);
    EXPECT_EQ(doc.EditedShape(), nullptr);
}

TEST_F(Surface, AutoDeleteIsQueuedAndAddressedBySessionRef)
{
    TdtpShape* a = Add(20, 20, 40, 20);
    // Kept as a number because the pointer dangles once the queued call has removed the shape.
    const int ref = a->SessionRef();
    view->PostAutoDeleteShape(ref, nullptr);
    EXPECT_EQ(doc.ShapeCount(), 1) << "removed after the current event only";
    QApplication::processEvents();
    EXPECT_EQ(doc.ShapeCount(), 0);
    // A shape gone meanwhile: another one is not taken instead.
    TdtpShape* b = Add(20, 20, 40, 20);
    // A new shape may get the very address of the freed one, but not its reference, so b must
    // survive this call.
    view->PostAutoDeleteShape(ref, nullptr);
    QApplication::processEvents();
    EXPECT_EQ(doc.ShapeCount(), 1);
    // The condition is asked when the call runs: a shape that no longer meets it stays.
    bool wanted = true;
    // The lambda refers to wanted, which is true now and false when the events run. Asking at once
    // instead of later would delete b.
    view->PostAutoDeleteShape(b->SessionRef(), [&](const TdtpShape& S) {
        EXPECT_EQ(&S, b);
        return wanted;
    });
    wanted = false;
    QApplication::processEvents();
    EXPECT_EQ(doc.ShapeCount(), 1);
}

TEST_F(Surface, MouseButtonsReportTheirShiftState)
{
    struct Heard
    {
        char what;
        TMouseButton button;
        // A sum of bits: Shift 1, Ctrl 4, left button 8, right 16, middle 32. Shift and Ctrl with
        // the right button give 16 + 1 + 4 = 21, Ctrl with the middle one 32 + 4 = 36.
        uint16_t shift;
        QPoint at;
    };
    std::vector<Heard> heard;
    view->OnMouseDown = [&](TdtpDocument* d, TMouseButton b, TShiftState s, int32_t x, int32_t y) {
        EXPECT_EQ(d, &doc);
        heard.push_back({'d', b, s.Bits(), QPoint(x, y)});
    };
    view->OnMouseUp = [&](TdtpDocument*, TMouseButton b, TShiftState s, int32_t x, int32_t y) {
        heard.push_back({'u', b, s.Bits(), QPoint(x, y)});
    };
    struct Row
    {
        Qt::MouseButton button;
        Qt::KeyboardModifiers mods;
        TMouseButton want;
        uint16_t bits;
    };
    const Row rows[] = {
        {Qt::LeftButton, {}, mbLeft, 8},
        {Qt::LeftButton, Qt::ShiftModifier, mbLeft, 9},
        {Qt::LeftButton, Qt::ControlModifier, mbLeft, 12},
        {Qt::LeftButton, Qt::AltModifier, mbLeft, 8}, // Alt is never part of it
        {Qt::RightButton, {}, mbRight, 16},
        {Qt::RightButton, Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier, mbRight, 21},
        {Qt::MiddleButton, Qt::ControlModifier, mbMiddle, 36},
    };
    TdtpShape* a = Add(20, 20, 40, 20);
    for (const Row& r : rows) {
        heard.clear();
        // Left on empty paper; right and middle on the shape, which they leave alone.
        const QPoint at = r.button == Qt::LeftButton ? QPoint(600, 450) : Centre(a);
        QTest::mousePress(vp(), r.button, r.mods, at);
        QTest::mouseRelease(vp(), r.button, r.mods, at);
        // Stops the test unless exactly one press and one release came, since the loop below reads
        // both entries.
        ASSERT_EQ(heard.size(), 2u) << int(r.button) << " " << r.bits;
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(heard[i].what, i == 0 ? 'd' : 'u');
            EXPECT_EQ(heard[i].button, r.want);
            // The release must report its own button too, although Qt's buttons() no longer holds
            // it by then.
            EXPECT_EQ(heard[i].shift, r.bits) << int(r.button);
            EXPECT_EQ(heard[i].at, at);
        }
        EXPECT_FALSE(a->Selected());
        EXPECT_EQ(doc.State(), vsNone);
    }
}

TEST_F(Surface, CursorsFollowWhatIsUnderTheMouse)
{
    TdtpShape* a = Add(30, 30, 40, 20);
    QTest::mouseClick(vp(), Qt::LeftButton, {}, Centre(a));
    // Each handle's cursor, unturned and on a shape turned by 45 degrees.
    struct Row
    {
        TFloatPoint handle;
        int32_t at0, at45;
    };
    // Turning by 45 degrees moves each handle on by one cursor in the cycle -8, -9, -6, -7. The
    // top left handle then points straight left and gets the horizontal arrows.
    const Row rows[] = {{{0, 0}, -8, -9},   {{0, 10}, -9, -6},  {{0, 20}, -6, -7},
                        {{20, 20}, -7, -8}, {{40, 20}, -8, -9}, {{40, 10}, -9, -6},
                        {{40, 0}, -6, -7},  {{20, 0}, -7, -8}};
    const std::pair<int32_t, Qt::CursorShape> shapes[] = {{-6, Qt::SizeBDiagCursor},
                                                          {-7, Qt::SizeVerCursor},
                                                          {-8, Qt::SizeFDiagCursor},
                                                          {-9, Qt::SizeHorCursor}};
    // Numbers outside the table fall back to the arrow.
    const auto qtShape = [&](int32_t c) {
        for (const auto& [n, q] : shapes)
            if (n == c) return q;
        return Qt::ArrowCursor;
    };
    for (const float angle : {0.0f, 45.0f}) {
        a->SetDocAngle(angle);
        for (const Row& r : rows) {
            const int32_t want = angle == 0 ? r.at0 : r.at45;
            // At follows the turned shape, so the mouse really is over the handle in both rounds.
            Move(At(a, r.handle), {}, Qt::NoButton);
            EXPECT_EQ(view->WindowsCursor(), want)
                << angle << ": " << r.handle.X << "," << r.handle.Y;
            EXPECT_EQ(vp()->cursor().shape(), qtShape(want));
            // The public query must agree with the cursor that is shown when it is given the hit
            // of the last move.
            EXPECT_EQ(view->CursorForHitInfo(a, view->HitInfo()), want);
        }
    }
    a->SetDocAngle(0);
    Move(Centre(a), {}, Qt::NoButton);
    EXPECT_EQ(view->WindowsCursor(), -21);
    EXPECT_EQ(vp()->cursor().shape(), Qt::PointingHandCursor);
    Move(At(a, {20, -2}), {}, Qt::NoButton);
    EXPECT_EQ(view->WindowsCursor(), EngineCursors::crRotation);
    EXPECT_EQ(vp()->cursor().shape(), Qt::BitmapCursor) << "the drawn rotation cursor";
    Move(QPoint(700, 500), {}, Qt::NoButton);
    EXPECT_EQ(view->WindowsCursor(), 0) << "empty paper shows the control's cursor";
    EXPECT_EQ(vp()->cursor().shape(), Qt::ArrowCursor);
    // A press on a handle keeps its resize cursor for the drag.
    Press(At(a, {40, 10}));
    EXPECT_EQ(view->WindowsCursor(), -9);
    Release(At(a, {40, 10}));

    // While a load or save runs only the hourglass replaces the application-start cursor.
    doc.SetCursor(-19);
    doc.BeginWorking(EngineCursors::crHourGlass);
    EXPECT_EQ(view->WindowsCursor(), EngineCursors::crHourGlass);
    Move(Centre(a), {}, Qt::NoButton);
    // Hovering over the shape would normally give the hand, -21; while work is under way the move
    // must leave the hourglass alone.
    EXPECT_EQ(view->WindowsCursor(), EngineCursors::crHourGlass);
    doc.EndWorking();
    EXPECT_EQ(view->WindowsCursor(), -19);
    EXPECT_EQ(vp()->cursor().shape(), Qt::BusyCursor);
    // A host's own cursor numbers stay.
    doc.SetCursor(1003);
    Move(Centre(a) + QPoint(1, 0), {}, Qt::NoButton);
    EXPECT_EQ(view->WindowsCursor(), -19);
}

TEST_F(Surface, CtrlCopyGivesEachCopyItsOwnArchiveEntry)
{
    auto* a = static_cast<TImageShape*>(Add(20, 20, 40, 20, std::make_unique<TImageShape>()));
    const QByteArray picture("picture bytes");
    // Set before the bytes are loaded, so that the picture goes to an archive entry.
    a->Image.SetStorage(rsArchive);
    a->Image.LoadFromBytes(picture, QStringLiteral(".bin"));
    QTest::mouseClick(vp(), Qt::LeftButton, {}, Centre(a));
    for (int k = 0; k < 2; ++k) {
        // After each round the new copy is the one selected, so the second round copies the first
        // copy and not the original.
        const QPoint from = Centre(doc.Selection(0));
        Drag(from, from + QPoint(30, 24), 4, Qt::ControlModifier);
    }
    ASSERT_EQ(doc.ShapeCount(), 3);
    QStringList names;
    for (int i = 0; i < 3; ++i) {
        auto* s = dynamic_cast<TImageShape*>(doc.Shapes(i));
        ASSERT_NE(s, nullptr) << "copies keep their class";
        EXPECT_FALSE(names.contains(s->Image.ArchiveName())) << i;
        names << s->Image.ArchiveName();
        EXPECT_TRUE(doc.Archive()->StreamExists(s->Image.ArchiveName()));
        EXPECT_EQ(s->Image.Bytes(), picture);
        // Each copy lands (7.5, 6) mm from its source, so the lefts are 20, 27.5 and 35 and the
        // tops 20, 26 and 32.
        EXPECT_NEAR(s->DocLeft(), 20 + i * 30 / doc.ScreenDpm(), 1e-3);
        EXPECT_NEAR(s->DocTop(), 20 + i * 24 / doc.ScreenDpm(), 1e-3);
        EXPECT_EQ(s->Selected(), i == 2);
    }
    // Deleting the first copy leaves the pictures of the others.
    doc.ShapeDelete(1);
    EXPECT_FALSE(doc.Archive()->StreamExists(names[1]));
    // With the first copy gone, indexes 0 and 1 are the original and the second copy.
    for (int i : {0, 1}) {
        auto* s = static_cast<TImageShape*>(doc.Shapes(i));
        s->Image.Drop();
        EXPECT_EQ(s->Image.Bytes(), picture) << i;
    }
}

TEST_F(Surface, DraggingOutOfTheWindowHandsTheSelectionToDragAndDrop)
{
    TdtpShape* a = Add(20, 20, 40, 20);
    TdtpShape* b = Add(90, 20, 40, 20);
    QTest::mouseClick(vp(), Qt::LeftButton, {}, Centre(a));
    QTest::mouseClick(vp(), Qt::LeftButton, Qt::ShiftModifier, Centre(b));
    int starts = 0;
    view->OnStartDrag = [&](TdtpDocument* d) {
        EXPECT_EQ(d, &doc);
        EXPECT_EQ(doc.State(), vsNone) << "the move has ended before the drag starts";
        ++starts;
    };
    const QPoint c = Centre(a);
    Press(c);
    Move(c + QPoint(10, 0));
    EXPECT_TRUE(view->Drags.empty()) << "inside the window it is a move";
    // Leaving the viewport on the left ends the move first and then starts the drag, as the check
    // inside OnStartDrag demands.
    Move(QPoint(-5, c.y()));
    EXPECT_EQ(starts, 1);
    ASSERT_EQ(view->Drags.size(), 1u);
    const auto after = Snapshot();
    // What the drag carries pastes both shapes where they are now.
    TdtpDocument other;
    // Pasted into another document at the exact places, without the offset of 3 that Ctrl+V adds
    // in the key test.
    ASSERT_EQ(other.PasteFromXml(view->Drags[0]), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_FLOAT_EQ(other.Shapes(i)->DocLeft(), after[size_t(i)].l);
        EXPECT_FLOAT_EQ(other.Shapes(i)->DocTop(), after[size_t(i)].t);
    }
    // The rest of the gesture does nothing more.
    Move(QPoint(-30, c.y()));
    Release(QPoint(-30, c.y()));
    EXPECT_EQ(view->Drags.size(), 1u);
    EXPECT_EQ(Snapshot(), after);
    // A drag out by a resize handle is no drag and drop.
    Press(At(a, {40, 20}));
    Move(At(a, {40, 20}) + QPoint(10, 10));
    Move(QPoint(-5, 300));
    Release(QPoint(-5, 300));
    EXPECT_EQ(view->Drags.size(), 1u);
}

// A shape that stays in editing and records the keys it is given.
class TKeyShape : public TEditableShape
{
public:
    // Key code and shift bits of each key the shape was given, in order.
    std::vector<std::pair<uint16_t, uint32_t>> Downs, Ups;
    QString Typed;
    void KeyDown(uint16_t& Key, uint32_t Shift) override { Downs.push_back({Key, Shift}); }
    void KeyPress(QChar& Key) override { Typed += Key; }
    void KeyUp(uint16_t& Key, uint32_t Shift) override { Ups.push_back({Key, Shift}); }
};

TEST_F(Surface, KeysReachTheHostTheEditedShapeOrTheClipboard)
{
    // The modifier keys come as keys of their own, as from a keyboard; they are left out here.
    const auto isModifier = [](uint16_t k) { return k >= 16 && k <= 18; };
    using TKeys = std::vector<std::pair<uint16_t, uint16_t>>;
    TKeys downs, ups;
    view->OnKeyDown = [&](TdtpDocument*, uint16_t& k, TShiftState s) {
        if (!isModifier(k)) downs.push_back({k, s.Bits()});
    };
    view->OnKeyUp = [&](TdtpDocument*, uint16_t& k, TShiftState s) {
        if (!isModifier(k)) ups.push_back({k, s.Bits()});
    };
    struct Row
    {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        uint16_t vk, shift;
    };
    // For keys Alt does count, with bit 2: Ctrl and Alt give 4 + 2 = 6, unlike the mouse events.
    const Row rows[] = {
        {Qt::Key_Left, {}, 37, 0},   {Qt::Key_Down, Qt::ShiftModifier, 40, 1},
        {Qt::Key_Delete, {}, 46, 0}, {Qt::Key_F5, {}, 116, 0},
        {Qt::Key_Return, {}, 13, 0}, {Qt::Key_A, Qt::ControlModifier | Qt::AltModifier, 65, 6},
        {Qt::Key_7, {}, 55, 0},      {Qt::Key_Escape, {}, 27, 0},
    };
    for (const Row& r : rows) {
        downs.clear();
        ups.clear();
        QTest::keyClick(view.get(), r.key, r.mods);
        EXPECT_EQ(downs, (TKeys{{r.vk, r.shift}})) << r.vk;
        EXPECT_EQ(ups, (TKeys{{r.vk, r.shift}})) << r.vk;
    }

    // The arrows do not move shapes themselves; a shape that may not move swallows them.
    TdtpShape* a = Add(20, 20, 40, 20);
    QTest::mouseClick(vp(), Qt::LeftButton, {}, Centre(a));
    const auto before = Snapshot();
    downs.clear();
    QTest::keyClick(view.get(), Qt::Key_Right);
    EXPECT_EQ(downs, (TKeys{{39, 0}}));
    EXPECT_EQ(Snapshot(), before);
    a->SetAllowMove(false);
    downs.clear();
    QTest::keyClick(view.get(), Qt::Key_Right);
    QTest::keyClick(view.get(), Qt::Key_Delete);
    EXPECT_EQ(downs, (TKeys{{46, 0}})) << "the arrow is swallowed, other keys pass";
    a->SetAllowMove(true);

    // Ctrl+C, Ctrl+V and Ctrl+X are the clipboard commands.
    doc.SetUseClipboard(false);
    QTest::keyClick(view.get(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_FALSE(doc.InternalClipboard().isEmpty());
    QTest::keyClick(view.get(), Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(doc.ShapeCount(), 2);
    EXPECT_FLOAT_EQ(doc.Shapes(1)->Left(), a->Left() + 3);
    // The pasted shape is the selected one, so the Ctrl+X below removes it and leaves the
    // original.
    EXPECT_TRUE(doc.Shapes(1)->Selected());
    QTest::keyClick(view.get(), Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(doc.ShapeCount(), 1);

    // Without key input the host still hears the keys, and the engine only cancels an armed
    // insertion with Escape.
    doc.SetAllowKeyInput(false);
    a->SetSelected(true);
    downs.clear();
    QTest::keyClick(view.get(), Qt::Key_V, Qt::ControlModifier);
    // The cut has just filled the clipboard, so a Ctrl+V that still reached the engine would make
    // two shapes.
    EXPECT_EQ(doc.ShapeCount(), 1);
    EXPECT_EQ(downs, (TKeys{{86, 4}}));
    view->InsertShapeByClick(std::make_unique<TBlueShape>());
    ASSERT_EQ(doc.State(), vsBeforeInsert);
    QTest::keyClick(view.get(), Qt::Key_Escape);
    EXPECT_EQ(doc.State(), vsNone);
    EXPECT_EQ(view->InsertShape(), nullptr);
    doc.SetAllowKeyInput(true);

    // In editing the shape takes every key and character; the host hears none.
    auto* ed = static_cast<TKeyShape*>(Add(90, 20, 40, 20, std::make_unique<TKeyShape>()));
    QTest::mouseClick(vp(), Qt::LeftButton, {}, Centre(ed));
    QTest::keyClick(view.get(), Qt::Key_F2);
    ASSERT_EQ(doc.State(), vsEdit);
    EXPECT_EQ(doc.EditedShape(), ed);
    const QString clip = doc.InternalClipboard();
    downs.clear();
    ups.clear();
    ed->Ups.clear(); // the release of F2 already reached the shape
    QTest::keyClick(view.get(), Qt::Key_Left, Qt::ShiftModifier);
    QTest::keyClick(view.get(), Qt::Key_C, Qt::ControlModifier);
    QTest::keyClick(view.get(), Qt::Key_Q);
    EXPECT_TRUE(downs.empty());
    EXPECT_TRUE(ups.empty());
    using TShapeKeys = std::vector<std::pair<uint16_t, uint32_t>>;
    // Takes the list by value, so the erasing leaves the shape's own record as it was.
    const auto withoutModifiers = [&](TShapeKeys k) {
        std::erase_if(k, [&](const auto& p) { return isModifier(p.first); });
        return k;
    };
    EXPECT_EQ(withoutModifiers(ed->Downs), (TShapeKeys{{37, 1}, {67, 4}, {81, 0}}));
    EXPECT_EQ(withoutModifiers(ed->Ups), (TShapeKeys{{37, 1}, {67, 4}, {81, 0}}));
    // Ctrl+C arrives as control character 3, the letter's code 67 without its upper bits, and Q as
    // a small q. The arrow types nothing.
    EXPECT_EQ(ed->Typed, QString(QChar(3)) + "q");
    EXPECT_EQ(doc.InternalClipboard(), clip) << "Ctrl+C in editing is the shape's";
    view->DoEditClose(true);
}

// A guide at 50 mm crosses a shape reaching from 40 to 80 mm, so one press could hit either. While
// guides are visible the guide wins, and neither the host's mouse events nor the shapes notice the
// drag.
TEST_F(Surface, GuidesTakeTheirPressAndRulersFollowTheMouse)
{
    TFakeRuler top(rdTop), left(rdLeft);
    doc.SetRulerTop(&top);
    doc.SetRulerLeft(&left);
    Move(QPoint(123, 234), {}, Qt::NoButton);
    EXPECT_EQ(top.Hair, 123);
    EXPECT_EQ(left.Hair, 234);

    TdtpPage* page = doc.CurrentPage();
    TdtpPageGuides* guides = page->PageGuides();
    const int32_t g = guides->AddGuide(false);
    guides->UpdateGuideByIndex(g, {50, 0}, {50, page->PageHeight()});
    TdtpShape* a = Add(40, 20, 40, 20);
    const TFloatPoint q = page->ShapeToScreen({50, 30});
    const QPoint on(int(std::lround(q.X)), int(std::lround(q.Y)));
    int downs = 0, ups = 0;
    view->OnMouseDown = [&](TdtpDocument*, TMouseButton, TShiftState, int32_t, int32_t) {
        ++downs;
    };
    view->OnMouseUp = [&](TdtpDocument*, TMouseButton, TShiftState, int32_t, int32_t) { ++ups; };
    const auto before = Snapshot();
    Press(on);
    EXPECT_TRUE(page->SelectedGuideIsMoving());
    EXPECT_FALSE(a->Selected()) << "the guide takes the press";
    Move(on + QPoint(40, 5));
    EXPECT_EQ(top.Hair, on.x() + 40);
    EXPECT_EQ(left.Hair, on.y() + 5);
    // 40 px are 10 mm, so the guide ends near 60.
    EXPECT_NEAR(guides->GuideByIndex(g)->StartPoint.X, 50 + 40 / doc.ScreenDpm(), 0.05);
    EXPECT_EQ(doc.State(), vsNone);
    Release(on + QPoint(40, 5));
    EXPECT_FALSE(page->SelectedGuideIsMoving());
    EXPECT_EQ(downs + ups, 0) << "a guide drag raises no mouse events";
    EXPECT_EQ(Snapshot(), before);
    EXPECT_EQ(guides->GuideCount(), 1);

    // With the guides hidden the same press selects the shape under it.
    doc.SetGuidesVisible(false);
    // The guide has been moved to this very point, so only hiding it lets the press through to the
    // shape.
    QTest::mouseClick(vp(), Qt::LeftButton, {}, on + QPoint(40, 5));
    EXPECT_TRUE(a->Selected());
    EXPECT_EQ(downs, 1);
    EXPECT_EQ(ups, 1);
    // The rulers are locals of this test and die before the document, so it must let go of them
    // first.
    doc.SetRulerTop(nullptr);
    doc.SetRulerLeft(nullptr);
}

} // namespace

TEST_F(Surface, ModeAndReadOnlyCloseWhatIsUnderWay)
{
    TdtpShape* a = Add(20, 20, 40, 20);
    QTest::mouseClick(vp(), Qt::LeftButton, {}, Centre(a));
    const auto before = Snapshot();
    const int undos = doc.UndoCount();
    const QPoint c = Centre(a);
    Press(c);
    Move(c + QPoint(10, 0));
    Move(c + QPoint(20, 0));
    ASSERT_EQ(doc.State(), vsDrag);
    ASSERT_EQ(doc.UndoNestCount(), 1);
    // Called while the mouse button is still down; the release that follows must find no drag.
    doc.SetMode(vmBrowse);
    EXPECT_EQ(doc.State(), vsNone);
    EXPECT_EQ(doc.UndoNestCount(), 0) << "the drag's undo group is closed";
    EXPECT_FALSE(view->DragBordersDrawn());
    Release(c + QPoint(20, 0));
    ExpectOneUndoStepRestores(before, undos);

    // An insertion being dragged out, and one only armed, are given up.
    TdtpShape* closed = reinterpret_cast<TdtpShape*>(1);
    doc.OnShapeInsertClosed = [&](TdtpDocument*, TdtpShape* s) { closed = s; };
    struct Case
    {
        const char* name;
        bool dragOut;
        bool readOnly;
    };
    for (const Case k :
         {Case{"dragged out, read-only", true, true}, Case{"armed, browse mode", false, false}}) {
        SCOPED_TRACE(k.name);
        // The last round, or the drag above, left browse mode or read-only set, and a shape cannot
        // be armed in either.
        doc.SetReadOnly(false);
        doc.SetMode(vmEdit);
        // Set back in each round, so that a nullptr found below was reported in this round.
        closed = reinterpret_cast<TdtpShape*>(1);
        view->InsertShapeByDrag(std::make_unique<TBlueShape>());
        if (k.dragOut) {
            Press(QPoint(300, 300));
            Release(QPoint(300, 300));
            ASSERT_EQ(doc.State(), vsInsert);
        } else {
            ASSERT_EQ(doc.State(), vsBeforeInsert);
        }
        if (k.readOnly)
            doc.SetReadOnly(true);
        else
            doc.SetMode(vmBrowse);
        EXPECT_EQ(doc.State(), vsNone);
        EXPECT_EQ(view->InsertShape(), nullptr);
        EXPECT_EQ(closed, nullptr);
        // The mode was vmEdit a few lines up, so in the first case it is SetReadOnly(true) itself
        // that switched to browsing.
        EXPECT_EQ(doc.Mode(), vmBrowse);
        EXPECT_EQ(doc.ShapeCount(), 1);
    }
}

// Records what the viewport is asked to paint.
class TPaintRecorder : public QObject
{
public:
    // Watches from construction on. Qt drops the filter when the recorder is destroyed, so a
    // recorder made inside a loop sees only its own round.
    explicit TPaintRecorder(QWidget* w) { w->installEventFilter(this); }
    QRegion Painted;

protected:
    // Joins the regions of all paint events, as one change may be painted in several parts.
    // Returning false lets the viewport go on and paint.
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint) Painted += static_cast<QPaintEvent*>(e)->region();
        return false;
    }
};

TEST_F(Surface, InvalidatingAShapeCoversItsHandles)
{
    ASSERT_EQ(doc.HandlePainter(), hpW2K3Handle);
    TdtpShape* a = Add(30, 30, 30, 20);
    a->SetSelected(true);
    // Gets the paints of adding and selecting out of the way, so that the recorders below see only
    // what a change asks for.
    QApplication::processEvents();
    // The round rotate handle sits 2 mm above the shape, beyond a few pixels' margin.
    TRect sel;
    a->SelectionBoundsRect(sel);
    const TRect box = a->BoundsRect();
    // 2 mm are 8 px at this scale. If the handles did not reach beyond that, invalidating the bare
    // shape with a small margin would pass too.
    ASSERT_LT(sel.Top, box.Top - 8);
    struct Step
    {
        const char* name;
        std::function<void()> change;
    };
    // The order matters: the undo takes back the move before it, so old and new handle areas
    // differ in each of the three steps.
    const Step steps[] = {
        {"a move", [&] { a->SetDocLeft(a->DocLeft() + 30); }},
        {"an undo", [&] { doc.Undo(); }},
        {"a resize", [&] { a->SetDocWidth(10); }},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        TRect now;
        a->SelectionBoundsRect(now);
        const QRect area(now.Left, now.Top, now.Width(), now.Height());
        TPaintRecorder rec(vp());
        s.change();
        // Invalidated areas are painted only when events run; without this the recorder would
        // still be empty.
        QApplication::processEvents();
        // The old area minus what was painted must leave nothing. The same check below, with the
        // bounds read again, covers the handles' new place.
        EXPECT_TRUE((QRegion(area) - rec.Painted).isEmpty()) << "stale handle pixels stay";
        a->SelectionBoundsRect(now);
        const QRect after(now.Left, now.Top, now.Width(), now.Height());
        EXPECT_TRUE((QRegion(after) - rec.Painted).isEmpty()) << "new handles not painted";
    }
}

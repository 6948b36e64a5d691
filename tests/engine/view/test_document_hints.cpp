// Shape hints and scrolling while the mouse rests near an edge.
#include "engine/view/dtpDocumentControl.h"

#include "engine/model/dtpShape.h"

#include <QApplication>
#include <QBuffer>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

using namespace plakora;

namespace {

struct Hints : ::testing::Test
{
    void SetUp() override
    {
        view = std::make_unique<TdtpDocumentControl>(&doc);
        view->resize(600, 400);
        view->show();
        QApplication::processEvents();
        auto s = std::make_unique<TdtpShape>();
        s->SetName("Logo");
        s->SetShowHint(true);
        s->SetDocBounds(10, 10, 20, 20);
        doc.ShapeAdd(std::move(s));
        shape = doc.Shapes(0);
    }
    TdtpDocument doc;
    std::unique_ptr<TdtpDocumentControl> view;
    TdtpShape* shape = nullptr;
};

} // namespace

TEST_F(Hints, ShowAfterThePauseThenHide)
{
    doc.SetHintHidePause(150);
    view->ShowShapeHint(QPoint(40, 40), shape, 30);
    EXPECT_EQ(view->HintWindow(), nullptr) << "nothing before the pause";
    EXPECT_EQ(doc.HintShape(), shape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->HintWindow() != nullptr; }, 3000));
    EXPECT_EQ(view->HintWindow()->text(), "Logo") << "the name stands in for an empty hint";
    const QPoint expected = view->viewport()->mapToGlobal(QPoint(40, 64));
    EXPECT_EQ(view->HintWindow()->pos(), expected);
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->HintWindow() == nullptr; }, 3000))
        << "hidden after the display time";

    shape->SetHint("Company logo");
    view->ShowShapeHint(QPoint(1, 1), shape, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->HintWindow() != nullptr; }, 3000));
    EXPECT_EQ(view->HintWindow()->text(), "Company logo");

    shape->SetShowHint(false);
    view->ShowShapeHint(QPoint(1, 1), shape, 0);
    QTest::qWait(30);
    EXPECT_EQ(view->HintWindow(), nullptr) << "no hint when the shape shows none";
}

TEST_F(Hints, DeletingTheShapeCancelsAPendingHint)
{
    view->ShowShapeHint(QPoint(40, 40), shape, 40);
    doc.ShapeDelete(0);
    EXPECT_EQ(doc.HintShape(), nullptr);
    QTest::qWait(100);
    EXPECT_EQ(view->HintWindow(), nullptr) << "the timer did not fire for a freed shape";
}

TEST_F(Hints, HotzoneScrollsNearTheEdgeAndSpeedsUp)
{
    uint64_t now = 1000;
    view->SetTickSource([&] { return now; });
    doc.SetZoomPercent(400); // far larger than the client
    doc.SetHotzoneScrolling(hzsAlways);
    const QPoint edge(view->ClientWidth() - 3, view->ClientHeight() / 2);
    view->SetCursorOverride(&edge);
    view->HotzoneScroll(); // arriving from elsewhere is a fast move: no scrolling yet
    EXPECT_EQ(view->ScrollLeft(), 0);
    EXPECT_FALSE(view->HotzoneActive());
    now += 50;
    view->HotzoneScroll();
    const int first = view->ScrollLeft();
    EXPECT_GT(first, 0) << "a resting mouse in the right zone scrolls right";
    EXPECT_EQ(view->ScrollTop(), 0);
    EXPECT_TRUE(view->HotzoneActive());
    // The limit grows with the time spent in the zone: later steps are larger.
    std::vector<int> steps;
    for (int i = 0; i < 10; ++i) {
        now += 50;
        const int before = view->ScrollLeft();
        view->HotzoneScroll();
        steps.push_back(view->ScrollLeft() - before);
    }
    for (size_t i = 1; i < steps.size(); ++i)
        EXPECT_GE(steps[i], steps[i - 1]);
    EXPECT_GT(steps.back(), first) << "scrolling speeds up while the mouse rests";

    // Leaving every zone stops it; a fast pass through a zone does not start it.
    const QPoint middle(view->ClientWidth() / 2, view->ClientHeight() / 2);
    view->SetCursorOverride(&middle);
    now += 50;
    view->HotzoneScroll();
    EXPECT_FALSE(view->HotzoneActive());
    now += 20;
    view->SetCursorOverride(&edge);
    const int before = view->ScrollLeft();
    view->HotzoneScroll();
    EXPECT_EQ(view->ScrollLeft(), before);
    EXPECT_FALSE(view->HotzoneActive());

    // With hzsWhenMouseDown nothing scrolls unless drag outlines are on screen.
    doc.SetHotzoneScrolling(hzsWhenMouseDown);
    now += 50;
    view->HotzoneScroll();
    now += 50;
    const int before2 = view->ScrollLeft();
    view->HotzoneScroll();
    EXPECT_EQ(view->ScrollLeft(), before2);
    view->SetDragBordersDrawn(true);
    now += 50;
    view->HotzoneScroll();
    EXPECT_GT(view->ScrollLeft(), before2);
    view->SetCursorOverride(nullptr);
    view->SetTickSource(nullptr);
}

// The hot-zone timer exists exactly while hot-zone scrolling is on, however it is set: by the
// setter, by a loaded document or by clearing the document.
TEST_F(Hints, TheHotzoneTimerFollowsTheSetting)
{
    EXPECT_FALSE(view->HasHotzoneTimer());
    doc.SetHotzoneScrolling(hzsAlways);
    EXPECT_TRUE(view->HasHotzoneTimer());
    doc.SetHotzoneScrolling(hzsWhenMouseDown);
    EXPECT_TRUE(view->HasHotzoneTimer());
    doc.SetHotzoneScrolling(hzsNoScroll);
    EXPECT_FALSE(view->HasHotzoneTimer());

    doc.SetHotzoneScrolling(hzsAlways);
    QBuffer saved;
    saved.open(QIODevice::ReadWrite);
    doc.SaveToStream(saved);
    doc.Clear();
    EXPECT_FALSE(view->HasHotzoneTimer());
    saved.seek(0);
    doc.LoadFromStream(saved);
    EXPECT_EQ(doc.HotzoneScrolling(), hzsAlways);
    EXPECT_TRUE(view->HasHotzoneTimer());
    // A view made for a document that scrolls has its timer at once.
    TdtpDocument other;
    other.SetHotzoneScrolling(hzsAlways);
    TdtpDocumentControl second(&other);
    EXPECT_TRUE(second.HasHotzoneTimer());
}

// The rotary knob: the position setter's clamp and change events, the position a mouse point
// asks for, where the mark is painted, the dot mark, drags with and without AllowUserDrag, and
// ranges the owner narrows or leaves without width.
#include "panels/effects/mKnob.h"

#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <vector>

using namespace plakora;

namespace {

struct TKnobFixture
{
    TKnobFixture(int32_t Min, int32_t Max)
    {
        knob.resize(85, 85);
        knob.SetMin(Min);
        knob.SetMax(Max);
        knob.OnChange = [this](TmKnob*, int32_t v) { changes.push_back(v); };
    }
    TmKnob knob;
    std::vector<int32_t> changes;
};

bool IsRed(QRgb c)
{
    return qRed(c) > 200 && qGreen(c) < 60 && qBlue(c) < 60;
}

} // namespace

TEST(Knob, PositionIsClampedAndEveryRequestThatDiffersIsTold)
{
    TKnobFixture f(-200, 200);
    f.knob.SetPosition(250);
    EXPECT_EQ(f.knob.Position(), 200);
    // 250 again differs from the stored 200: told again, with the clamped value.
    f.knob.SetPosition(250);
    f.knob.SetPosition(200);
    f.knob.SetPosition(-300);
    EXPECT_EQ(f.changes, (std::vector<int32_t>{200, 200, -200}));
    EXPECT_EQ(f.knob.Position(), -200);
}

TEST(Knob, MousePointsGivePositions)
{
    struct Case
    {
        int32_t Min, Max, X, Y, Want;
    } cases[] = {
        {-200, 200, 82, 42, 90},   // straight right of the mouse centre (42, 42)
        {-200, 200, 2, 42, -90},   // straight left
        {-200, 200, 42, 82, -180}, // straight below
        {-200, 200, 43, 82, 178},  // one pixel right of straight below, 40 away
        {-200, 200, 41, 82, -178}, // one pixel left of it
        {-200, 200, 42, 42, -180}, // the centre itself
        {-200, 200, 42, 2, 0},     // the top
        {0, 360, 42, 2, 180},      {0, 360, 82, 42, 261},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Min << ".." << c.Max << " at " << c.X << "," << c.Y);
        EXPECT_EQ(TmKnob::PositionFromMouse(85, 85, c.Min, c.Max, c.X, c.Y), c.Want);
    }
}

TEST(Knob, TheLineMarkPointsAtThePosition)
{
    // The drawing centre of an 85 x 85 knob is (40, 40), the line 31 long.
    EXPECT_EQ(TmKnob::MarkCentre(85, 85), QPoint(40, 40));
    EXPECT_EQ(TmKnob::MarkEnd(85, 85, -200, 200, 0), QPoint(40, 9));
    // 90 x 7/400 radians, a hair past a right angle.
    EXPECT_EQ(TmKnob::MarkEnd(85, 85, -200, 200, 90), QPoint(71, 40));
    EXPECT_EQ(TmKnob::MarkEnd(85, 85, -200, 200, -90), QPoint(9, 40));
    // A range without width divides by nothing: the mark points up.
    EXPECT_EQ(TmKnob::MarkEnd(85, 85, 5, 5, 5), QPoint(40, 9));

    TKnobFixture f(-200, 200);
    f.knob.SetPosition(90);
    // Setting the position alone does not move the mark.
    EXPECT_EQ(f.knob.Picture(), KnobFace());
    f.knob.UpdatePositionAngle();
    const QImage& p = f.knob.Picture();
    EXPECT_EQ(p.size(), QSize(84, 83));
    EXPECT_TRUE(IsRed(p.pixel(70, 40)));
    EXPECT_TRUE(IsRed(p.pixel(55, 40)));
    EXPECT_FALSE(IsRed(p.pixel(40, 20))) << "nothing towards the top";
    f.knob.SetPosition(0);
    f.knob.UpdatePositionAngle();
    EXPECT_TRUE(IsRed(f.knob.Picture().pixel(40, 11)));
    EXPECT_FALSE(IsRed(f.knob.Picture().pixel(70, 40)));
}

TEST(Knob, TheDotStaysAtTheCentreAndABelowRangePositionShowsNoMark)
{
    TKnobFixture f(-200, 200);
    f.knob.SetMarkStyle(msCircle);
    f.knob.SetPosition(0);
    f.knob.UpdatePositionAngle();
    const QImage at0 = f.knob.Picture();
    f.knob.SetPosition(90);
    f.knob.UpdatePositionAngle();
    EXPECT_EQ(f.knob.Picture(), at0);
    EXPECT_TRUE(IsRed(at0.pixel(37, 40)));
    EXPECT_NE(at0, KnobFace());
    // Raising Min above the position leaves it; the face then shows no mark.
    f.knob.SetMarkStyle(msLine);
    f.knob.SetMin(150);
    EXPECT_EQ(f.knob.Position(), 90);
    f.knob.UpdatePositionAngle();
    EXPECT_EQ(f.knob.Picture(), KnobFace());
}

TEST(Knob, ADragFollowsTheMouseUntilTheButtonIsLetGo)
{
    TKnobFixture f(-200, 200);
    f.knob.show();
    std::vector<int32_t> seenByMoves;
    int downs = 0, ups = 0;
    f.knob.OnMouseDown = [&](TmKnob*, Qt::MouseButtons, QPoint) { ++downs; };
    f.knob.OnMouseMove = [&](TmKnob* k, Qt::MouseButtons, QPoint) {
        seenByMoves.push_back(k->Position());
    };
    f.knob.OnMouseUp = [&](TmKnob* k, Qt::MouseButtons, QPoint) {
        ++ups;
        EXPECT_EQ(k->Position(), -90) << "the up handler sees the final position";
        EXPECT_TRUE(k->FollowMouse());
    };
    QTest::mousePress(&f.knob, Qt::LeftButton, {}, QPoint(82, 42));
    EXPECT_TRUE(f.knob.FollowMouse());
    QTest::mouseMove(&f.knob, QPoint(42, 2));
    QTest::mouseMove(&f.knob, QPoint(2, 42));
    QTest::mouseRelease(&f.knob, Qt::LeftButton, {}, QPoint(2, 42));
    EXPECT_FALSE(f.knob.FollowMouse());
    EXPECT_EQ(downs, 1);
    EXPECT_EQ(ups, 1);
    EXPECT_EQ(f.changes, (std::vector<int32_t>{90, 0, -90}));
    // The move handler runs before the knob takes the move.
    ASSERT_GE(seenByMoves.size(), 2u);
    EXPECT_EQ(seenByMoves[0], 90);
    EXPECT_EQ(seenByMoves[1], 0);
    EXPECT_TRUE(IsRed(f.knob.Picture().pixel(12, 40))) << "the mark follows the drag";
    // Moves without a drag change nothing.
    QTest::mouseMove(&f.knob, QPoint(82, 42));
    EXPECT_EQ(f.knob.Position(), -90);
}

TEST(Knob, WithoutUserDragAPressIsToldButMovesNothing)
{
    TKnobFixture f(-200, 200);
    f.knob.show();
    f.knob.SetAllowUserDrag(false);
    int downs = 0;
    f.knob.OnMouseDown = [&](TmKnob*, Qt::MouseButtons, QPoint) { ++downs; };
    QTest::mousePress(&f.knob, Qt::LeftButton, {}, QPoint(82, 42));
    QTest::mouseMove(&f.knob, QPoint(2, 42));
    QTest::mouseRelease(&f.knob, Qt::LeftButton, {}, QPoint(2, 42));
    EXPECT_EQ(downs, 1);
    EXPECT_FALSE(f.knob.FollowMouse());
    EXPECT_TRUE(f.changes.empty());
    EXPECT_EQ(f.knob.Position(), 0);
}

// The HSV box: the coarse conversion tables, the geometry of square, gap and hue bar, what the
// picture shows, the markers, mouse picks at the corners and ends with their clamped drags,
// the setters' limits and a box too small to pick from.
#include "panels/colour/HSVBoxEx.h"

#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <tuple>

using namespace plakora;

namespace {

QRgb PixelAt(const THSVBoxEx& Box, int X, int Y)
{
    return Box.Picture().pixel(X, Y);
}

// A left click sent straight to the box (QTest takes the point 0,0 for the centre).
void Click(QWidget* W, QPoint At)
{
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(At), QPointF(W->mapToGlobal(At)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(W, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(At), QPointF(W->mapToGlobal(At)),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(W, &release);
}

std::tuple<int, int, int> Rgb(QRgb C)
{
    return {qRed(C), qGreen(C), qBlue(C)};
}

} // namespace

TEST(HsvBox, CoarseConversionTables)
{
    struct
    {
        int32_t h, s, v;
        int r, g, b;
    } const toRgb[] = {
        {0, 99, 99, 255, 0, 0},    {120, 99, 99, 0, 255, 0}, {240, 99, 99, 0, 0, 255},
        {60, 99, 99, 255, 255, 0}, {300, 99, 99, 255, 0, 255}, {200, 0, 99, 255, 255, 255},
        {77, 50, 0, 0, 0, 0},      {0, 0, 50, 129, 129, 129}, {-60, 99, 99, 255, 0, 255},
        {420, 99, 99, 255, 255, 0}, {0, 150, 150, 255, 0, 0},
    };
    for (const auto& t : toRgb) {
        uint8_t r, g, b;
        HsvToRgb99(t.h, t.s, t.v, r, g, b);
        EXPECT_EQ(std::make_tuple(int(r), int(g), int(b)), std::make_tuple(t.r, t.g, t.b))
            << t.h << "," << t.s << "," << t.v;
    }
    struct
    {
        uint8_t r, g, b;
        int32_t h, s, v;
    } const toHsv[] = {
        {255, 0, 0, 0, 99, 99},   {0, 255, 0, 120, 99, 99}, {0, 0, 255, 240, 99, 99},
        {128, 128, 128, 0, 0, 50}, {0, 0, 0, 0, 0, 0},      {255, 0, 255, 300, 99, 99},
        {255, 255, 0, 60, 99, 99}, {255, 255, 255, 0, 0, 99},
    };
    for (const auto& t : toHsv) {
        int32_t h, s, v;
        RgbToHsv99(t.r, t.g, t.b, h, s, v);
        EXPECT_EQ(std::make_tuple(h, s, v), std::make_tuple(t.h, t.s, t.v))
            << int(t.r) << "," << int(t.g) << "," << int(t.b);
    }
}

TEST(HsvBox, GeometryOfSquareGapAndHueBar)
{
    THSVBoxEx box;
    EXPECT_EQ(box.size(), QSize(105, 105));
    EXPECT_EQ(box.SquareWidth(), 80);
    box.SetBackground(0x00FF00FF); // magenta gap
    // Column 84 is the gap, 85 the first of the hue bar (row 50 is clear of the markers).
    EXPECT_EQ(Rgb(PixelAt(box, 84, 50)), std::make_tuple(255, 0, 255));
    EXPECT_EQ(Rgb(PixelAt(box, 80, 50)), std::make_tuple(255, 0, 255));
    EXPECT_NE(Rgb(PixelAt(box, 85, 50)), std::make_tuple(255, 0, 255));
    EXPECT_NE(Rgb(PixelAt(box, 79, 50)), std::make_tuple(255, 0, 255));

    THSVBoxEx dialogBox;
    dialogBox.SetBarsDistance(3);
    dialogBox.resize(183, 153);
    QResizeEvent e(QSize(183, 153), QSize(105, 105));
    QApplication::sendEvent(&dialogBox, &e);
    EXPECT_EQ(dialogBox.Picture().size(), QSize(183, 153));
    EXPECT_EQ(dialogBox.SquareWidth(), 160);
}

TEST(HsvBox, PictureShowsValueUpwardAndHueBarFromRed)
{
    THSVBoxEx box;
    box.SetHue(0);
    // The bottom row is value 0: black across the square.
    for (int x : {10, 40, 79})
        EXPECT_EQ(Rgb(PixelAt(box, x, 104)), std::make_tuple(0, 0, 0)) << x;
    // The top right of the square is (almost) the pure hue, the top left white.
    const auto [r, g, b] = Rgb(PixelAt(box, 79, 0));
    EXPECT_EQ(r, 255);
    EXPECT_LE(g, 5);
    EXPECT_LE(b, 5);
    EXPECT_EQ(Rgb(PixelAt(box, 0, 0)), std::make_tuple(255, 255, 255));
    // The hue bar starts red at the bottom, is green a third up and blue two thirds up
    // (rows 36 and 71 from the bottom: hues 123 and 243).
    EXPECT_EQ(Rgb(PixelAt(box, 95, 104)), std::make_tuple(255, 0, 0));
    EXPECT_EQ(Rgb(PixelAt(box, 95, 104 - 36)), std::make_tuple(0, 255, 13));
    EXPECT_EQ(Rgb(PixelAt(box, 95, 104 - 71)), std::make_tuple(13, 0, 255));
}

TEST(HsvBox, MarkersInvertAndToggleBack)
{
    THSVBoxEx box;
    box.SetHue(120);
    box.SetSat(50);
    box.SetVal(40);
    const QImage with = box.Picture();
    box.ToggleMarkers();
    const QImage without = box.Picture();
    EXPECT_NE(with, without);
    // The square marker's outline sits 3 pixels round the point; the centre stays as it is.
    const int x = qRound(50 / 99.0 * 79), y = 104 - qRound(104 * 40 / 99.0);
    EXPECT_EQ(with.pixel(x - 3, y), qRgb(255, 255, 255) - (without.pixel(x - 3, y) & 0xFFFFFF));
    EXPECT_EQ(with.pixel(x, y), without.pixel(x, y));
    box.ToggleMarkers();
    EXPECT_EQ(box.Picture(), with);
}

TEST(HsvBox, MousePicksAtTheCornersAndBarEnds)
{
    THSVBoxEx box;
    box.show();
    int changes = 0;
    box.OnChange = [&](THSVBoxEx*) { ++changes; };
    struct
    {
        QPoint at;
        int32_t hue, sat, val;
        TColor color; // -1: not checked
    } const picks[] = {
        {{95, 0}, 359, 0, 0, 0},           // top of the hue bar
        {{95, 104}, 0, 0, 0, 0},           // bottom of the hue bar
        {{0, 0}, 0, 0, 99, 0xFFFFFF},      // top left: white
        {{79, 0}, 0, 99, 99, 0x0000FF},    // top right: the pure hue
        {{0, 104}, 0, 0, 0, 0},            // bottom left: black
        {{79, 104}, 0, 99, 0, 0},          // bottom right: black
    };
    int expected = 0;
    for (const auto& p : picks) {
        Click(&box, p.at);
        ++expected;
        EXPECT_EQ(changes, expected);
        EXPECT_EQ(box.Hue(), p.hue) << p.at.x() << "," << p.at.y();
        EXPECT_EQ(box.Sat(), p.sat) << p.at.x() << "," << p.at.y();
        EXPECT_EQ(box.Val(), p.val) << p.at.x() << "," << p.at.y();
        EXPECT_EQ(box.Color(), p.color) << p.at.x() << "," << p.at.y();
        EXPECT_EQ(box.MouseSelection(), 0);
    }
}

TEST(HsvBox, DragsKeepToTheNearestEdgeAndTheGapSelectsNothing)
{
    THSVBoxEx box;
    box.show();
    int changes = 0;
    box.OnChange = [&](THSVBoxEx*) { ++changes; };
    // A drag from the square past the right and bottom edges stays on the square's corner.
    QTest::mousePress(&box, Qt::LeftButton, Qt::NoModifier, QPoint(40, 40));
    EXPECT_EQ(box.MouseSelection(), 1);
    QMouseEvent move(QEvent::MouseMove, QPointF(300, 300), QPointF(300, 300), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&box, &move);
    EXPECT_EQ(box.Sat(), 99);
    EXPECT_EQ(box.Val(), 0);
    QTest::mouseRelease(&box, Qt::LeftButton, Qt::NoModifier, QPoint(300, 300));
    // A drag from the hue bar to the far left stays on the bar; above the top gives 359.
    QTest::mousePress(&box, Qt::LeftButton, Qt::NoModifier, QPoint(95, 50));
    QMouseEvent up(QEvent::MouseMove, QPointF(-50, -50), QPointF(-50, -50), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&box, &up);
    EXPECT_EQ(box.Hue(), 359);
    EXPECT_EQ(box.Sat(), 99); // the square's choice stays
    QTest::mouseRelease(&box, Qt::LeftButton, Qt::NoModifier, QPoint(-50, -50));
    // A press in the gap and a drag from there choose nothing.
    const int before = changes;
    const int32_t hue = box.Hue(), sat = box.Sat(), val = box.Val();
    QTest::mousePress(&box, Qt::LeftButton, Qt::NoModifier, QPoint(82, 50));
    EXPECT_EQ(box.MouseSelection(), 0);
    QMouseEvent drag(QEvent::MouseMove, QPointF(10, 10), QPointF(10, 10), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&box, &drag);
    QTest::mouseRelease(&box, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    EXPECT_EQ(changes, before);
    EXPECT_EQ(std::make_tuple(box.Hue(), box.Sat(), box.Val()), std::make_tuple(hue, sat, val));
    // The right button picks nothing.
    QTest::mousePress(&box, Qt::RightButton, Qt::NoModifier, QPoint(10, 10));
    EXPECT_EQ(changes, before);
}

TEST(HsvBox, SettersLimitAndRaiseNothing)
{
    THSVBoxEx box;
    int changes = 0;
    box.OnChange = [&](THSVBoxEx*) { ++changes; };
    box.SetHue(400);
    EXPECT_EQ(box.Hue(), 359);
    box.SetSat(-5);
    EXPECT_EQ(box.Sat(), 0);
    box.SetVal(120);
    EXPECT_EQ(box.Val(), 99);
    const QImage before = box.Picture();
    box.SetHueBarWidth(-1);
    box.SetBarsDistance(-1);
    EXPECT_EQ(box.HueBarWidth(), 20);
    EXPECT_EQ(box.BarsDistance(), 5);
    EXPECT_EQ(box.Picture(), before);
    box.SetRGB(0, 0, 255);
    EXPECT_EQ(std::make_tuple(box.Hue(), box.Sat(), box.Val()), std::make_tuple(240, 99, 99));
    EXPECT_EQ(box.Color(), 0xFF0000);
    // A system colour shows its present RGB while Color keeps the constant.
    box.SetColor(clBtnFace);
    EXPECT_EQ(box.Color(), clBtnFace);
    const TColor rgb = ColorToRGB(clBtnFace);
    EXPECT_EQ(box.Red(), uint8_t(rgb));
    EXPECT_EQ(box.Blue(), uint8_t(rgb >> 16));
    EXPECT_EQ(changes, 0);
    // The colour at a point of the square with the current hue; outside it, Color.
    box.SetRGB(255, 0, 0);
    EXPECT_EQ(box.GetColorAt(79, 0), 0x0000FF);
    EXPECT_EQ(box.GetColorAt(0, 104), 0);
    EXPECT_EQ(box.GetColorAt(90, 0), box.Color());
}

TEST(HsvBox, OnePixelHighBoxPicksNothingAndDrawsNoMarkers)
{
    THSVBoxEx box;
    box.resize(105, 1);
    QResizeEvent e(QSize(105, 1), QSize(105, 105));
    QApplication::sendEvent(&box, &e);
    int changes = 0;
    box.OnChange = [&](THSVBoxEx*) { ++changes; };
    const QImage before = box.Picture();
    box.SelectAt(40, 0);
    box.SelectAt(95, 0);
    QTest::mousePress(&box, Qt::LeftButton, Qt::NoModifier, QPoint(40, 0));
    EXPECT_EQ(changes, 0);
    box.ToggleMarkers();
    EXPECT_EQ(box.Picture(), before);
    // The one row is value 0 (black) in the square and red in the bar.
    EXPECT_EQ(Rgb(box.Picture().pixel(40, 0)), std::make_tuple(0, 0, 0));
    EXPECT_EQ(Rgb(box.Picture().pixel(95, 0)), std::make_tuple(255, 0, 0));
    // Too narrow for a square: nothing is drawn or picked, nothing breaks.
    box.resize(10, 10);
    QResizeEvent narrow(QSize(10, 10), QSize(105, 1));
    QApplication::sendEvent(&box, &narrow);
    box.SelectAt(2, 2);
    EXPECT_EQ(changes, 0);
}

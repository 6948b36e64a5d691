// The scroll boxes, driven as real widgets on the offscreen platform: clamping and placement,
// the scroll bars (ranges, scaling, user actions), ScrollBy, the owner notification, the wheel
// and the back buffer on screen.
#include "engine/view/sdScrollBox.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QWheelEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace plakora;

namespace {

// A derived control as the document is one: it counts the notifications through its override
// and can paint its back buffer over the colour.
class TTestBox : public TsdBufferScrollbox
{
public:
    using TsdBufferScrollbox::TsdBufferScrollbox;
    using TsdVirtualScrollBox::HandleScrollMessage;

    // The position is stored before the base implementation runs, so each entry is the position as
    // it stood when the notification came in.
    void DoUpdateScrollPosition() override
    {
        Positions.push_back({ScrollLeft(), ScrollTop()});
        TsdBufferScrollbox::DoUpdateScrollPosition();
    }
    // The count is the length of Positions, so a test that clears Positions also resets it.
    // Compare counts only across a stretch without a clear.
    int Notifications() const { return static_cast<int>(Positions.size()); }

    // Off by default, so that painting goes through the base class and its OnPaint. Only the back
    // buffer test turns it on.
    bool PaintBuffer = false;
    std::vector<QPoint> Positions;

protected:
    // The colour has to go down first: the buffer is blended over whatever is already on the
    // canvas, and its transparent pixels must let that colour through.
    void Paint(QPainter& Canvas, const QRect& ClipRect) override
    {
        if (!PaintBuffer) {
            TsdBufferScrollbox::Paint(Canvas, ClipRect);
            return;
        }
        const TColor rgb = ColorToRGB(Color());
        // Red sits in the lowest byte of the colour value and blue in the third: 0x00336699
        // becomes red 0x99, green 0x66, blue 0x33.
        Canvas.fillRect(ClipRect, QColor(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF));
        CopyBufferTo(Canvas, 0, 0);
    }
};

// Runs the pending show, resize and layout events, so that sizes and positions read afterwards are
// the laid-out ones.
void Settle()
{
    QApplication::processEvents();
}

// A shown box without border, so that the client area is the widget minus its scroll bars.
struct TShownBox
{
    explicit TShownBox(int w = 300, int h = 200)
    {
        // The border goes before the size is set and the box shown. With a frame, the client area
        // would be smaller than the 300 x 200 the tests calculate with.
        box.SetBorderStyle(bsNone);
        box.resize(w, h);
        box.show();
        Settle();
    }
    TTestBox box;
};

// The thickness of a scroll bar depends on the style in use, so tests derive their expected sizes
// from it instead of a fixed number.
int BarExtent(const QWidget& w)
{
    return w.style()->pixelMetric(QStyle::PM_ScrollBarExtent);
}

// Works out the expected position independently of the class. The arguments are 64 bits wide so
// that a caller can add a full int32_t step to a position without overflow. The position matters
// only when the box is at least as large as the client.
int32_t ExpectedClamp(TsdBoxPlacement placement, int64_t pos, int64_t box, int64_t client)
{
    // Larger box: 0 .. box - client; smaller box: centred or at the left/top.
    if (box >= client) return static_cast<int32_t>(std::clamp<int64_t>(pos, 0, box - client));
    // A centred box has a negative position: 201 in a client of 300 leaves 99, halved to 49, so
    // the result is -49. An empty box is not centred but stays at 0.
    if (placement == bpCenter && box != 0) return static_cast<int32_t>(-((client - box) / 2));
    return 0;
}

QColor RGBOf(TColor c)
{
    const TColor rgb = ColorToRGB(c);
    return QColor(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF);
}

} // namespace

TEST(ScrollBox, ClampScrollPosTable)
{
    struct Row
    {
        TsdBoxPlacement placement;
        int64_t pos, box, client;
        int32_t expected;
    };
    const int32_t big = std::numeric_limits<int32_t>::max();
    // Position 800 of a 1000 box in a 300 client stops at 1000 - 300 = 700. The 201 row pins down
    // the rounding of an odd gap. The last two rows pass positions far outside int32_t, which is
    // why big is widened before it is multiplied.
    const Row rows[] = {
        {bpCenter, 50, 1000, 300, 50},
        {bpCenter, 800, 1000, 300, 700},
        {bpCenter, -20, 1000, 300, 0},
        {bpCenter, 0, 200, 300, -50},
        {bpCenter, 0, 201, 300, -49},
        {bpCenter, 7, 300, 300, 0},
        {bpCenter, 0, 0, 300, 0},
        {bpLeftTop, 0, 200, 300, 0},
        {bpLeftTop, -5, 200, 300, 0},
        {bpLeftTop, 900, 1000, 300, 700},
        {bpCenter, int64_t(big) * 4, big, 0, big},
        {bpCenter, -int64_t(big) * 4, big, 10, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << int(r.placement) << " pos " << r.pos << " box " << r.box
                                        << " client " << r.client);
        EXPECT_EQ(TsdVirtualScrollBox::ClampScrollPos(r.placement, r.pos, r.box, r.client),
                  r.expected);
    }
}

// The box is never shown here. NeverShownBoxUsesItsOwnSize builds on these values: 150 x 250 with
// a frame of 2 leaves 146 x 246 inside.
TEST(ScrollBox, CreationDefaults)
{
    TTestBox box;
    EXPECT_TRUE(box.AutoScroll());
    EXPECT_EQ(box.Increment(), 9);
    EXPECT_TRUE(box.Tracking());
    EXPECT_EQ(box.BoxPlacement(), bpCenter);
    EXPECT_EQ(box.BorderStyle(), bsSingle);
    EXPECT_EQ(box.Color(), clAppWorkSpace);
    EXPECT_EQ(box.width(), 150);
    EXPECT_EQ(box.height(), 250);
    EXPECT_FLOAT_EQ(box.ScrollScale(), 1.0f);
    EXPECT_EQ(box.frameWidth(), 2);
    EXPECT_EQ(box.Buffer().CombineMode(), cmMerge);
    EXPECT_EQ(box.Buffer().DrawMode(), dmBlend);
    box.SetBorderStyle(bsNone);
    EXPECT_EQ(box.frameWidth(), 0);
}

TEST(ScrollBox, PlacementOfSmallerBox)
{
    struct Row
    {
        TsdBoxPlacement placement;
        int32_t w, h;
    };
    // All sizes fit into 300 x 200, so no bar takes room. Centred, 100 x 50 gives the position
    // (-100, -75); the 101 x 51 row has an odd gap on both axes and gives (-99, -74).
    const Row rows[] = {{bpCenter, 100, 50}, {bpCenter, 101, 51}, {bpLeftTop, 100, 50},
                        {bpCenter, 0, 0},    {bpLeftTop, 1, 199}, {bpCenter, 299, 1}};
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << int(r.placement) << " " << r.w << "x" << r.h);
        TShownBox s;
        TTestBox& box = s.box;
        box.SetBoxPlacement(r.placement);
        box.SetColor(0x00336699);
        box.SetScrollBounds(0, 0, r.w, r.h);
        Settle();
        const int cw = box.ClientWidth();
        const int ch = box.ClientHeight();
        // No bar is needed, so the client area is the whole widget.
        EXPECT_EQ(cw, 300);
        EXPECT_EQ(ch, 200);
        EXPECT_EQ(box.ScrollLeft(), ExpectedClamp(r.placement, 0, r.w, cw));
        EXPECT_EQ(box.ScrollTop(), ExpectedClamp(r.placement, 0, r.h, ch));
        EXPECT_FALSE(box.horizontalScrollBar()->isVisible());
        EXPECT_FALSE(box.verticalScrollBar()->isVisible());

        // On screen: the box area is left to OnPaint (green here), the rest gets the colour.
        box.OnPaint = [](TsdVirtualScrollBox*, QPainter& c) {
            // The rectangle reaches far past the box on all sides, so the band around it keeps its
            // colour only if the control confines what OnPaint draws to the box area.
            c.fillRect(QRect(-10000, -10000, 30000, 30000), Qt::green);
        };
        // Grabbing renders the viewport anew, so the handler set just above takes part without a
        // separate update or event run.
        const QImage img = box.viewport()->grab().toImage();
        // A negative scroll position is the gap before the box: position -100 puts its left edge
        // at client x 100.
        const int bx = -box.ScrollLeft();
        const int by = -box.ScrollTop();
        const QColor band = RGBOf(box.Color());
        for (int y = 0; y < ch; y += 7)
            for (int x = 0; x < cw; x += 7) {
                // The right and bottom edges are exclusive. For the 0 x 0 row the test is
                // therefore false everywhere and the whole client must show the colour.
                const bool inBox = x >= bx && x < bx + r.w && y >= by && y < by + r.h;
                ASSERT_EQ(img.pixelColor(x, y), inBox ? QColor(Qt::green) : band) << x << "," << y;
            }
    }
}

TEST(ScrollBox, ResizeRecentresAndClamps)
{
    TShownBox s;
    TTestBox& box = s.box;
    box.SetScrollBounds(0, 0, 100, 60);
    // (300 - 100) / 2 = 100 and (200 - 60) / 2 = 70, both negated. Widening the client to 400
    // moves only the left value, to -150.
    EXPECT_EQ(box.ScrollLeft(), -100);
    EXPECT_EQ(box.ScrollTop(), -70);
    const int before = box.Notifications();
    box.resize(400, 200);
    Settle();
    EXPECT_EQ(box.ScrollLeft(), -150);
    EXPECT_EQ(box.ScrollTop(), -70);
    // The resize may notify only once, although it changes the client size and the position
    // together.
    EXPECT_EQ(box.Notifications(), before + 1);

    // A larger box scrolled to its end: a wider client pulls the position back.
    box.SetScrollBounds(0, 0, 1000, 60);
    // The step overshoots on purpose and stops at 1000 - 300 = 700. With a client of 500 the last
    // valid position is 500, so the resize has to reduce it.
    box.ScrollBy(10000, 0);
    EXPECT_EQ(box.ScrollLeft(), 1000 - box.ClientWidth());
    box.resize(500, 200);
    Settle();
    EXPECT_EQ(box.ScrollLeft(), 1000 - box.ClientWidth());
    EXPECT_EQ(box.ClientWidth(), 500);
}

TEST(ScrollBox, BarsAppearWhenTheBoxIsLarger)
{
    TShownBox s;
    TTestBox& box = s.box;
    const int e = BarExtent(box);
    // Wider than the client but a little lower: the horizontal bar takes height, so the
    // vertical bar is needed as well.
    box.SetScrollBounds(0, 0, 350, 200 - e / 2);
    EXPECT_TRUE(box.horizontalScrollBar()->isVisible());
    EXPECT_TRUE(box.verticalScrollBar()->isVisible());
    EXPECT_EQ(box.ClientWidth(), 300 - e);
    EXPECT_EQ(box.ClientHeight(), 200 - e);
    // At scale 1 range and page add up to the box height. With a bar of 16 that is 8 + 184 = 192.
    EXPECT_EQ(box.verticalScrollBar()->maximum() + box.verticalScrollBar()->pageStep(),
              200 - e / 2);

    // Only wider: no vertical bar.
    box.SetScrollBounds(0, 0, 350, 100);
    EXPECT_TRUE(box.horizontalScrollBar()->isVisible());
    EXPECT_FALSE(box.verticalScrollBar()->isVisible());
    EXPECT_EQ(box.ClientWidth(), 300);
}

// Both bars share one scale, set by the longer side: up to 30000 it is 1, above that 30000 divided
// by that side. So 1000 x 60000 gives 0.5 for the horizontal bar too.
TEST(ScrollBox, ScrollBarRangesAndScaling)
{
    struct Row
    {
        int32_t w, h;
        float scale;
    };
    const int32_t big = std::numeric_limits<int32_t>::max();
    const Row rows[] = {
        {1000, 800, 1.0f},
        {30000, 10, 1.0f},
        {40000, 1000, 0.75f},
        {1000, 60000, 0.5f},
        {30001, 30001, 30000.0f / 30001.0f},
        {big, big, 30000.0f / float(big)},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.w << "x" << r.h);
        TShownBox s;
        TTestBox& box = s.box;
        box.SetScrollBounds(0, 0, r.w, r.h);
        EXPECT_FLOAT_EQ(box.ScrollScale(), r.scale);
        const double sc = box.ScrollScale();
        for (QScrollBar* bar : {box.horizontalScrollBar(), box.verticalScrollBar()}) {
            const bool h = bar == box.horizontalScrollBar();
            const double b = h ? r.w : r.h;
            const double c = h ? box.ClientWidth() : box.ClientHeight();
            // The bar spans the whole box with the client as its page, in scaled units.
            EXPECT_EQ(bar->pageStep(), std::lrint(c * sc));
            // Box and client are rounded separately and then subtracted, so that maximum plus page
            // is exactly the rounded box length. The lower limit of 0 covers a side that fits,
            // such as the height of 10 in the second row.
            EXPECT_EQ(bar->maximum(), std::max(0L, std::lrint(b * sc) - std::lrint(c * sc)));
            EXPECT_EQ(bar->isVisible(), b > c);
            EXPECT_LE(bar->maximum(), 30000);
            EXPECT_EQ(bar->value(), 0);
        }
        // The far end is reached exactly in pixels, whatever the scale.
        box.horizontalScrollBar()->triggerAction(QAbstractSlider::SliderToMaximum);
        box.verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMaximum);
        EXPECT_EQ(box.ScrollLeft(), ExpectedClamp(bpCenter, r.w, r.w, box.ClientWidth()));
        // When the height fits, the bar has no range and the expected value is the centred,
        // negative one: the action must leave it alone.
        EXPECT_EQ(box.ScrollTop(), ExpectedClamp(bpCenter, r.h, r.h, box.ClientHeight()));
        EXPECT_EQ(box.horizontalScrollBar()->value(), box.horizontalScrollBar()->maximum());
    }
}

TEST(ScrollBox, The40000PixelBox)
{
    TShownBox s;
    TTestBox& box = s.box;
    box.SetScrollBounds(0, 0, 40000, 1000);
    EXPECT_FLOAT_EQ(box.ScrollScale(), 0.75f);
    QScrollBar* bar = box.horizontalScrollBar();
    EXPECT_EQ(bar->minimum(), 0);
    EXPECT_EQ(bar->maximum() + bar->pageStep(), 30000);
    // A scroll bar position is 4/3 pixels.
    bar->setValue(300);
    EXPECT_EQ(box.ScrollLeft(), 400);
    // ScrollBy counts in pixels, not bar units. The bar follows with 404 * 0.75 = 303.
    box.ScrollBy(4, 0);
    EXPECT_EQ(box.ScrollLeft(), 404);
    EXPECT_EQ(bar->value(), 303);
}

TEST(ScrollBox, ScrollByTable)
{
    struct Row
    {
        int32_t dx, dy;
    };
    // The rows build on each other, each starting where the previous one ended. After the large
    // negative step the box is at (0, 0), so {1, -1} moves one axis only, to (1, 0). The last row
    // then adds the largest int32_t to 1, which overflows unless the sum is formed in 64 bits.
    const Row rows[] = {{0, 0},
                        {10, 0},
                        {0, 25},
                        {-5, -5},
                        {5000, 0},
                        {0, 5000},
                        {-5000, -5000},
                        {1, -1},
                        {std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min()}};
    TShownBox s;
    TTestBox& box = s.box;
    box.SetScrollBounds(100, 100, 1000, 800);
    const int cw = box.ClientWidth();
    const int ch = box.ClientHeight();
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.dx << "," << r.dy);
        const int32_t l0 = box.ScrollLeft();
        const int32_t t0 = box.ScrollTop();
        const int n0 = box.Notifications();
        box.ScrollBy(r.dx, r.dy);
        const int32_t l = ExpectedClamp(bpCenter, int64_t(l0) + r.dx, 1000, cw);
        const int32_t t = ExpectedClamp(bpCenter, int64_t(t0) + r.dy, 800, ch);
        EXPECT_EQ(box.ScrollLeft(), l);
        EXPECT_EQ(box.ScrollTop(), t);
        // A step that moves both axes still notifies once, and one that is clamped back to the old
        // position not at all.
        EXPECT_EQ(box.Notifications(), n0 + ((l != l0 || t != t0) ? 1 : 0));
        // The box is below 30000 on both sides, so the scale is 1 and bar values equal pixels.
        EXPECT_EQ(box.horizontalScrollBar()->value(), l);
        EXPECT_EQ(box.verticalScrollBar()->value(), t);
    }
}

TEST(ScrollBox, ScrollByMovesTheContent)
{
    TShownBox s;
    TTestBox& box = s.box;
    box.SetScrollBounds(0, 0, 1000, 800);
    // A box painted with a pattern that depends on the box position.
    box.OnPaint = [](TsdVirtualScrollBox* b, QPainter& c) {
        for (int x = 0; x < b->ClientWidth(); ++x) {
            const int bx = x + b->ScrollLeft();
            // The red value encodes the box column, so a grabbed pixel tells which column of the
            // box it shows.
            c.fillRect(QRect(x, 0, 1, b->ClientHeight()), QColor(bx % 256, 0, 0));
        }
    };
    box.ScrollBy(37, 0);
    const QImage img = box.viewport()->grab().toImage();
    // The samples stay left of the vertical bar and above the horizontal one. They end at x 195,
    // which shows column 232, so the pattern does not wrap within them.
    for (int x = 0; x < 200; x += 13)
        EXPECT_EQ(img.pixelColor(x, 5).red(), (x + 37) % 256) << x;
}

TEST(ScrollBox, SetScrollBoundsNotifications)
{
    TShownBox s;
    TTestBox& box = s.box;
    box.SetScrollBounds(0, 0, 1000, 800);
    int events = 0;
    TsdVirtualScrollBox* sender = nullptr;
    box.OnUpdateScrollPosition = [&](TsdVirtualScrollBox* b) {
        ++events;
        sender = b;
    };
    // Setting the same bounds again must stay silent.
    box.SetScrollBounds(0, 0, 1000, 800);
    EXPECT_EQ(events, 0);
    // Only a new size, the position still valid.
    box.SetScrollBounds(0, 0, 1200, 900);
    EXPECT_EQ(events, 0);
    // A new position.
    box.SetScrollBounds(50, 60, 1200, 900);
    EXPECT_EQ(events, 1);
    EXPECT_EQ(sender, &box);
    EXPECT_EQ(box.ScrollLeft(), 50);
    EXPECT_EQ(box.horizontalScrollBar()->value(), 50);
    EXPECT_EQ(box.verticalScrollBar()->value(), 60);
    // A position beyond the end: stored and notified, then clamped and notified again.
    box.Positions.clear();
    box.SetScrollBounds(5000, 60, 1200, 900);
    ASSERT_EQ(box.Positions.size(), 2u);
    EXPECT_EQ(box.Positions[0], QPoint(5000, 60));
    EXPECT_EQ(box.Positions[1], QPoint(1200 - box.ClientWidth(), 60));
    // Only a new size that clamps the position.
    box.Positions.clear();
    // The position passed in is the current one, so storing it is no change. Only the clamp from
    // 1200 - client to 600 - client notifies, hence one entry instead of two.
    box.SetScrollBounds(box.ScrollLeft(), 60, 600, 900);
    ASSERT_EQ(box.Positions.size(), 1u);
    EXPECT_EQ(box.ScrollLeft(), 600 - box.ClientWidth());
}

TEST(ScrollBox, ClientToBoxTable)
{
    TShownBox s;
    TTestBox& box = s.box;
    box.SetScrollBounds(20, 30, 1000, 800);
    struct Row
    {
        int32_t x, y;
        bool inside;
    };
    // Box coordinates are client coordinates plus the position (20, 30). So 979 maps to 999, the
    // last column, and 980 to 1000, just outside; -21 maps to -1. The outputs are checked on
    // failure too, as they are filled in either way.
    const Row rows[] = {{0, 0, true},    {-20, -30, true}, {-21, 0, false}, {979, 769, true},
                        {980, 0, false}, {0, 770, false},  {5000, 5, false}};
    for (const Row& r : rows) {
        int32_t bx = -1, by = -1;
        EXPECT_EQ(box.ClientToBox(r.x, r.y, bx, by), r.inside) << r.x << "," << r.y;
        EXPECT_EQ(bx, r.x + 20);
        EXPECT_EQ(by, r.y + 30);
    }
    // A box with one empty side contains no point, and both outputs become 0. The y value shows
    // that this is no plain sum, which would give 5.
    box.SetScrollBounds(0, 0, 0, 800);
    int32_t bx = -1, by = -1;
    EXPECT_FALSE(box.ClientToBox(5, 5, bx, by));
    EXPECT_EQ(bx, 0);
    EXPECT_EQ(by, 0);
}

TEST(ScrollBox, AutoScrollOffAndOn)
{
    TShownBox s;
    TTestBox& box = s.box;
    box.SetScrollBounds(0, 0, 1000, 800);
    box.ScrollBy(100, 50);
    const int n = box.Notifications();
    // Turning AutoScroll off moves the box back to 0 without a notification. An owner that follows
    // the position only through notifications does not hear of it.
    box.SetAutoScroll(false);
    EXPECT_EQ(box.ScrollLeft(), 0);
    EXPECT_EQ(box.ScrollTop(), 0);
    EXPECT_EQ(box.Notifications(), n);
    EXPECT_FALSE(box.horizontalScrollBar()->isVisible());
    EXPECT_FALSE(box.verticalScrollBar()->isVisible());
    // Scroll codes are ignored while AutoScroll is off.
    box.HandleScrollMessage(Qt::Horizontal, scLineDown, 0);
    EXPECT_EQ(box.ScrollLeft(), 0);
    box.SetAutoScroll(true);
    EXPECT_TRUE(box.horizontalScrollBar()->isVisible());
    EXPECT_TRUE(box.verticalScrollBar()->isVisible());
    EXPECT_EQ(box.Notifications(), n);
}

// Clearing the bars keeps the scroll position, unlike switching AutoScroll off, and sends no
// notification.
TEST(ScrollBox, ClearScrollBars)
{
    TShownBox s;
    TTestBox& box = s.box;
    box.SetScrollBounds(0, 0, 1000, 800);
    box.ScrollBy(100, 50);
    // Makes sure that the vertical bar took width before, as the later check for 300 would
    // otherwise prove nothing.
    ASSERT_LT(box.ClientWidth(), 300);
    const int n = box.Notifications();
    box.ClearScrollBars();
    EXPECT_FALSE(box.horizontalScrollBar()->isVisible());
    EXPECT_FALSE(box.verticalScrollBar()->isVisible());
    EXPECT_EQ(box.horizontalScrollBar()->maximum(), 0);
    EXPECT_EQ(box.verticalScrollBar()->maximum(), 0);
    // The owner measures the whole client area now.
    EXPECT_EQ(box.ClientWidth(), 300);
    EXPECT_EQ(box.ClientHeight(), 200);
    // Layout events still in the queue must not bring the bars back.
    Settle();
    EXPECT_FALSE(box.horizontalScrollBar()->isVisible());
    EXPECT_EQ(box.ScrollLeft(), 100);
    EXPECT_EQ(box.ScrollTop(), 50);
    EXPECT_EQ(box.Notifications(), n);
    // New bounds bring the bars back.
    box.SetScrollBounds(0, 0, 1000, 800);
    EXPECT_TRUE(box.horizontalScrollBar()->isVisible());
}

// Line steps are Increment pixels and page steps one client width, whatever the scale. At 0.75,
// position 18 gives 13.5 and the bar shows 14; reading that back would give 19, so the pixel
// position must not be derived from the rounded bar value.
TEST(ScrollBox, ScrollBarCodes)
{
    // Each action of the bar, at scale 1 and at a scale below 1.
    for (const int32_t boxWidth : {2000, 40000}) {
        SCOPED_TRACE(boxWidth);
        TShownBox s;
        TTestBox& box = s.box;
        box.SetScrollBounds(0, 0, boxWidth, 100);
        QScrollBar* bar = box.horizontalScrollBar();
        const int cw = box.ClientWidth();
        const double sc = box.ScrollScale();
        struct Step
        {
            QAbstractSlider::SliderAction action;
            int32_t expected; // the new position from the previous one
        };
        int32_t p = 0;
        // p holds the position before the action. When the expected one equals it, as for a step
        // at either end, no notification may come.
        const auto expect = [&](QAbstractSlider::SliderAction a, int32_t want) {
            const int n0 = box.Notifications();
            bar->triggerAction(a);
            EXPECT_EQ(box.ScrollLeft(), want) << a;
            EXPECT_EQ(box.Notifications(), n0 + (want != p ? 1 : 0)) << a;
            EXPECT_EQ(bar->value(), std::lrint(want * sc)) << a;
            p = want;
        };
        expect(QAbstractSlider::SliderSingleStepAdd, 9);
        expect(QAbstractSlider::SliderSingleStepAdd, 18);
        expect(QAbstractSlider::SliderPageStepAdd, 18 + cw);
        expect(QAbstractSlider::SliderSingleStepSub, 9 + cw);
        expect(QAbstractSlider::SliderPageStepSub, 9);
        expect(QAbstractSlider::SliderPageStepSub, 0);
        expect(QAbstractSlider::SliderSingleStepSub, 0);
        expect(QAbstractSlider::SliderToMaximum, boxWidth - cw);
        expect(QAbstractSlider::SliderSingleStepAdd, boxWidth - cw);
        expect(QAbstractSlider::SliderToMinimum, 0);
        box.SetIncrement(40);
        expect(QAbstractSlider::SliderSingleStepAdd, 40);
    }
}

TEST(ScrollBox, ClickIntoTheBarPagesDown)
{
    TShownBox s;
    TTestBox& box = s.box;
    box.SetScrollBounds(0, 0, 3000, 100);
    QScrollBar* bar = box.horizontalScrollBar();
    QStyleOptionSlider opt;
    opt.initFrom(bar);
    // QScrollBar keeps its own option setup protected, so the fields the style needs to lay out
    // the bar are copied by hand.
    opt.orientation = Qt::Horizontal;
    opt.minimum = bar->minimum();
    opt.maximum = bar->maximum();
    opt.sliderPosition = bar->sliderPosition();
    opt.sliderValue = bar->value();
    opt.pageStep = bar->pageStep();
    opt.singleStep = bar->singleStep();
    const QRect page =
        bar->style()->subControlRect(QStyle::CC_ScrollBar, &opt, QStyle::SC_ScrollBarAddPage, bar);
    ASSERT_FALSE(page.isEmpty());
    const int n0 = box.Notifications();
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(page.center()),
                      QPointF(bar->mapToGlobal(page.center())), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(bar, &press);
    // The release follows at once, without event processing in between, so the auto-repeat of a
    // held button cannot add a second page.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(page.center()),
                        QPointF(bar->mapToGlobal(page.center())), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(bar, &release);
    EXPECT_EQ(box.ScrollLeft(), box.ClientWidth());
    EXPECT_EQ(box.Notifications(), n0 + 1);
}

namespace {

// Returns the thumb in the bar's own coordinates, which SendMouse expects. It depends on the
// current range and position, so call it after the bounds are set.
QRect SliderRect(QScrollBar* bar)
{
    QStyleOptionSlider opt;
    opt.initFrom(bar);
    opt.orientation = bar->orientation();
    opt.minimum = bar->minimum();
    opt.maximum = bar->maximum();
    opt.sliderPosition = bar->sliderPosition();
    opt.sliderValue = bar->value();
    opt.pageStep = bar->pageStep();
    opt.singleStep = bar->singleStep();
    opt.upsideDown = false;
    return bar->style()->subControlRect(QStyle::CC_ScrollBar, &opt, QStyle::SC_ScrollBarSlider,
                                        bar);
}

// A Qt move event names no button of its own, while buttons lists those held after the event. A
// drag therefore passes the left button on press and move, and none on release.
void SendMouse(QWidget* w, QEvent::Type type, QPoint p, Qt::MouseButtons buttons)
{
    QMouseEvent e(type, QPointF(p), QPointF(w->mapToGlobal(p)),
                  type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                  Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

} // namespace

TEST(ScrollBox, ThumbDragWithAndWithoutTracking)
{
    for (const bool tracking : {true, false}) {
        SCOPED_TRACE(tracking);
        TShownBox s;
        TTestBox& box = s.box;
        box.SetTracking(tracking);
        box.SetScrollBounds(0, 0, 40000, 100);
        QScrollBar* bar = box.horizontalScrollBar();
        const int n0 = box.Notifications();
        const QRect thumb = SliderRect(bar);
        ASSERT_FALSE(thumb.isEmpty());
        const QPoint start = thumb.center();
        SendMouse(bar, QEvent::MouseButtonPress, start, Qt::LeftButton);
        // Confirms that the press hit the thumb; otherwise the move below would not be a drag.
        ASSERT_TRUE(bar->isSliderDown());
        SendMouse(bar, QEvent::MouseMove, start + QPoint(30, 0), Qt::LeftButton);
        // The slider position is in bar units and moves with the mouse even without tracking,
        // while the value and the view wait for the release. At scale 0.75 a position of 150 means
        // 200 pixels.
        const int during = bar->sliderPosition();
        ASSERT_GT(during, 0);
        if (tracking) {
            // The view follows the thumb: its position in pixels is the thumb's / scale.
            EXPECT_EQ(box.ScrollLeft(), std::lrint(during / double(box.ScrollScale())));
            EXPECT_GE(box.Notifications(), n0 + 1);
        } else {
            EXPECT_EQ(box.ScrollLeft(), 0);
            EXPECT_EQ(box.Notifications(), n0);
        }
        const int n = box.Notifications();
        SendMouse(bar, QEvent::MouseButtonRelease, start + QPoint(30, 0), Qt::NoButton);
        EXPECT_EQ(box.ScrollLeft(), std::lrint(during / double(box.ScrollScale())));
        // With tracking the view is already there, so the release adds nothing. Without it the
        // release brings the one notification.
        EXPECT_EQ(box.Notifications(), tracking ? n : n0 + 1);
        EXPECT_EQ(bar->value(), during);
    }
}

TEST(ScrollBox, BarValueSetByProgram)
{
    TShownBox s;
    TTestBox& box = s.box;
    box.SetScrollBounds(0, 0, 60000, 100);
    const int n0 = box.Notifications();
    // Scale 0.5: one bar unit is two pixels.
    box.horizontalScrollBar()->setValue(1234);
    EXPECT_EQ(box.ScrollLeft(), 2468);
    EXPECT_EQ(box.Notifications(), n0 + 1);
    // An unchanged value is no movement, so the count stays.
    box.horizontalScrollBar()->setValue(1234);
    EXPECT_EQ(box.Notifications(), n0 + 1);
    // The bar of a box that fits (hidden, no range) scrolls nothing.
    const int32_t top = box.ScrollTop();
    // The box is centred vertically, so its top is negative. Taking the bar's maximum of 0 as a
    // position would move it.
    box.verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMaximum);
    EXPECT_EQ(box.ScrollTop(), top);
    EXPECT_EQ(box.Notifications(), n0 + 1);
}

namespace {

// Counts the wheel events the box leaves unhandled. Accepting them ends their way up the parent
// chain here.
class TWheelParent : public QWidget
{
public:
    int Wheels = 0;

protected:
    void wheelEvent(QWheelEvent* e) override
    {
        ++Wheels;
        e->accept();
    }
};

// The delta goes in as the vertical angle and the pixel delta stays empty; 120 is one notch of an
// ordinary wheel.
void SendWheel(QWidget* target, QPoint pos, int delta, Qt::KeyboardModifiers mods)
{
    QWheelEvent e(QPointF(pos), QPointF(target->mapToGlobal(pos)), QPoint(), QPoint(0, delta),
                  Qt::NoButton, mods, Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &e);
}

} // namespace

TEST(ScrollBox, WheelDoesNotScrollTheBoxItself)
{
    TWheelParent parent;
    parent.resize(400, 300);
    TTestBox box(&parent);
    box.SetBorderStyle(bsNone);
    box.setGeometry(0, 0, 300, 200);
    parent.show();
    Settle();
    box.SetScrollBounds(0, 0, 1000, 800);
    box.ScrollBy(0, 100);
    const int n = box.Notifications();

    struct Seen
    {
        Qt::KeyboardModifiers shift;
        int32_t delta;
        QPoint pos;
    };
    std::vector<Seen> seen;
    // The handler reads this by reference, so the test can change its answer between two wheel
    // events.
    bool handle = false;
    box.OnMouseWheel = [&](TsdVirtualScrollBox*, Qt::KeyboardModifiers m, int32_t d, QPoint p,
                           bool& handled) {
        seen.push_back({m, d, p});
        handled = handle;
    };

    // Over the client area, not handled: the parent gets it, the box does not move.
    SendWheel(box.viewport(), QPoint(40, 30), 120, Qt::NoModifier);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].delta, 120);
    EXPECT_EQ(seen[0].pos, QPoint(40, 30));
    EXPECT_EQ(seen[0].shift, Qt::NoModifier);
    EXPECT_EQ(parent.Wheels, 1);
    // Handled: the parent does not see it.
    handle = true;
    SendWheel(box.viewport(), QPoint(10, 20), -120, Qt::ShiftModifier);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].delta, -120);
    EXPECT_EQ(seen[1].shift, Qt::ShiftModifier);
    EXPECT_EQ(parent.Wheels, 1);
    // Over a scroll bar: the bar does not move, the control gets the wheel.
    QScrollBar* vbar = box.verticalScrollBar();
    const int value = vbar->value();
    handle = false;
    // The bar would normally scroll on this event itself. Here it must reach OnMouseWheel and,
    // unhandled, the parent as well.
    SendWheel(vbar, QPoint(vbar->width() / 2, vbar->height() / 2), -120, Qt::NoModifier);
    EXPECT_EQ(seen.size(), 3u);
    EXPECT_EQ(vbar->value(), value);
    EXPECT_EQ(parent.Wheels, 2);

    EXPECT_EQ(box.ScrollTop(), 100);
    EXPECT_EQ(box.ScrollLeft(), 0);
    EXPECT_EQ(box.Notifications(), n);
}

TEST(ScrollBox, BackBufferShownWithStraightAlpha)
{
    TShownBox s;
    TTestBox& box = s.box;
    box.SetColor(0x00336699); // R 0x99, G 0x66, B 0x33
    box.PaintBuffer = true;
    TBitmap32& buf = box.Buffer();
    buf.SetSize(30, 20);
    buf.Clear(0x80FF0000u);                   // half-transparent red, straight alpha
    buf.FillRect(10, 0, 20, 20, 0xFF0000FFu); // opaque blue
    // Shows the difference between straight and premultiplied alpha: taken as premultiplied, this
    // colour would add white, while with straight alpha it leaves the background unchanged.
    buf.FillRect(20, 0, 30, 20, 0x00FFFFFFu); // fully transparent white
    const QImage img = box.viewport()->grab().toImage();

    const QColor bg = RGBOf(box.Color());
    // Straight alpha over an opaque background. Red is (255 * 128 + 153 * 127) / 255, about 204.2;
    // the tolerance of 1.5 in the checks allows for rounding in the painting.
    const auto blend = [](int f, int b, int a) { return (f * a + b * (255 - a)) / 255.0; };
    const QColor half = img.pixelColor(5, 5);
    EXPECT_NEAR(half.red(), blend(255, bg.red(), 0x80), 1.5);
    EXPECT_NEAR(half.green(), blend(0, bg.green(), 0x80), 1.5);
    EXPECT_NEAR(half.blue(), blend(0, bg.blue(), 0x80), 1.5);
    EXPECT_EQ(img.pixelColor(15, 5), QColor(0, 0, 255));
    EXPECT_EQ(img.pixelColor(25, 5), bg);
    EXPECT_EQ(img.pixelColor(35, 5), bg); // outside the buffer
    // The buffer's own pixels are untouched by showing them.
    EXPECT_EQ(buf.Pixel(5, 5), 0x80FF0000u);
}

// The codes are passed in directly, without the bar's mouse handling. Only scTrack depends on
// tracking: scPosition moves the box in both cases, and scEndScroll ignores its position, here 7.
TEST(ScrollBox, ThumbCodesFollowTracking)
{
    for (const bool tracking : {true, false}) {
        SCOPED_TRACE(tracking);
        TShownBox s;
        TTestBox& box = s.box;
        box.SetScrollBounds(0, 0, 60000, 100);
        box.SetTracking(tracking);
        const int n0 = box.Notifications();
        // Thumb positions are in bar units: two pixels each at this scale.
        box.HandleScrollMessage(Qt::Horizontal, scTrack, 100);
        EXPECT_EQ(box.ScrollLeft(), tracking ? 200 : 0);
        box.HandleScrollMessage(Qt::Horizontal, scPosition, 150);
        EXPECT_EQ(box.ScrollLeft(), 300);
        box.HandleScrollMessage(Qt::Horizontal, scEndScroll, 7);
        EXPECT_EQ(box.ScrollLeft(), 300);
        // With tracking the box moves to 200 and then to 300, without it straight to 300.
        EXPECT_EQ(box.Notifications(), n0 + (tracking ? 2 : 1));
        EXPECT_EQ(box.horizontalScrollBar()->value(), 150);
    }
}

TEST(ScrollBox, NeverShownBoxUsesItsOwnSize)
{
    struct Row
    {
        int32_t w, h;
    };
    const Row rows[] = {{50, 60}, {1000, 100}, {100, 1000}, {1000, 1000}};
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.w << "x" << r.h);
        TTestBox box; // 150 x 250 with a two-pixel border, not shown
        box.SetScrollBounds(0, 0, r.w, r.h);
        const QSize hidden = box.ClientSize();
        const QPoint pos(box.ScrollLeft(), box.ScrollTop());
        // 150 x 250 less the frame of 2 on each side is the largest possible client area.
        EXPECT_LE(hidden.width(), 146);
        EXPECT_LE(hidden.height(), 246);
        // The width shrinks only for a vertical bar. That is needed when the box is higher than
        // 246, or when the horizontal bar leaves too little height. A 1000 x 100 box gets the
        // horizontal bar alone and keeps the 146.
        EXPECT_EQ(hidden.width() < 146, r.h > 246 || (r.w > 146 && r.h > hidden.height()));
        EXPECT_EQ(pos.x(), ExpectedClamp(bpCenter, 0, r.w, hidden.width()));
        EXPECT_EQ(pos.y(), ExpectedClamp(bpCenter, 0, r.h, hidden.height()));
        // Once shown, the laid-out client area is the one worked out before.
        box.show();
        Settle();
        // If the size worked out while hidden differed from the laid-out one, showing the box
        // would shift the position.
        EXPECT_EQ(box.viewport()->size(), hidden);
        EXPECT_EQ(QPoint(box.ScrollLeft(), box.ScrollTop()), pos);
    }
}

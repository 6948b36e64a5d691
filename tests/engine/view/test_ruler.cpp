// The rulers rendered offscreen: label spacing and subdivisions per unit and zoom, tick pixels
// in centimetres, millimetres, inches and pixels at two zooms, the labels' signs, the inverted
// hair line, the corner's unit text, the mouse messages passed on, and rulers attached to a
// shown document view that follow its scroll position and pull guides onto its page.
#include "engine/view/dtpRuler.h"

#include "engine/model/dtpPage.h"
#include "engine/model/dtpPageGuides.h"
#include "engine/view/dtpDocumentControl.h"

#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <set>

using namespace plakora;

namespace {

// 90 pixels to the inch, so about 3.543 per millimetre and 35.43 per centimetre. The tables below
// derive their pixel distances from it.
constexpr double kDpm = 90 / 25.4; // the ruler's screen pixels per mm at 100 %
constexpr uint32_t kWhite = 0xFFFFFFFF, kBlack = 0xFF000000;

// Format_RGB32 keeps alpha at 0xFF, so a pixel can be compared directly with constants such as
// kWhite. The pixel positions in the tests assume one image pixel per widget pixel.
QImage Render(QWidget& w)
{
    return w.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

uint32_t Px(const QImage& img, int x, int y)
{
    return img.pixel(x, y);
}

// A flat ruler in plain colours, so every pixel is predictable.
void Plain(TdtpRsBaseRuler& r)
{
    r.SetFlat(true);
    r.SetColor(clWhite);
    // All three channels are equal, so the grey reads the same in either channel order, and the
    // corner test finds it as 0xFFC0C0C0.
    r.SetScaleColor(0xC0C0C0);
    r.SetTickColor(clBlack);
    r.SetFontColor(clBlack);
}

// The event goes straight to the widget, so p may lie outside its rectangle, as during a drag. The
// event's own button is NoButton because a move is caused by none; b is the set of buttons held
// down.
void SendMove(QWidget* w, QPoint p, Qt::MouseButtons b)
{
    QMouseEvent e(QEvent::MouseMove, QPointF(p), w->mapToGlobal(QPointF(p)), Qt::NoButton, b,
                  Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

} // namespace

TEST(RulerScale, SpacingAndSubdivisionsFollowTheUnitAndTheZoom)
{
    // ppu is pixels per unit with the zoom multiplied in, and spacing is the number of units
    // between two labels. Each label interval is cut into subdivisions, and every longPeriod-th
    // tick is a long one. For inches at 800 % that is 720 pixels per inch: 64 parts of 11.25
    // pixels, with a long tick every 45 pixels.
    struct Case
    {
        TRulerUnit unit;
        double ppu;
        double spacing;
        int32_t subdivisions, longPeriod;
    } cases[] = {
        {ruCenti, kDpm * 10, 1, 10, 5},
        {ruMilli, kDpm, 10, 10, 5},
        {ruInch, kDpm * 25.4, 1, 16, 4},
        {ruPixel, 1, 50, 10, 2},
        {ruCenti, kDpm * 80, 1, 10, 5},
        {ruMilli, kDpm * 8, 2, 10, 5},
        {ruMilli, kDpm * 0.01, 1000, 10, 5},
        {ruInch, kDpm * 25.4 * 8, 1, 64, 4},
        {ruInch, kDpm * 25.4 / 4, 1, 2, 1},
        {ruInch, kDpm * 25.4 * 0.03, 10, 2, 1},
        {ruPixel, 8, 5, 10, 2},
        {ruCenti, kDpm * 10 / 4, 5, 10, 2},
    };
    // The spacing grows as the scale shrinks, so that labels keep apart: millimetres at 1 % have
    // 0.0354 pixels each, and 1000 of them put the labels about 35 pixels apart. Centimetres at 25
    // % have 8.86 pixels each, and a spacing of 5 gives about 44.
    for (const Case& c : cases) {
        const TRulerScale s = ComputeRulerScale(500, c.ppu, 0, c.unit);
        EXPECT_EQ(s.LabelSpacing, c.spacing) << c.unit << " " << c.ppu;
        EXPECT_EQ(s.Subdivisions, c.subdivisions) << c.unit << " " << c.ppu;
        EXPECT_EQ(s.LongPeriod, c.longPeriod) << c.unit << " " << c.ppu;
        // Has to stop the test, since front() and back() below are undefined on an empty
        // container.
        ASSERT_FALSE(s.Labels.empty());
        // Labels cover the whole ruler and sit where their value lies on the scale.
        EXPECT_LE(s.Labels.front().Pos, 0);
        EXPECT_GE(s.Labels.back().Pos, 500);
        // With offset 0 a label's place is simply its value times ppu: at 100 % the label 5 cm
        // belongs near pixel 177. One pixel of tolerance leaves room for rounding.
        for (const auto& l : s.Labels)
            EXPECT_NEAR(l.Pos, l.Value * c.ppu, 1.0) << c.unit << " " << l.Value;
    }
    // An unusable scale gives an empty result rather than an error. The last value is positive and
    // finite, yet so small that it must give no ticks either.
    for (double bad : {0.0, -3.0, std::nan(""), double(INFINITY), 1e-30})
        EXPECT_TRUE(ComputeRulerScale(500, bad, 0, ruMilli).Ticks.empty()) << bad;
    EXPECT_TRUE(ComputeRulerScale(500, 10, std::nan(""), ruMilli).Labels.empty());

    // An offset of -20 puts label 0 at pixel 20.
    const TRulerScale s = ComputeRulerScale(200, 1, -20, ruPixel);
    bool zeroAt20 = false;
    // A place on the ruler is Value * ppu - offset, here 0 * 1 + 20 = 20. A negative offset
    // therefore moves the scale's zero into the ruler.
    for (const auto& l : s.Labels)
        zeroAt20 |= l.Value == 0 && l.Pos == 20;
    EXPECT_TRUE(zeroAt20);
    EXPECT_EQ(RoundHalfUp(2.5), 3);
    EXPECT_EQ(RoundHalfUp(2.49), 2);
    // The three results fit adding one half and then cutting toward zero: -2.7 becomes -2.2 and
    // then -2, where a floor would give -3.
    EXPECT_EQ(RoundHalfUp(-2.7), -2);
}

// Works out the tick pixels on its own from unit, zoom and offset, then compares three lines of
// pixels along the whole ruler with them, so a missing, an extra and a shifted tick all count.
TEST(RulerPaint, TicksAtEveryUnitAndZoom)
{
    struct Case
    {
        TRulerUnit unit;
        double scale;
        double tickUnits; // units between two ticks
        // Pixels per unit at 100 %; the zoom in scale is multiplied in separately when the pitch
        // is computed.
        double unitPixels;
        int32_t longPeriod;
    } cases[] = {
        {ruCenti, 1, 0.1, kDpm * 10, 5},
        {ruCenti, 8, 0.1, kDpm * 10, 5},
        {ruMilli, 1, 1, kDpm, 5},
        {ruMilli, 8, 0.2, kDpm, 5},
        {ruInch, 1, 1.0 / 16, kDpm * 25.4, 4},
        {ruInch, 8, 1.0 / 64, kDpm * 25.4, 4},
        {ruPixel, 1, 5, 1, 2},
        {ruPixel, 8, 0.5, 1, 2},
    };
    for (TRulerDir dir : {rdTop, rdLeft}) {
        for (const Case& c : cases) {
            TdtpRsRuler r;
            Plain(r);
            // Turning a ruler between horizontal and vertical swaps its width and height, so the
            // direction has to be set before the size.
            r.SetDirection(dir);
            if (dir == rdTop)
                r.resize(600, 33);
            else
                r.resize(33, 600);
            r.SetUnits(c.unit);
            r.SetScale(c.scale);
            r.SetOffset(-13);
            const QImage img = Render(r);
            // Pixels between two ticks, for millimetres at zoom 8: 0.2 * 3.543 * 8 = 5.67.
            const double pitch = c.tickUnits * c.unitPixels * c.scale;
            std::set<int> ticks, longs;
            // Zero lies at pixel 13, so ticks of negative values show before it. The smallest
            // pitch in the table is about 3.54, and 20 of those reach 70 pixels back, well past
            // the ruler's start.
            for (int j = -20; j * pitch + 13 < 600; ++j) {
                const double v = j * pitch + 13;
                if (v < 0) continue;
                const int q = int(std::floor(v + 0.5));
                ticks.insert(q);
                // Also right for negative j, because the remainder of a negative multiple is 0 in
                // C++.
                if (j % c.longPeriod == 0) longs.insert(q);
            }
            // Without several long ticks the comparison of the long tick line would prove little.
            ASSERT_GT(longs.size(), 2u);
            int wrong = 0;
            for (int i = 0; i < 600; ++i) {
                // Short ticks are 5 pixels long, long ones 7, from the ruler's outer edge.
                const uint32_t near = dir == rdTop ? Px(img, i, 33 - 3) : Px(img, 33 - 3, i);
                const uint32_t far = dir == rdTop ? Px(img, i, 33 - 7) : Px(img, 33 - 7, i);
                const uint32_t past = dir == rdTop ? Px(img, i, 33 - 8) : Px(img, 33 - 8, i);
                wrong += near != (ticks.count(i) ? kBlack : kWhite);
                wrong += far != (longs.count(i) ? kBlack : kWhite);
                wrong += past != kWhite;
            }
            EXPECT_EQ(wrong, 0) << "direction " << dir << " unit " << c.unit << " zoom " << c.scale;
        }
    }
}

TEST(RulerPaint, LabelsReadAlongTheRulerAndKeepTheirSignWhenAsked)
{
    // Pixels, label 0 at 100: "-50" at 50 and "50" at 150.
    auto labelAt = [](const QImage& img, int q) { return img.copy(q - 20, 0, 40, 33); };
    TdtpRsRuler r;
    Plain(r);
    r.resize(200, 33);
    r.SetUnits(ruPixel);
    r.SetOffset(-100);
    QImage img = Render(r);
    // The two strips lie 100 pixels apart, twice the label spacing of 50, so their ticks agree and
    // only the label text can make them differ.
    EXPECT_NE(labelAt(img, 50), labelAt(img, 150)) << "the minus sign shows";
    r.SetShowMinus(false);
    img = Render(r);
    EXPECT_EQ(labelAt(img, 50), labelAt(img, 150));

    // Left of the scale the labels run upward: their ink is taller than wide.
    TdtpRsRuler left;
    Plain(left);
    left.SetDirection(rdLeft);
    left.SetUnits(ruPixel);
    left.SetOffset(-100);
    img = Render(left);
    // Start values for the box around the dark pixels: if nothing is drawn, bottom stays below top
    // and the assertion after the loop fails. The scan covers 20 pixels to either side of the
    // label at 150 and stops at column 25, short of the ticks.
    int top = 1000, bottom = -1, l = 1000, rr = -1;
    for (int y = 130; y < 170; ++y)
        for (int x = 0; x < 33 - 8; ++x)
            if (qGray(Px(img, x, y)) < 100) {
                top = std::min(top, y), bottom = std::max(bottom, y);
                l = std::min(l, x), rr = std::max(rr, x);
            }
    ASSERT_GE(bottom, top) << "the label 50 is drawn";
    EXPECT_GT(bottom - top, rr - l);
}

// Takes a picture without the line as the reference, then demands that exactly the expected band
// differs from it, by inversion, and that the reference comes back once the line is gone.
TEST(RulerPaint, TheHairLineInvertsItsPlaceAndGoesAgain)
{
    for (TRulerDir dir : {rdTop, rdLeft, rdBottom, rdRight}) {
        for (THairLineStyle style : {hlsLine, hlsRect}) {
            TdtpRsRuler r;
            Plain(r);
            r.SetDirection(dir);
            r.SetHairLineStyle(style);
            const QImage plain = Render(r);
            // Position 57 marks pixel 56: the line style covers that pixel alone, the rectangle
            // style everything from 1 to 56.
            r.SetHairLinePos(57);
            EXPECT_EQ(Render(r), plain) << "no hair line while it is off";
            r.SetHairLine(true);
            const QImage shown = Render(r);
            const int h = QFontMetrics(r.font()).height(), W = r.width(), H = r.height();
            const int a = h + 6;
            QRect band;
            const bool line = style == hlsLine;
            // The bands are not mirror images. With a font height of 15 the top one has 14 rows
            // (H-22 to H-9) but the left one 13 columns (W-21 to W-9), and at the bottom the
            // rectangle reaches one row further than the line. The comparison is exact, so one
            // pixel more or less fails.
            switch (dir) {
            case rdTop:
                band = QRect(QPoint(line ? 56 : 1, H - h - 7), QPoint(56, H - 9));
                break;
            case rdBottom:
                band = QRect(QPoint(line ? 56 : 1, 8), QPoint(56, line ? a - 1 : h + 6));
                break;
            case rdLeft:
                band = QRect(QPoint(W - a, line ? 56 : 1), QPoint(W - 9, 56));
                break;
            case rdRight:
                band = QRect(QPoint(8, line ? 56 : 1), QPoint(a - 1, 56));
                break;
            }
            int wrong = 0, inverted = 0;
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x) {
                    const uint32_t p = Px(plain, x, y), s = Px(shown, x, y);
                    const bool in = band.contains(x, y);
                    // The mask flips the three colour channels and leaves alpha alone: white
                    // 0xFFFFFFFF turns into 0xFF000000.
                    wrong += s != (in ? (p ^ 0x00FFFFFFu) : p);
                    inverted += in;
                }
            EXPECT_EQ(wrong, 0) << "direction " << dir << " style " << style;
            // Makes sure the expected band lies inside the image at all.
            EXPECT_GT(inverted, 0);
            // The hair line is still switched on here; the position -1 alone takes it away.
            r.SetHairLinePos(-1);
            EXPECT_EQ(Render(r), plain);
        }
    }
}

TEST(Ruler, DirectionSwapsTheSizeAndTheCornerShowsTheUnit)
{
    TdtpRsRuler r;
    EXPECT_EQ(r.size(), QSize(200, 33));
    r.SetDirection(rdLeft);
    EXPECT_EQ(r.size(), QSize(33, 200));
    // Left to right stays upright, so the size is kept; only a change between horizontal and
    // vertical swaps it.
    r.SetDirection(rdRight);
    EXPECT_EQ(r.size(), QSize(33, 200));
    r.SetDirection(rdBottom);
    EXPECT_EQ(r.size(), QSize(200, 33));

    TdtpRsRulerCorner c;
    EXPECT_EQ(c.size(), QSize(24, 24));
    EXPECT_EQ(c.UnitText(), "cm");
    // A new corner already shows cm but has no hint yet. The table takes ruCenti last, after other
    // units have been set, and so also leaves "cm" in place for the drawing check below.
    EXPECT_TRUE(c.toolTip().isEmpty());
    struct Case
    {
        TRulerUnit unit;
        const char* text;
        const char* hint;
    } cases[] = {{ruMilli, "mm", "millimeter"},
                 {ruInch, "in", "inch"},
                 {ruPixel, "px", "pixel"},
                 {ruNone, "", ""},
                 {ruCenti, "cm", "centimeter"}};
    for (const Case& k : cases) {
        c.SetUnits(k.unit);
        EXPECT_EQ(c.UnitText(), k.text);
        EXPECT_EQ(c.toolTip(), k.hint);
    }
    // The corner continues the rulers' scale bands and writes the unit in them.
    Plain(c);
    c.resize(40, 40);
    const QImage img = Render(c);
    const int a = QFontMetrics(c.font()).height() + 6;
    EXPECT_EQ(Px(img, 40 - a, 40 - a), 0xFFC0C0C0u);
    EXPECT_EQ(Px(img, 40 - 9, 40 - 12), 0xFFC0C0C0u);
    EXPECT_EQ(Px(img, 3, 3), kWhite);
    // The band's grey has level 192, so a limit of 100 counts nothing but the dark pixels of the
    // letters.
    int ink = 0;
    for (int y = 40 - a; y < 40 - 8; ++y)
        for (int x = 40 - a; x < 40 - 1; ++x)
            ink += qGray(Px(img, x, y)) < 100;
    EXPECT_GT(ink, 0) << "\"cm\" is written";

    // A click inside counts; a press dragged out before the release does not.
    c.show();
    int clicks = 0;
    c.OnClick = [&](TdtpRsRulerCorner* s) { clicks += s == &c; };
    QTest::mouseClick(&c, Qt::LeftButton, {}, {10, 10});
    QTest::mouseClick(&c, Qt::RightButton, {}, {10, 10});
    QTest::mousePress(&c, Qt::LeftButton, {}, {10, 10});
    // x = 80 is outside the corner, which is 40 wide, so of the mouse actions above only the first
    // click is counted.
    QTest::mouseRelease(&c, Qt::LeftButton, {}, {80, 10});
    EXPECT_EQ(clicks, 1);
}

TEST(Ruler, PassesLeftButtonMessagesOn)
{
    TdtpRsRuler r;
    r.show();
    std::vector<TRulerMessage> seen;
    r.OnRulerEvent = [&](TdtpRulerLink* s, TRulerMessage& m) {
        // The cast gives the address of the ruler's TdtpRulerLink part, which is what the handler
        // receives as its sender.
        EXPECT_EQ(s, static_cast<TdtpRulerLink*>(&r));
        seen.push_back(m);
    };
    SendMove(&r, {5, 5}, Qt::NoButton);
    QTest::mousePress(&r, Qt::RightButton, {}, {6, 6});
    QTest::mouseRelease(&r, Qt::RightButton, {}, {6, 6});
    EXPECT_TRUE(seen.empty()) << "without the left button nothing goes on";
    QTest::mousePress(&r, Qt::LeftButton, Qt::ShiftModifier, {10, 20});
    SendMove(&r, {30, 300}, Qt::LeftButton);
    QTest::mouseRelease(&r, Qt::LeftButton, {}, {30, 300});
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].Msg, RulerMessages::LButtonDown);
    EXPECT_EQ(seen[0].Keys, RulerKeys::LButton | RulerKeys::Shift);
    EXPECT_EQ(seen[0].X, 10);
    EXPECT_EQ(seen[0].Y, 20);
    EXPECT_EQ(seen[1].Msg, RulerMessages::MouseMove);
    EXPECT_EQ(seen[1].Y, 300) << "outside the ruler too";
    EXPECT_EQ(seen[2].Msg, RulerMessages::LButtonUp);
    // On a release the button just let go is no longer among those held, so no key bits remain.
    EXPECT_EQ(seen[2].Keys, 0u);
}

// --- rulers on a document view -------------------------------------------------------------

struct RulersOnView : ::testing::Test
{
    void SetUp() override
    {
        doc.SetDefaultPageWidth(90);
        doc.SetDefaultPageHeight(50);
        view = std::make_unique<TdtpDocumentControl>(&doc);
        // Without a border the view's client pixel 0 is also the rulers' pixel 0; a single border
        // would shift the scales by two pixels.
        view->SetBorderStyle(bsNone);
        view->resize(600, 400);
        top.resize(600, 33);
        left.SetDirection(rdLeft);
        left.resize(33, 400);
        for (TdtpRsBaseRuler* r :
             {static_cast<TdtpRsBaseRuler*>(&top), static_cast<TdtpRsBaseRuler*>(&left)})
            Plain(*r);
        doc.SetRulerTop(&top);
        doc.SetRulerLeft(&left);
        doc.SetRulerCorner(&corner);
        view->show();
        top.show();
        left.show();
        QApplication::processEvents();
        page = doc.CurrentPage();
        // The tests divide by this value for their tolerance, and a view that has not been laid
        // out would make every position meaningless.
        ASSERT_GT(doc.ScreenDpm(), 0);
    }
    void TearDown() override
    {
        // The rulers are declared after doc and view and are destroyed before them, so the
        // document has to let go of them first.
        doc.SetRulerTop(nullptr);
        doc.SetRulerLeft(nullptr);
        doc.SetRulerCorner(nullptr);
    }
    // Client pixel of a page point.
    QPoint Client(TFloatPoint p) const
    {
        const TFloatPoint q = page->ShapeToScreen(p);
        return {int(std::lround(q.X)), int(std::lround(q.Y))};
    }
    // Whether a long tick is drawn at pixel Pos of a ruler.
    static bool LongTickAt(TdtpRsRuler& r, int pos)
    {
        // Samples the one line that long ticks reach and short ones do not, seven pixels from the
        // outer edge.
        const QImage img = Render(r);
        const int n = r.IsHorizontal() ? r.height() : r.width();
        return r.IsHorizontal() ? Px(img, pos, n - 7) == kBlack : Px(img, n - 7, pos) == kBlack;
    }
    // view works on doc through a pointer, so doc is declared first and outlives it.
    TdtpDocument doc;
    std::unique_ptr<TdtpDocumentControl> view;
    TdtpRsRuler top, left;
    TdtpRsRulerCorner corner;
    TdtpPage* page = nullptr;
};

TEST_F(RulersOnView, ScaleZeroStaysAtThePageCornerWhileScrollingAndZooming)
{
    doc.SetRulerUnits(ruCenti);
    EXPECT_EQ(top.Units(), ruCenti);
    EXPECT_EQ(corner.UnitText(), "cm");
    doc.SetRulerUnits(ruMilli);
    EXPECT_EQ(corner.UnitText(), "mm");
    // Step 0 checks the view as it opened, step 1 at 300 %, and step 2 scrolled from there; the
    // zoom stays for the last step.
    for (int step = 0; step < 3; ++step) {
        if (step == 1) doc.SetZoomPercent(300);
        if (step == 2) view->ScrollBy(37, 25);
        EXPECT_DOUBLE_EQ(top.ScreenDpm(), doc.ScreenDpm());
        EXPECT_DOUBLE_EQ(left.ScreenDpm(), doc.ScreenDpm());
        const QPoint origin = Client({0, 0});
        // The offset is the page corner's client pixel negated: a corner at pixel 40 needs an
        // offset of -40.
        EXPECT_NEAR(top.Offset(), -origin.x(), 0.5) << step;
        EXPECT_NEAR(left.Offset(), -origin.y(), 0.5) << step;
        // Every whole centimetre of the page that the rulers show has its long tick.
        int checked = 0;
        for (int mm = -100; mm <= 200; mm += 10) {
            const QPoint p = Client({float(mm), float(mm)});
            if (p.x() >= 0 && p.x() < top.width()) {
                EXPECT_TRUE(LongTickAt(top, p.x())) << step << " " << mm;
                ++checked;
            }
            if (p.y() >= 0 && p.y() < left.height()) {
                EXPECT_TRUE(LongTickAt(left, p.y())) << step << " " << mm;
                ++checked;
            }
        }
        // Points off the rulers are skipped above, so this keeps a step from passing with hardly
        // any tick looked at.
        EXPECT_GE(checked, 4) << step;
    }
    EXPECT_GT(view->ScrollLeft(), 0) << "the view did scroll";
}

TEST_F(RulersOnView, AGuideIsPulledFromTheTopRulerOntoThePage)
{
    const QPoint at20 = Client({30, 20});
    // The guide exists from the press on, before the mouse has left the ruler.
    QTest::mousePress(&top, Qt::LeftButton, {}, {at20.x(), 10});
    ASSERT_EQ(page->PageGuides()->GuideCount(), 1);
    // Positions are in the ruler's own coordinates, and the client area starts below it: with a
    // height of 33, client row 100 is y = 133.
    SendMove(&top, {at20.x(), at20.y() + top.height()}, Qt::LeftButton);
    EXPECT_EQ(left.HairLinePos(), at20.y()) << "the left ruler marks the mouse";
    EXPECT_EQ(top.HairLinePos(), at20.x());
    QTest::mouseRelease(&top, Qt::LeftButton, {}, {at20.x(), at20.y() + top.height()});
    ASSERT_EQ(page->PageGuides()->GuideCount(), 1);
    const TdtpGuide* g = page->PageGuides()->GuideByIndex(0);
    EXPECT_TRUE(g->IsHorizontal());
    // One pixel expressed in millimetres, as the mouse can only hit whole pixels.
    EXPECT_NEAR(g->StartPoint.Y, 20, 1 / doc.ScreenDpm());
    EXPECT_EQ(g->StartPoint.X, 0);
    EXPECT_EQ(g->EndPoint.X, 90);
    EXPECT_FALSE(page->SelectedGuideIsMoving());

    // Pulled from the top ruler and let go above the page: nothing stays.
    QTest::mousePress(&top, Qt::LeftButton, {}, {at20.x() + 50, 10});
    // One millimetre above the page's top edge, shifted into the ruler's coordinates.
    SendMove(&top, {at20.x() + 50, Client({0, -1}).y() + top.height()}, Qt::LeftButton);
    QTest::mouseRelease(&top, Qt::LeftButton, {},
                        {at20.x() + 50, Client({0, -1}).y() + top.height()});
    EXPECT_EQ(page->PageGuides()->GuideCount(), 1);
    // Let go left of the page: the vertical guide is deleted again.
    QTest::mousePress(&left, Qt::LeftButton, {}, {10, at20.y()});
    // A guide from the left ruler is placed by x, so here the ruler's width is added, while y is
    // the same in ruler and client.
    SendMove(&left, {Client({-2, 0}).x() + left.width(), at20.y()}, Qt::LeftButton);
    EXPECT_EQ(page->PageGuides()->GuideCount(), 2) << "while dragged";
    QTest::mouseRelease(&left, Qt::LeftButton, {}, {Client({-2, 0}).x() + left.width(), 10});
    EXPECT_EQ(page->PageGuides()->GuideCount(), 1);
}

TEST(RulersAttached, ZeroSitsOnThePageCornerAfterTheFirstZoom)
{
    // The window's order: rulers attached before the view is shown, then the first zoom to
    // the width places the page on the board.
    TdtpDocument doc;
    doc.SetDefaultPageWidth(94);
    doc.SetDefaultPageHeight(54);
    doc.SetPageCount(2);
    TdtpRsRuler top, left;
    left.SetDirection(rdLeft);
    doc.SetRulerTop(&top);
    doc.SetRulerLeft(&left);
    TdtpDocumentControl view(&doc);
    view.SetBorderStyle(bsNone);
    view.resize(860, 600);
    doc.SetCurrentPageIndex(1);
    doc.ZoomWidth();
    doc.SetCurrentPageIndex(0);
    doc.ZoomWidth();
    view.show();
    QApplication::processEvents();
    const TFloatPoint o = doc.CurrentPage()->ShapeToScreen({0, 0});
    // With the page in the client's corner both offsets would be near 0, and the checks below
    // would pass even if the rulers had never followed.
    EXPECT_GT(o.X, 5.0f) << "the page lies on the board, off the client's corner";
    EXPECT_NEAR(top.Offset(), -o.X, 0.5);
    EXPECT_NEAR(left.Offset(), -o.Y, 0.5);
    // Locals are destroyed in reverse order, the rulers before doc, so they are detached while
    // they still exist.
    doc.SetRulerTop(nullptr);
    doc.SetRulerLeft(nullptr);
}

// A view with a single border: its rulers start at the border's outer edge, two pixels before
// the client area, so their scale and hair line are two pixels further on.
TEST(RulersAttached, WithASingleBorderTheScaleCountsFromTheOuterEdge)
{
    TdtpDocument doc;
    doc.SetDefaultPageWidth(90);
    doc.SetDefaultPageHeight(50);
    doc.SetPageCount(2);
    TdtpRsRuler top, left;
    left.SetDirection(rdLeft);
    doc.SetRulerTop(&top);
    doc.SetRulerLeft(&left);
    TdtpDocumentControl view(&doc);
    ASSERT_EQ(view.BorderStyle(), bsSingle);
    view.resize(600, 400);
    view.show();
    doc.ZoomWidth();
    QApplication::processEvents();
    const TFloatPoint o = doc.CurrentPage()->ShapeToScreen({0, 0});
    // A page corner at client pixel 40 is pixel 42 of the ruler, which gives an offset of -42.
    EXPECT_NEAR(top.Offset(), -(o.X + 2), 0.5);
    EXPECT_NEAR(left.Offset(), -(o.Y + 2), 0.5);
    top.SetHairLine(true);
    left.SetHairLine(true);
    // A plain move over the view, with no button held, is enough to carry the hair lines along:
    // 100 + 2 on the top ruler and 80 + 2 on the left one.
    SendMove(view.viewport(), {100, 80}, Qt::NoButton);
    EXPECT_EQ(top.HairLinePos(), 102);
    EXPECT_EQ(left.HairLinePos(), 82);
    doc.SetRulerTop(nullptr);
    doc.SetRulerLeft(nullptr);
}

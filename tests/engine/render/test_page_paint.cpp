// Page painting: paper, transparency pattern, grid, dots, the board and the stippled grid,
// the paint events and the thumbnail.
#include "Bitmap32.h"
#include "Blend.h"
#include "engine/model/dtpDocument.h"
#include "engine/model/dtpPage.h"
#include "engine/model/dtpShape.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <set>

using namespace plakora;

namespace {

TDeviceContext Ctx(TDeviceType type, float dpm)
{
    TDeviceContext c;
    c.DeviceType = type;
    c.ActualDpm = c.CacheDpm = dpm;
    return c;
}

// A 90 x 50 mm page painted at 10 px/mm onto an exactly fitting bitmap.
struct PagePaint : ::testing::Test
{
    void SetUp() override
    {
        d.SetDefaultPageWidth(90);
        d.SetDefaultPageHeight(50);
        // The margins' frame has a test of its own; here it would cross the grid.
        d.SetShowMargins(false);
        page = d.CurrentPage();
        b.SetSize(900, 500);
        b.Clear(0);
    }
    void Paint(TDeviceType type)
    {
        b.Clear(0);
        page->PaintShapeTo(b, {0, 0, 90, 50}, Ctx(type, 10), true);
    }
    TdtpDocument d;
    TdtpPage* page = nullptr;
    TBitmap32 b;
};

} // namespace

TEST_F(PagePaint, PaperInThePageColourOrNothingWhenTransparent)
{
    page->SetPageColor(0x0000FF); // red as a Windows colour
    Paint(dtPrinter);
    EXPECT_EQ(b.Pixel(450, 250), 0xFFFF0000u);
    Paint(dtTransparent);
    EXPECT_EQ(b.Pixel(450, 250), 0u);
}

TEST_F(PagePaint, GridLinesAndDotsOnScreenOnly)
{
    d.SetHelperMethod(hmGrid); // grid 5 mm = 50 px
    Paint(dtScreen);
    // Solid vertical lines at k = 1 .. 17, horizontal at k = 1 .. 9.
    std::set<int> columns, rows;
    for (int x = 0; x < 900; ++x)
        if ((b.Pixel(x, 275) & 0xFFFFFF) == 0xC0FFFF) columns.insert(x);
    for (int y = 0; y < 500; ++y)
        if ((b.Pixel(25, y) & 0xFFFFFF) == 0xC0FFFF) rows.insert(y);
    EXPECT_EQ(columns.size(), 17u);
    EXPECT_EQ(rows.size(), 9u);
    EXPECT_TRUE(columns.count(50) && columns.count(850));
    Paint(dtPrinter);
    EXPECT_EQ(b.Pixel(50, 250), 0xFFFFFFFFu) << "no grid in print";

    d.SetHelperMethod(hmDots);
    Paint(dtScreen);
    EXPECT_EQ(b.Pixel(50, 50) & 0xFFFFFF, 0xC0FFFFu);
    EXPECT_EQ(b.Pixel(50, 51), 0xFFFFFFFFu);
    EXPECT_EQ(b.Pixel(900 - 1, 250), 0xFFFFFFFFu);

    page->SetGridSize(0);
    d.SetHelperMethod(hmGrid);
    Paint(dtScreen);
    for (int x = 0; x < 900; ++x)
        ASSERT_EQ(b.Pixel(x, 250), 0xFFFFFFFFu) << "no grid without a grid size";
    // A grid far finer than a pixel is not drawn either (and does not take forever).
    page->SetGridSize(0.0001f);
    Paint(dtScreen);
    EXPECT_EQ(b.Pixel(450, 250), 0xFFFFFFFFu);
}

TEST_F(PagePaint, MarginsShowAsADashedFrameOnScreenOnly)
{
    page->SetMarginLeft(10);
    page->SetMarginTop(5);
    page->SetMarginRight(20);
    page->SetMarginBottom(15);
    d.SetShowMargins(true);
    // Pixels of the frame: (100, 50) to (700, 350) at 10 px per mm.
    const auto framed = [this] {
        int n = 0;
        for (int y = 0; y < 500; ++y)
            for (int x = 0; x < 900; ++x)
                if (b.Pixel(x, y) != 0xFFFFFFFFu) {
                    const bool onFrame = ((x == 100 || x == 700) && y >= 50 && y <= 350) ||
                                         ((y == 50 || y == 350) && x >= 100 && x <= 700);
                    EXPECT_TRUE(onFrame) << x << "," << y;
                    ++n;
                }
        return n;
    };
    Paint(dtScreen);
    // Dashes of four pixels, blue and white: about half of the frame's pixels are coloured.
    const int frame = 2 * 601 + 2 * 299;
    const int n = framed();
    EXPECT_GT(n, frame / 3);
    EXPECT_LT(n, frame * 2 / 3);
    EXPECT_EQ(b.Pixel(100, 50) & 0xFF, b.Pixel(101, 50) & 0xFF);
    EXPECT_GT(b.Pixel(100, 50) & 0xFF, (b.Pixel(100, 50) >> 16) & 0xFF) << "blue first";
    for (const TDeviceType type : {dtPrinter, dtTransparent}) {
        Paint(type);
        for (int x = 0; x < 900; ++x)
            ASSERT_EQ(b.Pixel(x, 50) & 0xFF0000FF, b.Pixel(450, 250) & 0xFF0000FF) << x;
    }
    d.SetShowMargins(false);
    Paint(dtScreen);
    EXPECT_EQ(framed(), 0);
}

TEST_F(PagePaint, PatternShowsCellsOnScreenAndPaperInPrint)
{
    d.SetHelperMethod(hmPattern);
    Paint(dtScreen);
    EXPECT_EQ(b.Pixel(0, 0), 0xFFB0B0B0u) << "grey at the top-left corner";
    EXPECT_EQ(b.Pixel(8, 0), 0xFFFFFFFFu);
    EXPECT_EQ(b.Pixel(8, 8), 0xFFB0B0B0u);
    EXPECT_EQ(b.Pixel(7, 15), 0xFFFFFFFFu);
    Paint(dtPrinter);
    EXPECT_EQ(b.Pixel(0, 0), 0xFFFFFFFFu);
}

TEST_F(PagePaint, BoardAndStippledGridNeedAForegroundHandler)
{
    // Paint a larger area than the page so the board shows.
    TBitmap32 big;
    big.SetSize(1000, 600);
    auto paint = [&] {
        big.Clear(0xFFFFFFFF);
        page->PaintShapeTo(big, {-5, -5, 95, 55}, Ctx(dtScreen, 10), true);
    };
    d.SetHelperMethod(hmGrid);
    paint();
    EXPECT_EQ(big.Pixel(10, 10), 0xFFFFFFFFu) << "no handler: no board";
    std::vector<TRect> background, foreground;
    d.OnPaintBackground = [&](TdtpDocument*, TBitmap32&, const TDeviceContext&, const TRect& r) {
        background.push_back(r);
    };
    d.OnPaintForeground = [&](TdtpDocument*, TBitmap32&, const TDeviceContext&, const TRect& r) {
        foreground.push_back(r);
    };
    paint();
    ASSERT_EQ(background.size(), 1u);
    ASSERT_EQ(foreground.size(), 1u);
    EXPECT_EQ(background[0], (TRect{50, 50, 950, 550}));
    EXPECT_EQ(foreground[0], (TRect{50, 50, 949, 549}));
    EXPECT_EQ(big.Pixel(10, 10), BlendReg(0xF5606060, 0xFFFFFFFF)) << "the board is darkened";
    // Stippled lines alternate light and dark over the solid grid.
    const TColor32 p1 = big.Pixel(100, 300), p2 = big.Pixel(100, 301);
    EXPECT_NE(p1, p2);
    // The last stippled column (k = 18) lies on the page's right edge.
    EXPECT_NE(big.Pixel(950, 300), big.Pixel(950, 301));
}

TEST_F(PagePaint, ThumbnailIsLetterboxedFramedAndCached)
{
    d.ShapeAdd(std::make_unique<TdtpShape>());
    page->SetPageColor(0x00FF00);
    const QImage& t = page->Thumbnail();
    ASSERT_FALSE(t.isNull());
    EXPECT_EQ(t.size(), QSize(80, 60));
    EXPECT_EQ(t.format(), QImage::Format_RGB888);
    // 90 x 50 on 80 x 60: 80 x 44 centred, so rows 0..7 show the document colour.
    EXPECT_NE(t.pixelColor(40, 2), QColor(0, 255, 0));
    EXPECT_EQ(t.pixelColor(40, 30), QColor(0, 255, 0));
    EXPECT_EQ(t.pixelColor(40, 8), QColor(Qt::black)) << "the frame";
    EXPECT_FALSE(page->IsThumbnailModified());
    const uchar* bits = t.constBits();
    EXPECT_EQ(page->Thumbnail().constBits(), bits) << "an up-to-date thumbnail is reused";
    page->SetPageColor(0x0000FF);
    EXPECT_TRUE(page->IsThumbnailModified());
    EXPECT_EQ(page->Thumbnail().pixelColor(40, 30), QColor(255, 0, 0));
    EXPECT_FALSE(d.IsPrinting()) << "the printing bracket is closed";

    TdtpPage lone;
    EXPECT_TRUE(lone.Thumbnail().isNull());
}

// Page printing in bands onto QImage canvases: placement for every turn, mirror and flip,
// seamless band tiling, termination on degenerate jobs, optimised printing, progress, the
// thumbnail, rendering to image files, and the document's print job on a recording printer.
#include "Bitmap32.h"
#include "ImageIO.h"
#include "Polygon32.h"
#include "engine/model/dtpDocument.h"
#include "engine/model/dtpError.h"
#include "engine/model/dtpPage.h"
#include "engine/model/dtpShape.h"

#include "support/HeapPeak.h"
#include "support/QtPrinters.h"

#include <QFile>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <random>
#include <tuple>

using namespace plakora;

namespace {

constexpr QRgb kGrey = 0xFF808080;
constexpr TColor32 kRed = 0xFFFF0000, kBlue = 0xFF0000FF, kGreen = 0xFF00FF00;

// Fills its rectangle with one colour.
class TPrintFillShape : public TdtpShape
{
    DTP_SHAPE_CLASS(TPrintFillShape)
public:
    TColor32 Color = kRed;
    void PaintShape(TBitmap32& b, const TDeviceContext&) override
    {
        TPolygon32 p;
        for (const TFloatPoint& c : GetCorners())
            p.Add(ShapeToFloat(c));
        p.DrawFill(b, Color);
    }
};
DTP_IMPLEMENT_SHAPE_CLASS(TPrintFillShape)

TPrintFillShape* AddFill(TdtpPage* page, float l, float t, float w, float h, TColor32 c)
{
    auto s = std::make_unique<TPrintFillShape>();
    s->SetDocBounds(l, t, w, h);
    s->Color = c;
    TPrintFillShape* p = s.get();
    page->ShapeAdd(std::move(s));
    return p;
}

QImage Canvas(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(kGrey);
    return img;
}

// Runs a band job of the page onto Img.
void Job(TdtpPage* page, QImage& img, const TRect& r, float res, int rot, bool m, bool f,
         bool toFile = true)
{
    QPainter p(&img);
    TdtpPrintCanvas canvas(&p);
    if (toFile)
        page->PrintToFile(canvas, r, res, rot, m, f);
    else
        page->Print(canvas, r, res, rot, m, f);
}

// The page image turned counter-clockwise by quarter turns, then mirrored and flipped: the
// net effect a placement must have.
QImage Transformed(const QImage& src, int rot, bool m, bool f)
{
    QImage img = src;
    for (int k = 0; k < rot; ++k) {
        QImage t(img.height(), img.width(), img.format());
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                t.setPixel(y, img.width() - 1 - x, img.pixel(x, y));
        img = t;
    }
    return img.mirrored(m, f);
}

int CountDiff(const QImage& a, const QImage& b)
{
    if (a.size() != b.size()) return -1;
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            n += a.pixel(x, y) != b.pixel(x, y);
    return n;
}

struct PagePrint : ::testing::Test
{
    void SetUp() override
    {
        d.SetDefaultPageWidth(40);
        d.SetDefaultPageHeight(20);
        page = d.CurrentPage();
        ASSERT_NE(page, nullptr);
    }
    TdtpDocument d;
    TdtpPage* page = nullptr;
};

// ---- placement ----------------------------------------------------------------------------

enum TCorner
{
    TL,
    TR,
    BL,
    BR
};

struct TPlacement
{
    int Rotation;
    bool Mirrored, Flipped;
    TCorner Corner; // where the page's top-left corner ends up
};

// Counter-clockwise turns take top-left to bottom-left, bottom-right, top-right; mirroring
// swaps left and right, flipping swaps top and bottom.
const TPlacement kPlacements[] = {
    {0, false, false, TL}, {0, true, false, TR}, {0, false, true, BL}, {0, true, true, BR},
    {1, false, false, BL}, {1, true, false, BR}, {1, false, true, TL}, {1, true, true, TR},
    {2, false, false, BR}, {2, true, false, BL}, {2, false, true, TR}, {2, true, true, TL},
    {3, false, false, TR}, {3, true, false, TL}, {3, false, true, BR}, {3, true, true, BL},
};

struct PagePlacement : PagePrint, ::testing::WithParamInterface<TPlacement>
{
};

TEST_P(PagePlacement, BandsLandWhereTheTurnMirrorAndFlipPutThem)
{
    const TPlacement c = GetParam();
    // A red block in the page's top-left corner, a blue bar along its top, a green dot low.
    AddFill(page, 0, 0, 8, 6, kRed);
    AddFill(page, 12, 0, 28, 2, kBlue);
    AddFill(page, 20, 14, 4, 4, kGreen);
    const bool quarter = c.Rotation % 2 == 1;
    // ARect 400 x 480 at (3, 4): upright the page is 400 x 200, turned 240 x 480.
    const TRect A{3, 4, 403, 484};
    const QSize fit = quarter ? QSize(480, 240) : QSize(400, 200);

    d.SetPrintBandBudget(int64_t(1) << 26);
    QImage ref = Canvas(fit.width(), fit.height());
    Job(page, ref, {0, 0, fit.width(), fit.height()}, 0, 0, false, false);
    ASSERT_EQ(page->LastPrintStatistics().Bands, 1);

    d.SetPrintBandBudget(16384); // several bands
    QImage img = Canvas(410, 490);
    Job(page, img, A, 0, c.Rotation, c.Mirrored, c.Flipped);
    EXPECT_GE(page->LastPrintStatistics().Bands, 4);

    const QImage moved = Transformed(ref, c.Rotation, c.Mirrored, c.Flipped);
    QImage expected = Canvas(410, 490);
    {
        QPainter p(&expected);
        p.drawImage(A.Left + (A.Width() - moved.width()) / 2,
                    A.Top + (A.Height() - moved.height()) / 2, moved);
    }
    EXPECT_EQ(CountDiff(img, expected), 0);

    // The red block sits in the expected corner of the printed area.
    int64_t sx = 0, sy = 0, n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixel(x, y) == kRed) sx += x, sy += y, ++n;
    ASSERT_GT(n, 0);
    const double cx = double(sx) / n - (A.Left + A.Right) / 2.0;
    const double cy = double(sy) / n - (A.Top + A.Bottom) / 2.0;
    const TCorner got = cy < 0 ? (cx < 0 ? TL : TR) : (cx < 0 ? BL : BR);
    EXPECT_EQ(got, c.Corner);
}

INSTANTIATE_TEST_SUITE_P(All16, PagePlacement, ::testing::ValuesIn(kPlacements));

TEST_F(PagePrint, WideTargetCentresWithTheOddPixelRight)
{
    AddFill(page, 0, 0, 40, 20, kRed); // the whole page
    QImage img = Canvas(121, 40);      // s = 2: the page is 80 x 40, margins 20 and 21
    Job(page, img, {0, 0, 121, 40}, 0, 0, false, false);
    EXPECT_EQ(img.pixel(19, 20), kGrey);
    EXPECT_EQ(img.pixel(20, 20), kRed);
    EXPECT_EQ(img.pixel(99, 20), kRed);
    EXPECT_EQ(img.pixel(100, 20), kGrey);
}

TEST_F(PagePrint, OtherRotationsDrawNothingButStillRenderAndReport)
{
    AddFill(page, 0, 0, 40, 20, kRed);
    int reports = 0;
    d.OnProgress = [&](TdtpDocument*, TdtpProgressType t, int32_t, int32_t, float) {
        reports += t == ptCreate;
    };
    QImage img = Canvas(400, 200);
    Job(page, img, {0, 0, 400, 200}, 0, 5, false, false);
    EXPECT_EQ(CountDiff(img, Canvas(400, 200)), 0);
    EXPECT_GT(page->LastPrintStatistics().Rendered, 0);
    EXPECT_EQ(page->LastPrintStatistics().Sent, 0);
    EXPECT_EQ(reports, page->LastPrintStatistics().Bands);
}

// ---- bands --------------------------------------------------------------------------------

TEST_F(PagePrint, SmallBandsTileThePageLikeOneBand)
{
    page->SetPageWidth(90);
    page->SetPageHeight(50);
    AddFill(page, 3.3f, 2.7f, 50.1f, 31.9f, kRed);
    AddFill(page, 45.05f, 10.3f, 40.3f, 35.55f, kBlue);
    AddFill(page, 10.1f, 30.3f, 0.33f, 15, kGreen);
    TPrintFillShape* turned = AddFill(page, 60.3f, 1.7f, 20.1f, 6.9f, kGreen);
    turned->DocRotate(17); // drawn through its cache
    for (const TRect& A : {TRect{0, 0, 901, 503}, TRect{5, 7, 906, 510}}) {
        for (bool withTurned : {false, true}) {
            turned->SetVisible(withTurned);
            d.SetPrintBandBudget(int64_t(1) << 26);
            QImage one = Canvas(920, 520);
            Job(page, one, A, 0, 0, false, false);
            ASSERT_EQ(page->LastPrintStatistics().Bands, 1);
            d.SetPrintBandBudget(16384);
            QImage many = Canvas(920, 520);
            Job(page, many, A, 0, 0, false, false);
            EXPECT_GE(page->LastPrintStatistics().Bands, 32);
            EXPECT_LE(page->LastPrintStatistics().LargestBand, 16384);
            if (!withTurned) {
                EXPECT_EQ(CountDiff(one, many), 0);
                continue;
            }
            // The cache sampler places antialiased edges slightly differently at other
            // offsets; the band grid itself must leave no trace: wherever one band shows a
            // pure colour, so do the small bands.
            int seams = 0;
            for (int y = 0; y < one.height(); ++y)
                for (int x = 0; x < one.width(); ++x) {
                    const QRgb c = one.pixel(x, y);
                    const bool pure = c == kRed || c == kBlue || c == kGreen || c == 0xFFFFFFFF;
                    seams += pure && many.pixel(x, y) != c;
                }
            EXPECT_EQ(seams, 0);
        }
    }
}

// A page drawn through a cache of its own (a translucent page) does not fill the band with its
// paper first: every band starts from the background, so small bands that reuse one bitmap
// print what one band prints.
TEST_F(PagePrint, ACachedPageStartsEveryBandFromTheBackground)
{
    page->SetPageWidth(90);
    page->SetPageHeight(50);
    AddFill(page, 3.3f, 2.7f, 40.1f, 41.9f, kRed);
    AddFill(page, 45.05f, 10.3f, 40.3f, 35.55f, kBlue);
    page->SetMasterAlpha(160);
    ASSERT_TRUE(page->GetMustCache());
    d.SetPrintBandBudget(int64_t(1) << 26);
    QImage one = Canvas(900, 500);
    Job(page, one, {0, 0, 900, 500}, 0, 0, false, false);
    ASSERT_EQ(page->LastPrintStatistics().Bands, 1);
    d.SetPrintBandBudget(16384);
    QImage many = Canvas(900, 500);
    Job(page, many, {0, 0, 900, 500}, 0, 0, false, false);
    EXPECT_GE(page->LastPrintStatistics().Bands, 32);
    EXPECT_EQ(CountDiff(one, many), 0);
    EXPECT_NE(one.pixel(100, 100), kRed) << "the translucent page shows the background";
}

TEST_F(PagePrint, StretchedBandsLeaveNoGaps)
{
    AddFill(page, -1, -1, 42, 22, kRed); // covers the whole page
    d.SetPrintBandBudget(16384);
    // Rendered at 20 px/mm onto 5 px/mm, and at 3 px/mm onto 5 px/mm.
    for (float res : {20.0f, 3.0f}) {
        QImage img = Canvas(210, 110);
        Job(page, img, {5, 5, 205, 105}, res, 0, false, false, false);
        if (res == 20.0f) {
            EXPECT_GE(page->LastPrintStatistics().Bands, 8);
        }
        int wrong = 0;
        for (int y = 0; y < 110; ++y)
            for (int x = 0; x < 210; ++x) {
                const bool inside = x >= 5 && x < 205 && y >= 5 && y < 105;
                wrong += img.pixel(x, y) != (inside ? kRed : kGrey);
            }
        EXPECT_EQ(wrong, 0) << res;
    }
}

TEST_F(PagePrint, FileBudgetSplitsIntoSixteenBandsWithProgressToOne)
{
    page->SetPageWidth(90);
    page->SetPageHeight(50);
    std::vector<std::tuple<int32_t, int32_t, float>> reports;
    d.OnProgress = [&](TdtpDocument*, TdtpProgressType t, int32_t c, int32_t n, float p) {
        if (t == ptCreate) reports.emplace_back(c, n, p);
    };
    QImage img = Canvas(900, 500);
    Job(page, img, {0, 0, 900, 500}, 0, 0, false, false);
    EXPECT_EQ(page->LastPrintStatistics().Budget, 50000);
    EXPECT_EQ(page->LastPrintStatistics().Bands, 16);
    ASSERT_EQ(reports.size(), 16u);
    for (size_t k = 0; k < 16; ++k) {
        EXPECT_EQ(std::get<1>(reports[k]), 450000);
        EXPECT_EQ(std::get<0>(reports[k]), int32_t(450000 * (k + 1) / 16));
        EXPECT_FLOAT_EQ(std::get<2>(reports[k]), float(k + 1) / 16);
    }
}

TEST_F(PagePrint, CachesPrintingBuildsGoAfterTheLastBandThatNeedsThem)
{
    // 16 bands of 225 x 125 pixels: the left half first, in it the upper half first, and so on.
    page->SetPageWidth(90);
    page->SetPageHeight(50);
    TPrintFillShape* first = AddFill(page, 3, 3, 10, 8, kRed); // band 0
    first->SetDocAngle(20);
    TPrintFillShape* last = AddFill(page, 70, 35, 10, 8, kBlue); // the last bands
    last->SetDocAngle(20);
    TPrintFillShape* shown = AddFill(page, 50, 5, 10, 8, kGreen);
    shown->SetDocAngle(20);
    // A cache the screen built stays: printing reuses it and leaves it to the screen.
    TDeviceContext screen;
    screen.DeviceType = dtScreen;
    screen.ActualDpm = screen.CacheDpm = 10;
    TBitmap32 view(900, 500);
    shown->PaintShapeTo(view, {0, 0, 90, 50}, screen, false);
    ASSERT_TRUE(shown->HasValidCache());

    std::vector<std::pair<bool, bool>> cachedAfterBand; // first, last
    d.OnProgress = [&](TdtpDocument*, TdtpProgressType t, int32_t, int32_t, float) {
        if (t == ptCreate) cachedAfterBand.emplace_back(first->HasCacheDIB(), last->HasCacheDIB());
    };
    QImage img = Canvas(900, 500);
    Job(page, img, {0, 0, 900, 500}, 0, 0, false, false);
    ASSERT_EQ(cachedAfterBand.size(), 16u);
    EXPECT_TRUE(cachedAfterBand[0].first) << "band 0 is its only band";
    for (size_t k = 1; k < 16; ++k)
        EXPECT_FALSE(cachedAfterBand[k].first) << "after band " << k;
    // Progress comes after a band is drawn and before its caches go.
    EXPECT_FALSE(cachedAfterBand[13].second) << "not built before its bands, 14 and 15";
    EXPECT_TRUE(cachedAfterBand[14].second);
    EXPECT_TRUE(cachedAfterBand[15].second);
    EXPECT_FALSE(first->HasCacheDIB());
    EXPECT_FALSE(last->HasCacheDIB());
    EXPECT_TRUE(shown->HasValidCache());
    // The shapes were drawn all the same.
    const TFloatPoint a = first->ShapeToParent({5, 4}), b = last->ShapeToParent({5, 4});
    EXPECT_EQ(img.pixel(int(a.X * 10), int(a.Y * 10)), kRed);
    EXPECT_EQ(img.pixel(int(b.X * 10), int(b.Y * 10)), kBlue);
}

TEST_F(PagePrint, A4ExportAt600DpiHoldsOnlyTheCachesItsStripsNeed)
{
    // Turned shapes of a class that needs its cache, 20 mm large: at 600 dpi each cache holds
    // about 0.9 MB, 36 MB for all 40 if they were kept for the whole export. A small band
    // budget makes strips of one band row (438 rows, 8.7 MB), so a shape spans several strips,
    // each its own band job.
    page->SetPageWidth(210);
    page->SetPageHeight(297);
    std::mt19937 rng(21);
    std::uniform_real_distribution<float> x(0, 190), y(0, 277);
    for (int i = 0; i < 40; ++i)
        AddFill(page, x(rng), y(rng), 20, 20, 0xFF000000u | rng())->SetDocAngle(float(5 + i));
    d.SetPrintBandBudget(250000);
    TBitmap32::ResetPeakPixelBytes();
    const int64_t before = TBitmap32::PixelBytesAlive();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    page->RenderToImageFile(dir.filePath("a4.png"), 600);
    const double peakMB = double(TBitmap32::PeakPixelBytes() - before) / (1 << 20);
    // A strip, a band and the caches of the shapes that reach the strip being rendered (about
    // ten at most here): 18 MB, where keeping every cache would take 45 MB.
    EXPECT_LT(peakMB, 27.0);
    EXPECT_GT(peakMB, 8.7 + 0.9) << "a strip and at least one cache";
    EXPECT_EQ(TBitmap32::PixelBytesAlive(), before) << "nothing stays behind";
    for (const auto& s : page->ShapeList())
        EXPECT_FALSE(s->HasCacheDIB());
    // The file shows every shape: each one's centre has its colour.
    QFile f(dir.filePath("a4.png"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    TBitmap32 img;
    DecodeImage(f.readAll(), img);
    ASSERT_EQ(img.Width(), 4961);
    int wrong = 0;
    for (const auto& s : page->ShapeList()) {
        const TFloatPoint c = s->ShapeToParent({10, 10});
        wrong += (img.Pixel(int(c.X * 600 / 25.4), int(c.Y * 600 / 25.4)) | 0xFF000000u) !=
                 static_cast<const TPrintFillShape&>(*s).Color;
    }
    EXPECT_LE(wrong, 12) << "shapes lie over each other, but most centres show their own";
}

TEST_F(PagePrint, A4ExportAt600DpiStaysFarBelowAPageOfPixels)
{
    // A card sheet at the default band budget: 300 shapes of 10 to 40 mm, a quarter of them
    // turned (and so cached at print resolution), some mirrored, flipped or translucent. The
    // page at 600 dpi is 4961 x 7016 pixels, 133 MiB; a painter drawing it whole holds that
    // much. The export holds a strip, a band and the caches of the shapes the strip reaches.
    page->SetPageWidth(210);
    page->SetPageHeight(297);
    std::mt19937 rng(600);
    std::uniform_real_distribution<float> x(0, 180), y(0, 267), size(10, 40);
    for (int i = 0; i < 300; ++i) {
        TPrintFillShape* s = AddFill(page, x(rng), y(rng), size(rng), size(rng) / 2,
                                     0xFF000000u | (rng() & 0xFFFFFF));
        if (i % 4 == 0) s->SetDocAngle(float(3 + i % 80));
        if (i % 7 == 0) s->SetMirrored(true);
        if (i % 11 == 0) s->SetFlipped(true);
        if (i % 5 == 0) s->SetMasterAlpha(160);
    }
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TBitmap32::ResetPeakPixelBytes();
    const int64_t before = TBitmap32::PixelBytesAlive();
    int64_t heapPeak = -1;
    {
        testutil::THeapPeak heap;
        page->RenderToImageFile(dir.filePath("sheet.png"), 600);
        heapPeak = heap.PeakBytes();
    }
    const double pageMB = 4961.0 * 7016 * 4 / (1 << 20);
    const double pixelMB = double(TBitmap32::PeakPixelBytes() - before) / (1 << 20);
    RecordProperty("pixelPeakMB", std::to_string(pixelMB));
    RecordProperty("heapPeakMB", std::to_string(double(heapPeak) / (1 << 20)));
    EXPECT_LT(pixelMB, pageMB / 3);
    EXPECT_EQ(TBitmap32::PixelBytesAlive(), before) << "nothing stays behind";
    if (testutil::THeapPeak::Available()) {
        // Everything the export allocates (bitmaps, the PNG encoder, the caches, Qt).
        EXPECT_LT(double(heapPeak) / (1 << 20), pageMB / 2);
        EXPECT_GT(double(heapPeak) / (1 << 20), pixelMB) << "the heap holds the pixels";
    }
    QFile f(dir.filePath("sheet.png"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    TImageInfo info = ReadImageInfo(f.readAll());
    EXPECT_EQ(info.Width, 4961);
    EXPECT_EQ(info.Height, 7016);
}

TEST_F(PagePrint, DegenerateJobsEndAndDrawNothing)
{
    AddFill(page, 0, 0, 40, 20, kRed);
    QImage img = Canvas(50, 50);
    Job(page, img, {10, 10, 10, 40}, 0, 0, false, false); // empty target
    Job(page, img, {10, 10, 40, 5}, 0, 1, false, false);  // negative height
    EXPECT_EQ(CountDiff(img, Canvas(50, 50)), 0);
    EXPECT_FALSE(d.IsPrinting());

    // A tiny target with a high resolution: the budget stays at its floor, bands stay few.
    Job(page, img, {0, 0, 2, 1}, 23.622047f, 0, false, false, false);
    EXPECT_GE(page->LastPrintStatistics().Budget, 16384);
    EXPECT_LE(page->LastPrintStatistics().Bands, 32);
    EXPECT_EQ(img.pixel(0, 0), kRed);

    page->SetPageWidth(0); // a page without width
    QImage none = Canvas(50, 50);
    Job(page, none, {0, 0, 50, 50}, 0, 0, false, false);
    EXPECT_EQ(CountDiff(none, Canvas(50, 50)), 0);
    EXPECT_EQ(page->LastPrintStatistics().Bands, 0);
    EXPECT_TRUE(page->GetThumbNail24Bit(160, 0).isNull());
    EXPECT_FALSE(d.IsPrinting());
}

TEST_F(PagePrint, OptimisedPrintingSendsOnlyBandsWithContent)
{
    d.SetPrintBandBudget(16384);
    d.SetOptimizedPrinting(true);
    QImage img = Canvas(400, 200);
    Job(page, img, {0, 0, 400, 200}, 0, 0, false, false, false);
    EXPECT_GT(page->LastPrintStatistics().Rendered, 1);
    EXPECT_EQ(page->LastPrintStatistics().Sent, 0) << "a blank page sends nothing";

    AddFill(page, 1, 1, 3, 3, kRed);
    img = Canvas(400, 200);
    Job(page, img, {0, 0, 400, 200}, 0, 0, false, false, false);
    const auto st = page->LastPrintStatistics();
    EXPECT_GE(st.Sent, 1);
    EXPECT_LT(st.Sent, st.Rendered);
    EXPECT_EQ(img.pixel(20, 20), kRed);
    EXPECT_EQ(img.pixel(300, 150), kGrey) << "blank bands are not drawn";
    d.SetOptimizedPrinting(false);
    Job(page, img, {0, 0, 400, 200}, 0, 0, false, false, false);
    EXPECT_EQ(page->LastPrintStatistics().Sent, st.Rendered);
    EXPECT_EQ(img.pixel(300, 150), 0xFFFFFFFFu);
}

TEST_F(PagePrint, AbortStopsSendingBetweenBandsButReportsEveryBand)
{
    AddFill(page, 0, 0, 40, 20, kRed);
    d.SetPrintBandBudget(16384);
    QImage img = Canvas(400, 200);
    QPainter p(&img);
    TdtpPrintCanvas canvas(&p);
    d.DoProgress(ptPrint, 1, 1, 0); // as the document's job sets count and total
    int reports = 0;
    d.OnProgress = [&](TdtpDocument*, TdtpProgressType t, int32_t, int32_t, float) {
        if (t == ptPrint && ++reports == 2) canvas.Abort();
    };
    page->Print(canvas, {0, 0, 400, 200}, 0, 0, false, false);
    p.end();
    EXPECT_EQ(page->LastPrintStatistics().Sent, 2);
    EXPECT_EQ(reports, page->LastPrintStatistics().Bands);
    EXPECT_GT(reports, 2);
}

TEST_F(PagePrint, SpoolingPrintersTakeLargeBands)
{
    QImage img = Canvas(400, 200);
    QPainter p(&img);
    TdtpPrintCanvas canvas(&p);
    // s = 10 px/mm: 120 s² (memory over speed) and 80 s² (speed over memory) floor at 16384.
    d.SetPerformance(dpMemoryOverSpeed);
    page->Print(canvas, {0, 0, 400, 200}, 0, 0, false, false);
    EXPECT_EQ(page->LastPrintStatistics().Budget, 16384);
    page->Print(canvas, {0, 0, 4000, 2000}, 1, 0, false, false); // s = 100
    EXPECT_EQ(page->LastPrintStatistics().Budget, 1200000);
    d.SetPerformance(dpSpeedOverMemory);
    page->Print(canvas, {0, 0, 4000, 2000}, 1, 0, false, false);
    EXPECT_EQ(page->LastPrintStatistics().Budget, 800000);
    for (const char* tech : {"PostScript", "pdf", "http://schemas.microsoft.com/xps/2005/06"}) {
        canvas.SetTechnology(tech);
        EXPECT_EQ(TdtpPage::IsPostScriptPrinter(canvas), QString(tech).toUpper());
        page->Print(canvas, {0, 0, 400, 200}, 0, 0, false, false);
        EXPECT_EQ(page->LastPrintStatistics().Budget, 2160000) << tech;
    }
    d.SetPrintBandBudget(100000); // the setting wins
    page->Print(canvas, {0, 0, 400, 200}, 0, 0, false, false);
    EXPECT_EQ(page->LastPrintStatistics().Budget, 100000);
    p.end();
}

TEST_F(PagePrint, ThumbnailIsWhiteTwentyFourBitOfThePageAspect)
{
    page->SetPageWidth(90);
    page->SetPageHeight(50);
    page->SetPageColor(0x00FFFF); // yellow paper
    AddFill(page, 0, 0, 45, 25, kRed);
    const QImage t = page->GetThumbNail24Bit(160, 0);
    ASSERT_FALSE(t.isNull());
    EXPECT_EQ(t.size(), QSize(160, 89));
    EXPECT_EQ(t.format(), QImage::Format_RGB888);
    EXPECT_EQ(t.pixel(20, 20), kRed);
    EXPECT_EQ(t.pixel(140, 70), 0xFFFFFF00u);
    EXPECT_TRUE(page->GetThumbNail24Bit(0, 10).isNull());
    EXPECT_FALSE(d.IsPrinting());
    EXPECT_EQ(page->DocAngle(), 0.0f);
}

// ---- rendering to image files -------------------------------------------------------------

TEST_F(PagePrint, RenderToImageAtTheChosenResolution)
{
    page->SetPageWidth(90);
    page->SetPageHeight(50);
    AddFill(page, 10, 10, 20, 5, kRed);
    d.SetRenderDPI(150);
    const QImage img = page->RenderToImage(254); // 10 px per mm
    EXPECT_EQ(img.size(), QSize(900, 500));
    EXPECT_EQ(img.pixel(101, 101), kRed);
    EXPECT_EQ(img.pixel(298, 148), kRed);
    EXPECT_EQ(img.pixel(99, 120), 0xFFFFFFFFu);
    EXPECT_EQ(img.pixel(301, 120), 0xFFFFFFFFu);
    EXPECT_FLOAT_EQ(d.RenderDPI(), 150) << "the render resolution is restored";
    EXPECT_THROW(page->RenderToImage(0), EDtpError);
    EXPECT_THROW(page->RenderToImage(1e9f), EDtpError);

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct TCase
    {
        const char* Name;
        TImageFileType Type;
        int Tolerance;
    };
    for (const TCase& c :
         {TCase{"p.png", TImageFileType::Png, 0}, TCase{"p.tif", TImageFileType::Tiff, 0},
          TCase{"p.bmp", TImageFileType::Bmp, 0}, TCase{"p.jpg", TImageFileType::Jpeg, 40}}) {
        const QString path = dir.filePath(c.Name);
        page->RenderToImageFile(path, 254);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << c.Name;
        const QByteArray bytes = f.readAll();
        EXPECT_EQ(SniffImageType(bytes), c.Type) << c.Name;
        TBitmap32 b;
        DecodeImage(bytes, b);
        ASSERT_EQ(b.Width(), 900) << c.Name;
        ASSERT_EQ(b.Height(), 500) << c.Name;
        int worst = 0;
        for (int y = 0; y < 500; y += 7)
            for (int x = 0; x < 900; x += 7) {
                const QRgb e = img.pixel(x, y), g = b.Pixel(x, y) | 0xFF000000u;
                worst = std::max({worst, std::abs(qRed(e) - qRed(g)),
                                  std::abs(qGreen(e) - qGreen(g)), std::abs(qBlue(e) - qBlue(g))});
            }
        EXPECT_LE(worst, c.Tolerance) << c.Name;
    }
    EXPECT_THROW(page->RenderToImageFile(dir.filePath("p.xyz"), 254), EDtpError);
}

TEST_F(PagePrint, ImageExportsStreamStripsThatJoinWithoutSeams)
{
    // A small band budget cuts the export into strips of a few rows; the file must equal the
    // whole-page rendering pixel for pixel, also where shapes and bands cross strip borders.
    page->SetPageWidth(90);
    page->SetPageHeight(50);
    AddFill(page, 3, 2, 80, 7, kRed);
    AddFill(page, 20, 5, 9, 40, 0xFF2080C0u)->SetDocAngle(33);
    d.SetPrintBandBudget(20000);
    const QImage whole = page->RenderToImage(127); // 450 x 250
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("strips.png");
    page->RenderToImageFile(path, 127);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    TBitmap32 b;
    DecodeImage(f.readAll(), b);
    ASSERT_EQ(b.Width(), 450);
    ASSERT_EQ(b.Height(), 250);
    int wrong = 0;
    for (int y = 0; y < 250; ++y)
        for (int x = 0; x < 450; ++x)
            wrong += (b.Pixel(x, y) | 0xFF000000u) != whole.pixel(x, y);
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(whole.pixel(45, 40), kRed);

    // Every format streams the same way: the file equals the whole rendering encoded at once,
    // with the resolution recorded.
    TBitmap32 all(450, 250);
    for (int y = 0; y < 250; ++y)
        for (int x = 0; x < 450; ++x)
            all.SetPixel(x, y, whole.pixel(x, y));
    TJpegWriteOptions o;
    o.Quality = 80;
    o.Dpi = 127;
    TPngWriteOptions po;
    po.Dpi = 127;
    po.Alpha = false; // the page is opaque: RGB, as Qt writes an opaque image
    TTiffWriteOptions to;
    to.Dpi = 127;
    struct TCase
    {
        const char* Name;
        QByteArray Expected;
    };
    for (const TCase& c :
         {TCase{"strips.png", EncodePng(all, po)}, TCase{"strips.jpg", EncodeJpeg(all, o)},
          TCase{"strips.tif", EncodeTiff(all, to)}, TCase{"strips.bmp", EncodeBmp(all, 24, 127)}}) {
        const QString file = dir.filePath(c.Name);
        page->RenderToImageFile(file, 127, 80);
        QFile in(file);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly)) << c.Name;
        EXPECT_EQ(in.readAll(), c.Expected) << c.Name;

        // A file that cannot be written raises and leaves nothing behind.
        const QString bad = dir.filePath(QString("no/such/folder/") + c.Name);
        EXPECT_THROW(page->RenderToImageFile(bad, 127), EDtpError) << c.Name;
        EXPECT_FALSE(QFile::exists(bad)) << c.Name;
    }
}

// ---- the document's print job on a recording printer ---------------------------------------

// Each sheet is an image of the whole paper; the painter's origin is the printable corner.
class TRecordingPrinter : public TdtpPrinter
{
public:
    TRecordingPrinter(int w, int h, int ox, int oy) : W(w), H(h), OX(ox), OY(oy) {}
    std::vector<QImage> Sheets;
    QStringList Calls;
    QPainter* Painter() const override { return FPainter; }
    void BeginDoc() override
    {
        Calls << "begin";
        Sheet();
    }
    void NewPage() override
    {
        Calls << "new";
        End();
        Sheet();
    }
    void EndDoc() override
    {
        Calls << "end";
        End();
    }
    ~TRecordingPrinter() override { End(); }
    int32_t PhysicalWidth() const override { return W; }
    int32_t PhysicalHeight() const override { return H; }
    int32_t PhysicalOffsetX() const override { return OX; }
    int32_t PhysicalOffsetY() const override { return OY; }

private:
    void Sheet()
    {
        Sheets.emplace_back(W, H, QImage::Format_RGB32);
        Sheets.back().fill(Qt::white);
        FPainter = new QPainter(&Sheets.back());
        FPainter->translate(OX, OY);
    }
    void End()
    {
        delete FPainter;
        FPainter = nullptr;
    }
    int W, H, OX, OY;
};

// Portrait A4 at 2 px per mm with a printable area 6 and 8 pixels in.
struct DocumentPrint : ::testing::Test
{
    void SetUp() override
    {
        d.SetPageCount(0);
        d.SetPrintBandBudget(int64_t(1) << 26);
        d.SetPrintQuality(pqDevice); // the sheet's own resolution: exact pixels
        d.SetPrinter(&printer);
    }
    TdtpPage* Add(float w, float h, TColor32 c)
    {
        auto p = std::make_unique<TdtpPage>();
        p->SetPageWidth(w);
        p->SetPageHeight(h);
        TdtpPage* page = p.get();
        d.PageAdd(std::move(p));
        AddFill(page, 0, 0, w / 4, h / 4, c); // marks the page's top-left corner
        return page;
    }
    TdtpDocument d;
    TRecordingPrinter printer{420, 594, 6, 8};
};

TEST_F(DocumentPrint, PagesAreFittedToTheSheetAndTurnedWhenLarger)
{
    Add(90, 50, kRed);   // turned: 594 / 90 > 420 / 90
    Add(50, 90, kBlue);  // upright
    Add(60, 60, kGreen); // equal scales: upright
    d.Print();
    EXPECT_EQ(printer.Calls, QStringList({"begin", "new", "new", "end"}));
    ASSERT_EQ(printer.Sheets.size(), 3u);
    // Turned 90 x 50 at 6.6 px/mm: 330 x 594 centred (45 px margins), its top-left corner at
    // the sheet's lower left.
    const QImage& s0 = printer.Sheets[0];
    EXPECT_EQ(s0.pixel(44, 300), 0xFFFFFFFFu);
    EXPECT_EQ(s0.pixel(45 + 20, 594 - 20), kRed);
    EXPECT_EQ(s0.pixel(45 + 20, 20), 0xFFFFFFFFu);
    EXPECT_EQ(s0.pixel(375 - 20, 594 - 20), 0xFFFFFFFFu);
    const QImage& s1 = printer.Sheets[1];
    EXPECT_EQ(s1.pixel(45 + 20, 20), kBlue);
    EXPECT_EQ(s1.pixel(45 + 20, 594 - 20), 0xFFFFFFFFu);
    const QImage& s2 = printer.Sheets[2]; // 420 x 420 centred vertically: 87 px margins
    EXPECT_EQ(s2.pixel(20, 87 + 20), kGreen);
    EXPECT_EQ(s2.pixel(20, 86), 0xFFFFFFFFu);
    EXPECT_FALSE(d.IsPrinting());
}

TEST_F(DocumentPrint, ProgressOfTwoPages)
{
    Add(90, 50, kRed);
    Add(90, 50, kBlue);
    std::vector<std::tuple<int32_t, int32_t, float>> got;
    bool printingSeen = false;
    d.OnProgress = [&](TdtpDocument* doc, TdtpProgressType t, int32_t c, int32_t n, float p) {
        EXPECT_EQ(t, ptPrint);
        got.emplace_back(c, n, p);
        printingSeen |= doc->IsPrinting();
    };
    d.Print();
    // The job's own reports, with each page's one band reporting its end in between.
    const std::vector<std::tuple<int32_t, int32_t, float>> want = {
        {0, 2, 0}, {1, 2, 0}, {1, 2, 0.5f}, {1, 2, 0.5f}, {2, 2, 0.5f}, {2, 2, 1}, {2, 2, 100}};
    EXPECT_EQ(got, want);
    EXPECT_TRUE(printingSeen);
}

TEST_F(DocumentPrint, EmptyDocumentOpensAndClosesAnEmptyJob)
{
    std::vector<std::tuple<int32_t, int32_t, float>> got;
    d.OnProgress = [&](TdtpDocument*, TdtpProgressType, int32_t c, int32_t n, float p) {
        got.emplace_back(c, n, p);
    };
    d.Print();
    EXPECT_EQ(printer.Calls, QStringList({"begin", "end"}));
    const std::vector<std::tuple<int32_t, int32_t, float>> want = {{0, 0, 0}, {0, 0, 100}};
    EXPECT_EQ(got, want);
}

TEST_F(DocumentPrint, RangesAndSelectionsPrintTheListedPagesInOrder)
{
    Add(50, 90, kRed);
    Add(50, 90, kBlue);
    Add(50, 90, kGreen);
    const QPoint mark(45 + 20, 20);
    struct TCase
    {
        std::vector<int32_t> List;
        std::vector<QRgb> Colours;
    };
    for (const TCase& c : {TCase{{0, 1, 2}, {kRed, kBlue, kGreen}}, TCase{{2, 0}, {kGreen, kRed}},
                           TCase{{1, 7, -1, 1}, {kBlue, kBlue}}, TCase{{2, 3, 4}, {kGreen}}}) {
        printer.Sheets.clear();
        printer.Calls.clear();
        d.PrintSelection(c.List);
        ASSERT_EQ(printer.Sheets.size(), c.Colours.size());
        for (size_t k = 0; k < c.Colours.size(); ++k)
            EXPECT_EQ(printer.Sheets[k].pixel(mark), c.Colours[k]) << k;
    }
    printer.Sheets.clear();
    d.Print(1, 2);
    ASSERT_EQ(printer.Sheets.size(), 2u);
    EXPECT_EQ(printer.Sheets[0].pixel(mark), kBlue);
    printer.Sheets.clear();
    d.Print(2);
    ASSERT_EQ(printer.Sheets.size(), 1u);
    EXPECT_EQ(printer.Sheets[0].pixel(mark), kGreen);
}

TEST_F(DocumentPrint, AbortEndsTheJobWithoutFurtherSheets)
{
    Add(90, 50, kRed);
    Add(90, 50, kBlue);
    Add(90, 50, kGreen);
    d.SetPrintBandBudget(16384);
    int bandReports = 0;
    d.OnProgress = [&](TdtpDocument*, TdtpProgressType, int32_t c, int32_t, float p) {
        if (c == 1 && p > 0 && p < 1 && ++bandReports == 3) printer.Abort();
    };
    d.Print();
    EXPECT_EQ(printer.Calls, QStringList({"begin"}));
    EXPECT_EQ(printer.Sheets.size(), 1u);
    EXPECT_EQ(d.Pages(0)->LastPrintStatistics().Sent, 3);
    EXPECT_GT(d.Pages(0)->LastPrintStatistics().Bands, 3);
    EXPECT_EQ(d.Pages(1)->LastPrintStatistics().Bands, 0) << "later pages are not printed";
}

TEST_F(DocumentPrint, RefusedWhileWorkingAndWithoutPrinter)
{
    Add(90, 50, kRed);
    d.BeginWorking(0);
    try {
        d.Print();
        ADD_FAILURE() << "no error";
    } catch (const EDtpError& e) {
        EXPECT_EQ(e.Message(), "Threading error (working already)");
    }
    d.EndWorking();
    EXPECT_TRUE(printer.Calls.isEmpty());
    d.SetPrinter(nullptr);
    EXPECT_THROW(d.Print(), EDtpError);
}

TEST(PrintQuality, ResolutionsAndCaptions)
{
    TdtpDocument d;
    EXPECT_EQ(d.PrintQuality(), pqLow);
    const std::tuple<TPrintQualityType, float, const char*> rows[] = {
        {pqLow, 150 / 25.4f, "Low print quality (150 DPI)"},
        {pqMedium, 300 / 25.4f, "Medium print quality (300 DPI)"},
        {pqHigh, 600 / 25.4f, "High print quality (600 DPI)"},
        {pqDevice, 0, "Device print quality (best possible DPI)"}};
    for (const auto& [q, dpm, caption] : rows) {
        d.SetPrintQuality(q);
        EXPECT_FLOAT_EQ(d.PrinterDpm(), dpm);
        EXPECT_EQ(TdtpDocument::PrintQualityCaption(q), caption);
    }
}

} // namespace

// Printing documents through Qt's printer into PDF files: page count, page size and where the
// shapes land, checked on the pages rasterised by pdftoppm.
#include "Polygon32.h"
#include "engine/model/dtpDocument.h"
#include "engine/model/dtpPage.h"
#include "engine/model/dtpShape.h"
#include "engine/print/dtpQtPrinter.h"

#include <QDir>
#include <QImage>
#include <QPrinter>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace plakora;

namespace {

constexpr TColor32 kRed = 0xFFFF0000, kBlue = 0xFF0000FF, kGreen = 0xFF00FF00;

class TPdfFillShape : public TdtpShape
{
    DTP_SHAPE_CLASS(TPdfFillShape)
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
DTP_IMPLEMENT_SHAPE_CLASS(TPdfFillShape)

// A page whose top-left quarter (in each direction) is filled with Colour.
void AddPage(TdtpDocument& d, float w, float h, TColor32 colour)
{
    auto p = std::make_unique<TdtpPage>();
    p->SetPageWidth(w);
    p->SetPageHeight(h);
    auto s = std::make_unique<TPdfFillShape>();
    s->SetDocBounds(0, 0, w / 4, h / 4);
    s->Color = colour;
    p->ShapeAdd(std::move(s));
    d.PageAdd(std::move(p));
}

// The PDF's pages rasterised at 50 dpi.
std::vector<QImage> Rasterise(const QString& pdf, const QString& prefix)
{
    QProcess proc;
    proc.start(QStringLiteral("pdftoppm"),
               {QStringLiteral("-r"), QStringLiteral("50"), QStringLiteral("-png"), pdf, prefix});
    if (!proc.waitForFinished(60000) || proc.exitCode() != 0) return {};
    QDir dir = QFileInfo(prefix).dir();
    QStringList files =
        dir.entryList({QFileInfo(prefix).fileName() + "-*.png"}, QDir::Files, QDir::Name);
    std::vector<QImage> pages;
    for (const QString& f : files)
        pages.push_back(QImage(dir.filePath(f)).convertToFormat(QImage::Format_RGB32));
    return pages;
}

// Pixel of a point given in millimetres on a 50 dpi raster.
QRgb At(const QImage& img, double xmm, double ymm)
{
    return img.pixel(int(xmm / 25.4 * 50), int(ymm / 25.4 * 50));
}

bool Near(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) < 40 && std::abs(qGreen(a) - qGreen(b)) < 40 &&
           std::abs(qBlue(a) - qBlue(b)) < 40;
}

struct PdfPrint : ::testing::Test
{
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        pdf = dir.filePath("out.pdf");
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        printer.setResolution(300);
        printer.setPageSize(QPageSize(QPageSize::A4));
        printer.setPageOrientation(QPageLayout::Portrait);
        printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
        d.SetPageCount(0);
        d.SetPrinter(&port);
    }
    std::vector<QImage> Finish(const char* name) { return Rasterise(pdf, dir.filePath(name)); }
    QTemporaryDir dir;
    QString pdf;
    QPrinter printer{QPrinter::HighResolution};
    TdtpQtPrinter port{printer};
    TdtpDocument d;
};

const QRgb kWhite = 0xFFFFFFFF;

TEST_F(PdfPrint, PagesTurnedAndFittedOnA4)
{
    AddPage(d, 90, 50, kRed);  // turned: 297 / 90 mm per page mm against 210 / 90
    AddPage(d, 50, 90, kBlue); // upright
    d.SetPrintQuality(pqMedium);
    EXPECT_NEAR(port.PhysicalWidth(), 2480, 1); // A4 at 300 dpi
    EXPECT_EQ(port.PhysicalOffsetX(), 0);
    d.Print();
    const auto pages = Finish("a");
    ASSERT_EQ(pages.size(), 2u);
    for (const QImage& p : pages) {
        EXPECT_NEAR(p.width(), 210 / 25.4 * 50, 1.5);
        EXPECT_NEAR(p.height(), 297 / 25.4 * 50, 1.5);
    }
    // The 90 x 50 page at 3.3 sheet mm per page mm fills 165 x 297 mm from x = 22.5 mm, turned
    // counter-clockwise: its top-left quarter lies at the lower left.
    EXPECT_TRUE(Near(At(pages[0], 22.5 + 20, 297 - 30), kRed));
    EXPECT_TRUE(Near(At(pages[0], 22.5 + 20, 30), kWhite));
    EXPECT_TRUE(Near(At(pages[0], 187.5 - 20, 297 - 30), kWhite));
    EXPECT_TRUE(Near(At(pages[0], 10, 150), kWhite));
    // The 50 x 90 page upright: its top-left quarter at the upper left of the same area.
    EXPECT_TRUE(Near(At(pages[1], 22.5 + 20, 30), kBlue));
    EXPECT_TRUE(Near(At(pages[1], 22.5 + 20, 297 - 30), kWhite));
}

TEST_F(PdfPrint, RangeAndSelection)
{
    AddPage(d, 50, 90, kRed);
    AddPage(d, 50, 90, kBlue);
    AddPage(d, 50, 90, kGreen);
    d.PrintSelection({2, 9, 0});
    const auto pages = Finish("s");
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_TRUE(Near(At(pages[0], 42.5, 30), kGreen));
    EXPECT_TRUE(Near(At(pages[1], 42.5, 30), kRed));
}

TEST_F(PdfPrint, RangeOfPages)
{
    AddPage(d, 50, 90, kRed);
    AddPage(d, 50, 90, kBlue);
    AddPage(d, 50, 90, kGreen);
    d.Print(1, 2);
    const auto pages = Finish("r");
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_TRUE(Near(At(pages[0], 42.5, 30), kBlue));
    EXPECT_TRUE(Near(At(pages[1], 42.5, 30), kGreen));
}

TEST_F(PdfPrint, AbortDuringTheFirstPageStopsTheJob)
{
    AddPage(d, 90, 50, kRed);
    AddPage(d, 90, 50, kBlue);
    d.SetPrintBandBudget(16384);
    int reports = 0;
    d.OnProgress = [&](TdtpDocument*, TdtpProgressType t, int32_t c, int32_t, float p) {
        EXPECT_EQ(t, ptPrint);
        if (c == 1 && p > 0 && ++reports == 2) port.Abort();
    };
    d.Print();
    EXPECT_TRUE(port.Aborted());
    EXPECT_EQ(d.Pages(0)->LastPrintStatistics().Sent, 2);
    EXPECT_GT(d.Pages(0)->LastPrintStatistics().Bands, 2);
    EXPECT_EQ(d.Pages(1)->LastPrintStatistics().Bands, 0);
    EXPECT_FALSE(d.IsPrinting());
}

TEST_F(PdfPrint, TechnologyGivesLargeBands)
{
    EXPECT_EQ(TdtpPage::IsPostScriptPrinter(port), "PDF");
    AddPage(d, 90, 50, kRed);
    d.SetPrintQuality(pqHigh);
    d.Print();
    EXPECT_EQ(d.Pages(0)->LastPrintStatistics().Budget, 2160000);
    EXPECT_EQ(d.Pages(0)->LastPrintStatistics().Bands, 2); // 2126 x 1181 render pixels
    EXPECT_EQ(Finish("t").size(), 1u);
}

} // namespace

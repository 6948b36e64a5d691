// Printing and exporting sheets: the layout record's paper on a QPrinter, printing to PDF
// (page count, MediaBox, every card's trim box of real card sheets against card-sheets.csv),
// page ranges, and the export's size rule and refusals.
#include "PreviewFixture.h"

#include "engine/model/dtpError.h"
#include "output/SheetPrint.h"

#include <QPageLayout>
#include <QPrinter>

#include <gtest/gtest.h>

using namespace plakora;
using namespace plakora::test;

namespace {

// A filled preview of the card on the record's sheets.
struct TFilled
{
    std::unique_ptr<TdtpDocument> card;
    std::unique_ptr<TdtpDocument> copy;
    TdtpDocument preview;
    TSheetLayout front;

    TFilled(const TPreviewLayoutRecord& Record, float W, float H, bool Back)
        : TFilled(Record, QuarterCard(W, H, Back), Back)
    {
    }
    TFilled(const TPreviewLayoutRecord& Record, std::unique_ptr<TdtpDocument> Card, bool Back)
    {
        card = std::move(Card);
        copy = CreatePrintCopy(*card);
        SetUpPreviewDocument(preview);
        preview.SetPageCount(Back ? 2 : 1);
        front = ComputeSheetLayout(LayoutInputOf(Record, *card, 0, false));
        SizeSheets(preview, front);
        if (Back)
            FillSheetCards(preview, *copy, 1,
                           ComputeSheetLayout(LayoutInputOf(Record, *card, 0, true)));
        FillSheetCards(preview, *copy, 0, front);
    }
};

void PdfPrinter(QPrinter& P, const QString& File, int Dpi)
{
    P.setOutputFormat(QPrinter::PdfFormat);
    P.setOutputFileName(File);
    P.setResolution(Dpi);
}

// A card of W x H millimetres holding a black box 1 mm inside its edges: the box's edges, found
// to a fraction of a pixel from the grey of the pixels they cross, tell where the card printed.
std::unique_ptr<TdtpDocument> InsetBoxCard(float W, float H)
{
    RegisterCardClasses();
    auto d = std::make_unique<TdtpDocument>();
    d->SetDefaultPageWidth(W);
    d->SetDefaultPageHeight(H);
    d->SetPageCount(2);
    AddRect(*d->Pages(0), 1, 1, W - 2, H - 2, 0x000000);
    return d;
}

// Where a light-to-dark (Rising) or dark-to-light edge lies along a line of grey pixels, in
// pixels from the line's first pixel: the line is light at one end and dark at the other, so
// the darkness summed over it is the length of its dark part.
double EdgeAlong(const std::vector<int>& Grey, bool Rising)
{
    double dark = 0;
    for (int g : Grey)
        dark += 1.0 - g / 255.0;
    return Rising ? double(Grey.size()) - dark : dark;
}

// A card of W x H millimetres that is only its full-card background "tlo" in one colour.
std::unique_ptr<TdtpDocument> BackgroundCard(float W, float H, uint32_t Color)
{
    RegisterCardClasses();
    auto d = std::make_unique<TdtpDocument>();
    d->SetDefaultPageWidth(W);
    d->SetDefaultPageHeight(H);
    d->SetPageCount(2);
    AddRect(*d->Pages(0), 0, 0, W, H, Color);
    TdtpShape* tlo = d->Pages(0)->GetShape(0);
    tlo->SetName(QStringLiteral("tlo"));
    tlo->SetAllowMove(false);
    return d;
}

std::vector<int> Row(const QImage& Img, int Y)
{
    std::vector<int> v;
    for (int x = 0; x < Img.width(); ++x)
        v.push_back(qGray(Img.pixel(x, Y)));
    return v;
}

std::vector<int> Column(const QImage& Img, int X)
{
    std::vector<int> v;
    for (int y = 0; y < Img.height(); ++y)
        v.push_back(qGray(Img.pixel(X, y)));
    return v;
}

} // namespace

TEST(SheetPrinterSetup, MapsPaperOrientationAndCopies)
{
    struct Row
    {
        const char* paper;
        bool landscape;
        double w4, h3;
        QPageSize::PageSizeId id;
        double w, h;
        bool outLandscape;
    };
    const Row rows[] = {
        {"A4", false, 0, 0, QPageSize::A4, 210, 297, false},
        {"A3", true, 0, 0, QPageSize::A3, 297, 420, true},
        {"Letter", false, 0, 0, QPageSize::Letter, 215.9, 279.4, false},
        {"A5", false, 0, 0, QPageSize::A5, 148, 210, false},
        {"SRA3", true, 0, 0, QPageSize::Custom, 320, 450, true},
        {"SRA3+", false, 0, 0, QPageSize::Custom, 330, 480, false},
        // A "Single" sheet wider than high prints as its portrait size turned once.
        {"Single", false, 90.4, 49.6, QPageSize::Custom, 50, 90, true},
        {"Single", true, 90, 50, QPageSize::Custom, 50, 90, false},
        {"unknown", false, 100, 200, QPageSize::Custom, 100, 200, false},
    };
    for (const Row& r : rows) {
        TPreviewLayoutRecord rec;
        rec.Paper = QString::fromLatin1(r.paper);
        rec.Landscape = r.landscape;
        rec.Width4 = r.w4;
        rec.Height3 = r.h3;
        const TSheetPrinterSetup s = SheetPrinterSetup(rec, 3);
        EXPECT_EQ(s.sizeId, r.id) << r.paper;
        EXPECT_DOUBLE_EQ(s.widthMm, r.w) << r.paper;
        EXPECT_DOUBLE_EQ(s.heightMm, r.h) << r.paper;
        EXPECT_EQ(s.landscape, r.outLandscape) << r.paper;
        EXPECT_EQ(s.copies, 3);
        QPrinter p;
        p.setOutputFormat(QPrinter::PdfFormat);
        ApplySheetPrinterSetup(p, s);
        const QSizeF full = p.pageLayout().fullRect(QPageLayout::Millimeter).size();
        EXPECT_NEAR(std::min(full.width(), full.height()), r.w, 0.5) << r.paper;
        EXPECT_NEAR(std::max(full.width(), full.height()), r.h, 0.5) << r.paper;
        EXPECT_EQ(full.width() > full.height(), r.outLandscape) << r.paper;
        EXPECT_EQ(p.copyCount(), 3);
    }
    TPreviewLayoutRecord rec;
    EXPECT_EQ(SheetPrinterSetup(rec, 0).copies, 1);
    EXPECT_EQ(SheetPrinterSetup(rec, 1000).copies, 100);
}

TEST(SheetPrint, PrinterMarginsAreMillimetresPerAxis)
{
    QPrinter p;
    p.setOutputFormat(QPrinter::PdfFormat);
    p.setResolution(300);
    p.setPageSize(QPageSize(QPageSize::A4));
    p.setPageMargins(QMarginsF(5, 7, 9, 11), QPageLayout::Millimeter);
    const TSheetMargins m = PrinterMarginsMm(p);
    EXPECT_NEAR(m.left, 5, 0.2);
    EXPECT_NEAR(m.top, 7, 0.2);
    EXPECT_NEAR(m.right, 9, 0.2);
    EXPECT_NEAR(m.bottom, 11, 0.2);
}

TEST(SheetPrint, CardTrimBoxesOfRealSheetsLandWhereTheCsvSays)
{
    if (!PopplerThere()) GTEST_SKIP() << "poppler-utils not installed";
    for (const TCsvSheet& sheet : {Avery5371, Zweckform32010}) {
        SCOPED_TRACE(sheet.name);
        const TPreviewLayoutRecord rec = RecordOf(sheet);
        TFilled f(rec, float(sheet.cardW), float(sheet.cardH), false);
        ASSERT_TRUE(f.front.ok);
        ASSERT_EQ(f.front.SlotCount(), 10);
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("sheet.pdf"));
        QPrinter printer(QPrinter::HighResolution);
        PdfPrinter(printer, pdf, 254);
        ApplySheetPrinterSetup(printer, SheetPrinterSetup(rec, 1));
        PrintSheets(f.preview, printer, 0, 1, QString());
        const QString info = PdfInfo(pdf);
        EXPECT_EQ(PdfPageCount(info), 1);
        const QSizeF pts = PdfPageSize(info);
        EXPECT_NEAR(pts.width(), f.front.sheetWidthMm / 25.4 * 72, 1.0);
        EXPECT_NEAR(pts.height(), f.front.sheetHeightMm / 25.4 * 72, 1.0);
        const int dpi = 254; // 10 pixels per millimetre
        const QImage img = PdfPageImage(pdf, 1, dpi, dir);
        ASSERT_FALSE(img.isNull());
        const double ppm = dpi / 25.4;
        auto px = [&](double Mm) { return int(std::floor(Mm * ppm)); };
        for (int row = 0; row < sheet.down; ++row)
            for (int col = 0; col < sheet.across; ++col) {
                SCOPED_TRACE(testing::Message() << "card " << row << "," << col);
                const double l = sheet.left + col * sheet.pitchX;
                const double t = sheet.top + row * sheet.pitchY;
                const double r = l + sheet.cardW, b = t + sheet.cardH;
                const int yUpper = px(t + sheet.cardH / 4), xLeft = px(l + sheet.cardW / 4);
                // Each edge is where the card's own quarter colour begins or ends.
                double left = -1, right = -1, top = -1, bottom = -1;
                for (int x = px(l - 1); x <= px(l + 1) && left < 0; ++x)
                    if (Near(img.pixel(x, yUpper), TopLeftColor)) left = x / ppm;
                for (int x = px(r + 1); x >= px(r - 1) && right < 0; --x)
                    if (Near(img.pixel(x, yUpper), TopRightColor)) right = (x + 1) / ppm;
                for (int y = px(t - 1); y <= px(t + 1) && top < 0; ++y)
                    if (Near(img.pixel(xLeft, y), TopLeftColor)) top = y / ppm;
                for (int y = px(b + 1); y >= px(b - 1) && bottom < 0; --y)
                    if (Near(img.pixel(xLeft, y), BottomLeftColor)) bottom = (y + 1) / ppm;
                EXPECT_NEAR(left, l, 0.2);
                EXPECT_NEAR(right, r, 0.2);
                EXPECT_NEAR(top, t, 0.2);
                EXPECT_NEAR(bottom, b, 0.2);
            }
    }
}

TEST(SheetPrint, A4AndA3SheetsPrintAtActualSizeFromThePaperCorner)
{
    if (!PopplerThere()) GTEST_SKIP() << "poppler-utils not installed";
    // Four cards in the corners of each sheet, so that the far ones show any scale.
    struct Case
    {
        const char* paper;
        double w, h;
    };
    for (const Case& c : {Case{"A4", 210, 297}, Case{"A3", 297, 420}}) {
        SCOPED_TRACE(c.paper);
        TPreviewLayoutRecord rec;
        rec.Paper = QString::fromLatin1(c.paper);
        rec.MLeft = rec.BLeft = Units(9.3);
        rec.MTop = rec.BTop = Units(10.7);
        rec.GX = Units(c.w - 2 * 9.3 - 180);
        rec.GY = Units(c.h - 2 * 10.7 - 100);
        rec.NumAcross = rec.NumDown = 2;
        TFilled f(rec, InsetBoxCard(90, 50), false);
        ASSERT_TRUE(f.front.ok);
        ASSERT_EQ(f.front.SlotCount(), 4);
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("sheet.pdf"));
        const int dpi = 600;
        QPrinter printer(QPrinter::HighResolution);
        PdfPrinter(printer, pdf, dpi);
        ApplySheetPrinterSetup(printer, SheetPrinterSetup(rec, 1));
        PrintSheets(f.preview, printer, 0, 1, QString());
        const double ppm = dpi / 25.4;
        const int n = 40; // pixels of an area around a corner of a box
        for (const TSheetSlot& s : f.front.sheetSlots) {
            SCOPED_TRACE(s.k);
            const double l = s.trimMm.left + 1, t = s.trimMm.top + 1;
            const double r = l + s.trimMm.width - 2, b = t + s.trimMm.height - 2;
            // The top left corner: a row and a column through the box near it.
            const int x0 = int(std::floor(l * ppm)) - n / 2, y0 = int(std::floor(t * ppm)) - n / 2;
            const QImage tl = PdfPageArea(pdf, 1, dpi, x0, y0, n, n, dir);
            ASSERT_EQ(tl.size(), QSize(n, n));
            EXPECT_NEAR((x0 + EdgeAlong(Row(tl, n - 5), true)) / ppm, l, 0.02);
            EXPECT_NEAR((y0 + EdgeAlong(Column(tl, n - 5), true)) / ppm, t, 0.02);
            const int x1 = int(std::floor(r * ppm)) - n / 2, y1 = int(std::floor(b * ppm)) - n / 2;
            const QImage br = PdfPageArea(pdf, 1, dpi, x1, y1, n, n, dir);
            ASSERT_EQ(br.size(), QSize(n, n));
            EXPECT_NEAR((x1 + EdgeAlong(Row(br, 5), false)) / ppm, r, 0.02);
            EXPECT_NEAR((y1 + EdgeAlong(Column(br, 5), false)) / ppm, b, 0.02);
        }
    }
}

TEST(SheetPrint, TouchingCardsTileTheSheetWithoutLightSeams)
{
    if (!PopplerThere()) GTEST_SKIP() << "poppler-utils not installed";
    // Gap-free stock: 2 x 5 cards whose edges fall inside pixels, a row of four whose third
    // edge, 3 + 3 x 31.35 mm, lies on half a pixel at 10 pixels per mm, where a slot's far edge
    // and its neighbour's place, each worked out on its own, round to different pixels, and
    // Avery 5371 (US Letter), whose middle edge at 107.95 mm lies on half a pixel at 150 dpi.
    struct Case
    {
        float w, h;
        double left, top;
        int across, down;
        std::vector<int> dpis;
        const char* paper; // "Single": the block and its margins
    };
    const Case cases[] = {{40.13f, 21.37f, 3.07, 2.93, 2, 5, {150, 600}, "Single"},
                          {31.35f, 20.0f, 3.0, 3.0, 4, 1, {254}, "Single"},
                          {88.9f, 50.8f, 19.05, 12.7, 2, 5, {150, 300, 600}, "Letter"}};
    // The card filled edge to edge: by its background, by a plain rectangle of its size, by
    // its page colour.
    enum TFill
    {
        fBackground,
        fRectangle,
        fPageColor
    };
    const uint32_t color = 0x805020; // $BBGGRR
    const int grey = qGray(0x20, 0x50, 0x80);
    for (const Case& c : cases)
        for (TFill fill : {fBackground, fRectangle, fPageColor}) {
            SCOPED_TRACE(testing::Message() << c.w << " x " << c.h << " fill " << int(fill));
            TPreviewLayoutRecord rec;
            rec.Paper = QString::fromLatin1(c.paper);
            rec.Width4 = 2 * c.left + c.across * c.w;
            rec.Height3 = 2 * c.top + c.down * c.h;
            rec.MLeft = rec.BLeft = Units(c.left);
            rec.MTop = rec.BTop = Units(c.top);
            rec.NumAcross = c.across;
            rec.NumDown = c.down;
            std::unique_ptr<TdtpDocument> card = BackgroundCard(c.w, c.h, color);
            if (fill == fRectangle) {
                card->Pages(0)->GetShape(0)->SetName(QString());
            } else if (fill == fPageColor) {
                card->Pages(0)->ShapeDelete(0);
                card->Pages(0)->SetPageColor(TColor(color));
                card->SetDefaultPageColor(TColor(color));
            }
            TFilled f(rec, std::move(card), false);
            ASSERT_TRUE(f.front.ok);
            ASSERT_EQ(f.front.SlotCount(), c.across * c.down);
            // Every card where its slot is.
            for (const TSheetSlot& s : f.front.sheetSlots) {
                const TdtpPage* slot = SlotShape(*f.preview.Pages(0), s.k);
                ASSERT_NE(slot, nullptr);
                EXPECT_NEAR(slot->DocLeft(), s.xMm, 0.02) << s.k;
                EXPECT_NEAR(slot->DocTop(), s.yMm, 0.02) << s.k;
            }
            for (int dpi : c.dpis) {
                SCOPED_TRACE(dpi);
                QTemporaryDir dir;
                const QString pdf = dir.filePath(QStringLiteral("sheet.pdf"));
                QPrinter printer(QPrinter::HighResolution);
                PdfPrinter(printer, pdf, dpi);
                ApplySheetPrinterSetup(printer, SheetPrinterSetup(rec, 1));
                PrintSheets(f.preview, printer, 0, 1, QString());
                // The block less half a millimetre at its outer edges: every pixel, on the
                // seams as well, is of the card's colour (in grey: a lighter pixel is a seam).
                const double ppm = dpi / 25.4;
                const int x0 = int(std::ceil((c.left + 0.5) * ppm));
                const int y0 = int(std::ceil((c.top + 0.5) * ppm));
                const int x1 = int((c.left + c.across * c.w - 0.5) * ppm);
                const int y1 = int((c.top + c.down * c.h - 0.5) * ppm);
                const QImage block = PdfPageArea(pdf, 1, dpi, x0, y0, x1 - x0, y1 - y0, dir);
                ASSERT_EQ(block.size(), QSize(x1 - x0, y1 - y0));
                int lighter = 0, lightest = 0;
                for (int y = 0; y < block.height(); ++y)
                    for (int x = 0; x < block.width(); ++x) {
                        const int g = qGray(block.pixel(x, y));
                        if (g > grey + 2) ++lighter;
                        lightest = std::max(lightest, g);
                    }
                EXPECT_EQ(lighter, 0) << "lightest " << lightest << " against " << grey;
            }
        }
}

TEST(SheetPrint, TwoSidedSheetsPrintAllPagesOrARange)
{
    if (!PopplerThere()) GTEST_SKIP() << "poppler-utils not installed";
    TPreviewLayoutRecord rec;
    rec.Paper = QStringLiteral("A4");
    rec.MLeft = rec.BLeft = Units(15);
    rec.MTop = rec.BTop = Units(20);
    TFilled f(rec, 90, 50, true);
    QTemporaryDir dir;
    struct Case
    {
        int start, count, pages;
    };
    for (const Case& c : {Case{0, 2, 2}, Case{1, 1, 1}}) {
        const QString pdf = dir.filePath(QStringLiteral("range%1.pdf").arg(c.start));
        QPrinter printer(QPrinter::HighResolution);
        PdfPrinter(printer, pdf, 72);
        ApplySheetPrinterSetup(printer, SheetPrinterSetup(rec, 1));
        PrintSheets(f.preview, printer, c.start, c.count, QStringLiteral("Card"));
        const QString info = PdfInfo(pdf);
        EXPECT_EQ(PdfPageCount(info), c.pages);
        EXPECT_NEAR(PdfPageSize(info).width(), 595.3, 1);
        EXPECT_NEAR(PdfPageSize(info).height(), 841.9, 1);
        const QImage img = PdfPageImage(pdf, 1, 72, dir);
        ASSERT_FALSE(img.isNull());
        // Slot 1's top-left quarter on the front sheet, the blue back on the back sheet.
        const QRgb p = img.pixel(int(20 / 25.4 * 72), int(25 / 25.4 * 72));
        EXPECT_TRUE(Near(p, c.start == 0 ? TopLeftColor : BottomLeftColor)) << c.start;
    }
}

TEST(SheetPrint, APdfFileIsReplacedOnlyByACompleteJob)
{
    if (!PopplerThere()) GTEST_SKIP() << "poppler-utils not installed";
    TPreviewLayoutRecord rec;
    rec.Paper = QStringLiteral("A5");
    TFilled f(rec, 90, 50, true);
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("sheet.pdf"));
    {
        QFile old(pdf);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("the old file");
    }
    const TSheetPrinterSetup setup = SheetPrinterSetup(rec, 1);
    // Aborted at its first report: nothing written, the old file as it was.
    f.preview.OnProgress = [](TdtpDocument* D, TdtpProgressType, int32_t, int32_t, float) {
        if (TdtpPrinter* p = D->Printer()) p->Abort();
    };
    EXPECT_FALSE(PrintSheetsToPdf(f.preview, pdf, 72, setup, 0, 2, QString()));
    QFile old(pdf);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), "the old file");
    old.close();
    // Complete: the new file in its place, readable by others as the old one was, nothing
    // beside it.
    f.preview.OnProgress = nullptr;
    QFile::setPermissions(pdf, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
    EXPECT_TRUE(PrintSheetsToPdf(f.preview, pdf, 72, setup, 0, 2, QString()));
    EXPECT_EQ(PdfPageCount(PdfInfo(pdf)), 2);
    EXPECT_TRUE(QFileInfo(pdf).permissions() & QFile::ReadOther);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"sheet.pdf"});
    EXPECT_THROW(
        PrintSheetsToPdf(f.preview, dir.filePath("no/such.pdf"), 72, setup, 0, 1, QString()),
        EDtpError);
}

TEST(SheetExport, SizesAndRefusals)
{
    EXPECT_EQ(SheetExportPixels(210, 297, 600), QSize(4961, 7016));
    EXPECT_EQ(SheetExportPixels(210, 297, 300), QSize(2480, 3508));
    EXPECT_EQ(SheetExportPoints(210, 297), QSize(595, 842));
    EXPECT_TRUE(CheckSheetExport(330, 480, 600).isEmpty()); // SRA3+ at 600 dpi, ~88 Mpx
    EXPECT_FALSE(CheckSheetExport(330, 480, 2400).isEmpty());
    EXPECT_FALSE(CheckSheetExport(10000, 10000, 300).isEmpty());
    EXPECT_FALSE(CheckSheetExport(0, 297, 300).isEmpty());
    EXPECT_FALSE(CheckSheetExport(std::nan(""), 297, 300).isEmpty());
    EXPECT_FALSE(CheckSheetExport(210, 297, 0).isEmpty());
}

TEST(SheetExport, WritesImagesAndPdfOfTheSheet)
{
    TPreviewLayoutRecord rec;
    rec.Paper = QStringLiteral("Single");
    rec.Width4 = 100;
    rec.Height3 = 60;
    TFilled f(rec, 90, 50, false);
    ASSERT_TRUE(f.front.ok);
    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("sheet.png"));
    ExportSheet(*f.preview.Pages(0), png, 300);
    const QImage img(png);
    EXPECT_EQ(img.size(), SheetExportPixels(100, 60, 300));
    const TSheetSlot& s = f.front.sheetSlots.front();
    EXPECT_TRUE(Near(img.pixel(int((s.xMm + 5) / 25.4 * 300), int((s.yMm + 5) / 25.4 * 300)),
                     TopLeftColor));
    const QString pdf = dir.filePath(QStringLiteral("sheet.pdf"));
    ExportSheet(*f.preview.Pages(0), pdf, 300);
    if (PopplerThere()) {
        const QString info = PdfInfo(pdf);
        EXPECT_EQ(PdfPageCount(info), 1);
        EXPECT_NEAR(PdfPageSize(info).width(), 283, 0.6);
        EXPECT_NEAR(PdfPageSize(info).height(), 170, 0.6);
    }
    EXPECT_THROW(ExportSheet(*f.preview.Pages(0), dir.filePath(QStringLiteral("x.gif")), 300),
                 EDtpError);
    EXPECT_THROW(ExportSheet(*f.preview.Pages(0), png, 100000), EDtpError);
    EXPECT_EQ(QImage(png).size(), img.size()); // the refused export left the file
}

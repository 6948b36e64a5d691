// Printing and exporting the sheets of the print preview (see SheetPrint.h).
#include "output/SheetPrint.h"

#include "Rounding.h"
#include "engine/model/dtpDocument.h"
#include "engine/model/dtpError.h"
#include "engine/model/dtpPage.h"
#include "engine/print/dtpPdfFilePrinter.h"
#include "engine/print/dtpQtPrinter.h"
#include "output/SheetLayout.h"
#include "platform/core/AtomicFile.h"

#include <QFileInfo>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>

#include <algorithm>
#include <cmath>
#include <utility>

namespace plakora {

namespace {

// The error for a file the sheets cannot be written to, in the user's language.
EDtpError CannotWrite(const QString& FileName)
{
    return EDtpError(NamedText(QStringLiteral("strSheetsCannotWrite"),
                               QStringLiteral("Cannot write the file %s"), {FileName}));
}

// Hands the document a printer for the life of the object.
class TPrinterScope
{
public:
    // Remembers the document's current printer so that the destructor can put it back, also when
    // printing throws. The printer passed in must outlive the scope.
    TPrinterScope(TdtpDocument& Doc, TdtpPrinter& Printer) : FDoc(Doc), FOld(Doc.Printer())
    {
        FDoc.SetPrinter(&Printer);
    }
    ~TPrinterScope() { FDoc.SetPrinter(FOld); }
    TPrinterScope(const TPrinterScope&) = delete;
    TPrinterScope& operator=(const TPrinterScope&) = delete;

private:
    TdtpDocument& FDoc;
    TdtpPrinter* FOld;
};

// The printer's painter starts at the paper's corner for the life of the object, so that a page
// of the paper's size prints from that corner with no rounding of the printable area's offset.
class TFullPageScope
{
public:
    explicit TFullPageScope(QPrinter& Printer) : FPrinter(Printer), FOld(Printer.fullPage())
    {
        FPrinter.setFullPage(true);
    }
    // Puts back the mode found at construction, so the caller's printer keeps its own setting
    // after the job.
    ~TFullPageScope() { FPrinter.setFullPage(FOld); }
    TFullPageScope(const TFullPageScope&) = delete;
    TFullPageScope& operator=(const TFullPageScope&) = delete;

private:
    QPrinter& FPrinter;
    bool FOld;
};

QString TitleOr(const QString& Title)
{
    return Title.isEmpty() ? QStringLiteral("Plakora") : Title;
}

} // namespace

TSheetPrinterSetup SheetPrinterSetup(const TPreviewLayoutRecord& Record, int32_t Copies)
{
    TSheetPrinterSetup s;
    s.landscape = Record.Landscape;
    s.copies = std::clamp(Copies, 1, 100);
    const QString& p = Record.Paper;
    // A3, A4, A5 and Letter are the printer's own sizes; SRA3 and SRA3+ are custom ones.
    static const std::pair<const char*, QPageSize::PageSizeId> standards[] = {
        {"A3", QPageSize::A3},
        {"A4", QPageSize::A4},
        {"A5", QPageSize::A5},
        {"Letter", QPageSize::Letter}};
    const std::string name = p.toStdString();
    // A named paper comes back in portrait and the record's own orientation stands. Custom is set
    // first and stays unless the name is among the standard sizes.
    if (LayoutPaperSize(name, s.widthMm, s.heightMm)) {
        s.sizeId = QPageSize::Custom;
        for (const auto& [n, id] : standards)
            if (name == n) s.sizeId = id;
        return s;
    }
    // The record's sheet is as the user lays it out; the printer takes it in portrait.
    s.sizeId = QPageSize::Custom;
    // std::clamp does not catch a NaN, so values that are not finite become 0 here and then 1 mm
    // in the clamp below.
    const double w = std::isfinite(Record.Width4) ? std::round(Record.Width4) : 0;
    const double h = std::isfinite(Record.Height3) ? std::round(Record.Height3) : 0;
    double sw = std::clamp(w, 1.0, 3000.0), sh = std::clamp(h, 1.0, 3000.0);
    // The swap gives the sheet as laid out, and its longer side then decides the orientation anew.
    // Width 200 and height 150 without landscape give paper 150 x 200 in landscape; with landscape
    // they give the same paper in portrait. A square counts as portrait.
    if (Record.Landscape) std::swap(sw, sh);
    s.widthMm = std::min(sw, sh);
    s.heightMm = std::max(sw, sh);
    s.landscape = sw > sh;
    return s;
}

QPageLayout SheetPageLayout(const TSheetPrinterSetup& Setup)
{
    // ExactMatch keeps Qt from replacing a custom size by a standard one that is nearly equal. The
    // size stays in portrait, as QPageLayout swaps the sides itself for landscape.
    const QPageSize size = Setup.sizeId == QPageSize::Custom
                               ? QPageSize(QSizeF(Setup.widthMm, Setup.heightMm),
                                           QPageSize::Millimeter, QString(), QPageSize::ExactMatch)
                               : QPageSize(Setup.sizeId);
    return QPageLayout(size, Setup.landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                       QMarginsF());
}

// Takes paper and orientation from SheetPageLayout, so a printer and a PDF file get the same page
// for one setup.
void ApplySheetPrinterSetup(QPrinter& Printer, const TSheetPrinterSetup& Setup)
{
    const QPageLayout layout = SheetPageLayout(Setup);
    Printer.setPageSize(layout.pageSize());
    Printer.setPageOrientation(layout.orientation());
    Printer.setCopyCount(Setup.copies);
}

TSheetMargins PrinterMarginsMm(const QPrinter& Printer)
{
    TSheetMargins m;
    const QRectF paper = Printer.paperRect(QPrinter::DevicePixel);
    const QRectF page = Printer.pageRect(QPrinter::DevicePixel);
    // The resolution is taken per axis, with the printer's general one in its place when it is not
    // above 0. If that is no use either, the margins stay 0 and nothing is divided by zero. 100
    // pixels at 600 dpi make 100 x 25.4 / 600 = 4.23 mm.
    const double rx = Printer.logicalDpiX() > 0 ? Printer.logicalDpiX() : Printer.resolution();
    const double ry = Printer.logicalDpiY() > 0 ? Printer.logicalDpiY() : Printer.resolution();
    if (!(rx > 0) || !(ry > 0)) return m;
    m.left = (page.left() - paper.left()) * 25.4 / rx;
    m.top = (page.top() - paper.top()) * 25.4 / ry;
    m.right = (paper.right() - page.right()) * 25.4 / rx;
    m.bottom = (paper.bottom() - page.bottom()) * 25.4 / ry;
    return m;
}

namespace {

// Prints the pages on the job, which OnJob sees while it runs.
void RunJob(TdtpDocument& Doc, TdtpPrinter& Job, int32_t StartIndex, int32_t Count,
            const std::function<void(TdtpPrintCanvas* Job)>& OnJob)
{
    // The objects are released in reverse: OnJob first gets null, then the document gets its old
    // printer back. The guard is built after OnJob has seen the job, so an exception from that
    // call brings no null call.
    TPrinterScope scope(Doc, Job);
    if (OnJob) OnJob(&Job);
    struct TJobRelease
    {
        const std::function<void(TdtpPrintCanvas*)>& F;
        ~TJobRelease()
        {
            // Runs on an exception from Print too, so the caller can drop its pointer to the job.
            // OnJob must not throw here, since an exception leaving this destructor ends the
            // program.
            if (F) F(nullptr);
        }
    } release{OnJob};
    Doc.Print(StartIndex, Count);
}

// Prints the pages into the PDF file through its atomic file; false when the job was aborted
// (nothing is then written).
bool RunPdfJob(TdtpDocument& Doc, const QString& FileName, const QPageLayout& Layout, int32_t Dpi,
               int32_t StartIndex, int32_t Count, const QString& Title,
               const std::function<void(TdtpPrintCanvas* Job)>& OnJob)
{
    if (FileName.isEmpty()) throw CannotWrite(FileName);
    TdtpPdfFilePrinter job(FileName, Layout, std::clamp(Dpi, 1, MaxPdfFileDpi));
    job.SetTitle(TitleOr(Title));
    job.SetCreator(QStringLiteral("Plakora"));
    RunJob(Doc, job, StartIndex, Count, OnJob);
    if (job.Aborted()) return false;
    job.Commit();
    return true;
}

} // namespace

void PrintSheets(TdtpDocument& Preview, QPrinter& Printer, int32_t StartIndex, int32_t Count,
                 const QString& Title, const std::function<void(TdtpPrintCanvas* Job)>& OnJob)
{
    Printer.setDocName(TitleOr(Title));
    // Declared before the job, so the full-page mode lasts until the job object is gone.
    TFullPageScope full(Printer);
    TdtpQtPrinter job(Printer);
    RunJob(Preview, job, StartIndex, Count, OnJob);
}

bool PrintSheetsToPdf(TdtpDocument& Preview, const QString& FileName, int32_t Dpi,
                      const TSheetPrinterSetup& Setup, int32_t StartIndex, int32_t Count,
                      const QString& Title, const std::function<void(TdtpPrintCanvas* Job)>& OnJob)
{
    // A file holds the sheets once, whatever the copies.
    return RunPdfJob(Preview, FileName, SheetPageLayout(Setup), Dpi, StartIndex, Count, Title,
                     OnJob);
}

void PrintDocumentPage(TdtpDocument& Doc, QPrinter& Printer, int32_t PageIndex,
                       const QString& Title)
{
    Printer.setDocName(TitleOr(Title));
    TFullPageScope full(Printer);
    TdtpQtPrinter job(Printer);
    TPrinterScope scope(Doc, job);
    Doc.Print(PageIndex);
}

void PrintDocumentPageToPdf(TdtpDocument& Doc, const QString& FileName, int32_t PageIndex,
                            const QString& Title, int32_t Dpi)
{
    const TdtpPage* page = Doc.Pages(PageIndex);
    // The paper is the page itself.
    const QPageSize size = page ? QPageSize(QSizeF(page->PageWidth(), page->PageHeight()),
                                            QPageSize::Millimeter, QString(), QPageSize::ExactMatch)
                                : QPageSize(QPageSize::A4);
    // Portrait here means that the sides are taken as given: a page of 90 x 50 mm stays 90 mm
    // wide.
    RunPdfJob(Doc, FileName, QPageLayout(size, QPageLayout::Portrait, QMarginsF()), Dpi, PageIndex,
              1, Title, {});
}

QSize SheetExportPixels(double WidthMm, double HeightMm, int32_t Dpi)
{
    // A sheet of 210 x 297 mm at 300 dpi gives 2480.3 x 3507.9, so 2480 x 3508 pixels.
    return QSize(Round(WidthMm / 25.4 * Dpi), Round(HeightMm / 25.4 * Dpi));
}

QSize SheetExportPoints(double WidthMm, double HeightMm)
{
    // The same 210 x 297 mm give 595.3 x 841.9, so 595 x 842 points.
    return QSize(Round(WidthMm / 25.4 * 72), Round(HeightMm / 25.4 * 72));
}

QString CheckSheetExport(double WidthMm, double HeightMm, int32_t Dpi)
{
    if (!(Dpi > 0) || Dpi > 2400)
        return NamedText(QStringLiteral("strCmykDpiUnusable"),
                         QStringLiteral("The resolution %s dpi cannot be used"),
                         {QString::number(Dpi)});
    const auto noArea = [] {
        return NamedText(QStringLiteral("strSheetNoArea"), QStringLiteral("The sheet has no area."),
                         {});
    };
    if (!std::isfinite(WidthMm) || !std::isfinite(HeightMm) || !(WidthMm > 0) || !(HeightMm > 0))
        return noArea();
    // Worked out in double, so that a huge sheet meets the limits below before anything is
    // converted to an integer that could overflow.
    const double w = std::round(WidthMm / 25.4 * Dpi), h = std::round(HeightMm / 25.4 * Dpi);
    // A tiny sheet can round to no pixel at all: 0.1 mm at 72 dpi is 0.28, so 0.
    if (!(w >= 1) || !(h >= 1)) return noArea();
    // Each side and the whole area are limited. 297 x 420 mm at 1200 dpi makes 14031 x 19843,
    // about 278 million pixels, and is refused by the area limit of about 168 million.
    if (w > 65535 || h > 65535 || w * h > double(MaxSheetExportPixels))
        return NamedText(
            QStringLiteral("strSheetImageTooLarge"),
            QStringLiteral("The image of %s x %s pixels would be too large; choose a lower "
                           "resolution."),
            {QString::number(qint64(w)), QString::number(qint64(h))});
    return QString();
}

void ExportSheet(TdtpPage& Sheet, const QString& FileName, int32_t Dpi, int32_t JpegQuality)
{
    TPageImageOptions options;
    options.JpegQuality = JpegQuality;
    ExportSheet(Sheet, FileName, Dpi, options);
}

void ExportSheet(TdtpPage& Sheet, const QString& FileName, int32_t Dpi,
                 const TPageImageOptions& Options)
{
    const QString refused = CheckSheetExport(Sheet.PageWidth(), Sheet.PageHeight(), Dpi);
    if (!refused.isEmpty()) throw EDtpError(refused);
    // Only PDF is written here; a name with another extension, or with none, goes to the image
    // path, whatever the case of its letters.
    if (QFileInfo(FileName).suffix().compare(QLatin1String("pdf"), Qt::CaseInsensitive) != 0) {
        Sheet.RenderToImageFile(FileName, float(Dpi), Options);
        return;
    }
    TdtpDocument* doc = Sheet.Document();
    if (!doc) throw EDtpError(PageWithoutDocumentText());
    TAtomicFile file(FileName);
    if (!file.open(QIODevice::WriteOnly)) throw EDtpError(file.errorString());
    {
        // The inner block ends the life of the writer and its painter before the commit, so the
        // PDF is complete in the atomic file by then.
        QPdfWriter pdf(&file);
        pdf.setCreator(QStringLiteral("Plakora"));
        pdf.setResolution(Dpi);
        const QSize pt = SheetExportPoints(Sheet.PageWidth(), Sheet.PageHeight());
        pdf.setPageSize(QPageSize(QSizeF(pt), QPageSize::Point, QString(), QPageSize::ExactMatch));
        pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
        QPainter painter;
        if (!painter.begin(&pdf)) throw CannotWrite(FileName);
        const QSize px = SheetExportPixels(Sheet.PageWidth(), Sheet.PageHeight(), Dpi);
        TdtpPrintCanvas canvas(&painter);
        // The render density belongs to the document, not to the page, so it is kept and put back
        // on both the normal and the failing path. At 300 dpi it becomes 300 / 25.4 = 11.81 dots
        // per mm.
        const float old = doc->RenderDpm();
        try {
            doc->SetRenderDpm(float(Dpi / 25.4));
            Sheet.PrintToFile(canvas, {0, 0, px.width(), px.height()}, 0, 0, false, false);
        } catch (...) {
            doc->SetRenderDpm(old);
            painter.end();
            throw;
        }
        doc->SetRenderDpm(old);
        // Ending the painter finishes the PDF, which must happen while the writer still exists.
        painter.end();
    }
    if (!file.Commit()) throw EDtpError(file.errorString());
}

} // namespace plakora

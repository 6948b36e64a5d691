// Printing and exporting the sheets of the print preview: a layout record's paper, orientation
// and copies on a QPrinter (a standard size, or a custom size in portrait dimensions with the
// orientation set once), the printer's unprintable margins in millimetres, the print job of a
// page range, and the export of one sheet as an image (JPEG, PNG, TIFF, BMP) or a PDF with its
// size checked before anything is allocated. The dialogs around them are the form's.
#pragma once

#include "output/PreviewSheets.h"

#include <QPageLayout>
#include <QPageSize>
#include <QSize>
#include <QString>

#include <cstdint>
#include <functional>

class QPrinter;

namespace plakora {

class TdtpDocument;
class TdtpPage;
class TdtpPrintCanvas;
struct TPageImageOptions;

// What a layout record asks of the printer.
struct TSheetPrinterSetup
{
    QPageSize::PageSizeId sizeId = QPageSize::A4; // QPageSize::Custom for a custom size
    double widthMm = 0;                           // the paper in portrait
    double heightMm = 0;
    bool landscape = false;
    int32_t copies = 1;
};

// "A3", "A4", "A5" and "Letter" are standard sizes; "SRA3" 320 x 450, "SRA3+" 330 x 480 and
// every other name (a "Single" sheet) the record's WIDTH4 x HEIGHT3 rounded to whole
// millimetres, as a custom size. Copies are kept to 1 .. 100.
TSheetPrinterSetup SheetPrinterSetup(const TPreviewLayoutRecord& Record, int32_t Copies);
// The paper and orientation of a setup (no margins).
QPageLayout SheetPageLayout(const TSheetPrinterSetup& Setup);
void ApplySheetPrinterSetup(QPrinter& Printer, const TSheetPrinterSetup& Setup);

// The printer's unprintable margins in millimetres: device pixels x 25.4 / resolution, per axis.
TSheetMargins PrinterMarginsMm(const QPrinter& Printer);

// Prints StartIndex .. StartIndex + Count - 1 of the preview's sheets on Printer as one job
// titled Title (or "Plakora" for an empty title). Progress reaches the document's OnProgress
// (ptPrint); Abort() on the job handed to OnJob stops it. Raises when printing fails.
void PrintSheets(TdtpDocument& Preview, QPrinter& Printer, int32_t StartIndex, int32_t Count,
                 const QString& Title, const std::function<void(TdtpPrintCanvas* Job)>& OnJob = {});
// The highest resolution a PDF printed to a file gets (what a print shop takes): the printer's
// own where it is lower.
inline constexpr int32_t MaxPdfFileDpi = 600;
// Prints StartIndex .. StartIndex + Count - 1 of the preview's sheets into the PDF file
// FileName at Dpi, the paper as Setup says, through the atomic file every save uses (its
// temporary file beside the target, its rules for links, its reasons): a failed or aborted
// job leaves an old file of that name as it was. False when the job was aborted (nothing
// written); raises with the reason when it fails.
bool PrintSheetsToPdf(TdtpDocument& Preview, const QString& FileName, int32_t Dpi,
                      const TSheetPrinterSetup& Setup, int32_t StartIndex, int32_t Count,
                      const QString& Title,
                      const std::function<void(TdtpPrintCanvas* Job)>& OnJob = {});
// Prints one page of a document (the main window's "Print current page").
void PrintDocumentPage(TdtpDocument& Doc, QPrinter& Printer, int32_t PageIndex,
                       const QString& Title);
// Prints one page of a document into the PDF file FileName at Dpi on paper of the page's size,
// as PrintSheetsToPdf writes its file; raises with the reason when it fails.
void PrintDocumentPageToPdf(TdtpDocument& Doc, const QString& FileName, int32_t PageIndex,
                            const QString& Title, int32_t Dpi);

// The export of a sheet: Round(mm / 25.4 x dpi) pixels per side and Round(mm / 25.4 x 72)
// points for a PDF.
QSize SheetExportPixels(double WidthMm, double HeightMm, int32_t Dpi);
QSize SheetExportPoints(double WidthMm, double HeightMm);
// The largest export in pixels (an SRA3+ sheet at 600 dpi is about 88 megapixels).
inline constexpr int64_t MaxSheetExportPixels = int64_t(160) << 20;
// Why a sheet cannot be exported at Dpi, or an empty text when it can.
QString CheckSheetExport(double WidthMm, double HeightMm, int32_t Dpi);
// Writes the sheet at Dpi into FileName in the format of its extension (.jpg, .jpeg, .png,
// .tif, .tiff, .bmp, .pdf), recording Dpi as the image's resolution, with the options of that
// format (a JPEG at JpegQuality). Raises with the reason when the size is refused, the type is
// unknown or the file cannot be written (an old file of that name is then kept).
void ExportSheet(TdtpPage& Sheet, const QString& FileName, int32_t Dpi, int32_t JpegQuality = 90);
void ExportSheet(TdtpPage& Sheet, const QString& FileName, int32_t Dpi,
                 const TPageImageOptions& Options);

} // namespace plakora

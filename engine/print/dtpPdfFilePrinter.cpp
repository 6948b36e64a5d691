// The printer into a PDF file: a PDF writer over an atomic file (see dtpPdfFilePrinter.h).
#include "engine/print/dtpPdfFilePrinter.h"

#include "Rounding.h"
#include "engine/model/dtpError.h"
#include "platform/core/AtomicFile.h"

#include <QMarginsF>
#include <QPdfWriter>

#include <algorithm>

namespace plakora {

namespace {

EDtpError CannotFinish()
{
    return EDtpError(NamedText(QStringLiteral("strPrintCannotFinish"),
                               QStringLiteral("Printing failed: the printer cannot finish the job"),
                               {}));
}

} // namespace

TdtpPdfFilePrinter::TdtpPdfFilePrinter(const QString& FileName, const QPageLayout& Layout,
                                       int32_t Dpi)
    : FFileName(FileName), FLayout(Layout), FDpi(std::max(1, Dpi))
{
    // The whole paper is the page: the painter's origin is its corner.
    FLayout.setMode(QPageLayout::FullPageMode);
    FLayout.setMinimumMargins(QMarginsF());
    FLayout.setMargins(QMarginsF());
    FPainter = &FQtPainter;
    FTechnology = QStringLiteral("PDF");
}

TdtpPdfFilePrinter::~TdtpPdfFilePrinter()
{
    Release();
}

// The painter draws on the writer and the writer writes to the file, so each is let go before the
// one it depends on.
void TdtpPdfFilePrinter::Release()
{
    // An aborted job still holds its painter; ending it releases the writer.
    if (FQtPainter.isActive()) FQtPainter.end();
    FWriter.reset();
    FFile.reset(); // not committed: the temporary file goes, the target stays
}

QPainter* TdtpPdfFilePrinter::Painter() const
{
    return FQtPainter.isActive() ? &FQtPainter : nullptr;
}

bool TdtpPdfFilePrinter::Printing() const
{
    // After Abort the painter stays active, so Painter() still returns it while this already
    // answers false.
    return FQtPainter.isActive() && !FAborted;
}

void TdtpPdfFilePrinter::Abort()
{
    FAborted = true;
    if (FFile) FFile->CancelWriting();
}

QString TdtpPdfFilePrinter::Technology() const
{
    return FTechnology;
}

void TdtpPdfFilePrinter::BeginDoc()
{
    // Drops any earlier job that was not committed, so one object can print again.
    Release();
    FAborted = false;
    FEnded = false;
    FFile = std::make_unique<TAtomicFile>(FFileName);
    if (!FFile->open(QIODevice::WriteOnly)) throw EDtpError(FFile->errorString());
    FWriter = std::make_unique<QPdfWriter>(FFile.get());
    // Resolution and layout go in before the painter begins, because the first page is laid out at
    // that moment.
    FWriter->setResolution(FDpi);
    FWriter->setPageLayout(FLayout);
    FWriter->setTitle(FTitle);
    FWriter->setCreator(FCreator);
    if (!FQtPainter.begin(FWriter.get())) {
        // The file's own reason where writing it failed.
        if (FFile->Failure() != wfNone) throw EDtpError(FFile->errorString());
        throw EDtpError(NamedText(QStringLiteral("strPrintCannotStart"),
                                  QStringLiteral("Printing failed: the printer cannot start"), {}));
    }
}

void TdtpPdfFilePrinter::NewPage()
{
    // The painter test comes first: FWriter may be null when no job is open.
    if (!FQtPainter.isActive() || !FWriter->newPage())
        throw EDtpError(
            NamedText(QStringLiteral("strPrintCannotAddPage"),
                      QStringLiteral("Printing failed: the printer cannot start a new page"), {}));
}

void TdtpPdfFilePrinter::EndDoc()
{
    if (!FQtPainter.isActive()) return;
    if (!FQtPainter.end()) throw CannotFinish();
    // Reached only when the painter ended well; Commit refuses a job without this flag.
    FEnded = true;
}

int32_t TdtpPdfFilePrinter::PhysicalWidth() const
{
    return Round(FLayout.fullRectPixels(FDpi).width());
}

int32_t TdtpPdfFilePrinter::PhysicalHeight() const
{
    return Round(FLayout.fullRectPixels(FDpi).height());
}

double TdtpPdfFilePrinter::DotsPerMm() const
{
    // An inch is 25.4 mm: at 254 dpi this gives 10, at 300 about 11.8.
    return FDpi / 25.4;
}

// A job can be committed once: whatever the outcome, the file object is gone afterwards, so a
// second call raises.
void TdtpPdfFilePrinter::Commit()
{
    if (!FFile || !FEnded || FAborted) {
        Release();
        throw CannotFinish();
    }
    // The writer holds a pointer to the file, so it goes before the file is committed and
    // destroyed.
    FWriter.reset();
    const bool ok = FFile->Commit();
    // Read before the reset below, which destroys the object that holds the text.
    const QString error = FFile->errorString();
    FFile.reset();
    if (!ok) throw EDtpError(error);
}

} // namespace plakora

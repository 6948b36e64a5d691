// The document's printer over QPrinter: the sheet geometry in device pixels comes from the
// paper and page rectangles, the painter's origin is the printable area's corner.
#include "engine/print/dtpQtPrinter.h"

#include "Rounding.h"
#include "engine/model/dtpError.h"

#include <QPrinter>

namespace plakora {

TdtpQtPrinter::TdtpQtPrinter(QPrinter& APrinter) : FPrinter(APrinter)
{
    // The base class gets the address now, but the painter becomes active only in BeginDoc.
    FPainter = &FQtPainter;
}

TdtpQtPrinter::~TdtpQtPrinter()
{
    // An aborted job still holds its painter; ending it releases the device.
    if (FQtPainter.isActive()) FQtPainter.end();
}

QPainter* TdtpQtPrinter::Painter() const
{
    return FQtPainter.isActive() ? &FQtPainter : nullptr;
}

bool TdtpQtPrinter::Printing() const
{
    // Both tests are needed: an aborted printer leaves the Active state while the painter can
    // still be open.
    return FQtPainter.isActive() && FPrinter.printerState() == QPrinter::Active;
}

bool TdtpQtPrinter::Aborted() const
{
    // The printer's state also catches an abort made directly on the QPrinter, which leaves
    // FAborted unset.
    return FAborted || FPrinter.printerState() == QPrinter::Aborted;
}

void TdtpQtPrinter::Abort()
{
    FAborted = true;
    FPrinter.abort();
}

QString TdtpQtPrinter::Technology() const
{
    return FTechnology.isEmpty() ? QStringLiteral("PDF") : FTechnology;
}

void TdtpQtPrinter::BeginDoc()
{
    // QPainter refuses to begin while active, so a job left open is ended first.
    if (FQtPainter.isActive()) FQtPainter.end();
    FAborted = false;
    if (!FQtPainter.begin(&FPrinter))
        throw EDtpError(NamedText(QStringLiteral("strPrintCannotStart"),
                                  QStringLiteral("Printing failed: the printer cannot start"), {}));
}

void TdtpQtPrinter::NewPage()
{
    // Without an active painter the printer is not asked for a page at all.
    if (!FQtPainter.isActive() || !FPrinter.newPage())
        throw EDtpError(
            NamedText(QStringLiteral("strPrintCannotAddPage"),
                      QStringLiteral("Printing failed: the printer cannot start a new page"), {}));
}

void TdtpQtPrinter::EndDoc()
{
    // With no open job this does nothing, so a repeated call does not raise.
    if (FQtPainter.isActive() && !FQtPainter.end())
        throw EDtpError(
            NamedText(QStringLiteral("strPrintCannotFinish"),
                      QStringLiteral("Printing failed: the printer cannot finish the job"), {}));
}

int32_t TdtpQtPrinter::PhysicalWidth() const
{
    return Round(FPrinter.paperRect(QPrinter::DevicePixel).width());
}

int32_t TdtpQtPrinter::PhysicalHeight() const
{
    return Round(FPrinter.paperRect(QPrinter::DevicePixel).height());
}

int32_t TdtpQtPrinter::PhysicalOffsetX() const
{
    // The printable area's left edge measured from the paper's: edges at 50 and 0 give 50. The
    // difference is rounded once, not each edge on its own.
    return Round(FPrinter.pageRect(QPrinter::DevicePixel).left() -
                 FPrinter.paperRect(QPrinter::DevicePixel).left());
}

int32_t TdtpQtPrinter::PhysicalOffsetY() const
{
    return Round(FPrinter.pageRect(QPrinter::DevicePixel).top() -
                 FPrinter.paperRect(QPrinter::DevicePixel).top());
}

double TdtpQtPrinter::DotsPerMm() const
{
    const int dpi = FPrinter.resolution();
    // At 600 dpi this is about 23.6; a resolution of zero or less gives 0.
    return dpi > 0 ? dpi / 25.4 : 0;
}

} // namespace plakora

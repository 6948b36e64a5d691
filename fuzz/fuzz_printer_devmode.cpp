// Reads arbitrary text as a printer's saved settings (a value of registry.ini): every field
// that reads is in range, and encoding the result reads back to the same settings.
#include "output/PrinterSettings.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

using namespace plakora;

namespace {

void Check(bool condition)
{
    if (!condition) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 4096) return 0;
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    TPrinterDevMode base;
    base.pageSizeKey = QStringLiteral("A4");
    base.paperWidthMm = 210;
    base.paperHeightMm = 297;
    const TPrinterDevMode m = DecodePrinterDevMode(text, base);
    Check(std::isfinite(m.paperWidthMm) && m.paperWidthMm >= 1 && m.paperWidthMm <= 10000);
    Check(std::isfinite(m.paperHeightMm) && m.paperHeightMm >= 1 && m.paperHeightMm <= 10000);
    Check(m.copies >= 1 && m.copies <= 9999);
    Check(m.dpi >= 0 && m.dpi <= 9600);
    const QString encoded = EncodePrinterDevMode(m);
    Check(EncodePrinterDevMode(DecodePrinterDevMode(encoded, TPrinterDevMode{})) == encoded);
    // The text's printer-name key never holds what an ini key cannot.
    const QString key = TPrinterRegistry::PrinterValueName(text);
    Check(!key.contains(u'=') && !key.contains(u'\n') && !key.contains(u'\r'));
    Check(key.isEmpty() || (key.at(0) != u';' && key.at(0) != u'[' && key.trimmed() == key));
    return 0;
}

/*
 * Carries a QPrinter's settings to and from an ini file and remembers which printer was chosen.
 * Settings travel from the QPrinter into a TPrinterDevMode, then into one line of text stored
 * under the printer's escaped name, and back the same way. Reading is tolerant: a field that is
 * missing or out of range keeps the value the printer already has. SelectPrinter and
 * RunPrinterSettingsDialog tie these steps to the user's choice of printer and to the page setup
 * dialog.
 */
#include "output/PrinterSettings.h"

#include "platform/core/NumberText.h"
#include "platform/ini/IniFile.h"

#include <QPageLayout>
#include <QPageSetupDialog>
#include <QPageSize>
#include <QPrinter>
#include <QPrinterInfo>

#include <cmath>

namespace plakora {

namespace {

// These limits are applied both when text is decoded and when a mode is applied to a printer, so a
// mode that did not come from text is checked as well.
constexpr int32_t MaxDpi = 9600;
constexpr int32_t MaxCopies = 9999;
constexpr double MaxPaperMm = 10000;
const QString CurrentValue = QStringLiteral("Current");
const QString CurrentNameValue = QStringLiteral("CurrentName");

// The standard page size of a key, or Custom.
QPageSize::PageSizeId PageSizeIdOfKey(const QString& Key)
{
    for (int i = 0; i <= int(QPageSize::LastPageSize); ++i) {
        const auto id = QPageSize::PageSizeId(i);
        if (id != QPageSize::Custom && QPageSize::key(id) == Key) return id;
    }
    return QPageSize::Custom;
}

// The finite test rejects NaN and infinity; a size of 0 fails the lower bound of 1 mm.
bool IsPaperMm(double v)
{
    return std::isfinite(v) && v >= 1 && v <= MaxPaperMm;
}

} // namespace

TPrinterDevMode CapturePrinterDevMode(const QPrinter& Printer)
{
    TPrinterDevMode m;
    const QPageLayout layout = Printer.pageLayout();
    const QPageSize size = layout.pageSize();
    // Custom sizes get one fixed word, because DecodePrinterDevMode accepts just that word or a
    // standard key; the real size is in the two millimetre fields.
    m.pageSizeKey = size.id() == QPageSize::Custom ? QStringLiteral("Custom") : size.key();
    const QSizeF mm = size.size(QPageSize::Millimeter);
    m.paperWidthMm = mm.width();
    m.paperHeightMm = mm.height();
    m.landscape = layout.orientation() == QPageLayout::Landscape;
    m.dpi = Printer.resolution();
    m.color = Printer.colorMode() == QPrinter::Color;
    m.duplex = int32_t(Printer.duplex());
    m.paperSource = int32_t(Printer.paperSource());
    m.copies = Printer.copyCount();
    return m;
}

// Numbers are checked one by one, and one out of range leaves the printer's own setting as it is.
// The checks on duplex and paper source also guard the casts to their enums.
void ApplyPrinterDevMode(QPrinter& Printer, const TPrinterDevMode& Mode)
{
    const QPageSize::PageSizeId id = PageSizeIdOfKey(Mode.pageSizeKey);
    // A known key decides alone and the millimetres are ignored; they count only for a custom or
    // unknown key. ExactMatch keeps a size close to a standard one from being snapped to it.
    if (id != QPageSize::Custom)
        Printer.setPageSize(QPageSize(id));
    else if (IsPaperMm(Mode.paperWidthMm) && IsPaperMm(Mode.paperHeightMm))
        Printer.setPageSize(QPageSize(QSizeF(Mode.paperWidthMm, Mode.paperHeightMm),
                                      QPageSize::Millimeter, QString(), QPageSize::ExactMatch));
    Printer.setPageOrientation(Mode.landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    if (Mode.dpi > 0 && Mode.dpi <= MaxDpi) Printer.setResolution(Mode.dpi);
    Printer.setColorMode(Mode.color ? QPrinter::Color : QPrinter::GrayScale);
    if (Mode.duplex >= QPrinter::DuplexNone && Mode.duplex <= QPrinter::DuplexShortSide)
        Printer.setDuplex(QPrinter::DuplexMode(Mode.duplex));
    if (Mode.paperSource >= 0 && Mode.paperSource <= QPrinter::LastPaperSource)
        Printer.setPaperSource(QPrinter::PaperSource(Mode.paperSource));
    if (Mode.copies >= 1 && Mode.copies <= MaxCopies) Printer.setCopyCount(Mode.copies);
}

// Writes fields as name=value joined by ";", for example
// "orientation=landscape;dpi=600;color=1;duplex=0". Nothing is range-checked here; the decoder
// does that.
QString EncodePrinterDevMode(const TPrinterDevMode& Mode)
{
    auto num = [](double v) { return QString::fromStdString(DoubleToText(v)); };
    QStringList f;
    // Page size keys are plain words; anything else is not written.
    QString key = Mode.pageSizeKey;
    key.remove(QChar(u';'));
    key.remove(QChar(u'='));
    f << "size=" + key << "width=" + num(Mode.paperWidthMm) << "height=" + num(Mode.paperHeightMm)
      << QStringLiteral("orientation=") + (Mode.landscape ? "landscape" : "portrait")
      << "dpi=" + QString::number(Mode.dpi) << QStringLiteral("color=") + (Mode.color ? "1" : "0")
      << "duplex=" + QString::number(Mode.duplex) << "source=" + QString::number(Mode.paperSource)
      << "copies=" + QString::number(Mode.copies);
    return f.join(u';');
}

TPrinterDevMode DecodePrinterDevMode(const QString& Text, const TPrinterDevMode& Base)
{
    // Starting from Base makes each field optional. With a Base of 600 dpi, "dpi=20000;copies=2"
    // keeps 600 and sets 2 copies. If a field occurs twice, the last valid one wins.
    TPrinterDevMode m = Base;
    auto intIn = [](const QString& v, int64_t lo, int64_t hi, int32_t& out) {
        const auto n = TextToInt(v);
        // The range is tested before the narrowing to int32_t, so a huge number is rejected
        // instead of wrapping into range.
        if (n && *n >= lo && *n <= hi) out = int32_t(*n);
    };
    auto mmIn = [](const QString& v, double& out) {
        const auto d = TextToFloat(v);
        if (d && IsPaperMm(*d)) out = *d;
    };
    for (const QString& field : Text.split(u';', Qt::SkipEmptyParts)) {
        const qsizetype eq = field.indexOf(u'=');
        // Skips a field with no "=" or with nothing before it.
        if (eq <= 0) continue;
        // Field names match in any case, but values do not: "Orientation=landscape" works, while
        // "orientation=Landscape" is ignored.
        const QString name = field.left(eq).trimmed().toLower();
        const QString v = field.mid(eq + 1).trimmed();
        if (name == u"size") {
            // PageSizeIdOfKey answers Custom for an unknown key too, so the word itself has to be
            // accepted separately.
            if (v == u"Custom" || PageSizeIdOfKey(v) != QPageSize::Custom) m.pageSizeKey = v;
        } else if (name == u"width") {
            mmIn(v, m.paperWidthMm);
        } else if (name == u"height") {
            mmIn(v, m.paperHeightMm);
        } else if (name == u"orientation") {
            if (v == u"landscape" || v == u"portrait") m.landscape = v == u"landscape";
        } else if (name == u"dpi") {
            intIn(v, 1, MaxDpi, m.dpi);
        } else if (name == u"color") {
            if (v == u"0" || v == u"1") m.color = v == u"1";
        } else if (name == u"duplex") {
            intIn(v, QPrinter::DuplexNone, QPrinter::DuplexShortSide, m.duplex);
        } else if (name == u"source") {
            intIn(v, 0, QPrinter::LastPaperSource, m.paperSource);
        } else if (name == u"copies") {
            intIn(v, 1, MaxCopies, m.copies);
        }
    }
    return m;
}

QStringList AvailablePrinterNames()
{
    return QPrinterInfo::availablePrinterNames();
}

TPrinterRegistry::TPrinterRegistry(QString FileName) : FFileName(std::move(FileName)) {}

// Makes a printer name usable as an ini key: "Lab=2" becomes "Lab%3D2". "%" is escaped as well, so
// different names cannot end up as the same key. Names are not decoded again; loading encodes the
// name anew, so a change to these rules would orphan the settings already stored.
QString TPrinterRegistry::PrinterValueName(const QString& PrinterName)
{
    // Per character: the ini layer trims blanks around a key, ends a key at "=", starts a
    // comment with ";" and a section with "[".
    const QList<uint> chars = PrinterName.toUcs4();
    QString out;
    for (qsizetype i = 0; i < chars.size(); ++i) {
        const char32_t c = chars[i];
        const bool edge = i == 0 || i == chars.size() - 1;
        const bool escape = c < 0x20 || c == 0x7F || c == '%' || c == '=' ||
                            (i == 0 && (c == ';' || c == '[')) || (edge && QChar::isSpace(c));
        const QString one = QString::fromUcs4(&c, 1);
        if (!escape) {
            out += one;
            continue;
        }
        // Escapes each UTF-8 byte: a no-break space at the end becomes "%C2%A0". The cast through
        // uint8_t is needed because char may be signed, and such a byte would otherwise turn into
        // a huge number.
        for (const char byte : one.toUtf8())
            out +=
                u'%' + QStringLiteral("%1").arg(uint(uint8_t(byte)), 2, 16, QChar(u'0')).toUpper();
    }
    return out;
}

void TPrinterRegistry::SaveCurrentPrinter(const QStringList& Printers, int32_t Index)
{
    TIniFile ini(FFileName);
    ini.WriteInteger(CurrentPrinterKey(), CurrentValue, Index);
    // The name is stored beside the index because LoadCurrentPrinter trusts it first. For an index
    // outside the list the old name is deleted, or the next load would bring back the earlier
    // choice.
    if (Index >= 0 && Index < Printers.size())
        ini.WriteString(CurrentPrinterKey(), CurrentNameValue, Printers[Index]);
    else
        ini.DeleteKey(CurrentPrinterKey(), CurrentNameValue);
    ini.UpdateFile();
}

int32_t TPrinterRegistry::LoadCurrentPrinter(const QStringList& Printers) const
{
    if (Printers.isEmpty()) return -1;
    try {
        const TIniFile ini(FFileName);
        const QString key = CurrentPrinterKey();
        const QString name = ini.ReadString(key, CurrentNameValue, QString());
        // The name survives a changed list where the index does not: "B" saved at 1 is found at 2
        // once the list is A, X, B. The index is used only when the name is missing or no longer
        // listed.
        if (!name.isEmpty()) {
            const qsizetype at = Printers.indexOf(name);
            if (at >= 0) return int32_t(at);
        }
        // A missing or garbled index restores nothing; one outside the list takes the first.
        const auto index = TextToInt(ini.ReadString(key, CurrentValue, QString()));
        if (!index) return -1;
        return *index >= 0 && *index < Printers.size() ? int32_t(*index) : 0;
    } catch (const EIniError&) {
        return -1; // an unreadable file restores nothing
    }
}

void TPrinterRegistry::SavePrinterSettings(const QString& PrinterName, const QPrinter& Printer)
{
    if (PrinterName.isEmpty()) return;
    TIniFile ini(FFileName);
    ini.WriteString(PrinterKey(), PrinterValueName(PrinterName),
                    EncodePrinterDevMode(CapturePrinterDevMode(Printer)));
    ini.UpdateFile();
}

// Returns false with the printer untouched when nothing is stored or the file cannot be read. A
// stored but empty text still counts as found and leaves the printer's current values in force.
bool TPrinterRegistry::LoadPrinterSettings(const QString& PrinterName, QPrinter& Printer) const
{
    if (PrinterName.isEmpty()) return false;
    QString text;
    try {
        const TIniFile ini(FFileName);
        const QString value = PrinterValueName(PrinterName);
        if (!ini.ValueExists(PrinterKey(), value)) return false;
        text = ini.ReadString(PrinterKey(), value, QString());
    } catch (const EIniError&) {
        return false;
    }
    // The printer's present state serves as the base, so fields missing from the text are applied
    // back unchanged.
    ApplyPrinterDevMode(Printer, DecodePrinterDevMode(text, CapturePrinterDevMode(Printer)));
    return true;
}

void SelectPrinter(QPrinter& Printer, const QStringList& Printers, int32_t Index,
                   TPrinterRegistry& Registry)
{
    if (Index < 0 || Index >= Printers.size()) return;
    const QString& name = Printers[Index];
    // A listed name that the system does not offer leaves the QPrinter on its present device, yet
    // the choice is still remembered and its stored settings applied.
    if (AvailablePrinterNames().contains(name)) {
        Printer.setOutputFormat(QPrinter::NativeFormat);
        Printer.setPrinterName(name);
    }
    Registry.SaveCurrentPrinter(Printers, Index);
    // Comes after the switch of device, so that the stored settings land on the chosen printer.
    Registry.LoadPrinterSettings(name, Printer);
}

bool RunPrinterSettingsDialog(QPrinter& Printer, const QString& PrinterName,
                              TPrinterRegistry& Registry, QWidget* Parent)
{
    // The dialog works on Printer itself, so its state is taken first and put back on cancel. That
    // covers the fields CapturePrinterDevMode reads, and the registry is written only after OK.
    const TPrinterDevMode before = CapturePrinterDevMode(Printer);
    QPageSetupDialog dialog(&Printer, Parent);
    dialog.setObjectName(QStringLiteral("PrinterSettingsDialog"));
    if (dialog.exec() != QDialog::Accepted) {
        ApplyPrinterDevMode(Printer, before);
        return false;
    }
    Registry.SavePrinterSettings(PrinterName, Printer);
    return true;
}

} // namespace plakora

// The chosen printer and every printer's last settings, kept across runs in "registry.ini"
// (our ini layer): the chosen printer by name and by its index in the printer list, and per
// printer name the settings a driver's device mode would hold (paper, orientation, resolution,
// colour, duplex, paper source, copies) as one line of text. It reads and applies settings on
// a QPrinter; choosing the printer in a list and printing are the preview's.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>

class QPrinter;
class QWidget;

namespace plakora {

// What a printer's saved settings hold.
struct TPrinterDevMode
{
    QString pageSizeKey;     // a standard page size ("A4", "Letter", ...) or "Custom"
    double paperWidthMm = 0; // the paper in portrait, used for "Custom"
    double paperHeightMm = 0;
    bool landscape = false;
    int32_t dpi = 0; // 0: the printer's default
    bool color = true;
    int32_t duplex = 0;      // QPrinter::DuplexMode
    int32_t paperSource = 0; // QPrinter::PaperSource
    int32_t copies = 1;
};

TPrinterDevMode CapturePrinterDevMode(const QPrinter& Printer);
void ApplyPrinterDevMode(QPrinter& Printer, const TPrinterDevMode& Mode);
// One line of "name=value" fields separated by ";". Decoding starts from Base and takes every
// field that reads well and lies in range; unknown fields and garbage are ignored.
QString EncodePrinterDevMode(const TPrinterDevMode& Mode);
TPrinterDevMode DecodePrinterDevMode(const QString& Text, const TPrinterDevMode& Base);

// The printers of the system (CUPS queues), in the system's order.
QStringList AvailablePrinterNames();

class TPrinterRegistry
{
public:
    static QString CurrentPrinterKey()
    {
        return QStringLiteral("Software\\Plakora\\CurrentPrinter");
    }
    static QString PrinterKey() { return QStringLiteral("Software\\Plakora\\Printer"); }

    // FileName is "registry.ini" in the application-data folder; the file is read on every
    // load, so it always answers what was saved last.
    explicit TPrinterRegistry(QString FileName);
    const QString& FileName() const { return FFileName; }

    // Writes the chosen printer: "Current" = Index, "CurrentName" = its name. Raises EIniError
    // when the file cannot be written (the old file stays).
    void SaveCurrentPrinter(const QStringList& Printers, int32_t Index);
    // The index of the printer to choose in Printers, or -1 for nothing restored (no printers,
    // no saved choice, an unreadable file). A saved name still in the list wins; otherwise the
    // saved index, and an index outside the list chooses the first printer.
    int32_t LoadCurrentPrinter(const QStringList& Printers) const;

    // Saves the printer's current settings under PrinterName (nothing for an empty name).
    // Raises EIniError when the file cannot be written.
    void SavePrinterSettings(const QString& PrinterName, const QPrinter& Printer);
    // Applies the settings saved for PrinterName; false when there are none (or the file cannot
    // be read): the printer keeps its settings.
    bool LoadPrinterSettings(const QString& PrinterName, QPrinter& Printer) const;

    // The ini key of a printer name: characters an ini key cannot hold are written as %XX.
    static QString PrinterValueName(const QString& PrinterName);

private:
    QString FFileName;
};

// A change of the chosen printer: the printer takes the name (when the system has such a
// printer), the choice is saved and the printer's saved settings are applied.
void SelectPrinter(QPrinter& Printer, const QStringList& Printers, int32_t Index,
                   TPrinterRegistry& Registry);

// The "Printer Settings" button: the page setup dialog on the printer; when the user confirms,
// the new settings are saved for PrinterName and true is answered. A cancelled dialog changes
// neither the printer nor the saved settings.
bool RunPrinterSettingsDialog(QPrinter& Printer, const QString& PrinterName,
                              TPrinterRegistry& Registry, QWidget* Parent);

} // namespace plakora

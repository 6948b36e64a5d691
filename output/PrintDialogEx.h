// The print dialog of the preview's print job: page range and copies for the printer chosen on
// the preview form, whose name it shows (its first 36 characters, bold) but does not let the
// user change, and, as a Linux print dialog does, "Print to File (PDF)" with the file's name,
// always offered and the only way when no printer is installed. It prints nothing; the job
// reads its answers.
#pragma once

#include <QDialog>

#include <cstdint>
#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QGroupBox;

namespace plakora {

enum TPrintRange : uint8_t
{
    prAllPages = 0,
    prPageNums = 1
};

class TPrintDialogEx : public QDialog
{
public:
    // How many characters of the printer name the panel shows.
    static constexpr int32_t MaxShownNameLength = 36;
    static QString PrintToFileText() { return QStringLiteral("Print to File (PDF)"); }
    static QString NoPrinterText() { return QStringLiteral("No printer installed"); }

    // PrinterName empty: no printer is installed, and the dialog prints to a file.
    explicit TPrintDialogEx(const QString& PrinterName, QWidget* Parent = nullptr);

    // Pages from MinPage to MaxPage can be chosen (the job sets 1 and its page count).
    void SetMinMaxPage(int32_t MinPage, int32_t MaxPage);
    int32_t MinPage() const { return FMinPage; }
    int32_t MaxPage() const { return FMaxPage; }
    // Values are kept within the pages; a from page above the to page moves the to page along.
    void SetFromPage(int32_t Page);
    void SetToPage(int32_t Page);
    int32_t FromPage() const;
    int32_t ToPage() const;
    void SetCopies(int32_t Copies);
    int32_t Copies() const;
    void SetPrintRange(TPrintRange Range);
    TPrintRange PrintRange() const;

    // The pages to print as a 0-based first page and a count: every page for prAllPages.
    int32_t StartIndex() const;
    int32_t PageCountToPrint() const;

    // "Print to File (PDF)": on, the job writes a PDF file instead of printing. Without a
    // printer it is always on.
    bool HasPrinter() const { return FHasPrinter; }
    void SetPrintToFile(bool Value);
    bool PrintToFile() const;
    void SetOutputFileName(const QString& FileName);
    // The file to write: the name as typed, made absolute, with ".pdf" added when it has no
    // extension (and is no folder); empty when there is no name.
    QString OutputFileName() const;
    // Why the PDF cannot be written there (no name, no such folder), or an empty text.
    QString CheckOutputFile() const;
    // The translated constant of a name (the dialog's messages); English when not set or empty.
    std::function<QString(const QString& Name)> TranslateConstant;
    // The "..." button's file choice; a save dialog when not set.
    std::function<QString(const QString& Current)> ChooseOutputFile;

    // Shows the dialog modally; true when the user confirmed it.
    bool Execute();
    // OK: refused, with the reason shown in the dialog, while the PDF's file cannot be written.
    void accept() override;

    QGroupBox* PrinterGroup = nullptr;
    QLabel* FComboBox = nullptr; // the printer name panel, "ComboBox16"
    QCheckBox* chbPrintToFile = nullptr;
    QLineEdit* edOutputFile = nullptr;
    QPushButton* btnOutputFile = nullptr;
    QLabel* lbOutputError = nullptr;
    QRadioButton* rbAll = nullptr;
    QRadioButton* rbPages = nullptr;
    QSpinBox* edFrom = nullptr;
    QSpinBox* edTo = nullptr;
    QSpinBox* edCopies = nullptr;

protected:
    void showEvent(QShowEvent* e) override;

private:
    QString Text(const QString& Name, const QString& English) const;
    // The check box's tip when there is no printer, in the language in use.
    QString NoPrinterTip() const;
    void UpdateOutputControls();

    int32_t FMinPage = 1;
    int32_t FMaxPage = 1;
    bool FHasPrinter = true;
};

} // namespace plakora

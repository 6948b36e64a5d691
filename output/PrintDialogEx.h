// The print dialog of the preview's print job: page range and copies for the printer chosen on
// the preview form, whose name it shows (its first 36 characters, bold) but does not let the
// user change. It prints nothing; the job reads its answers.
#pragma once

#include <QDialog>

#include <cstdint>

class QLabel;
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

    // Shows the dialog modally; true when the user confirmed it.
    bool Execute();

    QGroupBox* PrinterGroup = nullptr;
    QLabel* FComboBox = nullptr; // the printer name panel, "ComboBox16"
    QRadioButton* rbAll = nullptr;
    QRadioButton* rbPages = nullptr;
    QSpinBox* edFrom = nullptr;
    QSpinBox* edTo = nullptr;
    QSpinBox* edCopies = nullptr;

private:
    int32_t FMinPage = 1;
    int32_t FMaxPage = 1;
};

} // namespace plakora

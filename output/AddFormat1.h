// The sheet-format editor: a browse view (maker with "All", format names searched as one
// types, layouts) and an edit view (paper type, landscape, card size, columns and rows,
// margins, gaps, tent cards, display unit) with a live preview of the sheet laid out as the
// print lays it out, "Save and Modify", "Save as new" through the naming dialog, and "Ok"
// handing the chosen maker, format and layout to the main window. Lengths are kept as exact
// integers in 1/36000 mm (the rules are in AddFormatRules.h); the unit shown is the editor's
// own and never changes the main window's. It reads the main window only through
// TAddFormatContext.
#pragma once

#include "output/AddFormatRules.h"
#include "output/FormatCatalog.h"
#include "output/SheetLayout.h"

#include <QDialog>

#include <functional>
#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class QStackedWidget;
class QWidget;

namespace plakora {

class TDbConnection;
class TNewFormat1;
class TSheetMiniature;

struct TAddFormatContext
{
    TDbConnection* Formats = nullptr; // the sheet-format database
    // The applied format the editor opens on.
    QString Vendor;
    QString PaperModel;
    QString PaperPrint;
    double BleedMm = 0; // the card's bleed, as the print lays the cards out
    // "Ok": the maker, format and layout to apply.
    std::function<void(const TFormatNames& Names)> Apply;
    // The editor closed in any way (makers may have been added).
    std::function<void()> Closed;
    // A yes-or-no question; true for yes.
    std::function<bool(const QString& Question)> Confirm;
    std::function<void(const QString& Message)> ReportError;
};

class TAddFormat1 : public QDialog
{
public:
    explicit TAddFormat1(QWidget* Parent = nullptr);
    ~TAddFormat1() override;

    // Shows the editor modally on the context's format; answers the dialog's result.
    int Execute(TAddFormatContext Context);
    // What showing does before the modal loop (Execute runs it): the browse view on the
    // context's maker, format and layout.
    void Prepare(TAddFormatContext Context);

    // ---- steps the controls run (public for tests) ----
    void svendor1Change(bool FromMakerList);
    void sLocname1Click();
    void spapernam1Click();
    void ReloadLists();
    void LoadLayout(int64_t RowId);
    void BuildLayoutPreview();
    void RemoveLayoutPreview();
    void ArrangeCards();
    void FitCardCounts();
    void ShowEditView(bool Edit);
    bool EditView() const { return FEditView; }
    void SaveAndModify();
    void SaveAsNew();
    void OkClick();

    // ---- state ----
    const TEditorLayout& Values() const { return FValues; }
    const TSheetFormatRow& LoadedRow() const { return FRow; }
    bool LayoutLoaded() const { return FRowId != 0; }
    // The sheet as laid out (after the turn), and the layout the preview shows.
    double SheetWidth() const { return FSheetWidth; }
    double SheetHeight() const { return FSheetHeight; }
    const TSheetLayout& PreviewLayout() const { return FLayout; }
    TSheetMiniature* Preview() const;
    const TEditorUnit& Unit() const { return FUnit; }
    TNewFormat1* NewFormat() const { return FNewFormat.get(); }
    TFormatCatalog* Catalog() const { return FCatalog.get(); }
    // Runs the naming dialog; tests replace it. The default shows it modally.
    std::function<bool(TNewFormat1& Dialog)> ExecNewFormat;
    // The translated text of a named constant (null: the English one): the editor's own
    // messages, the makers' "All" and the landscape box's caption.
    std::function<QString(const QString& Name)> TranslateConstant;

    // ---- controls (names as the form's own) ----
    QWidget* sPanel3 = nullptr;
    QComboBox* svendor1 = nullptr;
    QListWidget* sLocname1 = nullptr;
    QListWidget* spapernam1 = nullptr;
    QLineEdit* ssearch1 = nullptr;
    QWidget* sPanel4 = nullptr;
    QComboBox* Papertype1 = nullptr;
    QCheckBox* Landscape1 = nullptr;
    QDoubleSpinBox* Width1 = nullptr;
    QDoubleSpinBox* Height1 = nullptr;
    QCheckBox* Auto1 = nullptr;
    QPushButton* sBitBtn8 = nullptr; // arrange once
    QSpinBox* col1 = nullptr;
    QSpinBox* row1 = nullptr;
    QDoubleSpinBox* TMargin1 = nullptr;
    QDoubleSpinBox* LMargin1 = nullptr;
    QDoubleSpinBox* VSpace1 = nullptr;
    QDoubleSpinBox* HSpace1 = nullptr;
    QCheckBox* tentcard1 = nullptr;
    QGroupBox* sGroupBox4 = nullptr;
    QComboBox* Units1 = nullptr;
    QComboBox* Catalog1 = nullptr;
    QLineEdit* sNameLoc1 = nullptr;
    QLineEdit* sName1 = nullptr;
    QGroupBox* sgroupselbc = nullptr;
    QLabel* sPreviewNote = nullptr;  // why there is no preview
    QPushButton* sBitBtn1 = nullptr; // Ok
    QPushButton* sBitBtn2 = nullptr; // Save as new
    QPushButton* sBitBtn3 = nullptr; // Save and Modify
    QPushButton* sBitBtn6 = nullptr; // Close
    QPushButton* sBitBtn4 = nullptr; // Modify
    QPushButton* sBitBtn5 = nullptr; // Cancel

    void done(int Result) override;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    // The arrange button takes the caption of the arrange check box, which the form's language
    // may have changed since Prepare.
    void showEvent(QShowEvent* Event) override;

private:
    void BuildControls();
    struct TLength
    {
        QDoubleSpinBox* Spin;
        int64_t TEditorLayout::*Tag;
        double MinMm;
        double MaxMm;
        QLabel* Note; // the stored length while the edit's range cannot show it
    };
    QDoubleSpinBox* LengthSpin(const char* Name, int64_t TEditorLayout::*Tag, double MinMm,
                               double MaxMm);
    const TLength* LengthOf(QDoubleSpinBox* Spin) const;
    // Typed: the value typed replaces the stored length even where the edit showed it.
    void LengthChanged(QDoubleSpinBox* Spin, bool Typed = false);
    void CountChanged();
    void PaperChanged();
    void UnitChange();
    void Relay();
    void FillVendors();
    void SelectNames(const TFormatNames& Names);
    void ListLayouts();
    void NoLayout(const QString& Why);
    void UpdateButtons();
    void CentrePreview();
    void Report(const QString& Message);
    QStringList Makers() const;
    // A constant's text with the arguments in place of its "%s".
    QString Text(const char* Name, const char* English, const QStringList& Args = {}) const;

    QStackedWidget* FViews = nullptr;
    std::vector<TLength> FLengths;
    TAddFormatContext FContext;
    std::unique_ptr<TFormatCatalog> FCatalog;
    std::unique_ptr<TNewFormat1> FNewFormat;
    std::vector<TFormatLayoutEntry> FLayouts; // the layout list's rows
    TEditorLayout FValues;
    TEditorUnit FUnit;
    TSheetFormatRow FRow; // the loaded layout as stored
    int64_t FRowId = 0;
    TSheetLayout FLayout;
    double FSheetWidth = 0;
    double FSheetHeight = 0;
    bool FLoading = false;
    bool FArranging = false;
    bool FFilling = false; // the lists are being filled: their change events are the editor's
    bool FEditView = false;
};

} // namespace plakora

// The card wizard: four steps from a template to a card in the main window. (1) A template or
// a blank design from the gallery, (2) the sheet format, which sizes the card, (3) the texts
// of the fields the card binds and a font, (4) finish. The wizard shows the card in a read-only
// view of its own document and changes that copy while the user types; Finish opens the same
// template in the main window as a new card, applies the format and puts the typed texts and
// the font on the matching shapes (matched by class and name, never by position). It reaches
// the main window only through TCreatorHost.
#pragma once

#include "Wizard.h"

#include <QDialog>
#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

class QComboBox;
class QFontComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;
class QTableWidget;
class QWidget;

namespace plakora {

class TDbTable;
class TdtpDocument;
class TdtpDocumentControl;
class TdtpPage;
class TdtpShape;
class Tdatamod;
class TsdStorage;
struct TCmykProofChoice;

// ---- rules -----------------------------------------------------------------------------------

// The size text of a sheet format: "90mm x 50mm" (2 decimals) for millimetre formats, else the
// size in inches with 3 decimals and inch signs ("3.5" x 2""), followed by "  ( PAPER )" for
// makers other than "Standard", as the main window writes it.
QString WizardSizeText(double DocWMm, double DocHMm, const QString& Units, const QString& Vendor,
                       const QString& Paper);
// The format name of a card saved without one: "Standard " + width + "x" + height, each
// rounded to Decimals, with every "." written as "," (as the main window names it).
QString StandardFormatName(float WidthMm, float HeightMm, int32_t Decimals);

// Pairs each shape of From with the shape of To that stands for it: the same class and name,
// the k-th of that class and name on each page. Shapes without a partner are left out.
std::vector<std::pair<TdtpShape*, TdtpShape*>> MatchCardShapes(const TdtpPage& From,
                                                               const TdtpPage& To);
// Puts the wizard's work onto the main card: every outline text of Main whose partner in
// Wizard is one gets its font; every bound shape's text goes onto its partner when that is
// an outline text.
void CopyWizardTexts(const TdtpPage& Wizard, TdtpPage& Main);

// ---- the window --------------------------------------------------------------------------------

struct TCreatorCard
{
    QString Path;   // the template
    QString Vendor; // the chosen maker and format
    QString PaperModel;
    const TdtpPage* Page = nullptr; // the wizard's card with the typed texts and the font
};

class TCreatorHost
{
public:
    virtual ~TCreatorHost() = default;
    // The databases: makers, format names, sheet formats and contacts.
    virtual Tdatamod* CreatorData() const = 0;
    // The maker and format the main window shows.
    virtual QString CreatorVendor() const = 0;
    virtual QString CreatorPaperModel() const = 0;
    virtual int32_t CreatorUnitDecimals() const = 0;
    // The gallery in mode "creator" or "creatornew"; the chosen document or empty.
    virtual QString CreatorChooseTemplate(const QString& Mode) = 0;
    // Opens the card in the main window (see TCreatorCard).
    virtual void CreatorFinish(const TCreatorCard& Card) = 0;
    virtual void CreatorEnableMain(bool Enabled) = 0;
    // After the card is opened: the contact search field is enabled and the panel's connect
    // toggle runs, which leaves the panel disconnected so that contact data does not replace
    // the typed texts.
    virtual void CreatorDisconnectContacts() {}
    virtual QWidget* CreatorMainWindow() const = 0;
    // Captions: "acFileOpen" and "acFileNew" (the translated hints of the main window's
    // buttons).
    virtual QString CreatorCaption(const QString& Name) const = 0;
    // The main window's label of the contact field whose data edit has that name ("sDBEdit6"),
    // in the language in use; empty for none.
    virtual QString CreatorFieldLabel(const QString&) const { return {}; }
    // The main window's proofing while its CMYK tab shows: the settings and whether proofing
    // is on; false while the tab is not shown.
    virtual bool CreatorProofing(TCmykProofChoice& Choice, bool& On) const = 0;
};

class Tcreator : public QDialog
{
public:
    explicit Tcreator(TCreatorHost& Host);
    ~Tcreator() override;

    // Shows the wizard modally (the main window is disabled meanwhile).
    void Execute();

    // ---- handlers --------------------------------------------------------------------------
    void FormShow();
    void sBitBtn4Click(); // load a template
    void sBitBtn5Click(); // a blank design
    void BeforeNext(int32_t PageIndex, bool& CanJump);
    void LoadDocument(const QString& Path);
    void PrepareShapes();
    void cbbDefaultPageSizeChange();
    void sdblselectClick();
    void sTabSheet2Show();
    void sDBEdit1Change(QLineEdit* Edit);
    void cbbFontNameChange();
    void datafromtableClick();
    void DBGrid1CellClick(int32_t Row);
    void AfterStep(int32_t PageIndex);
    void sBitBtn7Click(); // finish
    void sBitBtn3Click(); // cancel
    // The card's proof effects take the main window's proofing settings.
    void tocmykClick2();

    const QString& DocumentPath() const { return FPath; }
    TdtpDocument* Document() const { return FDoc.get(); }
    TWizard* Wizard1() const { return FWizard; }
    // The edit and label of field number N (1 to 14).
    QLineEdit* Edit(int32_t N) const { return FEdits[size_t(N - 1)]; }
    QLabel* Label(int32_t N) const { return FLabels[size_t(N - 1)]; }

    TdtpDocumentControl* dtpDocument1 = nullptr;
    QTabWidget* sPageControl1 = nullptr;
    QWidget* sTabSheet1 = nullptr;
    QWidget* sTabSheet4 = nullptr;
    QWidget* sTabSheet2 = nullptr;
    QWidget* sTabSheet3 = nullptr;
    QPushButton* sBitBtn4 = nullptr;
    QPushButton* sBitBtn5 = nullptr;
    QComboBox* cbbDefaultPageSize = nullptr;
    QListWidget* sdblselect = nullptr;
    QLabel* svendor = nullptr;
    QLabel* spaper = nullptr;
    QLabel* Label7 = nullptr;
    QLabel* edDefaultPageWidth = nullptr;
    QLabel* sLabel15 = nullptr;
    QLabel* sLabel17 = nullptr;
    QFontComboBox* cbbFontName = nullptr;
    QPushButton* datafromtable = nullptr;
    QWidget* sPanel1 = nullptr;
    QTableWidget* DBGrid1 = nullptr;
    QPushButton* sBitBtn8 = nullptr;
    QLabel* lblCaption = nullptr;
    QPushButton* sBitBtn1 = nullptr;
    QPushButton* sBitBtn2 = nullptr;
    QPushButton* sBitBtn3 = nullptr;

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    bool eventFilter(QObject* Watched, QEvent* e) override;

private:
    void BuildStep1();
    void BuildStep2();
    void BuildStep3();
    void BuildStep4();
    void OpenTables();
    void ChooseTemplate(const QString& Mode, bool ClearPages);
    void SelectVendor(const QString& Vendor);
    void SelectFormat(const QString& Name);
    void FitBackgroundAndOutlines();
    void StepText();
    void FillContactGrid();
    // Places field N's label and edit at Row of its block (the company's on the left, the
    // person's on the right), below the card.
    void PlaceField(int32_t N, int32_t Row);
    void PaintForeground(QPainter& Canvas);

    TCreatorHost& FHost;
    TWizard* FWizard = nullptr;
    std::unique_ptr<TdtpDocument> FDoc;
    std::unique_ptr<TsdStorage> FStorage;
    // The wizard's own cursors, so that the main window's stay where they are.
    std::unique_ptr<TDbTable> FNames;
    std::unique_ptr<TDbTable> FFormats;
    Tdatamod* FData = nullptr;
    QString FPath;
    bool FUpdating = false;
    // The notes under the template buttons.
    QLabel* FNote4 = nullptr;
    QLabel* FNote5 = nullptr;
    std::array<QLineEdit*, 14> FEdits{};
    std::array<QLabel*, 14> FLabels{};
};

} // namespace plakora

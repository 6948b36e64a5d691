// The main window's side of the gallery, the start dialog and the card wizard: showing the
// gallery in a mode, the hosts through which the start dialog and the wizard reach the window,
// the open actions that take their file from the gallery, and the wizard's card opened as a
// new card. The forms themselves are in forms/.
#include "frmMain.h"

#include "contacts/ContactPanel.h"

#include "HistoryFiles.h"
#include "LangConstants.h"
#include "forms/Creator.h"
#include "forms/Gallery.h"
#include "forms/Welcome.h"

#include "engine/model/dtpDocument.h"
#include "engine/model/dtpPage.h"
#include "output/ExportCMYK.h"
#include "platform/skin/SkinManager.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QFileInfo>
#include <QLabel>

namespace plakora {

namespace {

// Adapts the window to two dialogs. Each host forwards a dialog's request to the window's own
// boxes, actions, globals and handlers, so a choice made there takes the same path as one made in
// the window. Cards arrive through ExecuteGallery, which hands its mode over and takes its result
// back through FGlobals, and then through LoadTemplates. FGlobals.GalleryMode is therefore shared
// state: it is set before a load and restored or cleared after it.
class TMainWelcomeHost : public TWelcomeHost
{
public:
    explicit TMainWelcomeHost(TfrmMain& Main) : FMain(Main) {}

    QStringList WelcomeRecentFiles() override
    {
        THistoryFiles* history = FMain.History();
        // Without a history object the dialog gets an empty list.
        if (!history) return {};
        // Rebuilding the menu drops the files that are gone, from the menu and the list.
        history->UpdateParentMenu();
        return history->Items();
    }
    void WelcomeOpenRecent(const QString& Path) override
    {
        FMain.HistoryFilesClickHistoryItem(Path);
    }
    void WelcomeOpenDocument() override { FMain.acFileOpenExecute(); }
    void WelcomeRunWizard() override
    {
        // A missing form, or one of another class, makes the cast null and the request does
        // nothing.
        if (auto* wizard = dynamic_cast<Tcreator*>(FMain.Form(QStringLiteral("creator"))))
            wizard->Execute();
    }
    void WelcomeEnableMain(bool Enabled) override { FMain.setEnabled(Enabled); }
    QWidget* WelcomeMainWindow() const override { return &FMain; }
    QString WelcomeNoImage() const override
    {
        // The two parts are joined without a separator, so AppDataDir has to end in one.
        return FMain.Folders().AppDataDir + QStringLiteral("noimage.jpg");
    }
    // Sources are tried in order: the action's tooltip, a label in the window, the language text,
    // then a built-in English wording. "strRecent" without a language text gives "Recent cards"; a
    // name that no source knows gives an empty string. An "sLabel" name whose label is not found
    // still goes on to the language text.
    QString WelcomeCaption(const QString& Name) const override
    {
        if (Name == QLatin1String("acFileNew") || Name == QLatin1String("acFileOpen"))
            return FMain.Action(Name)->toolTip();
        if (Name.startsWith(QLatin1String("sLabel")))
            if (auto* l = FMain.findChild<QLabel*>(Name)) return l->text();
        const QString text = LangConst(Name);
        if (!text.isEmpty()) return text;
        if (Name == QLatin1String("strDesignWizard")) return QStringLiteral("Design wizard");
        if (Name == QLatin1String("strBackToEditor")) return QStringLiteral("Back to the editor");
        if (Name == QLatin1String("strRecent")) return QStringLiteral("Recent cards");
        return {};
    }

    QStringList WelcomeLanguages() const override { return Items(FMain.LanguageList()); }
    int32_t WelcomeLanguageIndex() const override { return FMain.LanguageList()->currentIndex(); }
    void WelcomeChooseLanguage(int32_t Index) override
    {
        // The handler is called directly, because the box signals no change when Index is already
        // the current one.
        FMain.LanguageList()->setCurrentIndex(Index);
        FMain.cbLanguageChange();
    }
    QStringList WelcomeSkins() const override { return Items(FMain.SkinList()); }
    int32_t WelcomeSkinIndex() const override { return FMain.SkinList()->currentIndex(); }
    void WelcomeChooseSkin(int32_t Index) override
    {
        FMain.SkinList()->setCurrentIndex(Index);
        FMain.swglChange();
        FMain.SkinManager()->SetActive(true);
    }
    bool WelcomeSkinIsPacked() const override { return FMain.SkinManager()->SkinIsPacked(); }
    // Not a plain getter: the sampling runs first on every call, and the colour is read after it.
    QColor WelcomeSampleSkinColor() override
    {
        FMain.SampleSkinBackColor();
        return FMain.SkinBackColor();
    }

private:
    // Keeps the box's order, so a position in the returned list is the index that the choose
    // methods take.
    static QStringList Items(const QComboBox* Box)
    {
        QStringList items;
        for (int i = 0; i < Box->count(); ++i)
            items << Box->itemText(i);
        return items;
    }
    // The window owns this host through a unique_ptr member, so a plain reference is enough.
    TfrmMain& FMain;
};

class TMainCreatorHost : public TCreatorHost
{
public:
    explicit TMainCreatorHost(TfrmMain& Main) : FMain(Main) {}

    Tdatamod* CreatorData() const override { return FMain.DataModule(); }
    QString CreatorVendor() const override { return FMain.Globals().Vendor; }
    QString CreatorPaperModel() const override { return FMain.Globals().PaperModel; }
    int32_t CreatorUnitDecimals() const override { return FMain.Globals().UnitDecimals; }
    QString CreatorChooseTemplate(const QString& Mode) override
    {
        return FMain.ExecuteGallery(Mode);
    }
    void CreatorFinish(const TCreatorCard& Card) override { FMain.FinishWizardCard(Card); }
    void CreatorEnableMain(bool Enabled) override { FMain.setEnabled(Enabled); }
    void CreatorDisconnectContacts() override
    {
        // The panel may be absent; there is then nothing to disconnect.
        if (TContactPanel* panel = FMain.ContactPanel()) {
            panel->SearchEdit()->setEnabled(true);
            panel->ssc1Click();
        }
    }
    QWidget* CreatorMainWindow() const override { return &FMain; }
    QString CreatorCaption(const QString& Name) const override
    {
        // Every name other than "acFileNew" gets the tooltip of the open action.
        const bool isNew = Name == QLatin1String("acFileNew");
        return FMain.Action(isNew ? QStringLiteral("acFileNew") : QStringLiteral("acFileOpen"))
            ->toolTip();
    }
    QString CreatorFieldLabel(const QString& EditName) const override
    {
        const QLabel* label =
            FMain.ContactPanel() ? FMain.ContactPanel()->DataLabel(EditName) : nullptr;
        return label ? label->text() : QString();
    }
    // False means that the CMYK tab is not visible, and Choice and On are then left untouched, so
    // the caller reads them only after true. A missing proofing box counts as off.
    bool CreatorProofing(TCmykProofChoice& Choice, bool& On) const override
    {
        if (!FMain.CmykTabVisible()) return false;
        Choice = FMain.ProofingSettings();
        On = FMain.ProofingBox() && FMain.ProofingBox()->isChecked();
        return true;
    }

private:
    TfrmMain& FMain;
};

} // namespace

// Built on the first call and reused afterwards, so the dialog meets the same host each time.
TWelcomeHost& TfrmMain::WelcomeHost()
{
    if (!FWelcomeHost) FWelcomeHost = std::make_unique<TMainWelcomeHost>(*this);
    return *FWelcomeHost;
}

TCreatorHost& TfrmMain::CreatorHost()
{
    if (!FCreatorHost) FCreatorHost = std::make_unique<TMainCreatorHost>(*this);
    return *FCreatorHost;
}

// Runs the gallery and returns the chosen file's path, or an empty string. Mode also decides which
// selection is read back: "textury" takes the texture selection, "style" the style selection, any
// other mode the general one. FGlobals.GalleryMode is not reset here; that is left to the caller.
QString TfrmMain::ExecuteGallery(const QString& Mode)
{
    auto* gallery = dynamic_cast<TForm11*>(Form(QStringLiteral("Form11")));
    if (!gallery) return {};
    FGlobals.GalleryMode = Mode;
    // All three selections are emptied first, so a gallery closed without a choice cannot return
    // the previous one.
    FGlobals.GallerySelection.clear();
    FGlobals.GalleryTextureSelection.clear();
    FGlobals.GalleryStyleSelection.clear();
    if (const auto* templates = findChild<QAction*>(QStringLiteral("moretemplates1")))
        gallery->MoreTemplatesCaption = templates->text();
    gallery->Execute();
    QString chosen = FGlobals.GallerySelection;
    if (Mode == QLatin1String("textury")) chosen = FGlobals.GalleryTextureSelection;
    if (Mode == QLatin1String("style")) chosen = FGlobals.GalleryStyleSelection;
    // A path that is empty, gone or a folder comes back as empty, so callers need one test only.
    return QFileInfo(chosen).isFile() ? chosen : QString();
}

void TfrmMain::acFileOpenExecute()
{
    if (!AskSaveGuard()) return;
    const QString chosen = ExecuteGallery(QStringLiteral("loadnew"));
    if (chosen.isEmpty()) return;
    // A shipped template opens as a new card without a name, so that saving asks where to.
    const bool shipped = IsShippedTemplate(chosen, FFolders);
    // Saved after the gallery has closed and put back whether or not the load succeeds, so "nowy"
    // lasts for this one load.
    const QString mode = FGlobals.GalleryMode;
    if (shipped) FGlobals.GalleryMode = QStringLiteral("nowy");
    const bool loaded = LoadTemplates(chosen);
    FGlobals.GalleryMode = mode;
    if (loaded) {
        sdblselectClick();
        // Comes after sdblselectClick, so the freshly opened card starts as unmodified whatever
        // that call did.
        FDocument->SetModified(false);
    }
}

void TfrmMain::acfilenew2Execute()
{
    if (!AskSaveGuard()) return;
    const QString chosen = ExecuteGallery(QStringLiteral("nowy"));
    if (!chosen.isEmpty() && LoadTemplates(chosen)) {
        sdblselectClick();
        FDocument->SetModified(false);
    }
    // Reached after a cancelled gallery and a failed load too; only a refusal at the save question
    // leaves the mode as it was.
    FGlobals.GalleryMode.clear();
}

// Loads the template first and then lays the wizard's choices over it: format flags, vendor and
// paper, then texts. The order matters, since a load coming later could overwrite them. An empty
// path or a failed load returns before any of these are applied.
void TfrmMain::FinishWizardCard(const TCreatorCard& Card)
{
    if (Card.Path.isEmpty()) return;
    // The template opens as a new card without a name.
    FGlobals.GalleryMode = QStringLiteral("nowy");
    const bool loaded = LoadTemplates(Card.Path);
    FGlobals.GalleryMode.clear();
    if (!loaded) return;
    // The wizard's format is the new card's: the template's size gives way to it.
    FCardFormatPending = false;
    FNewCardFormat = true;
    // The globals and both edits hold the card's values before SelectVendorInList and
    // cbbDefaultPageSizeChange run, so neither meets the previous card's vendor or paper.
    FGlobals.Vendor = Card.Vendor;
    FGlobals.PaperPrint.clear();
    FGlobals.PaperModel = Card.PaperModel;
    svendor->setText(Card.Vendor);
    spaper->setText(Card.PaperModel);
    SelectVendorInList();
    cbbDefaultPageSizeChange();
    sdblselectClick();
    if (Card.Page && FDocument->CurrentPage()) {
        // Undo recording is off until the end of this block, so the copied texts do not become an
        // undo step of their own.
        const TdtpUndoOff undoOff(FDocument.get());
        CopyWizardTexts(*Card.Page, *FDocument->CurrentPage());
    }
    RefreshMainUI();
}

} // namespace plakora

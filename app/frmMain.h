// The main window: the card's document with its rulers and page tabs, the menus and tool bar
// over the action list, the status bar, and the window's life: creation of everything it
// owns, the first show with its fade-in ending in the start dialog, resizing, the keys it
// keeps from the document, and closing. What the actions do, the settings tab, the layers
// and contact panels and the property frames live in their own units.
#pragma once

#include "AppFolders.h"
#include "MainGlobals.h"

#include <QHash>
#include <QMainWindow>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>

class QAction;
class QLabel;
class QMenu;
class QStatusBar;
class QTabBar;
class QTimer;
class QToolBar;
class QToolButton;

namespace plakora {

class TdtpDocument;
class TdtpDocumentControl;
class TdtpRsRuler;
class TdtpRsRulerCorner;
class TOptionsManager;
class TsdStorage;

enum TFadeType : uint8_t
{
    ftIn,
    ftOut
};

class TfrmMain : public QMainWindow
{
public:
    // Builds the window's controls; FormCreate then sets them and the document up.
    TfrmMain(const TAppFolders& Folders, const QStringList& Arguments, QWidget* Parent = nullptr);
    ~TfrmMain() override;

    // ---- life cycle ------------------------------------------------------------------------
    // Everything the window does when it is created, in order. Raises when a step fails;
    // such a window must not be shown, and closing it writes no settings.
    void FormCreate();
    bool Created() const { return FCreated; }
    // The first show: the command-line document, the fade-in, undo switched on.
    void FormShow();
    // One tick of the fade-in timer.
    void fadetimerTimer();
    void FormResize();
    // The key filter of the window: true when the key is swallowed.
    bool FormKeyPress(QChar Key);
    // Whether the window may close (asks to save a modified document).
    bool FormCloseQuery();
    void FormClose();

    // ---- operations other forms call -------------------------------------------------------
    // Opens a document file and shows its first page; a file that cannot be opened leaves
    // the open document as it was and says why.
    void LoadTemplates(const QString& FileName);
    // The save question: 6 Yes, 7 No, 2 Cancel.
    int32_t AskSaveChanges();
    // The Save action; true when the document was written.
    bool acFileSaveExecute();
    // A document handed over by a later start of the program.
    void OpenHandedOver(const QString& Path);
    // Goes to a page (tabs, previous and next).
    void SwitchToPage(int32_t Index, bool FromTabs);

    // ---- state -----------------------------------------------------------------------------
    TdtpDocument* Document() const { return FDocument.get(); }
    TdtpDocumentControl* DocumentControl() const { return FDocumentControl; }
    TsdStorage* GlobalStorage() const { return FStorage.get(); }
    TOptionsManager* Options() const { return FOptions.get(); }
    const TAppFolders& Folders() const { return FFolders; }
    TMainGlobals& Globals() { return FGlobals; }
    const QString& FileName() const { return FFileName; }
    const QStringList& Arguments() const { return FArguments; }
    QString IniFileName() const;

    TFadeType FadeType() const { return fFadeType; }
    QTimer* FadeTimer() const { return fadetimer; }
    // The window's opacity, 0..255, counted by the fade-in's ticks.
    int32_t Alpha() const { return FAlpha; }

    QAction* Action(const QString& Name) const { return FActions.value(Name); }
    QStatusBar* StatusBar() const { return sbMain; }
    QLabel* StatusPanel(int Index) const;
    QTabBar* PageTabs() const { return sTabPages1; }
    QToolBar* MainToolBar() const { return ToolBar1; }
    QToolButton* SmallPrintButton() const { return ToolButton21; }
    QToolButton* PrintPreviewButton() const { return sprintbuton; }
    TdtpRsRuler* RulerTop() const { return FRulerTop; }
    TdtpRsRuler* RulerLeft() const { return FRulerLeft; }

    // The long-lived forms the window shows (the start dialog is "welcome").
    void SetForm(const QString& Name, QWidget* Form) { FForms.insert(Name, Form); }
    QWidget* Form(const QString& Name) const { return FForms.value(Name); }

    // Called after the window accepted to close.
    std::function<void()> OnClosed;
    // Tests make creation fail at a step (1 to 27) by raising from this.
    std::function<void(int32_t Step)> CreateStepProbe;

protected:
    void showEvent(QShowEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* Watched, QEvent* e) override;

private:
    void BuildActions();
    void BuildMenus();
    void BuildToolBar();
    void BuildDocumentArea();
    void BuildStatusBar();
    QAction* AddAction(const QString& Name, const QString& Caption,
                       const QKeySequence& Shortcut = QKeySequence());
    void WireActions();
    void ShowForm(const QString& Name);
    void NotAvailable(const QString& What);
    void Step(int32_t N);
    void LoadOptions();
    void SaveOptions();
    void CopyTranslatedTexts();
    void RefillPageTabs();
    void ResetToNewCard();

    TAppFolders FFolders;
    QStringList FArguments;
    TMainGlobals FGlobals;
    std::unique_ptr<TdtpDocument> FDocument;
    TdtpDocumentControl* FDocumentControl = nullptr;
    std::unique_ptr<TsdStorage> FStorage;
    std::unique_ptr<TOptionsManager> FOptions;
    QString FFileName;
    bool FCreated = false;
    bool FShown = false;
    bool FUpdatingTabs = false;

    TFadeType fFadeType = ftIn;
    QTimer* fadetimer = nullptr;
    int32_t FAlpha = 255;

    QHash<QString, QAction*> FActions;
    QHash<QString, QWidget*> FForms;
    QMenu* Help1 = nullptr;
    QStatusBar* sbMain = nullptr;
    QLabel* FPanels[3] = {};
    QTabBar* sTabPages1 = nullptr;
    QToolBar* ToolBar1 = nullptr;
    QToolButton* ToolButton21 = nullptr;
    QToolButton* sprintbuton = nullptr;
    QAction* FToolButton21Item = nullptr;
    QAction* FPrintButtonItem = nullptr;
    QWidget* pnlRulerTop = nullptr;
    QWidget* pnlRulerLeft = nullptr;
    TdtpRsRulerCorner* FRulerCorner = nullptr;
    TdtpRsRuler* FRulerTop = nullptr;
    TdtpRsRuler* FRulerLeft = nullptr;
};

} // namespace plakora

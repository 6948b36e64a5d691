// The main window's life after creation: the first show with the command-line document and
// the fade-in that ends in the start dialog, resizing, the keys kept from the document,
// page switching, a document handed over by a later start, and the close query and close.
#include "frmMain.h"

#include "DocumentFile.h"
#include "LangConstants.h"
#include "LangMessageDlg.h"
#include "LeftPanelWidth.h"
#include "OptionsManager.h"
#include "PlakoraApplication.h"
#include "contacts/ContactPanel.h"

#include "engine/model/dtpDocument.h"
#include "engine/model/dtpError.h"
#include "engine/model/dtpPage.h"
#include "engine/model/dtpShape.h"
#include "engine/storage/sdStorage.h"
#include "engine/view/dtpDocumentControl.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QCloseEvent>
#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>

namespace plakora {

// ---- first show and fade-in ------------------------------------------------------------

namespace {

// Window opacity where the platform has it (the offscreen and minimal platforms of tests and
// benchmarks have none, and warn on every call).
void SetOpacity(QWidget& Window, double Value)
{
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal")) return;
    Window.setWindowOpacity(Value);
}

} // namespace

void TfrmMain::showEvent(QShowEvent* e)
{
    QMainWindow::showEvent(e);
    if (FShown) return;
    FShown = true;
    FormShow();
}

void TfrmMain::FormShow()
{
    // Without a document the card starts empty; the start dialog offers the ways on.
    if (!FArguments.isEmpty()) {
        LoadTemplates(FArguments.first());
        ReapplyProofing();
    }
    // The maker list shows the document's maker, and its format is applied.
    SelectVendorInList();
    cbbDefaultPageSizeChange();
    sdblselectClick();
    FDocument->SetModified(false);
    // The fade-in: from fully transparent, 20 more with every tick.
    FAlpha = 0;
    SetOpacity(*this, 0.0);
    fFadeType = ftIn;
    fadetimer->start();
    FDocument->EnableUndo();
    FDocument->UndoClear();
    FDocument->SetUndoEnabled(true);
}

void TfrmMain::fadetimerTimer()
{
    if (fFadeType != ftIn) return;
    if (FAlpha >= 255) {
        fadetimer->stop();
        SetOpacity(*this, 1.0);
        if (FArguments.isEmpty()) {
            if (QWidget* welcome = Form(QStringLiteral("welcome"))) {
                setEnabled(false);
                welcome->show();
                welcome->raise();
            }
        }
        return;
    }
    FAlpha = FAlpha >= 235 ? 255 : FAlpha + 20;
    SetOpacity(*this, FAlpha / 255.0);
}

// ---- resizing and keys -----------------------------------------------------------------

void TfrmMain::resizeEvent(QResizeEvent* e)
{
    QMainWindow::resizeEvent(e);
    FormResize();
}

void TfrmMain::FormResize()
{
    // One of the two print-preview buttons always shows: the small one in a narrow window.
    FToolButton21Item->setVisible(width() < 816);
    FPrintButtonItem->setVisible(width() > 815);
    // As the property frames do: a window of at most 740 pixels has the wider left panel, room
    // for the scroll bar of its tabs; no narrower than its tabs' captions.
    FitLeftPanelWidth(*pnlLeft, *pcEdit, FrameWindowHeight());
    if (FCreated) FDocument->ZoomPage();
    // With one shape selected the field frame goes around the data edit of the page's last
    // bound text, where the resize put that edit.
    if (FCreated && FDocument->SelectionCount() == 1)
        if (const TdtpPage* page = FDocument->CurrentPage())
            for (int32_t i = 0; i < page->ShapeCount(); ++i)
                if (const TdtpShape* s = page->GetShape(i); IsBoundFieldText(s))
                    Panel3->FrameEdit(s->Name());
}

bool TfrmMain::FormKeyPress(QChar Key)
{
    // Copy and paste never act on the page background.
    if (Key != QChar(3) && Key != QChar(22)) return false;
    if (FDocument->SelectionCount() < 1) return false;
    const TdtpShape* focused = FDocument->FocusedShape();
    return focused && focused->Name() == QStringLiteral("tlo");
}

bool TfrmMain::eventFilter(QObject* Watched, QEvent* e)
{
    if (Watched == FDocumentControl && e->type() == QEvent::KeyPress) {
        // The character of the key as the document sees it: Ctrl+letter is its control
        // character.
        const auto* k = static_cast<QKeyEvent*>(e);
        const Qt::KeyboardModifiers m = k->modifiers();
        QChar c;
        if ((m & Qt::ControlModifier) && !(m & Qt::AltModifier) && k->key() >= Qt::Key_A &&
            k->key() <= Qt::Key_Z)
            c = QChar(char16_t(k->key() - Qt::Key_A + 1));
        else if (k->text().size() == 1)
            c = k->text().at(0);
        if (!c.isNull() && FormKeyPress(c)) return true;
    }
    return QMainWindow::eventFilter(Watched, e);
}

// ---- pages -------------------------------------------------------------------------------

void TfrmMain::SwitchToPage(int32_t Index, bool FromTabs)
{
    if (Index < 0 || Index >= FDocument->PageCount()) return;
    if (!FromTabs) {
        FUpdatingTabs = true;
        sTabPages1->setCurrentIndex(Index);
        FUpdatingTabs = false;
    }
    if (Index != FDocument->CurrentPageIndex()) {
        FDocument->SetCurrentPageIndex(Index);
        FDocument->ClearSelection();
    }
    // Both sides take the card's size with the bleed (this also zooms to the whole page);
    // the size is the card's already, so going to the other side changes nothing.
    const bool wasModified = FDocument->Modified();
    ApplyPageSizeAndBleed();
    FDocument->SetModified(wasModified);
    if (TdtpPage* page = FDocument->CurrentPage()) page->SetGridSize(FDocument->DefaultGridSize());
    RefreshMainUI();
}

void TfrmMain::ResetToNewCard()
{
    FDocument->ClearDoc();
    FDocument->UndoClear();
    FDocument->SetPageCount(2);
    FDocument->Pages(0)->SetName(QStringLiteral("Front"));
    FDocument->Pages(1)->SetName(QStringLiteral("Back"));
    FDocument->SetCurrentPageIndex(0);
    RefillPageTabs();
    FDocument->SetModified(false);
}

void TfrmMain::OpenHandedOver(const QString& Path)
{
    if (isMinimized()) showNormal();
    raise();
    activateWindow();
    if (Path.isEmpty()) return;
    // A document handed over replaces the start dialog's choice.
    if (QWidget* welcome = Form(QStringLiteral("welcome")); welcome && welcome->isVisible())
        welcome->close();
    try {
        // Cancel keeps the card as it is; Yes saves it first, No drops the changes.
        if (!AskSaveGuard()) return;
        FGlobals.GalleryMode.clear();
        if (LoadTemplates(Path)) {
            sdblselectClick();
            FDocument->SetModified(false);
        }
        UpdateActions();
    } catch (...) {
        HandleApplicationException(this, std::current_exception());
    }
}

// ---- closing -----------------------------------------------------------------------------

bool TfrmMain::FormCloseQuery()
{
    FDocument->ClearSelection();
    const QString bat = FFolders.AppDataDir + QStringLiteral("tocmyk.bat");
    if (!FFolders.AppDataDir.isEmpty() && QFileInfo(bat).isFile()) QFile::remove(bat);
    // A document that could not be saved keeps the window open.
    return AskSaveGuard();
}

void TfrmMain::FormClose()
{
    // Settings come only from a window that was created whole.
    if (FCreated) {
        try {
            SaveOptions();
        } catch (const std::exception& e) {
            LangMessageDlg(QString::fromStdString(e.what()), mtWarning, TMsgDlgButtons{mbOK},
                           MessageLanguage(), 0);
        }
    }
    FStorage.reset();
}

void TfrmMain::closeEvent(QCloseEvent* e)
{
    if (FCreated && !FormCloseQuery()) {
        e->ignore();
        return;
    }
    FormClose();
    e->accept();
    if (OnClosed) OnClosed();
}

// ---- actions -------------------------------------------------------------------------------

void TfrmMain::NotAvailable(const QString& What)
{
    LangMessageDlg(FormatLangText(LangConst(QStringLiteral("strNotAvailableYet")), {What}),
                   mtInformation, TMsgDlgButtons{mbOK}, MessageLanguage(), 0);
}

void TfrmMain::ShowForm(const QString& Name)
{
    if (auto* dialog = qobject_cast<QDialog*>(Form(Name))) dialog->exec();
}

void TfrmMain::WireActions()
{
    auto on = [this](const char* name, auto handler) {
        connect(Action(QString::fromLatin1(name)), &QAction::triggered, this, handler);
    };
    // What the engine does directly.
    on("acUndo", [this] { UndoRedoStep(false); });
    on("acRedo", [this] { UndoRedoStep(true); });
    on("acZoomPlus", [this] { FDocument->ZoomIn(); });
    on("acZoomMinus", [this] { FDocument->ZoomOut(); });
    on("acZoomPage", [this] { FDocument->ZoomPage(); });
    on("acPagePrev", [this] { SwitchToPage(FDocument->CurrentPageIndex() - 1, false); });
    on("acPageNext", [this] { SwitchToPage(FDocument->CurrentPageIndex() + 1, false); });
    on("acRulers", [this](bool checked) {
        pnlRulerTop->setVisible(checked);
        pnlRulerLeft->setVisible(checked);
    });
    on("acExit", [this] { close(); });
    on("acViewEditpane", [this](bool checked) {
        pnlLeft->setVisible(checked);
        UpdateActions();
    });
    connect(sTabPages1, &QTabBar::currentChanged, this, [this](int index) {
        if (!FUpdatingTabs && index != FDocument->CurrentPageIndex()) SwitchToPage(index, true);
    });
    // The forms that exist for the whole run (they say they are not available yet).
    on("acFileNew", [this] { acFileNewExecute(); });
    on("acFileOpen", [this] { acFileOpenExecute(); });
    on("N300DPI", [this] { N300DPIClick(); });
    on("N600DPI", [this] { N600DPIClick(); });
    on("N1200DPI", [this] { N1200DPIClick(); });
    on("CMYKExport1", [this] { CMYKExport1Click(); });
    on("acprintpreview1", [this] { acprintpreviewExecute(); });
    on("acPrintPage", [this] { acPrintPageExecute(); });
    on("acWizard", [this] { ShowForm(QStringLiteral("creator")); });
    on("acfilenew2", [this] { acfilenew2Execute(); });
    on("acFormats", [this] { sBitBtn4Click(); });
    on("acFileSave", [this] { acFileSaveExecute(); });
    on("acFileSaveAs", [this] { acFileSaveAsExecute(); });

    WireMainActions();
    WireInsertActions();
    WireContactActions();

    // Everything else comes with its own part of the program.
    static const char* const wired[] = {"acUndo",
                                        "acRedo",
                                        "acZoomPlus",
                                        "acZoomMinus",
                                        "acZoomPage",
                                        "acPagePrev",
                                        "acPageNext",
                                        "acRulers",
                                        "acExit",
                                        "acFileOpen",
                                        "acPageExportAsImage",
                                        "CMYKExport1",
                                        "acFileNew",
                                        "acViewEditpane",
                                        "acprintpreview1",
                                        "acWizard",
                                        "acFormats",
                                        "acFileSave",
                                        "acFileSaveAs",
                                        "acPrintPage",
                                        "N300DPI",
                                        "N600DPI",
                                        "N1200DPI",
                                        "acfilenew2"};
    for (QAction* a : FActions) {
        bool isWired = FWired.contains(a->objectName());
        for (const char* w : wired)
            if (a->objectName() == QLatin1String(w)) isWired = true;
        if (!isWired) {
            FUnavailable.insert(a->objectName());
            a->setEnabled(false);
            a->setStatusTip(LangConst(QStringLiteral("strNotAvailableHint")));
        }
    }
}

} // namespace plakora

// The main window's editing and view actions: alignment, z-order, grouping, clipboard,
// deletion with its question, pages, zoom, helpers, snapping and the view switches, the tools
// on the focused shape, the web pages of the help menu, the document's context menu and the
// paste state on activation. File, print, export and insert actions live in their own units.
#include "frmMain.h"

#include "forms/spls.h"
#include "panels/dialogs/fmHistogram.h"

#include "LangConstants.h"
#include "LangMessageDlg.h"

#include "engine/effects/dtpColorEffects.h"
#include "engine/effects/dtpEffectShape.h"
#include "engine/model/dtpDocument.h"
#include "engine/model/dtpPage.h"
#include "engine/model/dtpShape.h"
#include "engine/model/dtpUndoStepPage.h"
#include "engine/view/dtpDocumentControl.h"

#include <QAction>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QMenu>
#include <QTabBar>
#include <QUrl>

namespace plakora {

void TfrmMain::acAlignExecute(QAction* Which)
{
    FAlignAction = Which;
    TdtpDocument& doc = *FDocument;
    const QString name = Which->objectName();
    const bool centre = name == QLatin1String("acAlignCtr");
    const bool middle = name == QLatin1String("acAlignMid");
    if ((centre || middle) && doc.SelectionCount() == 1) {
        // One shape is centred on the page by itself.
        TdtpShape* s = doc.FocusedShape();
        if (!s) s = doc.Selection(0);
        const TdtpPage* page = doc.CurrentPage();
        if (s && page && s->AllowMove()) {
            s->SetSelected(true);
            if (centre)
                s->SetLeft(page->PageWidth() / 2 - (s->Right() - s->Left()) / 2);
            else
                s->SetTop(page->PageHeight() / 2 - (s->Bottom() - s->Top()) / 2);
        }
    } else if (name == QLatin1String("acAlignLft")) {
        doc.AlignLeft();
    } else if (centre) {
        doc.AlignCenter();
    } else if (name == QLatin1String("acAlignRgt")) {
        doc.AlignRight();
    } else if (name == QLatin1String("acAlignTop")) {
        doc.AlignTop();
    } else if (middle) {
        doc.AlignMiddle();
    } else if (name == QLatin1String("acAlignBtm")) {
        doc.AlignBottom();
    }
    UpdateActions();
}

void TfrmMain::acMoveToBgExecute()
{
    // The document's own reorder is one undo step that keeps the shapes (their references and
    // resources) and leaves the page background at the bottom, even when it is selected.
    TdtpUndoGroup undo(FDocument.get());
    FDocument->MoveToBackground();
}

void TfrmMain::acMoveToFgExecute()
{
    TdtpUndoGroup undo(FDocument.get());
    FDocument->MoveToForeground();
}

void TfrmMain::ConfirmDeleteShapes()
{
    const int32_t n = FDocument->SelectionCount();
    if (n < 2) {
        FDocument->DeleteSelectedShapes();
        return;
    }
    QString text = LangConst(QStringLiteral("deleter"));
    if (text.isEmpty()) text = QStringLiteral("Delete the %d selected shapes?");
    const QString msg = FormatLangText(text, {QString::number(n)});
    if (LangMessageDlg(msg, mtConfirmation, TMsgDlgButtons{mbYes, mbNo, mbCancel},
                       MessageLanguage(), 0) == ModalResults::mrYes) {
        // One question, one undo step.
        TdtpUndoGroup undo(FDocument.get());
        FDocument->DeleteSelectedShapes();
    }
}

void TfrmMain::acShapeDeleteExecute()
{
    const QWidget* active = pcEdit->currentWidget();
    ConfirmDeleteShapes();
    RefreshMainUI();
    if (active && pcEdit->indexOf(const_cast<QWidget*>(active)) >= 0 &&
        active->objectName() == QLatin1String("tsLayer"))
        pcEdit->setCurrentWidget(const_cast<QWidget*>(active));
}

void TfrmMain::acZoomWidthExecute()
{
    const TdtpPage* page = FDocument->CurrentPage();
    if (!page) return;
    const float left = page->ShapeToScreen({0, 0}).X;
    const float right = page->ShapeToScreen({page->DocWidth(), 0}).X;
    const float w = right - left;
    // A page without width on screen has no scale to correct.
    if (!(w > 0)) return;
    FDocument->SetZoomPercent(page->DocWidth() * 300.0f / 25.4f / w * 100.0f);
    FDocument->SetZoomPercent(100);
    FDocument->Invalidate();
}

void TfrmMain::acPageDeleteExecute()
{
    // A card keeps two pages; of more, the current one can go, as one undo step.
    if (FDocument->PageCount() <= 2) return;
    const int32_t index = FDocument->CurrentPageIndex();
    TdtpPage* page = FDocument->CurrentPage();
    if (!page) return;
    page->LoadPageAsNeeded();
    const int32_t shapes = page->ShapeCount();
    if (shapes > 0) {
        const QString msg = FormatLangText(LangConst(QStringLiteral("strDeletePageAsk")),
                                           {QString::number(shapes)});
        if (LangMessageDlg(msg, mtConfirmation, TMsgDlgButtons{mbYes, mbNo}, MessageLanguage(),
                           0) != ModalResults::mrYes)
            return;
    }
    FDocument->PageDelete(index);
    RefillPageTabs();
    SwitchToPage(std::min(index, FDocument->PageCount() - 1), false);
}

void TfrmMain::UndoRedoStep(bool Redo)
{
    // A step that changes another page shows that page first: no undo works out of sight.
    const int32_t shown = UndoStepPageIndex(*FDocument, Redo);
    if (shown >= 0 && shown != FDocument->CurrentPageIndex()) SwitchToPage(shown, false);
    const int32_t pages = FDocument->PageCount();
    if (Redo)
        FDocument->Redo();
    else
        FDocument->Undo();
    // A step that gave the card another size: the window's card size follows.
    CardSizeFollowsPages();
    // A page that came back or went again: the tabs follow, on the page the step shows.
    if (FDocument->PageCount() != pages) {
        RefillPageTabs();
        SwitchToPage(std::max(0, FDocument->CurrentPageIndex()), false);
        return;
    }
    RefreshMainUI();
    ScheduleLayers();
}

void TfrmMain::ApplicationActivate()
{
    ReadClipboardState();
    if (QAction* paste = Action(QStringLiteral("acPaste"))) paste->setEnabled(FClipboardHasData);
}

void TfrmMain::PopupEditChange()
{
    const TdtpShape* focused = FDocument->FocusedShape();
    if (focused && focused->Name() == QLatin1String("tlo")) {
        Action(QStringLiteral("acCut"))->setEnabled(false);
        Action(QStringLiteral("acCopy"))->setEnabled(false);
    }
}

namespace {

// The web page an address of a translated constant names; empty unless it is an http or https
// address with a host. Addresses come from language files: they never open programs or files.
QUrl WebPageUrl(const QString& Address)
{
    const QUrl url(Address.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) return {};
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) return {};
    return url;
}

} // namespace

std::function<bool(const QUrl& Url)>& TfrmMain::WebPageOpener()
{
    static std::function<bool(const QUrl&)> opener = [](const QUrl& Url) {
        return QDesktopServices::openUrl(Url);
    };
    return opener;
}

bool TfrmMain::OpenWebPage(const QString& Address)
{
    const QUrl url = WebPageUrl(Address);
    return !url.isEmpty() && WebPageOpener() && WebPageOpener()(url);
}

void TfrmMain::ShowWebPage(const QString& Address)
{
    const QUrl url = WebPageUrl(Address);
    if (url.isEmpty() || OpenWebPage(Address)) return;
    LangMessageDlg(
        FormatLangText(LangConst(QStringLiteral("strWebPageNotOpened")), {url.toString()}),
        mtInformation, TMsgDlgButtons{mbOK}, MessageLanguage(), 0);
}

void TfrmMain::WireMainActions()
{
    TdtpDocument* doc = FDocument.get();
    auto on = [this](const char* name, auto handler) {
        QAction* a = Action(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, handler);
        FWired.insert(a->objectName());
    };
    // A layer refresh follows every z-order change (the layers tab comes with its part).
    const auto layers = [this] { RefreshMainUI(); };

    for (const char* name :
         {"acAlignLft", "acAlignCtr", "acAlignRgt", "acAlignTop", "acAlignMid", "acAlignBtm"}) {
        QAction* a = Action(QString::fromLatin1(name));
        on(name, [this, a] { acAlignExecute(a); });
    }
    on("acAlign", [this] { acAlignExecute(FAlignAction ? FAlignAction : Action("acAlignLft")); });
    on("acMoveBack", [doc, layers] {
        doc->MoveBack();
        layers();
    });
    on("acMoveFwd", [doc, layers] {
        doc->MoveFront();
        layers();
    });
    on("acMoveToBg", [this, layers] {
        acMoveToBgExecute();
        layers();
    });
    on("acMoveToFg", [this, layers] {
        acMoveToFgExecute();
        layers();
    });
    on("acGroup", [doc, layers] {
        doc->Group();
        layers();
    });
    on("acUngroup", [this, doc, layers] {
        QWidget* active = pcEdit->currentWidget();
        doc->Ungroup();
        layers();
        if (active && active->objectName() == QLatin1String("tsLayer"))
            pcEdit->setCurrentWidget(active);
    });
    on("acCut", [this, doc] {
        doc->Cut();
        ReadClipboardState();
        UpdateActions();
    });
    on("acCopy", [this, doc] {
        doc->Copy();
        ReadClipboardState();
        UpdateActions();
    });
    on("acShapeDelete", [this] { acShapeDeleteExecute(); });
    on("acDelete", [this] { acShapeDeleteExecute(); });
    on("acPageAdd", [this, doc] {
        doc->PageAdd(nullptr);
        RefillPageTabs();
        UpdateActions();
    });
    on("acPageInsert", [this, doc] {
        doc->PageInsert(std::max(0, doc->CurrentPageIndex()), nullptr);
        RefillPageTabs();
        UpdateActions();
    });
    on("acPageDelete", [this] { acPageDeleteExecute(); });
    on("acZoomWidth", [this] { acZoomWidthExecute(); });

    // Helpers, snapping and the view.
    on("acHelpersNone", [this, doc] {
        doc->SetHelperMethod(hmNone);
        UpdateActions();
    });
    on("acHelpersDots", [this, doc] {
        doc->SetHelperMethod(hmDots);
        UpdateActions();
    });
    on("acHelpersGrid", [this, doc](bool checked) {
        doc->SetHelperMethod(checked ? hmGrid : hmNone);
        FGlobals.ShowGrid = checked;
        UpdateActions();
    });
    on("acHelpersPattern", [this, doc] {
        doc->SetHelperMethod(hmPattern);
        UpdateActions();
    });
    on("acSnapToGrid", [this, doc] {
        doc->SetSnapToGrid(!doc->SnapToGrid());
        FGlobals.SnapGrid = doc->SnapToGrid();
        UpdateActions();
    });
    on("acMargin", [this, doc] {
        doc->SetShowMargins(!doc->ShowMargins());
        UpdateActions();
    });
    on("acHandlesW2K3", [doc](bool checked) {
        doc->SetHandlePainter(checked ? hpW2K3Handle : hpStippleHandle);
        doc->Invalidate();
    });
    on("acStepRotation", [this, doc] {
        doc->SetStepAngle(doc->StepAngle() == 0 ? 5 : 0);
        UpdateActions();
    });
    on("acStyleLayout", [this, doc] {
        doc->SetViewStyle(vsPrintLayout);
        UpdateActions();
    });
    on("acStyleNormal", [this, doc] {
        doc->SetViewStyle(vsNormal);
        UpdateActions();
    });
    on("acRenderAtScreenRes", [this, doc] {
        if (FUpdating) return;
        doc->SetRenderAtScreenRes(!doc->RenderAtScreenRes());
        UpdateActions();
    });
    on("acAutoThumbUpdate", [this, doc] {
        doc->SetAutoPageUpdate(!doc->AutoPageUpdate());
        UpdateActions();
    });
    const auto hotzone = [this, doc](TdtpHZScrollingType v) {
        if (FUpdating) return;
        doc->SetHotzoneScrolling(v);
        UpdateActions();
    };
    on("acHotzoneAlways", [hotzone] { hotzone(hzsAlways); });
    on("acHotzoneMouseDown", [hotzone] { hotzone(hzsWhenMouseDown); });
    on("acHotzoneNever", [hotzone] { hotzone(hzsNoScroll); });
    on("acViewThumbs", [this] { UpdateActions(); });
    on("acViewToolbar", [this] { UpdateActions(); });
    // Tools on the focused shape.
    on("acToolHistogram", [this, doc] {
        if (TdtpShape* s = doc->FocusedShape()) {
            TfmHistogram form(this);
            form.SetDataFromShape(s);
            if (ExecHistogram)
                ExecHistogram(form);
            else
                form.exec();
            RefreshMainUI();
        }
    });
    on("acAbout", [this] {
        TsplsTexts texts;
        if (auto* a = findChild<QAction*>(QStringLiteral("moretemplates1")))
            texts.TemplatesCaption = a->text();
        if (auto* a = findChild<QAction*>(QStringLiteral("Checkupdate1")))
            texts.UpdateCaption = a->text();
        Tspls::Execute(AboutHeight, texts);
    });
    on("acToolAutoLevels", [this, doc] {
        if (auto* s = dynamic_cast<TdtpEffectShape*>(doc->FocusedShape())) {
            ApplyAutoLevels(s);
            RefreshMainUI();
        }
    });

    // Actions that do nothing are not offered: the four without a handler, the import that
    // never came, and the two view switches whose only effect is a refresh.
    for (const auto& [name, caption] :
         {std::pair{"acAnchors", "Set Anchors"}, std::pair{"acPrint", "Print..."},
          std::pair{"acPageEditName", "Edit Page Name"}, std::pair{"acCutMarks", "Cut-Marks"},
          std::pair{"acimportplkq", "acimportplkq"}})
        if (!Action(QString::fromLatin1(name))) AddAction(name, caption);
    for (const char* name : {"acAnchors", "acPrint", "acPageEditName", "acCutMarks", "acimportplkq",
                             "acViewThumbs", "acViewToolbar"})
        Action(QString::fromLatin1(name))->setVisible(false);

    // The web pages of the help menu.
    auto* check = new QAction(QStringLiteral("Check for updates"), this);
    check->setObjectName(QStringLiteral("Checkupdate1"));
    connect(check, &QAction::triggered, this,
            [] { ShowWebPage(LangConst(QStringLiteral("update"))); });
    auto* templates = new QAction(QStringLiteral("Templates"), this);
    templates->setObjectName(QStringLiteral("moretemplates1"));
    connect(templates, &QAction::triggered, this,
            [] { ShowWebPage(LangConst(QStringLiteral("template"))); });
    Help1->addSeparator();
    Help1->addAction(check);
    Help1->addAction(templates);
    // Offered only while the language names a web page for them (it may change at any time).
    const auto showWebPages = [check, templates] {
        check->setVisible(!WebPageUrl(LangConst(QStringLiteral("update"))).isEmpty());
        templates->setVisible(!WebPageUrl(LangConst(QStringLiteral("template"))).isEmpty());
    };
    showWebPages();
    connect(Help1, &QMenu::aboutToShow, this, showWebPages);

    // The document's context menu.
    PopupEdit = new QMenu(this);
    PopupEdit->setObjectName(QStringLiteral("PopupEdit"));
    for (const char* name : {"acCut", "acCopy", "acPaste", "", "acShapeDelete", "", "acAlign",
                             "acMoveToFg", "acMoveToBg", "acGroup", "acUngroup"}) {
        if (*name)
            PopupEdit->addAction(Action(QString::fromLatin1(name)));
        else
            PopupEdit->addSeparator();
    }
    connect(PopupEdit, &QMenu::aboutToShow, this, [this] {
        UpdateActions();
        PopupEditChange();
    });
    FDocumentControl->OnMouseUp = [this](TdtpDocument*, TMouseButton Button, TShiftState, int32_t X,
                                         int32_t Y) {
        if (Button == mbRight && FDocument->State() == vsNone)
            PopupEdit->popup(FDocumentControl->viewport()->mapToGlobal(QPoint(X, Y)));
    };

    // The paste state follows the clipboard when the program becomes active.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState State) {
                if (State == Qt::ApplicationActive) ApplicationActivate();
                // A key released while another program has the keyboard ends the move here.
                if (State != Qt::ApplicationActive) EndArrowMove();
            });
}

} // namespace plakora

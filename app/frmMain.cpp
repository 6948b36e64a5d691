// The main window's controls as the form holds them before it is created: the action list
// with its captions and shortcuts, the menus and the tool bar over it, the page tabs, the
// document view between its rulers, and the status bar.
#include "frmMain.h"

#include "contacts/ContactPanel.h"
#include "layers/LayerRules.h"
#include "layers/Layers.h"

#include "ExceptionHandler.h"
#include "FileWriteTexts.h"
#include "FrameClasses.h"
#include "HandOverQueue.h"
#include "HistoryFiles.h"
#include "LangConstants.h"
#include "LangMessageDlg.h"
#include "OptionsManager.h"
#include "forms/Creator.h"
#include "forms/Welcome.h"

#include "output/DataModule.h"
#include "panels/colour/ColorDialogEx.h"

#include "engine/model/dtpDocument.h"
#include "engine/model/dtpError.h"
#include "engine/model/dtpPage.h"
#include "engine/storage/sdStorage.h"
#include "engine/view/dtpDocumentControl.h"
#include "engine/view/dtpRuler.h"
#include "platform/lang/LangManager.h"
#include "platform/skin/PageWheel.h"
#include "platform/skin/SkinManager.h"

#include <QAction>
#include <QClipboard>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace plakora {

namespace {

constexpr int kRulerSize = 22;

} // namespace

TfrmMain::TfrmMain(const TAppFolders& Folders, const QStringList& Arguments, QWidget* Parent)
    : QMainWindow(Parent), FFolders(Folders), FArguments(Arguments)
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Plakora"));
    resize(1000, 700);

    // The document as the form configures it: a card of two pages, 90 x 50.8 mm, for the
    // printer, without margins or stored thumbnails, undo off until the first show.
    FDocument = std::make_unique<TdtpDocument>();
    FDocument->SetName(QStringLiteral("Document"));
    FDocument->SetDefaultPageWidth(90);
    FDocument->SetDefaultPageHeight(50.8f);
    FDocument->SetPageCount(2);
    FDocument->SetDevice(dtPrinter);
    FDocument->SetShowMargins(false);
    FDocument->SetStoreThumbnails(false);
    FDocument->SetUndoEnabled(false);
    FDocument->SetModified(false);

    // The languages and skins exist before the controls that choose them; the translated
    // constants of the whole program come from the language manager.
    FLang = std::make_unique<TLangManager>();
    FSkin = std::make_unique<TSkinManager>();
    SetLangConstantSource(
        [lang = FLang.get()](const QString& Name) { return lang->Constant(Name); });
    // Every file the program writes says why a write failed in the user's language.
    InstallWriteFailureTexts();
    // The engine's texts of the limits it refuses outside data by, translated.
    SetNamedTextSource([](const QString& Name) { return LangConst(Name); });

    BuildActions();
    BuildMenus();
    BuildToolBar();
    BuildDocumentArea();
    BuildStatusBar();
    WireActions();
    RegisterPropertyFrames();
    FShapeFrame = std::make_unique<TFrameHost>(tsShape, true);
    FEffectFrame = std::make_unique<TFrameHost>(tsEffect, false);
    // Hand-overs wait while a document loads, the engine works on it or a box is open.
    FHandOvers = new THandOverQueue(this);
    FHandOvers->Busy = [this] {
        return Loading() || OpenMessageBoxes() > 0 || (FDocument && FDocument->IsWorking());
    };
    FHandOvers->Serve = [this](const QString& Path) { OpenHandedOver(Path); };

    // The document's events.
    FDocument->OnSaveAdditionalInfo = [this](TdtpDocument*, TXmlNode* n) {
        DocumentSaveAdditionalInfo(n);
    };
    FDocument->OnLoadAdditionalInfo = [this](TdtpDocument*, TXmlNode* n) {
        DocumentLoadAdditionalInfo(n);
    };
    FDocument->OnProgress = [this](TdtpDocument*, TdtpProgressType t, int32_t c, int32_t n,
                                   float p) { DocumentProgress(t, c, n, p); };
    FDocument->OnDocumentChanged = [this](TdtpDocument*) { DocumentChanged(); };
    WireDocumentEvents();
    // The clipboard is asked when it changes, not on every refresh.
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        connect(clipboard, &QClipboard::dataChanged, this, [this] {
            ReadClipboardState();
            UpdateActions();
        });

    fadetimer = new QTimer(this);
    fadetimer->setObjectName(QStringLiteral("fadetimer"));
    fadetimer->setInterval(1);
    connect(fadetimer, &QTimer::timeout, this, [this] { fadetimerTimer(); });
}

TfrmMain::~TfrmMain()
{
    // A control that loses its focus while the window goes (an edited spin box ends its
    // editing) must not call back into a window that is half destroyed.
    for (QObject* child : findChildren<QObject*>())
        child->disconnect(this);
    // The colour dialog no longer reads this window's CMYK settings.
    SetColorCmykSource({});
    // The contact panel lets go of the table before the databases close; the layers list
    // and the document forget each other.
    if (Panel3) Panel3->SetTable(nullptr);
    if (Layers) Layers->OnSelectionChanged = nullptr;
    // The rulers go with the window; the document forgets them first.
    if (FDocument) {
        FDocument->OnShapeListChanged = nullptr;
        FDocument->OnSaveAdditionalInfo = nullptr;
        FDocument->OnLoadAdditionalInfo = nullptr;
        FDocument->OnProgress = nullptr;
        FDocument->OnDocumentChanged = nullptr;
        FDocument->OnSelectionChanged = nullptr;
        FDocument->OnFocusShape = nullptr;
        FDocument->OnShapeChanged = nullptr;
        FDocument->OnShapeEditClosed = nullptr;
        FDocument->OnShapeInsertClosed = nullptr;
        FDocument->OnPaintForeground = nullptr;
        FDocument->SetRulerTop(nullptr);
        FDocument->SetRulerLeft(nullptr);
        FDocument->SetRulerCorner(nullptr);
    }
    FShapeFrame.reset();
    FEffectFrame.reset();
    SetWriteFailureText(nullptr);
    SetNamedTextSource(nullptr);
    SetLangConstantSource(nullptr);
    delete FDocumentControl;
    FDocumentControl = nullptr;
}

QString TfrmMain::IniFileName() const
{
    return FFolders.AppDataDir + QStringLiteral("Plakora.ini");
}

QLabel* TfrmMain::StatusPanel(int Index) const
{
    return Index >= 0 && Index < 3 ? FPanels[Index] : nullptr;
}

QAction* TfrmMain::AddAction(const QString& Name, const QString& Caption,
                             const QKeySequence& Shortcut)
{
    auto* a = new QAction(Caption, this);
    a->setObjectName(Name);
    if (!Shortcut.isEmpty()) a->setShortcut(Shortcut);
    FActions.insert(Name, a);
    return a;
}

void TfrmMain::BuildActions()
{
    const auto ctrl = [](int key) { return QKeySequence(Qt::CTRL | key); };
    const auto ctrlShift = [](int key) { return QKeySequence(Qt::CTRL | Qt::SHIFT | key); };
    // File
    // The hints of the two buttons name what they do; the start dialog and the wizard show
    // them as their captions.
    const auto hinted = [](QAction* A, const char* Hint) {
        A->setToolTip(QString::fromLatin1(Hint));
        A->setProperty("lngHint", true);
    };
    hinted(AddAction("acFileNew", "New", ctrl(Qt::Key_N)), "Create new document");
    hinted(AddAction("acFileOpen", "Open", ctrl(Qt::Key_O)), "Open a document");
    AddAction("acFileSave", "Save", ctrl(Qt::Key_S));
    AddAction("acFileSaveAs", "Save As...", ctrlShift(Qt::Key_S));
    AddAction("acPageExportAsImage", "Export as Image...");
    AddAction("N300DPI", "300 DPI");
    AddAction("N600DPI", "600 DPI");
    AddAction("N1200DPI", "1200 DPI");
    AddAction("CMYKExport1", "CMYK Export");
    BuildContactActions();
    AddAction("acprintpreview1", "Print preview", ctrl(Qt::Key_P));
    AddAction("acPrintPage", "Print current page");
    AddAction("acExit", "&Exit", ctrl(Qt::Key_Q));
    // Edit
    AddAction("acUndo", "&Undo", ctrl(Qt::Key_Z));
    AddAction("acRedo", "Redo", ctrlShift(Qt::Key_Z));
    AddAction("acCut", "Cut");
    AddAction("acCopy", "Copy");
    AddAction("acPaste", "Paste");
    AddAction("acDelete", "Delete");
    AddAction("acShapeDelete", "Delete Shape(s)");
    // Arrange
    AddAction("acAlignLft", "Align Left", ctrlShift(Qt::Key_L));
    AddAction("acAlignCtr", "Align Center", ctrlShift(Qt::Key_E));
    AddAction("acAlignRgt", "Align Right", ctrlShift(Qt::Key_R));
    AddAction("acAlignTop", "Align Top", ctrlShift(Qt::Key_T));
    AddAction("acAlignMid", "Align Middle", ctrlShift(Qt::Key_C));
    AddAction("acAlignBtm", "Align Bottom", ctrlShift(Qt::Key_B));
    AddAction("acAlign", "Align");
    AddAction("acMoveBack", "Move Back", ctrl(Qt::Key_BracketLeft));
    AddAction("acMoveFwd", "Move Fwd", ctrl(Qt::Key_BracketRight));
    AddAction("acMoveToBg", "To Bkgnd", ctrlShift(Qt::Key_BracketLeft));
    AddAction("acMoveToFg", "To Fgnd", ctrlShift(Qt::Key_BracketRight));
    AddAction("acGroup", "Group", ctrl(Qt::Key_G));
    AddAction("acUngroup", "Ungroup", ctrlShift(Qt::Key_G));
    // Pages
    AddAction("acPagePrev", "Front");
    AddAction("acPageNext", "Back");
    AddAction("acPageAdd", "Add new page at end");
    AddAction("acPageInsert", "Insert page here");
    AddAction("acPageDelete", "Delete Page(s)");
    // View
    AddAction("acZoomPlus", "Zoom In", ctrl(Qt::Key_Equal));
    AddAction("acZoomMinus", "Zoom out", ctrl(Qt::Key_Minus));
    AddAction("acZoomPage", "Zoom Page", ctrl(Qt::Key_0));
    AddAction("acZoomWidth", "Zoom Width");
    AddAction("acRulers", "Rulers")->setCheckable(true);
    AddAction("acMargin", "Show Margins")->setCheckable(true);
    AddAction("acHelpersNone", "No Helpers")->setCheckable(true);
    AddAction("acHelpersDots", "Show Dots")->setCheckable(true);
    AddAction("acHelpersGrid", "Show Grid")->setCheckable(true);
    AddAction("acHelpersPattern", "Show Pattern")->setCheckable(true);
    AddAction("acSnapToGrid", "Snap To Grid")->setCheckable(true);
    AddAction("acHandlesW2K3", "Word2003 Handles")->setCheckable(true);
    AddAction("acStepRotation", "Step-Rotation")->setCheckable(true);
    AddAction("acStyleLayout", "Print Layout")->setCheckable(true);
    AddAction("acStyleNormal", "No borders")->setCheckable(true);
    AddAction("acViewEditpane", "Edit panel")->setCheckable(true);
    AddAction("acViewThumbs", "Page thumbnails")->setCheckable(true);
    AddAction("acViewToolbar", "Toolbar")->setCheckable(true);
    AddAction("acAutoThumbUpdate", "Automatic Thumbnail update")->setCheckable(true);
    AddAction("acHotzoneNever", "Never")->setCheckable(true);
    AddAction("acHotzoneAlways", "Always")->setCheckable(true);
    AddAction("acHotzoneMouseDown", "When mouse down")->setCheckable(true);
    AddAction("acRenderAtScreenRes", "Render at screen resolution")->setCheckable(true);
    // Insert, tools, help
    AddAction("acShape", "Add Rectangle");
    AddAction("acToolHistogram", "Histogram");
    AddAction("acToolAutoLevels", "AutoLevels");
    AddAction("acWizard", "Card wizard");
    AddAction("acfilenew2", "New from a template...");
    AddAction("acFormats", "Sheet formats");
    AddAction("acHelpContents", "Contents");
    AddAction("acAbout", "About...");
    BuildInsertActions();

    // Checked at creation; all others start unchecked.
    for (const char* name : {"acStyleLayout", "acRulers", "acHandlesW2K3", "acHelpersNone",
                             "acViewThumbs", "acViewToolbar", "acViewEditpane"})
        Action(name)->setChecked(true);
}

void TfrmMain::BuildMenus()
{
    auto menu = [this](const char* name, const char* title,
                       std::initializer_list<const char*> actions) {
        QMenu* m = menuBar()->addMenu(QString::fromLatin1(title));
        m->setObjectName(QString::fromLatin1(name));
        for (const char* a : actions) {
            if (*a == 0)
                m->addSeparator();
            else
                m->addAction(Action(QString::fromLatin1(a)));
        }
        return m;
    };
    File1 =
        menu("File1", "&File",
             {"acFileNew", "acFileOpen", "acFileSave", "acFileSaveAs", "", "acPageExportAsImage",
              "CMYKExport1", "", "acprintpreview1", "acPrintPage", "", "acExit"});
    // "Export as Image..." opens its dialog at the resolution chosen in its submenu.
    auto* exportImage = new QMenu(Action("acPageExportAsImage")->text(), this);
    exportImage->setObjectName(QStringLiteral("ExportasImage1"));
    for (const char* a : {"N300DPI", "N600DPI", "N1200DPI"})
        exportImage->addAction(Action(QString::fromLatin1(a)));
    Action("acPageExportAsImage")->setMenu(exportImage);
    menu("Edit1", "&Edit",
         {"acUndo", "acRedo", "", "acCut", "acCopy", "acPaste", "", "acShapeDelete"});
    menu("View1", "&View",
         {"acZoomPlus",
          "acZoomMinus",
          "acZoomPage",
          "acZoomWidth",
          "",
          "acRulers",
          "acMargin",
          "",
          "acHelpersNone",
          "acHelpersDots",
          "acHelpersGrid",
          "acHelpersPattern",
          "acSnapToGrid",
          "",
          "acStyleLayout",
          "acStyleNormal",
          "acHandlesW2K3",
          "acStepRotation",
          "",
          "acViewEditpane",
          "acViewThumbs",
          "acViewToolbar"});
    menu("Page1", "&Page",
         {"acPagePrev", "acPageNext", "", "acPageAdd", "acPageInsert", "acPageDelete"});
    menu("Shape1", "&Shape",
         {"acShape", "", "acAlign", "acAlignLft", "acAlignCtr", "acAlignRgt", "acAlignTop",
          "acAlignMid", "acAlignBtm", "", "acMoveBack", "acMoveFwd", "acMoveToBg", "acMoveToFg", "",
          "acGroup", "acUngroup"});
    menu("Tools1", "&Tools",
         {"acWizard", "acfilenew2", "acFormats", "", "acToolHistogram", "acToolAutoLevels"});
    Help1 = menu("Help1", "&Help", {"acHelpContents", "", "acAbout"});
    BuildInsertMenu();
    BuildContactMenu();
}

void TfrmMain::BuildToolBar()
{
    ToolBar1 = addToolBar(QStringLiteral("Toolbar"));
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setMovable(false);
    ToolBar1->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // The two print-preview buttons come first, so that neither is ever pushed into the
    // tool bar's overflow: the narrow window shows the small one, the wide one the other.
    ToolButton21 = new QToolButton(ToolBar1);
    ToolButton21->setObjectName(QStringLiteral("ToolButton21"));
    ToolButton21->setDefaultAction(Action("acprintpreview1"));
    ToolButton21->setText(QStringLiteral("P"));
    FToolButton21Item = ToolBar1->addWidget(ToolButton21);
    sprintbuton = new QToolButton(ToolBar1);
    sprintbuton->setObjectName(QStringLiteral("sprintbuton"));
    sprintbuton->setDefaultAction(Action("acprintpreview1"));
    sprintbuton->setToolButtonStyle(Qt::ToolButtonTextOnly);
    FPrintButtonItem = ToolBar1->addWidget(sprintbuton);
    ToolBar1->addSeparator();
    auto button = [this](const char* name, const char* action) {
        auto* b = new QToolButton(ToolBar1);
        b->setObjectName(QString::fromLatin1(name));
        b->setDefaultAction(Action(QString::fromLatin1(action)));
        ToolBar1->addWidget(b);
        return b;
    };
    BuildAddButtons();
    button("ToolButton9", "acShapeDelete");
    ToolBar1->addSeparator();
    button("ToolButton5", "acUndo");
    button("ToolButton6", "acRedo");
    ToolBar1->addSeparator();
    // "Align" repeats the last alignment; its drop-down offers all six.
    QToolButton* align = button("ToolButton20", "acAlign");
    pmAlignment = new QMenu(align);
    pmAlignment->setObjectName(QStringLiteral("pmAlignment"));
    for (const char* a :
         {"acAlignLft", "acAlignCtr", "acAlignRgt", "acAlignTop", "acAlignMid", "acAlignBtm"})
        pmAlignment->addAction(Action(QString::fromLatin1(a)));
    align->setMenu(pmAlignment);
    align->setPopupMode(QToolButton::MenuButtonPopup);
    ToolBar1->addSeparator();
    button("ToolButton13", "acZoomMinus");
    button("ToolButton14", "acZoomPlus");
}

void TfrmMain::BuildDocumentArea()
{
    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("pnlCenter"));
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    sTabPages1 = new QTabBar(central);
    sTabPages1->setObjectName(QStringLiteral("sTabPages1"));
    sTabPages1->setExpanding(false);
    layout->addWidget(sTabPages1);

    // The view with the top ruler (after the corner) above it and the left ruler beside it.
    auto* area = new QWidget(central);
    auto* grid = new QGridLayout(area);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    pnlRulerTop = new QWidget(area);
    pnlRulerTop->setObjectName(QStringLiteral("pnlRulerTop"));
    auto* top = new QGridLayout(pnlRulerTop);
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(0);
    FRulerCorner = new TdtpRsRulerCorner(pnlRulerTop);
    FRulerCorner->setFixedSize(kRulerSize, kRulerSize);
    FRulerTop = new TdtpRsRuler(pnlRulerTop);
    FRulerTop->setObjectName(QStringLiteral("RulerTop"));
    FRulerTop->setFixedHeight(kRulerSize);
    FRulerTop->SetHairLine(true);
    top->addWidget(FRulerCorner, 0, 0);
    top->addWidget(FRulerTop, 0, 1);
    pnlRulerLeft = new QWidget(area);
    pnlRulerLeft->setObjectName(QStringLiteral("pnlRulerLeft"));
    auto* left = new QVBoxLayout(pnlRulerLeft);
    left->setContentsMargins(0, 0, 0, 0);
    FRulerLeft = new TdtpRsRuler(pnlRulerLeft);
    FRulerLeft->setObjectName(QStringLiteral("RulerLeft"));
    FRulerLeft->SetDirection(rdLeft);
    FRulerLeft->setFixedWidth(kRulerSize);
    FRulerLeft->SetHairLine(true);
    left->addWidget(FRulerLeft);
    FDocumentControl = new TdtpDocumentControl(FDocument.get(), area);
    FDocumentControl->setObjectName(QStringLiteral("DocumentControl"));
    FDocumentControl->SetBorderStyle(bsNone);
    grid->addWidget(pnlRulerTop, 0, 0, 1, 2);
    grid->addWidget(pnlRulerLeft, 1, 0);
    grid->addWidget(FDocumentControl, 1, 1);
    FDocument->SetRulerTop(FRulerTop);
    FDocument->SetRulerLeft(FRulerLeft);
    FDocument->SetRulerCorner(FRulerCorner);
    auto* row = new QHBoxLayout();
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    BuildEditPanel(central);
    row->addWidget(pnlLeft);
    row->addWidget(area, 1);
    layout->addLayout(row, 1);
    BuildContactPanel(central);
    layout->addWidget(Panel3);
    setCentralWidget(central);
    // Keys reach the window's filter before the document takes them.
    FDocumentControl->installEventFilter(this);
    InstallImageDrop();
}

void TfrmMain::BuildEditPanel(QWidget* Parent)
{
    // The left panel: the settings tab and the tabs on which the property frames of the
    // focused shape and of its effects sit.
    pnlLeft = new QWidget(Parent);
    pnlLeft->setObjectName(QStringLiteral("pnlLeft"));
    pnlLeft->setFixedWidth(275);
    auto* layout = new QVBoxLayout(pnlLeft);
    layout->setContentsMargins(0, 0, 0, 0);
    pcEdit = new QTabWidget(pnlLeft);
    pcEdit->setObjectName(QStringLiteral("pcEdit"));
    auto tab = [this](const char* name, const char* caption) {
        auto* page = new QWidget(pcEdit);
        page->setObjectName(QString::fromLatin1(name));
        pcEdit->addTab(page, QString::fromLatin1(caption));
        return page;
    };
    tsUser = tab("tsUser", "Settings");
    // The settings scroll, so the window fits a small screen; the property frames on the
    // other tabs scroll themselves.
    auto* userLayout = new QVBoxLayout(tsUser);
    userLayout->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(tsUser);
    scroll->setObjectName(QStringLiteral("tsUserScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto* user = new QWidget(scroll);
    user->setObjectName(QStringLiteral("tsUserContent"));
    scroll->setWidget(user);
    userLayout->addWidget(scroll);
    // The settings tab's controls come with their parts; the button that writes the
    // settings at once is here.
    auto* contentLayout = new QVBoxLayout(user);
    // Narrow margins: the sheet preview of the paper tab is as wide as the panel allows.
    contentLayout->setContentsMargins(4, 4, 4, 4);
    BuildPaperControls(user);
    BuildContactSettings(user, contentLayout);
    auto* save = new QPushButton(QStringLiteral("Save settings"), user);
    save->setObjectName(QStringLiteral("best"));
    connect(save, &QPushButton::clicked, this, [this] { bestClick(); });
    contentLayout->addWidget(save);
    contentLayout->addStretch(1);
    BuildSettingsControls(user);
    // Scrolling the settings over a spin box or a combo box scrolls them; a value changes by
    // the wheel only in the control that has the focus.
    GuardPageWheel(scroll);
    tsShape = tab("tsShape", "Shape");
    tsEffect = tab("tsEffect", "Effects");
    BuildLayersPage();
    layout->addWidget(pcEdit);
}

void TfrmMain::BuildStatusBar()
{
    sbMain = statusBar();
    sbMain->setObjectName(QStringLiteral("sbMain"));
    sbMain->setSizeGripEnabled(true);
    const int widths[3] = {150, 150, 50};
    for (int i = 0; i < 3; ++i) {
        FPanels[i] = new QLabel(sbMain);
        FPanels[i]->setObjectName(QStringLiteral("sbMainPanel%1").arg(i));
        FPanels[i]->setFixedWidth(widths[i]);
        FPanels[i]->setProperty("panelWidth", widths[i]);
        FPanels[i]->setTextFormat(Qt::PlainText);
        sbMain->addWidget(FPanels[i]);
    }
}

void TfrmMain::SetPanelText(int Index, const QString& Text)
{
    QLabel* panel = FPanels[Index];
    panel->setText(Text);
    // The text's own width with the panel's frame and margins (a label's size hint does not
    // shrink below its width).
    const int needed = panel->fontMetrics().horizontalAdvance(Text) +
                       (panel->width() - panel->contentsRect().width()) + 2 * panel->margin() + 4;
    const int width = std::max(panel->property("panelWidth").toInt(), needed);
    if (width == panel->width()) return;
    panel->setFixedWidth(width);
    if (QLayout* layout = sbMain->layout()) layout->activate();
}

} // namespace plakora

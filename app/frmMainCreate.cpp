// The main window's creation, in the order the program relies on: globals, folders, the
// global container, the document's set-up, the settings, the grid, the render resolution and
// the page tabs. Steps whose parts are not built yet (recent files, languages and skins, the
// databases, units and bleed, the contact panel, colour profiles, the window refresh) are
// named where they belong and do nothing yet.
#include "frmMain.h"

#include "LangConstants.h"
#include "LangMessageDlg.h"
#include "OptionsManager.h"

#include "engine/model/dtpDocument.h"
#include "engine/model/dtpPage.h"
#include "engine/storage/sdStorage.h"
#include "platform/ini/IniFile.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QTabBar>
#include <QToolButton>

#include <stdexcept>

namespace plakora {

void TfrmMain::Step(int32_t N)
{
    if (CreateStepProbe) CreateStepProbe(N);
}

void TfrmMain::FormCreate()
{
    FCreated = false;
    TdtpDocument& doc = *FDocument;

    Step(1);
    doc.SetIsUndoing(false);

    Step(2);
    FGlobals = TMainGlobals();
    FGlobals.UnitScale = FGlobals.UnitFactor * 36000;
    FGlobals.ShapeJustInserted = false;

    Step(3);
    // The folders were resolved before the window; the ones the program writes to must be
    // real folders, never names relative to wherever the program was started.
    if (FFolders.AppDataDir.isEmpty() || QDir::isRelativePath(FFolders.AppDataDir))
        throw std::runtime_error("No folder for the program's application data was found.");
    if (!QDir().mkpath(FFolders.AppDataDir) || !QDir().mkpath(FFolders.DataDir))
        throw std::runtime_error(QStringLiteral("The folder \"%1\" cannot be created.")
                                     .arg(FFolders.DataDir)
                                     .toStdString());

    Step(4);
    FStorage = std::make_unique<TsdStorage>();

    Step(5); // the layers panel, with its own part
    Step(6); // the recent-files list, with its own part
    Step(7); // the language files, with the languages
    Step(8); // the bleed spin edit, with units and bleed
    Step(9); // the skins and the exception log folder

    Step(10);
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Plakora"));

    Step(11); // the contact and sheet-format databases

    Step(12);
    doc.DisableUndo();
    doc.SetShowMargins(false);
    if (doc.PageCount() < 2) doc.SetPageCount(2);
    doc.Pages(0)->SetName(QStringLiteral("Front"));
    doc.Pages(1)->SetName(QStringLiteral("Back"));
    doc.SetFontEmbedding(false);
    doc.SetOptimizedPrinting(true);

    Step(13);
    LoadOptions();

    Step(14); // the contact connection
    Step(15); // skin colouring
    Step(16); // language and skin selection
    Step(17); // the contact search combos and the skin track bars

    Step(18);
    CopyTranslatedTexts();
    FGlobals.SampleText = QStringLiteral("Text tekst Testo");
    FGlobals.SampleMemoText = QStringLiteral("memo text Text tekst Testo");

    Step(19);
    // The help entry: there is no help to open yet, so it shows but stays disabled.
    QAction* help = Action("acHelpContents");
    help->setVisible(true);
    help->setText(Help1->title().remove(u'&') + QStringLiteral(" (english)"));

    Step(20);
    FGlobals.BleedSize = 0;

    Step(21);
    Action("acHelpersGrid")->setChecked(FGlobals.ShowGrid);
    Action("acSnapToGrid")->setChecked(FGlobals.SnapGrid);
    doc.SetHelperMethod(FGlobals.ShowGrid ? hmGrid : hmNone);
    doc.SetSnapToGrid(FGlobals.SnapGrid);
    doc.SetDefaultGridSize(FGlobals.GridSize);

    Step(22);
    doc.SetRenderDPI(FGlobals.RenderDpi);

    Step(23);
    if (FGlobals.Vendor.isEmpty() || FGlobals.Vendor == QStringLiteral("svendor"))
        FGlobals.Vendor = QStringLiteral("Standard");
    if (FGlobals.PaperModel.isEmpty() || FGlobals.PaperModel == QStringLiteral("svendor"))
        FGlobals.PaperModel = QStringLiteral("Standard 90x50");

    Step(24);
    doc.SetRenderDPI(300);
    doc.SetRenderDpm(300 / 25.4f);
    doc.SetModified(false);

    Step(25);
    RefillPageTabs();

    Step(26); // the colour profile lists
    Step(27); // the window refresh

    FCreated = true;
}

void TfrmMain::RefillPageTabs()
{
    FUpdatingTabs = true;
    while (sTabPages1->count() > 0)
        sTabPages1->removeTab(0);
    for (int32_t i = 0; i < FDocument->PageCount(); ++i)
        sTabPages1->addTab(i == 1 ? Action("acPageNext")->text() : Action("acPagePrev")->text());
    sTabPages1->setCurrentIndex(std::max(0, FDocument->CurrentPageIndex()));
    FUpdatingTabs = false;
}

void TfrmMain::CopyTranslatedTexts()
{
    // Captions that the language files translate once, passed on to the controls that show
    // the same words.
    const QString preview = Action("acprintpreview1")->text();
    ToolButton21->setToolTip(preview);
    sprintbuton->setText(preview);
    auto hint = [this](const char* button, const char* action) {
        if (auto* b = findChild<QToolButton*>(QString::fromLatin1(button)))
            b->setToolTip(Action(QString::fromLatin1(action))->text().remove(u'&'));
    };
    hint("ToolButton9", "acShapeDelete");
    hint("ToolButton5", "acUndo");
    hint("ToolButton6", "acRedo");
    hint("ToolButton20", "acAlign");
    hint("ToolButton13", "acZoomMinus");
    hint("ToolButton14", "acZoomPlus");
}

void TfrmMain::LoadOptions()
{
    // The settings table registers itself with the manager as the settings come; the
    // manager then loads the file, whose other content stays as it is.
    FOptions = std::make_unique<TOptionsManager>();
    try {
        FOptions->LoadFromIni(IniFileName());
    } catch (const EIniError& e) {
        // A settings file that cannot be read leaves every setting at its default; it is
        // not written over at the end either (the ini layer refuses).
        LangMessageDlg(QString::fromStdString(e.what()), mtWarning, TMsgDlgButtons{mbOK},
                       MessageLanguage(), 0);
    }
}

void TfrmMain::SaveOptions()
{
    if (!FOptions) return;
    FOptions->SaveToIni(IniFileName());
}

} // namespace plakora

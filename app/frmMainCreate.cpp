// The main window's creation, in the order the program relies on: globals, folders, the
// global container, the recent-files list, the exception log, the document's set-up, the
// settings, the grid, the render resolution, the page tabs, the colour profile lists and the
// first refresh. Steps whose parts are not built yet (languages and skins, the contact panel)
// are named where they belong and do nothing yet. The settings table
// and its loading and saving are here too.
#include "frmMain.h"

#include "BleedSpinEdit.h"
#include "ExceptionHandler.h"
#include "HistoryFiles.h"
#include "LangConstants.h"
#include "LangMessageDlg.h"
#include "OptionsManager.h"
#include "ProgramSettings.h"
#include "contacts/ContactPanel.h"

#include "engine/model/dtpDocument.h"
#include "engine/model/dtpPage.h"
#include "engine/storage/sdStorage.h"
#include "panels/colour/PaletteFile.h"
#include "platform/ini/IniFile.h"
#include "platform/lang/LangManager.h"
#include "platform/skin/SkinManager.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QRadioButton>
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
        throw std::runtime_error(LangConst(QStringLiteral("strNoAppDataFolder")).toStdString());
    // The user's settings, recent files and contacts are for the user alone.
    if (!MakePrivateFolder(FFolders.AppDataDir) || !MakePrivateFolder(FFolders.DataDir))
        throw std::runtime_error(
            FormatLangText(LangConst(QStringLiteral("strFolderCannotCreate")), {FFolders.DataDir})
                .toStdString());
    SeedApplicationData(FFolders);
    // The colour dialog's palettes: the shipped ones, then the user's own.
    SetPaletteFolders({FFolders.ExeDir + QStringLiteral("palettes"),
                       FFolders.AppDataDir + QStringLiteral("palettes")});

    Step(4);
    FStorage = std::make_unique<TsdStorage>();

    Step(5); // the layers panel, with its own part
    Step(6);
    if (!HistoryFiles) {
        HistoryFiles = new THistoryFiles(this);
        HistoryFiles->setObjectName(QStringLiteral("HistoryFiles"));
        HistoryFiles->OnClickHistoryItem = [this](THistoryFiles*, QAction*, const QString& f) {
            HistoryFilesClickHistoryItem(f);
        };
    }
    HistoryFiles->SetMaxItems(10);
    HistoryFiles->SetIniKey(QStringLiteral(" "));
    HistoryFiles->SetLocalPath(FFolders.AppDataDir);
    HistoryFiles->SetShowFullPath(false);
    HistoryFiles->SetIniFile(FFolders.AppDataDir + QStringLiteral("history.ini"));
    HistoryFiles->SetParentMenu(File1);
    HistoryFiles->SetPosition(12);
    HistoryFiles->UpdateParentMenu();

    Step(7);
    ScanLanguages();
    Step(8);
    // The bleed edit's step buttons.
    spinbleed->OnUpClick = [this](TBleedSpinEdit*) { BleedSpinUp(); };
    spinbleed->OnDownClick = [this](TBleedSpinEdit*) { BleedSpinDown(); };

    Step(9);
    ScanSkins();
    if (!ExceptionHandler1) ExceptionHandler1 = new TExceptionHandler(this);
    ExceptionHandler1->SetLogFileDir(FFolders.AppDataDir);

    Step(10);
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Plakora"));

    Step(11);
    OpenDatabases();
    AttachContactTable();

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
    StartContactConnection();
    Step(15); // skin colouring
    Step(16); // language and skin selection
    Step(17); // the contact search combos and the skin track bars
    ApplyStartLanguageAndSkin();

    Step(18);
    CopyTranslatedTexts();
    FGlobals.SampleText = QStringLiteral("Text tekst Testo");
    FGlobals.SampleMemoText = QStringLiteral("memo text Text tekst Testo");

    Step(19);
    // The help entry: there is no help to open yet, so it shows (or not) but stays disabled.
    ApplyHelpItemRule();

    Step(20);
    FGlobals.BleedSize = 0;
    sCheckBox4->setChecked(false);
    sRadioButton2->setChecked(true);
    sRadioButton2Click();
    if (FGlobals.CMorINCH) {
        sRadioButton1->setChecked(true);
        sRadioButton1Click();
    }

    Step(21);
    Action("acHelpersGrid")->setChecked(FGlobals.ShowGrid);
    Action("acSnapToGrid")->setChecked(FGlobals.SnapGrid);
    doc.SetHelperMethod(FGlobals.ShowGrid ? hmGrid : hmNone);
    doc.SetSnapToGrid(FGlobals.SnapGrid);
    doc.SetDefaultGridSize(FGlobals.GridSize);

    Step(22);
    doc.SetRenderDPI(FRender.FRenderDpi);
    spinbleed->SetValue(FGlobals.BleedSize * 36000 / FGlobals.UnitScale);

    Step(23);
    if (FGlobals.Vendor.isEmpty() || FGlobals.Vendor == QStringLiteral("svendor"))
        FGlobals.Vendor = QStringLiteral("Standard");
    if (FGlobals.PaperModel.isEmpty() || FGlobals.PaperModel == QStringLiteral("svendor"))
        FGlobals.PaperModel = QStringLiteral("Standard 90x50");
    svendor->setText(FGlobals.Vendor);
    spaper->setText(FGlobals.PaperModel);

    Step(24);
    doc.SetRenderDPI(300);
    doc.SetRenderDpm(300 / 25.4f);
    doc.SetModified(false);

    Step(25);
    RefillPageTabs();

    Step(26);
    FillProfileLists();

    Step(27);
    ReadClipboardState();
    RefreshMainUI();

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
    if (auto* m = findChild<QMenu*>(QStringLiteral("ExportasImage1")))
        m->setTitle(Action("acPageExportAsImage")->text());
    if (auto* a = findChild<QAction*>(QStringLiteral("MenuImage")))
        a->setText(Action("acShapeAddBitmap")->text());
    if (auto* a = findChild<QAction*>(QStringLiteral("MenuItem201")))
        a->setText(Action("addcolorbackground")->text());
    if (FBackgroundMenu) FBackgroundMenu->setTitle(Action("acshapeaddbackground")->text());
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
    // The contact fields' labels title the contact grid (and name the columns of an import
    // and an export).
    if (Panel3) Panel3->DisplayLabelsChanged();
}

void TfrmMain::LoadOptions()
{
    FOptions = std::make_unique<TOptionsManager>();
    FRender = TRenderSettings();
    // Defaults that come from the state of the window (the contact and bleed controls and
    // the sheet formats join with their parts).
    FGlobals.ShowBleeds = false;
    FGlobals.Themes = FSkin->SkinName();
    FGlobals.Language = FLang->LanguageName(1);
    FGlobals.Language2 = FLang->CurrentLanguageId();
    FGlobals.HUE = FSkin->HueOffset();
    FGlobals.Saturation = FSkin->Saturation();
    RegisterProgramSettings(*FOptions, FRender, FGlobals);
    try {
        FOptions->LoadFromIni(IniFileName());
    } catch (const std::exception& e) {
        // A settings file that cannot be read leaves every setting at its default; it is
        // not written over at the end either (the ini layer refuses).
        LangMessageDlg(QString::fromStdString(e.what()), mtWarning, TMsgDlgButtons{mbOK},
                       MessageLanguage(), 0);
    }
    ClampProgramSettings(FRender, FGlobals);
    OptionsToDocument();
}

void TfrmMain::SaveOptions()
{
    if (!FOptions) return;
    DocumentToOptions();
    FOptions->SaveToIni(IniFileName());
}

void TfrmMain::bestClick()
{
    try {
        SaveOptions();
    } catch (const std::exception& e) {
        LangMessageDlg(QString::fromStdString(e.what()), mtWarning, TMsgDlgButtons{mbOK},
                       MessageLanguage(), 0);
    }
}

void TfrmMain::DocumentToOptions()
{
    // The skin's values, which "Office 2007" may have set beyond the track bar.
    FGlobals.HUE = FSkin->HueOffset();
    FGlobals.Saturation = FSkin->Saturation();
    FGlobals.ShowBleeds = sCheckBox4->isChecked();
    FGlobals.CMorINCH = sRadioButton1->isChecked();
    FGlobals.SnapGrid = Action("acSnapToGrid")->isChecked();
    FDocument->SetHelperMethod(FGlobals.ShowGrid ? hmGrid : hmNone);
    FDocument->SetSnapToGrid(FGlobals.SnapGrid);
    FDocument->SetDefaultGridSize(FGlobals.GridSize);
}

void TfrmMain::OptionsToDocument()
{
    ApplyProgramSettings(*FDocument, FRender, FGlobals);
}

} // namespace plakora

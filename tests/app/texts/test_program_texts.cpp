// The program's own texts (its named constants) in every shipped language where a user meets
// them: why a start runs on its own, why a card cannot be opened, the status bar's progress
// texts on a panel as wide as they need, and the CMYK export's save button for either type.
#include "../MainWindowTestFolders.h"

#include "app/DocumentFile.h"
#include "app/LangConstants.h"
#include "app/MainRefresh.h"
#include "app/ProgramEntry.h"
#include "app/forms/ImageDialogs.h"
#include "app/frmMain.h"

#include "engine/model/dtpDocument.h"
#include "output/AddFormat1.h"
#include "output/ExportCMYK.h"
#include "platform/lang/LangFile.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>

#include <gtest/gtest.h>

#include <iterator>

using namespace plakora;

namespace {

const QString SourceContent = QStringLiteral(PLAKORA_SOURCE_CONTENT_DIR);
const char* const Languages[] = {"English", "Polski", "Deutsch"};

TLangFile LanguageFile(const char* Language)
{
    TLangFile file;
    EXPECT_TRUE(file.LoadFromFile(SourceContent + "/lang/" + Language + ".lng"));
    return file;
}

// A language file's constants as the program's, for as long as it lives.
class TConstantsOf
{
public:
    explicit TConstantsOf(const char* Language) : FFile(LanguageFile(Language))
    {
        FOld = SetLangConstantSource([this](const QString& Name) { return FFile.Constant(Name); });
    }
    ~TConstantsOf() { SetLangConstantSource(FOld); }
    TConstantsOf(const TConstantsOf&) = delete;
    TConstantsOf& operator=(const TConstantsOf&) = delete;
    QString Text(const char* Name, const QStringList& Args) const
    {
        return FormatLangText(FFile.Constant(QString::fromLatin1(Name)), Args);
    }

private:
    TLangFile FFile;
    TLangConstantSource FOld;
};

void ChooseLanguage(TfrmMain& Main, const char* Language)
{
    const int index = Main.LanguageList()->findText(QString::fromLatin1(Language));
    ASSERT_GE(index, 0) << Language;
    Main.LanguageList()->setCurrentIndex(index);
    Main.cbLanguageChange();
}

} // namespace

TEST(ProgramTexts, StartAndOpenMessagesSpeakEveryShippedLanguage)
{
    QTemporaryDir dir;
    const QString missing = dir.filePath("gone.pkd");
    // Each message as the program says it, and as the language file words it.
    const auto cases = [&](const TConstantsOf& C) {
        return std::vector<std::pair<QString, QString>>{
            {CheckDocumentPath(QString()), C.Text("strOpenNoName", {})},
            {CheckDocumentPath(missing), C.Text("strOpenNotFound", {missing})},
            {CheckDocumentPath(dir.path()), C.Text("strOpenIsFolder", {dir.path()})},
            {RunsAloneText(true, "no answer"), C.Text("strAloneHandOver", {"no answer"})},
            {RunsAloneText(false, "no folder"), C.Text("strAloneNoCheck", {"no folder"})},
            {ENotACardError("x.pkd", "bad header").Message(),
             C.Text("strNotACard", {"x.pkd", "bad header"})},
        };
    };
    QStringList english;
    for (const char* language : Languages) {
        SCOPED_TRACE(language);
        const TConstantsOf constants(language);
        const auto shown = cases(constants);
        for (size_t i = 0; i < shown.size(); ++i) {
            EXPECT_FALSE(shown[i].second.isEmpty()) << i;
            EXPECT_EQ(shown[i].first, shown[i].second) << i;
            if (english.size() < qsizetype(shown.size()))
                english << shown[i].first;
            else
                EXPECT_NE(shown[i].first, english[qsizetype(i)]) << i << " stays English";
        }
    }
}

// The image open and save dialogs take their titles and the name of the list of every readable
// format from the language in use.
TEST(ProgramTexts, TheImageDialogsSpeakEveryShippedLanguage)
{
    QTemporaryDir dir;
    for (const char* language : Languages) {
        SCOPED_TRACE(language);
        const TConstantsOf constants(language);
        const bool english = QLatin1String(language) == QLatin1String("English");
        for (const bool save : {false, true}) {
            QString title, filter;
            QTimer::singleShot(0, [&] {
                if (auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
                    title = d->windowTitle();
                    filter = d->nameFilters().value(0);
                    d->reject();
                }
            });
            if (save)
                SaveImageFileName(nullptr, dir.path(), QStringLiteral("x.png"), nullptr);
            else
                OpenImageFile(nullptr, dir.path(), QString());
            const QString want = constants.Text(save ? "strImageSaveTitle" : "strImageOpenTitle", {});
            EXPECT_FALSE(want.isEmpty());
            EXPECT_EQ(title, want) << save;
            if (!english) {
                EXPECT_NE(title, save ? "Save Image" : "Open Image");
            }
            if (!save) {
                const QString all = constants.Text("strImageAllFormats", {});
                EXPECT_TRUE(filter.startsWith(all + " (")) << filter.toStdString();
                if (!english) {
                    EXPECT_FALSE(filter.startsWith("Common Graphic Files"));
                }
            }
        }
    }
}

class ProgramWindowTexts : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        folders = PrepareMainWindowTest(dir);
        CopyFolder(SourceContent + "/lang", folders.ExeDir + "lang");
        CopyFolder(SourceContent + "/skins", folders.ExeDir + "skins");
    }
    QTemporaryDir dir;
    TAppFolders folders;
};

// The progress panel grows to its text, so that no language's text is cut, and goes back to
// its own width for a short one; it never covers the panel beside it.
TEST_F(ProgramWindowTexts, TheStatusPanelFitsTheProgressTextsOfEveryLanguage)
{
    auto program = CreateProgramForms(folders, {});
    TfrmMain* main = program->frmMain.get();
    main->resize(1280, 720);
    main->show();
    main->FadeTimer()->stop();
    QCoreApplication::processEvents();
    QLabel* panel = main->StatusPanel(1);
    QLabel* next = main->StatusPanel(2);
    ASSERT_NE(panel, nullptr);
    ASSERT_NE(next, nullptr);
    const int own = panel->width();
    struct Case
    {
        TdtpProgressType Type;
        int32_t Count, Total;
        float Percent;
    };
    const Case cases[] = {
        {ptLoad, 1, 1, 1.0f},      {ptSave, 1, 1, 1.0f},   {ptWizard, 1, 1, 1.0f},
        {ptLoad, 99, 100, 0.99f}, {ptSave, 12, 40, 0.3f}, {ptWizard, 7, 9, 0.77f},
    };
    const Case& last = cases[std::size(cases) - 1];
    main->DocumentProgress(last.Type, last.Count, last.Total, last.Percent);
    for (const char* language : Languages) {
        SCOPED_TRACE(language);
        ChooseLanguage(*main, language);
        // The progress shown is worded anew in the language chosen.
        EXPECT_EQ(panel->text(),
                  ProgressStatusText(last.Type, last.Count, last.Total, last.Percent));
        EXPECT_EQ(panel->text(), FormatLangText(LanguageFile(language).Constant("strCreatingPage"),
                                                {"7", "9", "77"}));
        for (const Case& c : cases) {
            main->DocumentProgress(c.Type, c.Count, c.Total, c.Percent);
            const QString text = ProgressStatusText(c.Type, c.Count, c.Total, c.Percent);
            SCOPED_TRACE(text.toStdString());
            ASSERT_EQ(panel->text(), text);
            // Laid out at once: a load paints the panel before any event is handled.
            EXPECT_GE(panel->contentsRect().width(), panel->fontMetrics().horizontalAdvance(text));
            EXPECT_LT(panel->geometry().right(), next->geometry().left());
            EXPECT_GE(panel->width(), own);
        }
    }
    main->SetStatusText(QStringLiteral("OK"));
    EXPECT_EQ(panel->width(), own) << panel->sizeHint().width() << " " << panel->minimumWidth()
                                   << " " << panel->maximumWidth() << " "
                                   << panel->property("panelWidth").toInt();
    main->Document()->SetModified(false);
    main->hide();
}

// The save button names the type it writes and the hint says what is missing, in the
// language in use; the dialog's groups are the language's too.
TEST_F(ProgramWindowTexts, TheCmykExportSpeaksEveryShippedLanguage)
{
    auto program = CreateProgramForms(folders, {});
    TfrmMain* main = program->frmMain.get();
    auto* cmyk = dynamic_cast<TExportCMYK*>(main->Form(QStringLiteral("ExportCMYK")));
    ASSERT_NE(cmyk, nullptr);
    for (const char* language : Languages) {
        SCOPED_TRACE(language);
        ChooseLanguage(*main, language);
        const TLangFile file = LanguageFile(language);
        cmyk->sRadioGroup1Jpeg->setChecked(true);
        cmyk->show();
        QCoreApplication::processEvents();
        EXPECT_EQ(cmyk->sButton1->text(), file.Constant("strSaveJpegCmyk"));
        cmyk->sRadioGroup1Tiff->setChecked(true);
        EXPECT_EQ(cmyk->sButton1->text(), file.Constant("strSaveTiffCmyk"));
        if (!cmyk->CanSave()) {
            EXPECT_EQ(cmyk->sButton1->toolTip(), file.Constant("strCmykChooseProfiles"));
        }
        for (const char* group : {"sGroupBoxSpaces", "sGroupBoxOptions", "sGroupBoxJpeg"}) {
            auto* box = cmyk->findChild<QGroupBox*>(QString::fromLatin1(group));
            ASSERT_NE(box, nullptr) << group;
            EXPECT_EQ(box->title(), file.Value("ExportCMYK", QString::fromLatin1(group) +
                                                                 QStringLiteral(".Caption")))
                << group;
        }
        cmyk->hide();
    }
    cmyk->sRadioGroup1Jpeg->setChecked(true);
    main->Document()->SetModified(false);
}

// The sheet-format editor says why it shows no layout in the language in use.
TEST_F(ProgramWindowTexts, TheSheetFormatEditorSpeaksEveryShippedLanguage)
{
    auto program = CreateProgramForms(folders, {});
    TfrmMain* main = program->frmMain.get();
    auto* editor = dynamic_cast<TAddFormat1*>(main->Form(QStringLiteral("AddFormat1")));
    ASSERT_NE(editor, nullptr);
    for (const char* language : Languages) {
        SCOPED_TRACE(language);
        ChooseLanguage(*main, language);
        const TLangFile file = LanguageFile(language);
        editor->Prepare(TAddFormatContext{});
        EXPECT_EQ(editor->sPreviewNote->text(), file.Constant("strFormatNoDatabase"));
    }
    main->Document()->SetModified(false);
}

// The settings page scrolls only up and down at 1280x720 in every language: nothing on it is
// wider than the panel.
TEST_F(ProgramWindowTexts, TheSettingsPageNeverScrollsSideways)
{
    auto program = CreateProgramForms(folders, {});
    TfrmMain* main = program->frmMain.get();
    main->resize(1280, 720);
    main->show();
    main->FadeTimer()->stop();
    auto* scroll = main->findChild<QScrollArea*>(QStringLiteral("tsUserScroll"));
    ASSERT_NE(scroll, nullptr);
    QTabWidget* paper = main->findChild<QTabWidget*>(QStringLiteral("tcpaper"));
    for (const char* language : Languages) {
        SCOPED_TRACE(language);
        ChooseLanguage(*main, language);
        main->EditTabs()->setCurrentIndex(0);
        // Each page of the paper tabs in turn: the widest sets the page's width.
        for (int page = 0; page < (paper ? paper->count() : 1); ++page) {
            if (paper) paper->setCurrentIndex(page);
            QCoreApplication::processEvents();
            QCoreApplication::processEvents();
            QString widest;
            for (const QWidget* w : scroll->widget()->findChildren<QWidget*>())
                if (w->isVisibleTo(scroll->widget()) &&
                    w->minimumSizeHint().width() > scroll->viewport()->width() - 20)
                    widest += QStringLiteral(" %1(%2)")
                                  .arg(w->objectName().isEmpty()
                                           ? QString::fromLatin1(w->metaObject()->className())
                                           : w->objectName())
                                  .arg(w->minimumSizeHint().width());
            EXPECT_EQ(scroll->horizontalScrollBar()->maximum(), 0)
                << "page " << page << ", viewport " << scroll->viewport()->width() << ":"
                << widest.toStdString();
            EXPECT_LE(scroll->widget()->width(), scroll->viewport()->width()) << "page " << page;
        }
    }
    main->Document()->SetModified(false);
    main->hide();
}

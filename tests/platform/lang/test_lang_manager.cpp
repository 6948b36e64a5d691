// The languages of a folder and the retranslation of forms: captions, hints, tab pages,
// fixed item lists, forms inside forms, texts going back to the built-in ones, texts the
// program wrote kept, and forms shown after the change translated when they show.
#include "platform/lang/LangManager.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLibraryInfo>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

using namespace plakora;

namespace {

// A failed ASSERT leaves only this helper, not the calling test. The file is flushed and closed
// when f goes out of scope, so it can be scanned as soon as the call returns.
void Write(const QString& Path, const QByteArray& Bytes)
{
    QFile f(Path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(Bytes);
}

// A form with one of each kind of control, and a panel inside it with its own section.
struct TForm
{
    // Owns the whole form: the controls are children of this window and are deleted with it, so
    // the raw pointers below are valid only as long as it lives.
    std::unique_ptr<QWidget> Window = std::make_unique<QWidget>();
    QLabel* Label;
    QPushButton* Button;
    QGroupBox* Group;
    QTabWidget* Tabs;
    QWidget* Page;
    QComboBox* Fixed;
    QComboBox* Data;
    QAction* Action;
    QMenu* Menu;
    QWidget* Panel;
    QLabel* PanelLabel;
    QLabel* RunTime;

    TForm()
    {
        // The object name picks the section of the language file. The Polish text spells it
        // frmTest and the German one frmtest, and both must match.
        Window->setObjectName("frmTest");
        Window->setWindowTitle("Test");
        auto* l = new QVBoxLayout(Window.get());
        Label = new QLabel("Add :", Window.get());
        Label->setObjectName("sLabel1");
        Button = new QPushButton("Save", Window.get());
        Button->setObjectName("sButton1");
        Button->setToolTip("Save the card");
        Group = new QGroupBox("Grid", Window.get());
        Group->setObjectName("sGroupBox1");
        Tabs = new QTabWidget(Window.get());
        // Created without a parent; addTab hands it over to the tab widget. The tab's caption is
        // looked up under the page's name, as tsUser.Caption, so the tab widget needs no name.
        Page = new QWidget;
        Page->setObjectName("tsUser");
        Tabs->addTab(Page, " Settings ");
        Fixed = new QComboBox(Window.get());
        Fixed->setObjectName("cbFixed");
        Fixed->addItems({"Fast", "High"});
        // Opts this list into translation. cbData below lacks the property, so its items stay as
        // they are even though the Polish file has an entry for them.
        Fixed->setProperty("lngItems", true);
        Data = new QComboBox(Window.get());
        Data->setObjectName("cbData");
        Data->addItems({"Avery", "Herma"});
        Action = new QAction("Undo", Window.get());
        Action->setObjectName("acUndo");
        Menu = new QMenu("Help", Window.get());
        Menu->setObjectName("Help1");
        Panel = new QWidget(Window.get());
        Panel->setObjectName("frPanel");
        // Starts a new section for the controls inside the panel, so the label in it reads
        // [frPanel] and not [frmTest].
        Panel->setProperty("lngSection", "frPanel");
        PanelLabel = new QLabel("Width", Panel);
        PanelLabel->setObjectName("sLabel1"); // the same name as the window's: its own section
        RunTime = new QLabel("90mm x 50mm", Window.get());
        RunTime->setObjectName("sizeLabel");
        // Keeps the label out of translation and collection. The Polish file has a text for it on
        // purpose, which must never appear.
        RunTime->setProperty("lngSkip", true);
        // The casts give the braced list one common type, which the loop needs. The action is no
        // widget and the menu is a popup, so neither goes into the layout.
        for (QWidget* w : {(QWidget*)Label, (QWidget*)Button, (QWidget*)Group, (QWidget*)Tabs,
                           (QWidget*)Fixed, (QWidget*)Data, Panel, (QWidget*)RunTime})
            l->addWidget(w);
    }
};

// Besides the real texts it holds two that must be ignored, cbData.Items and sizeLabel.Caption. In
// cbFixed.Items the file has a backslash and an n, which the reader turns into the line feed that
// separates the items.
const QByteArray Polish = "[$LANGUAGE]\nLANGID=1045\n"
                          "[frmTest]\nCaption=Próba\nsLabel1.Caption=Dodaj :\n"
                          "sButton1.Caption=Zapisz\nsButton1.Hint=Zapisz kartę\n"
                          "sGroupBox1.Caption=Siatka\ntsUser.Caption= Ustawienia \n"
                          "cbFixed.Items=Szybko\\nWysoko\ncbData.Items=X\\nY\n"
                          "acUndo.Caption=Cofnij\nHelp1.Caption=Pomoc\n"
                          "sizeLabel.Caption=zły\n"
                          "[frPanel]\nsLabel1.Caption=Szerokość\n"
                          "[$CONSTANTS]\nstrDataBase=Baza danych\nwarning=9\n";
// German lacks most texts: they go back to the built-in ones.
const QByteArray German = "[$LANGUAGE]\nLANGID=$0407\n[frmtest]\nsLabel1.Caption=Hinzufügen :\n";

// Every test gets its own folder and manager, so a language chosen or a file removed in one does
// not affect another.
class LangManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        Write(Dir.filePath("Polski.lng"), Polish);
        Write(Dir.filePath("Deutsch.lng"), German);
        // Has the right extension but no identifier, so it must not be listed. The next file is
        // the reverse: valid content under an extension that is not a language file's.
        Write(Dir.filePath("broken.lng"), "no language id here\n[a]\nb=c\n");
        Write(Dir.filePath("notes.txt"), Polish);
        // Runs after all files are written, because the list of languages comes from this scan.
        Manager.ScanFolder(Dir.path());
    }
    // Declared before the manager and so destroyed after it, which keeps the folder in place for
    // the manager's whole life.
    QTemporaryDir Dir;
    TLangManager Manager;
};

} // namespace

TEST_F(LangManagerTest, LanguagesOfTheFolder)
{
    // Built-in first, then the files with a language identifier by file name.
    ASSERT_EQ(Manager.LanguageCount(), 3);
    EXPECT_EQ(Manager.LanguageId(0), 1033);
    EXPECT_EQ(Manager.LanguageName(0), "English");
    EXPECT_EQ(Manager.LanguageId(1), 1031);
    EXPECT_EQ(Manager.LanguageName(1), "Deutsch");
    EXPECT_EQ(Manager.LanguageId(2), 1045);
    EXPECT_EQ(Manager.LanguageName(2), "Polski");
    EXPECT_EQ(Manager.IndexOfLanguageId(1045), 2);
    EXPECT_EQ(Manager.IndexOfLanguageId(1048), -1);
    // An index past the end gives an empty name instead of failing.
    EXPECT_EQ(Manager.LanguageName(7), QString());
    // An unknown identifier selects the built-in language.
    Manager.SetCurrentLanguageId(1048);
    // Unlike IndexOfLanguageId, which answers -1 for an unknown identifier, selecting one ends at
    // index 0.
    EXPECT_EQ(Manager.CurrentIndex(), 0);
    EXPECT_EQ(Manager.CurrentLanguageId(), 1033);
}

TEST_F(LangManagerTest, RetranslatesAnOpenFormAndBack)
{
    TForm f;
    int changes = 0;
    // Counts the switches. It captures a local variable, so the manager must not change language
    // after this test's body has ended.
    Manager.OnLanguageChanged = [&] { ++changes; };
    // The window is never shown in this test; after this call the later switches reach it all the
    // same.
    Manager.TranslateForm(f.Window.get()); // the built-in texts are noted
    Manager.SetCurrentLanguageId(1045);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(f.Window->windowTitle(), "Próba");
    EXPECT_EQ(f.Label->text(), "Dodaj :");
    EXPECT_EQ(f.Button->text(), "Zapisz");
    EXPECT_EQ(f.Button->toolTip(), "Zapisz kartę");
    EXPECT_EQ(f.Group->title(), "Siatka");
    EXPECT_EQ(f.Tabs->tabText(0), " Ustawienia ");
    EXPECT_EQ(f.Fixed->itemText(1), "Wysoko");
    EXPECT_EQ(f.Data->itemText(0), "Avery"); // data lists are not translated
    EXPECT_EQ(f.Action->text(), "Cofnij");
    EXPECT_EQ(f.Menu->title(), "Pomoc");
    EXPECT_EQ(f.PanelLabel->text(), "Szerokość");
    EXPECT_EQ(f.RunTime->text(), "90mm x 50mm");
    EXPECT_EQ(Manager.Constant("strDataBase"), "Baza danych");
    EXPECT_EQ(Manager.ConstantInt("warning", 0), 9);
    // A constant that is not a number gives the caller's default, as a missing one would.
    EXPECT_EQ(Manager.ConstantInt("strDataBase", -1), -1);

    // German has only the label: everything else is English again.
    Manager.SetCurrentLanguageId(1031);
    // Found although the German file writes the section name in lower case.
    EXPECT_EQ(f.Label->text(), "Hinzufügen :");
    EXPECT_EQ(f.Window->windowTitle(), "Test");
    // The Polish text must not linger where German has none: the way back is to the noted "Save",
    // not to the previous language.
    EXPECT_EQ(f.Button->text(), "Save");
    EXPECT_EQ(f.Button->toolTip(), "Save the card");
    EXPECT_EQ(f.Tabs->tabText(0), " Settings ");
    EXPECT_EQ(f.Fixed->itemText(0), "Fast");
    EXPECT_EQ(f.PanelLabel->text(), "Width");
    EXPECT_TRUE(Manager.Constant("strDataBase").isNull());

    Manager.SetCurrentIndex(0);
    EXPECT_EQ(f.Label->text(), "Add :");
    // One call for each switch: to Polish, to German and to the built-in language. TranslateForm
    // itself adds none.
    EXPECT_EQ(changes, 3);
}

TEST_F(LangManagerTest, TextTheProgramWroteIsNotTakenBack)
{
    TForm f;
    Manager.SetCurrentLanguageId(1045);
    Manager.TranslateForm(f.Window.get());
    // The button held "Zapisz" from TranslateForm. Now its text is no longer the one the manager
    // put there, so the switch to German, which would otherwise bring back "Save", has to leave it
    // alone.
    f.Button->setText("Zapisz (2)");
    Manager.SetCurrentLanguageId(1031); // German has no text for it
    EXPECT_EQ(f.Button->text(), "Zapisz (2)");
}

TEST_F(LangManagerTest, FormShownLaterIsTranslatedWhenItShows)
{
    Manager.SetCurrentLanguageId(1045);
    TForm f;
    // Creating a form while Polish is current changes nothing yet.
    EXPECT_EQ(f.Label->text(), "Add :");
    // No TranslateForm call and no event loop here: showing the window is enough, and the texts
    // are already in place when show returns.
    f.Window->show();
    EXPECT_EQ(f.Label->text(), "Dodaj :");
    EXPECT_EQ(f.PanelLabel->text(), "Szerokość");
    // A window open during the change follows at once.
    Manager.SetCurrentLanguageId(1033);
    EXPECT_EQ(f.Label->text(), "Add :");
}

TEST_F(LangManagerTest, CollectsEveryTranslatableText)
{
    TForm f;
    // Needs no manager and no language file; the entries hold the texts the form has at this
    // moment.
    std::vector<TLangEntry> entries = TLangManager::CollectEntries(f.Window.get());
    QStringList keys;
    for (const TLangEntry& e : entries)
        keys << e.Section + "/" + e.Key + "=" + e.Text;
    // Sorting makes the comparison independent of the order in which the controls are visited. The
    // sort minds case, so capitals come first: frPanel before frmTest, and Help1 before acUndo.
    keys.sort();
    // The window's own caption has no name before it, and the button gives two entries, caption
    // and hint. The unmarked list and the skipped label are absent. Items are joined by line
    // feeds, the same form a value has after its escapes are read.
    EXPECT_EQ(keys,
              QStringList({"frPanel/sLabel1.Caption=Width", "frmTest/Caption=Test",
                           "frmTest/Help1.Caption=Help", "frmTest/acUndo.Caption=Undo",
                           "frmTest/cbFixed.Items=Fast\nHigh", "frmTest/sButton1.Caption=Save",
                           "frmTest/sButton1.Hint=Save the card", "frmTest/sGroupBox1.Caption=Grid",
                           "frmTest/sLabel1.Caption=Add :", "frmTest/tsUser.Caption= Settings "}));
}

TEST_F(LangManagerTest, UnreadableFileLeavesBuiltInTexts)
{
    TForm f;
    Manager.TranslateForm(f.Window.get());
    // Removed after the scan, so the language is still listed but its file is gone when it is
    // selected.
    QFile::remove(Dir.filePath("Polski.lng"));
    Manager.SetCurrentLanguageId(1045);
    // The choice stands even though no texts could be loaded, unlike an unknown identifier, which
    // falls back to the built-in language.
    EXPECT_EQ(Manager.CurrentLanguageId(), 1045);
    EXPECT_EQ(f.Label->text(), "Add :");
    EXPECT_TRUE(Manager.Constant("strDataBase").isNull());
}

// Qt's own texts (the file dialogs' labels, the standard buttons) follow the language where
// Qt's translation of it is installed, and go back to English with the built-in language.
TEST(LangManager, QtsOwnTextsFollowTheLanguage)
{
    const QString qm = QLibraryInfo::path(QLibraryInfo::TranslationsPath) + "/qtbase_pl.qm";
    // The translation is a separate install, so without it the test is skipped rather than failed.
    if (!QFile::exists(qm)) GTEST_SKIP() << "Qt's Polish translation is not installed";
    QTemporaryDir dir;
    Write(dir.filePath("Polski.lng"), "[$LANGUAGE]\nLANGID=1045\n");
    // The file's name plays no part here; its identifier, 1033, is what makes it English.
    Write(dir.filePath("Klingon.lng"), "[$LANGUAGE]\nLANGID=1033\n");
    const char* context = "QFileDialog";
    // Qt looks a text up by context and exact source, so the ampersand of the shortcut has to be
    // included.
    const char* source = "File &name:";
    TLangManager lang;
    lang.ScanFolder(dir.path());
    EXPECT_FALSE(lang.QtTextsTranslated());
    // With no translation found, translate returns the source text itself, which is how English is
    // recognised throughout this test.
    EXPECT_EQ(QCoreApplication::translate(context, source), source);
    lang.SetCurrentLanguageId(1045);
    EXPECT_TRUE(lang.QtTextsTranslated());
    // Only a difference is checked, so the test does not depend on the wording of the installed
    // translation.
    EXPECT_NE(QCoreApplication::translate(context, source), source);
    // A language file for English: Qt speaks English.
    lang.SetCurrentLanguageId(1033);
    EXPECT_FALSE(lang.QtTextsTranslated());
    EXPECT_EQ(QCoreApplication::translate(context, source), source);
    // Polish is selected again so that the switch to index 0 has a translation to take away. Qt's
    // translators serve the whole application, so the test also ends with the English texts back.
    lang.SetCurrentLanguageId(1045);
    EXPECT_TRUE(lang.QtTextsTranslated());
    lang.SetCurrentIndex(0);
    EXPECT_EQ(QCoreApplication::translate(context, source), source);
}

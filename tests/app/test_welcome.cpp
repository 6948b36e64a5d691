// The start dialog: every way out closes it first and enables the main window again, then
// takes its way on; the recent cards on the real main window (at most eight pictures, the
// files that are gone dropped from the list and the menu, thumbnail i opening entry i) and
// the list of names rebuilt at every showing, so that it matches the menu after more opens.
#include "FormsTestSupport.h"

#include "app/HistoryFiles.h"
#include "app/ProgramEntry.h"
#include "app/forms/TilePictures.h"
#include "app/forms/Welcome.h"
#include "app/frmMain.h"
#include "platform/skin/SkinManager.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QtTest/QTest>

using namespace plakora;
using namespace plakora::formstest;

namespace {

struct TFakeWelcomeHost : TWelcomeHost
{
    QStringList WelcomeRecentFiles() override { return Recent; }
    void WelcomeOpenRecent(const QString& Path) override { Calls << "open " + Path; }
    void WelcomeOpenDocument() override { Calls << "document"; }
    void WelcomeRunWizard() override { Calls << "wizard"; }
    void WelcomeEnableMain(bool Enabled) override
    {
        Calls << (Enabled ? "enable" : "disable");
        MainEnabled = Enabled;
    }
    QWidget* WelcomeMainWindow() const override { return nullptr; }
    QString WelcomeNoImage() const override { return NoImage; }
    QString WelcomeCaption(const QString& Name) const override { return "<" + Name + ">"; }
    QStringList Recent, Calls;
    QString NoImage;
    bool MainEnabled = true;
};

using Welcome = TFormsFixture;

} // namespace

TEST_F(Welcome, EveryWayOutEnablesTheMainWindowThenGoesOn)
{
    TFakeWelcomeHost host;
    for (int i = 0; i < 3; ++i) {
        host.Recent << dir.filePath(QStringLiteral("card%1.pkd").arg(i));
        WriteCard(host.Recent.back(), 90, 50, 0x0000FF);
    }
    Twelcome welcome(host);
    struct Route
    {
        const char* Name;
        std::function<void()> Leave;
        QString Then; // the call after "enable"; empty for none
    };
    const Route routes[] = {
        {"wizard button", [&] { welcome.sBitBtn1->click(); }, "wizard"},
        {"open button", [&] { welcome.sBitBtn2->click(); }, "document"},
        {"back to the editor", [&] { welcome.sBitBtn3->click(); }, {}},
        {"window closed", [&] { welcome.close(); }, {}},
        {"Escape", [&] { QTest::keyClick(&welcome, Qt::Key_Escape); }, {}},
        {"a picture", [&] { welcome.ImageEnMView1ImageSelect(2); }, "open " + host.Recent[2]},
        {"a name", [&] { welcome.historyClick(welcome.history->item(1)); },
         "open " + host.Recent[1]},
    };
    for (const Route& r : routes) {
        SCOPED_TRACE(r.Name);
        host.Calls.clear();
        welcome.show();
        EXPECT_EQ(host.Calls, QStringList{"disable"});
        EXPECT_FALSE(host.MainEnabled);
        EXPECT_EQ(welcome.windowTitle(), "<acFileNew>");
        EXPECT_EQ(welcome.sBitBtn2->text(), "<acFileOpen>");
        r.Leave();
        EXPECT_FALSE(welcome.isVisible());
        EXPECT_TRUE(host.MainEnabled);
        QStringList expected{"disable", "enable"};
        if (!r.Then.isEmpty()) expected << r.Then;
        EXPECT_EQ(host.Calls, expected);
    }
}

TEST_F(Welcome, RecentCardsOnTheMainWindow)
{
    auto forms = CreateProgramForms(folders, {});
    TfrmMain* w = forms->frmMain.get();
    auto* welcome = dynamic_cast<Twelcome*>(w->Form("welcome"));
    ASSERT_NE(welcome, nullptr);
    QStringList files;
    for (int i = 0; i < 11; ++i) {
        files << dir.filePath(QStringLiteral("cards/card %1.pkd").arg(i));
        WriteCard(files.back(), 90, 50, TColor(0x101010 * (i + 1)));
    }
    // Ten recent files, the newest first; two of them deleted since.
    for (int i = 0; i < 10; ++i)
        w->History()->UpdateList(files[i]);
    QFile::remove(files[9]);
    QFile::remove(files[4]);
    const QStringList kept = {files[8], files[7], files[6], files[5],
                              files[3], files[2], files[1], files[0]};
    welcome->show();
    EXPECT_FALSE(w->isEnabled());
    EXPECT_EQ(welcome->RecentFiles(), kept);
    EXPECT_EQ(w->History()->Items(), kept);
    EXPECT_EQ(int(w->History()->MenuItems().size()), 8);
    ASSERT_EQ(welcome->ImageEnMView1->count(), 8);
    EXPECT_EQ(welcome->ImageEnMView1->item(0)->text(), "card 8");
    ASSERT_TRUE(welcome->Pictures()->WaitForAll(20000));
    EXPECT_EQ(welcome->history->count(), 8);
    // Picture 3 opens recent entry 3, which becomes the newest.
    welcome->ImageEnMView1ImageSelect(3);
    EXPECT_FALSE(welcome->isVisible());
    EXPECT_TRUE(w->isEnabled());
    EXPECT_EQ(w->FileName(), kept[3]);
    EXPECT_EQ(w->History()->Items().first(), kept[3]);

    // More opens: the names follow the menu, and a name opens its own file.
    w->LoadTemplates(files[10]);
    welcome->show();
    ASSERT_EQ(welcome->history->count(), w->History()->Items().size());
    EXPECT_EQ(welcome->history->count(), 9); // ten at most; one of them became the newest
    for (int i = 0; i < welcome->history->count(); ++i) {
        EXPECT_EQ(welcome->history->item(i)->data(Qt::UserRole).toString(),
                  w->History()->Items()[i]);
        EXPECT_EQ(w->History()->MenuItems()[size_t(i)]->data().toString(),
                  w->History()->Items()[i]);
    }
    EXPECT_EQ(welcome->ImageEnMView1->count(), 8); // still eight pictures of nine
    welcome->historyClick(welcome->history->item(5));
    EXPECT_EQ(w->FileName(), w->History()->Items().first());
    EXPECT_TRUE(w->isEnabled());
    w->Document()->SetModified(false);
    w->close();
}

// The dialog's caption and its open button are the main window's translated hints; changing
// the language in the dialog changes them at once; the skin's colour is sampled at each
// showing, also when the skin changed without the dialog.
TEST_F(Welcome, CaptionsFollowTheLanguageAndTheSkinIsSampledAtEachShowing)
{
    const QString source = QStringLiteral(PLAKORA_SOURCE_CONTENT_DIR);
    for (const char* sub : {"lang", "skins"}) {
        QDir().mkpath(folders.ExeDir + sub);
        const QDir from(source + "/" + sub);
        for (const QString& f : from.entryList(QDir::Files))
            ASSERT_TRUE(QFile::copy(from.filePath(f), folders.ExeDir + sub + "/" + f));
    }
    auto forms = CreateProgramForms(folders, {});
    TfrmMain* w = forms->frmMain.get();
    auto* welcome = dynamic_cast<Twelcome*>(w->Form("welcome"));
    ASSERT_NE(welcome, nullptr);
    welcome->show();
    EXPECT_EQ(welcome->windowTitle(), "Create new document");
    EXPECT_EQ(welcome->sBitBtn2->text(), "Open a document");
    welcome->cbLanguage->setCurrentIndex(welcome->cbLanguage->findText("Polski"));
    welcome->cbLanguageChange();
    EXPECT_EQ(welcome->windowTitle(), QString::fromUtf8("Utwórz nowy dokument"));
    EXPECT_EQ(welcome->sBitBtn2->text(), QString::fromUtf8("Otwórz dokument"));
    EXPECT_EQ(w->Action("acFileOpen")->text(), QString::fromUtf8("Otwórz"));
    welcome->sBitBtn3->click();

    // Another skin, put on without the dialog: the next showing samples its colour.
    const QStringList skins = w->SkinManager()->SkinNames();
    ASSERT_GE(skins.size(), 2);
    QString other;
    for (const QString& name : skins) {
        w->SkinManager()->SetSkinName(name);
        if (w->SkinManager()->BackgroundColor() != w->SkinBackColor()) {
            other = name;
            break;
        }
    }
    ASSERT_FALSE(other.isEmpty());
    const QColor expected = w->SkinManager()->BackgroundColor();
    welcome->show();
    EXPECT_EQ(w->SkinBackColor(), expected);
    EXPECT_EQ(welcome->ImageEnMView1->palette().color(QPalette::Base), expected);
    welcome->sBitBtn3->click();
    w->Document()->SetModified(false);
    w->close();
}

// "Open a document" opens the gallery and nothing else, even when the key that pressed it
// repeats into the gallery.
TEST_F(Welcome, OpenADocumentOpensTheGalleryOnly)
{
    WriteCard(folders.TemplatesDir + "Cards/One.pkd", 90, 50, 0x00FF00);
    auto forms = CreateProgramForms(folders, {});
    TfrmMain* w = forms->frmMain.get();
    auto* welcome = dynamic_cast<Twelcome*>(w->Form("welcome"));
    ASSERT_NE(welcome, nullptr);
    onGallery = [](TForm11& G) {
        QTest::keyClick(&G, Qt::Key_Return);
        QTest::keyClick(&G, Qt::Key_Enter);
    };
    welcome->show();
    QTest::keyClick(welcome->sBitBtn2, Qt::Key_Return);
    EXPECT_FALSE(welcome->isVisible());
    EXPECT_EQ(galleryModes, QStringList{"loadnew"});
    EXPECT_TRUE(fileRequests.empty());
    EXPECT_TRUE(w->isEnabled());
    w->Document()->SetModified(false);
    w->close();
}

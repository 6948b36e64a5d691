// The recent-files list: the ini keys after opening files (moved to the top, no duplicates,
// one key more than shown), files that are gone leaving the list, the items' captions and
// places in the menu, and a click opening the item's own file even with a gap in the keys.
#include "app/HistoryFiles.h"
#include "app/LangMessageDlg.h"

#include "platform/ini/IniFile.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace plakora;

namespace {

class HistoryFilesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        old = SetMessageDialogHandler([this](const TMessageRequest& r) {
            messages.push_back(r.Msg);
            return ModalResults::mrOk;
        });
        for (int i = 0; i < 5; ++i)
            menu.addAction(QStringLiteral("item %1").arg(i));
        history.SetMaxItems(10);
        history.SetIniKey(" ");
        history.SetLocalPath(dir.path() + "/");
        history.SetShowFullPath(false);
        history.SetIniFile(dir.filePath("history.ini"));
        history.SetParentMenu(&menu);
        history.SetPosition(5);
    }
    void TearDown() override { SetMessageDialogHandler(old); }

    QString File(const QString& Name)
    {
        const QString path = dir.filePath(Name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        return path;
    }
    QString Key(int K) const
    {
        TIniFile ini(dir.filePath("history.ini"));
        return ini.ReadString(" ", QString::number(K), "<none>");
    }

    QTemporaryDir dir;
    QMenu menu;
    THistoryFiles history;
    QStringList messages;
    TMessageDialogHandler old;
};

} // namespace

TEST_F(HistoryFilesTest, OpenedFilesGoToTheTopOnce)
{
    const QString a = File("a.pkd"), b = File("b.pkd"), c = File("c.pkd");
    history.UpdateList(a);
    history.UpdateList(b);
    history.UpdateList(c);
    EXPECT_EQ(history.Items(), QStringList({c, b, a}));
    EXPECT_EQ(Key(1), c);
    EXPECT_EQ(Key(4), "");
    EXPECT_EQ(Key(10), "");
    // Again: it moves to the top without a second entry.
    history.UpdateList(a);
    EXPECT_EQ(history.Items(), QStringList({a, c, b}));
    // Another spelling of the same file is the same entry; another letter case is another
    // file here.
    history.UpdateList(dir.path() + "/./b.pkd");
    EXPECT_EQ(history.Items().size(), 3);
    const QString upper = File("A.pkd");
    history.UpdateList(upper);
    EXPECT_EQ(history.Items().size(), 4);
    // A bare name belongs to the local folder.
    File("d.pkd");
    history.UpdateList("d.pkd");
    EXPECT_EQ(history.Items().first(), dir.path() + "/d.pkd");
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(HistoryFilesTest, ElevenFilesWriteElevenKeysAndShowTen)
{
    QStringList files;
    for (int i = 0; i < 11; ++i)
        files << File(QStringLiteral("card%1.pkd").arg(i));
    for (const QString& f : files)
        history.UpdateList(f);
    EXPECT_EQ(Key(1), files[10]);
    EXPECT_EQ(Key(11), files[0]);
    EXPECT_EQ(Key(12), "<none>");
    EXPECT_EQ(history.Items().size(), 10);
    EXPECT_EQ(history.MenuItems().size(), 10u);
}

TEST_F(HistoryFilesTest, FilesThatAreGoneLeaveTheListAndTheRestMoveUp)
{
    const QString a = File("a.pkd"), b = File("b.pkd"), c = File("c.pkd");
    history.UpdateList(a);
    history.UpdateList(b);
    history.UpdateList(c);
    QFile::remove(b);
    history.UpdateParentMenu();
    EXPECT_EQ(history.Items(), QStringList({c, a}));
    EXPECT_EQ(Key(1), c);
    EXPECT_EQ(Key(2), a);
    EXPECT_EQ(Key(3), "");
    // A missing ini file reads as an empty list.
    QFile::remove(dir.filePath("history.ini"));
    history.UpdateParentMenu();
    EXPECT_TRUE(history.Items().isEmpty());
    EXPECT_EQ(menu.actions().size(), 5);
}

TEST_F(HistoryFilesTest, CaptionsPlacesAndClicks)
{
    const QString a = File("a.pkd"), b = File("b & c.pkd"), card = File("card.pkd");
    history.UpdateList(a);
    history.UpdateList(b);
    history.UpdateList(card);
    const QList<QAction*> items = menu.actions();
    ASSERT_EQ(items.size(), 8);
    EXPECT_EQ(items[4]->text(), "item 4");
    EXPECT_EQ(items[5]->text(), "&1 card.pkd");
    EXPECT_EQ(items[6]->text(), "&2 b && c.pkd");
    EXPECT_EQ(items[7]->text(), "&3 a.pkd");
    // A file elsewhere shows its folder when full paths are on.
    QTemporaryDir other;
    const QString far = other.filePath("far.pkd");
    QFile(far).open(QIODevice::WriteOnly);
    history.SetShowFullPath(true);
    history.UpdateList(far);
    EXPECT_EQ(menu.actions()[5]->text(), "&1 " + far);
    EXPECT_EQ(menu.actions()[6]->text(), "&2 card.pkd");

    // A gap in the keys: the click still opens the item's own file.
    {
        TIniFile ini(dir.filePath("history.ini"));
        ini.WriteString(" ", "1", "");
        ini.UpdateFile();
    }
    history.SetFileMustExist(false);
    history.UpdateParentMenu();
    QString clicked;
    history.OnClickHistoryItem = [&](THistoryFiles*, QAction*, const QString& f) { clicked = f; };
    ASSERT_FALSE(history.MenuItems().empty());
    history.MenuItems().front()->trigger();
    EXPECT_EQ(clicked, card);
    EXPECT_EQ(history.MenuItems().front()->text(), "&2 card.pkd");
}

TEST_F(HistoryFilesTest, MisuseIsReported)
{
    THistoryFiles lone;
    lone.UpdateParentMenu();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0], "ParentMenu not assigned");
    history.SetPosition(99);
    ASSERT_EQ(messages.size(), 2);
    EXPECT_EQ(messages[1], "Position out of range");
    EXPECT_EQ(history.Position(), 5);
}

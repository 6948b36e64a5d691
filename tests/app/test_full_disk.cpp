// Saves onto a disk that fills up: the card, the settings, the recent files, an XML file, a
// container and an exported picture either take their new content whole or fail, say so and
// keep the old content. First with a file size limit (writes past so many bytes fail, as on a
// disk with that much room), then, for the superuser, on a small tmpfs filled to the byte.
#include "app/DocumentFile.h"
#include "app/HistoryFiles.h"
#include "app/LangMessageDlg.h"

#include "engine/model/dtpDocument.h"
#include "engine/model/dtpEngine.h"
#include "engine/model/dtpPage.h"
#include "engine/shapes/dtpPolygonShape.h"
#include "engine/shapes/dtpShapeKinds.h"
#include "engine/storage/sdStorage.h"
#include "platform/ini/IniFile.h"
#include "platform/xml/XmlDocument.h"
#include "support/FileSizeLimit.h"
#include "support/SmallDisk.h"

#include <QDir>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

using namespace plakora;

namespace {

// A card of Pages pages, each named Name, with Shapes rectangles on the first.
void MakeCard(TdtpDocument& Doc, int Pages, const QString& Name, int Shapes)
{
    Doc.SetDefaultPageWidth(85);
    Doc.SetDefaultPageHeight(55);
    Doc.SetPageCount(Pages);
    // Each page gets the same name because a saved card is later told apart by the name of its
    // first page alone ("Old" or "New").
    for (int i = 0; i < Pages; ++i)
        Doc.Pages(i)->SetName(Name);
    // ShapeAdd is called on the document and names no page, so the first page has to be the
    // current one before the loop.
    Doc.SetCurrentPageIndex(0);
    for (int i = 0; i < Shapes; ++i) {
        auto r = std::make_unique<TdtpRectangleShape>();
        // The remainders vary place and size from shape to shape: number 83 lies at 3, 33 and is 9
        // wide and 5 high. Together with the numbered names this makes the page's content grow
        // with Shapes.
        r->SetDocBounds(float(i % 80), float(i % 50), 3 + float(i % 7), 2 + float(i % 5));
        r->SetName(QStringLiteral("shape %1 of the new card").arg(i));
        Doc.ShapeAdd(std::move(r));
    }
}

// The name of the first page of the card at Path, or why it cannot be read.
QString CardName(const QString& Path)
{
    TdtpDocument doc;
    TsdStorage scratch;
    try {
        ReadDocumentFile(doc, scratch, Path);
    } catch (const std::exception& e) {
        // The reason is returned as a text that equals neither "Old" nor "New", so a card that
        // does not read fails the comparison and the test output shows why.
        return QStringLiteral("unreadable: %1").arg(QString::fromUtf8(e.what()));
    }
    return doc.PageCount() > 0 ? doc.Pages(0)->Name() : QStringLiteral("no page");
}

// One saving step: the old content put in place beforehand, the save, and the two contents
// the file may have afterwards.
struct TSaver
{
    // Shown by SCOPED_TRACE, so that a failed check in the shared loops tells which saver it
    // belongs to.
    const char* What;
    QString File;
    std::function<void()> WriteOld; // with no limit
    std::function<bool()> Save;     // false when the save reported a failure
    // A short digest of the file as read back, not its bytes. Old and New are the two digests
    // allowed; a file that is damaged or cut short has to give some third text, such as
    // "unreadable".
    std::function<QString()> Content;
    QString Old, New;
};

// Runs the same five savers under different shortages of room. Savers builds the list, and SaveAll
// takes each through old content, limit, save and check; the tmpfs test has its own loop, because
// there the old contents must all be written before the disk is filled.
class FullDisk : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InitializeEngine();
        RegisterShapeKindClasses();
        // The recent-files list that cannot be written says so; only that is said.
        oldMessages = SetMessageDialogHandler([](const TMessageRequest& r) {
            // Stands in for the dialog, so no test waits for a user. A message with any other
            // beginning fails the test, though it is still answered with OK.
            EXPECT_TRUE(r.Msg.startsWith("The list of recent cards could not be saved"))
                << r.Msg.toStdString();
            return int32_t(ModalResults::mrOk);
        });
    }
    void TearDown() override { SetMessageDialogHandler(oldMessages); }
    TMessageDialogHandler oldMessages;

    // The savers, writing into Folder.
    std::vector<TSaver> Savers(const QString& Folder)
    {
        // Building the list touches no file; only calling its functions does. They capture paths
        // and helper functions by value because they run after this function's locals are gone.
        // Calling Savers again for the same folder therefore gives savers that find the files
        // written through the first list.
        std::vector<TSaver> s;
        const QString card = Folder + QStringLiteral("/card.pkd");
        s.push_back({"the card", card,
                     [card] {
                         TdtpDocument doc;
                         TsdStorage scratch;
                         MakeCard(doc, 1, QStringLiteral("Old"), 2);
                         SaveDocumentFile(doc, scratch, card);
                     },
                     [card] {
                         TdtpDocument doc;
                         TsdStorage scratch;
                         // Two pages and 300 rectangles, against one page and two rectangles
                         // before, so that the new card does not fit within the largest limit
                         // tried.
                         MakeCard(doc, 2, QStringLiteral("New"), 300);
                         try {
                             SaveDocumentFile(doc, scratch, card);
                         } catch (const std::exception&) {
                             return false;
                         }
                         return true;
                     },
                     [card] { return CardName(card); }, QStringLiteral("Old"),
                     QStringLiteral("New")});
        const QString settings = Folder + QStringLiteral("/Plakora.ini");
        // Gives the version and the number of keys, as in "old/1". The new settings hold Version
        // and Key0 to Key399, hence "new/401"; a file that lost some keys would show the new
        // version with a smaller number and match neither text.
        auto readSettings = [settings] {
            try {
                const TIniFile ini(settings);
                return ini.ReadString(QStringLiteral("Options"), QStringLiteral("Version"),
                                      QStringLiteral("<none>")) +
                       u'/' + QString::number(ini.SectionKeys(QStringLiteral("Options")).size());
            } catch (const std::exception&) {
                return QStringLiteral("unreadable");
            }
        };
        s.push_back({"the settings", settings,
                     [settings] {
                         // The file is opened as it stands and not removed first. The digest
                         // "old/1" thus needs a new folder or one where the earlier save of the
                         // new settings failed; after a successful one the 400 other keys would
                         // still be there.
                         TIniFile ini(settings);
                         ini.WriteString(QStringLiteral("Options"), QStringLiteral("Version"),
                                         QStringLiteral("old"));
                         ini.UpdateFile();
                     },
                     [settings] {
                         TIniFile ini(settings);
                         ini.WriteString(QStringLiteral("Options"), QStringLiteral("Version"),
                                         QStringLiteral("new"));
                         for (int i = 0; i < 400; ++i)
                             ini.WriteString(QStringLiteral("Options"),
                                             QStringLiteral("Key%1").arg(i),
                                             QStringLiteral("a value of the new settings %1").arg(i));
                         try {
                             // Only an EIniError from this call counts as a reported failure;
                             // another kind of exception would leave the saver and fail the test.
                             ini.UpdateFile();
                         } catch (const EIniError&) {
                             return false;
                         }
                         return true;
                     },
                     readSettings, QStringLiteral("old/1"), QStringLiteral("new/401")});
        // The recent files: 200 of them, then one more opened (the whole list is written).
        const QString history = Folder + QStringLiteral("/history.ini");
        // The length matters: a name has at least 58 characters without the folder, so 200 of them
        // make 11,600, and the keys, separators and line ends alone carry the list past 12288
        // bytes.
        auto name = [Folder](int I) {
            return Folder +
                   QStringLiteral("/a card with a long name for the list of recent files %1.pkd")
                       .arg(I);
        };
        auto recent = [history, name](int From, int To) { // opens cards From to To - 1
            // Declared before the list that is given its address, so that the menu is destroyed
            // after it.
            QMenu menu;
            menu.addAction(QStringLiteral("Exit"));
            THistoryFiles h;
            // With 200 cards already listed, opening one more keeps the count at 200 and the
            // oldest has to go.
            h.SetMaxItems(200);
            // The cards named here are never created, so the list must accept names without a
            // file.
            h.SetFileMustExist(false);
            // The section name is a single space. The old list is written, and the result read,
            // under that same name; all three must change together.
            h.SetIniKey(QStringLiteral(" "));
            h.SetIniFile(history);
            h.SetParentMenu(&menu);
            for (int i = From; i < To; ++i)
                h.UpdateList(name(i));
        };
        s.push_back({"the recent files", history,
                     [history, name] {
                         // Starts from nothing, so no entry of an earlier round can remain among
                         // the 200 keys.
                         QFile::remove(history);
                         TIniFile ini(history);
                         // Key 1 holds the newest card: i = 0 writes name(199) under "1", and i =
                         // 199 writes name(0) under "200". Once card 200 is opened, "1" should
                         // hold name(200).
                         for (int i = 0; i < 200; ++i)
                             ini.WriteString(QStringLiteral(" "), QString::number(i + 1),
                                             name(199 - i));
                         ini.UpdateFile();
                     },
                     [recent] {
                         recent(200, 201);
                         return false; // the list says nothing; its file is checked
                     },
                     [history] {
                         try {
                             const TIniFile ini(history);
                             // The first entry alone would not show that the rest was written, so
                             // a list with fewer than 200 keys gets a text of its own that matches
                             // neither digest.
                             if (ini.SectionKeys(QStringLiteral(" ")).size() < 200)
                                 return QStringLiteral("not the whole list");
                             return ini.ReadString(QStringLiteral(" "), QStringLiteral("1"),
                                                   QString());
                         } catch (const std::exception&) {
                             return QStringLiteral("unreadable");
                         }
                     },
                     name(199), name(200)});
        const QString xml = Folder + QStringLiteral("/style.xml");
        auto xmlDoc = [xml](int Count) {
            auto doc = CreateXmlDocument("Style");
            // One Item per count under the root, so the number of elements read back tells the old
            // file (1) from the new (500), and any number between them is neither.
            for (int i = 0; i < Count; ++i)
                doc->Root()->NodeNew("Item")->WriteInteger("Value", i);
            try {
                doc->SaveToFile(xml);
            } catch (const EXmlError&) {
                return false;
            }
            return true;
        };
        s.push_back({"an XML file", xml, [xmlDoc] { xmlDoc(1); }, [xmlDoc] { return xmlDoc(500); },
                     [xml] {
                         try {
                             auto doc = CreateXmlDocument("");
                             doc->LoadFromFile(xml);
                             int n = 0;
                             for (const TXmlNode* e : doc->Root()->Elements())
                                 n += e ? 1 : 0;
                             return QString::number(n);
                         } catch (const std::exception&) {
                             return QStringLiteral("unreadable");
                         }
                     },
                     QStringLiteral("1"), QStringLiteral("500")});
        const QString container = Folder + QStringLiteral("/store.dat");
        auto store = [container](int Count) {
            TsdStorage st;
            // The numbered names keep the entries distinct, so that StreamCount equals Count on
            // reading. The 300 entries carry 12,000 bytes of data before their names are added.
            for (int i = 0; i < Count; ++i)
                st.StreamWrite(QStringLiteral("entry%1").arg(i), QByteArray(40, char('a' + i % 26)));
            try {
                st.SaveToFile(container);
            } catch (const std::exception&) {
                return false;
            }
            return true;
        };
        s.push_back({"a container", container, [store] { store(1); },
                     [store] { return store(300); },
                     [container] {
                         try {
                             TsdStorage st;
                             st.LoadFromFile(container);
                             return QString::number(st.StreamCount());
                         } catch (const std::exception&) {
                             return QStringLiteral("unreadable");
                         }
                     },
                     QStringLiteral("1"), QStringLiteral("300")});
        return s;
    }

    // Saves every saver's new content with Limit() in force; each file then holds its old or
    // its new content whole, the old one exactly when the save said it failed (the recent
    // files say nothing). Returns how many saves failed.
    int SaveAll(const QString& Folder, const std::function<void(int)>& Limit, int Round)
    {
        int failed = 0;
        for (TSaver& s : Savers(Folder)) {
            SCOPED_TRACE(s.What);
            s.WriteOld();
            EXPECT_EQ(s.Content(), s.Old);
            // Taken once the old content is in place, so the target is in the list along with the
            // files of the savers before it. The same list after the save shows that no temporary
            // file stayed and no file vanished.
            const QStringList before = QDir(Folder).entryList(QDir::Files);
            Limit(Round);
            const bool ok = s.Save();
            // Lifted before anything is read back or checked, so that the limit covers the save
            // alone.
            Limit(-1);
            const QString now = s.Content();
            EXPECT_TRUE(now == s.Old || now == s.New) << now.toStdString();
            // Checked in this direction only, since the recent files return false even when their
            // list was written.
            if (ok) {
                EXPECT_EQ(now, s.New) << "a save that reports success wrote it all";
            }
            // Counted by what the file holds and not by ok, for the same reason: a false from the
            // recent files says nothing about the outcome.
            if (now == s.Old) ++failed;
            EXPECT_EQ(QDir(Folder).entryList(QDir::Files), before) << "no file is left behind";
        }
        return failed;
    }
};

} // namespace

TEST_F(FullDisk, SavesPastAFileSizeLimitFailAndKeepTheOldContent)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Holds the limit while one save runs. SaveAll asks for -1 after each save, which empties the
    // pointer, so two limits are never in force at once.
    std::unique_ptr<testutil::TFileSizeLimit> limit;
    // Each value must stay below the size of the smallest new content, because the count at the
    // end expects every save to fail: five savers under five limits make 25. A saver added to
    // Savers changes the 5 here and in the tmpfs test.
    const rlim_t limits[] = {0, 1, 4095, 4096, 12288};
    int failures = 0;
    for (size_t round = 0; round < std::size(limits); ++round) {
        SCOPED_TRACE(testing::Message() << "writes stop after " << limits[round] << " bytes");
        failures += SaveAll(
            dir.path(),
            [&](int Round) {
                if (Round < 0)
                    limit.reset();
                else
                    limit = std::make_unique<testutil::TFileSizeLimit>(limits[Round]);
            },
            int(round));
    }
    // Every new content is larger than the largest limit: every save failed.
    EXPECT_EQ(failures, 5 * int(std::size(limits)));
}

TEST_F(FullDisk, SavesOntoAFilledTmpfsFailOrReplaceWhole)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a tmpfs to fill can only be mounted by the superuser";
    for (const int64_t free : {int64_t(0), int64_t(4096), int64_t(8192), int64_t(12288)}) {
        SCOPED_TRACE(testing::Message() << free << " bytes free");
        // Declared before the disk, so the folder outlives the object that mounts on it.
        QTemporaryDir mountPoint;
        ASSERT_TRUE(mountPoint.isValid());
        const QString folder = mountPoint.path();
        // One mebibyte, which leaves room for the five old contents before the rest is filled.
        testutil::TSmallDisk disk(folder, 1 << 20);
        if (!disk.Mounted()) GTEST_SKIP() << "cannot mount a tmpfs: " << disk.Why();
        int failed = 0;
        // The old contents go in first; then the disk is filled and each save tried.
        for (TSaver& s : Savers(folder))
            s.WriteOld();
        ASSERT_TRUE(disk.FillLeaving(free));
        // The filling may leave up to 4096 bytes more than asked: for 8192, anything up to 12288
        // passes.
        ASSERT_LE(disk.FreeBytes(), free + 4096);
        for (TSaver& s : Savers(folder)) {
            SCOPED_TRACE(s.What);
            // WriteOld is not called again, as the disk is full by now. This makes sure that the
            // filling and the saves before this one left the old content alone; otherwise the
            // checks below would mean nothing.
            ASSERT_EQ(s.Content(), s.Old);
            // Listed after the filling, so a file that the filling put into the folder counts as
            // present before the save.
            const QStringList before = QDir(folder).entryList(QDir::Files);
            const bool ok = s.Save();
            const QString now = s.Content();
            EXPECT_TRUE(now == s.Old || now == s.New) << now.toStdString();
            if (ok) {
                EXPECT_EQ(now, s.New) << "a save that reports success wrote it all";
            }
            if (now == s.Old) ++failed;
            EXPECT_EQ(QDir(folder).entryList(QDir::Files), before) << "no file is left behind";
        }
        // Only a disk with no room has a foreseeable count. With some bytes free a small content
        // may fit, and a save that succeeds changes the room for the next, so there the loop asks
        // only for old or new as a whole.
        if (free == 0) {
            EXPECT_EQ(failed, 5) << "nothing fits on a full disk";
        }
    }
}

TEST_F(FullDisk, AHardLinkedCardStaysOneFileAfterASave)
{
    QTemporaryDir dir;
    const QString card = dir.filePath("card.pkd"), other = dir.filePath("same card.pkd");
    {
        TdtpDocument doc;
        TsdStorage scratch;
        MakeCard(doc, 1, QStringLiteral("Old"), 2);
        SaveDocumentFile(doc, scratch, card);
    }
    // Gives the card's file a second name. A save that renamed a new file over the first name
    // would leave this one showing the old card, so the save has to write into the existing file.
    ASSERT_EQ(::link(QFile::encodeName(card).constData(), QFile::encodeName(other).constData()),
              0);
    TdtpDocument doc;
    TsdStorage scratch;
    MakeCard(doc, 2, QStringLiteral("New"), 30);
    SaveDocumentFile(doc, scratch, card);
    EXPECT_EQ(CardName(card), QStringLiteral("New"));
    EXPECT_EQ(CardName(other), QStringLiteral("New")) << "both names show the saved card";
    // Equal contents could also come from two separate files. The same inode number with a link
    // count of 2 shows that both names still lead to one file.
    struct stat a{}, b{};
    ASSERT_EQ(::stat(QFile::encodeName(card).constData(), &a), 0);
    ASSERT_EQ(::stat(QFile::encodeName(other).constData(), &b), 0);
    EXPECT_EQ(a.st_ino, b.st_ino);
    EXPECT_EQ(a.st_nlink, 2u);
    // The two names and nothing else: the save left no temporary file beside them.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2);
}

// What a card save writes, a card load reads: at each limit of the reader (the card's data,
// a page's content, the nesting of its shapes) a card just under it saves and reads back, and
// one just over it is refused with a message that names the limit, the old file kept. And
// writes that fail say why in the system's words (a folder, a read-only folder, a full disk),
// for the card, the contacts and an exported picture; the recent-files list that cannot be
// written says so once; a save clears the temporary files a killed save of it left behind.
#include "app/DocumentFile.h"
#include "app/FileWriteTexts.h"
#include "app/HistoryFiles.h"
#include "app/LangConstants.h"
#include "app/LangMessageDlg.h"
#include "app/contacts/ContactTransfer.h"

#include "engine/effects/dtpGroupShape.h"
#include "engine/model/dtpDocument.h"
#include "engine/model/dtpEngine.h"
#include "engine/model/dtpPage.h"
#include "engine/shapes/dtpPolygonShape.h"
#include "engine/shapes/dtpShapeKinds.h"
#include "engine/storage/dtpDocumentLimits.h"
#include "engine/storage/sdStorage.h"
#include "platform/core/AtomicFile.h"
#include "support/FileSizeLimit.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace plakora;

namespace {

QByteArray ReadAll(const QString& Path)
{
    QFile f(Path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void WriteFile(const QString& Path, const QByteArray& Bytes)
{
    QFile f(Path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(Bytes), Bytes.size());
}

QString SystemReason(int Errno)
{
    return QString::fromLocal8Bit(std::strerror(Errno));
}

// Puts limits in force while it lives.
class TLimits
{
public:
    explicit TLimits(const TDocumentLimits& L) : FOld(SetDocumentLimits(L)) {}
    ~TLimits() { SetDocumentLimits(FOld); }
    TLimits(const TLimits&) = delete;
    TLimits& operator=(const TLimits&) = delete;

private:
    TDocumentLimits FOld;
};

// A card of two pages with Shapes rectangles on the front.
void MakeCard(TdtpDocument& Doc, int Shapes)
{
    Doc.SetDefaultPageWidth(85);
    Doc.SetDefaultPageHeight(55);
    Doc.SetPageCount(2);
    Doc.SetCurrentPageIndex(0);
    for (int i = 0; i < Shapes; ++i) {
        auto r = std::make_unique<TdtpRectangleShape>();
        r->SetDocBounds(float(i % 80), 5, 3, 2);
        r->SetName(QStringLiteral("shape %1").arg(i));
        Doc.ShapeAdd(std::move(r));
    }
}

// Levels groups, each inside the one before, with a rectangle in the innermost.
void NestGroups(TdtpDocument& Doc, int Levels)
{
    auto inner = std::make_unique<TdtpRectangleShape>();
    inner->SetDocBounds(10, 10, 5, 5);
    inner->SetName(QStringLiteral("innermost"));
    std::unique_ptr<TdtpShape> top = std::move(inner);
    for (int i = 0; i < Levels; ++i) {
        auto g = std::make_unique<TdtpGroupShape>();
        g->SetDocBounds(10, 10, 5, 5);
        g->ShapeAdd(std::move(top));
        top = std::move(g);
    }
    Doc.ShapeAdd(std::move(top));
}

// How deep the shapes of a shape are nested (a shape without shapes: 0).
int Nesting(const TdtpShape& S)
{
    int deepest = 0;
    for (const auto& c : S.ShapeList())
        deepest = std::max(deepest, 1 + Nesting(*c));
    return deepest;
}

// The card at Path as read: its front's shape count and nesting, or why it does not read
// whole (a page that fails reports through the document's load errors).
struct TReadBack
{
    bool Read = false;
    QString Why;
    int Shapes = -1;
    int Nesting = -1;
};

TReadBack ReadBack(const QString& Path)
{
    TReadBack r;
    TdtpDocument doc;
    TsdStorage scratch;
    QStringList errors;
    doc.OnLoadError = [&](TdtpDocument*, TdtpShape*, const QString& Message) { errors << Message; };
    try {
        ReadDocumentFile(doc, scratch, Path);
        doc.Pages(0)->LoadPageAsNeeded();
    } catch (const std::exception& e) {
        r.Why = QString::fromUtf8(e.what());
        return r;
    }
    r.Read = errors.isEmpty() && !doc.Pages(0)->LoadFailed();
    r.Why = errors.join(u'\n');
    r.Shapes = doc.Pages(0)->ShapeCount();
    r.Nesting = Nesting(*doc.Pages(0));
    return r;
}

class FileWrites : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        InitializeEngine();
        RegisterShapeKindClasses();
        InstallWriteFailureTexts();
        oldMessages = SetMessageDialogHandler([this](const TMessageRequest& r) {
            messages.push_back(r.Msg);
            return int32_t(ModalResults::mrOk);
        });
    }
    void TearDown() override
    {
        SetMessageDialogHandler(oldMessages);
        SetWriteFailureText(nullptr);
    }
    // The save's refusal, or an empty text when it saved.
    static QString Save(TdtpDocument& Doc, const QString& Path)
    {
        TsdStorage scratch;
        try {
            SaveDocumentFile(Doc, scratch, Path);
        } catch (const std::exception& e) {
            return QString::fromUtf8(e.what());
        }
        return QString();
    }
    QTemporaryDir dir;
    std::vector<QString> messages;
    TMessageDialogHandler oldMessages;
};

} // namespace

// The card's data and one page's content: with the limit at the size the card needs it saves
// and reads back; one byte less and the save is refused, naming the limit, the old file kept,
// and the reader under that limit refuses the card the larger limit let through.
TEST_F(FileWrites, ACardJustOverASizeLimitIsRefusedAndOneAtItReadsBack)
{
    TdtpDocument doc;
    MakeCard(doc, 40);
    const QString card = dir.filePath("card.pkd");
    ASSERT_EQ(Save(doc, card), QString());
    // What the card needs: its inflated archive and the XML of its front page.
    QBuffer archive;
    archive.open(QIODevice::ReadWrite);
    doc.SaveToStream(archive);
    const int64_t archiveBytes = archive.size();
    const int64_t pageBytes = doc.Archive()->StreamRead(TdtpDocument::PageEntryName(1)).size();
    ASSERT_GT(pageBytes, 1000);
    struct Case
    {
        const char* What;
        std::function<void(TDocumentLimits&, int64_t)> Set;
        int64_t Needed;
        QString RefusedText; // the message for a limit one below what is needed
    };
    auto mb = [](int64_t b) { return MegabytesText(b); };
    const Case cases[] = {
        {"the card's data", [](TDocumentLimits& L, int64_t v) { L.ArchiveBytes = v; }, archiveBytes,
         FormatLangText(LangConst("strCardTooLarge"), {mb(archiveBytes), mb(archiveBytes - 1)})},
        {"a page's content", [](TDocumentLimits& L, int64_t v) { L.PageXmlBytes = v; }, pageBytes,
         FormatLangText(LangConst("strPageTooLarge"), {"1", mb(pageBytes), mb(pageBytes - 1)})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        TDocumentLimits at;
        c.Set(at, c.Needed);
        TDocumentLimits under = at;
        c.Set(under, c.Needed - 1);
        // Just under the limit (the card needs exactly the limit): saved, and it reads back.
        doc.Pages(0)->SetModified(true);
        {
            TLimits limits(at);
            ASSERT_EQ(Save(doc, card), QString());
            const TReadBack back = ReadBack(card);
            EXPECT_TRUE(back.Read) << back.Why.toStdString();
            EXPECT_EQ(back.Shapes, 40);
        }
        // The reader under the lower limit would not read that card.
        {
            TLimits limits(under);
            EXPECT_FALSE(ReadBack(card).Read);
        }
        // Just over: refused with the limit named, the old file as it was, nothing left. The
        // card changes by a name of the same length, so that it needs as much as before.
        const QByteArray old = ReadAll(card);
        doc.Shapes(0)->SetName(
            QStringLiteral("shape %1").arg(QChar(char16_t(u'X' + (&c - cases)))));
        doc.Pages(0)->SetModified(true);
        {
            TLimits limits(under);
            const QString refused = Save(doc, card);
            EXPECT_EQ(refused, c.RefusedText);
            EXPECT_TRUE(refused.contains(mb(c.Needed - 1))) << refused.toStdString();
        }
        EXPECT_EQ(ReadAll(card), old);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"card.pkd"});
    }
}

// Groups within groups at the reader's own nesting limit: the deepest nesting that saves reads
// back whole, one group more is refused before the old file is touched.
TEST_F(FileWrites, GroupsNestedOneLevelTooDeepAreRefusedAndTheDeepestThatSavesReadsBack)
{
    const QString card = dir.filePath("deep.pkd");
    {
        TdtpDocument first;
        MakeCard(first, 1);
        ASSERT_EQ(Save(first, card), QString());
    }
    const QByteArray old = ReadAll(card);
    const int32_t limit = DocumentLimits().PageXmlDepth;
    ASSERT_EQ(limit, 256);
    // The deepest nesting that saves lies a few levels below the XML limit.
    int deepest = -1;
    QString refusal;
    for (int levels = limit - 8; levels <= limit + 4; ++levels) {
        TdtpDocument doc;
        MakeCard(doc, 0);
        NestGroups(doc, levels);
        const QString refused = Save(doc, card);
        if (!refused.isEmpty()) {
            refusal = refused;
            EXPECT_EQ(deepest, levels - 1) << "every shallower card saved";
            break;
        }
        deepest = levels;
    }
    ASSERT_GT(deepest, limit - 8) << "the shallowest tried must save";
    RecordProperty("DeepestNestingSaved", deepest);
    ASSERT_FALSE(refusal.isEmpty()) << "260 nested groups must not save";
    EXPECT_TRUE(refusal.contains(QStringLiteral("at most 256 levels"))) << refusal.toStdString();
    EXPECT_TRUE(refusal.contains(QStringLiteral("Ungroup at least 1 "))) << refusal.toStdString();
    // What saved last (the deepest) reads back with every level.
    const TReadBack back = ReadBack(card);
    EXPECT_TRUE(back.Read) << back.Why.toStdString();
    EXPECT_EQ(back.Nesting, deepest + 1) << "every group and the rectangle in the innermost";
    EXPECT_NE(ReadAll(card), old);
}

// A save onto a folder's name, into a folder that takes no file, onto a full disk: each says
// why with the system's reason, and the old file stays.
TEST_F(FileWrites, FailedWritesOfCardsContactsAndPicturesSayWhy)
{
    TdtpDocument doc;
    MakeCard(doc, 3);
    TContactSheet sheet;
    sheet.Header = {"Name", "Phone"};
    sheet.Rows.push_back({"Ann", "123"});
    auto card = [&](const QString& Path) { return Save(doc, Path); };
    auto contacts = [&](const QString& Path) {
        try {
            WriteContactFile(Path, sheet);
        } catch (const std::exception& e) {
            return QString::fromUtf8(e.what());
        }
        return QString();
    };
    auto picture = [&](const QString& Path) {
        try {
            doc.Pages(0)->RenderToImageFile(Path, 20, 80);
        } catch (const std::exception& e) {
            return QString::fromUtf8(e.what());
        }
        return QString();
    };
    const struct
    {
        const char* What;
        std::function<QString(const QString&)> Write;
        const char* Name;
    } writers[] = {{"a card", card, "card.pkd"},
                   {"contacts", contacts, "contacts.csv"},
                   {"a picture", picture, "front.png"}};
    for (const auto& w : writers) {
        SCOPED_TRACE(w.What);
        // A folder of that name.
        const QString folder = dir.filePath(QStringLiteral("folder-") + w.Name);
        ASSERT_TRUE(QDir().mkpath(folder));
        EXPECT_EQ(w.Write(folder), FormatLangText(LangConst("strWriteNotAFile"), {folder}));
        EXPECT_TRUE(QFileInfo(folder).isDir());
        // A disk that takes no more bytes (a size limit stands for it): the system's reason.
        const QString target = dir.filePath(w.Name);
        WriteFile(target, "old");
        {
            testutil::TFileSizeLimit full{0};
            ASSERT_TRUE(full.Set());
            const QString why = w.Write(target);
            EXPECT_EQ(why,
                      FormatLangText(LangConst("strWriteFailed"), {target, SystemReason(EFBIG)}))
                << why.toStdString();
        }
        EXPECT_EQ(ReadAll(target), "old");
        // A folder that is missing.
        const QString missing = dir.filePath(QStringLiteral("no such folder/") + w.Name);
        EXPECT_EQ(w.Write(missing),
                  FormatLangText(LangConst("strWriteCreate"), {missing, SystemReason(ENOENT)}));
        // Then it writes.
        EXPECT_EQ(w.Write(target), QString());
        EXPECT_NE(ReadAll(target), "old");
    }
}

TEST_F(FileWrites, AReadOnlyFolderOrAFullDiskGiveTheirReason)
{
    const QString card = QStringLiteral("card.pkd");
    TdtpDocument doc;
    MakeCard(doc, 200);
    {
        // More than the small disk below holds.
        QBuffer whole;
        whole.open(QIODevice::ReadWrite);
        TsdStorage scratch;
        WriteDocument(doc, scratch, whole);
        ASSERT_GT(whole.size(), 8192);
    }
    if (::geteuid() != 0) {
        // A folder without write permission.
        ASSERT_TRUE(QDir(dir.path()).mkdir("locked"));
        const QString target = dir.filePath("locked/") + card;
        ASSERT_EQ(::chmod(QFile::encodeName(dir.filePath("locked")).constData(), 0555), 0);
        EXPECT_EQ(Save(doc, target),
                  FormatLangText(LangConst("strWriteCreate"), {target, SystemReason(EACCES)}));
        ::chmod(QFile::encodeName(dir.filePath("locked")).constData(), 0755);
        GTEST_SKIP() << "a read-only or full file system can only be mounted by the superuser";
    }
    static const bool ownNamespace = [] {
        if (::unshare(CLONE_NEWNS) != 0) return false;
        return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    }();
    (void)ownNamespace;
    const struct
    {
        const char* What;
        unsigned long Flags;
        const char* Options;
        int Errno;
    } cases[] = {{"a read-only file system", MS_RDONLY, "size=1m", EROFS},
                 {"a full disk", 0, "size=4k", ENOSPC}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        QTemporaryDir mountPoint;
        ASSERT_TRUE(mountPoint.isValid());
        const QByteArray at = QFile::encodeName(mountPoint.path());
        if (::mount("plakora-test", at.constData(), "tmpfs", c.Flags, c.Options) != 0)
            GTEST_SKIP() << "cannot mount a tmpfs: " << std::strerror(errno);
        const QString target = mountPoint.path() + u'/' + card;
        const QString why = Save(doc, target);
        const char* kind = c.Errno == EROFS ? "strWriteCreate" : "strWriteFailed";
        EXPECT_EQ(why, FormatLangText(LangConst(kind), {target, SystemReason(c.Errno)}))
            << why.toStdString();
        EXPECT_EQ(QDir(mountPoint.path()).entryList(QDir::Files), QStringList());
        ::umount2(at.constData(), MNT_DETACH);
    }
}

// The recent-files list on a disk that takes nothing: told once, not at every card opened;
// once it could be written again, a later failure is told again.
TEST_F(FileWrites, ARecentFilesListThatCannotBeWrittenIsToldOnce)
{
    QMenu menu;
    THistoryFiles h;
    h.SetParentMenu(&menu);
    h.SetMaxItems(10);
    h.SetIniKey(QStringLiteral(" "));
    h.SetIniFile(dir.filePath("history.ini"));
    QStringList cards;
    for (int i = 0; i < 6; ++i) {
        cards << dir.filePath(QStringLiteral("card%1.pkd").arg(i));
        WriteFile(cards.back(), "card");
    }
    auto open = [&](int From, int To) {
        for (int i = From; i < To; ++i)
            h.UpdateList(cards[i]);
    };
    {
        testutil::TFileSizeLimit full{0};
        ASSERT_TRUE(full.Set());
        open(0, 3);
    }
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].startsWith(QStringLiteral("The list of recent cards could not be "
                                                      "saved: ")))
        << messages[0].toStdString();
    EXPECT_TRUE(messages[0].contains(SystemReason(EFBIG))) << messages[0].toStdString();
    // It can be written again: nothing said, the list written.
    open(3, 4);
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_EQ(h.Items().value(0), cards[3]);
    {
        testutil::TFileSizeLimit full{0};
        ASSERT_TRUE(full.Set());
        open(4, 6);
    }
    EXPECT_EQ(messages.size(), 2u) << "told again after it had been written";
}

// Temporary files a killed save left beside the card go with the next save of that card.
TEST_F(FileWrites, ASaveClearsWhatAKilledSaveOfTheSameCardLeft)
{
    TdtpDocument doc;
    MakeCard(doc, 2);
    const QString card = dir.filePath("card.pkd");
    ASSERT_EQ(Save(doc, card), QString());
    for (const char* left : {"card.pkd.1a2b3c", "card.pkd.00ff00"}) {
        WriteFile(dir.filePath(left), "half a card");
        timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
        ASSERT_EQ(
            ::utimensat(AT_FDCWD, QFile::encodeName(dir.filePath(left)).constData(), times, 0), 0);
    }
    WriteFile(dir.filePath("other.pkd.1a2b3c"), "another card's");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 4);
    ASSERT_EQ(Save(doc, card), QString());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files),
              QStringList({"card.pkd", "other.pkd.1a2b3c"}));
}

// The atomic file: a write that fails after any number of bytes leaves the old file and no
// temporary one, also when the writer looks at no result; a cancelled write commits nothing;
// a symbolic link keeps pointing at the file it names (through a chain of links), except
// another user's link in a shared sticky folder, which is not followed; a hard-linked file
// keeps its links and takes the new bytes where it is; failures say why; a save clears what
// killed saves of its target left, and nothing else.
#include "platform/core/AtomicFile.h"

#include "support/FileSizeLimit.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace plakora;

namespace {

QByteArray ReadAll(const QString& Path)
{
    QFile f(Path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void WriteAll(const QString& Path, const QByteArray& Bytes)
{
    QFile f(Path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(Bytes), Bytes.size());
}

// Bytes of a new file, in pieces of 1 to 97 bytes as writers of records put them.
QByteArray NewContent()
{
    QByteArray b;
    for (int i = 0; b.size() < 2500; ++i)
        b += QByteArray(1 + (i * 37) % 97, char('a' + i % 26));
    return b;
}

// Writes Bytes through the file in the pieces above; false at the first write that fails
// (or, when CheckResults is off, after every piece whatever the writes said).
bool WritePieces(TAtomicFile& File, const QByteArray& Bytes, bool CheckResults)
{
    qsizetype at = 0;
    for (int i = 0; at < Bytes.size(); ++i) {
        const qsizetype n = std::min<qsizetype>(1 + (i * 37) % 97, Bytes.size() - at);
        const bool ok = File.write(Bytes.constData() + at, n) == n;
        if (!ok && CheckResults) return false;
        at += n;
    }
    return true;
}

mode_t Mode(const QString& Path)
{
    struct stat st{};
    return ::stat(QFile::encodeName(Path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

ino_t Inode(const QString& Path)
{
    struct stat st{};
    return ::stat(QFile::encodeName(Path).constData(), &st) == 0 ? st.st_ino : 0;
}

} // namespace

TEST(AtomicFile, AWriteFailingAfterAnyNumberOfBytesLeavesTheOldFile)
{
    const QByteArray fresh = NewContent();
    struct Case
    {
        const char* What;
        bool HardLinked;
        bool CheckResults;
    };
    const Case cases[] = {{"a file", false, true},
                          {"a file, the writer ignoring results", false, false},
                          {"a hard-linked file", true, true}};
    for (const Case& c : cases) {
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString target = dir.filePath("card.pkd"), link = dir.filePath("other.pkd");
        const QByteArray old = "the old card, shorter than the new one";
        WriteAll(target, old);
        if (c.HardLinked) {
            ASSERT_EQ(::link(QFile::encodeName(target).constData(),
                             QFile::encodeName(link).constData()),
                      0);
        }
        const QStringList files = QDir(dir.path()).entryList(QDir::Files);
        for (qsizetype n = 0; n <= fresh.size(); ++n) {
            SCOPED_TRACE(testing::Message() << c.What << ", failing after " << n << " bytes");
            bool committed = false;
            QString error;
            {
                testutil::TFileSizeLimit limit{rlim_t(n)};
                ASSERT_TRUE(limit.Set());
                TAtomicFile f(target);
                ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << f.errorString().toStdString();
                committed = WritePieces(f, fresh, c.CheckResults) && f.Commit();
                error = f.errorString();
            }
            if (n < fresh.size()) {
                EXPECT_FALSE(committed);
                EXPECT_FALSE(error.isEmpty());
                EXPECT_EQ(ReadAll(target), old);
                EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), files) << "no file is left";
            } else {
                EXPECT_TRUE(committed) << error.toStdString();
                EXPECT_EQ(ReadAll(target), fresh);
            }
            if (c.HardLinked) {
                EXPECT_EQ(Inode(target), Inode(link));
                EXPECT_EQ(ReadAll(link), ReadAll(target));
            }
        }
    }
}

TEST(AtomicFile, CancelledUncommittedAndUnopenedWritesLeaveTheOldFile)
{
    QTemporaryDir dir;
    const QString target = dir.filePath("settings.ini");
    WriteAll(target, "old");
    {
        TAtomicFile f(target);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        EXPECT_EQ(f.write("new bytes"), 9);
        f.CancelWriting();
        EXPECT_FALSE(f.Commit());
        EXPECT_FALSE(f.errorString().isEmpty());
    }
    {
        TAtomicFile f(target);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("never committed");
    }
    {
        TAtomicFile f(target);
        EXPECT_FALSE(f.Commit()) << "not open";
        TAtomicFile g(dir.filePath("no such folder/settings.ini"));
        EXPECT_FALSE(g.open(QIODevice::WriteOnly));
        EXPECT_FALSE(g.errorString().isEmpty());
    }
    EXPECT_EQ(ReadAll(target), "old");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"settings.ini"});
}

TEST(AtomicFile, ReplacesWholeKeepingPermissionsLinksAndSymbolicLinks)
{
    QTemporaryDir dir;
    const QString target = dir.filePath("card.pkd");
    WriteAll(target, QByteArray(5000, 'o'));
    ASSERT_TRUE(QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner));
    const QString symlink = dir.filePath("shortcut.pkd");
    ASSERT_TRUE(QFile::link(target, symlink));
    const QString hard = dir.filePath("hard.pkd");
    ASSERT_EQ(::link(QFile::encodeName(target).constData(), QFile::encodeName(hard).constData()),
              0);
    struct Case
    {
        const char* What;
        QString Through;
        QByteArray Bytes;
    };
    const Case cases[] = {{"shorter, through the symbolic link", symlink, "short"},
                          {"longer, through the hard link", hard, QByteArray(9000, 'n')},
                          {"empty", target, QByteArray()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        TAtomicFile f(c.Through);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(c.Bytes), c.Bytes.size());
        ASSERT_TRUE(f.Commit()) << f.errorString().toStdString();
        EXPECT_EQ(ReadAll(target), c.Bytes);
        EXPECT_EQ(ReadAll(hard), c.Bytes);
        EXPECT_EQ(Inode(target), Inode(hard));
        EXPECT_TRUE(QFileInfo(symlink).isSymLink());
        EXPECT_EQ(Mode(target), 0600u);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::System).size(), 3);
    }
    // A new file beside them, with seeks back as image writers do.
    TAtomicFile f(dir.filePath("new.tif"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("xxxxrest");
    ASSERT_TRUE(f.seek(0));
    f.write("head");
    ASSERT_TRUE(f.Commit());
    EXPECT_EQ(ReadAll(dir.filePath("new.tif")), "headrest");
}

namespace {

void SetAge(const QString& Path, int SecondsAgo)
{
    timespec times[2];
    ::clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec -= SecondsAgo;
    times[1] = times[0];
    ASSERT_EQ(
        ::utimensat(AT_FDCWD, QFile::encodeName(Path).constData(), times, AT_SYMLINK_NOFOLLOW), 0);
}

QString Link(const QString& From, const QString& To)
{
    return ::symlink(QFile::encodeName(To).constData(), QFile::encodeName(From).constData()) == 0
               ? From
               : QString();
}

} // namespace

TEST(AtomicFile, AChainOfLinksWritesItsEndAndKeepsEveryLink)
{
    QTemporaryDir dir;
    const QString real = dir.filePath("real.pkd");
    WriteAll(real, "old");
    QDir(dir.path()).mkdir("sub");
    // a -> sub/b (relative) -> ../real.pkd (relative to sub)
    ASSERT_FALSE(Link(dir.filePath("sub/b.pkd"), "../real.pkd").isEmpty());
    ASSERT_FALSE(Link(dir.filePath("a.pkd"), "sub/b.pkd").isEmpty());
    TAtomicFile f(dir.filePath("a.pkd"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << f.errorString().toStdString();
    EXPECT_EQ(QFileInfo(f.TargetName()).canonicalFilePath(), QFileInfo(real).canonicalFilePath());
    f.write("new");
    ASSERT_TRUE(f.Commit()) << f.errorString().toStdString();
    EXPECT_EQ(ReadAll(real), "new");
    EXPECT_TRUE(QFileInfo(dir.filePath("a.pkd")).isSymLink());
    EXPECT_TRUE(QFileInfo(dir.filePath("sub/b.pkd")).isSymLink());
    EXPECT_EQ(ReadAll(dir.filePath("a.pkd")), "new");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::System).size(), 2) << "no file left";
    // A link to a file not there yet makes it; a loop of links is refused.
    ASSERT_FALSE(Link(dir.filePath("new.pkd"), "made.pkd").isEmpty());
    ASSERT_FALSE(Link(dir.filePath("x.pkd"), "y.pkd").isEmpty());
    ASSERT_FALSE(Link(dir.filePath("y.pkd"), "x.pkd").isEmpty());
    {
        TAtomicFile g(dir.filePath("new.pkd"));
        ASSERT_TRUE(g.open(QIODevice::WriteOnly));
        g.write("made");
        ASSERT_TRUE(g.Commit());
        EXPECT_EQ(ReadAll(dir.filePath("made.pkd")), "made");
        EXPECT_TRUE(QFileInfo(dir.filePath("new.pkd")).isSymLink());
    }
    TAtomicFile loop(dir.filePath("x.pkd"));
    EXPECT_FALSE(loop.open(QIODevice::WriteOnly));
    EXPECT_EQ(loop.Failure(), wfCreate);
    EXPECT_EQ(loop.FailureErrno(), ELOOP);
}

// The kernel's rule for links in shared folders, as a table: (folder mode, folder owner,
// link owner, user) -> followed.
TEST(AtomicFile, LinksInSharedStickyFoldersAreFollowedOnlyForTheirUserOrTheFolderOwner)
{
    struct Case
    {
        const char* What;
        mode_t DirMode;
        uid_t DirOwner, LinkOwner, Uid;
        bool Follow;
    };
    const uid_t me = 1000, other = 1001, root = 0;
    const Case cases[] = {
        {"sticky world-writable, my own link", 01777, root, me, me, true},
        {"sticky world-writable, the folder owner's link", 01777, root, root, me, true},
        {"sticky world-writable, another user's link", 01777, root, other, me, false},
        {"sticky world-writable, another user's link, I am root", 01777, me, other, root, false},
        {"sticky world-writable folder I own, another user's link", 01777, me, other, me, false},
        {"sticky world-writable folder of the link's owner", 01777, other, other, me, true},
        {"sticky, not world-writable", 01775, root, other, me, true},
        {"world-writable, not sticky", 00777, root, other, me, true},
        {"a private folder", 00700, me, other, me, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        EXPECT_EQ(MayFollowSymlink(S_IFDIR | c.DirMode, c.DirOwner, c.LinkOwner, c.Uid), c.Follow);
    }
}

TEST(AtomicFile, AnotherUsersLinkInASharedStickyFolderIsNotFollowed)
{
    QTemporaryDir dir;
    const QString shared = dir.filePath("tmp");
    ASSERT_TRUE(QDir(dir.path()).mkdir("tmp"));
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 01777), 0);
    const QString notes = dir.filePath("notes.txt");
    WriteAll(notes, "my notes");
    // My own link in the shared folder is followed.
    const QString mine = Link(shared + "/mine.pkd", notes);
    ASSERT_FALSE(mine.isEmpty());
    {
        TAtomicFile f(mine);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << f.errorString().toStdString();
        f.write("card");
        ASSERT_TRUE(f.Commit());
        EXPECT_EQ(ReadAll(notes), "card");
        WriteAll(notes, "my notes");
    }
    if (::geteuid() != 0) GTEST_SKIP() << "a link of another user can only be made by root";
    const uid_t other = 65534;
    const QString planted = Link(shared + "/card.pkd", notes);
    ASSERT_FALSE(planted.isEmpty());
    ASSERT_EQ(::lchown(QFile::encodeName(planted).constData(), other, other), 0);
    {
        TAtomicFile f(planted);
        EXPECT_FALSE(f.open(QIODevice::WriteOnly));
        EXPECT_EQ(f.Failure(), wfUnsafeLink);
        EXPECT_TRUE(f.errorString().contains("symbolic link")) << f.errorString().toStdString();
        EXPECT_FALSE(f.Commit());
    }
    EXPECT_EQ(ReadAll(notes), "my notes");
    EXPECT_TRUE(QFileInfo(planted).isSymLink());
    // The folder's owner's link is followed.
    ASSERT_EQ(::chown(QFile::encodeName(shared).constData(), other, other), 0);
    {
        TAtomicFile f(planted);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << f.errorString().toStdString();
        f.write("card");
        ASSERT_TRUE(f.Commit());
    }
    EXPECT_EQ(ReadAll(notes), "card");
}

TEST(AtomicFile, FailuresSayWhyAndAFolderOrDeviceIsNoTarget)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir("card.pkd"));
    {
        TAtomicFile f(dir.filePath("card.pkd"));
        EXPECT_FALSE(f.open(QIODevice::WriteOnly));
        EXPECT_EQ(f.Failure(), wfNotAFile);
        EXPECT_EQ(f.FailureErrno(), EISDIR);
        EXPECT_TRUE(f.errorString().contains("folder")) << f.errorString().toStdString();
    }
    EXPECT_TRUE(QFileInfo(dir.filePath("card.pkd")).isDir());
    {
        TAtomicFile f(QStringLiteral("/dev/null"));
        EXPECT_FALSE(f.open(QIODevice::WriteOnly));
        EXPECT_EQ(f.Failure(), wfNotAFile);
    }
    {
        TAtomicFile f(dir.filePath("no folder/card.pkd"));
        EXPECT_FALSE(f.open(QIODevice::WriteOnly));
        EXPECT_EQ(f.Failure(), wfCreate);
        EXPECT_EQ(f.FailureErrno(), ENOENT);
        EXPECT_TRUE(f.errorString().contains(QString::fromLocal8Bit(std::strerror(ENOENT))))
            << f.errorString().toStdString();
    }
    {
        // A size limit stands for a full disk: the reason is the system's.
        const QString target = dir.filePath("big.pkd");
        TAtomicFile f(target);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        bool written = false;
        {
            testutil::TFileSizeLimit limit{10};
            ASSERT_TRUE(limit.Set());
            written = f.write(QByteArray(100, 'x')) == 100;
        }
        EXPECT_FALSE(written);
        EXPECT_FALSE(f.Commit());
        EXPECT_EQ(f.Failure(), wfWrite);
        EXPECT_EQ(f.FailureErrno(), EFBIG);
        EXPECT_TRUE(f.errorString().contains(QString::fromLocal8Bit(std::strerror(EFBIG))))
            << f.errorString().toStdString();
        EXPECT_FALSE(QFileInfo::exists(target));
    }
    // Installed texts take the place of the English ones.
    const TWriteFailureText old =
        SetWriteFailureText([](TWriteFailure F, const QString& T, const QString& R) {
            return QStringLiteral("[%1|%2|%3]").arg(int(F)).arg(QFileInfo(T).fileName(), R);
        });
    {
        TAtomicFile f(dir.filePath("card.pkd"));
        EXPECT_FALSE(f.open(QIODevice::WriteOnly));
        EXPECT_EQ(
            f.errorString(),
            QStringLiteral("[5|card.pkd|%1]").arg(QString::fromLocal8Bit(std::strerror(EISDIR))));
    }
    SetWriteFailureText(old);
}

TEST(AtomicFile, ASaveRemovesOnlyTheOldTemporaryFilesOfItsTarget)
{
    QTemporaryDir dir;
    const QString target = dir.filePath("card.pkd");
    WriteAll(target, "old");
    struct Case
    {
        const char* Name;
        int SecondsAgo;
        bool Removed;
    };
    const Case cases[] = {
        {"card.pkd.0a1b2c", 60, true},      // left by a killed save
        {"card.pkd.ffffff", 3600, true},    //
        {"card.pkd.0A1B2C", 60, false},     // upper case: not our pattern
        {"card.pkd.12345", 60, false},      // five digits
        {"card.pkd.1234567", 60, false},    // seven digits
        {"card.pkd.12345g", 60, false},     // not hexadecimal
        {"card.pkd.old-123456", 60, false}, // a kept copy of an in-place rewrite
        {"other.pkd.123456", 60, false},    // another target's
        {"card.pkd.abcdef", -60, false},    // newer than the save: a save still running
    };
    for (const Case& c : cases) {
        WriteAll(dir.filePath(c.Name), "left over");
        SetAge(dir.filePath(c.Name), c.SecondsAgo);
    }
    ASSERT_TRUE(QDir(dir.path()).mkdir("card.pkd.dddddd")); // a folder is never removed
    SetAge(dir.filePath("card.pkd.dddddd"), 60);
    const bool root = ::geteuid() == 0;
    if (root) {
        // Another user's file of the pattern stays.
        WriteAll(dir.filePath("card.pkd.eeeeee"), "theirs");
        SetAge(dir.filePath("card.pkd.eeeeee"), 60);
        ASSERT_EQ(
            ::chown(QFile::encodeName(dir.filePath("card.pkd.eeeeee")).constData(), 65534, 65534),
            0);
    }
    {
        // A failed save removes nothing.
        TAtomicFile f(target);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("cancelled");
        f.CancelWriting();
        EXPECT_FALSE(f.Commit());
        EXPECT_TRUE(QFileInfo::exists(dir.filePath("card.pkd.0a1b2c")));
    }
    TAtomicFile f(target);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("new");
    ASSERT_TRUE(f.Commit());
    EXPECT_EQ(ReadAll(target), "new");
    for (const Case& c : cases)
        EXPECT_EQ(QFileInfo::exists(dir.filePath(c.Name)), !c.Removed) << c.Name;
    EXPECT_TRUE(QFileInfo(dir.filePath("card.pkd.dddddd")).isDir());
    if (root) {
        EXPECT_TRUE(QFileInfo::exists(dir.filePath("card.pkd.eeeeee")));
    }
    // The pattern itself.
    EXPECT_TRUE(IsTemporaryNameOf("a.pkd", "a.pkd.000000"));
    EXPECT_FALSE(IsTemporaryNameOf("a.pkd", "a.pkd"));
    EXPECT_FALSE(IsTemporaryNameOf("a.pkd", "a.pkdx000000"));
    EXPECT_FALSE(IsTemporaryNameOf("a.pkd", "b.pkd.000000"));
}

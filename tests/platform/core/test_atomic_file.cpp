// The atomic file: a write that fails after any number of bytes leaves the old file and no
// temporary one, also when the writer looks at no result; a cancelled write commits nothing;
// a symbolic link keeps pointing at the file it names (through a chain of links), except
// another user's link, of a folder or of the file, in a folder others may write to, which is
// not followed, nor is a link put in the path while the file is written; a hard-linked file of
// the user's keeps its links and takes the new bytes where it is, another user's never does;
// the temporary file is the user's alone until the commit gives it its mode; failures say
// why; a save clears what killed saves of its target left, and nothing else.
#include "platform/core/AtomicFile.h"

#include "support/FileSizeLimit.h"
#include "support/OtherUser.h"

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

// The rule for links in folders others may write to, as a table: (folder mode, folder owner,
// link owner, user) -> followed.
TEST(AtomicFile, LinksInFoldersOthersMayWriteToAreFollowedOnlyForTheirUserOrTheFolderOwner)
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
        {"sticky, group-writable", 01775, root, other, me, false},
        {"world-writable, not sticky", 00777, root, other, me, false},
        {"world-writable, not sticky, my own link", 00777, root, me, me, true},
        {"world-writable, not sticky, the folder owner's link", 00777, other, other, me, true},
        {"group-writable, not sticky", 00770, root, other, me, false},
        {"group-writable, not sticky, I am root", 00775, me, other, root, false},
        {"only the owner writes", 00755, root, other, me, true},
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

namespace {

uid_t Owner(const QString& Path)
{
    struct stat st
    {
    };
    return ::lstat(QFile::encodeName(Path).constData(), &st) == 0 ? st.st_uid : uid_t(-1);
}

// The temporary files of writes of Name in Folder.
QStringList TemporaryFiles(const QString& Folder, const QString& Name)
{
    QStringList found;
    for (const QString& f : QDir(Folder).entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (IsTemporaryNameOf(Name, f)) found << f;
    return found;
}

// Gives the path to another user (the link itself where it is one).
bool GiveAway(const QString& Path, uid_t Uid)
{
    return ::lchown(QFile::encodeName(Path).constData(), Uid, gid_t(Uid)) == 0;
}

bool SetMode(const QString& Path, mode_t Mode)
{
    return ::chmod(QFile::encodeName(Path).constData(), Mode) == 0;
}

// Keeps the process's file creation mask at Mask while it lives.
class TUmask
{
public:
    explicit TUmask(mode_t Mask) : FOld(::umask(Mask)) {}
    ~TUmask() { ::umask(FOld); }
    TUmask(const TUmask&) = delete;
    TUmask& operator=(const TUmask&) = delete;

private:
    mode_t FOld;
};

} // namespace

// While it is written, nobody else can read the new content, whatever the mode of the file it
// replaces; the commit gives the user's old file's mode, or a new file's mode where the old file
// was another user's or there was none.
TEST(AtomicFile, TheTemporaryFileIsTheUsersAloneUntilTheCommitGivesItsMode)
{
    const TUmask mask(022);
    const bool root = ::geteuid() == 0;
    struct Case
    {
        const char* What;
        bool Exists;
        mode_t Mode;
        bool Theirs;
        mode_t After;
    };
    const Case cases[] = {
        {"a new file", false, 0, false, 0644},
        {"my file open to everyone", true, 0666, false, 0666},
        {"my file open to my group", true, 0640, false, 0640},
        {"my private file", true, 0600, false, 0600},
        {"another user's file open to everyone", true, 0666, true, 0644},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        if (c.Theirs && !root) continue; // only root can give a file away
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString target = dir.filePath("card.pkd");
        if (c.Exists) {
            WriteAll(target, "old");
            ASSERT_TRUE(SetMode(target, c.Mode));
            if (c.Theirs) ASSERT_TRUE(GiveAway(target, testutil::kOtherUid));
        }
        TAtomicFile f(target);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << f.errorString().toStdString();
        ASSERT_EQ(f.write(NewContent()), NewContent().size());
        const QStringList temps = TemporaryFiles(dir.path(), "card.pkd");
        ASSERT_EQ(temps.size(), 1);
        EXPECT_EQ(Mode(dir.filePath(temps.front())), 0600u) << "while it is written";
        ASSERT_TRUE(f.Commit()) << f.errorString().toStdString();
        EXPECT_EQ(ReadAll(target), NewContent());
        EXPECT_EQ(Mode(target), c.After);
        EXPECT_EQ(Owner(target), ::geteuid());
        EXPECT_TRUE(TemporaryFiles(dir.path(), "card.pkd").isEmpty());
    }
}

// Another user's file with a second link is a trap: writing it in place would give that user
// the content. The name is replaced instead, the other link keeps what it had.
TEST(AtomicFile, AnotherUsersHardLinkedFileIsNeverWrittenInPlace)
{
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
    const TUmask mask(022);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkdir("shared"));
    const QString shared = dir.filePath("shared");
    ASSERT_TRUE(SetMode(shared, 0777));
    const QString planted = shared + "/card.pkd", theirs = dir.filePath("their copy");
    WriteAll(planted, "their file");
    ASSERT_TRUE(SetMode(planted, 0666));
    ASSERT_TRUE(GiveAway(planted, testutil::kOtherUid));
    ASSERT_EQ(::link(QFile::encodeName(planted).constData(), QFile::encodeName(theirs).constData()),
              0);
    TAtomicFile f(planted);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("my card");
    ASSERT_TRUE(f.Commit()) << f.errorString().toStdString();
    EXPECT_EQ(ReadAll(theirs), "their file");
    EXPECT_EQ(ReadAll(planted), "my card");
    EXPECT_NE(Inode(planted), Inode(theirs));
    EXPECT_EQ(Owner(planted), 0u);
    EXPECT_EQ(Mode(planted), 0644u);
}

// The case as a user meets it: in a shared sticky folder another user made the name the user
// saves to, open to everyone (once with a second link of theirs). The save is refused, and
// while it was written nothing of it could be read by that user.
TEST(AtomicFile, AnotherUsersFileInASharedStickyFolderIsRefusedAndNothingOfTheSaveIsReadable)
{
    if (::geteuid() != 0) GTEST_SKIP() << "another user's file can only be made by root";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(SetMode(dir.path(), 0755));
    ASSERT_TRUE(QDir(dir.path()).mkdir("tmp"));
    const QString shared = dir.filePath("tmp");
    ASSERT_TRUE(SetMode(shared, 01777));
    for (const bool linked : {false, true}) {
        SCOPED_TRACE(linked ? "with a second link" : "a plain file");
        const QString planted = shared + "/card.pkd", second = shared + "/their copy";
        QFile::remove(planted);
        QFile::remove(second);
        WriteAll(planted, "their file");
        ASSERT_TRUE(SetMode(planted, 0666));
        ASSERT_TRUE(GiveAway(planted, testutil::kOtherUid));
        if (linked) {
            ASSERT_EQ(::link(QFile::encodeName(planted).constData(),
                             QFile::encodeName(second).constData()),
                      0);
        }
        const QStringList before = QDir(shared).entryList(QDir::Files | QDir::Hidden);
        const std::string answer = testutil::RunAsUser(testutil::kThirdUid, [&]() -> std::string {
            std::string wrong;
            TAtomicFile f(planted);
            if (!f.open(QIODevice::WriteOnly))
                return "not opened: " + f.errorString().toStdString();
            if (f.write(NewContent()) != NewContent().size()) wrong += "not written; ";
            const QStringList temps = TemporaryFiles(shared, "card.pkd");
            if (temps.size() != 1) wrong += "no temporary file; ";
            for (const QString& t : temps)
                if (Mode(shared + "/" + t) != 0600)
                    wrong += "the temporary file has mode " +
                             QString::number(Mode(shared + "/" + t), 8).toStdString() + "; ";
            if (f.Commit()) return wrong + "committed";
            if (f.Failure() != wfReplace || f.FailureErrno() != EPERM)
                wrong += "refused for another reason: " + f.errorString().toStdString();
            return wrong;
        });
        EXPECT_EQ(answer, "");
        EXPECT_EQ(ReadAll(planted), "their file");
        if (linked) {
            EXPECT_EQ(ReadAll(second), "their file");
        }
        EXPECT_EQ(QDir(shared).entryList(QDir::Files | QDir::Hidden), before) << "nothing left";
    }
}

// Another user's link is not followed in any folder others may write to, sticky or not; in a
// folder only its owner writes to it is.
TEST(AtomicFile, AnotherUsersLinkIsNotFollowedInAnyFolderOthersMayWriteTo)
{
    if (::geteuid() != 0) GTEST_SKIP() << "a link of another user can only be made by root";
    struct Case
    {
        mode_t FolderMode;
        bool Followed;
    };
    const Case cases[] = {{01777, false}, {00777, false}, {00770, false}, {00775, false},
                          {01770, false}, {00755, true},  {00700, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "a folder of mode " << std::oct << c.FolderMode);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString notes = dir.filePath("notes.txt"), shared = dir.filePath("shared");
        WriteAll(notes, "my notes");
        ASSERT_TRUE(QDir(dir.path()).mkdir("shared"));
        ASSERT_TRUE(SetMode(shared, c.FolderMode));
        const QString theirs = Link(shared + "/card.pkd", notes);
        ASSERT_FALSE(theirs.isEmpty());
        ASSERT_TRUE(GiveAway(theirs, testutil::kOtherUid));
        TAtomicFile f(theirs);
        const bool opened = f.open(QIODevice::WriteOnly);
        EXPECT_EQ(opened, c.Followed) << f.errorString().toStdString();
        if (opened) {
            f.write("card");
            EXPECT_TRUE(f.Commit());
        } else {
            EXPECT_EQ(f.Failure(), wfUnsafeLink);
        }
        EXPECT_EQ(ReadAll(notes), c.Followed ? "card" : "my notes");
        EXPECT_TRUE(QFileInfo(theirs).isSymLink());
        // My own link in the same folder is followed.
        const QString mine = Link(shared + "/mine.pkd", notes);
        ASSERT_FALSE(mine.isEmpty());
        TAtomicFile g(mine);
        ASSERT_TRUE(g.open(QIODevice::WriteOnly)) << g.errorString().toStdString();
        g.write("mine");
        ASSERT_TRUE(g.Commit());
        EXPECT_EQ(ReadAll(notes), "mine");
    }
}

// A folder on the way is looked at as the file is: another user's link to the user's folder,
// planted in a shared folder, is not followed; the user's own is.
TEST(AtomicFile, ALinkToAFolderOnThePathIsCheckedAsTheFileItselfIs)
{
    if (::geteuid() != 0) GTEST_SKIP() << "a link of another user can only be made by root";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString home = dir.filePath("home"), shared = dir.filePath("tmp");
    ASSERT_TRUE(QDir(dir.path()).mkdir("home"));
    ASSERT_TRUE(QDir(dir.path()).mkdir("tmp"));
    ASSERT_TRUE(SetMode(home, 0700));
    ASSERT_TRUE(SetMode(shared, 01777));
    WriteAll(home + "/notes.txt", "my notes");
    const QString x = Link(shared + "/x", home);
    ASSERT_FALSE(x.isEmpty());
    ASSERT_TRUE(GiveAway(x, testutil::kOtherUid));
    ASSERT_FALSE(Link(shared + "/mine", home).isEmpty());
    ASSERT_FALSE(Link(shared + "/mine-to-x", shared + "/x").isEmpty());
    struct Case
    {
        const char* Path; // in the shared folder
        bool Followed;
    };
    const Case cases[] = {{"x/notes.txt", false},          {"x/new.pkd", false},
                          {"x/../x/notes.txt", false},     {"mine-to-x/notes.txt", false},
                          {"./x/./notes.txt", false},      {"mine/notes.txt", true},
                          {"mine/../home/notes.txt", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Path);
        WriteAll(home + "/notes.txt", "my notes");
        TAtomicFile f(shared + "/" + c.Path);
        const bool opened = f.open(QIODevice::WriteOnly);
        EXPECT_EQ(opened, c.Followed) << f.errorString().toStdString();
        if (opened) {
            f.write("card");
            EXPECT_TRUE(f.Commit()) << f.errorString().toStdString();
        } else {
            EXPECT_EQ(f.Failure(), wfUnsafeLink);
            EXPECT_TRUE(f.errorString().contains("symbolic link")) << f.errorString().toStdString();
        }
        EXPECT_EQ(ReadAll(home + "/notes.txt"), c.Followed ? "card" : "my notes");
        EXPECT_FALSE(QFileInfo::exists(home + "/new.pkd"));
    }
    TWriteFailure failure = wfNone;
    int e = 0;
    EXPECT_TRUE(ResolveWriteTarget(shared + "/x/notes.txt", failure, e).isEmpty());
    EXPECT_EQ(failure, wfUnsafeLink);
    EXPECT_EQ(
        QFileInfo(ResolveWriteTarget(shared + "/mine/notes.txt", failure, e)).canonicalFilePath(),
        QFileInfo(home + "/notes.txt").canonicalFilePath());
}

// What another user changes in a shared folder while the file is written: a link put in the
// file's place (or in the place of a folder on the way) is not followed at the commit, which
// is refused; the file the link points to keeps its content, though it has a second link.
TEST(AtomicFile, ALinkPutOnThePathWhileTheFileIsWrittenIsNotFollowed)
{
    if (::geteuid() != 0) GTEST_SKIP() << "a link of another user can only be made by root";
    struct Case
    {
        const char* What;
        bool Exists;     // my file is there when the write begins
        bool HardLinked; // with a second link of mine
        bool Folder;     // the file's folder is replaced, not the file
    };
    const Case cases[] = {{"a new name", false, false, false},
                          {"my file", true, false, false},
                          {"my file with a second link", true, true, false},
                          {"the folder of my file", true, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString home = dir.filePath("home"), shared = dir.filePath("shared");
        ASSERT_TRUE(QDir(dir.path()).mkdir("home"));
        ASSERT_TRUE(QDir(dir.path()).mkpath("shared/sub"));
        ASSERT_TRUE(SetMode(shared, 0777));
        ASSERT_TRUE(SetMode(shared + "/sub", 0777));
        // The victim: my notes, with a second link.
        const QString notes = home + "/notes.txt";
        WriteAll(notes, "my notes");
        ASSERT_EQ(::link(QFile::encodeName(notes).constData(),
                         QFile::encodeName(home + "/notes-2.txt").constData()),
                  0);
        const QString target = c.Folder ? shared + "/sub/card.pkd" : shared + "/card.pkd";
        if (c.Exists) WriteAll(target, "my old card");
        if (c.HardLinked) {
            ASSERT_EQ(::link(QFile::encodeName(target).constData(),
                             QFile::encodeName(shared + "/card-2.pkd").constData()),
                      0);
        }
        TAtomicFile f(target);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << f.errorString().toStdString();
        f.write("my new card");
        // The other user moves the name aside and puts a link in its place.
        const QString swapped = c.Folder ? shared + "/sub" : target;
        const QString pointed = c.Folder ? home : notes;
        if (QFileInfo::exists(swapped)) {
            ASSERT_TRUE(QFile::rename(swapped, swapped + ".moved") ||
                        QDir().rename(swapped, swapped + ".moved"));
        }
        ASSERT_FALSE(Link(swapped, pointed).isEmpty());
        ASSERT_TRUE(GiveAway(swapped, testutil::kOtherUid));
        EXPECT_FALSE(f.Commit());
        EXPECT_TRUE(f.Failure() == wfUnsafeLink || f.Failure() == wfChanged) << f.Failure();
        EXPECT_FALSE(f.errorString().isEmpty());
        EXPECT_EQ(ReadAll(notes), "my notes");
        EXPECT_FALSE(QFileInfo::exists(home + "/card.pkd"));
        EXPECT_TRUE(QFileInfo(swapped).isSymLink());
        if (c.Exists) {
            EXPECT_EQ(ReadAll(c.Folder ? shared + "/sub.moved/card.pkd" : target + ".moved"),
                      "my old card");
        }
        EXPECT_TRUE(TemporaryFiles(c.Folder ? shared + "/sub.moved" : shared, "card.pkd").isEmpty())
            << "nothing left";
    }
}

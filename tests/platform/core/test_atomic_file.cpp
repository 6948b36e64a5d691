// The atomic file: a write that fails after any number of bytes leaves the old file and no
// temporary one, also when the writer looks at no result; a cancelled write commits nothing;
// a symbolic link keeps pointing at the file it names; a hard-linked file keeps its links and
// takes the new bytes where it is.
#include "platform/core/AtomicFile.h"

#include "support/FileSizeLimit.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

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

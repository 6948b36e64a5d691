// The container's sources (memory, spill file, reading a file, working on a file) and saving.
#include "engine/model/dtpError.h"
#include "engine/storage/sdStorage.h"
#include "support/OpenFiles.h"
#include "support/SmallDisk.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>
#include <random>

using plakora::EDtpError;
using plakora::EStorageSpillError;
using plakora::TsdSpillFolder;
using plakora::TsdStorage;

namespace {

QByteArray Pattern(int Size, int Seed)
{
    QByteArray A(Size, Qt::Uninitialized);
    std::mt19937 Gen(Seed);
    for (int I = 0; I < Size; ++I)
        A[I] = char(Gen() & 0xFF);
    return A;
}

QByteArray FileBytes(const QString& Name)
{
    QFile F(Name);
    if (!F.open(QIODevice::ReadOnly)) return QByteArray();
    return F.readAll();
}

void WriteFile(const QString& Name, const QByteArray& Bytes)
{
    QFile F(Name);
    ASSERT_TRUE(F.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(F.write(Bytes), Bytes.size());
}

QByteArray Compact(TsdStorage& S)
{
    QBuffer Out;
    Out.open(QIODevice::ReadWrite);
    S.SaveToStream(Out);
    return Out.data();
}

QStringList SpillFiles(const QString& Folder)
{
    return QDir(Folder).entryList({"~TMP*.tmp"}, QDir::Files);
}

// Points the temporary folder somewhere else for the lifetime of the object.
class TempFolder
{
public:
    explicit TempFolder(const QString& Folder) : FOld(qgetenv("TMPDIR"))
    {
        qputenv("TMPDIR", QFile::encodeName(Folder));
    }
    ~TempFolder()
    {
        if (FOld.isEmpty())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", FOld);
    }

private:
    QByteArray FOld;
};

// A container file with two streams, saved by the container itself.
QByteArray SampleFile(const QString& Name)
{
    TsdStorage S;
    S.StreamWrite("page", Pattern(3000, 1));
    S.StreamWrite("thumb", Pattern(200, 2));
    S.SaveToFile(Name);
    return FileBytes(Name);
}

} // namespace

TEST(StorageFiles, MemorySourceSpillsIntoATemporaryFileAndClearRemovesIt)
{
    QTemporaryDir Dir;
    TempFolder Temp(Dir.path());
    TsdStorage S;
    EXPECT_EQ(S.MemoryCache(), 10485760);
    S.SetMemoryCache(100000);
    S.StreamWrite("small", Pattern(1000, 1));
    EXPECT_TRUE(SpillFiles(Dir.path()).isEmpty());
    S.StreamWrite("large", Pattern(200000, 2));
    ASSERT_EQ(SpillFiles(Dir.path()).size(), 1);
    EXPECT_EQ(S.FileName(), QString()); // a spill file is no user's file
    EXPECT_EQ(S.StreamRead("small"), Pattern(1000, 1));
    EXPECT_EQ(S.StreamRead("large"), Pattern(200000, 2));
    S.Clear();
    EXPECT_TRUE(SpillFiles(Dir.path()).isEmpty());
    EXPECT_EQ(S.StreamCount(), 0);
}

TEST(StorageFiles, DestroyRemovesTheSpillFile)
{
    QTemporaryDir Dir;
    TempFolder Temp(Dir.path());
    {
        TsdStorage S;
        S.SetMemoryCache(10);
        S.StreamWrite("x", Pattern(100, 1));
        EXPECT_EQ(SpillFiles(Dir.path()).size(), 1);
    }
    EXPECT_TRUE(SpillFiles(Dir.path()).isEmpty());
}

TEST(StorageFiles, FailedSpillKeepsTheContainer)
{
    QTemporaryDir Dir;
    TsdStorage S;
    S.SetMemoryCache(5000);
    S.StreamWrite("keep", Pattern(1000, 1));
    const QByteArray Before = Compact(S);
    // A temporary "folder" that is a plain file, or that does not exist: no spill file, and
    // the error names the folder with the system's reason.
    WriteFile(Dir.filePath("plain"), "x");
    const std::pair<QString, int> Folders[] = {{Dir.filePath("plain"), ENOTDIR},
                                               {Dir.filePath("missing/folder"), ENOENT}};
    for (const auto& [Folder, Errno] : Folders) {
        TempFolder Temp(Folder);
        try {
            S.StreamWrite("large", Pattern(10000, 2));
            ADD_FAILURE() << "no error for " << Folder.toStdString();
        } catch (const EStorageSpillError& E) {
            EXPECT_EQ(E.Message(),
                      QString("No temporary file can be made in the folder \"%1\": %2.")
                          .arg(Folder, QString::fromLocal8Bit(std::strerror(Errno))));
        }
    }
    EXPECT_EQ(S.StreamCount(), 1);
    EXPECT_EQ(S.StreamRead("keep"), Pattern(1000, 1));
    EXPECT_EQ(Compact(S), Before);
    S.StreamWrite("large", Pattern(10000, 2)); // works once the folder is there again
    EXPECT_EQ(S.StreamRead("large"), Pattern(10000, 2));
}

// Where the temporary folder takes no spill file, the folder a spill scope names (a card's own)
// takes it, without a name there, so that nothing is left behind even if the program is
// killed; where neither does, the error names both with their reasons and the container is as
// it was.
TEST(StorageFiles, ASpillGoesToTheSecondPlaceWhereTheTemporaryFolderTakesNone)
{
    QTemporaryDir Dir;
    const QString Missing = Dir.filePath("no temporary folder"), Card = Dir.filePath("cards");
    ASSERT_TRUE(QDir(Dir.path()).mkdir("cards"));
    TempFolder Temp(Missing);
    TsdStorage S;
    S.SetMemoryCache(5000);
    S.StreamWrite("keep", Pattern(1000, 1));
    using plakora::testutil::UnnamedOpenFiles;
    {
        const TsdSpillFolder Second(Card);
        S.StreamWrite("large", Pattern(20000, 2));
        EXPECT_EQ(UnnamedOpenFiles(Card).size(), 1);
    }
    // The spill file stays where it went, and grows there.
    S.StreamWrite("larger", Pattern(40000, 3));
    EXPECT_EQ(UnnamedOpenFiles(Card).size(), 1);
    EXPECT_EQ(QDir(Card).entryList(QDir::Files | QDir::Hidden), QStringList());
    EXPECT_EQ(S.StreamRead("keep"), Pattern(1000, 1));
    EXPECT_EQ(S.StreamRead("large"), Pattern(20000, 2));
    EXPECT_EQ(S.StreamRead("larger"), Pattern(40000, 3));
    S.Clear();
    EXPECT_TRUE(UnnamedOpenFiles(Card).isEmpty());

    // Neither place: both named, nothing changed.
    S.StreamWrite("keep", Pattern(1000, 1));
    const QByteArray Before = Compact(S);
    const QString NoCard = Dir.filePath("no card folder");
    const TsdSpillFolder Second(NoCard);
    try {
        S.StreamWrite("large", Pattern(20000, 2));
        ADD_FAILURE() << "no error";
    } catch (const EStorageSpillError& E) {
        const QString Reason = QString::fromLocal8Bit(std::strerror(ENOENT));
        EXPECT_EQ(E.Message(), QString("No temporary file can be made in the folder \"%1\": %2. "
                                       "Nor can it be kept in \"%3\": %2.")
                                   .arg(Missing, Reason, NoCard));
    }
    EXPECT_EQ(Compact(S), Before);
}

// A spill file that meets a full temporary folder while it grows moves to the second place
// with everything it held; without a second place the error says the folder is full.
TEST(StorageFiles, ASpillThatMeetsAFullTemporaryFolderMovesToTheSecondPlace)
{
    if (::geteuid() != 0) GTEST_SKIP() << "a tmpfs can only be mounted by the superuser";
    QTemporaryDir Dir;
    ASSERT_TRUE(QDir(Dir.path()).mkdir("tmp"));
    ASSERT_TRUE(QDir(Dir.path()).mkdir("cards"));
    const QString Small = Dir.filePath("tmp"), Card = Dir.filePath("cards");
    plakora::testutil::TSmallDisk Disk(Small, 1 << 20);
    if (!Disk.Mounted()) GTEST_SKIP() << "cannot mount a tmpfs: " << Disk.Why();
    TempFolder Temp(Small);
    for (const bool second : {true, false}) {
        SCOPED_TRACE(second ? "with a second place" : "without one");
        TsdStorage S;
        S.SetMemoryCache(100000);
        std::unique_ptr<TsdSpillFolder> Scope;
        if (second) Scope = std::make_unique<TsdSpillFolder>(Card);
        S.StreamWrite("first", Pattern(300000, 1));
        ASSERT_EQ(SpillFiles(Small).size(), 1) << "the spill begins in the temporary folder";
        const QByteArray Before = Compact(S);
        try {
            S.StreamWrite("second", Pattern(1500000, 2));
            EXPECT_TRUE(second) << "no error";
        } catch (const EStorageSpillError& E) {
            EXPECT_FALSE(second) << E.what();
            EXPECT_EQ(E.Message(), QString("The temporary folder \"%1\" is full: %2.")
                                       .arg(Small, QString::fromLocal8Bit(std::strerror(ENOSPC))));
        }
        if (second) {
            EXPECT_TRUE(SpillFiles(Small).isEmpty());
            EXPECT_EQ(plakora::testutil::UnnamedOpenFiles(Card).size(), 1);
            EXPECT_TRUE(SpillFiles(Card).isEmpty());
            EXPECT_EQ(S.StreamRead("first"), Pattern(300000, 1));
            EXPECT_EQ(S.StreamRead("second"), Pattern(1500000, 2));
        } else {
            EXPECT_EQ(SpillFiles(Small).size(), 1);
            EXPECT_EQ(Compact(S), Before);
        }
    }
    EXPECT_TRUE(SpillFiles(Small).isEmpty());
    EXPECT_TRUE(plakora::testutil::UnnamedOpenFiles(Card).isEmpty());
}

TEST(StorageFiles, LoadFromFileReadsOnDemandAndWritesGoToMemory)
{
    QTemporaryDir Dir;
    const QString Name = Dir.filePath("doc.stor");
    const QByteArray Original = SampleFile(Name);
    TsdStorage S;
    S.LoadFromFile(Name);
    EXPECT_EQ(S.FileName(), Name);
    ASSERT_EQ(S.StreamCount(), 2);
    EXPECT_EQ(S.StreamRead("PAGE"), Pattern(3000, 1));
    S.StreamWrite("page", Pattern(10, 3));
    S.StreamWrite("new", Pattern(20, 4));
    EXPECT_EQ(S.StreamRead("page"), Pattern(10, 3));
    EXPECT_EQ(S.StreamRead("thumb"), Pattern(200, 2));
    EXPECT_EQ(FileBytes(Name), Original); // the loaded file is changed only by a save onto it

    // Saving onto the loaded file takes its streams in first, then replaces it.
    S.SaveToFile(Name);
    EXPECT_EQ(S.FileName(), QString());
    TsdStorage Back;
    Back.LoadFromFile(Name);
    ASSERT_EQ(Back.StreamCount(), 3);
    EXPECT_EQ(Back.StreamRead("page"), Pattern(10, 3));
    EXPECT_EQ(Back.StreamRead("thumb"), Pattern(200, 2));
    EXPECT_EQ(Back.StreamRead("new"), Pattern(20, 4));
}

TEST(StorageFiles, SavingOntoTheLoadedFileThroughALinkKeepsEveryStream)
{
    QTemporaryDir Dir;
    const QString Name = Dir.filePath("doc.stor");
    SampleFile(Name);
    const QString Link = Dir.filePath("link.stor");
    ASSERT_TRUE(QFile::link(Name, Link));
    TsdStorage S;
    S.LoadFromFile(Name);
    S.SaveToFile(Link);
    for (const QString& Path : {Name, Link}) {
        TsdStorage Back;
        Back.LoadCopyFromFile(Path);
        ASSERT_EQ(Back.StreamCount(), 2);
        EXPECT_EQ(Back.StreamRead("page"), Pattern(3000, 1));
        EXPECT_EQ(Back.StreamRead("thumb"), Pattern(200, 2));
    }
}

// A compact file whose last stream is empty points that stream at the end of the file; after
// the file shrinks while working on it, it still loads.
TEST(StorageFiles, EmptyLastStreamSurvivesAShrinkingWorkingFile)
{
    QTemporaryDir Dir;
    const QString Name = Dir.filePath("tail.stor");
    {
        TsdStorage S;
        S.StreamWrite("big", Pattern(5000, 1));
        S.StreamWrite("empty", QByteArray());
        S.SaveToFile(Name);
    }
    {
        TsdStorage S;
        S.WorkOnFile(Name);
        S.StreamDelete("big");
    }
    EXPECT_LT(FileBytes(Name).size(), 100);
    TsdStorage Back;
    Back.WorkOnFile(Name);
    ASSERT_EQ(Back.StreamCount(), 1);
    EXPECT_EQ(Back.StreamRead("EMPTY"), QByteArray());
}

TEST(StorageFiles, MissingFilesGiveAnEmptyContainer)
{
    QTemporaryDir Dir;
    TsdStorage S;
    S.StreamWrite("x", QByteArray("1"));
    S.LoadFromFile(Dir.filePath("none"));
    EXPECT_EQ(S.StreamCount(), 0);
    S.StreamWrite("x", QByteArray("1"));
    S.LoadCopyFromFile(Dir.filePath("none"));
    EXPECT_EQ(S.StreamCount(), 0);
    EXPECT_EQ(S.FileName(), QString());
}

TEST(StorageFiles, LoadCopyFromFileDetachesFromTheFile)
{
    QTemporaryDir Dir;
    const QString Name = Dir.filePath("doc.stor");
    const QByteArray Original = SampleFile(Name);
    TsdStorage S;
    S.LoadCopyFromFile(Name);
    EXPECT_EQ(S.FileName(), QString());
    ASSERT_TRUE(QFile::remove(Name));
    EXPECT_EQ(S.StreamRead("thumb"), Pattern(200, 2));
    EXPECT_EQ(Compact(S), Original);
}

TEST(StorageFiles, WorkOnFileWritesEveryChangeIntoTheFile)
{
    QTemporaryDir Dir;
    const QString Name = Dir.filePath("work.stor");
    const QByteArray Original = SampleFile(Name); // compact form
    TsdStorage S;
    S.WorkOnFile(Name);
    EXPECT_EQ(S.FileName(), Name);
    S.StreamWrite("added", Pattern(500, 5));
    S.StreamDelete("thumb");
    {
        TsdStorage Other; // what is in the file right now
        Other.LoadCopyFromFile(Name);
        ASSERT_EQ(Other.StreamCount(), 2);
        EXPECT_EQ(Other.StreamRead("page"), Pattern(3000, 1));
        EXPECT_EQ(Other.StreamRead("added"), Pattern(500, 5));
    }
    // Saving onto the working file writes nothing.
    const QByteArray Working = FileBytes(Name);
    S.SaveToFile(Name);
    EXPECT_EQ(FileBytes(Name), Working);
    EXPECT_NE(Working, Original);
}

TEST(StorageFiles, SameFileMeansSameIdentityNotSameLetters)
{
    QTemporaryDir Dir;
    const QString Name = Dir.filePath("work.stor");
    TsdStorage S;
    S.WorkOnFile(Name);
    S.StreamWrite("page", Pattern(100, 1));
    const QByteArray Working = FileBytes(Name);

    // A hard link is the same file: nothing is written.
    const QString Hard = Dir.filePath("hard.stor");
    ASSERT_EQ(::link(QFile::encodeName(Name).constData(), QFile::encodeName(Hard).constData()), 0);
    S.SaveToFile(Hard);
    EXPECT_EQ(FileBytes(Name), Working);

    // Other letter case is another file on this system: it gets the compact form.
    const QString Upper = Dir.filePath("WORK.stor");
    S.SaveToFile(Upper);
    EXPECT_EQ(FileBytes(Name), Working);
    const QByteArray Saved = FileBytes(Upper);
    ASSERT_GE(Saved.size(), 85 + 24 + 100);
    EXPECT_EQ(Saved[6], char(81));
    EXPECT_EQ(Compact(S), Saved);
}

TEST(StorageFiles, WorkOnADamagedFileLeavesItAlone)
{
    QTemporaryDir Dir;
    const QString Name = Dir.filePath("bad.stor");
    const char Raw[] = "STOR\x01\x01\xff\xff\xff\xff\x00\x00\x00\x00 some bytes";
    const QByteArray Garbage(Raw, sizeof(Raw) - 1);
    WriteFile(Name, Garbage);
    TsdStorage S;
    EXPECT_THROW(S.WorkOnFile(Name), EDtpError);
    EXPECT_EQ(S.FileName(), QString());
    EXPECT_EQ(S.StreamCount(), 0);
    S.StreamWrite("x", QByteArray("y")); // goes to memory, not to the damaged file
    EXPECT_EQ(FileBytes(Name), Garbage);
}

TEST(StorageFiles, AutoSaveAndFileNameChooseHowTheFileIsUsed)
{
    QTemporaryDir Dir;
    const QString Name = Dir.filePath("doc.stor");
    const QByteArray Original = SampleFile(Name);
    TsdStorage S;
    S.SetFileName(Name); // AutoSave false: read the file
    EXPECT_EQ(S.FileName(), Name);
    S.StreamWrite("x", Pattern(10, 1));
    EXPECT_EQ(FileBytes(Name), Original);
    S.SetAutoSave(true); // now work on it
    EXPECT_TRUE(S.AutoSave());
    EXPECT_EQ(S.FileName(), Name);
    EXPECT_FALSE(S.StreamExists("x"));
    S.StreamWrite("x", Pattern(10, 1));
    EXPECT_NE(FileBytes(Name), Original);
    TsdStorage Check;
    Check.LoadCopyFromFile(Name);
    EXPECT_EQ(Check.StreamRead("x"), Pattern(10, 1));
}

// A save that fails part-way (the file size limit stands in for a full disk) leaves the
// old file as it was and no stray file behind.
TEST(StorageFiles, FailedSaveKeepsTheOldFile)
{
    QTemporaryDir Dir;
    const QString Name = Dir.filePath("doc.stor");
    const QByteArray Original = SampleFile(Name);
    TsdStorage S;
    S.StreamWrite("huge", Pattern(200000, 9));

    struct rlimit Old
    {
    };
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &Old), 0);
    auto* OldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit Small = Old;
    Small.rlim_cur = 50000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &Small), 0);
    bool Failed = false;
    try {
        S.SaveToFile(Name);
    } catch (const EDtpError&) {
        Failed = true;
    }
    setrlimit(RLIMIT_FSIZE, &Old);
    std::signal(SIGXFSZ, OldHandler);
    EXPECT_TRUE(Failed);
    EXPECT_EQ(FileBytes(Name), Original);
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files), QStringList{"doc.stor"});
    EXPECT_EQ(S.StreamRead("huge"), Pattern(200000, 9));
}

// The file being read shrinks under the container (another program): the save into a third
// file fails with a read error and that file keeps its old content.
TEST(StorageFiles, SaveWithAFailingReadKeepsTheTarget)
{
    QTemporaryDir Dir;
    const QString Source = Dir.filePath("source.stor");
    SampleFile(Source);
    const QString Target = Dir.filePath("target.stor");
    WriteFile(Target, "old content");
    TsdStorage S;
    S.LoadFromFile(Source);
    ASSERT_TRUE(QFile::resize(Source, 200));
    try {
        S.SaveToFile(Target);
        FAIL() << "no error";
    } catch (const EDtpError& E) {
        EXPECT_EQ(E.Message(), QString("Stream read error"));
    }
    EXPECT_EQ(FileBytes(Target), QByteArray("old content"));
}

TEST(StorageFiles, SaveIntoAMissingFolderFails)
{
    QTemporaryDir Dir;
    TsdStorage S;
    EXPECT_THROW(S.SaveToFile(Dir.filePath("no/such/folder/x.stor")), EDtpError);
}

TEST(StorageFiles, SaveToStreamWritesFromTheCurrentPosition)
{
    TsdStorage S;
    S.StreamWrite("a", Pattern(1234, 1));
    const QByteArray Alone = Compact(S);
    QBuffer Out;
    Out.open(QIODevice::ReadWrite);
    Out.write("prefix");
    S.SaveToStream(Out);
    EXPECT_EQ(Out.data(), QByteArray("prefix") + Alone);
}

TEST(StorageFiles, SettingTheMemoryCacheKeepsTheStreams)
{
    QTemporaryDir Dir;
    const QString Name = Dir.filePath("w.stor");
    TsdStorage S;
    S.WorkOnFile(Name);
    S.StreamWrite("e", QByteArray());
    S.SetMemoryCache(1);
    TsdStorage Check;
    Check.LoadCopyFromFile(Name); // the index region was kept
    EXPECT_TRUE(Check.StreamExists("e"));
}

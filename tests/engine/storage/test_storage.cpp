// The container's byte layout, built here field by field, and its stream operations.
#include "engine/model/dtpError.h"
#include "engine/storage/sdStorage.h"

#include "support/LittleEndianBytes.h"
#include <QBuffer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>

using plakora::EDtpError;
using plakora::TsdStorage;

namespace {

// The bytes are little-endian, so the loop starts at the highest one, Pos + 7, and shifts towards
// Pos. The work is done unsigned because the top byte may set the sign bit. The caller must make
// sure that eight bytes lie at Pos.
int64_t ReadI64(const QByteArray& A, int64_t Pos)
{
    uint64_t U = 0;
    for (int I = 7; I >= 0; --I)
        U = (U << 8) | uint8_t(A.at(qsizetype(Pos + I)));
    return int64_t(U);
}

// One Seed yields the same Size bytes on each call, since the sequence of std::mt19937 is fixed by
// the standard. The tests rely on this: they call it again with the same arguments to get the
// expected bytes instead of keeping them.
QByteArray Pattern(int Size, int Seed)
{
    QByteArray A(Size, Qt::Uninitialized);
    std::mt19937 Gen(Seed);
    for (int I = 0; I < Size; ++I)
        A[I] = char(Gen() & 0xFF);
    return A;
}

QByteArray Compact(TsdStorage& S)
{
    QBuffer Out;
    Out.open(QIODevice::ReadWrite);
    S.SaveToStream(Out);
    return Out.data();
}

// In is gone when this returns, so whatever a test reads from S later must come from the
// container's own copy.
void LoadBytes(TsdStorage& S, const QByteArray& Bytes)
{
    QBuffer In;
    In.setData(Bytes);
    In.open(QIODevice::ReadOnly);
    S.LoadCopyFromStream(In);
}

// Some tests call this while a TsdStorage still works on the file, so their checks also need its
// writes to have reached the file by then. A failed open is recorded and the test goes on with an
// empty array.
QByteArray FileBytes(const QString& Name)
{
    QFile F(Name);
    EXPECT_TRUE(F.open(QIODevice::ReadOnly));
    return F.readAll();
}

// The banner: CR LF, the text, an address, CR LF, NUL bytes to 67.
void ExpectBanner(const QByteArray& Banner)
{
    // A failed ASSERT leaves this helper but not the test that called it. It has to come first,
    // because the loop below indexes up to byte 66.
    ASSERT_EQ(Banner.size(), 67);
    const QByteArray Lead("\r\nCreated with Plakora - Info: ");
    EXPECT_TRUE(Banner.startsWith(Lead));
    // The search starts behind Lead because Lead itself begins with CR LF. The next check then
    // rejects both -1, when no second CR LF exists, and an address of length zero.
    const int End = Banner.indexOf("\r\n", Lead.size());
    ASSERT_GT(End, Lead.size());
    for (int I = End + 2; I < 67; ++I)
        EXPECT_EQ(Banner[I], '\0') << I;
}

} // namespace

TEST(StorageLayout, EmptyCompactFormIs85Bytes)
{
    TsdStorage S;
    const QByteArray Got = Compact(S);
    // 85 is the 14-byte header, the 67-byte banner and the 4-byte stream count. The header's
    // offset field therefore holds 14 + 67 = 81, the place of the count.
    ASSERT_EQ(Got.size(), 85);
    EXPECT_EQ(Got.left(14), LE().Raw("STOR").U8(1).U8(1).I64(81).B);
    ExpectBanner(Got.mid(14, 67));
    EXPECT_EQ(Got.mid(81), LE().I32(0).B);
}

TEST(StorageLayout, OneStreamCompactForm)
{
    TsdStorage S;
    const QByteArray Data = "0123456789";
    S.StreamWrite("page", Data);
    const QByteArray Got = Compact(S);
    ASSERT_EQ(Got.size(), 119);
    ExpectBanner(Got.mid(14, 67));
    LE Want;
    // The banner is copied from Got since ExpectBanner has already checked its form. The block
    // starts at 85 + 20 + 4 = 109: an entry takes 20 bytes (start, size, name length) plus the
    // name, here "page". Ten data bytes then give the 119 above.
    Want.Raw("STOR").U8(1).U8(1).I64(81).Raw(Got.mid(14, 67)).I32(1).Entry(109, 10, "page");
    Want.Raw(Data);
    EXPECT_EQ(Got, Want.B);
}

TEST(StorageLayout, CompactStreamsFollowTheIndexInIndexOrder)
{
    TsdStorage S;
    // Kept as UTF-8 because the index counts bytes, not characters: this name has 10 characters
    // but 11 bytes, and its entry takes 31.
    const QByteArray Umlaut = QString::fromUtf8("Bild_\xC3\xA4.png").toUtf8();
    S.StreamWrite("b", Pattern(70000, 1)); // more than one copy chunk
    S.StreamWrite(QString::fromUtf8(Umlaut), Pattern(5, 2));
    S.StreamWrite("empty", QByteArray());
    S.StreamWrite("a", Pattern(3, 3));
    const QByteArray Got = Compact(S);

    // 85 + 21 + 31 + 25 + 21 = 183, the first byte behind the four entries.
    const int64_t First = 85 + (20 + 1) + (20 + Umlaut.size()) + (20 + 5) + (20 + 1);
    LE Want;
    Want.Raw("STOR").U8(1).U8(1).I64(81).Raw(Got.mid(14, 67)).I32(4);
    Want.Entry(First, 70000, "b");
    Want.Entry(First + 70000, 5, Umlaut);
    // An empty stream still gets the running offset but adds no bytes, so "empty" and "a" share
    // the start First + 70005.
    Want.Entry(First + 70005, 0, "empty");
    Want.Entry(First + 70005, 3, "a");
    Want.Raw(Pattern(70000, 1)).Raw(Pattern(5, 2)).Raw(Pattern(3, 3));
    EXPECT_EQ(Got, Want.B);
}

TEST(StorageLayout, NewWorkingFileIs18Bytes)
{
    QTemporaryDir Dir;
    const QString Name = Dir.filePath("new.stor");
    {
        // The inner scope destroys S before the file is read, so the check sees what is left after
        // the container has closed. Unlike the compact form, a working file has no banner: its
        // index follows the header at 14, and 14 + 4 makes 18 bytes.
        TsdStorage S;
        S.WorkOnFile(Name);
        EXPECT_EQ(S.FileName(), Name);
    }
    EXPECT_EQ(FileBytes(Name), LE().Raw("STOR").U8(1).U8(1).I64(14).I32(0).B);
}

TEST(StorageLayout, WorkingFilePlacesBlocksBehindTheIndexRoom)
{
    QTemporaryDir Dir;
    const QString Name = Dir.filePath("work.stor");
    const QByteArray Thumb = Pattern(300, 4), Page = Pattern(50, 5);
    {
        TsdStorage S;
        S.WorkOnFile(Name);
        S.StreamWrite("thumb", Thumb);
        S.StreamWrite("page", Page);
    }
    const QByteArray Got = FileBytes(Name);
    ASSERT_EQ(Got.size(), 524 + 300 + 50);
    const QByteArray Index = LE().Raw("STOR")
                                 .U8(1)
                                 .U8(1)
                                 .I64(14)
                                 .I32(2)
                                 .Entry(524, 300, "thumb")
                                 .Entry(824, 50, "page")
                                 .B;
    // The index fills 18 + 25 + 24 = 67 bytes. What lies between it and the first block at 524 is
    // left unchecked.
    EXPECT_EQ(Got.left(Index.size()), Index);
    EXPECT_EQ(Got.mid(524, 300), Thumb);
    EXPECT_EQ(Got.mid(824, 50), Page);
}

// Rewrites stay in place when they fit, else take the first fitting gap between blocks, else
// go behind the last block.
TEST(StorageLayout, RewritePlacementIsFirstFit)
{
    QTemporaryDir Dir;
    const QString Name = Dir.filePath("fit.stor");
    TsdStorage S;
    S.WorkOnFile(Name);
    // Leaves four blocks back to back: a at 524, b at 624, c at 724 and d at 824, ending at 924.
    // The offsets in the steps below build on this, so their order matters.
    for (const char* N : {"a", "b", "c", "d"})
        S.StreamWrite(N, Pattern(100, N[0]));
    S.StreamDelete("b");                  // gap 624..724
    S.StreamWrite("a", Pattern(60, 10));  // smaller: stays at 524
    S.StreamWrite("c", Pattern(150, 11)); // no gap of 150 (a ends 584, gap 140): behind d
    S.StreamWrite("e", Pattern(180, 12)); // a's end 584 to d at 824: 240 bytes
    struct Want
    {
        const char* Name;
        int64_t Start, Size;
    };
    const QByteArray Got = FileBytes(Name);
    // Index at 14: count, then a, c, d, e in index order.
    int64_t Pos = 18;
    // Index order and block order differ here: c keeps its place in the index although its block
    // now lies behind d, and e comes last in the index although its block fills the gap behind a.
    for (const Want& W :
         {Want{"a", 524, 60}, Want{"c", 924, 150}, Want{"d", 824, 100}, Want{"e", 584, 180}}) {
        EXPECT_EQ(ReadI64(Got, Pos), W.Start) << W.Name;
        EXPECT_EQ(ReadI64(Got, Pos + 8), W.Size) << W.Name;
        // Each entry here has a one-letter name, hence 21 bytes to the next one.
        Pos += 20 + 1;
    }
    EXPECT_EQ(Got.mid(924, 150), Pattern(150, 11));
    EXPECT_EQ(Got.mid(584, 180), Pattern(180, 12));
    EXPECT_EQ(Got.size(), 924 + 150);
}

TEST(StorageLayout, GrowingIndexMovesTheFirstBlockOutOfItsWay)
{
    QTemporaryDir Dir;
    const QString Name = Dir.filePath("grow.stor");
    TsdStorage S;
    S.WorkOnFile(Name);
    S.StreamWrite("first", Pattern(300, 1)); // at 524
    S.StreamWrite("empty", QByteArray());
    const QString Long(200, QChar('n'));
    // With two long names the index ends at 68 + 2 * 221 = 510, still before the block at 524. The
    // third name pushes it over and forces the move.
    for (int I = 0; I < 3; ++I)
        S.StreamWrite(Long + QString::number(I), Pattern(20, 100 + I));
    // The others lie at 824, 844, 864. The index region is now 6 + 12 + 25 + 25 + 3 * 221 =
    // 731 > 524: "first" moves behind the last block.
    const QByteArray Got = FileBytes(Name);
    EXPECT_EQ(ReadI64(Got, 18), 884);
    // Skips the entries of "first" and "empty", 25 bytes each, to reach the first long name.
    EXPECT_EQ(ReadI64(Got, 18 + 25 + 25), 824);
    EXPECT_EQ(Got.mid(884, 300), Pattern(300, 1));
    EXPECT_EQ(Got.size(), 884 + 300);
    TsdStorage Copy;
    Copy.LoadCopyFromFile(Name);
    ASSERT_EQ(Copy.StreamCount(), 5);
    EXPECT_EQ(Copy.StreamRead("first"), Pattern(300, 1));
    EXPECT_EQ(Copy.StreamRead("empty"), QByteArray());
    for (int I = 0; I < 3; ++I)
        EXPECT_EQ(Copy.StreamRead(Long + QString::number(I)), Pattern(20, 100 + I));
}

TEST(StorageStreams, NamesAreComparedWithoutCase)
{
    TsdStorage S;
    S.StreamWrite("Page0001.xml", QByteArray("one"));
    S.StreamWrite(QString::fromUtf8("\xC3\x84rger.txt"), QByteArray("umlaut"));
    EXPECT_TRUE(S.StreamExists("PAGE0001.XML"));
    // The comparison has to fold letters beyond ASCII too, here the umlaut.
    EXPECT_TRUE(S.StreamExists(QString::fromUtf8("\xC3\xA4RGER.TXT")));
    EXPECT_FALSE(S.StreamExists("Page0002.xml"));
    EXPECT_EQ(S.StreamRead("page0001.XML"), QByteArray("one"));
    // Writing under another spelling replaces the stream's bytes and also its listed name, while
    // the count stays at 2 and the place in the index stays 0.
    S.StreamWrite("PAGE0001.XML", QByteArray("two!"));
    ASSERT_EQ(S.StreamCount(), 2);
    EXPECT_EQ(S.StreamNames(0), QString("PAGE0001.XML"));
    EXPECT_EQ(S.StreamRead("Page0001.xml"), QByteArray("two!"));
}

TEST(StorageStreams, MissingNames)
{
    TsdStorage S;
    S.StreamWrite("x", QByteArray("data"));
    // Comparing whole saved images shows that deleting or renaming an absent name changes nothing,
    // neither names and order nor data. Reading one, by contrast, throws.
    const QByteArray Before = Compact(S);
    try {
        S.StreamRead("Nope.xml");
        FAIL() << "no error";
    } catch (const EDtpError& E) {
        EXPECT_EQ(E.Message(), QString("Stream \"Nope.xml\" not found in the storage"));
    }
    S.StreamDelete("nope");
    S.StreamRename("nope", "other");
    EXPECT_EQ(Compact(S), Before);
}

TEST(StorageStreams, CountNamesDeleteAndRename)
{
    TsdStorage S;
    for (const char* N : {"a", "b", "c"})
        S.StreamWrite(N, QByteArray(N));
    EXPECT_EQ(S.StreamCount(), 3);
    EXPECT_EQ(S.StreamNames(-1), QString());
    EXPECT_EQ(S.StreamNames(3), QString());
    S.StreamRename("B", "Renamed"); // keeps its place
    EXPECT_EQ(S.StreamNames(1), QString("Renamed"));
    EXPECT_EQ(S.StreamRead("renamed"), QByteArray("b"));
    EXPECT_FALSE(S.StreamExists("b"));
    S.StreamRename("renamed", "RENAMED"); // letter case only
    EXPECT_EQ(S.StreamNames(1), QString("RENAMED"));
    // The index goes from a, RENAMED, c to C, RENAMED. The renamed stream keeps its place and its
    // bytes, and the one that held the name before is dropped.
    S.StreamRename("a", "C"); // replaces the other "c"; names stay unique
    ASSERT_EQ(S.StreamCount(), 2);
    EXPECT_EQ(S.StreamNames(0), QString("C"));
    EXPECT_EQ(S.StreamRead("c"), QByteArray("a"));
    S.StreamDelete("c");
    ASSERT_EQ(S.StreamCount(), 1);
    EXPECT_EQ(S.StreamNames(0), QString("RENAMED"));
}

TEST(StorageStreams, UniqueNames)
{
    struct Case
    {
        const char* Name;
        bool Unique;
    };
    // What decides is the prefix "TMP" in capitals: "TMP" alone passes, while "tmp1234567.hck",
    // the shorter "TM" and "xTMP" do not.
    for (const Case& C :
         {Case{"TMP1234567.hck", true}, Case{"tmp1234567.hck", false}, Case{"TMP", true},
          Case{"TM", false}, Case{"Page0001.xml", false}, Case{"xTMP", false}})
        EXPECT_EQ(TsdStorage::StreamIsUnique(C.Name), C.Unique) << C.Name;

    TsdStorage S;
    const QRegularExpression Form("^TMP[0-9]{7}\\.hck$");
    std::set<QString> Seen;
    for (int I = 0; I < 300; ++I) {
        const QString N = S.GetUniqueStreamName(".hck");
        EXPECT_TRUE(Form.match(N).hasMatch()) << N.toStdString();
        EXPECT_TRUE(TsdStorage::StreamIsUnique(N));
        EXPECT_FALSE(S.StreamExists(N));
        // Each name is stored at once so that the next call has to avoid it. Seen holds lower-case
        // names because two that differ in case alone would be the same stream.
        S.StreamWrite(N, QByteArray(1, char(I)));
        Seen.insert(N.toLower());
    }
    EXPECT_EQ(Seen.size(), 300u);
    EXPECT_EQ(S.GetUniqueStreamName("").size(), 10);
}

TEST(StorageStreams, ReadReplacesTheTargetAndRewindsIt)
{
    TsdStorage S;
    S.StreamWrite("s", QByteArray("short"));
    QBuffer Target;
    Target.open(QIODevice::ReadWrite);
    // Longer than the 5-byte stream on purpose: without truncation, 95 old bytes would remain
    // behind "short". The file part below repeats this on disk, and its readAll works without a
    // seek because the position is back at 0.
    Target.write(QByteArray(100, 'x'));
    S.StreamRead("s", Target);
    EXPECT_EQ(Target.data(), QByteArray("short"));
    EXPECT_EQ(Target.pos(), 0);

    QTemporaryDir Dir;
    QFile File(Dir.filePath("target"));
    ASSERT_TRUE(File.open(QIODevice::ReadWrite));
    File.write(QByteArray(100, 'y'));
    S.StreamRead("s", File);
    EXPECT_EQ(File.size(), 5);
    EXPECT_EQ(File.pos(), 0);
    EXPECT_EQ(File.readAll(), QByteArray("short"));
}

TEST(StorageStreams, WriteTakesTheWholeSourceAndLeavesItAtItsEnd)
{
    TsdStorage S;
    QBuffer Source;
    Source.setData(Pattern(100000, 7));
    Source.open(QIODevice::ReadOnly);
    // The position must not matter: all 100000 bytes are stored, including the 500 in front of it.
    Source.seek(500);
    S.StreamWrite("big", Source);
    EXPECT_EQ(Source.pos(), 100000);
    EXPECT_EQ(S.StreamRead("big"), Pattern(100000, 7));
}

TEST(StorageStreams, CompactRoundTripIsByteExact)
{
    TsdStorage S;
    std::mt19937 Gen(42);
    for (int I = 0; I < 40; ++I) {
        // Multiples of 7 are empty, other multiples of 5 may reach almost 150000 bytes, and the
        // rest stay below 3000.
        const int Size = I % 7 == 0 ? 0 : int(Gen() % (I % 5 == 0 ? 150000 : 3000));
        S.StreamWrite(QString("Stream%1.bin").arg(I), Pattern(Size, I));
    }
    for (int I = 0; I < 40; I += 3) // rewrites and deletes leave gaps
        S.StreamWrite(QString("stream%1.BIN").arg(I), Pattern(int(Gen() % 5000), 1000 + I));
    // Some of these, such as 9, were rewritten as "stream9.BIN" just before, so the delete has to
    // find them without regard to case. Ten of the 40 streams go, 30 remain.
    for (int I = 1; I < 40; I += 4)
        S.StreamDelete(QString("Stream%1.bin").arg(I));

    const QByteArray First = Compact(S);
    TsdStorage Copy;
    LoadBytes(Copy, First);
    // Equal bytes mean that the order, offsets and names survived the load, and that saving closes
    // the gaps in the same way each time.
    EXPECT_EQ(Compact(Copy), First);
    ASSERT_EQ(Copy.StreamCount(), S.StreamCount());
    for (int I = 0; I < S.StreamCount(); ++I) {
        EXPECT_EQ(Copy.StreamNames(I), S.StreamNames(I));
        EXPECT_EQ(Copy.StreamRead(S.StreamNames(I)), S.StreamRead(S.StreamNames(I)));
    }
    // A reloaded container keeps working: a write then a save still round-trips.
    Copy.StreamWrite("late", Pattern(777, 9));
    const QByteArray Second = Compact(Copy);
    TsdStorage Again;
    LoadBytes(Again, Second);
    EXPECT_EQ(Compact(Again), Second);
}

// Random operations checked against a plain map, on every kind of source.
TEST(StorageStreams, MatchesAModelUnderRandomEdits)
{
    QTemporaryDir Dir;
    for (int Mode = 0; Mode < 3; ++Mode) {
        TsdStorage S;
        const QString Work = Dir.filePath(QString("model%1.stor").arg(Mode));
        if (Mode == 1) S.SetMemoryCache(4096); // spills early
        if (Mode == 2) S.WorkOnFile(Work);
        // Lower-case keys mirror the container's comparison without case, so "N7" and "n7" are one
        // entry in both.
        std::map<QString, QByteArray> Model; // lower-case name -> bytes
        std::mt19937 Gen(1000 + Mode);
        for (int Step = 0; Step < 600; ++Step) {
            // With 25 names over 600 steps, streams are often rewritten, deleted and created
            // again, which exercises the reuse of gaps. Half of the steps write, a quarter delete
            // and a quarter read.
            const QString Name = QString("N%1").arg(Gen() % 25);
            const QString Cased = Gen() % 2 ? Name : Name.toLower();
            switch (Gen() % 4) {
            case 0:
            case 1: {
                const QByteArray Data = Pattern(int(Gen() % (Gen() % 8 == 0 ? 20000 : 400)), Step);
                S.StreamWrite(Cased, Data);
                Model[Name.toLower()] = Data;
                break;
            }
            case 2:
                S.StreamDelete(Cased);
                Model.erase(Name.toLower());
                break;
            default: {
                auto It = Model.find(Name.toLower());
                if (It == Model.end())
                    EXPECT_FALSE(S.StreamExists(Cased));
                else
                    EXPECT_EQ(S.StreamRead(Cased), It->second) << Step;
            }
            }
            ASSERT_EQ(size_t(S.StreamCount()), Model.size());
        }
        const QByteArray Saved = Compact(S);
        TsdStorage Copy;
        LoadBytes(Copy, Saved);
        for (const auto& [Name, Data] : Model)
            EXPECT_EQ(Copy.StreamRead(Name), Data);
        if (Mode == 2) {
            // S must let go of the file before Reopen works on it, and Clear must leave the
            // streams in the file, as the checks below expect them there.
            S.Clear();
            TsdStorage Reopen;
            Reopen.WorkOnFile(Work);
            ASSERT_EQ(size_t(Reopen.StreamCount()), Model.size());
            for (const auto& [Name, Data] : Model)
                EXPECT_EQ(Reopen.StreamRead(Name), Data);
            // The map knows nothing of index order, so this comparison is what checks that the
            // order also survives reopening.
            EXPECT_EQ(Compact(Reopen), Saved);
        }
    }
}

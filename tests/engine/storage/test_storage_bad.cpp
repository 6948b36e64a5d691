// Damaged containers: every loader rejects them with a clear error and stays empty; a file cut
// short opens with what it still holds.
#include "engine/model/dtpError.h"
#include "engine/storage/sdStorage.h"

#include "support/LittleEndianBytes.h"
#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>

using plakora::EDtpError;
using plakora::TsdStorage;

namespace {

// A working-form header with the index at 14.
LE Head(int Version = 1)
{
    return LE().Raw("STOR").U8(Version).U8(1).I64(14);
}

constexpr int64_t kMax64 = std::numeric_limits<int64_t>::max();
const QString kNotStorage = "File is not a storage file";
const QString kFuture = "File is wrong (future) version";
const QString kDamaged = "Storage file is damaged";

struct BadCase
{
    const char* What;
    QByteArray Bytes;
    QString Message; // exact, or the prefix kDamaged
};

std::vector<BadCase> BadCases()
{
    const QByteArray Data(40, 'd');
    return {
        {"empty", QByteArray(), kNotStorage},
        {"three bytes", "STO", kNotStorage},
        {"bad magic", LE().Raw("STOP").U8(1).U8(1).I64(14).I32(0).B, kNotStorage},
        {"magic only", "STOR", kDamaged},
        {"short header", LE().Raw("STOR").U8(1).U8(1).I32(14).B, kDamaged},
        {"version 2", Head(2).I32(0).B, kFuture},
        {"version 255", Head(255).I32(0).B, kFuture},
        {"index offset past end", LE().Raw("STOR").U8(1).U8(1).I64(1000).I32(0).B, kDamaged},
        {"index offset huge", LE().Raw("STOR").U8(1).U8(1).I64(kMax64).I32(0).B, kDamaged},
        {"index offset high bits", LE().Raw("STOR").U8(1).U8(1).I64((1LL << 32) + 14).I32(0).B,
         kDamaged},
        {"index offset negative", LE().Raw("STOR").U8(1).U8(1).I64(-8).I32(0).B, kDamaged},
        {"index inside header", LE().Raw("STOR").U8(1).U8(1).I64(6).I32(0).B, kDamaged},
        {"no count", Head().B, kDamaged},
        {"negative count", Head().I32(-1).B, kDamaged},
        {"huge count", Head().I32(0x7FFFFFFF).Raw(QByteArray(64, 0)).B, kDamaged},
        {"count past the entries", Head().I32(2).Entry(0, 0, "a").B, kDamaged},
        {"entry cut", Head().I32(1).I64(0).I64(0).B, kDamaged},
        {"name length huge", Head().I32(1).I64(0).I64(0).I32(0x7FFFFFFF).Raw("abc").B, kDamaged},
        {"name length negative", Head().I32(1).I64(0).I64(0).I32(-5).B, kDamaged},
        {"negative start", Head().I32(1).Entry(-1, 4, "a").Raw(Data).B, kDamaged},
        {"negative size", Head().I32(1).Entry(39, -4, "a").Raw(Data).B, kDamaged},
        {"block in the header", Head().I32(1).Entry(2, 10, "a").Raw(Data).B, kDamaged},
        {"block is its own index", Head().I32(1).Entry(14, 25, "a").Raw(Data).B, kDamaged},
        {"block reaches into the index",
         LE().Raw("STOR").U8(1).U8(1).I64(40).Raw(QByteArray(26, 'x')).I32(1).Entry(30, 20, "a").B,
         kDamaged},
        {"blocks overlap", Head().I32(2).Entry(60, 10, "a").Entry(65, 10, "b").Raw(Data).B,
         kDamaged},
        {"blocks coincide", Head().I32(2).Entry(60, 10, "a").Entry(60, 10, "b").Raw(Data).B,
         kDamaged},
        {"empty stream inside the index",
         Head().I32(2).Entry(20, 0, "a").Entry(60, 5, "b").Raw(Data).B, kDamaged},
    };
}

void ExpectMessage(const EDtpError& E, const BadCase& C)
{
    if (C.Message == kDamaged)
        EXPECT_TRUE(E.Message().startsWith(kDamaged)) << C.What << ": " << E.what();
    else
        EXPECT_EQ(E.Message(), C.Message) << C.What;
}

// Writes Bytes to the file Name and opens them with one of the four loaders: 0 copies from a
// stream, 1 copies from the file, 2 loads the file, 3 works on it.
void LoadWith(TsdStorage& S, int Loader, const QByteArray& Bytes, const QString& Name)
{
    {
        QFile F(Name);
        if (!F.open(QIODevice::WriteOnly | QIODevice::Truncate) || F.write(Bytes) != Bytes.size())
            throw std::runtime_error("cannot write the test file");
    }
    QBuffer In;
    In.setData(Bytes);
    In.open(QIODevice::ReadOnly);
    switch (Loader) {
    case 0:
        S.LoadCopyFromStream(In);
        break;
    case 1:
        S.LoadCopyFromFile(Name);
        break;
    case 2:
        S.LoadFromFile(Name);
        break;
    default:
        S.WorkOnFile(Name);
        break;
    }
}

} // namespace

TEST(StorageBadInput, EveryLoaderRejectsDamagedContainers)
{
    QTemporaryDir Dir;
    const QString Name = Dir.filePath("bad.stor");
    for (const BadCase& C : BadCases()) {
        for (int Loader = 0; Loader < 4; ++Loader) {
            TsdStorage S;
            S.StreamWrite("before", QByteArray("x"));
            try {
                LoadWith(S, Loader, C.Bytes, Name);
                ADD_FAILURE() << C.What << " loaded with loader " << Loader;
            } catch (const EDtpError& E) {
                ExpectMessage(E, C);
            }
            EXPECT_EQ(S.StreamCount(), 0) << C.What;
            EXPECT_EQ(S.FileName(), QString()) << C.What;
            QFile F(Name);
            ASSERT_TRUE(F.open(QIODevice::ReadOnly));
            EXPECT_EQ(F.readAll(), C.Bytes) << C.What << " changed by loader " << Loader;
        }
    }
}

// A cut file keeps what is there: streams wholly before the cut read as they were, the stream
// the cut runs through fails when it is read, streams behind the cut are gone; a cut inside the
// header or the index is an error. Saving writes what is there, and that file opens again.
TEST(StorageBadInput, EveryTruncationOfAValidFileKeepsWhatIsThere)
{
    TsdStorage S;
    const std::vector<std::pair<QString, QByteArray>> Streams = {
        {"Index.xml", QByteArray(300, 'i')},
        {"empty", QByteArray()},
        {"Page0001.xml", QByteArray(70, 'p')},
        {"Page0002.xml", QByteArray(90, 'q')},
    };
    for (const auto& [Name, Bytes] : Streams)
        S.StreamWrite(Name, Bytes);
    QBuffer Out;
    Out.open(QIODevice::ReadWrite);
    S.SaveToStream(Out);
    const QByteArray Full = Out.data();
    // The compact form puts the streams back to back, in index order, behind the index.
    const int64_t FirstBlock = Full.size() - (300 + 70 + 90);
    int Opened = 0;
    for (int Length = 0; Length <= Full.size(); ++Length) {
        SCOPED_TRACE(Length);
        QBuffer In;
        In.setData(Full.left(Length));
        In.open(QIODevice::ReadOnly);
        TsdStorage Copy;
        if (Length < FirstBlock) {
            EXPECT_THROW(Copy.LoadCopyFromStream(In), EDtpError);
            EXPECT_EQ(Copy.StreamCount(), 0);
            continue;
        }
        ASSERT_NO_THROW(Copy.LoadCopyFromStream(In));
        ++Opened;
        int64_t Start = FirstBlock;
        for (const auto& [Name, Bytes] : Streams) {
            const int64_t End = Start + Bytes.size();
            if (Bytes.isEmpty() || End <= Length) {
                EXPECT_EQ(Copy.StreamRead(Name), Bytes) << Name.toStdString();
            } else {
                // Cut through or wholly behind the end: listed, but not readable.
                EXPECT_TRUE(Copy.StreamExists(Name)) << Name.toStdString();
                try {
                    Copy.StreamRead(Name);
                    ADD_FAILURE() << Name.toStdString() << " read although it is cut";
                } catch (const EDtpError& E) {
                    EXPECT_EQ(E.Message(), "Stream read error");
                }
                QBuffer Sink;
                Sink.open(QIODevice::ReadWrite);
                EXPECT_THROW(Copy.StreamRead(Name, Sink), EDtpError);
            }
            Start = End;
        }
        // What is there is saved and opens again; a cut stream written anew reads again.
        QBuffer Again;
        Again.open(QIODevice::ReadWrite);
        Copy.SaveToStream(Again);
        Again.seek(0);
        TsdStorage Back;
        ASSERT_NO_THROW(Back.LoadCopyFromStream(Again));
        EXPECT_EQ(Back.StreamCount(), Copy.StreamCount());
        Copy.StreamWrite("Page0002.xml", QByteArray(5, 'n'));
        EXPECT_EQ(Copy.StreamRead("Page0002.xml"), QByteArray(5, 'n'));
    }
    EXPECT_EQ(Opened, Full.size() - FirstBlock + 1);
}

// Blocks that reach past the end, whatever their declared size: the same rule for every loader.
TEST(StorageBadInput, BlocksPastTheEndStayListedAndFailWhenRead)
{
    QTemporaryDir Dir;
    const QString Name = Dir.filePath("cut.stor");
    const QByteArray Data(40, 'd');
    const int64_t DataAt = 14 + 4 + 21; // header, count, one entry named "a"
    const struct
    {
        const char* What;
        QByteArray Bytes;
    } Cases[] = {
        {"start past end", Head().I32(1).Entry(100000, 4, "a").Raw(Data).B},
        {"start at the end", Head().I32(1).Entry(DataAt + 40, 4, "a").Raw(Data).B},
        {"start overflows", Head().I32(1).Entry(kMax64, 1, "a").Raw(Data).B},
        {"size past end", Head().I32(1).Entry(DataAt, 100, "a").Raw(Data).B},
        {"size overflows", Head().I32(1).Entry(DataAt, kMax64, "a").Raw(Data).B},
    };
    for (const auto& C : Cases) {
        for (int Loader = 0; Loader < 4; ++Loader) {
            SCOPED_TRACE(std::string(C.What) + ", loader " + std::to_string(Loader));
            TsdStorage S;
            LoadWith(S, Loader, C.Bytes, Name);
            EXPECT_TRUE(S.StreamExists("a"));
            EXPECT_THROW(S.StreamRead("a"), EDtpError);
        }
    }
    // An empty stream loses nothing when the file ends before its place.
    QBuffer In;
    In.setData(Head().I32(1).Entry(5000, 0, "a").B);
    In.open(QIODevice::ReadOnly);
    TsdStorage S;
    S.LoadCopyFromStream(In);
    EXPECT_EQ(S.StreamRead("a"), QByteArray());
}

// What the reader accepts on the edge: versions 0 and 1, empty streams at 0 or at the end,
// the index anywhere behind the header.
TEST(StorageBadInput, ValidEdgesAreAccepted)
{
    const QByteArray Data = "abcdefghij";
    struct GoodCase
    {
        const char* What;
        QByteArray Bytes;
        int Count;
    };
    const int64_t End = 14 + 4 + 21 + 21;
    const std::vector<GoodCase> Cases = {
        {"version 0", Head(0).I32(0).B, 0},
        {"version 1", Head(1).I32(0).B, 0},
        {"empty stream at 0", Head().I32(1).Entry(0, 0, "a").B, 1},
        {"empty stream at the end",
         Head().I32(2).Entry(End, 10, "a").Entry(End + 10, 0, "b").Raw(Data).B, 2},
        {"index behind the blocks",
         LE().Raw("STOR").U8(1).U8(1).I64(24).Raw(Data).I32(1).Entry(14, 10, "a").B, 1},
        {"spare bytes behind the index", Head().I32(0).Raw(QByteArray(100, 'z')).B, 0},
    };
    for (const GoodCase& C : Cases) {
        QBuffer In;
        In.setData(C.Bytes);
        In.open(QIODevice::ReadOnly);
        TsdStorage S;
        ASSERT_NO_THROW(S.LoadCopyFromStream(In)) << C.What;
        ASSERT_EQ(S.StreamCount(), C.Count) << C.What;
        for (int I = 0; I < C.Count; ++I)
            EXPECT_NO_THROW(S.StreamRead(S.StreamNames(I))) << C.What;
        // Editing a loaded container moves what lies in the way of its index.
        for (int I = 0; I < 30; ++I)
            S.StreamWrite(QString("added%1").arg(I), QByteArray(I, 'q'));
        if (C.Count > 0 && C.Bytes.contains(Data)) {
            EXPECT_EQ(S.StreamRead("a"), Data) << C.What;
        }
        QBuffer Out;
        Out.open(QIODevice::ReadWrite);
        S.SaveToStream(Out);
        TsdStorage Back;
        Out.seek(0);
        ASSERT_NO_THROW(Back.LoadCopyFromStream(Out)) << C.What;
        EXPECT_EQ(Back.StreamCount(), C.Count + 30);
    }
}

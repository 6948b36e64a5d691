// Contact files read a piece at a time give what the whole file gives: the same text in every
// encoding wherever a piece ends (inside a UTF-8 or UTF-16 character, between CR and LF, inside
// a doubled quote), the same rows and the same refusal with the same row; the reading holds
// only a piece of the file.
#include "platform/contacts/ContactText.h"
#include "platform/contacts/CsvFile.h"
#include "platform/contacts/VCardFile.h"

#include <QBuffer>
#include <QStringEncoder>

#include <gtest/gtest.h>

#include <optional>
#include <random>

using namespace plakora;

namespace {

QString WholeText(const QByteArray& Bytes, qsizetype Piece)
{
    QBuffer b;
    b.setData(Bytes);
    b.open(QIODevice::ReadOnly);
    TContactTextReader r(b, Piece);
    QString out;
    for (QStringView v = r.Next(); !v.isEmpty(); v = r.Next())
        out += v;
    return out;
}

// The rows, or the refusal's text, of a CSV read in pieces of Piece bytes.
struct TRead
{
    QStringList Header;
    std::vector<QStringList> Rows;
    std::optional<QString> Refusal;
    bool operator==(const TRead& o) const
    {
        return Header == o.Header && Rows == o.Rows && Refusal == o.Refusal;
    }
};

template <class TRows> TRead ReadInPieces(const QByteArray& Bytes, qsizetype Piece)
{
    TRead out;
    QBuffer b;
    b.setData(Bytes);
    b.open(QIODevice::ReadOnly);
    try {
        TRows rows(b, Piece);
        out.Header = rows.Header();
        QStringList row;
        while (rows.Next(row))
            out.Rows.push_back(row);
    } catch (const EContactFile& e) {
        out.Refusal = e.Message();
    }
    return out;
}

QByteArray Encoded(const QString& Text, QStringConverter::Encoding E, bool Bom)
{
    QStringEncoder enc(E, Bom ? QStringConverter::Flag::WriteBom : QStringConverter::Flag::Default);
    return enc(Text);
}

const qsizetype kPieces[] = {4, 5, 6, 7, 11, 64, 4096};

} // namespace

TEST(ContactPieces, TheTextOfEveryEncodingIsTheWholeFilesWhereverAPieceEnds)
{
    const QString text = QStringLiteral("Firma;Imię\r\nŁódź €;\"Żółć\"\"x\"\r\n😀 emoji,ß\n");
    struct TCase
    {
        const char* Name;
        QByteArray Bytes;
    } cases[] = {
        {"UTF-8", Encoded(text, QStringConverter::Utf8, false)},
        {"UTF-8 with its mark", Encoded(text, QStringConverter::Utf8, true)},
        {"UTF-16LE", Encoded(text, QStringConverter::Utf16LE, true)},
        {"UTF-16BE", Encoded(text, QStringConverter::Utf16BE, true)},
        // Valid UTF-8 up to a byte near the end: the whole file is Windows-1250.
        {"UTF-8 broken at the end", Encoded(text, QStringConverter::Utf8, false) + "\xC5"},
        {"Windows-1250", QByteArray("Firma;Imi\xEA\r\n\xA3\xF3\x64\x9F;x\r\n")},
        {"a second mark after the first", QByteArray("\xEF\xBB\xBF\xEF\xBB\xBF"
                                                     "A")},
        {"an odd byte of UTF-16", QByteArray("\xFF\xFE"
                                             "A\0B",
                                             5)},
        {"runs of lead bytes after a mark",
         QByteArray("\xEF\xBB\xBFName\t6") + QByteArray(20, '\xC7') + "00\n"},
        {"invalid UTF-8 after a mark", QByteArray("\xEF\xBB\xBF"
                                                  "a\xC3(b\xE2\x82")},
        {"overlong and surrogate UTF-8", QByteArray("a\xC0\xAF\xED\xA0\x80z")},
        {"empty", QByteArray()},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString whole = DecodeContactText(c.Bytes);
        for (qsizetype piece : kPieces)
            EXPECT_EQ(WholeText(c.Bytes, piece), whole) << "pieces of " << piece;
    }
    // Bytes of any kind: UTF-8 sequences, their pieces and noise mixed.
    std::mt19937 rng(5);
    static const char* const bits[] = {"a",    "\xC5\x82", "\xE2\x82\xAC", "\xF0\x9F\x98\x80",
                                       "\xC5", "\x82",     "\xFF",         "\r\n",
                                       "\"",   ";"};
    for (int round = 0; round < 600; ++round) {
        // A third with the mark of UTF-8: broken sequences are then decoded, not sniffed away.
        QByteArray b = round % 3 == 0 ? QByteArray("\xEF\xBB\xBF") : QByteArray();
        const int n = int(rng() % 40);
        for (int i = 0; i < n; ++i)
            b += bits[rng() % (rng() % 5 == 0 ? 10 : 4)];
        const QString whole = DecodeContactText(b);
        for (qsizetype piece : {4, 5, 7})
            ASSERT_EQ(WholeText(b, piece), whole) << b.toHex().constData() << " in " << piece;
    }
}

TEST(ContactPieces, CsvRowsAndRefusalsAreTheWholeFilesWhereverAPieceEnds)
{
    struct TCase
    {
        const char* Name;
        QByteArray Bytes;
    } cases[] = {
        {"quotes, doubled quotes and line breaks in values",
         "Name,Note\r\n\"Jan \"\"J\"\"\",\"a\r\nb\"\r\n\"\"x,\"\"\"\"\r\n\r\nAla,\"q\"tail\r\n"},
        {"CR alone, LF alone and CR LF", "A;B\r1;2\n3;4\r\n5;6\r\r7;8"},
        {"tabs, a header line with a quoted line break", "\"A\nA\"\tB\tC\n1\t2\t3\n"},
        {"blank records and an empty last value", "A,B\n\n,\n\"\"\n1,\n"},
        {"an open quote", "A,B\n1,\"open\n2,3\n"},
        {"a plain value beyond the limit on the third line",
         "A\n1\n" + QByteArray(65537, 'x') + ",2\n"},
        {"a quoted value beyond the limit after a line break in the record",
         "A,B\n\"x\ny\",\"" + QByteArray(65537, 'q') + "\"\n"},
        {"too many columns", "A" + QByteArray(",x").repeated(300) + "\n"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const TRead whole = ReadInPieces<TCsvRows>(c.Bytes, qsizetype(1) << 20);
        for (qsizetype piece : kPieces)
            EXPECT_TRUE(ReadInPieces<TCsvRows>(c.Bytes, piece) == whole) << "pieces of " << piece;
        // The sheet reader says the same.
        try {
            const TContactSheet s = ReadCsv(c.Bytes);
            EXPECT_FALSE(whole.Refusal) << whole.Refusal->toStdString();
            EXPECT_EQ(s.Header, whole.Header);
            EXPECT_EQ(s.Rows, whole.Rows);
        } catch (const EContactFile& e) {
            EXPECT_EQ(whole.Refusal, e.Message());
        }
    }
    // The refusals name the row of the whole file.
    EXPECT_EQ(ReadInPieces<TCsvRows>(cases[4].Bytes, 5).Refusal,
              "Row 2: a quoted value is not closed.");
    EXPECT_EQ(ReadInPieces<TCsvRows>(cases[5].Bytes, 7).Refusal,
              "Row 3: a value is longer than 65536 characters.");
    EXPECT_EQ(ReadInPieces<TCsvRows>(cases[6].Bytes, 7).Refusal,
              "Row 3: a value is longer than 65536 characters.");
}

TEST(ContactPieces, VCardsAreTheWholeFilesWhereverAPieceEnds)
{
    const QByteArray cards =
        "BEGIN:VCARD\r\nVERSION:2.1\r\nN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:W=C3=B3jcik;Pawe="
        "\r\n=C5=82\r\nTEL;WORK:1\r\nTEL;HOME:2\r\nTEL:3\r\nPHOTO;ENCODING=b:QUFB\r\n QUFB\r\n"
        "ADR;WORK:;;Długa 5;Gdańsk;;80-001;PL\r\nEND:VCARD\r\n"
        "BEGIN:VCARD\nFN:Anna\nTITLE:folded\n  over\nBDAY:2000-01-01\nEND:VCARD\r"
        "BEGIN:VCARD\rFN:Ola\rEND:VCARD";
    for (qsizetype piece : kPieces) {
        SCOPED_TRACE(piece);
        QBuffer b;
        b.setData(cards);
        b.open(QIODevice::ReadOnly);
        TVCardRows rows(b, piece);
        const TContactSheet s = ReadAllContactRows(rows);
        const TContactSheet whole = ReadVCards(cards);
        ASSERT_EQ(whole.Rows.size(), 3u);
        EXPECT_EQ(s.Rows, whole.Rows);
        EXPECT_EQ(s.LeftOut, whole.LeftOut);
        EXPECT_EQ(ReadInPieces<TVCardRows>("BEGIN:VCARD\nFN:x\n", piece).Refusal,
                  "vCard 1 is not closed.");
    }
}

// A file of many rows is read as its rows are asked for: never more than a piece beyond the
// row given.
TEST(ContactPieces, ALongFileIsReadRowByRow)
{
    QByteArray csv = "Name,Company\r\n";
    std::vector<int64_t> ends; // where each row ends in the file
    for (int i = 0; i < 20000; ++i) {
        csv += "Jan Kowalski " + QByteArray::number(i) + ",Acme\r\n";
        ends.push_back(csv.size());
    }
    constexpr qsizetype piece = 4096;
    QBuffer b;
    b.setData(csv);
    b.open(QIODevice::ReadOnly);
    TCsvRows rows(b, piece);
    QStringList row;
    size_t n = 0;
    while (rows.Next(row)) {
        ASSERT_LT(n, ends.size());
        EXPECT_EQ(row[0], QStringLiteral("Jan Kowalski %1").arg(n));
        EXPECT_LE(rows.Done(), ends[n] + piece) << n;
        ++n;
    }
    EXPECT_EQ(n, ends.size());
    EXPECT_EQ(rows.Done(), rows.Total());
}

// The contact file readers and writers: CSV quoting, encodings and delimiters; vCard 2.1, 3.0
// and 4.0 with folding, quoted-printable, escapes and groups; XLSX written by libxlsxwriter and
// read back, and hand-made workbooks and ODS files with inline strings, numbers, dates and
// repeats; every truncation of each format read without a crash; numbers and dates as the
// contact table keeps them.
#include "platform/contacts/CsvFile.h"
#include "platform/contacts/OdsFile.h"
#include "platform/contacts/VCardFile.h"
#include "platform/contacts/XlsxFile.h"
#include "support/ZipBytes.h"

#include <QFile>
#include <QTemporaryDir>

#include <zip.h>

#include <gtest/gtest.h>

#include <random>
#include <utility>
#include <vector>

using namespace plakora;
using plakora::test::MakeZip;

namespace {

// A sheet of awkward values: delimiters, quotes, line breaks, blanks, Polish letters.
TContactSheet AwkwardSheet(int Rows, unsigned Seed)
{
    // The pieces are what the formats must quote or escape: both delimiters, the quote, the
    // backslash, a bare LF beside a CRLF, a tab, and letters that take two or three bytes in
    // UTF-8.
    static const QStringList pieces{"a",       "Łódź", ",",  ";",   "\"",  "\n", "\r\n", " ",
                                    "O'Brien", "zł",   "\t", "x y", "50%", "\\", "€"};
    // The generator's sequence is fixed by the C++ standard and the values are drawn with a plain
    // remainder, so a seed named in a failure message gives the same sheet again on another
    // platform.
    std::mt19937 rng(Seed);
    TContactSheet s;
    s.Header = QStringList{"Company", "Name", "E-mail", "Notes"};
    for (int r = 0; r < Rows; ++r) {
        QStringList row;
        for (int c = 0; c < 4; ++c) {
            QString v;
            // Between zero and four pieces are joined, so about one value in five is empty and a
            // value may begin or end with a blank or a line break.
            const int n = int(rng() % 5);
            for (int i = 0; i < n; ++i)
                v += pieces[int(rng() % pieces.size())];
            row << v;
        }
        // a row whose every value is empty is no row in a spreadsheet
        if (row.join(QString()).isEmpty()) row[0] = "x";
        s.Rows.push_back(row);
    }
    return s;
}

// Passes when Read throws EContactFile and its what() holds Substring. An exception of another
// type is not caught here, so it leaves the function and gtest fails the test.
template <typename F> void ExpectClearError(F&& Read, const char* Substring)
{
    try {
        Read();
        // ADD_FAILURE records the failure without leaving the function, so the checks that follow
        // in the test still run.
        ADD_FAILURE() << "no error, expected one with " << Substring;
    } catch (const EContactFile& e) {
        EXPECT_NE(std::string(e.what()).find(Substring), std::string::npos) << e.what();
    }
}

// Every prefix of a file reads or fails with EContactFile (no crash, no other exception).
template <typename F> void EveryTruncationIsSafe(const QByteArray& Bytes, F&& Read, int Step = 1)
{
    // The loop starts with the empty file and stops before the whole one. With a Step above 1 it
    // takes one prefix in Step: a step of 7 reads 0, 7, 14 bytes and so on.
    for (qsizetype n = 0; n < Bytes.size(); n += Step) {
        try {
            Read(Bytes.left(n));
        } catch (const EContactFile&) {
        }
    }
}

} // namespace

// The delimiter is found from the header line: "Name;Company;City" has two semicolons and no
// comma, so the comma in "A,B" below it is plain text. In "\"a;b;c\",x" the two semicolons stand
// inside quotes and the single comma wins.
TEST(ContactCsv, ReadsQuotingLineEndsAndDelimiters)
{
    struct Case
    {
        const char* name;
        // An input with NUL bytes must be built with its length, as the UTF-16 cases are (18 and 8
        // bytes, the mark included), because a QByteArray made from a bare literal ends at the
        // first NUL. The Windows-1250 case starts its value with 0xA3, which cannot begin a UTF-8
        // character.
        QByteArray input;
        QStringList header;
        // Rows are expected just as wide as they were written: under a header of three columns "1"
        // stays one value and "1,2,3,4" stays four. Padding or cutting rows in the reader would
        // break these cases.
        std::vector<QStringList> rows;
    } cases[] = {
        {"plain commas, LF", "Name,Company\nAnna,Acme\n", {"Name", "Company"}, {{"Anna", "Acme"}}},
        {"CRLF and a missing last line end",
         "Name,Company\r\nAnna,Acme",
         {"Name", "Company"},
         {{"Anna", "Acme"}}},
        {"quoted comma, doubled quote, line break",
         "Name,Notes\r\n\"Kowalski, Jan\",\"say \"\"hi\"\"\nnow\"\r\n",
         {"Name", "Notes"},
         {{"Kowalski, Jan", "say \"hi\"\nnow"}}},
        {"semicolons sniffed",
         "Name;Company;City\nJan;A,B;Łódź\n",
         {"Name", "Company", "City"},
         {{"Jan", "A,B", "Łódź"}}},
        {"tabs sniffed",
         "Name\tCompany\nJan\tAcme, Inc\n",
         {"Name", "Company"},
         {{"Jan", "Acme, Inc"}}},
        {"quoted delimiters in the header do not count",
         "\"a;b;c\",x\n1,2\n",
         {"a;b;c", "x"},
         {{"1", "2"}}},
        {"blank lines skipped, empty values kept",
         "A,B\n\n,\n1,\n",
         {"A", "B"},
         {{"", ""}, {"1", ""}}},
        {"UTF-8 BOM", "\xEF\xBB\xBFName\nŁucja\n", {"Name"}, {{"Łucja"}}},
        {"UTF-16LE BOM",
         QByteArray("\xFF\xFEN\0a\0m\0e\0\n\0A\0\x01\x01\n\0", 18),
         {"Name"},
         {{"Aā"}}},
        {"UTF-16BE BOM", QByteArray("\xFE\xFF\0N\0\n\0\x41", 8), {"N"}, {{"A"}}},
        {"Windows-1250 when not UTF-8", "Name\n\xA3\xF3\x64\x9F\n", {"Name"}, {{"Łódź"}}},
        {"text after a closing quote kept", "A\n\"ab\"cd\n", {"A"}, {{"abcd"}}},
        {"quotes inside a plain value kept as typed",
         "A,B\nsay \"hi\",x\"\"y\n",
         {"A", "B"},
         {{"say \"hi\"", "x\"\"y"}}},
        {"doubled quotes at a quoted value's ends, an empty quoted value before text",
         "A,B\n\"\"\"q\"\"\",\"\"x\n",
         {"A", "B"},
         {{"\"q\"", "x"}}},
        {"quoted and plain parts of one value, lone CR as line end",
         "A\r\"a,\"b\"c\r\n\"\"\"\"\r",
         {"A"},
         {{"a,b\"c"}, {"\""}}},
        {"short and long rows",
         "A,B,C\n1\n1,2,3,4\n",
         {"A", "B", "C"},
         {{"1"}, {"1", "2", "3", "4"}}},
    };
    for (const Case& c : cases) {
        // Adds the case's name to a failure inside the loop, as the line number alone is the same
        // for the whole table.
        SCOPED_TRACE(c.name);
        const TContactSheet s = ReadCsv(c.input);
        EXPECT_EQ(s.Header, c.header);
        EXPECT_EQ(s.Rows, c.rows);
    }
}

// Writes and reads back generated sheets, then tries the limits from both sides.
TEST(ContactCsv, RoundTripsAwkwardValuesAndRefusesBrokenFiles)
{
    for (unsigned seed = 1; seed <= 20; ++seed) {
        const TContactSheet s = AwkwardSheet(30, seed);
        const QByteArray bytes = WriteCsv(s);
        // The byte order mark is checked on the raw bytes because ReadCsv drops it, so the
        // comparison below would pass without it.
        ASSERT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
        // The whole sheet must be equal, so LF and CRLF inside values have to stay distinct and
        // empty values at a row's end have to be kept.
        EXPECT_EQ(ReadCsv(bytes), s) << "seed " << seed;
    }
    // The header counts as row 1. The open quote stands in row 2 and swallows the line "2,3" after
    // it, and the error still names the row where the value began.
    ExpectClearError([] { ReadCsv("A,B\n1,\"open\n2,3\n"); },
                     "Row 2: a quoted value is not closed");
    QByteArray wide = "A";
    // Makes 301 columns, the first "A" and 300 more, against the limit of 256.
    for (int i = 0; i < 300; ++i)
        wide += ",x";
    ExpectClearError([&] { ReadCsv(wide); }, "more than 256 columns");
    ExpectClearError([] { ReadCsv("A\n" + QByteArray(70000, 'x')); }, "longer than 65536");
    // A value of exactly the limit is read; one more character, plain or quoted, is refused
    // with the value's row.
    EXPECT_EQ(ReadCsv("A\n" + QByteArray(65536, 'x')).Rows.at(0).at(0).size(), 65536);
    // The long value is in the third row: the header is row 1 and "1" is row 2.
    ExpectClearError([] { ReadCsv("A\n1\n" + QByteArray(65537, 'x') + ",2\n"); },
                     "Row 3: a value is longer than 65536");
    ExpectClearError([] { ReadCsv("A\n1\n\"" + QByteArray(65537, 'x') + "\"\n"); },
                     "Row 3: a value is longer than 65536");
    // A step of one byte also cuts inside the byte order mark, inside letters of several bytes and
    // between the two quotes of a doubled quote.
    EveryTruncationIsSafe(WriteCsv(AwkwardSheet(8, 7)), [](const QByteArray& b) { ReadCsv(b); });
}

TEST(ContactVCard, ReadsEveryVersionsForms)
{
    // In the name the line ends with "=", a soft line break of quoted-printable, so "Pawe" and
    // "=C5=82" on the next line join to "Paweł". The line " END:VCARD" after the photo starts with
    // a blank, which makes it a folded piece of the photo and not the end of the card.
    const QByteArray v21 =
        "BEGIN:VCARD\r\nVERSION:2.1\r\nN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:W=C3=B3jcik;Pawe="
        "\r\n"
        "=C5=82\r\nORG:Firma;Dzia\xC5\x82\r\nTEL;WORK;VOICE:+48 22 111\r\nTEL;CELL:600 700 800\r\n"
        "TEL;HOME:22 333\r\nEMAIL;INTERNET:pawel@example.pl\r\n"
        "ADR;WORK:;;ul. Długa "
        "5;Gdańsk;;80-001;PL\r\nNOTE;ENCODING=QUOTED-PRINTABLE:line1=0D=0Aline2\r\n"
        "PHOTO;ENCODING=BASE64;TYPE=JPEG:AAAA\r\n END:VCARD\r\nEND:VCARD\r\n";
    // Unfolding takes away the line break and one blank: the title's second line begins with two,
    // so one is left between "over" and "two". The agent's card is nested, so the first END:VCARD
    // closes that one and the second closes Anna's. Its FN must neither replace hers nor make a
    // row.
    const QByteArray v30 =
        "BEGIN:VCARD\nVERSION:3.0\nFN:Anna Nowak-Kowalska\\, dr\nN:Nowak;Anna;;;\n"
        "TITLE:Head of a very long title that is folded over\n  two "
        "lines\nitem1.EMAIL;TYPE=INTERNET,WORK:anna@acme.com\n"
        "item2.EMAIL;TYPE=INTERNET:anna@home.pl\nURL:https://acme.com\nNOTE:a\\nb\\;c\n"
        "AGENT:BEGIN:VCARD\nBEGIN:VCARD\nFN:Agent\nEND:VCARD\nEND:VCARD\n";
    // The first number is a URI, and its "tel:" is not part of the value; its quoted TYPE holds
    // two types split by a comma. The home address comes before the work one, so taking the first
    // address would give the wrong street.
    const QByteArray v40 =
        "BEGIN:VCARD\nVERSION:4.0\nFN:Łucja\nTEL;VALUE=uri;TYPE=\"work,voice\":tel:+48-1\n"
        "TEL;TYPE=work,fax:+48-2\nTEL:+48-3\nEMAIL;TYPE=work,x-company:biuro@acme.pl\n"
        "ADR;TYPE=home:;;Home 1;Kraków;;;\nADR;TYPE=work:;Suite 2;Work 3;Łódź;;;\nEND:VCARD\n";
    // The three cards are read as one file, so a version and its line ends (CRLF in the first
    // card, LF in the others) must not carry over to the next card.
    const TContactSheet s = ReadVCards(v21 + v30 + v40);
    EXPECT_EQ(s.Header, VCardColumns());
    // An ASSERT, because the checks below index these rows and must not run when there are fewer.
    ASSERT_EQ(s.Rows.size(), 3u);
    // Finds a value by its column's name, so the checks do not depend on the column order. The
    // name must be one of VCardColumns(): for another, indexOf gives -1, which is no valid index.
    const auto col = [&](int r, const char* name) {
        return s.Rows[size_t(r)][VCardColumns().indexOf(name)];
    };
    EXPECT_EQ(col(0, "Name"), "Paweł Wójcik");
    EXPECT_EQ(col(0, "Company"), "Firma, Dział");
    // A card is a person's: the work number is their phone, the cell their second one (the
    // home number, a third, is left out); nothing is the company's.
    EXPECT_EQ(col(0, "Phone"), "+48 22 111");
    EXPECT_EQ(col(0, "Mobile"), "600 700 800");
    EXPECT_EQ(col(0, "Company Phone"), "");
    EXPECT_EQ(col(0, "E-mail"), "pawel@example.pl");
    EXPECT_EQ(col(0, "Street"), "ul. Długa 5");
    // The postal code goes before the locality, the country after it.
    EXPECT_EQ(col(0, "City"), "80-001 Gdańsk, PL");
    // The bytes =0D=0A are decoded as they stand, so this break is CRLF, while the escape \n in
    // the second card's note gives a bare LF.
    EXPECT_EQ(col(0, "Notes"), "line1\r\nline2");
    EXPECT_EQ(col(1, "Name"), "Anna Nowak-Kowalska, dr");
    EXPECT_EQ(col(1, "Title"), "Head of a very long title that is folded over two lines");
    // Work or home, an e-mail is the person's; the first one is kept.
    EXPECT_EQ(col(1, "E-mail"), "anna@acme.com");
    EXPECT_EQ(col(1, "Company E-mail"), "");
    EXPECT_EQ(col(1, "Web Page"), "https://acme.com");
    EXPECT_EQ(col(1, "Notes"), "a\nb;c");
    // A fax and what is marked as the company's go to the company; a second number of the
    // person's is their second one.
    EXPECT_EQ(col(2, "Phone"), "+48-1");
    EXPECT_EQ(col(2, "Company Phone"), "+48-2");
    EXPECT_EQ(col(2, "Mobile"), "+48-3");
    EXPECT_EQ(col(2, "Company E-mail"), "biuro@acme.pl");
    // The extended part of the address goes before the street, joined with a comma.
    EXPECT_EQ(col(2, "Street"), "Suite 2, Work 3");
    EXPECT_EQ(col(2, "City"), "Łódź");
    // What has no column is named, each kind with its count, in the order first met: the
    // photo and the third number of the first card, the agent's card and the second e-mail of
    // the second, the home address of the third. The versions, and the structured name beside
    // the formatted one, lose nothing.
    EXPECT_EQ(s.LeftOut,
              (TContactLeftOut{{"PHOTO", 1}, {"TEL", 1}, {"AGENT", 1}, {"EMAIL", 1}, {"ADR", 1}}));

    // Cards are counted from 1 in the message.
    ExpectClearError([] { ReadVCards("BEGIN:VCARD\nFN:x\n"); }, "vCard 1 is not closed");
    ExpectClearError([] { ReadVCards("Name,Company\n"); }, "holds no vCard");
    ExpectClearError([] { ReadVCards(""); }, "holds no vCard");
    EveryTruncationIsSafe(v21 + v30 + v40, [](const QByteArray& b) { ReadVCards(b); });
}

// An address keeps every part in the two address columns; what a card holds beyond the columns
// is named by its property, and what only describes the card is not.
TEST(ContactVCard, KeepsTheWholeAddressAndNamesWhatItLeavesOut)
{
    struct TCase
    {
        // The properties put between FN and END:VCARD of a single card. In an address the parts
        // are, in order, post office box, extended address, street, locality, region, postal code
        // and country. "PO 5;Floor 2;Main St" therefore becomes "Floor 2, Main St, PO 5", with the
        // box moved to the end.
        const char* Lines;
        const char* Street;
        const char* City;
        // A repeated kind has one entry with its count, so two X-SKYPE lines give 2, while an
        // empty NICKNAME or NOTE loses nothing and has none. An empty address neither counts nor
        // takes the place of the home address after it. A LABEL is left out when it stands alone,
        // but not beside an ADR, which already carries the address.
        TContactLeftOut LeftOut;
    } cases[] = {
        {"ADR;TYPE=work:;;ul. Długa 5;Warszawa;;00-950;Polska",
         "ul. Długa 5",
         "00-950 Warszawa, Polska",
         {}},
        {"ADR:PO 5;Floor 2;Main St;Springfield;IL;;",
         "Floor 2, Main St, PO 5",
         "Springfield, IL",
         {}},
        {"ADR:;;;;;12-345;", "", "12-345", {}},
        {"ADR:;;;;;;Deutschland", "", "Deutschland", {}},
        {"ADR:;;;;;;\nADR;TYPE=home:;;Home;Town;;;", "Home", "Town", {}},
        {"PHOTO;VALUE=uri:https://example.org/p.jpg\nLOGO;ENCODING=b:QUFB\nBDAY:1990-01-02\n"
         "X-SKYPE:jan\nX-SKYPE:jan2\nNICKNAME:\nNOTE:",
         "",
         "",
         {{"PHOTO", 1}, {"LOGO", 1}, {"BDAY", 1}, {"X-SKYPE", 2}}},
        {"LABEL:Długa 5\\nGdańsk", "", "", {{"LABEL", 1}}},
        {"LABEL:Długa 5\nADR:;;Długa 5;Gdańsk;;;", "Długa 5", "Gdańsk", {}},
        {"VERSION:4.0\nPRODID:-//x\nUID:1\nREV:2020\nKIND:individual\nN:Nowak;Jan;;;\n"
         "X-ABUID:5\nitem1.X-ABLabel:work",
         "",
         "",
         {}},
        {"EMAIL:a@b.pl\nEMAIL:c@d.pl\nURL:a.pl\nURL:b.pl\nTITLE:x\nTITLE:y",
         "",
         "",
         {{"EMAIL", 1}, {"URL", 1}, {"TITLE", 1}}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Lines);
        const TContactSheet s =
            ReadVCards(QByteArray("BEGIN:VCARD\nFN:Jan\n") + c.Lines + "\nEND:VCARD\n");
        ASSERT_EQ(s.Rows.size(), 1u);
        EXPECT_EQ(s.Rows[0][VCardColumns().indexOf("Street")], QString::fromUtf8(c.Street));
        EXPECT_EQ(s.Rows[0][VCardColumns().indexOf("City")], QString::fromUtf8(c.City));
        EXPECT_EQ(s.LeftOut, c.LeftOut);
    }
    // Counted over every card of the file.
    const TContactSheet two = ReadVCards("BEGIN:VCARD\nFN:a\nBDAY:1\nEND:VCARD\n"
                                         "BEGIN:VCARD\nFN:b\nPHOTO:x\nBDAY:2\nEND:VCARD\n");
    // The birthdays of both cards share one entry, which stays before PHOTO because the first card
    // brought it.
    EXPECT_EQ(two.LeftOut, (TContactLeftOut{{"BDAY", 2}, {"PHOTO", 1}}));
}

// Files beyond the limits are refused by what they declare before the work: more cards than a
// sheet takes by their count (the crafted file never closes a card, so a reader that built the
// cards first would fail on the nesting instead), a line longer than the limit while its folded
// pieces are gathered, and a quoted-printable value of soft line breaks without a quadratic
// walk. Each error names the limit.
TEST(ContactVCard, RefusesBeyondTheLimitsBeforeTheWork)
{
    // The files are built from the reader's own limits, so the cases keep crossing them when a
    // limit is changed.
    const TContactLimits& limits = ContactLimits();
    struct TCase
    {
        const char* Name;
        QByteArray File;
        TContactLimit Limit;
        int64_t Value;
        int64_t Row;
    };
    // The loop runs once more than the limit holds whole thousands, so the line is too long
    // whatever the limit is: with 2500, i goes from 0 to 2 and gives 3000 characters. Each
    // physical line stays short, so the length shows up only when the pieces are joined.
    QByteArray folded = "BEGIN:VCARD\r\nFN:x\r\nNOTE:";
    for (int64_t i = 0; i <= limits.MaxLineChars / 1000; ++i)
        folded += QByteArray(1000, 'n') + "\r\n ";
    folded += "end\r\nEND:VCARD\r\n";
    // Each piece is three encoded characters for one letter, and then a soft break. With a limit
    // of 3000 there would be 1001 pieces: 3003 encoded characters but only 1001 letters. The
    // refusal therefore has to count the encoded text, not the decoded value.
    QByteArray soft = "BEGIN:VCARD\nNOTE;ENCODING=QUOTED-PRINTABLE:";
    for (int64_t i = 0; i <= limits.MaxLineChars / 3; ++i)
        soft += "=41=\n";
    soft += "\nEND:VCARD\n";
    const std::vector<TCase> cases = {
        {"more cards than rows", QByteArray("BEGIN:VCARD\n").repeated(limits.MaxRows + 1),
         TContactLimit::Rows, limits.MaxRows, 0},
        {"a folded line over the cap", folded, TContactLimit::LineChars, limits.MaxLineChars, 3},
        {"soft line breaks over the cap", soft, TContactLimit::LineChars, limits.MaxLineChars, 2},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        try {
            ReadVCards(c.File);
            ADD_FAILURE() << "read";
        } catch (const EContactFile& e) {
            // The limit, its value and the line are compared as fields, apart from the wording.
            // The message must still hold the value in plain digits, as QString::number writes it
            // without separators.
            EXPECT_EQ(e.Limit(), c.Limit) << e.what();
            EXPECT_EQ(e.LimitValue(), c.Value);
            EXPECT_EQ(e.LimitRow(), c.Row);
            EXPECT_TRUE(e.Message().contains(QString::number(c.Value))) << e.what();
        }
    }
    // Just below the limits the same shapes of file are read.
    EXPECT_EQ(ReadVCards(QByteArray("BEGIN:VCARD\nFN:a\nEND:VCARD\n").repeated(1000)).Rows.size(),
              1000u);
    // Stays under the limit by one piece fewer than its whole thousands: with 5000 there would be
    // four pieces of 999 characters, 3996 in all. The last fold leaves a continuation line with
    // nothing but its blank, which must not end or spoil the card.
    QByteArray photo = "BEGIN:VCARD\nFN:p\nPHOTO;ENCODING=b:";
    for (int i = 0; i < limits.MaxLineChars / 1000 - 1; ++i)
        photo += QByteArray(999, 'Q') + "\n ";
    photo += "\nEND:VCARD\n";
    EXPECT_EQ(ReadVCards(photo).Rows.at(0).at(VCardColumns().indexOf(QStringLiteral("Name"))),
              QStringLiteral("p"));
}

// The rows go through every vCard column and not just the four of AwkwardSheet, so the values also
// pass through the structured name and address.
TEST(ContactVCard, RoundTripsAwkwardValuesFoldedAtSeventyFiveBytes)
{
    for (unsigned seed = 1; seed <= 20; ++seed) {
        TContactSheet s;
        s.Header = VCardColumns();
        std::mt19937 rng(seed);
        const TContactSheet a = AwkwardSheet(10, seed);
        for (const QStringList& r : a.Rows) {
            QStringList row;
            // The four generated values are reused in turn for the wider vCard row. About one
            // value in three gets forty letters "Ł" added, two bytes each in UTF-8: 80 bytes do
            // not fit in a line of 75, so such a value has to be folded.
            for (int c = 0; c < VCardColumns().size(); ++c)
                row << r[c % 4].trimmed() +
                           (rng() % 3 == 0 ? QString(40, QChar(0x141)) : QString());
            row[1] = row[1].trimmed(); // names are read trimmed
            s.Rows.push_back(row);
        }
        const QByteArray bytes = WriteVCards(s);
        // Splitting at LF leaves the CR on the line, so 75 bytes of content make 76 here. The size
        // is in bytes, not in letters.
        for (const QByteArray& line : bytes.split('\n'))
            EXPECT_LE(line.size(), 76) << line.constData();
        TContactSheet back = ReadVCards(bytes);
        // line breaks come back as LF: "\r\n" is written as one escaped break
        for (QStringList& r : s.Rows)
            for (QString& v : r)
                v.replace("\r\n", "\n");
        EXPECT_EQ(back.Rows, s.Rows) << "seed " << seed;
    }
}

TEST(ContactXlsx, RoundTripsThroughLibxlsxwriterAndRefusesBrokenFiles)
{
    const TContactSheet s = AwkwardSheet(200, 3);
    const QByteArray bytes = WriteXlsx(s);
    // "PK" opens a zip archive, the container of an XLSX file.
    ASSERT_TRUE(bytes.startsWith("PK"));
    TContactSheet back = ReadXlsx(bytes);
    EXPECT_EQ(back.Header, s.Header);
    // The loop below indexes both lists by the same number, so a difference in size has to stop
    // the test here.
    ASSERT_EQ(back.Rows.size(), s.Rows.size());
    for (size_t i = 0; i < s.Rows.size(); ++i) {
        // Empty cells are dropped from the end only: "a", "", "b", "" is expected back as "a", "",
        // "b". AwkwardSheet leaves no row wholly empty, so every row still has a cell and the row
        // numbers stay in step.
        QStringList expect = s.Rows[i];
        while (!expect.isEmpty() && expect.back().isEmpty())
            expect.removeLast(); // trailing empty cells are not stored
        EXPECT_EQ(back.Rows[i], expect) << "row " << i;
    }

    ExpectClearError([] { ReadXlsx("not a zip at all"); }, "not a zip archive");
    // This one is a proper archive, so it gets past the zip check and fails on the missing part.
    ExpectClearError([] { ReadXlsx(MakeZip({{"a.txt", "x"}})); }, "lacks \"xl/workbook.xml\"");
    // There is no relationships part here, and the reader still finds the sheet under its usual
    // name, sheet1.xml. The XML ends inside a start tag.
    ExpectClearError(
        [] {
            ReadXlsx(MakeZip({{"xl/workbook.xml",
                               "<workbook><sheets><sheet r:id=\"rId1\"/></sheets></workbook>"},
                              {"xl/worksheets/sheet1.xml", "<worksheet><sheetData><row"}}));
        },
        "is damaged");
    // The directory of a zip stands at its end, so the cuts take it away in part or whole.
    EveryTruncationIsSafe(
        WriteXlsx(AwkwardSheet(5, 9)), [](const QByteArray& b) { ReadXlsx(b); }, 7);
}

TEST(ContactXlsx, ReadsHandMadeWorkbooksCellKinds)
{
    // The elements carry a prefix, so they must be known by their local names. The sheet points to
    // rId7, the second relationship; the first leads to a part that is not in the archive, so
    // going by position would fail.
    const QByteArray workbook =
        "<x:workbook xmlns:x=\"s\" xmlns:r=\"r\"><x:sheets><x:sheet name=\"A\" r:id=\"rId7\"/>"
        "</x:sheets></x:workbook>";
    const QByteArray rels =
        "<Relationships><Relationship Id=\"rId1\" Target=\"worksheets/other.xml\"/>"
        "<Relationship Id=\"rId7\" Target=\"worksheets/people.xml\"/></Relationships>";
    // A cell's s attribute is an index into cellXfs, not a format number: s="1" leads to 14, a
    // built-in date format, s="2" to 164, a date format of the file's own, and s="3" to 165. The
    // "d" in "[Red]" is a colour's letter, so 12.5 in that format must stay a number.
    const QByteArray styles =
        "<styleSheet><numFmts><numFmt numFmtId=\"164\" formatCode=\"yyyy\\-mm\\-dd\"/>"
        "<numFmt numFmtId=\"165\" formatCode=\"[Red]0.00\"/></numFmts>"
        "<cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/><xf numFmtId=\"164\"/>"
        "<xf numFmtId=\"165\"/></cellXfs></styleSheet>";
    // The runs "Pho" and "ne" are one text, "Phone", and the phonetic text in rPh does not belong
    // to it. The blanks around the third text are kept.
    const QByteArray shared =
        "<sst><si><t>Name</t></si><si><r><t>Pho</t></r><r><t>ne</t></r>"
        "<rPh><t>x</t></rPh></si><si><t xml:space=\"preserve\"> Łódź </t></si></sst>";
    // The sheet begins at row 2, and B2 is absent: the header is the first row there is, and the
    // cell references leave an empty name between A and C. H3 has a formula and its stored result,
    // and the result is what counts.
    const QByteArray sheet =
        "<worksheet><sheetData>"
        "<row r=\"2\"><c r=\"A2\" t=\"s\"><v>0</v></c><c r=\"C2\" t=\"s\"><v>1</v></c></row>"
        "<row r=\"3\"><c r=\"A3\" t=\"inlineStr\"><is><t>Jan</t></is></c><c "
        "r=\"B3\"><v>48600700800</v></c>"
        "<c r=\"C3\" s=\"3\"><v>12.5</v></c><c r=\"D3\" s=\"1\"><v>45292</v></c><c r=\"E3\" "
        "s=\"2\"><v>45292.75</v></c>"
        "<c r=\"F3\" t=\"b\"><v>1</v></c><c r=\"G3\" t=\"s\"><v>2</v></c><c r=\"H3\" "
        "t=\"str\"><f>A1</f><v>f</v></c></row>"
        "</sheetData></worksheet>";
    const TContactSheet s = ReadXlsx(MakeZip({{"xl/workbook.xml", workbook},
                                              {"xl/_rels/workbook.xml.rels", rels},
                                              {"xl/styles.xml", styles},
                                              {"xl/sharedStrings.xml", shared},
                                              {"xl/worksheets/people.xml", sheet}}));
    EXPECT_EQ(s.Header, (QStringList{"Name", "", "Phone"}));
    ASSERT_EQ(s.Rows.size(), 1u);
    // The row has eight values under a header of three and is not cut. The time comes from the
    // serial's fraction: 0.75 of a day is 18:00:00.
    EXPECT_EQ(s.Rows[0], (QStringList{"Jan", "48600700800", "12,5", "2024-01-01",
                                      "2024-01-01 18:00:00", "True", " Łódź ", "f"}));
    // The cell asks for shared text 5 while the archive has no shared texts, and this is refused
    // rather than read as an empty value.
    ExpectClearError(
        [&] {
            ReadXlsx(MakeZip({{"xl/workbook.xml", workbook},
                              {"xl/worksheets/sheet1.xml",
                               "<worksheet><sheetData><row><c "
                               "t=\"s\"><v>5</v></c></row></sheetData></worksheet>"}}));
        },
        "shared text");
}

TEST(ContactOds, ReadsRepeatsParagraphsAndValueTypes)
{
    // Two empty rows, 1024 cells wide, come before the header, and the table ends with 1048570
    // empty rows of 16384 cells, about 17 billion. Empty repeats must be skipped without being
    // built or counted against the column limit. The header sits inside table-header-rows and must
    // be found there, and the second table is not read.
    const QByteArray content =
        "<office:document-content xmlns:office=\"o\" xmlns:table=\"t\" "
        "xmlns:text=\"x\"><office:body>"
        "<office:spreadsheet><table:table table:name=\"S\">"
        "<table:table-column table:number-columns-repeated=\"3\"/>"
        "<table:table-row table:number-rows-repeated=\"2\"><table:table-cell "
        "table:number-columns-repeated=\"1024\"/></table:table-row>"
        "<table:table-header-rows><table:table-row><table:table-cell "
        "office:value-type=\"string\"><text:p>Name</text:p></table:table-cell>"
        "<table:table-cell "
        "table:number-columns-repeated=\"2\"/><table:table-cell><text:p>Phone</text:p></"
        "table:table-cell>"
        "</table:table-row></table:table-header-rows>"
        "<table:table-row><table:table-cell><text:p>Jan<text:s "
        "text:c=\"2\"/><text:span>Nowak</text:span></text:p>"
        "<text:p>line<text:line-break/>two<text:tab/>x</text:p></table:table-cell>"
        "<table:table-cell office:value-type=\"float\" office:value=\"3.25\"><text:p>3,25 "
        "zł</text:p></table:table-cell>"
        "<table:table-cell office:value-type=\"date\" "
        "office:date-value=\"2024-02-29T10:00:00\"><text:p>29.02</text:p></table:table-cell>"
        "<table:table-cell office:value-type=\"boolean\" "
        "office:boolean-value=\"false\"><text:p>NO</text:p></table:table-cell>"
        "</table:table-row>"
        "<table:table-row table:number-rows-repeated=\"2\"><table:table-cell "
        "table:number-columns-repeated=\"2\"><text:p>Ł</text:p></table:table-cell></"
        "table:table-row>"
        "<table:table-row table:number-rows-repeated=\"1048570\"><table:table-cell "
        "table:number-columns-repeated=\"16384\"/></table:table-row>"
        "</table:table><table:table><table:table-row><table:table-cell><text:p>other</text:p></"
        "table:table-cell></table:table-row></table:table>"
        "</office:spreadsheet></office:body></office:document-content>";
    const TContactSheet s =
        ReadOds(MakeZip({{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
                         {"content.xml", content}}));
    EXPECT_EQ(s.Header, (QStringList{"Name", "", "", "Phone"}));
    ASSERT_EQ(s.Rows.size(), 3u);
    // The typed attributes win over the text shown in the cell: 3.25 and not "3,25 zł", the full
    // date and not "29.02", False and not "NO". Paragraphs are joined with LF, and text:s with a
    // count of 2 gives two blanks.
    EXPECT_EQ(s.Rows[0],
              (QStringList{"Jan  Nowak\nline\ntwo\tx", "3,25", "2024-02-29 10:00:00", "False"}));
    // A repeated row with content is written out as often as it says, and so is a repeated cell,
    // but the row is not filled up to the header's four columns.
    EXPECT_EQ(s.Rows[1], (QStringList{"Ł", "Ł"}));
    EXPECT_EQ(s.Rows[2], s.Rows[1]);

    ExpectClearError([] { ReadOds(MakeZip({{"x", "y"}})); }, "lacks \"content.xml\"");
    // Here the repeated cell holds text, so its 300 copies count against the limit of 256. The
    // elements have no prefix at all and are still recognised.
    ExpectClearError(
        [] {
            ReadOds(
                MakeZip({{"content.xml",
                          "<d><body><spreadsheet><table><table-row><table-cell "
                          "number-columns-repeated=\"300\">"
                          "<p>x</p></table-cell></table-row></table></spreadsheet></body></d>"}}));
        },
        "more than 256 columns");
    const QByteArray ods = MakeZip({{"content.xml", content}});
    EveryTruncationIsSafe(
        ods, [](const QByteArray& b) { ReadOds(b); }, 5);
    // a zip whose entry claims a small size but was damaged after packing
    QByteArray broken = ods;
    // XOR with a value other than zero changes each of these thirty bytes. The archive's directory
    // stands at the end and is left as it was, so the damage lies in the entry and not in the list
    // of entries.
    for (qsizetype i = 60; i < 90 && i < broken.size(); ++i)
        broken[i] = char(broken[i] ^ 0x5A);
    EXPECT_THROW(ReadOds(broken), EContactFile);
}

TEST(ContactValues, NumbersAndDatesAsTheTableKeepsThem)
{
    // Numbers are written without exponent or grouping and with a decimal comma. A phone number
    // stored as a number has more digits than 32 bits hold and must come back whole, and 0.1 must
    // not show its binary remainder.
    const std::pair<double, const char*> numbers[] = {
        {0, "0"},       {-12, "-12"},       {48600700800.0, "48600700800"},
        {12.5, "12,5"}, {-0.125, "-0,125"}, {0.1, "0,1"}};
    for (const auto& [v, text] : numbers)
        EXPECT_EQ(FormatContactNumber(v), text) << v;
    // Serials count days from 1900-01-01 as 1, but spreadsheets give 60 to a 29 February 1900 that
    // never was: 59 is 28 February and 61 is 1 March, so later days are shifted by one. What is no
    // date in this system, such as 0.5 or 3000000 (9999-12-31 is 2958465), is written as a number.
    const std::pair<double, const char*> dates[] = {{1, "1900-01-01"},
                                                    {59, "1900-02-28"},
                                                    {61, "1900-03-01"},
                                                    {45292, "2024-01-01"},
                                                    {45292.5, "2024-01-01 12:00:00"},
                                                    {0.5, "0,5"},
                                                    {3e6, "3000000"}};
    for (const auto& [v, text] : dates)
        EXPECT_EQ(FormatContactSerialDate(v), text) << v;
}

// The language file reader: byte-order marks and line ends, escapes, names compared without
// case, missing and damaged parts left out, the size cap; the identifier table.
#include "platform/lang/LangFile.h"
#include "platform/lang/LangIds.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace plakora;

namespace {

// Gives each caller a fresh reader, so entries, skipped-line counts and the truncation flag from
// one case can't leak into the next.
TLangFile Read(const QByteArray& Bytes)
{
    TLangFile f;
    f.LoadFromBytes(Bytes);
    return f;
}

// Plain ASCII with LF line ends and a final one. The encoding test depends on all three: it
// derives the CR LF and CR forms by replacing LF, and drops the last line end with chopped(1).
const QByteArray Sample = "[$LANGUAGE]\nLANGID=1045\n[frmMain]\nCaption=Plakora\n"
                          "sLabel1.Caption=Dodaj :\n[$CONSTANTS]\nstrDataBase=Baza danych\n";

// Writes the mark and then each UTF-16 unit by hand, so the bytes don't depend on the byte order
// of the machine. For 'P' (0x0050) lo is 0x50 and hi is 0x00: little-endian gives 50 00,
// big-endian 00 50. A character outside the basic plane would go out as its two surrogate units in
// order.
QByteArray Utf16(const QString& Text, bool LittleEndian)
{
    QByteArray out = LittleEndian ? QByteArray("\xFF\xFE", 2) : QByteArray("\xFE\xFF", 2);
    for (QChar c : Text) {
        const char lo = char(c.unicode() & 0xFF), hi = char(c.unicode() >> 8);
        out.append(LittleEndian ? lo : hi);
        out.append(LittleEndian ? hi : lo);
    }
    return out;
}

} // namespace

TEST(LangFile, EncodingsAndLineEndsReadAlike)
{
    QByteArray crlf = Sample;
    crlf.replace("\n", "\r\n");
    QByteArray cr = Sample;
    cr.replace("\n", "\r");
    const struct
    {
        const char* Name;
        QByteArray Bytes;
    } cases[] = {
        {"LF", Sample},
        {"CRLF", crlf},
        {"CR", cr},
        {"UTF-8 mark", QByteArray("\xEF\xBB\xBF") + crlf},
        {"UTF-16LE", Utf16(QString::fromUtf8(crlf), true)},
        {"UTF-16BE", Utf16(QString::fromUtf8(Sample), false)},
        {"no final line end", Sample.chopped(1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const TLangFile f = Read(c.Bytes);
        EXPECT_EQ(f.LangId(), 1045);
        EXPECT_EQ(f.Value("frmMain", "Caption"), "Plakora");
        EXPECT_EQ(f.Value("frmMain", "sLabel1.Caption"), "Dodaj :");
        EXPECT_EQ(f.Constant("strDataBase"), "Baza danych");
        // Sections come back in file order and in the file's spelling, with the dollar sign kept
        // as part of the name.
        EXPECT_EQ(f.Sections(), QStringList({"$LANGUAGE", "frmMain", "$CONSTANTS"}));
        // A leftover mark or a stray half of a CR LF pair must not count as a damaged line, so the
        // count stays zero in every form.
        EXPECT_EQ(f.SkippedLines(), 0);
    }
}

TEST(LangFile, NamesWithoutCaseValuesAsWritten)
{
    // The blanks around the key "chbRed.Caption" are dropped, while those after the equals sign
    // stay in the value.
    const TLangFile f = Read("[FmHistogram]\n  chbRed.Caption = Rot \n"
                             "Label3.Caption= Einstellungen \nx.Caption=a=b\n");
    EXPECT_EQ(f.Value("fmhistogram", "CHBRED.caption"), " Rot ");
    // Leading and trailing blanks of a value are the text's own (" Settings ").
    EXPECT_EQ(f.Value("fmHistogram", "Label3.Caption"), " Einstellungen ");
    // Only the first equals sign splits the line; the second belongs to the value.
    EXPECT_EQ(f.Value("fmHistogram", "x.Caption"), "a=b");
    // Lookups ignore case, but the keys are listed as the file spells them and in its order.
    EXPECT_EQ(f.Keys("FMHISTOGRAM"),
              QStringList({"chbRed.Caption", "Label3.Caption", "x.Caption"}));
}

TEST(LangFile, EscapesRoundTrip)
{
    // After the C++ literal is resolved, the file holds one\ntwo\tthree\\n\q. The doubled
    // backslash is consumed first, so the n after it stays a letter instead of making a line feed,
    // and the unknown escape \q keeps its backslash.
    const TLangFile f = Read("[a]\nk=one\\ntwo\\tthree\\\\n\\q\n");
    EXPECT_EQ(f.Value("a", "k"), "one\ntwo\tthree\\n\\q");
    // The second text is a backslash and an n, not a line feed. Escape has to double the
    // backslash, or Unescape would turn the pair into a line break. The last text checks a lone
    // backslash at the very end.
    for (const QString& t : {QString("a\nb"), QString("\\n"), QString("tab\there"), QString("\\")})
        EXPECT_EQ(TLangFile::Unescape(TLangFile::Escape(t)), t);
}

TEST(LangFile, MissingKeysAndSectionsAreNull)
{
    const TLangFile f = Read(Sample);
    // isNull is needed here because a null QString compares equal to an empty one, so a comparison
    // with "" could not tell a missing key from an empty value.
    EXPECT_TRUE(f.Value("frmMain", "sLabel2.Caption").isNull());
    EXPECT_TRUE(f.Value("welcome", "Caption").isNull());
    EXPECT_TRUE(f.Constant("strFileName").isNull());
    EXPECT_FALSE(f.HasSection("welcome"));
    // An empty value is a text of its own, not a missing one.
    const TLangFile e = Read("[a]\nk=\n");
    EXPECT_TRUE(e.HasValue("a", "k"));
    EXPECT_FALSE(e.Value("a", "k").isNull());
}

TEST(LangFile, DamagedPartsAreLeftOut)
{
    const struct
    {
        const char* Name;
        // The binary case passes its length explicitly, since a bare literal would end at the zero
        // byte inside it.
        QByteArray Bytes;
        // The empty header costs two lines: the header itself and the k=1 below it, which has no
        // section to belong to. In the overlong case the value alone fills MaxLineLength, so the
        // five characters of "long=" push the line over.
        int Skipped;
        const char* Key;     // a key of section "a" that must still read
        const char* Missing; // a key that must not
    } cases[] = {
        {"key before any section", "k=1\n[a]\nok=1\n", 1, "ok", "k"},
        {"line without =", "[a]\nno equals\nok=1\n", 1, "ok", "no equals"},
        {"binary line", QByteArray("[a]\nbad=\x01\x02\x00x\nok=1\n", 17), 1, "ok", "bad"},
        {"invalid UTF-8", "[a]\nbad=\xC3\x28\nok=1\n", 1, "ok", "bad"},
        {"empty header", "[]\nk=1\n[a]\nok=1\n", 2, "ok", "k"},
        {"empty key", "[a]\n=1\nok=1\n", 1, "ok", ""},
        {"overlong line", "[a]\nlong=" + QByteArray(TLangFile::MaxLineLength, 'x') + "\nok=1\n", 1,
         "ok", "long"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const TLangFile f = Read(c.Bytes);
        EXPECT_EQ(f.SkippedLines(), c.Skipped);
        // Each case has a good line after the damage, so this shows that reading goes on in
        // section "a".
        EXPECT_EQ(f.Value("a", c.Key), "1");
        EXPECT_FALSE(f.HasValue("a", c.Missing));
    }
}

// Decimal, $ and 0x forms are accepted, with blanks around them: $0415 is 4*256 + 1*16 + 5 = 1045.
// Zero stands for no usable identifier, so 65536, which does not fit 16 bits, a negative number
// and plain text all give 0, as does a file without the section.
TEST(LangFile, LanguageIdentifierForms)
{
    const struct
    {
        const char* Value;
        int Id;
    } cases[] = {{"1045", 1045}, {"$0415", 1045}, {"0x407", 1031}, {" 1048 ", 1048},
                 {"0", 0},       {"65536", 0},    {"-3", 0},       {"pl", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Value);
        EXPECT_EQ(Read(QByteArray("[$language]\nlangid=") + c.Value + "\n").LangId(), c.Id);
    }
    EXPECT_EQ(Read("[a]\nb=c\n").LangId(), 0);
}

TEST(LangFile, OversizedFileKeepsWhatFitsTheCap)
{
    QByteArray big = Sample;
    const QByteArray filler =
        "[filler]\n" + QByteArray(200, 'y') + "=" + QByteArray(200, 'z') + "\n";
    // Each filler block is 411 bytes. The loop ends only once the size is past the cap, so the
    // "late" section added afterwards lies wholly beyond it.
    while (big.size() <= TLangFile::MaxFileSize)
        big += filler;
    big += "[late]\nk=1\n";
    QTemporaryDir dir;
    const QString path = dir.filePath("big.lng");
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(big);
    // Closing flushes the buffered bytes, so the reader sees the full size.
    out.close();
    TLangFile f;
    // Going over the cap is not a failure: loading succeeds, Truncated reports the cut, and the
    // sections at the start stay usable.
    ASSERT_TRUE(f.LoadFromFile(path));
    EXPECT_TRUE(f.Truncated());
    EXPECT_EQ(f.LangId(), 1045);
    EXPECT_EQ(f.Value("frmMain", "sLabel1.Caption"), "Dodaj :");
    EXPECT_FALSE(f.HasSection("late"));
}

TEST(LangFile, EntryCapStopsReading)
{
    QByteArray many = "[a]\n";
    // Every key is distinct, so the ten extra ones exceed the limit as entries and not as
    // duplicates.
    for (int i = 0; i < TLangFile::MaxEntries + 10; ++i)
        many += "k" + QByteArray::number(i) + "=v\n";
    const TLangFile f = Read(many);
    // The same flag reports both limits, file size and number of entries.
    EXPECT_TRUE(f.Truncated());
    EXPECT_EQ(f.EntryCount(), TLangFile::MaxEntries);
    EXPECT_EQ(f.Value("a", "k0"), "v");
}

TEST(LangFile, FilesThatCannotBeRead)
{
    QTemporaryDir dir;
    TLangFile f;
    QString error;
    // The message names the file, so it can be shown to the user as it is.
    EXPECT_FALSE(f.LoadFromFile(dir.filePath("none.lng"), &error));
    EXPECT_TRUE(error.contains("none.lng"));
    EXPECT_FALSE(f.LoadFromFile(dir.path(), &error)); // a folder
    QFile empty(dir.filePath("empty.lng"));
    // Opening for writing creates the file with no bytes. An empty file is refused like a missing
    // one, unlike a file that has only some damaged lines.
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    EXPECT_FALSE(f.LoadFromFile(empty.fileName(), &error));
}

TEST(LangIds, TableAndNames)
{
    const struct
    {
        uint16_t Id;
        QLocale::Language Language;
        const char* Name;
    } cases[] = {{1033, QLocale::English, "English"}, {1045, QLocale::Polish, "Polski"},
                 {1031, QLocale::German, "Deutsch"},  {1048, QLocale::Romanian, "Română"},
                 {1036, QLocale::French, "Français"}, {1049, QLocale::Russian, "Русский"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Id);
        ASSERT_TRUE(LocaleOfLangId(c.Id).has_value());
        EXPECT_EQ(LocaleOfLangId(c.Id)->language(), c.Language);
        EXPECT_EQ(LangIdDisplayName(c.Id), QString::fromUtf8(c.Name));
        // The mapping has to work both ways for these identifiers, so a locale taken from the
        // table leads back to the same number.
        EXPECT_EQ(LangIdOfLocale(*LocaleOfLangId(c.Id)), c.Id);
    }
    // Austrian German has an identifier of its own, 3079, and must not collapse to 1031. Polish in
    // Germany has none, so the next check expects the language's usual 1045.
    EXPECT_EQ(LangIdOfLocale(QLocale(QLocale::German, QLocale::Austria)), 3079);
    EXPECT_EQ(LangIdOfLocale(QLocale(QLocale::Polish, QLocale::Germany)), 1045);
    EXPECT_FALSE(LocaleOfLangId(0x7777).has_value());
    EXPECT_EQ(LangIdDisplayName(0x7777, "Klingon"), "Klingon");
    // Without a fallback name the number is shown in decimal: 0x7777 is 30583.
    EXPECT_EQ(LangIdDisplayName(0x7777), "Language 30583");
}

// The record cursor and its filters on SQLite files in a temporary folder: filters with
// apostrophes, Unicode case, literal "%" and "_", whole value against substring; record
// movement and numbers in insertion order; Insert/Edit/Post/Cancel/Delete with the events a
// binder sees; transactions; files that are no database.
#include "platform/db/DbConnection.h"
#include "platform/db/DbStatement.h"
#include "platform/db/DbTable.h"
#include "platform/db/DbUnicode.h"

#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <tuple>
#include <vector>

using namespace plakora;

namespace {

// Gives each test its own new database file with the same seven rows, so a test may delete or add
// records without affecting another. Counts such as 7 in the tests rest on the rows inserted here.
class DbFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        db.Open(dir.filePath("t.EDB"));
        db.Exec("CREATE TABLE \"data.\" (VENDOR TEXT, LOCNAME TEXT, NUM INTEGER)");
        // The rows come in near pairs, so that a wrong match changes a result: Avery and AVERY
        // differ in case, łódź is the start of Łódź Papier, and "100% cotton" differs from "100
        // cotton" by the percent sign. NUM is not inserted and starts as NULL.
        for (const auto& [v, l] :
             std::vector<std::pair<QString, QString>>{{"Avery", "5371"},
                                                      {"O'Brien", "A4 10"},
                                                      {"łódź", "100% cotton"},
                                                      {"Łódź Papier", "1_2"},
                                                      {"AVERY", "C32011"},
                                                      {"Zweckform", "100 cotton"},
                                                      {"Ünïcode", "x"}})
            db.Exec("INSERT INTO \"data.\" (VENDOR, LOCNAME) VALUES (?, ?)", {v, l});
    }
    // Collects one field in view order by walking the cursor from First to Eof. The walk moves the
    // table's current record, so a caller that needs a position must set it again afterwards.
    QStringList Column(TDbTable& t, const QString& field)
    {
        QStringList out;
        for (t.First(); !t.Eof(); t.Next())
            out << t.FieldByName(field).toString();
        return out;
    }
    // Members are destroyed in reverse order, so the connection goes before the folder that holds
    // its file. Swapping the two would remove the folder while the database is still open.
    QTemporaryDir dir;
    TDbConnection db;
};

TEST_F(DbFixture, FiltersBindEveryValueAndFoldUnicodeCase)
{
    TDbTable t(db, "data.");
    t.Open();
    t.SetFiltered(true);
    struct Case
    {
        const char* name;
        TDbFilter filter;
        QStringList vendors;
    };
    // Expected vendors stand in insertion order, as Column returns them. The pair on "100%" shows
    // the difference between the filters: Contains takes the percent sign literally and finds one
    // row, while Like takes it as a wildcard and also finds "100 cotton".
    const std::vector<Case> cases = {
        {"apostrophe", TDbFilter().Equals("vendor", "O'Brien"), {"O'Brien"}},
        {"apostrophe, other case", TDbFilter().Equals("VENDOR", "o'brien"), {"O'Brien"}},
        {"Unicode case", TDbFilter().Equals("VENDOR", "ŁÓDŹ"), {"łódź"}},
        {"ASCII case, whole value", TDbFilter().Equals("VENDOR", "avery"), {"Avery", "AVERY"}},
        {"whole value is no substring", TDbFilter().Equals("VENDOR", "Łódź"), {"łódź"}},
        {"substring", TDbFilter().Contains("VENDOR", "ÓDŹ"), {"łódź", "Łódź Papier"}},
        {"literal percent", TDbFilter().Contains("LOCNAME", "100%"), {"łódź"}},
        {"literal underscore", TDbFilter().Contains("LOCNAME", "1_"), {"Łódź Papier"}},
        {"LIKE wildcard", TDbFilter().Like("LOCNAME", "100%"), {"łódź", "Zweckform"}},
        {"LIKE any",
         TDbFilter().Like("VENDOR", "%"),
         {"Avery", "O'Brien", "łódź", "Łódź Papier", "AVERY", "Zweckform", "Ünïcode"}},
        {"injection attempt", TDbFilter().Equals("VENDOR", "x' OR '1'='1"), {}},
        {"AND", TDbFilter().Equals("VENDOR", "avery").Equals("LOCNAME", "c32011"), {"AVERY"}},
        {"prefix folds case", TDbFilter().Prefix("VENDOR", "ŁÓ"), {"łódź", "Łódź Papier"}},
        {"prefix on accents", TDbFilter().Prefix("VENDOR", "üNÏ"), {"Ünïcode"}},
    };
    for (const Case& c : cases) {
        // One table serves all cases, so SetFilter has to replace the previous filter. If
        // conditions piled up, the second vendor value would already empty the view.
        t.SetFilter(c.filter);
        EXPECT_EQ(Column(t, "VENDOR"), c.vendors) << c.name;
        EXPECT_EQ(t.RecordCount(), c.vendors.size()) << c.name;
    }
    TDbFilter exact = TDbFilter().Equals("VENDOR", "avery");
    exact.CaseInsensitive = false;
    t.SetFilter(exact);
    // With case folding off, "avery" equals neither "Avery" nor "AVERY", so the two matches of the
    // folded filter drop to none.
    EXPECT_EQ(t.RecordCount(), 0);
    // A field that is not in the table is an error, never SQL.
    EXPECT_THROW(t.SetFilter(TDbFilter().Equals("VENDOR = 1 OR 1", "x")), EDbError);
    t.SetFiltered(false);
    // Switching filtering off brings back all seven rows, although no empty filter was set first.
    EXPECT_EQ(t.RecordCount(), 7);
}

TEST(DbLike, MatchesLikeSqlWithoutBlowingUp)
{
    struct Case
    {
        const char* pattern;
        const char* text;
        bool match;
    };
    // An underscore takes exactly one character, so "a_c" fails on "abbc". The pattern with many
    // "%a" parts has no "b" to find, and a matcher that retried every split would take far too
    // long on it. Folding goes character by character: ß does not become "ss", so "straße" and
    // "STRASSE" differ.
    for (const Case& c :
         std::vector<Case>{{"a%", "ABC", true},
                           {"%c", "abC", true},
                           {"a_c", "abc", true},
                           {"a_c", "abbc", false},
                           {"%b%", "abc", true},
                           {"", "", true},
                           {"", "a", false},
                           {"%", "", true},
                           {"a\\%", "a%", true},
                           {"a\\%", "ab", false},
                           {"%a%a%a%a%a%b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},
                           {"straße", "STRASSE", false},
                           {"ŁÓDŹ", "łódź", true}})
        EXPECT_EQ(UnicodeLike(QString::fromUtf8(c.pattern), QString::fromUtf8(c.text), u'\\'),
                  c.match)
            << c.pattern << " / " << c.text;
    EXPECT_EQ(EscapeLike("50%_\\"), "50\\%\\_\\\\");
}

TEST_F(DbFixture, LikeInSqlTakesEachRowsOwnPatternAndEscape)
{
    // The function keeps a pattern while it stays the same; a pattern per row is each row's.
    db.Exec("CREATE TABLE p (pat TEXT, txt TEXT, esc TEXT, expected INTEGER)");
    // The third and fourth rows share the pattern "a!%" but not the escape. With "!" the percent
    // sign is literal and "ab" fails; with a backslash it is a wildcard and "a!b" matches. Reusing
    // a kept pattern without comparing the escape as well would break the fourth row.
    for (const auto& [pat, txt, esc, expected] :
         std::vector<std::tuple<QString, QString, QString, int>>{{"%ÓDŹ%", "Łódź Papier", "\\", 1},
                                                                 {"a!%", "a%", "!", 1},
                                                                 {"a!%", "ab", "!", 0},
                                                                 {"a!%", "a!b", "\\", 1},
                                                                 {"_b", "ab", "\\", 1},
                                                                 {"_b", "abb", "\\", 0},
                                                                 {"%ŁÓDŹ", "x łódź", "\\", 1}})
        db.Exec("INSERT INTO p VALUES (?, ?, ?, ?)", {pat, txt, esc, expected});
    EXPECT_EQ(
        db.Scalar("SELECT count(*) FROM p WHERE (txt LIKE pat ESCAPE esc) <> expected").toInt(), 0);
    // A bound pattern over many rows, ASCII and not.
    EXPECT_EQ(db.Scalar("SELECT count(*) FROM \"data.\" WHERE VENDOR LIKE ? ESCAPE '\\'", {"%ód%"})
                  .toInt(),
              2);
    // Without ESCAPE, SQLite calls the two-argument form of its like function, which is registered
    // separately from the three-argument form used above. Both forms need the Unicode matching.
    EXPECT_EQ(db.Scalar("SELECT count(*) FROM \"data.\" WHERE VENDOR LIKE ?", {"avery"}).toInt(),
              2);
}

TEST_F(DbFixture, MovesInInsertionOrderWithRecordNumbers)
{
    // The table was created as "data.", so opening it also checks that table names ignore case.
    TDbTable t(db, "DATA.");
    t.Open();
    EXPECT_EQ(t.RecordCount(), 7);
    EXPECT_EQ(t.RecNo(), 1);
    EXPECT_TRUE(t.Bof());
    EXPECT_EQ(t.FieldByName("vendor").toString(), "Avery");
    t.Next();
    EXPECT_EQ(t.RecNo(), 2);
    EXPECT_FALSE(t.Bof());
    t.Last();
    EXPECT_EQ(t.RecNo(), 7);
    EXPECT_EQ(t.FieldByName("VENDOR").toString(), "Ünïcode");
    // Stepping past the last record sets Eof but leaves the cursor on record 7; the number does
    // not run on to 8. Prior on the first record mirrors this with Bof and record 1.
    t.Next();
    EXPECT_TRUE(t.Eof());
    EXPECT_EQ(t.RecNo(), 7);
    t.SetRecNo(3);
    EXPECT_EQ(t.FieldByName("LocName").toString(), "100% cotton");
    // Locating a row by its id; an id the view lacks keeps the current record.
    const int64_t third = t.RowId();
    t.First();
    EXPECT_TRUE(t.Locate(third));
    EXPECT_EQ(t.RecNo(), 3);
    EXPECT_FALSE(t.Locate(-5));
    EXPECT_EQ(t.RecNo(), 3);
    t.First();
    t.Prior();
    EXPECT_TRUE(t.Bof());
    EXPECT_EQ(t.RecNo(), 1);
    EXPECT_EQ(t.FindField("nope"), -1);
    EXPECT_THROW(t.FieldByName("nope"), EDbError);
    // Ordered by a field's folded code points, ties in insertion order.
    t.SetOrderField("vendor");
    // Folded code points decide, not a language's alphabet: ü (U+00FC) comes before ł (U+0142),
    // and both follow the ASCII letters. Avery and AVERY fold to the same text, so they keep their
    // insertion order.
    EXPECT_EQ(Column(t, "VENDOR"), (QStringList{"Avery", "AVERY", "O'Brien", "Zweckform", "Ünïcode",
                                                "łódź", "Łódź Papier"}));
    // An empty view.
    t.SetOrderField(QString());
    t.SetFiltered(true);
    t.SetFilter(TDbFilter().Equals("VENDOR", "none"));
    // An empty view is at both ends at once, which makes a First/Eof loop stop before its body.
    // Reading a field gives null, whereas Edit throws because there is no record to change.
    EXPECT_TRUE(t.IsEmpty());
    EXPECT_EQ(t.RecNo(), 0);
    EXPECT_TRUE(t.Bof() && t.Eof());
    EXPECT_TRUE(t.FieldByName("VENDOR").isNull());
    EXPECT_THROW(t.Edit(), EDbError);
}

TEST_F(DbFixture, EditsPostCancelAndTellTheBinder)
{
    TDbTable t(db, "data.");
    t.Open();
    int records = 0, states = 0;
    std::vector<int> fields;
    t.OnRecordChanged = [&](TDbTable*) { ++records; };
    t.OnStateChanged = [&](TDbTable*) { ++states; };
    t.OnFieldChanged = [&](TDbTable*, int32_t f) { fields.push_back(f); };

    // The refused write must not reach OnFieldChanged either: the list checked further down has no
    // entry for it.
    EXPECT_THROW(t.SetFieldByName("VENDOR", "x"), EDbError); // browse, no auto-edit
    t.Edit();
    EXPECT_EQ(t.State(), dsEdit);
    t.SetFieldByName("vendor", "Edited");
    EXPECT_EQ(t.FieldByName("VENDOR").toString(), "Edited");
    t.Cancel();
    EXPECT_EQ(t.FieldByName("VENDOR").toString(), "Avery");

    t.SetAutoEdit(true);
    t.SetFieldByName("NUM", 42);
    EXPECT_EQ(t.State(), dsEdit);
    // Moving posts the pending edit.
    t.Next();
    EXPECT_EQ(t.State(), dsBrowse);
    // Reads through the connection and not the cursor, so it proves that the move wrote the value
    // to the table.
    EXPECT_EQ(db.Scalar("SELECT NUM FROM \"data.\" WHERE VENDOR='Avery'").toInt(), 42);

    t.Insert();
    EXPECT_EQ(t.State(), dsInsert);
    t.SetFieldByName("VENDOR", "New");
    t.Post();
    EXPECT_EQ(t.RecordCount(), 8);
    // The view is in insertion order, so the posted record takes the last place, 8, and becomes
    // the current one.
    EXPECT_EQ(t.RecNo(), 8);
    EXPECT_EQ(t.FieldByName("VENDOR").toString(), "New");
    EXPECT_TRUE(t.FieldByName("LOCNAME").isNull()); // unset fields stay empty

    t.Insert();
    t.Cancel();
    EXPECT_EQ(t.RecordCount(), 8);

    t.SetRecNo(2);
    t.Delete();
    EXPECT_EQ(t.RecordCount(), 7);
    // Deleting record 2 (O'Brien) moves the cursor to the record that followed it, which now has
    // number 2.
    EXPECT_EQ(t.FieldByName("VENDOR").toString(), "łódź");
    EXPECT_EQ(db.Scalar("SELECT count(*) FROM \"data.\"").toInt(), 7);

    // The callback receives the field's index in the table: VENDOR is 0 and NUM is 2. The entries
    // come from "Edited", 42 and "New".
    EXPECT_EQ(fields, (std::vector<int>{0, 2, 0}));
    // Only lower bounds are checked, so extra notifications are allowed. The steps above change
    // the state eight times, from the first Edit to the cancelled Insert.
    EXPECT_GE(states, 6);
    EXPECT_GE(records, 4);

    // A record deleted behind the cursor's back takes no change: Post raises and the edit
    // stays open to be cancelled.
    t.First();
    t.Edit();
    t.SetFieldByName("NUM", 7);
    db.Exec("DELETE FROM \"data.\" WHERE VENDOR = 'Avery'");
    // An UPDATE that matches no row is not an error in SQLite, so Post has to notice by itself
    // that nothing was changed.
    EXPECT_THROW(t.Post(), EDbError);
    EXPECT_EQ(t.State(), dsEdit);
    t.Cancel();
    EXPECT_EQ(t.State(), dsBrowse);
}

TEST_F(DbFixture, CopiesTheFieldsBothTablesHave)
{
    db.Exec("CREATE TABLE other (locname TEXT, EXTRA TEXT, vendor TEXT)");
    TDbTable source(db, "data.");
    TDbTable dest(db, "other");
    source.Open();
    dest.Open();
    source.SetRecNo(2);
    EXPECT_THROW(CopyRecordFields(source, dest), EDbError); // not inserting
    dest.Insert();
    dest.SetFieldByName("EXTRA", "kept");
    // The tables list their shared columns in a different order and letter case, so fields must be
    // paired by name; by position, LOCNAME would receive the vendor. NUM has no partner and is
    // skipped, and EXTRA, set beforehand, shows that unmatched fields of the destination are left
    // alone.
    CopyRecordFields(source, dest);
    dest.Post();
    EXPECT_EQ(dest.FieldByName("VENDOR").toString(), "O'Brien");
    EXPECT_EQ(dest.FieldByName("LOCNAME").toString(), "A4 10");
    EXPECT_EQ(dest.FieldByName("EXTRA").toString(), "kept");
}

// A prepared statement binds texts as UTF-8 from buffers it reuses from run to run: every text
// comes back as it went in (letters beyond Latin-1, a character outside the basic plane, a
// long text followed by a short one in the same place), a null string is NULL, an empty view
// an empty text, and a place the statement lacks is SQLite's error.
TEST_F(DbFixture, StatementsBindTextsAsTheyAre)
{
    db.Exec("CREATE TABLE bound (A TEXT, B TEXT)");
    // Each ż takes two bytes in UTF-8, so this text is 603 bytes long. The next row binds four
    // letters in the same place, where a stale length or leftover bytes would show up.
    const QString longText = QString(300, u'ż') + QStringLiteral("end");
    const QString emoji = QString::fromUtf8("Zdjęcie ð· ok");
    struct Case
    {
        QString a, b;
    };
    const Case rows[] = {{longText, emoji},
                         {QStringLiteral("Łódź"), QStringLiteral("x")},
                         {QString(), QStringLiteral("żółw")},
                         {QStringLiteral("ab"), QString()}};
    {
        TDbStatement insert(db, QStringLiteral("INSERT INTO bound (A, B) VALUES (?, ?)"));
        for (const Case& r : rows) {
            insert.BindText(1, r.a);
            // An empty view that is not null stands in for a null b, so column B holds a text in
            // every row. Column A takes the QString itself, and its null in the third row becomes
            // NULL.
            if (r.b.isNull())
                insert.BindText(2, QStringView(u""));
            else
                insert.BindText(2, QStringView(r.b));
            insert.Run();
        }
        // SQLite numbers parameters from 1 and the statement has two, so 3 is the first index out
        // of range.
        EXPECT_THROW(insert.BindText(3, QStringView(u"no place")), EDbError);
    }
    QSqlQuery q = db.Exec("SELECT A, B, A IS NULL, B IS NULL, length(A) FROM bound ORDER BY rowid");
    for (const Case& r : rows) {
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toString(), r.a);
        // QString treats null and empty as equal, so the comparison of the texts cannot tell NULL
        // from ''. The IS NULL columns can.
        EXPECT_EQ(q.value(2).toBool(), r.a.isNull());
        EXPECT_EQ(q.value(1).toString(), r.b.isNull() ? QString() : r.b);
        EXPECT_FALSE(q.value(3).toBool()) << "an empty view is an empty text";
        if (!r.a.isNull()) {
            // SQLite's length counts code points, while QString::size counts UTF-16 units; the two
            // differ for characters outside the basic plane. The first row gives 303.
            EXPECT_EQ(q.value(4).toInt(), int(r.a.toUcs4().size()));
        }
    }
    EXPECT_FALSE(q.next());
}

TEST_F(DbFixture, TransactionsRollBackUnlessCommitted)
{
    {
        TDbTransaction tx(db);
        db.Exec("DELETE FROM \"data.\"");
        // The same connection sees its own uncommitted delete. Leaving the block without Commit
        // destroys tx and brings the seven rows back.
        EXPECT_EQ(db.Scalar("SELECT count(*) FROM \"data.\"").toInt(), 0);
    }
    EXPECT_EQ(db.Scalar("SELECT count(*) FROM \"data.\"").toInt(), 7);
    {
        TDbTransaction tx(db);
        db.Exec("DELETE FROM \"data.\" WHERE VENDOR = ?", {"Avery"});
        tx.Commit();
    }
    // Plain = compares case exactly here, unlike the filters, so AVERY survives and one row is
    // gone.
    EXPECT_EQ(db.Scalar("SELECT count(*) FROM \"data.\"").toInt(), 6);
    EXPECT_TRUE(db.TableExists("DATA."));
    EXPECT_FALSE(db.TableExists("update"));
}

// The collation's own decoding gives the sign of Qt's comparison of the decoded texts, for
// texts that differ anywhere in a character, mixed scripts, and ill-formed UTF-8.
TEST(DbCollation, ComparesAsQtComparesWithoutCase)
{
    const QStringList pieces = {"a", "A", "z", "ł", "Ł", "ó", "Ó", "ß", "ẞ", "Σ", "ς", "σ",
                                "Ж", "ж", "€", "😀", "ǅ", "ǆ", "K", "k", "İ", "i", "_", " "};
    // The standard fixes the output of mt19937 for a given seed, so a failure repeats on every
    // run. Taking remainders keeps that, whereas the standard distributions may differ between
    // libraries.
    std::mt19937 rng(17);
    std::vector<QByteArray> texts;
    for (int i = 0; i < 600; ++i) {
        QString s;
        const int n = int(rng() % 5);
        for (int j = 0; j < n; ++j)
            s += pieces[int(rng() % uint32_t(pieces.size()))];
        texts.push_back(s.toUtf8());
    }
    // Ill-formed: a lone lead byte, a stray continuation, an overlong, a cut character.
    for (const char* bad : {"a\xC3", "a\xC3z", "\x80" "a", "\xC0\xAF", "\xE2\x82", "\xF0\x9F\x98",
                            "\xED\xA0\x80", "\xEF\xBF\xBE", "a\xC3\xA9", "a\xC3\x89"})
        texts.push_back(QByteArray(bad));
    const auto sign = [](int v) { return (v > 0) - (v < 0); };
    int checked = 0;
    for (size_t i = 0; i < texts.size(); ++i)
        for (size_t j = 0; j < texts.size(); j += 7) {
            const QByteArray& a = texts[i];
            const QByteArray& b = texts[j];
            // The fromUtf8 calls put replacement characters in place of ill-formed bytes, so
            // CompareUtf8NoCase has to order such bytes as if it had made the same replacements.
            const int want = sign(QString::compare(QString::fromUtf8(a), QString::fromUtf8(b),
                                                   Qt::CaseInsensitive));
            ASSERT_EQ(sign(CompareUtf8NoCase(a.constData(), int(a.size()), b.constData(),
                                             int(b.size()))),
                      want)
                << a.toHex().toStdString() << " vs " << b.toHex().toStdString();
            ++checked;
        }
    // Guards against loops that check too little: 610 texts against every seventh one (88) make
    // 53680 comparisons.
    EXPECT_GT(checked, 50000);
}

// The collation orders like Qt's case-insensitive comparison, also where its ASCII shortcut
// meets non-ASCII text, so that a prefix range finds exactly the texts with that prefix.
TEST(DbCollation, OrdersAsCaseFoldedTextAndFindsPrefixes)
{
    QTemporaryDir dir;
    TDbConnection db;
    db.Open(dir.filePath("c.EDB"));
    db.Exec("CREATE TABLE t (v TEXT)");
    // Letters are picked as single UTF-16 units, which works while all of them lie in the basic
    // plane. A character outside it would be cut into lone surrogates.
    const QString letters = QString::fromUtf8("aAbBzZ_%'ł Łó Ó ü Ü ß ẞ K 1~");
    std::mt19937 rng(5);
    QStringList values;
    for (int i = 0; i < 400; ++i) {
        QString s;
        const int n = int(rng() % 6);
        for (int j = 0; j < n; ++j)
            s += letters.at(int(rng() % uint32_t(letters.size())));
        values << s;
        db.Exec("INSERT INTO t (v) VALUES (?)", {s});
    }
    QStringList sorted;
    // The rowid settles ties in insertion order, as stable_sort does for the expected list.
    // Without both, texts equal but for case, such as "a" and "A", could come out in different
    // orders.
    QSqlQuery q = db.Exec("SELECT v FROM t ORDER BY v COLLATE UNOCASE, rowid");
    while (q.next())
        sorted << q.value(0).toString();
    QStringList expected = values;
    std::stable_sort(expected.begin(), expected.end(), [](const QString& a, const QString& b) {
        return QString::compare(a, b, Qt::CaseInsensitive) < 0;
    });
    EXPECT_EQ(sorted, expected);
    TDbTable t(db, "t");
    t.Open();
    t.SetFiltered(true);
    for (const char* prefix : {"a", "AB", "ł", "ÓŁ", "z_", "'"}) {
        const QString p = QString::fromUtf8(prefix);
        t.SetFilter(TDbFilter().Prefix("v", p));
        int n = 0;
        // Counts the matches by testing each value directly, as an independent check on the
        // filter's result.
        for (const QString& v : values)
            n += v.startsWith(p, Qt::CaseInsensitive);
        EXPECT_EQ(t.RecordCount(), n) << prefix;
    }
}

TEST(DbConnectionFiles, GarbageAndTruncatedFilesAreNoDatabase)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("bad.EDB");
    // The second content is a valid 16-byte signature followed by 84 bytes of 0xFF, exactly the
    // 100 bytes of an SQLite header. The explicit size 16 keeps the closing zero byte, at which a
    // plain C string would end.
    for (const QByteArray& bytes : {QByteArray("not a database at all, just text\n").repeated(200),
                                    QByteArray("SQLite format 3\0", 16) + QByteArray(84, '\xff')}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        f.close();
        TDbConnection db;
        // SQLite itself opens a file without reading it, so Open has to touch the content to find
        // out that it is no database. After the throw the object must not count as connected.
        EXPECT_THROW(db.Open(path), EDbError);
        EXPECT_FALSE(db.Connected());
    }
}

} // namespace

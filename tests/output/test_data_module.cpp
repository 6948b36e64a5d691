// The sheet-format and contact databases in a temporary data folder: the seed checked
// against the shipped card-sheets list, the update merge (new maker once, known maker
// skipped, a layout that exists already not added again, an injected failure rolled back
// with the file kept, a garbage update set aside), a database of before the unique layout
// names migrated without losing a row, missing or damaged databases made anew, and a
// database that is busy or closed to the user kept as it is, never taken for damaged.
#include "output/DataModule.h"
#include "output/DataSchema.h"
#include "output/FormatSeed.h"
#include "output/SheetFormatRow.h"

#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <stdexcept>

using namespace plakora;

namespace {

const QString SeedFile = QStringLiteral(PLAKORA_SOURCE_CONTENT_DIR "/data/card-sheets.csv");

// A plain reading of the CSV for the comparison: fields split at commas outside quotes.
std::vector<std::map<QString, QString>> CsvRows()
{
    QFile f(SeedFile);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
    const auto split = [](const QString& line) {
        QStringList out{QString()};
        bool quoted = false;
        for (QChar c : line) {
            if (c == u'"')
                quoted = !quoted;
            else if (c == u',' && !quoted)
                out << QString();
            else if (c != u'\r')
                out.last() += c;
        }
        return out;
    };
    const QStringList header = split(lines.first());
    std::vector<std::map<QString, QString>> rows;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QStringList v = split(lines[i]);
        std::map<QString, QString> row;
        for (qsizetype c = 0; c < header.size(); ++c)
            row[header[c]] = v.value(c);
        rows.push_back(row);
    }
    return rows;
}

int Count(TDbConnection& c, const char* table)
{
    return c.Scalar(QStringLiteral("SELECT count(*) FROM %1").arg(TDbConnection::Quote(table)))
        .toInt();
}

class DataModule : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString DataDir() const { return dir.filePath("data"); }
    // An update database with one maker and a layout for it, named by Marker.
    void MakeUpdate(const QString& Name, const QString& Vendor, const QString& Marker,
                    int Layouts = 1)
    {
        QDir().mkpath(DataDir());
        TDbConnection u;
        u.Open(QDir(DataDir()).filePath(Name));
        CreateFormatTables(u);
        CreateUpdateTable(u);
        std::vector<TSheetFormatRow> rows;
        for (int i = 0; i < Layouts; ++i) {
            TSheetFormatRow r = StandardFormatRow();
            r.VENDOR = Vendor;
            r.LOCNAME = QStringLiteral("Fmt %1").arg(i);
            rows.push_back(r);
        }
        WriteFormatRows(u, rows);
        u.Exec("INSERT INTO \"update\" (Vendor) VALUES (?)", {Marker});
    }
    QTemporaryDir dir;
};

TEST_F(DataModule, SeedHoldsEveryUsableCardSheetInDatabaseUnits)
{
    Tdatamod dm;
    const TDataOpenReport report = dm.Open(DataDir(), SeedFile);
    EXPECT_TRUE(report.Warnings.isEmpty()) << report.Warnings.join('\n').toStdString();
    const auto csv = CsvRows();
    ASSERT_EQ(csv.size(), 121u);

    std::map<QString, int> blocks;
    for (const auto& r : csv)
        if (r.at("block") != "0") blocks[r.at("maker") + '/' + r.at("product")]++;
    int usable = 0;
    TDbTable& t = *dm.dbf12;
    t.SetFiltered(true);
    for (const auto& r : csv) {
        const QString key = r.at("maker") + '/' + r.at("product");
        t.SetFilter(TDbFilter().Equals("VENDOR", r.at("maker")).Equals("LOCNAME", r.at("product")));
        if (blocks.count(key)) {
            EXPECT_EQ(t.RecordCount(), 0) << key.toStdString();
            continue;
        }
        ++usable;
        ASSERT_EQ(t.RecordCount(), 1) << key.toStdString();
        TSheetFormatRow row;
        QString error;
        ASSERT_TRUE(ReadSheetFormatRow(t, row, error)) << error.toStdString();
        EXPECT_TRUE(CheckSheetFormatRow(row).isEmpty()) << key.toStdString();
        const auto mm = [&](const char* f) { return r.at(QLatin1String(f)).toDouble(); };
        EXPECT_NEAR(row.DOCW, mm("card_w_mm"), 0.001) << key.toStdString();
        EXPECT_NEAR(row.DOCH, mm("card_h_mm"), 0.001);
        EXPECT_NEAR(row.MLEFT / 36000.0, mm("left_mm"), 0.001);
        EXPECT_NEAR(row.MTOP / 36000.0, mm("top_mm"), 0.001);
        EXPECT_EQ(row.BLEFT, row.MLEFT);
        EXPECT_EQ(row.BTOP, row.MTOP);
        EXPECT_EQ(row.NUMACROSS, r.at("across").toInt());
        EXPECT_EQ(row.NUMDOWN, r.at("down").toInt());
        if (row.NUMACROSS > 1) {
            EXPECT_NEAR(row.DOCW + row.GX / 36000.0, mm("pitch_x_mm"), 0.001) << key.toStdString();
        }
        if (row.NUMDOWN > 1) {
            EXPECT_NEAR(row.DOCH + row.GY / 36000.0, mm("pitch_y_mm"), 0.001) << key.toStdString();
        }
        double w = 0, h = 0;
        ASSERT_TRUE(RowSheetSize(row, w, h));
        EXPECT_NEAR(w, mm("paper_w_mm"), 0.001);
        EXPECT_NEAR(h, mm("paper_h_mm"), 0.001);
        EXPECT_EQ(row.UNITS, r.at("paper") == "US Letter" ? "in" : "mm");
    }
    EXPECT_EQ(usable, 121 - 12);
    EXPECT_EQ(Count(dm.dbase1, "data2"), usable + 1);

    // The built-in fallback and the lists of makers and formats.
    t.SetFilter(TDbFilter().Equals("VENDOR", "Standard").Equals("LOCNAME", "Standard 90x50"));
    ASSERT_EQ(t.RecordCount(), 1);
    EXPECT_EQ(t.FieldByName("DOCW").toDouble(), 90);
    const QStringList vendors = dm.VendorNames();
    EXPECT_EQ(vendors.first(), "Standard");
    EXPECT_EQ(vendors.size(), 1 + dm.dbase1
                                      .Scalar("SELECT count(DISTINCT VENDOR) FROM data2 "
                                              "WHERE VENDOR <> 'Standard'")
                                      .toInt());
    EXPECT_EQ(Count(dm.dbase1, "dataname"), usable + 1);
    EXPECT_FALSE(dm.dbase1.TableExists("update"));
    EXPECT_TRUE(dm.datadane1.TableExists("data."));
    EXPECT_EQ(dm.dbf1->FieldNames(), ContactFieldNames());
}

TEST_F(DataModule, UpdateMergeTable)
{
    {
        Tdatamod dm;
        dm.Open(DataDir(), SeedFile);
    }
    Tdatamod dm;
    dm.Open(DataDir(), SeedFile);
    const int rows0 = Count(dm.dbase1, "data2");
    const int vend0 = Count(dm.dbase1, "datavend");
    dm.Close();

    // A new maker: appended once, the file removed, the maker recorded.
    MakeUpdate("UPDATE.edb", "Nowy Papier", "update-2026-1", 3);
    TDataOpenReport report = dm.Open(DataDir(), SeedFile);
    EXPECT_TRUE(report.Warnings.isEmpty()) << report.Warnings.join('\n').toStdString();
    EXPECT_FALSE(QFile::exists(QDir(DataDir()).filePath("UPDATE.edb")));
    EXPECT_EQ(Count(dm.dbase1, "data2"), rows0 + 3);
    EXPECT_EQ(Count(dm.dbase1, "datavend"), vend0 + 1);
    EXPECT_EQ(dm.VendorNames().last(), "Nowy Papier");
    EXPECT_EQ(dm.dbase1.Scalar("SELECT Vendor FROM \"update\"").toString(), "update-2026-1");
    dm.Close();
    // A second start finds nothing to merge.
    dm.Open(DataDir(), SeedFile);
    EXPECT_EQ(Count(dm.dbase1, "data2"), rows0 + 3);
    dm.Close();

    // The same update again: nothing appended, still removed.
    MakeUpdate("update.EDB", "Nowy Papier", "update-2026-1", 3);
    dm.Open(DataDir(), SeedFile);
    EXPECT_FALSE(QFile::exists(QDir(DataDir()).filePath("update.EDB")));
    EXPECT_EQ(Count(dm.dbase1, "data2"), rows0 + 3);
    dm.Close();

    // Another update with layouts that exist already (names in another case too): the rows
    // there stay the only ones, a new layout of it comes in, the update is recorded.
    MakeUpdate("update.EDB", "Nowy Papier", "update-2026-2", 4);
    {
        TDbConnection u;
        u.Open(QDir(DataDir()).filePath("update.EDB"));
        u.Exec("UPDATE data2 SET LOCNAME = upper(LOCNAME), DOCW = 80 WHERE LOCNAME = 'Fmt 1'");
    }
    dm.Open(DataDir(), SeedFile);
    EXPECT_EQ(Count(dm.dbase1, "data2"), rows0 + 4);
    EXPECT_EQ(dm.dbase1.Scalar("SELECT DOCW FROM data2 WHERE LOCNAME = 'Fmt 1'").toDouble(), 90);
    EXPECT_EQ(Count(dm.dbase1, "update"), 2);
    dm.Close();

    // A failure in the middle leaves everything as it was and the file in place.
    dm.Open(DataDir(), SeedFile);
    const int vend1 = Count(dm.dbase1, "datavend");
    dm.Close();
    for (int step : {1, 3, 5}) {
        MakeUpdate("update.EDB", "Trzeci", QStringLiteral("update-fail-%1").arg(step), 2);
        dm.MergeProbe = [step](int32_t s) {
            if (s == step) throw std::runtime_error("disk full");
        };
        report = dm.Open(DataDir(), SeedFile);
        EXPECT_EQ(report.Warnings.size(), 1) << step;
        EXPECT_TRUE(QFile::exists(QDir(DataDir()).filePath("update.EDB"))) << step;
        EXPECT_EQ(Count(dm.dbase1, "data2"), rows0 + 4) << step;
        EXPECT_EQ(Count(dm.dbase1, "datavend"), vend1) << step;
        EXPECT_EQ(Count(dm.dbase1, "update"), 2) << step;
        dm.Close();
        dm.MergeProbe = nullptr;
        // The next start merges it.
        dm.Open(DataDir(), SeedFile);
        EXPECT_FALSE(QFile::exists(QDir(DataDir()).filePath("update.EDB")));
        EXPECT_EQ(Count(dm.dbase1, "data2"), rows0 + 6) << step;
        dm.dbase1.Exec("DELETE FROM data2 WHERE VENDOR = 'Trzeci'");
        dm.dbase1.Exec("DELETE FROM datavend WHERE VENDOR = 'Trzeci'");
        dm.dbase1.Exec("DELETE FROM \"update\" WHERE Vendor LIKE 'update-fail%'");
        dm.Close();
    }

    // An update file that is no database: set aside, nothing changed.
    QFile bad(QDir(DataDir()).filePath("update.EDB"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write(QByteArray(5000, 'x'));
    bad.close();
    report = dm.Open(DataDir(), SeedFile);
    EXPECT_EQ(report.Warnings.size(), 1);
    EXPECT_FALSE(QFile::exists(QDir(DataDir()).filePath("update.EDB")));
    EXPECT_EQ(QDir(DataDir()).entryList({"update.EDB.damaged-*"}).size(), 1);
    EXPECT_EQ(Count(dm.dbase1, "data2"), rows0 + 4);
}

TEST_F(DataModule, OldDatabaseGetsUniqueLayoutNamesWithoutLosingARow)
{
    // A database as made before: the names indexed but not unique, three rows of one
    // layout's names (in two letter cases, one with no name at all twice), and a layout
    // whose numbered name is taken already.
    QDir().mkpath(DataDir());
    {
        TDbConnection c;
        c.Open(QDir(DataDir()).filePath("data2.EDB"));
        CreateFormatTables(c);
        c.Exec("DROP INDEX data2_layout");
        c.Exec("CREATE INDEX data2_names ON data2 (VENDOR, LOCNAME, NAME)");
        c.Exec("PRAGMA user_version = 1");
        TSheetFormatRow r = StandardFormatRow();
        std::vector<TSheetFormatRow> rows;
        for (const char* name : {"A4 2x5", "a4 2X5", "A4 2x5", "A4 2x5 (2)", ""}) {
            r.NAME = QString::fromUtf8(name);
            rows.push_back(r);
        }
        WriteFormatRows(c, rows);
        c.Exec("INSERT INTO data2 (VENDOR, LOCNAME, NAME, DOCW, DOCH) "
               "VALUES ('Standard', 'Standard 90x50', NULL, 90, 50)");
    }
    Tdatamod dm;
    const TDataOpenReport report = dm.Open(DataDir(), SeedFile);
    const QString notes = report.Notes.join(u'\n');
    EXPECT_TRUE(notes.contains("3 sheet layouts")) << notes.toStdString();
    QStringList names;
    QSqlQuery q = dm.dbase1.Exec("SELECT coalesce(NAME, '') FROM data2 ORDER BY rowid");
    while (q.next())
        names << q.value(0).toString();
    EXPECT_EQ(names, QStringList({"A4 2x5", "a4 2X5 (3)", "A4 2x5 (4)", "A4 2x5 (2)", "", " (2)"}));
    EXPECT_EQ(dm.dbase1.Scalar("PRAGMA user_version").toInt(), SchemaVersion);
    // From now on a second row of the same names is refused.
    EXPECT_THROW(dm.dbase1.Exec("INSERT INTO data2 (VENDOR, LOCNAME, NAME) VALUES "
                                "('STANDARD', 'standard 90x50', 'a4 2x5')"),
                 EDbError);
    dm.Close();
    // Opening again changes nothing.
    EXPECT_TRUE(dm.Open(DataDir(), SeedFile).Notes.isEmpty());
    EXPECT_EQ(Count(dm.dbase1, "data2"), 6);
}

TEST_F(DataModule, MissingOrDamagedDatabasesAreMadeAnewAndKept)
{
    Tdatamod dm;
    TDataOpenReport report = dm.Open(DataDir(), dir.filePath("no-seed.csv"));
    EXPECT_TRUE(report.Warnings.isEmpty());
    EXPECT_EQ(report.Notes.size(), 2);
    // Without the shipped list the built-in format is still there.
    EXPECT_EQ(Count(dm.dbase1, "data2"), 1);
    dm.dbf1->Insert();
    dm.dbf1->SetFieldByName("company", "Kowalski & Syn");
    dm.dbf1->Post();
    dm.Close();

    for (const char* file : {"data2.EDB", "data.EDB"}) {
        QFile f(QDir(DataDir()).filePath(file));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.seek(0);
        f.write(QByteArray(200, '\x5a'));
        f.close();
    }
    report = dm.Open(DataDir(), SeedFile);
    ASSERT_EQ(report.Warnings.size(), 2) << report.Notes.join('\n').toStdString();
    EXPECT_GT(Count(dm.dbase1, "data2"), 100);
    EXPECT_EQ(Count(dm.datadane1, "data."), 0);
    const QDir d(DataDir());
    EXPECT_EQ(d.entryList({"data2.EDB.damaged-*"}).size(), 1);
    EXPECT_EQ(d.entryList({"data.EDB.damaged-*"}).size(), 1);
}

TEST_F(DataModule, ABusyOrClosedDatabaseIsKeptNotDeclaredDamaged)
{
    // A first start makes both files, for the user alone, and one contact goes in.
    {
        Tdatamod dm;
        dm.Open(DataDir(), SeedFile);
        EXPECT_TRUE(dm.ContactsWritable());
        dm.dbf1->Insert();
        dm.dbf1->SetFieldByName("company", "Nowak");
        dm.dbf1->Post();
        dm.Close();
    }
    const QDir d(DataDir());
    const QString contacts = d.filePath("data.EDB");
    const QString formats = d.filePath("data2.EDB");
    for (const QString& f : {contacts, formats}) {
        struct stat st{};
        ASSERT_EQ(stat(QFile::encodeName(f).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u) << f.toStdString();
    }
    const QByteArray before = [&] {
        QFile f(contacts);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll();
    }();
    const auto asideFiles = [&] { return d.entryList({"*.damaged-*"}); };

    // Another program holds the contact database exclusively: the start waits, then runs
    // with an empty stand-in that takes no changes, says so, and leaves the file alone.
    {
        TDbConnection other;
        other.Open(contacts);
        other.Exec("BEGIN EXCLUSIVE");
        Tdatamod dm;
        const TDataOpenReport report = dm.Open(DataDir(), SeedFile);
        ASSERT_EQ(report.Warnings.size(), 1) << report.Notes.join('\n').toStdString();
        EXPECT_TRUE(report.Warnings[0].contains("cannot be used now"))
            << report.Warnings[0].toStdString();
        EXPECT_TRUE(report.Warnings[0].contains("locked")) << report.Warnings[0].toStdString();
        EXPECT_FALSE(dm.ContactsWritable());
        EXPECT_TRUE(dm.FormatsWritable());
        ASSERT_TRUE(dm.dbf1 && dm.dbf1->Active());
        EXPECT_EQ(dm.dbf1->RecordCount(), 0);
        EXPECT_THROW(dm.datadane1.Exec("INSERT INTO \"data.\" (COMPANY) VALUES ('x')"), EDbError);
        EXPECT_GT(Count(dm.dbase1, "data2"), 100);
        dm.Close();
        other.Exec("ROLLBACK");
    }
    EXPECT_TRUE(asideFiles().isEmpty());
    {
        QFile f(contacts);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), before);
    }

    // A file the user may not open at all is closed to us, not damaged (the superuser opens
    // everything, so this case needs an ordinary user).
    if (geteuid() != 0) {
        QFile::setPermissions(contacts, QFileDevice::Permissions());
        Tdatamod dm;
        const TDataOpenReport report = dm.Open(DataDir(), SeedFile);
        ASSERT_EQ(report.Warnings.size(), 1);
        EXPECT_TRUE(report.Warnings[0].contains("cannot be used now"))
            << report.Warnings[0].toStdString();
        EXPECT_FALSE(dm.ContactsWritable());
        dm.Close();
        QFile::setPermissions(contacts, QFile::ReadOwner | QFile::WriteOwner);
        EXPECT_TRUE(asideFiles().isEmpty());
        // A file that takes no writes is read, and the user told that changes are not kept.
        QFile::setPermissions(contacts, QFile::ReadOwner);
        const TDataOpenReport ro = dm.Open(DataDir(), SeedFile);
        EXPECT_TRUE(asideFiles().isEmpty());
        ASSERT_EQ(ro.Warnings.size(), 1);
        EXPECT_TRUE(ro.Warnings[0].contains("reading only")) << ro.Warnings[0].toStdString();
        EXPECT_FALSE(dm.ContactsWritable());
        EXPECT_EQ(dm.dbf1->RecordCount(), 1);
        dm.Close();
        QFile::setPermissions(contacts, QFile::ReadOwner | QFile::WriteOwner);
    }

    // Free again, the next start finds the contact that was there all along.
    {
        Tdatamod dm;
        const TDataOpenReport report = dm.Open(DataDir(), SeedFile);
        EXPECT_TRUE(report.Warnings.isEmpty()) << report.Warnings.join('\n').toStdString();
        EXPECT_TRUE(dm.ContactsWritable());
        EXPECT_EQ(dm.dbf1->RecordCount(), 1);
        EXPECT_EQ(dm.dbf1->FieldByName("COMPANY").toString(), "Nowak");
    }
    // Only a file that is no database is damage.
    {
        QFile f(contacts);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4096, 'x'));
    }
    Tdatamod dm;
    const TDataOpenReport report = dm.Open(DataDir(), SeedFile);
    ASSERT_EQ(report.Warnings.size(), 1);
    EXPECT_TRUE(report.Warnings[0].contains("It was kept as")) << report.Warnings[0].toStdString();
    EXPECT_EQ(d.entryList({"data.EDB.damaged-*"}).size(), 1);
    EXPECT_TRUE(dm.ContactsWritable());
}

} // namespace

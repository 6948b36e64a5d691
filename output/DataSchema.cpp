// Tables and indexes of the two databases.
#include "DataSchema.h"

#include "platform/db/DbConnection.h"
#include "platform/db/DbUnicode.h"

#include <QSqlQuery>

#include <vector>

namespace plakora {

namespace {

// Builds the tables and indexes of the sheet-format and contact databases and brings existing
// files up to the current schema. Two constant lists hold the column names; both the CREATE TABLE
// texts and the public name lists are made from them, so the two stay in step. The create
// functions are for a database that lacks these tables, as they have no IF NOT EXISTS, and they
// leave the version mark and the unique layout index behind. The migrate functions look for
// exactly those two traces, so a second run, or a run on a freshly created database, changes
// nothing.
struct TField
{
    const char* Name;
    const char* Type;
};

// The order here is the column order of "data2", and the names and types go into the SQL unquoted,
// so an entry must be a plain identifier. A field added here reaches new databases only: the
// migration below adds no columns to an existing table.
const TField kFormatFields[] = {
    {"VENDOR", "TEXT"},     {"LOCNAME", "TEXT"},      {"NAME", "TEXT"},
    {"DOCW", "REAL"},       {"DOCH", "REAL"},         {"MLEFT", "INTEGER"},
    {"MTOP", "INTEGER"},    {"BLEFT", "INTEGER"},     {"BTOP", "INTEGER"},
    {"GX", "INTEGER"},      {"GY", "INTEGER"},        {"NUMACROSS", "INTEGER"},
    {"NUMDOWN", "INTEGER"}, {"LANDSCAPE", "INTEGER"}, {"UNITS", "TEXT"},
    {"PAPER", "TEXT"},      {"CUT", "INTEGER"},       {"HEIGHT3", "REAL"},
    {"WIDTH4", "REAL"},     {"LAYOUTGROU", "TEXT"},   {"CUTTYPE1", "INTEGER"},
};

// These columns are all created as TEXT. IDENTYFIKA before them and the three memo fields after
// them are written out separately in ContactFieldNames and in CreateContactTable, so a change to
// those must be made in both places.
const char* const kContactText[] = {"COMPANY", "CITY",  "STREET", "TELEC", "EMAILC", "WWW",
                                    "INFO",    "NAME",  "POSI",   "TELEO", "TELEM",  "EMAILO",
                                    "INFO1",   "INFO2", "INFO3",  "INFO4", "INFO5",  "INFO6",
                                    "INFO7",   "INFO8", "INFO9"};

// The leading blank lets the result follow a column name or a "?" directly, as in "VENDOR%1".
// Indexes and the duplicate search must use the same collation, or the search would miss rows that
// the unique index then refuses.
QString Collate()
{
    return QStringLiteral(" COLLATE ") + QLatin1String(UnicodeNoCase);
}

// One layout per maker, format and layout name.
void CreateLayoutIndex(TDbConnection& C)
{
    C.Exec(QStringLiteral("CREATE UNIQUE INDEX data2_layout ON data2 (VENDOR%1, LOCNAME%1, "
                          "NAME%1)")
               .arg(Collate()));
}

} // namespace

const QStringList& FormatFieldNames()
{
    // Built on the first call and kept for the rest of the run, so callers may hold the reference.
    static const QStringList names = [] {
        QStringList l;
        for (const TField& f : kFormatFields)
            l << QLatin1String(f.Name);
        return l;
    }();
    return names;
}

const QStringList& ContactTextFieldNames()
{
    static const QStringList names = [] {
        QStringList l;
        for (const char* f : kContactText)
            l << QLatin1String(f);
        return l;
    }();
    return names;
}

const QStringList& ContactFieldNames()
{
    static const QStringList names = [] {
        QStringList l{QStringLiteral("IDENTYFIKA")};
        l << ContactTextFieldNames();
        l << QStringLiteral("MEMO1") << QStringLiteral("MEMO2") << QStringLiteral("MEMO3");
        return l;
    }();
    return names;
}

void CreateFormatTables(TDbConnection& C)
{
    QStringList fields;
    for (const TField& f : kFormatFields)
        fields << QLatin1String(f.Name) + u' ' + QLatin1String(f.Type);
    C.Exec(QStringLiteral("CREATE TABLE data2 (%1)").arg(fields.join(u',')));
    CreateLayoutIndex(C);
    C.Exec(QStringLiteral("CREATE INDEX data2_locname ON data2 (LOCNAME%1)").arg(Collate()));
    C.Exec(QStringLiteral("CREATE TABLE dataname (LOCNAME TEXT, VENDOR TEXT)"));
    // The name needs its quotes because "@" cannot start a plain SQL identifier.
    C.Exec(QStringLiteral("CREATE INDEX \"@@LOCNAME\" ON dataname (LOCNAME%1)").arg(Collate()));
    C.Exec(QStringLiteral("CREATE INDEX dataname_vendor ON dataname (VENDOR%1)").arg(Collate()));
    C.Exec(QStringLiteral("CREATE TABLE datavend (VENDOR TEXT)"));
    C.Exec(QStringLiteral("PRAGMA user_version = %1").arg(SchemaVersion));
}

void CreateUpdateTable(TDbConnection& C, const QString& Schema)
{
    // "update" is an SQL keyword and has to be quoted; the schema is quoted too because it may be
    // the name of an attached database.
    C.Exec(QStringLiteral("CREATE TABLE %1.\"update\" (Vendor TEXT)")
               .arg(TDbConnection::Quote(Schema)));
}

void CreateContactTable(TDbConnection& C)
{
    QStringList fields{QStringLiteral("IDENTYFIKA REAL")};
    for (const char* f : kContactText)
        fields << QLatin1String(f) + QStringLiteral(" TEXT");
    fields << QStringLiteral("MEMO1 TEXT") << QStringLiteral("MEMO2 TEXT")
           << QStringLiteral("MEMO3 TEXT");
    // The dot is part of the table's name. Without the quotes SQLite would read "data" as a schema
    // and expect a table name after it.
    C.Exec(QStringLiteral("CREATE TABLE \"data.\" (%1)").arg(fields.join(u',')));
    for (const char* f : {"COMPANY", "NAME", "CITY"})
        C.Exec(QStringLiteral("CREATE INDEX \"data_%1\" ON \"data.\" (%1%2)")
                   .arg(QLatin1String(f), Collate()));
    C.Exec(QStringLiteral("PRAGMA user_version = %1").arg(SchemaVersion));
}

// The missing index data2_layout, not the version number, decides whether rows are renamed.
// Renames, the removal of the old index and the new unique index share one transaction, with the
// commit last.
int32_t MigrateFormatTables(TDbConnection& C)
{
    int32_t renamed = 0;
    if (C.Scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'index' AND "
                                "name = 'data2_layout'"))
            .toInt() == 0) {
        TDbTransaction tx(C);
        // A NULL name counts as an empty one here. Rows with a NULL maker or format never match,
        // which suits the unique index, since SQLite treats NULLs in it as distinct.
        const QString same = QStringLiteral("b.VENDOR = a.VENDOR%1 AND b.LOCNAME = a.LOCNAME%1 AND "
                                            "coalesce(b.NAME, '') = coalesce(a.NAME, '')%1")
                                 .arg(Collate());
        // The ids are collected before any row changes, so the renames cannot disturb the search.
        // The row with the lowest rowid of each group is not listed and keeps its name.
        const std::vector<int64_t> later = C.IntegerColumn(
            QStringLiteral("SELECT a.rowid FROM data2 a WHERE EXISTS (SELECT 1 FROM data2 b "
                           "WHERE b.rowid < a.rowid AND %1) ORDER BY a.rowid")
                .arg(same));
        for (int64_t id : later) {
            QSqlQuery q =
                C.Exec(QStringLiteral("SELECT VENDOR, LOCNAME, coalesce(NAME, '') FROM data2 WHERE "
                                      "rowid = ?"),
                       {qlonglong(id)});
            if (!q.next()) continue;
            const QVariant vendor = q.value(0), format = q.value(1);
            const QString name = q.value(2).toString();
            // Counts up until a name is free. With "A4" in rows 1, 5 and 9 of one maker and
            // format, row 5 becomes "A4 (2)"; for row 9 that name is now taken, so it becomes "A4
            // (3)".
            for (int32_t k = 2;; ++k) {
                const QString candidate = QStringLiteral("%1 (%2)").arg(name).arg(k);
                const bool taken =
                    C.Scalar(QStringLiteral("SELECT count(*) FROM data2 WHERE VENDOR = ?%1 AND "
                                            "LOCNAME = ?%1 AND coalesce(NAME, '') = ?%1")
                                 .arg(Collate()),
                             {vendor, format, candidate})
                        .toInt() > 0;
                if (taken) continue;
                C.Exec(QStringLiteral("UPDATE data2 SET NAME = ? WHERE rowid = ?"),
                       {candidate, qlonglong(id)});
                ++renamed;
                break;
            }
        }
        C.Exec(QStringLiteral("DROP INDEX IF EXISTS data2_names"));
        // Must come after the renames: SQLite refuses a unique index while duplicates remain.
        CreateLayoutIndex(C);
        tx.Commit();
    }
    // Only an older mark is raised; a file marked with a higher version keeps its number.
    if (C.Scalar(QStringLiteral("PRAGMA user_version")).toInt() < SchemaVersion)
        C.Exec(QStringLiteral("PRAGMA user_version = %1").arg(SchemaVersion));
    return renamed;
}

void MigrateContactTable(TDbConnection& C)
{
    // Older files declared 100-character texts; SQLite keeps texts of any length, so the
    // widening is only the version mark.
    if (C.Scalar(QStringLiteral("PRAGMA user_version")).toInt() < SchemaVersion)
        C.Exec(QStringLiteral("PRAGMA user_version = %1").arg(SchemaVersion));
}

} // namespace plakora

// Tables and indexes of the two databases.
#include "DataSchema.h"

#include "platform/db/DbConnection.h"
#include "platform/db/DbUnicode.h"

namespace plakora {

namespace {

struct TField
{
    const char* Name;
    const char* Type;
};

const TField kFormatFields[] = {
    {"VENDOR", "TEXT"},     {"LOCNAME", "TEXT"},      {"NAME", "TEXT"},
    {"DOCW", "REAL"},       {"DOCH", "REAL"},         {"MLEFT", "INTEGER"},
    {"MTOP", "INTEGER"},    {"BLEFT", "INTEGER"},     {"BTOP", "INTEGER"},
    {"GX", "INTEGER"},      {"GY", "INTEGER"},        {"NUMACROSS", "INTEGER"},
    {"NUMDOWN", "INTEGER"}, {"LANDSCAPE", "INTEGER"}, {"UNITS", "TEXT"},
    {"PAPER", "TEXT"},      {"CUT", "INTEGER"},       {"HEIGHT3", "REAL"},
    {"WIDTH4", "REAL"},     {"LAYOUTGROU", "TEXT"},   {"CUTTYPE1", "INTEGER"},
};

const char* const kContactText[] = {"COMPANY", "CITY",  "STREET", "TELEC", "EMAILC", "WWW",
                                    "INFO",    "NAME",  "POSI",   "TELEO", "TELEM",  "EMAILO",
                                    "INFO1",   "INFO2", "INFO3",  "INFO4", "INFO5",  "INFO6",
                                    "INFO7",   "INFO8", "INFO9"};

QString Collate()
{
    return QStringLiteral(" COLLATE ") + QLatin1String(UnicodeNoCase);
}

} // namespace

const QStringList& FormatFieldNames()
{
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
    C.Exec(QStringLiteral("CREATE INDEX data2_names ON data2 (VENDOR%1, LOCNAME%1, NAME%1)")
               .arg(Collate()));
    C.Exec(QStringLiteral("CREATE INDEX data2_locname ON data2 (LOCNAME%1)").arg(Collate()));
    C.Exec(QStringLiteral("CREATE TABLE dataname (LOCNAME TEXT, VENDOR TEXT)"));
    C.Exec(QStringLiteral("CREATE INDEX \"@@LOCNAME\" ON dataname (LOCNAME%1)").arg(Collate()));
    C.Exec(QStringLiteral("CREATE INDEX dataname_vendor ON dataname (VENDOR%1)").arg(Collate()));
    C.Exec(QStringLiteral("CREATE TABLE datavend (VENDOR TEXT)"));
    C.Exec(QStringLiteral("PRAGMA user_version = %1").arg(SchemaVersion));
}

void CreateUpdateTable(TDbConnection& C, const QString& Schema)
{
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
    C.Exec(QStringLiteral("CREATE TABLE \"data.\" (%1)").arg(fields.join(u',')));
    for (const char* f : {"COMPANY", "NAME", "CITY"})
        C.Exec(QStringLiteral("CREATE INDEX \"data_%1\" ON \"data.\" (%1%2)")
                   .arg(QLatin1String(f), Collate()));
    C.Exec(QStringLiteral("PRAGMA user_version = %1").arg(SchemaVersion));
}

void MigrateFormatTables(TDbConnection& C)
{
    if (C.Scalar(QStringLiteral("PRAGMA user_version")).toInt() < SchemaVersion)
        C.Exec(QStringLiteral("PRAGMA user_version = %1").arg(SchemaVersion));
}

void MigrateContactTable(TDbConnection& C)
{
    // Older files declared 100-character texts; SQLite keeps texts of any length, so the
    // widening is only the version mark.
    if (C.Scalar(QStringLiteral("PRAGMA user_version")).toInt() < SchemaVersion)
        C.Exec(QStringLiteral("PRAGMA user_version = %1").arg(SchemaVersion));
}

} // namespace plakora

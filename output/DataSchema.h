// The tables of the sheet-format database ("data2", "dataname", "datavend", "update") and of
// the contact database ("data."), created with their fields and indexes. The schema version
// lives in the database's user_version; text widths mean nothing to SQLite, so the old
// widening of the contact fields from 100 to 200 characters has nothing left to do.
#pragma once

#include <QString>
#include <QStringList>

namespace plakora {

class TDbConnection;

inline constexpr int SchemaVersion = 1;

// Field names of "data2" in their stored order.
const QStringList& FormatFieldNames();
// Field names of "data." in their stored order.
const QStringList& ContactFieldNames();
// The 21 text fields the contact panel shows or keeps.
const QStringList& ContactTextFieldNames();

// Creates "data2", "dataname" and "datavend" with their indexes (not "update").
void CreateFormatTables(TDbConnection& C);
// Creates the table "update" (one text field "Vendor") in a schema of the connection.
void CreateUpdateTable(TDbConnection& C, const QString& Schema = QStringLiteral("main"));
// Creates "data." with its indexes for prefix searches.
void CreateContactTable(TDbConnection& C);
// Missing tables of a database that has the rest, and the schema version; run on every open.
void MigrateFormatTables(TDbConnection& C);
void MigrateContactTable(TDbConnection& C);

} // namespace plakora

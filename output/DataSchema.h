// The tables of the sheet-format database ("data2", "dataname", "datavend", "update") and of
// the contact database ("data."), created with their fields and indexes. The schema version
// lives in the database's user_version; text widths mean nothing to SQLite, so the old
// widening of the contact fields from 100 to 200 characters has nothing left to do. A layout
// is one row per maker, format and layout name (a unique index, names without case).
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>

namespace plakora {

class TDbConnection;

inline constexpr int SchemaVersion = 2;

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
// A database of before the unique layout names gets it: a layout whose names an earlier row
// holds too (which could never be chosen) is renamed "<name> (2)", "(3)", ... first, so that
// no row is lost. Answers how many rows were renamed.
int32_t MigrateFormatTables(TDbConnection& C);
void MigrateContactTable(TDbConnection& C);

} // namespace plakora

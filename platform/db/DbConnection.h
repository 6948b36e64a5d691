// One connection to an SQLite database file through Qt SQL, with the Unicode collation and
// LIKE registered, statements run only with bound values, transactions as a scope guard and
// attached databases for merges. Not a cursor: tables are read and written by TDbTable.
#pragma once

#include "DbError.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <cstdint>
#include <vector>

struct sqlite3;

namespace plakora {

class TDbConnection
{
public:
    TDbConnection();
    ~TDbConnection();
    TDbConnection(const TDbConnection&) = delete;
    TDbConnection& operator=(const TDbConnection&) = delete;

    // Opens (or creates) the database file; raises EDbError when the file cannot be opened
    // or is no database. A read-only connection never writes or creates the file.
    void Open(const QString& FileName, bool ReadOnly = false);
    void Close();
    bool Connected() const;
    // True when SQLite could open the file for reading only (the file or its folder takes no
    // writes).
    bool ReadOnly() const;
    const QString& FileName() const { return FFileName; }
    // The Qt connection, for queries of the cursor.
    QSqlDatabase Database() const;

    // Runs one statement with the values bound in order; raises EDbError on failure.
    QSqlQuery Exec(const QString& Sql, const QVariantList& Values = {});
    // The first column of every row as integers, read straight from SQLite (no value per
    // row through Qt): the cursor reads the row ids of its view this way.
    std::vector<int64_t> IntegerColumn(const QString& Sql, const QVariantList& Values = {});
    // The first column of the first row, or an invalid value when there is none.
    QVariant Scalar(const QString& Sql, const QVariantList& Values = {});

    bool TableExists(const QString& Table, const QString& Schema = QStringLiteral("main"));
    // The column names of a table in their order (empty when it does not exist).
    QStringList Columns(const QString& Table, const QString& Schema = QStringLiteral("main"));

    void Attach(const QString& FileName, const QString& Schema);
    void Detach(const QString& Schema);

    void BeginTransaction();
    void Commit();
    void Rollback();
    bool InTransaction() const { return FInTransaction; }

    // An identifier quoted for SQL ("data." stays one name).
    static QString Quote(const QString& Identifier);

private:
    friend class TDbStatement;

    sqlite3* FHandle = nullptr;
    QString FName;
    QString FFileName;
    bool FInTransaction = false;
};

// Rolls back on leaving the scope unless committed.
class TDbTransaction
{
public:
    explicit TDbTransaction(TDbConnection& C) : FConnection(C) { FConnection.BeginTransaction(); }
    ~TDbTransaction()
    {
        if (!FDone) {
            try {
                FConnection.Rollback();
            } catch (...) {
            }
        }
    }
    void Commit()
    {
        FConnection.Commit();
        FDone = true;
    }
    TDbTransaction(const TDbTransaction&) = delete;
    TDbTransaction& operator=(const TDbTransaction&) = delete;

private:
    TDbConnection& FConnection;
    bool FDone = false;
};

} // namespace plakora

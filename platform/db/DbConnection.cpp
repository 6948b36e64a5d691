// SQLite connections through Qt SQL.
#include "DbConnection.h"

#include "DbUnicode.h"

#include <QSqlDriver>
#include <QSqlError>

#include <sqlite3.h>

#include <atomic>

namespace plakora {

namespace {

QString ErrorText(const QSqlError& e)
{
    const QString t = e.text().trimmed();
    return t.isEmpty() ? QStringLiteral("unknown error") : t;
}

} // namespace

TDbConnection::TDbConnection()
{
    static std::atomic<int> counter{0};
    FName = QStringLiteral("plakora-db-%1").arg(++counter);
}

TDbConnection::~TDbConnection()
{
    Close();
}

QString TDbConnection::Quote(const QString& Identifier)
{
    QString s = Identifier;
    s.replace(u'"', QStringLiteral("\"\""));
    return u'"' + s + u'"';
}

void TDbConnection::Open(const QString& FileName)
{
    Close();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), FName);
        db.setDatabaseName(FileName);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=2000"));
        if (!db.open()) {
            const QString e = ErrorText(db.lastError());
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(FName);
            throw EDbError(
                QStringLiteral("The database \"%1\" cannot be opened: %2").arg(FileName, e));
        }
        const QVariant handle = db.driver()->handle();
        sqlite3* h = nullptr;
        if (handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0)
            h = *static_cast<sqlite3* const*>(handle.data());
        if (!RegisterUnicodeFunctions(h)) {
            db.close();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(FName);
            throw EDbError(QStringLiteral("The database \"%1\" cannot be opened: the text "
                                          "comparison could not be registered")
                               .arg(FileName));
        }
    }
    FFileName = FileName;
    // SQLite opens files lazily: a file that is no database fails here, not later.
    try {
        Scalar(QStringLiteral("SELECT count(*) FROM sqlite_master"));
        Exec(QStringLiteral("PRAGMA foreign_keys=OFF"));
    } catch (const EDbError&) {
        Close();
        throw;
    }
}

void TDbConnection::Close()
{
    if (!QSqlDatabase::contains(FName)) return;
    {
        QSqlDatabase db = QSqlDatabase::database(FName, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(FName);
    FInTransaction = false;
    FFileName.clear();
}

bool TDbConnection::Connected() const
{
    return QSqlDatabase::contains(FName) && QSqlDatabase::database(FName, false).isOpen();
}

QSqlDatabase TDbConnection::Database() const
{
    if (!Connected()) throw EDbError(QStringLiteral("The database is not connected."));
    return QSqlDatabase::database(FName, false);
}

QSqlQuery TDbConnection::Exec(const QString& Sql, const QVariantList& Values)
{
    QSqlQuery q(Database());
    q.setForwardOnly(true);
    if (!q.prepare(Sql))
        throw EDbError(QStringLiteral("Database error in \"%1\": %2")
                           .arg(FFileName, ErrorText(q.lastError())));
    for (const QVariant& v : Values)
        q.addBindValue(v);
    if (!q.exec())
        throw EDbError(QStringLiteral("Database error in \"%1\": %2")
                           .arg(FFileName, ErrorText(q.lastError())));
    return q;
}

QVariant TDbConnection::Scalar(const QString& Sql, const QVariantList& Values)
{
    QSqlQuery q = Exec(Sql, Values);
    return q.next() ? q.value(0) : QVariant();
}

bool TDbConnection::TableExists(const QString& Table, const QString& Schema)
{
    return Scalar(QStringLiteral("SELECT count(*) FROM %1.sqlite_master WHERE type='table' AND "
                                 "name=? COLLATE NOCASE")
                      .arg(Quote(Schema)),
                  {Table})
               .toInt() > 0;
}

QStringList TDbConnection::Columns(const QString& Table, const QString& Schema)
{
    QStringList out;
    QSqlQuery q = Exec(QStringLiteral("PRAGMA %1.table_info(%2)").arg(Quote(Schema), Quote(Table)));
    while (q.next())
        out << q.value(1).toString();
    return out;
}

void TDbConnection::Attach(const QString& FileName, const QString& Schema)
{
    Exec(QStringLiteral("ATTACH DATABASE ? AS %1").arg(Quote(Schema)), {FileName});
}

void TDbConnection::Detach(const QString& Schema)
{
    Exec(QStringLiteral("DETACH DATABASE %1").arg(Quote(Schema)));
}

void TDbConnection::BeginTransaction()
{
    if (FInTransaction) throw EDbError(QStringLiteral("A transaction is running already."));
    Exec(QStringLiteral("BEGIN IMMEDIATE"));
    FInTransaction = true;
}

void TDbConnection::Commit()
{
    Exec(QStringLiteral("COMMIT"));
    FInTransaction = false;
}

void TDbConnection::Rollback()
{
    FInTransaction = false;
    Exec(QStringLiteral("ROLLBACK"));
}

} // namespace plakora

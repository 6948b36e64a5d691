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

// SQLite's result code of a failure: the driver's, else the connection's last one.
int32_t ErrorCode(const QSqlError& e, sqlite3* Handle)
{
    // A native code that is missing, not a number or 0 falls through to the handle; without a
    // handle the answer is 0.
    bool ok = false;
    const int32_t code = e.nativeErrorCode().toInt(&ok);
    if (ok && code != 0) return code;
    return Handle ? sqlite3_extended_errcode(Handle) : 0;
}

} // namespace

// Qt keeps connections in a registry by name, so each object needs a name of its own; the atomic
// counter keeps them distinct when objects are created in several threads.
TDbConnection::TDbConnection()
{
    static std::atomic<int> counter{0};
    FName = QStringLiteral("plakora-db-%1").arg(++counter);
}

TDbConnection::~TDbConnection()
{
    Close();
}

// Doubling the inner quotes keeps the name one identifier: a"b becomes "a""b". It is for names
// only, since SQLite cannot bind those as parameters; values go through Exec's list.
QString TDbConnection::Quote(const QString& Identifier)
{
    QString s = Identifier;
    s.replace(u'"', QStringLiteral("\"\""));
    return u'"' + s + u'"';
}

// Reopening is allowed, as an earlier connection is closed first. Each failure handled here
// removes the registered connection before throwing, so the object is left closed and can be
// opened again.
void TDbConnection::Open(const QString& FileName, bool ReadOnly)
{
    Close();
    {
        // The block ends the life of db: Qt wants no QSqlDatabase copy left when removeDatabase
        // runs, which is also why the failure paths assign an empty one first.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), FName);
        db.setDatabaseName(FileName);
        db.setConnectOptions(ReadOnly
                                 ? QStringLiteral("QSQLITE_BUSY_TIMEOUT=2000;QSQLITE_OPEN_READONLY")
                                 : QStringLiteral("QSQLITE_BUSY_TIMEOUT=2000"));
        if (!db.open()) {
            // Text and code are taken before db is reset, because the error goes with it. FHandle
            // is not set yet, hence the nullptr.
            const QString e = ErrorText(db.lastError());
            const int32_t code = ErrorCode(db.lastError(), nullptr);
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(FName);
            throw EDbError(NamedText(QStringLiteral("strDatabaseCannotOpen"),
                                     QStringLiteral("The database \"%s\" cannot be opened: %s"),
                                     {FileName, e}),
                           code);
        }
        const QVariant handle = db.driver()->handle();
        sqlite3* h = nullptr;
        if (handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0)
            h = *static_cast<sqlite3* const*>(handle.data());
        if (!RegisterUnicodeFunctions(h)) {
            db.close();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(FName);
            throw EDbError(NamedText(QStringLiteral("strDatabaseNoCollation"),
                                     QStringLiteral("The database \"%s\" cannot be opened: the "
                                                    "text comparison could not be registered"),
                                     {FileName}));
        }
    }
    {
        const QVariant handle = QSqlDatabase::database(FName, false).driver()->handle();
        FHandle = *static_cast<sqlite3* const*>(handle.data());
    }
    // Set before the first statements, since Exec names this file in its errors.
    FFileName = FileName;
    // SQLite opens files lazily: a file that is no database fails here, not later.
    try {
        Scalar(QStringLiteral("SELECT count(*) FROM sqlite_master"));
        Exec(QStringLiteral("PRAGMA foreign_keys=OFF"));
    } catch (const EDbError&) {
        // Close clears FFileName, but the exception was built before that and is rethrown
        // unchanged.
        Close();
        throw;
    }
}

void TDbConnection::Close()
{
    // Makes Close harmless when nothing was opened or it has run already.
    if (!QSqlDatabase::contains(FName)) return;
    {
        QSqlDatabase db = QSqlDatabase::database(FName, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(FName);
    // The handle belonged to the driver and is invalid once the connection is closed.
    FHandle = nullptr;
    FInTransaction = false;
    FFileName.clear();
}

bool TDbConnection::Connected() const
{
    return QSqlDatabase::contains(FName) && QSqlDatabase::database(FName, false).isOpen();
}

// Asks SQLite instead of remembering Open's argument, so a write-protected file that could only be
// opened for reading counts too.
bool TDbConnection::ReadOnly() const
{
    return Connected() && FHandle && sqlite3_db_readonly(FHandle, "main") == 1;
}

QSqlDatabase TDbConnection::Database() const
{
    if (!Connected()) throw DatabaseNotConnected();
    return QSqlDatabase::database(FName, false);
}

// Values are bound by position to the "?" marks. The returned query still stands before its first
// row, so callers call next() first; forward-only mode means they cannot step back.
QSqlQuery TDbConnection::Exec(const QString& Sql, const QVariantList& Values)
{
    QSqlQuery q(Database());
    q.setForwardOnly(true);
    if (!q.prepare(Sql))
        throw DatabaseError(FFileName, ErrorText(q.lastError()), ErrorCode(q.lastError(), FHandle));
    for (const QVariant& v : Values)
        q.addBindValue(v);
    if (!q.exec())
        throw DatabaseError(FFileName, ErrorText(q.lastError()), ErrorCode(q.lastError(), FHandle));
    return q;
}

// Runs on the SQLite handle directly, without a QSqlQuery, and collects the first column of every
// row. SQLite converts what is not an integer, so NULL comes out as 0; no rows give an empty
// vector.
std::vector<int64_t> TDbConnection::IntegerColumn(const QString& Sql, const QVariantList& Values)
{
    if (!Connected() || !FHandle) throw DatabaseNotConnected();
    // Message and code are read before the statement is finalized, as later calls on the
    // connection may replace them. The exception is returned, not thrown, so that each caller's
    // throw is visible.
    const auto fail = [this](sqlite3_stmt* St) {
        const QString e = QString::fromUtf8(sqlite3_errmsg(FHandle));
        const int32_t code = sqlite3_extended_errcode(FHandle);
        if (St) sqlite3_finalize(St);
        return DatabaseError(FFileName, e, code);
    };
    sqlite3_stmt* st = nullptr;
    const QByteArray sql = Sql.toUtf8();
    if (sqlite3_prepare_v2(FHandle, sql.constData(), int(sql.size()), &st, nullptr) != SQLITE_OK)
        throw fail(st);
    // SQLite numbers parameters from 1.
    int index = 1;
    for (const QVariant& v : Values) {
        int rc = SQLITE_OK;
        // Tested before the type, because a null QVariant can still carry one and would be bound
        // as 0 or an empty text.
        if (v.isNull()) {
            rc = sqlite3_bind_null(st, index);
        } else if (v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong ||
                   v.typeId() == QMetaType::UInt || v.typeId() == QMetaType::Bool) {
            rc = sqlite3_bind_int64(st, index, v.toLongLong());
        } else if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float) {
            rc = sqlite3_bind_double(st, index, v.toDouble());
        } else {
            const QByteArray t = v.toString().toUtf8();
            // SQLITE_TRANSIENT makes SQLite copy the bytes; t is gone before the statement is
            // stepped.
            rc = sqlite3_bind_text(st, index, t.constData(), int(t.size()), SQLITE_TRANSIENT);
        }
        if (rc != SQLITE_OK) throw fail(st);
        ++index;
    }
    std::vector<int64_t> out;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW)
        out.push_back(sqlite3_column_int64(st, 0));
    // The loop also ends on an error, so only SQLITE_DONE means that the rows are complete.
    if (rc != SQLITE_DONE) throw fail(st);
    sqlite3_finalize(st);
    return out;
}

// No row gives an invalid QVariant and an SQL NULL a null one; isNull() is true for both.
QVariant TDbConnection::Scalar(const QString& Sql, const QVariantList& Values)
{
    QSqlQuery q = Exec(Sql, Values);
    return q.next() ? q.value(0) : QVariant();
}

// Views do not count, and NOCASE ignores case for ASCII letters only.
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
    // The two-argument arg() fills both places in one pass, so a "%2" inside the schema name is
    // left alone. An unknown table yields no rows and thus an empty list.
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
    // IMMEDIATE takes the write lock now, so a competing writer shows up here, after the busy
    // timeout, and not at a later statement. The flag is set only once this has succeeded.
    Exec(QStringLiteral("BEGIN IMMEDIATE"));
    FInTransaction = true;
}

void TDbConnection::Commit()
{
    // When COMMIT throws, the flag stays set and BeginTransaction keeps refusing until a Rollback,
    // a successful Commit or Close.
    Exec(QStringLiteral("COMMIT"));
    FInTransaction = false;
}

void TDbConnection::Rollback()
{
    // Cleared first, unlike in Commit: SQLite may have ended the transaction itself after an
    // error, and a ROLLBACK that then throws must not block the next BeginTransaction.
    FInTransaction = false;
    Exec(QStringLiteral("ROLLBACK"));
}

} // namespace plakora

#include "DbStatement.h"

#include "DbConnection.h"
#include "DbError.h"

#include <sqlite3.h>

namespace plakora {

TDbStatement::TDbStatement(TDbConnection& Connection, const QString& Sql)
    : FHandle(Connection.FHandle), FFileName(Connection.FileName())
{
    if (!Connection.Connected() || !FHandle)
        throw EDbError(QStringLiteral("The database is not connected."));
    const QByteArray sql = Sql.toUtf8();
    if (sqlite3_prepare_v2(FHandle, sql.constData(), int(sql.size()), &FStatement, nullptr) !=
        SQLITE_OK)
        Fail();
}

TDbStatement::~TDbStatement()
{
    if (FStatement) sqlite3_finalize(FStatement);
}

void TDbStatement::Fail()
{
    const QString e = QString::fromUtf8(sqlite3_errmsg(FHandle));
    const int32_t code = sqlite3_extended_errcode(FHandle);
    if (FStatement) sqlite3_reset(FStatement);
    throw EDbError(QStringLiteral("Database error in \"%1\": %2").arg(FFileName, e), code);
}

void TDbStatement::BindText(int32_t Index, const QString& Value)
{
    if (Value.isNull()) return BindNull(Index);
    // SQLite copies the UTF-16 text as it stands; the table stores it as UTF-8.
    if (sqlite3_bind_text16(FStatement, Index, Value.utf16(), int(Value.size() * 2),
                            SQLITE_TRANSIENT) != SQLITE_OK)
        Fail();
}

void TDbStatement::BindNull(int32_t Index)
{
    if (sqlite3_bind_null(FStatement, Index) != SQLITE_OK) Fail();
}

void TDbStatement::Run()
{
    int rc;
    while ((rc = sqlite3_step(FStatement)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) Fail();
    sqlite3_reset(FStatement);
    sqlite3_clear_bindings(FStatement);
}

} // namespace plakora

/*
 * Compiles one SQL statement on the connection's SQLite handle and runs it repeatedly with fresh
 * values. Parameters are bound first, then Run steps the statement and readies it for the next
 * round. A refused prepare, bind or step ends in Fail, which throws. The handle is only borrowed,
 * so the connection must stay open while the statement is in use.
 */
#include "DbStatement.h"

#include "DbConnection.h"
#include "DbError.h"

#include <sqlite3.h>

namespace plakora {

TDbStatement::TDbStatement(TDbConnection& Connection, const QString& Sql)
    : FHandle(Connection.FHandle), FFileName(Connection.FileName())
{
    if (!Connection.Connected() || !FHandle) throw DatabaseNotConnected();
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
    // Message and code are read before the reset, since a later call on the handle may replace
    // them.
    const QString e = QString::fromUtf8(sqlite3_errmsg(FHandle));
    const int32_t code = sqlite3_extended_errcode(FHandle);
    if (FStatement) sqlite3_reset(FStatement);
    throw DatabaseError(FFileName, e, code);
}

void TDbStatement::BindText(int32_t Index, const QString& Value)
{
    if (Value.isNull()) return BindNull(Index);
    BindText(Index, QStringView(Value));
}

void TDbStatement::BindText(int32_t Index, QStringView Value)
{
    // An index SQLite refuses gets its error from SQLite below, without a buffer.
    const int32_t count = sqlite3_bind_parameter_count(FStatement);
    if (Index < 1 || Index > count) {
        if (sqlite3_bind_text(FStatement, Index, "", 0, SQLITE_STATIC) != SQLITE_OK) Fail();
        return;
    }
    if (FText.size() < size_t(count)) FText.resize(size_t(count));
    std::vector<char>& text = FText[size_t(Index - 1)];
    const qsizetype need = FEncoder.requiredSpace(Value.size());
    // The spare byte keeps the buffer non-empty: sqlite3_bind_text takes a null pointer as NULL,
    // not as an empty text.
    if (qsizetype(text.size()) < need + 1) text.resize(size_t(need + 1));
    char* const end = FEncoder.appendToBuffer(text.data(), Value);
    // The buffer stays as it is until this index is bound again, after the run.
    if (sqlite3_bind_text(FStatement, Index, text.data(), int(end - text.data()), SQLITE_STATIC) !=
        SQLITE_OK)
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
    // A reset makes the statement bindable again but keeps its values; clearing them makes a
    // parameter left unbound next time NULL.
    sqlite3_reset(FStatement);
    sqlite3_clear_bindings(FStatement);
}

} // namespace plakora

// A statement prepared once and run many times straight on SQLite (no value per row through
// Qt): bulk writes such as an import use it. Values are bound by position, 1-based; a null
// string binds NULL. Errors raise EDbError with SQLite's message.
#pragma once

#include <QString>

#include <cstdint>

struct sqlite3;
struct sqlite3_stmt;

namespace plakora {

class TDbConnection;

class TDbStatement
{
public:
    TDbStatement(TDbConnection& Connection, const QString& Sql);
    ~TDbStatement();
    TDbStatement(const TDbStatement&) = delete;
    TDbStatement& operator=(const TDbStatement&) = delete;

    void BindText(int32_t Index, const QString& Value);
    void BindNull(int32_t Index);
    // Runs the statement to its end with the values bound, then clears them for the next run.
    void Run();

private:
    [[noreturn]] void Fail();

    sqlite3* FHandle = nullptr;
    sqlite3_stmt* FStatement = nullptr;
    QString FFileName;
};

} // namespace plakora

// A statement prepared once and run many times straight on SQLite (no value per row through
// Qt): bulk writes such as an import use it. Values are bound by position, 1-based; a null
// string binds NULL. Text is bound as UTF-8, the table's own encoding, from buffers the
// statement keeps from run to run, so a bulk write allocates nothing per value. Errors raise
// EDbError with SQLite's message.
#pragma once

#include <QString>
#include <QStringEncoder>
#include <QStringView>

#include <cstdint>
#include <vector>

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
    // The text of the view (an empty view binds an empty text, not NULL).
    void BindText(int32_t Index, QStringView Value);
    void BindNull(int32_t Index);
    // Runs the statement to its end with the values bound, then clears them for the next run.
    void Run();

private:
    [[noreturn]] void Fail();

    sqlite3* FHandle = nullptr;
    sqlite3_stmt* FStatement = nullptr;
    QString FFileName;
    QStringEncoder FEncoder{QStringConverter::Utf8, QStringConverter::Flag::Stateless};
    std::vector<std::vector<char>> FText; // the UTF-8 of each bound text, by index
};

} // namespace plakora

// The one exception type of the database layer: a message saying what failed, with SQLite's
// own text appended where there is one, and SQLite's result code where it gave one, so that
// callers can tell a file that is busy or closed to them ("not now") from a damaged one.
#pragma once

#include "platform/core/NamedText.h"

#include <QString>

#include <cstdint>
#include <stdexcept>

namespace plakora {

class EDbError : public std::runtime_error
{
public:
    explicit EDbError(const QString& Message, int32_t Code = 0)
        : std::runtime_error(Message.toStdString()), FCode(Code)
    {
    }
    // SQLite's (extended) result code, 0 when there is none.
    int32_t Code() const { return FCode; }
    // Another connection holds the file (busy or locked): it may be usable later.
    bool Busy() const { return (FCode & 0xFF) == 5 || (FCode & 0xFF) == 6; }
    // The file may not be opened or written by this user (permission, read-only file or
    // folder, a file that cannot be opened).
    bool Denied() const
    {
        const int32_t primary = FCode & 0xFF;
        return primary == 3 || primary == 8 || primary == 14 || primary == 23;
    }
    // Busy or denied: the file is kept, not taken for damaged.
    bool NotNow() const { return Busy() || Denied(); }

private:
    int32_t FCode = 0;
};

// A statement on the database file that SQLite refused, with SQLite's reason.
inline EDbError DatabaseError(const QString& FileName, const QString& Reason, int32_t Code)
{
    return EDbError(NamedText(QStringLiteral("strDatabaseError"),
                              QStringLiteral("Database error in \"%s\": %s"), {FileName, Reason}),
                    Code);
}

inline EDbError DatabaseNotConnected()
{
    return EDbError(NamedText(QStringLiteral("strDatabaseNotConnected"),
                              QStringLiteral("The database is not connected."), {}));
}

} // namespace plakora

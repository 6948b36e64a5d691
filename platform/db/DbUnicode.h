// Unicode case-insensitive text comparison for SQLite: the collation "UNOCASE" and a LIKE
// (two and three arguments) that fold case by Unicode rules, so that "ŁÓDŹ" equals "łódź".
// SQLite's own NOCASE and LIKE fold only ASCII letters.
#pragma once

#include <QString>

struct sqlite3;

namespace plakora {

// The name of the collation, for SQL text ("COLLATE UNOCASE").
inline constexpr const char* UnicodeNoCase = "UNOCASE";

// The collation's comparison of two UTF-8 texts: negative, zero or positive as Qt's
// case-insensitive comparison of the decoded texts orders them.
int CompareUtf8NoCase(const void* A, int LengthA, const void* B, int LengthB);

// Registers the collation and the LIKE function on one connection; false on failure.
bool RegisterUnicodeFunctions(sqlite3* Handle);

// LIKE matching as the registered function does it: "%" any run of characters, "_" one
// character, Escape (when not null) makes the next pattern character literal; case folded.
bool UnicodeLike(const QString& Pattern, const QString& Text, QChar Escape = QChar());

// The pattern that matches Text literally: "%", "_" and the escape character "\" escaped.
QString EscapeLike(const QString& Text);

} // namespace plakora

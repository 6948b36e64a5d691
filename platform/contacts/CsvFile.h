// Comma-separated contact files (RFC 4180): quoted values with doubled quotes, line breaks
// and delimiters inside quotes, CRLF or LF line ends. Reading sniffs the encoding (see
// DecodeContactText) and the delimiter ("," ";" or tab, whichever the header line holds most
// of outside quotes); the first record is the header. Writing gives UTF-8 with a byte-order
// mark, "," and CRLF, quoting only the values that need it.
#pragma once

#include "ContactSheet.h"

namespace plakora {

// Raises EContactFile for an unterminated quoted value and for data beyond the limits.
TContactSheet ReadCsv(const QByteArray& Bytes);
// The delimiter ReadCsv would use for this text.
QChar SniffCsvDelimiter(const QString& Text);
QByteArray WriteCsv(const TContactSheet& Sheet);

} // namespace plakora

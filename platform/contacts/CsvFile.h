// Comma-separated contact files (RFC 4180): quoted values with doubled quotes, line breaks
// and delimiters inside quotes, CRLF or LF line ends. Reading sniffs the encoding (see
// DecodeContactText) and the delimiter ("," ";" or tab, whichever the header line holds most
// of outside quotes); the first record is the header. Writing gives UTF-8 with a byte-order
// mark, "," and CRLF, quoting only the values that need it.
#pragma once

#include "ContactRows.h"
#include "ContactText.h"

class QIODevice;

namespace plakora {

// The records of a CSV file read a piece of the file at a time: the file is read once to sniff
// its encoding (unless it starts with a byte-order mark), its header line once more for the
// delimiter, then record by record. Raises EContactFile for an unterminated quoted value and for
// data beyond the limits, at the record that has it.
class TCsvRows : public TContactRows
{
public:
    // Device as TContactTextReader takes it; it must outlive the rows.
    explicit TCsvRows(QIODevice& Device, qsizetype PieceBytes = qsizetype(256) << 10);
    bool Next(QStringList& Row) override;
    int64_t Done() const override { return FText.BytesRead(); }
    int64_t Total() const override { return FText.Size(); }
    QChar Delimiter() const { return QChar(FDelimiter); }

private:
    // The next record that is not a blank line, into FRecord; false at the end of the file.
    bool NextRecord();
    void Append(const QChar* From, qsizetype N, int64_t At);
    void EndCell();
    bool EndRecord();

    TContactTextReader FText;
    char16_t FDelimiter = u',';
    QStringView FPiece;
    qsizetype FAt = 0;
    bool FEnd = false;
    enum TState : uint8_t
    {
        csCell,        // outside quotes
        csQuoted,      // inside a quoted value
        csQuoteInQuote // a quote inside a quoted value: doubled, or the value's end
    } FState = csCell;
    bool FSkipLineFeed = false; // a CR ended the last record: an LF right after it belongs to it
    QString FCell;
    QStringList FRecord;
    bool FAnyInRecord = false;
    int64_t FRow = 1;     // the line the record starts on, for messages
    int64_t FLine = 1;    // the line read now
    int64_t FStarted = 1; // the line the quoted value being read starts on
    int64_t FRows = 0;    // data rows given
};

// Raises EContactFile for an unterminated quoted value and for data beyond the limits.
TContactSheet ReadCsv(const QByteArray& Bytes);
// The delimiter ReadCsv would use for this text.
QChar SniffCsvDelimiter(const QString& Text);
QByteArray WriteCsv(const TContactSheet& Sheet);

} // namespace plakora

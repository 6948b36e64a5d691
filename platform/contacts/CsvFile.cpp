// The CSV reader and writer.
#include "CsvFile.h"

#include "platform/core/NamedText.h"

#include <QBuffer>

namespace plakora {

namespace {

// The delimiter of the header line: "," ";" or tab, whichever it holds most of outside quotes.
struct TDelimiterSniff
{
    int Comma = 0, Semicolon = 0, Tab = 0;
    bool Quoted = false;

    // Counts in Text; true once the header line has ended.
    bool Feed(QStringView Text)
    {
        for (QChar c : Text) {
            if (c == QLatin1Char('"'))
                Quoted = !Quoted;
            else if (Quoted)
                continue;
            else if (c == QLatin1Char('\n') || c == QLatin1Char('\r'))
                return true;
            else if (c == QLatin1Char(','))
                ++Comma;
            else if (c == QLatin1Char(';'))
                ++Semicolon;
            else if (c == QLatin1Char('\t'))
                ++Tab;
        }
        return false;
    }
    QChar Result() const
    {
        if (Semicolon > Comma && Semicolon >= Tab) return QLatin1Char(';');
        if (Tab > Comma && Tab > Semicolon) return QLatin1Char('\t');
        return QLatin1Char(',');
    }
};

} // namespace

QChar SniffCsvDelimiter(const QString& Text)
{
    TDelimiterSniff sniff;
    sniff.Feed(Text);
    return sniff.Result();
}

TCsvRows::TCsvRows(QIODevice& Device, qsizetype PieceBytes) : FText(Device, PieceBytes)
{
    TDelimiterSniff sniff;
    for (QStringView piece = FText.Next(); !piece.isEmpty() && !sniff.Feed(piece);
         piece = FText.Next()) {
    }
    FDelimiter = sniff.Result().unicode();
    FText.Rewind();
    // The first record is the header.
    if (NextRecord()) FHeader = std::move(FRecord);
    FRecord = QStringList();
    FRecord.reserve(FHeader.size());
}

bool TCsvRows::Next(QStringList& Row)
{
    if (!NextRecord()) return false;
    CheckContactRows(++FRows);
    Row.swap(FRecord);
    // The row given before comes back and is used again for the next.
    const qsizetype columns = Row.size();
    FRecord.clear();
    FRecord.reserve(columns);
    return true;
}

void TCsvRows::Append(const QChar* From, qsizetype N, int64_t At)
{
    // A cell is taken from the text a run of characters at a time: most cells are one run and
    // become their string in one allocation.
    if (N <= 0) return;
    CheckContactCellLength(FCell.size() + N, At);
    if (FCell.isEmpty())
        FCell = QString(From, N);
    else
        FCell.append(From, N);
}

void TCsvRows::EndCell()
{
    CheckContactCell(FCell, FRow);
    FRecord << std::move(FCell);
    FCell = QString();
    CheckContactColumns(FRecord.size(), FRow);
}

bool TCsvRows::EndRecord()
{
    EndCell();
    const bool blank = FRecord.size() == 1 && FRecord.front().isEmpty() && !FAnyInRecord;
    if (blank) FRecord.clear();
    FAnyInRecord = false;
    FRow = FLine;
    return !blank;
}

bool TCsvRows::NextRecord()
{
    for (;;) {
        if (FAt >= FPiece.size()) {
            if (!FEnd) {
                FPiece = FText.Next();
                FAt = 0;
                if (!FPiece.isEmpty()) continue;
                FEnd = true;
            }
            // The end of the file: a quoted value must have been closed; a quote that was
            // waiting for its pair closed its value.
            if (FState == csQuoted)
                throw EContactFile(
                    NamedText(QStringLiteral("strContactQuoteOpen"),
                              QStringLiteral("Row %s: a quoted value is not closed."),
                              {QString::number(FStarted)}));
            FState = csCell;
            FSkipLineFeed = false;
            return (!FCell.isEmpty() || !FRecord.isEmpty() || FAnyInRecord) && EndRecord();
        }
        const QChar* const begin = FPiece.data();
        const QChar* const end = begin + FPiece.size();
        const QChar* p = begin + FAt;
        if (FState == csQuoted) {
            // Up to the next quote; line breaks inside count as lines of the file.
            const QChar* q = p;
            while (q < end && *q != QLatin1Char('"')) {
                if (*q == QLatin1Char('\n')) ++FLine;
                ++q;
            }
            Append(p, q - p, FStarted);
            if (q < end) {
                FState = csQuoteInQuote;
                ++q;
            }
            FAt = q - begin;
            continue;
        }
        if (FState == csQuoteInQuote) {
            // A doubled quote is one quote of the value; anything else ends the value, and
            // what stands between the closing quote and the delimiter is kept as typed.
            if (*p == QLatin1Char('"')) {
                FCell += QLatin1Char('"');
                FState = csQuoted;
                ++FAt;
            } else {
                FState = csCell;
            }
            continue;
        }
        const char16_t c = p->unicode();
        if (FSkipLineFeed) {
            FSkipLineFeed = false;
            if (c == u'\n') {
                ++FAt;
                continue;
            }
        }
        if (c == u'"' && FCell.isEmpty()) {
            FAnyInRecord = true;
            FStarted = FLine;
            FState = csQuoted;
            ++FAt;
        } else if (c == FDelimiter) {
            FAnyInRecord = true;
            EndCell();
            ++FAt;
        } else if (c == u'\r' || c == u'\n') {
            FSkipLineFeed = c == u'\r';
            ++FAt;
            ++FLine;
            if (EndRecord()) return true;
        } else {
            // A run of plain characters: quotes inside it are kept as typed, since the cell
            // is no longer empty after its first character.
            const QChar* q = p + 1;
            while (q < end) {
                const char16_t u = q->unicode();
                if (u == FDelimiter || u == u'\r' || u == u'\n') break;
                ++q;
            }
            Append(p, q - p, FRow);
            FAt = q - begin;
        }
    }
}

TContactSheet ReadCsv(const QByteArray& Bytes)
{
    QBuffer buffer;
    buffer.setData(Bytes);
    buffer.open(QIODevice::ReadOnly);
    TCsvRows rows(buffer);
    return ReadAllContactRows(rows);
}

namespace {

void AppendCsvCell(QString& Out, const QString& Cell)
{
    bool quote = Cell.isEmpty() ? false : Cell.front().isSpace() || Cell.back().isSpace();
    for (QChar c : Cell)
        if (c == QLatin1Char(',') || c == QLatin1Char('"') || c == QLatin1Char('\n') ||
            c == QLatin1Char('\r') || c == QLatin1Char(';') || c == QLatin1Char('\t')) {
            quote = true;
            break;
        }
    if (!quote) {
        Out += Cell;
        return;
    }
    Out += QLatin1Char('"');
    for (QChar c : Cell) {
        if (c == QLatin1Char('"')) Out += QLatin1Char('"');
        Out += c;
    }
    Out += QLatin1Char('"');
}

void AppendCsvRecord(QString& Out, const QStringList& Record)
{
    for (qsizetype i = 0; i < Record.size(); ++i) {
        if (i) Out += QLatin1Char(',');
        AppendCsvCell(Out, Record[i]);
    }
    // A record of one empty value would read as a blank line.
    if (Record.size() == 1 && Record.front().isEmpty()) Out += QStringLiteral("\"\"");
    Out += QStringLiteral("\r\n");
}

} // namespace

QByteArray WriteCsv(const TContactSheet& Sheet)
{
    QString out;
    AppendCsvRecord(out, Sheet.Header);
    for (const QStringList& r : Sheet.Rows)
        AppendCsvRecord(out, r);
    return QByteArray("\xEF\xBB\xBF") + out.toUtf8();
}

} // namespace plakora

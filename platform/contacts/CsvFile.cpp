// The CSV reader and writer.
#include "CsvFile.h"

#include "platform/core/NamedText.h"

namespace plakora {

QChar SniffCsvDelimiter(const QString& Text)
{
    int comma = 0, semicolon = 0, tab = 0;
    bool quoted = false;
    for (QChar c : Text) {
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        else if (quoted)
            continue;
        else if (c == QLatin1Char('\n') || c == QLatin1Char('\r'))
            break;
        else if (c == QLatin1Char(','))
            ++comma;
        else if (c == QLatin1Char(';'))
            ++semicolon;
        else if (c == QLatin1Char('\t'))
            ++tab;
    }
    if (semicolon > comma && semicolon >= tab) return QLatin1Char(';');
    if (tab > comma && tab > semicolon) return QLatin1Char('\t');
    return QLatin1Char(',');
}

TContactSheet ReadCsv(const QByteArray& Bytes)
{
    CheckContactInputSize(Bytes.size());
    const QString text = DecodeContactText(Bytes);
    const QChar delim = SniffCsvDelimiter(text);
    TContactSheet sheet;
    QStringList record;
    // A cell is taken from the text a run of characters at a time: most cells are one run
    // and become their string in one allocation.
    QString cell;
    bool haveHeader = false;
    int64_t row = 1; // the record's line in the file, for messages
    int64_t line = 1;
    bool anyInRecord = false;

    auto append = [&](const QChar* from, qsizetype n, int64_t at) {
        if (n <= 0) return;
        CheckContactCellLength(cell.size() + n, at);
        if (cell.isEmpty())
            cell = QString(from, n);
        else
            cell.append(from, n);
    };
    auto endCell = [&] {
        CheckContactCell(cell, row);
        record << std::move(cell);
        cell = QString();
        CheckContactColumns(record.size(), row);
    };
    auto endRecord = [&] {
        endCell();
        const bool blank = record.size() == 1 && record.front().isEmpty() && !anyInRecord;
        if (!blank) {
            const qsizetype columns = record.size();
            if (!haveHeader) {
                sheet.Header = std::move(record);
                haveHeader = true;
            } else {
                sheet.Rows.push_back(std::move(record));
                CheckContactRows(int64_t(sheet.Rows.size()));
            }
            record = QStringList();
            record.reserve(columns);
        } else {
            record.clear();
        }
        anyInRecord = false;
        row = line;
    };

    const QChar* p = text.constData();
    const QChar* end = p + text.size();
    const char16_t d = delim.unicode();
    while (p < end) {
        const QChar c = *p;
        if (c == QLatin1Char('"') && cell.isEmpty()) {
            // A quoted value: up to the quote not followed by another.
            anyInRecord = true;
            ++p;
            const int64_t started = line;
            for (;;) {
                const QChar* q = p;
                while (q < end && *q != QLatin1Char('"')) {
                    if (*q == QLatin1Char('\n')) ++line;
                    ++q;
                }
                append(p, q - p, started);
                p = q;
                if (p >= end)
                    throw EContactFile(
                        NamedText(QStringLiteral("strContactQuoteOpen"),
                                  QStringLiteral("Row %s: a quoted value is not closed."),
                                  {QString::number(started)}));
                if (p + 1 < end && p[1] == QLatin1Char('"')) {
                    cell += QLatin1Char('"');
                    p += 2;
                    continue;
                }
                ++p;
                break;
            }
            // Anything between the closing quote and the delimiter is kept as typed.
            continue;
        }
        if (c.unicode() == d) {
            anyInRecord = true;
            endCell();
            ++p;
        } else if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            if (c == QLatin1Char('\r') && p + 1 < end && p[1] == QLatin1Char('\n')) ++p;
            ++p;
            ++line;
            endRecord();
        } else {
            // A run of plain characters: quotes inside it are kept as typed, since the cell
            // is no longer empty after its first character.
            const QChar* q = p + 1;
            while (q < end) {
                const char16_t u = q->unicode();
                if (u == d || u == u'\r' || u == u'\n') break;
                ++q;
            }
            append(p, q - p, row);
            p = q;
        }
    }
    if (!cell.isEmpty() || !record.isEmpty() || anyInRecord) endRecord();
    return sheet;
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

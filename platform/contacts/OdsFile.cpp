// The ODS reader.
#include "OdsFile.h"

#include "SheetXml.h"
#include "ZipEntries.h"

#include "platform/core/NamedText.h"

#include <charconv>
#include <cmath>

namespace plakora {

namespace {

// Spans, links and other wrappers fall to the last branch, which recurses, so their text lands in
// Out in document order.
void AppendParagraph(const TXmlNode* Node, QString& Out)
{
    for (const TXmlNode* c = Node->FirstChild(); c; c = c->NextSibling()) {
        if (c->ElementType() == xeText) {
            Out += c->ValueAsString();
            continue;
        }
        if (!c->IsElement()) continue;
        const std::string_view n = LocalName(c->NameUtf8());
        if (n == "s") {
            // A count that is no number converts to 0 and is raised to 1; a huge one is held at
            // 1024, so that one small element cannot demand a giant string.
            const int64_t count = std::clamp<int64_t>(AttrText(c, "c").toLongLong(), 1, 1024);
            Out += QString(qsizetype(count), QLatin1Char(' '));
        } else if (n == "tab") {
            Out += QLatin1Char('\t');
        } else if (n == "line-break") {
            Out += QLatin1Char('\n');
        } else if (n == "annotation" || n == "note") {
            // comments are not the cell's value
        } else {
            AppendParagraph(c, Out);
        }
        // Stops gathering once the limit is passed. Out is left too long on purpose:
        // CheckContactCell then refuses the text instead of accepting a shortened one.
        if (Out.size() > ContactLimits().MaxCellChars) return;
    }
}

// The whole value must parse, with "." as the decimal sign: "12.50" gives "12,5", while "12abc",
// an empty value or one out of range gives Fallback, the text the cell displays.
QString NumberText(const QString& Value, const QString& Fallback)
{
    const QByteArray latin = Value.trimmed().toLatin1();
    double d = 0;
    const auto r = std::from_chars(latin.constData(), latin.constData() + latin.size(), d);
    if (r.ec != std::errc() || r.ptr != latin.constData() + latin.size() || !std::isfinite(d))
        return Fallback;
    return FormatContactNumber(d);
}

QString CellText(const TXmlNode* Cell)
{
    QString text;
    bool first = true;
    for (const TXmlNode* p : Cell->Elements()) {
        if (LocalName(p->NameUtf8()) != "p" && LocalName(p->NameUtf8()) != "h") continue;
        // Tested by flag, not by whether text is empty, so that an empty first paragraph still
        // leaves its line break.
        if (!first) text += QLatin1Char('\n');
        first = false;
        AppendParagraph(p, text);
    }
    const QString type = AttrText(Cell, "value-type");
    if (type == QLatin1String("float") || type == QLatin1String("percentage") ||
        type == QLatin1String("currency"))
        return NumberText(AttrText(Cell, "value"), text);
    if (type == QLatin1String("date")) {
        const QString d = AttrText(Cell, "date-value");
        // Replaces the "T" between date and time, giving the same form as FormatContactSerialDate:
        // "2024-03-05T14:30:00" becomes "2024-03-05 14:30:00".
        return d.isEmpty() ? text : QString(d).replace(QLatin1Char('T'), QLatin1Char(' '));
    }
    if (type == QLatin1String("boolean"))
        return AttrText(Cell, "boolean-value") == QLatin1String("true") ? QStringLiteral("True")
                                                                        : QStringLiteral("False");
    return text;
}

// A count that is malformed, zero or negative means one occurrence.
int64_t Repeat(const TXmlNode* Node, std::string_view Attr)
{
    bool ok = false;
    const int64_t n = AttrText(Node, Attr).toLongLong(&ok);
    return ok && n > 1 ? n : 1;
}

// Rows walks the table and hands each table-row to Row, which expands repeats into Sheet. The
// first row with any text becomes the header.
struct TOdsReader
{
    TContactSheet Sheet;
    bool HaveHeader = false;
    // Rows of the table passed so far, blank ones and repeats included, so that messages give the
    // row number seen in the spreadsheet; hence RowNo + 1 while a row is being read.
    int64_t RowNo = 0;

    void Row(const TXmlNode* Row)
    {
        QStringList cells;
        int64_t col = 0;
        for (const TXmlNode* c : Row->Elements()) {
            const std::string_view n = LocalName(c->NameUtf8());
            if (n != "table-cell" && n != "covered-table-cell") continue;
            const int64_t times = Repeat(c, "number-columns-repeated");
            const QString text = n == "table-cell" ? CellText(c) : QString();
            // Empty cells only advance col and are filled in when a later cell has text. With "A",
            // three empty cells and "B", col is 4 at "B" and three blanks are added first.
            // Trailing empty cells, often repeated to the sheet's edge, thus neither take memory
            // nor count against the column limit.
            if (!text.isEmpty()) {
                CheckContactCell(text, RowNo + 1);
                // Must come before the two loops below, whose lengths are taken from the file.
                CheckContactColumns(col + times, RowNo + 1);
                while (cells.size() < col)
                    cells << QString();
                for (int64_t i = 0; i < times; ++i)
                    cells << text;
            }
            col += times;
            if (col > int64_t(1) << 40) break;
        }
        const int64_t times = Repeat(Row, "number-rows-repeated");
        if (cells.isEmpty()) {
            RowNo += times;
            return;
        }
        // A repeated first row gives the header once and its remaining copies as data. The row
        // check runs after each copy, so an oversized repeat count ends one row past the limit.
        for (int64_t i = 0; i < times; ++i) {
            ++RowNo;
            if (!HaveHeader) {
                Sheet.Header = cells;
                HaveHeader = true;
            } else {
                Sheet.Rows.push_back(cells);
                CheckContactRows(int64_t(Sheet.Rows.size()));
            }
        }
    }

    // Descends only through row groupings, down to 16 levels; rows grouped deeper are passed over.
    void Rows(const TXmlNode* Parent, int Depth)
    {
        for (const TXmlNode* c : Parent->Elements()) {
            const std::string_view n = LocalName(c->NameUtf8());
            if (n == "table-row")
                Row(c);
            else if (Depth < 16 &&
                     (n == "table-row-group" || n == "table-header-rows" || n == "table-rows"))
                Rows(c, Depth + 1);
        }
    }
};

} // namespace

TContactSheet ReadOds(const QByteArray& Bytes)
{
    CheckContactInputSize(Bytes.size());
    const TZipEntries zip(Bytes);
    std::optional<QByteArray> content = zip.Read(QStringLiteral("content.xml"));
    if (!content)
        throw EContactFile(NamedText(QStringLiteral("strOdsNoContent"),
                                     QStringLiteral("The file is no spreadsheet (it lacks "
                                                    "\"content.xml\")."),
                                     {}));
    TXmlDocument doc;
    LoadSheetXml(doc, *content, QStringLiteral("content.xml"));
    // One table is read; further sheets of the spreadsheet are ignored.
    const TXmlNode* table =
        ChildByLocal(ChildByLocal(ChildByLocal(doc.Root(), "body"), "spreadsheet"), "table");
    if (!table)
        throw EContactFile(NamedText(QStringLiteral("strOdsNoTable"),
                                     QStringLiteral("The spreadsheet has no table."), {}));
    TOdsReader reader;
    reader.Rows(table, 0);
    // A member of a local is not moved implicitly on return; without std::move all rows would be
    // copied.
    return std::move(reader.Sheet);
}

} // namespace plakora

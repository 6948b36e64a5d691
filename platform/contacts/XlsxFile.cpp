// The XLSX reader (libzip and our XML layer) and writer (libxlsxwriter).
#include "XlsxFile.h"

#include "SheetXml.h"
#include "ZipEntries.h"

#include "platform/core/NamedText.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <xlsxwriter.h>

#include <charconv>
#include <cmath>
#include <set>

namespace plakora {

namespace {

// Reads a workbook by finding its first worksheet through the workbook part and its relationships,
// then turning the cells of that worksheet into texts. The shared texts and the date styles are
// loaded before any cell, because cells refer to both by index; positions in those two tables must
// therefore match the order in the file. Writing goes through a file in a temporary folder, which
// is read back into memory. Failures on both ways are raised as EContactFile.
QByteArray RequirePart(const TZipEntries& Zip, const QString& Name)
{
    std::optional<QByteArray> b = Zip.Read(Name);
    if (!b)
        throw EContactFile(NamedText(QStringLiteral("strXlsxPartMissing"),
                                     QStringLiteral("The file is no workbook (it lacks \"%s\")."),
                                     {Name}));
    return *b;
}

// The worksheet part of the workbook's first sheet.
QString FirstSheetPart(const TZipEntries& Zip)
{
    const QString fallback = QStringLiteral("xl/worksheets/sheet1.xml");
    TXmlDocument wb;
    LoadSheetXml(wb, RequirePart(Zip, QStringLiteral("xl/workbook.xml")),
                 QStringLiteral("xl/workbook.xml"));
    const TXmlNode* sheet = ChildByLocal(ChildByLocal(wb.Root(), "sheets"), "sheet");
    if (!sheet)
        throw EContactFile(NamedText(QStringLiteral("strXlsxNoSheet"),
                                     QStringLiteral("The workbook has no worksheet."), {}));
    const QString id = AttrText(sheet, "id");
    std::optional<QByteArray> relsBytes = Zip.Read(QStringLiteral("xl/_rels/workbook.xml.rels"));
    // Without relationships the usual path is tried; ReadXlsx still fails through RequirePart when
    // that part is absent.
    if (!relsBytes || id.isEmpty()) return fallback;
    TXmlDocument rels;
    LoadSheetXml(rels, *relsBytes, QStringLiteral("xl/_rels/workbook.xml.rels"));
    for (const TXmlNode* r : rels.Root()->Elements()) {
        if (AttrText(r, "Id") != id) continue;
        QString target = AttrText(r, "Target");
        // A leading slash counts from the archive's root, while other targets are relative to the
        // folder of workbook.xml: "worksheets/sheet2.xml" becomes "xl/worksheets/sheet2.xml".
        if (target.startsWith(QLatin1Char('/')))
            target = target.mid(1);
        else
            target = QStringLiteral("xl/") + target;
        // Zip entries are looked up by their full name, so ".." has to be resolved first:
        // "xl/../xl/a.xml" becomes "xl/a.xml".
        return QDir::cleanPath(target);
    }
    return fallback;
}

// Workbook texts write the characters XML cannot hold (control characters) as "_xHHHH_".
QString DecodeEscapes(const QString& S)
{
    if (!S.contains(QLatin1String("_x"))) return S;
    QString out;
    out.reserve(S.size());
    for (qsizetype i = 0; i < S.size(); ++i) {
        // An escape takes seven characters, so the closing underscore at i + 6 must still lie
        // within the text. An escaped underscore protects what follows it: "_x005F_x000D_" gives
        // "_", the scan resumes at "x000D_", and the result is the literal "_x000D_".
        if (S[i] == QLatin1Char('_') && i + 6 < S.size() && S[i + 1] == QLatin1Char('x') &&
            S[i + 6] == QLatin1Char('_')) {
            bool ok = false;
            const uint code = S.mid(i + 2, 4).toUInt(&ok, 16);
            if (ok) {
                // Each escape is one UTF-16 unit, so a surrogate pair written as two escapes joins
                // up again.
                out += QChar(char16_t(code));
                i += 6;
                continue;
            }
        }
        out += S[i];
    }
    return out;
}

// Plain text sits in a "t" directly below the node, formatted text in several "r" runs with a "t"
// each. The pieces are joined in document order with nothing between them, so the runs "An" and
// "na" give "Anna".
void AppendRunText(const TXmlNode* Node, QString& Out)
{
    for (const TXmlNode* c : Node->Elements()) {
        const std::string_view n = LocalName(c->NameUtf8());
        if (n == "t")
            Out += DecodeEscapes(c->ValueAsString());
        else if (n == "r")
            AppendRunText(c, Out);
        // "rPh" (phonetic hints) and "phoneticPr" are not part of the text
    }
}

std::vector<QString> SharedStrings(const TZipEntries& Zip)
{
    std::vector<QString> out;
    std::optional<QByteArray> b = Zip.Read(QStringLiteral("xl/sharedStrings.xml"));
    // A workbook may do without this part; a cell that still names a shared text is then refused
    // in CellText.
    if (!b) return out;
    TXmlDocument doc;
    LoadSheetXml(doc, *b, QStringLiteral("xl/sharedStrings.xml"));
    if (!doc.Root()) return out;
    for (const TXmlNode* si : doc.Root()->Elements()) {
        if (LocalName(si->NameUtf8()) != "si") continue;
        QString s;
        // An entry without text is stored as an empty string, since leaving it out would shift the
        // index of all later ones.
        AppendRunText(si, s);
        out.push_back(std::move(s));
    }
    return out;
}

// Looks for y, d or h outside quotes and brackets. "dd.mm.yyyy" is a date at its first letter,
// while the d in "[Red]0.00" and in 0 "days" is skipped and both stay numbers.
bool DateFormatCode(const QString& Code)
{
    bool quoted = false;
    int bracket = 0;
    for (QChar c : Code) {
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        else if (quoted)
            continue;
        else if (c == QLatin1Char('['))
            ++bracket;
        else if (c == QLatin1Char(']'))
            bracket = std::max(0, bracket - 1);
        else if (bracket)
            continue;
        else {
            const char16_t u = c.toLower().unicode();
            if (u == 'y' || u == 'd' || u == 'h') return true;
        }
    }
    return false;
}

// For each cell format index: whether it shows a date.
std::vector<bool> DateStyles(const TZipEntries& Zip)
{
    std::vector<bool> out;
    std::optional<QByteArray> b = Zip.Read(QStringLiteral("xl/styles.xml"));
    if (!b) return out;
    TXmlDocument doc;
    LoadSheetXml(doc, *b, QStringLiteral("xl/styles.xml"));
    std::set<int64_t> custom;
    // The lambda gathers the formats into a vector that lives as long as the loop, and a styles
    // part without "numFmts" simply gives an empty one.
    for (const TXmlNode* f : [&] {
             std::vector<TXmlNode*> v;
             if (const TXmlNode* fmts = ChildByLocal(doc.Root(), "numFmts"))
                 for (TXmlNode* c : fmts->Elements())
                     v.push_back(c);
             return v;
         }())
        if (DateFormatCode(AttrText(f, "formatCode")))
            custom.insert(AttrText(f, "numFmtId").toLongLong());
    const TXmlNode* xfs = ChildByLocal(doc.Root(), "cellXfs");
    if (!xfs) return out;
    for (const TXmlNode* xf : xfs->Elements()) {
        const int64_t id = AttrText(xf, "numFmtId").toLongLong();
        // Built-in formats are used by id alone, with no code listed in "numFmts", so they are
        // known by their ranges; custom ones are found in the set filled above.
        const bool builtin = (id >= 14 && id <= 22) || (id >= 27 && id <= 36) ||
                             (id >= 45 && id <= 47) || (id >= 50 && id <= 58);
        // One entry for each child keeps the position equal to the style index that a cell carries
        // in "s".
        out.push_back(builtin || custom.count(id));
    }
    return out;
}

// "BC12" -> column 54 (0-based) and row 12; false when it is no cell reference.
bool ParseReference(const QString& Ref, int64_t& Column, int64_t& Row)
{
    // Both results are overwritten even when the reference is refused, so the caller must look at
    // the return value first.
    Column = 0;
    Row = 0;
    qsizetype i = 0;
    while (i < Ref.size() && Ref[i].isLetter() && Ref[i].unicode() < 0x80) {
        // The letters are digits from 1 to 26: "BC" gives 2, then 2 * 26 + 3 = 55, and the
        // decrement below makes it 54.
        Column = Column * 26 + (Ref[i].toUpper().unicode() - 'A' + 1);
        // Stops a long run of letters before the column can overflow.
        if (Column > 1000000) return false;
        ++i;
    }
    if (i == 0) return false;
    --Column;
    bool ok = false;
    Row = Ref.mid(i).toLongLong(&ok);
    return ok && Row > 0;
}

QString CellText(const TXmlNode* C, const std::vector<QString>& Shared,
                 const std::vector<bool>& Dates)
{
    const QString type = AttrText(C, "t");
    const TXmlNode* v = ChildByLocal(C, "v");
    // Inline text lies in "is" and not in "v", so this case must come before the test for a
    // missing value.
    if (type == QLatin1String("inlineStr")) {
        QString s;
        if (const TXmlNode* is = ChildByLocal(C, "is")) AppendRunText(is, s);
        return s;
    }
    if (!v) return QString();
    const QString text = v->ValueAsString();
    if (type == QLatin1String("s")) {
        bool ok = false;
        const int64_t i = text.trimmed().toLongLong(&ok);
        // The index comes from the file and is checked at both ends before it is used on the
        // vector.
        if (!ok || i < 0 || i >= int64_t(Shared.size()))
            throw EContactFile(NamedText(QStringLiteral("strXlsxSharedText"),
                                         QStringLiteral("A cell names a shared text the workbook "
                                                        "does not have."),
                                         {}));
        return Shared[size_t(i)];
    }
    if (type == QLatin1String("b"))
        return text.trimmed() == QLatin1String("1") ? QStringLiteral("True")
                                                    : QStringLiteral("False");
    if (type == QLatin1String("str") || type == QLatin1String("e")) return text;
    if (type == QLatin1String("d"))
        return QString(text).replace(QLatin1Char('T'), QLatin1Char(' '));
    const QByteArray latin = text.trimmed().toLatin1();
    double d = 0;
    const auto r = std::from_chars(latin.constData(), latin.constData() + latin.size(), d);
    // The whole text must be a finite number: "12abc" stops before the end, and "inf" parses but
    // is not finite, so both are returned as they stand.
    if (r.ec != std::errc() || r.ptr != latin.constData() + latin.size() || !std::isfinite(d))
        return text;
    const int64_t style = AttrText(C, "s").toLongLong();
    // A style beyond the table, or a workbook without styles, leaves the value a plain number.
    if (style >= 0 && style < int64_t(Dates.size()) && Dates[size_t(style)])
        return FormatContactSerialDate(d);
    return FormatContactNumber(d);
}

} // namespace

TContactSheet ReadXlsx(const QByteArray& Bytes)
{
    CheckContactInputSize(Bytes.size());
    const TZipEntries zip(Bytes);
    const QString part = FirstSheetPart(zip);
    const std::vector<QString> shared = SharedStrings(zip);
    const std::vector<bool> dates = DateStyles(zip);
    TXmlDocument doc;
    LoadSheetXml(doc, RequirePart(zip, part), part);
    const TXmlNode* data = ChildByLocal(doc.Root(), "sheetData");
    TContactSheet sheet;
    if (!data) return sheet;
    bool header = false;
    int64_t rowNo = 0;
    for (const TXmlNode* row : data->Elements()) {
        if (LocalName(row->NameUtf8()) != "row") continue;
        const int64_t r = AttrText(row, "r").toLongLong();
        // Row numbers only rise: a row whose number is missing or not above the last one counts as
        // the next, so 3 followed by another 3 gives 3 and 4.
        rowNo = r > rowNo ? r : rowNo + 1;
        QStringList cells;
        int64_t col = -1;
        for (const TXmlNode* c : row->Elements()) {
            if (LocalName(c->NameUtf8()) != "c") continue;
            int64_t refCol = 0, refRow = 0;
            // A reference counts only when it lies right of the last cell; otherwise the cell
            // takes the next column. After "D1" (column 3), a cell without a reference gets column
            // 4.
            col =
                ParseReference(AttrText(c, "r"), refCol, refRow) && refCol > col ? refCol : col + 1;
            QString text = CellText(c, shared, dates);
            // An empty cell has already moved the column on but adds nothing, so empty cells at
            // the end do not lengthen the row.
            if (text.isEmpty()) continue;
            CheckContactCell(text, rowNo);
            // Checked before the padding below, as one cell with a far-off reference would
            // otherwise fill the row up to it.
            CheckContactColumns(col + 1, rowNo);
            while (cells.size() < col)
                cells << QString();
            cells << text;
        }
        // Blank rows are dropped, so an index in Rows does not tell the row number in the
        // worksheet.
        if (cells.isEmpty()) continue;
        if (!header) {
            sheet.Header = cells;
            header = true;
        } else {
            sheet.Rows.push_back(cells);
            CheckContactRows(int64_t(sheet.Rows.size()));
        }
    }
    return sheet;
}

QByteArray WriteXlsx(const TContactSheet& Sheet)
{
    // The folder and all in it are removed on leaving, also by an exception; the file object below
    // is declared later and so closes first.
    QTemporaryDir dir;
    if (!dir.isValid())
        throw EContactFile(NamedText(QStringLiteral("strXlsxNoTempFolder"),
                                     QStringLiteral("No temporary folder for the workbook."), {}));
    const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("contacts.xlsx")));
    lxw_workbook_options options{};
    const QByteArray tmp = QFile::encodeName(dir.path());
    // Keeps the library's own temporary files in the same folder, to be removed with it.
    options.tmpdir = const_cast<char*>(tmp.constData());
    lxw_workbook* wb = workbook_new_opt(path.constData(), &options);
    if (!wb)
        throw EContactFile(NamedText(QStringLiteral("strXlsxCannotMake"),
                                     QStringLiteral("The workbook cannot be made."), {}));
    lxw_worksheet* ws = workbook_add_worksheet(wb, "Contacts");
    lxw_error failed = LXW_NO_ERROR;
    auto write = [&](int64_t r, const QStringList& cells) {
        for (qsizetype c = 0; c < cells.size() && failed == LXW_NO_ERROR; ++c) {
            // Left-out cells keep their place, since each write names its column and ReadXlsx pads
            // the gaps.
            if (cells[c].isEmpty()) continue;
            // Values are written as texts, never numbers, so "007" keeps its zeros. The first
            // failure stops both loops.
            failed = worksheet_write_string(ws, lxw_row_t(r), lxw_col_t(c),
                                            cells[c].toUtf8().constData(), nullptr);
        }
    };
    if (!ws)
        failed = LXW_ERROR_MEMORY_MALLOC_FAILED;
    else {
        write(0, Sheet.Header);
        for (size_t i = 0; i < Sheet.Rows.size() && failed == LXW_NO_ERROR; ++i)
            write(int64_t(i) + 1, Sheet.Rows[i]);
    }
    // Closing also frees the workbook, so it is done after a failed write too, and wb and ws must
    // not be used below.
    const lxw_error closed = workbook_close(wb);
    if (failed != LXW_NO_ERROR || closed != LXW_NO_ERROR)
        throw EContactFile(
            NamedText(QStringLiteral("strXlsxCannotWrite"),
                      QStringLiteral("The workbook cannot be written: %s"),
                      {QString::fromUtf8(lxw_strerror(failed != LXW_NO_ERROR ? failed : closed))}));
    QFile f(QFile::decodeName(path));
    if (!f.open(QIODevice::ReadOnly))
        throw EContactFile(NamedText(QStringLiteral("strXlsxCannotReadBack"),
                                     QStringLiteral("The workbook cannot be read back."), {}));
    return f.readAll();
}

} // namespace plakora

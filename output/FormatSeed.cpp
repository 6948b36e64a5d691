// The shipped sheet formats.
#include "FormatSeed.h"

#include "DataSchema.h"

#include "platform/core/NumberText.h"
#include "platform/db/DbConnection.h"

#include <QFile>
#include <QHash>
#include <QSet>

#include <cmath>

namespace plakora {

namespace {

// Turns a CSV list of card sheets into sheet-format rows and writes such rows into the database.
// The file's bytes pass through ReadCardSheets to CardSheetsFromCsv, which splits them into
// records, finds its columns by header name, leaves out products with several grids and converts
// and checks the remaining records one at a time. The outcome is gathered in one TFormatSeed: good
// rows on one side, counts and problem texts on the other. WriteFormatRows is a separate step that
// takes finished rows, wherever they come from, and does not check them again.
constexpr qint64 MaxSeedBytes = 4 * 1024 * 1024;
// Compared after a record is added, so parsing stops at record 20001: the header and 20000 data
// records. The records read until then are kept.
constexpr int32_t MaxSeedRows = 20000;

// One CSV record: fields separated by commas, quoted fields may hold commas, quotes (doubled)
// and line breaks.
std::vector<QStringList> ParseCsv(const QString& Text)
{
    std::vector<QStringList> records;
    QStringList fields;
    QString field;
    // any tells a blank line, which gives no record, from a line that holds only a comma or an
    // empty quoted field, which does.
    bool quoted = false, any = false;
    for (qsizetype i = 0; i < Text.size(); ++i) {
        const QChar c = Text.at(i);
        if (quoted) {
            if (c == u'"') {
                // Inside quotes a doubled quote stands for one and the second is skipped; a single
                // one ends the quoting. So "a ""b""" reads as a "b".
                if (i + 1 < Text.size() && Text.at(i + 1) == u'"') {
                    field += u'"';
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                field += c;
            }
            continue;
        }
        if (c == u'"') {
            quoted = true;
            any = true;
        } else if (c == u',') {
            fields << field;
            field.clear();
            any = true;
        } else if (c == u'\n' || c == u'\r') {
            // CR LF counts as one line end; a lone CR or LF ends the record too.
            if (c == u'\r' && i + 1 < Text.size() && Text.at(i + 1) == u'\n') ++i;
            if (any || !field.isEmpty()) {
                fields << field;
                records.push_back(fields);
                if (int32_t(records.size()) > MaxSeedRows) return records;
            }
            fields.clear();
            field.clear();
            any = false;
        } else {
            field += c;
            any = true;
        }
    }
    // The last record may lack a line end, so what is pending is stored here.
    if (any || !field.isEmpty()) {
        fields << field;
        records.push_back(fields);
    }
    return records;
}

int64_t ToDbUnits(double Mm)
{
    // Rounds to the nearest whole unit; a plain cast would cut off the fraction and shift margins
    // such as 23.5 mm whenever the product falls just below a whole number.
    return int64_t(std::llround(Mm * SheetUnitsPerMm));
}

} // namespace

// The margins centre the grid on the A4 sheet: two cards of 90 mm leave 210 - 180 = 30 mm, 15 on
// either side, and five of 50 mm leave 297 - 250 = 47 mm, 23.5 above and below.
TSheetFormatRow StandardFormatRow()
{
    TSheetFormatRow r;
    r.VENDOR = QStringLiteral("Standard");
    r.LOCNAME = QStringLiteral("Standard 90x50");
    r.NAME = QStringLiteral("A4 2x5");
    r.DOCW = 90;
    r.DOCH = 50;
    r.MLEFT = r.BLEFT = ToDbUnits(15);
    r.MTOP = r.BTOP = ToDbUnits(23.5);
    r.NUMACROSS = 2;
    r.NUMDOWN = 5;
    r.UNITS = QStringLiteral("mm");
    r.PAPER = QStringLiteral("A4");
    r.WIDTH4 = 210;
    r.HEIGHT3 = 297;
    return r;
}

// Works in two passes over the records, because a product's later grid also rules out its first
// one. Input without a single record gives an empty seed and no problem text.
TFormatSeed CardSheetsFromCsv(const QByteArray& Csv)
{
    TFormatSeed seed;
    const std::vector<QStringList> records = ParseCsv(QString::fromUtf8(Csv));
    if (records.empty()) return seed;
    const QStringList& header = records.front();
    const auto column = [&](const char* Name) { return header.indexOf(QLatin1String(Name)); };
    const char* const names[] = {"maker",     "product",    "block",      "description",
                                 "paper",     "paper_w_mm", "paper_h_mm", "card_w_mm",
                                 "card_h_mm", "across",     "down",       "left_mm",
                                 "top_mm",    "pitch_x_mm", "pitch_y_mm"};
    QHash<QString, int> at;
    for (const char* n : names) {
        // Columns may stand in any order, but one missing name gives up the whole list: the data
        // records all count as invalid, and the problem names the first column not found.
        if (column(n) < 0) {
            seed.Problems << QStringLiteral("the column %1 is missing").arg(QLatin1String(n));
            seed.LeftOutInvalid = int32_t(records.size()) - 1;
            return seed;
        }
        at.insert(QLatin1String(n), int(column(n)));
    }
    // Products with a second grid are known before their first grid is converted.
    QSet<QString> multiGrid;
    // The zero character keeps the two names apart: "AB" with "C" and "A" with "BC" would
    // otherwise share a key. value() gives an empty string where a record is too short.
    const auto key = [&](const QStringList& r) {
        return r.value(at["maker"]) + QChar(0) + r.value(at["product"]);
    };
    for (size_t i = 1; i < records.size(); ++i)
        if (records[i].value(at["block"]).trimmed() != QLatin1String("0"))
            multiGrid.insert(key(records[i]));
    seed.LeftOutProducts = int32_t(multiGrid.size());

    for (size_t i = 1; i < records.size(); ++i) {
        const QStringList& r = records[i];
        // A product with blocks 0 and 1 adds two to LeftOutGridRows but one to LeftOutProducts.
        if (multiGrid.contains(key(r))) {
            ++seed.LeftOutGridRows;
            continue;
        }
        const auto number = [&](const char* Name, double& Out) {
            const auto v = TextToFloat(r.value(at[QLatin1String(Name)]));
            if (!v) return false;
            Out = *v;
            return true;
        };
        double pw = 0, ph = 0, cw = 0, ch = 0, across = 0, down = 0, left = 0, top = 0, px = 0,
               py = 0;
        // The counts are held to 1 up to MaxSheetSlotsPerAxis while still doubles, so the casts to
        // int32_t below stay in range.
        if (!number("paper_w_mm", pw) || !number("paper_h_mm", ph) || !number("card_w_mm", cw) ||
            !number("card_h_mm", ch) || !number("across", across) || !number("down", down) ||
            !number("left_mm", left) || !number("top_mm", top) || !number("pitch_x_mm", px) ||
            !number("pitch_y_mm", py) || across < 1 || down < 1 || across > MaxSheetSlotsPerAxis ||
            down > MaxSheetSlotsPerAxis) {
            ++seed.LeftOutInvalid;
            seed.Problems << QStringLiteral("line %1: a number cannot be read").arg(i + 1);
            continue;
        }
        TSheetFormatRow row;
        row.VENDOR = r.value(at["maker"]).trimmed();
        row.LOCNAME = r.value(at["product"]).trimmed();
        row.NAME = r.value(at["description"]).trimmed();
        row.DOCW = cw;
        row.DOCH = ch;
        row.MLEFT = row.BLEFT = ToDbUnits(left);
        row.MTOP = row.BTOP = ToDbUnits(top);
        // A single column (row) has no pitch of its own; its gap is none.
        row.GX = across > 1 ? ToDbUnits(px - cw) : 0;
        // The list gives the pitch, from one card's start to the next, while the row holds the
        // space between cards: a pitch of 55 mm with 50 mm cards is a gap of 5 mm.
        row.GY = down > 1 ? ToDbUnits(py - ch) : 0;
        row.NUMACROSS = int32_t(across);
        row.NUMDOWN = int32_t(down);
        row.LANDSCAPE = false;
        const QString paper = r.value(at["paper"]).trimmed();
        double sw = 0, sh = 0;
        const QString named =
            paper == QLatin1String("US Letter") ? QStringLiteral("Letter") : paper;
        // The paper's name is kept only if both listed sides agree with the known size to within
        // 0.01 mm. Otherwise the row becomes "Single" and relies on the width and height stored
        // below.
        if (PaperSheetSize(named, sw, sh) && std::fabs(sw - pw) < 0.01 && std::fabs(sh - ph) < 0.01)
            row.PAPER = named;
        else
            row.PAPER = QStringLiteral("Single");
        row.WIDTH4 = pw;
        row.HEIGHT3 = ph;
        row.UNITS =
            paper == QLatin1String("US Letter") ? QStringLiteral("in") : QStringLiteral("mm");
        // Lower case lets "Tent" and "tent" match alike. A foldable card gets the same CUTTYPE1 as
        // a tent card but stays in the business card group.
        const QString description = row.NAME.toLower();
        const bool tent = description.contains(QLatin1String("tent"));
        row.LAYOUTGROU = tent ? QStringLiteral("Tent Cards") : QStringLiteral("Business Cards");
        row.CUTTYPE1 = tent || description.contains(QLatin1String("foldable")) ? 1 : 0;
        row.CUT = true;
        const QString problem = CheckSheetFormatRow(row);
        if (!problem.isEmpty()) {
            ++seed.LeftOutInvalid;
            seed.Problems << QStringLiteral("line %1 (%2 %3): %4")
                                 .arg(i + 1)
                                 .arg(row.VENDOR, row.LOCNAME, problem);
            continue;
        }
        seed.Rows.push_back(row);
    }
    return seed;
}

TFormatSeed ReadCardSheets(const QString& FileName, QString& Error)
{
    if (FileName.isEmpty()) {
        Error = QStringLiteral("no list of sheet formats was given");
        return {};
    }
    QFile f(FileName);
    if (!f.open(QIODevice::ReadOnly)) {
        Error = QStringLiteral("\"%1\" cannot be read: %2").arg(FileName, f.errorString());
        return {};
    }
    // The size is checked before anything is read; a file of exactly 4194304 bytes still passes.
    if (f.size() > MaxSeedBytes) {
        Error = QStringLiteral("\"%1\" is too large to be a list of sheet formats").arg(FileName);
        return {};
    }
    return CardSheetsFromCsv(f.read(MaxSeedBytes));
}

// Names are compared case-folded, so "Standard" and "STANDARD" are one maker, and the spelling met
// first is the one stored.
void WriteFormatRows(TDbConnection& C, const std::vector<TSheetFormatRow>& Rows)
{
    TDbTransaction tx(C);
    QSet<QString> vendors, names;
    {
        // The stored names are loaded once, which saves a query per row. The block ends both
        // queries before the inserts begin.
        QSqlQuery q = C.Exec(QStringLiteral("SELECT VENDOR FROM datavend"));
        while (q.next())
            vendors.insert(q.value(0).toString().toCaseFolded());
        QSqlQuery n = C.Exec(QStringLiteral("SELECT VENDOR, LOCNAME FROM dataname"));
        while (n.next())
            names.insert(n.value(0).toString().toCaseFolded() + QChar(0) +
                         n.value(1).toString().toCaseFolded());
    }
    QStringList marks;
    // One placeholder per field name keeps the statement in step with FormatFieldNames().
    for (qsizetype i = 0; i < FormatFieldNames().size(); ++i)
        marks << QStringLiteral("?");
    // A second row of the same names would never be chosen; the first one stays.
    const QString insert = QStringLiteral("INSERT OR IGNORE INTO data2 (%1) VALUES (%2)")
                               .arg(FormatFieldNames().join(u','), marks.join(u','));
    for (const TSheetFormatRow& r : Rows) {
        // The set is updated along with the table, so a maker repeated within Rows is inserted
        // once.
        if (!vendors.contains(r.VENDOR.toCaseFolded())) {
            vendors.insert(r.VENDOR.toCaseFolded());
            C.Exec(QStringLiteral("INSERT INTO datavend (VENDOR) VALUES (?)"), {r.VENDOR});
        }
        const QString name = r.VENDOR.toCaseFolded() + QChar(0) + r.LOCNAME.toCaseFolded();
        if (!names.contains(name)) {
            names.insert(name);
            C.Exec(QStringLiteral("INSERT INTO dataname (LOCNAME, VENDOR) VALUES (?, ?)"),
                   {r.LOCNAME, r.VENDOR});
        }
        // Values are bound by position: their order and number must match FormatFieldNames(), so a
        // field added there needs its value here at the same place.
        C.Exec(insert, {r.VENDOR,
                        r.LOCNAME,
                        r.NAME,
                        r.DOCW,
                        r.DOCH,
                        qlonglong(r.MLEFT),
                        qlonglong(r.MTOP),
                        qlonglong(r.BLEFT),
                        qlonglong(r.BTOP),
                        qlonglong(r.GX),
                        qlonglong(r.GY),
                        r.NUMACROSS,
                        r.NUMDOWN,
                        r.LANDSCAPE ? 1 : 0,
                        r.UNITS,
                        r.PAPER,
                        r.CUT ? 1 : 0,
                        r.HEIGHT3,
                        r.WIDTH4,
                        r.LAYOUTGROU,
                        r.CUTTYPE1});
    }
    // Reached only after the last row went in, so the three tables change together.
    tx.Commit();
}

} // namespace plakora

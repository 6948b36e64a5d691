// The sheet-format editor's reads and writes of the format database.
#include "output/FormatCatalog.h"

#include "platform/core/NamedText.h"
#include "platform/db/DbConnection.h"
#include "platform/db/DbTable.h"
#include "platform/db/DbUnicode.h"

#include <QSet>
#include <QSqlQuery>

#include <algorithm>

namespace plakora {

namespace {

// A layout another program or window removed meanwhile.
QString LayoutGoneText()
{
    // UpdateLayout() and SaveLayoutAs() raise this text when the row id can no longer be located.
    return NamedText(QStringLiteral("strLayoutNotInDatabase"),
                     QStringLiteral("The layout is no longer in the database."), {});
}

// The leading blank lets the clause follow a "?" or a column name directly. SQL cannot bind a
// collation as a parameter, so its name becomes part of the statement text.
QString NoCase()
{
    return QStringLiteral(" COLLATE ") + QLatin1String(UnicodeNoCase);
}

} // namespace

// The connection is held by reference and must outlive the catalog. The table cursor opened here
// serves the reading and writing of whole rows; the lists and lookups run as separate queries.
TFormatCatalog::TFormatCatalog(TDbConnection& C)
    : FConnection(C), FLayouts(std::make_unique<TDbTable>(C, QStringLiteral("data2")))
{
    FLayouts->SetName(QStringLiteral("dbf12"));
    FLayouts->Open();
}

// Defined here because the header only declares TDbTable, and unique_ptr needs the complete type
// to delete it.
TFormatCatalog::~TFormatCatalog() = default;

QStringList TFormatCatalog::Vendors() const
{
    QStringList out;
    QSet<QString> seen;
    QSqlQuery q = FConnection.Exec(
        QStringLiteral("SELECT VENDOR FROM datavend WHERE VENDOR IS NOT NULL ORDER BY rowid"));
    while (q.next()) {
        const QString v = q.value(0).toString();
        // The first spelling in table order wins: "Acme" followed by "ACME" lists only "Acme".
        if (seen.contains(v.toCaseFolded())) continue;
        seen.insert(v.toCaseFolded());
        out << v;
    }
    return out;
}

// Fills the mutable cache on first use. The flag is set last, so a query that throws leaves it
// false and the next call starts again from an empty list.
void TFormatCatalog::LoadNames() const
{
    if (FNamesLoaded) return;
    FNames.clear();
    QSqlQuery q = FConnection.Exec(
        QStringLiteral("SELECT VENDOR, LOCNAME FROM dataname WHERE LOCNAME IS NOT NULL"));
    while (q.next()) {
        const QString name = q.value(1).toString();
        FNames.push_back({q.value(0).toString().toCaseFolded(), name, name.toCaseFolded()});
    }
    // Sorting by the folded name alone could leave "Card", "card", "Card" in that order. The exact
    // name as second key puts identical names next to each other, which FormatNames() relies on to
    // drop repeats.
    std::sort(FNames.begin(), FNames.end(), [](const TNameEntry& A, const TNameEntry& B) {
        return A.Folded != B.Folded ? A.Folded < B.Folded : A.Name < B.Name;
    });
    FNamesLoaded = true;
}

QStringList TFormatCatalog::FormatNames(const QString& Vendor, bool AllVendors,
                                        const QString& Search) const
{
    LoadNames();
    // The folded name holds the folded text exactly where the name holds the text without
    // regard to case: the LIKE "%text%" of the names, with "%" and "_" as letters.
    const QString vendor = Vendor.toCaseFolded();
    const QString search = Search.toCaseFolded();
    QStringList out;
    for (const TNameEntry& e : FNames) {
        // Both sides are case folded: the entry when it was loaded, the argument just above.
        if (!AllVendors && e.Vendor != vendor) continue;
        if (!search.isEmpty() && !e.Folded.contains(search)) continue;
        // Equal names lie side by side: each once.
        if (!out.isEmpty() && out.last() == e.Name) continue;
        out << e.Name;
    }
    return out;
}

std::vector<TFormatLayoutEntry> TFormatCatalog::Layouts(const QString& Vendor, bool AllVendors,
                                                        const QString& Format) const
{
    QString sql =
        QStringLiteral("SELECT rowid, VENDOR, NAME FROM data2 WHERE LOCNAME = ?") + NoCase();
    // The values are bound in the order of the "?" marks: the format first, then the maker if its
    // condition is added.
    QVariantList values{Format};
    if (!AllVendors) {
        sql += QStringLiteral(" AND VENDOR = ?") + NoCase();
        values << Vendor;
    }
    // The rowid settles the order of layouts whose names compare equal.
    sql += QStringLiteral(" ORDER BY NAME") + NoCase() + QStringLiteral(", rowid");
    std::vector<TFormatLayoutEntry> out;
    QSqlQuery q = FConnection.Exec(sql, values);
    while (q.next())
        out.push_back({q.value(0).toLongLong(), q.value(1).toString(), q.value(2).toString()});
    return out;
}

// Although const, this moves the shared FLayouts cursor. That does no harm here because each
// method using the cursor locates or inserts its own row first.
bool TFormatCatalog::ReadLayout(int64_t RowId, TSheetFormatRow& Row, QString& Error) const
{
    FLayouts->Refresh();
    if (!FLayouts->Locate(RowId)) {
        Error = QStringLiteral("the layout is no longer in the database");
        return false;
    }
    return ReadSheetFormatRow(*FLayouts, Row, Error);
}

int64_t TFormatCatalog::FindLayout(const TFormatNames& N) const
{
    // arg() replaces every %1 with the collation, while the plain "?" marks stay for binding. A
    // NULL never equals anything in SQL, so coalesce lets a layout stored without a name compare
    // as empty text. If several rows match, the lowest rowid is taken.
    const QVariant id = FConnection.Scalar(
        QStringLiteral("SELECT rowid FROM data2 WHERE VENDOR = ?%1 AND LOCNAME = ?%1 AND "
                       "coalesce(NAME, '') = ?%1 ORDER BY rowid LIMIT 1")
            .arg(NoCase()),
        {N.Vendor, N.Format, N.Layout});
    return id.isValid() && !id.isNull() ? id.toLongLong() : 0;
}

bool TFormatCatalog::VendorListed(const QString& Vendor) const
{
    return FConnection
               .Scalar(QStringLiteral("SELECT count(*) FROM datavend WHERE VENDOR = ?") + NoCase(),
                       {Vendor})
               .toInt() > 0;
}

bool TFormatCatalog::FormatNameListed(const QString& Vendor, const QString& Format) const
{
    return FConnection
               .Scalar(QStringLiteral("SELECT count(*) FROM dataname WHERE VENDOR = ?%1 AND "
                                      "LOCNAME = ?%1")
                           .arg(NoCase()),
                       {Vendor, Format})
               .toInt() > 0;
}

void TFormatCatalog::UpdateLayout(int64_t RowId, const TSheetFormatRow& Row)
{
    FLayouts->Refresh();
    if (!FLayouts->Locate(RowId)) throw EDbError(LayoutGoneText());
    // From here on the cursor is in edit state, so a failure must cancel before the exception
    // leaves, or the next call would find the edit still pending.
    FLayouts->Edit();
    try {
        WriteSheetFormatRow(*FLayouts, Row);
        FLayouts->Post();
    } catch (...) {
        FLayouts->Cancel();
        throw;
    }
}

int64_t TFormatCatalog::SaveLayoutAs(const TSheetFormatRow& Row, int64_t ReplaceRowId,
                                     const TSaveAsNewPlan& Plan)
{
    const int64_t holder = FindLayout({Row.VENDOR, Row.LOCNAME, Row.NAME});
    // The row to be replaced may hold the names itself. If row 7 has them, ReplaceRowId 7 passes,
    // while 0 or 9 is refused; if no row has them, any value passes.
    if (holder != 0 && holder != ReplaceRowId)
        throw EDbError(NamedText(QStringLiteral("strLayoutExists"),
                                 QStringLiteral("A layout \"%s\" of the format \"%s\" of \"%s\" "
                                                "exists already."),
                                 {Row.NAME, Row.LOCNAME, Row.VENDOR}));
    int64_t id = ReplaceRowId;
    {
        // The layout, the format name and the maker depend on the one Commit() at the end of this
        // block; an exception before it skips that call.
        TDbTransaction tx(FConnection);
        FLayouts->Refresh();
        if (ReplaceRowId != 0) {
            if (!FLayouts->Locate(ReplaceRowId)) throw EDbError(LayoutGoneText());
            FLayouts->Edit();
        } else {
            FLayouts->Insert();
        }
        try {
            WriteSheetFormatRow(*FLayouts, Row);
            FLayouts->Post();
        } catch (...) {
            // Ends the pending edit or insert on the cursor before the transaction object is
            // destroyed.
            FLayouts->Cancel();
            throw;
        }
        // A new row has its id only once it is posted.
        if (ReplaceRowId == 0) id = FLayouts->RowId();
        if (Plan.AddFormatName) {
            // Makes the next FormatNames() read the table again, so the added name shows up.
            // Cleared before the insert, it also forces a fresh read when the insert fails.
            FNamesLoaded = false;
            FConnection.Exec(QStringLiteral("INSERT INTO dataname (LOCNAME, VENDOR) VALUES (?, ?)"),
                             {Row.LOCNAME, Row.VENDOR});
        }
        if (Plan.AddVendor)
            FConnection.Exec(QStringLiteral("INSERT INTO datavend (VENDOR) VALUES (?)"),
                             {Row.VENDOR});
        tx.Commit();
    }
    return id;
}

} // namespace plakora

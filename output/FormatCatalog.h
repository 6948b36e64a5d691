// What the sheet-format editor reads and writes of the sheet-format database: the makers, the
// format names of a maker (or of all) containing a searched text, the layouts of a format,
// one layout as a row, and saving a layout over its row or as a new row with its format name
// and maker listed. Every value is bound, never written into the SQL; names compare without
// case, as the unique index on maker, format and layout does. It keeps cursors of its own, so
// browsing never moves the main window's current layout.
#pragma once

#include "output/AddFormatRules.h"
#include "output/SheetFormatRow.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <vector>

namespace plakora {

class TDbConnection;
class TDbTable;

struct TFormatLayoutEntry
{
    int64_t RowId = 0;
    QString Vendor;
    QString Name;
};

class TFormatCatalog
{
public:
    explicit TFormatCatalog(TDbConnection& Connection);
    ~TFormatCatalog();
    TFormatCatalog(const TFormatCatalog&) = delete;
    TFormatCatalog& operator=(const TFormatCatalog&) = delete;

    TDbConnection& Connection() const { return FConnection; }

    // The makers of "datavend" in table order, each once.
    QStringList Vendors() const;
    // The format names of "dataname" of the maker (every maker when AllVendors) whose name
    // contains Search literally (case folded; everything for an empty text), each once,
    // sorted without case. The names are read once and searched in memory, as one types; a
    // save through the catalog reads them again.
    QStringList FormatNames(const QString& Vendor, bool AllVendors, const QString& Search) const;
    // The layouts of "data2" of the format of the maker (of every maker when AllVendors),
    // sorted by layout name without case, then in table order.
    std::vector<TFormatLayoutEntry> Layouts(const QString& Vendor, bool AllVendors,
                                            const QString& Format) const;
    // Reads the row; false with the reason when it is gone or cannot be read.
    bool ReadLayout(int64_t RowId, TSheetFormatRow& Row, QString& Error) const;
    // The row of those names (compared without case), or 0.
    int64_t FindLayout(const TFormatNames& Names) const;
    bool VendorListed(const QString& Vendor) const;
    bool FormatNameListed(const QString& Vendor, const QString& Format) const;

    // Writes every field of Row into the row RowId ("Save and Modify"). Raises EDbError on
    // failure (nothing is then changed).
    void UpdateLayout(int64_t RowId, const TSheetFormatRow& Row);
    // Saves Row under its names ("Save as new"): over the row ReplaceRowId when it is not 0
    // (the user chose to overwrite it), else as a new row; with a "dataname" and a "datavend"
    // row as the plan says, all in one transaction. Answers the row's id. Raises EDbError
    // (nothing written) when another row holds the names or the write fails.
    int64_t SaveLayoutAs(const TSheetFormatRow& Row, int64_t ReplaceRowId,
                         const TSaveAsNewPlan& Plan);

private:
    struct TNameEntry
    {
        QString Vendor; // case folded
        QString Name;
        QString Folded;
    };
    void LoadNames() const;

    TDbConnection& FConnection;
    mutable std::vector<TNameEntry> FNames; // sorted by folded name, then name
    mutable bool FNamesLoaded = false;
    std::unique_ptr<TDbTable> FLayouts; // data2, the cursor rows are read and written through
};

} // namespace plakora

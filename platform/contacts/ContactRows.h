// The rows of a contact file given one at a time, so that an import holds one row and not the
// file: the header row (the column names) when the reader is made, then each data row in turn.
// The readers of the text formats read their file a piece at a time; a sheet already in memory
// gives its rows the same way.
#pragma once

#include "ContactSheet.h"

#include <cstdint>
#include <memory>

namespace plakora {

class TContactRows
{
public:
    virtual ~TContactRows() = default;

    const QStringList& Header() const { return FHeader; }
    // The next data row into Row; false after the last. Raises EContactFile as the reader of
    // the whole file would, at the row where it finds the fault.
    virtual bool Next(QStringList& Row) = 0;
    // How far the reading has come of how far it goes (bytes of a file, rows of a sheet): the
    // measure of a progress bar.
    virtual int64_t Done() const = 0;
    virtual int64_t Total() const = 0;
    // What the rows read so far left out of the file (see TContactSheet::LeftOut).
    virtual TContactLeftOut LeftOut() const { return {}; }

protected:
    QStringList FHeader;
};

// The rows of a sheet in memory.
class TContactSheetRows : public TContactRows
{
public:
    explicit TContactSheetRows(const TContactSheet& Sheet);
    // The sheet is kept for as long as its rows are read.
    explicit TContactSheetRows(TContactSheet&& Sheet);
    bool Next(QStringList& Row) override;
    int64_t Done() const override { return int64_t(FNext); }
    int64_t Total() const override { return int64_t(FSheet->Rows.size()); }
    TContactLeftOut LeftOut() const override { return FSheet->LeftOut; }

private:
    std::unique_ptr<TContactSheet> FOwned;
    const TContactSheet* FSheet;
    size_t FNext = 0;
};

// Every row of a reader gathered into a sheet (the readers that answer a whole sheet).
TContactSheet ReadAllContactRows(TContactRows& Rows);

} // namespace plakora

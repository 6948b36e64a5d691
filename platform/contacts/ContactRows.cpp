// Rows of a sheet in memory, and a reader's rows gathered into a sheet.
#include "ContactRows.h"

namespace plakora {

TContactSheetRows::TContactSheetRows(const TContactSheet& Sheet) : FSheet(&Sheet)
{
    FHeader = Sheet.Header;
}

TContactSheetRows::TContactSheetRows(TContactSheet&& Sheet)
    : FOwned(std::make_unique<TContactSheet>(std::move(Sheet))), FSheet(FOwned.get())
{
    FHeader = FSheet->Header;
}

bool TContactSheetRows::Next(QStringList& Row)
{
    if (FNext >= FSheet->Rows.size()) return false;
    Row = FSheet->Rows[FNext++];
    return true;
}

TContactSheet ReadAllContactRows(TContactRows& Rows)
{
    TContactSheet sheet;
    sheet.Header = Rows.Header();
    QStringList row;
    while (Rows.Next(row))
        sheet.Rows.push_back(std::move(row));
    sheet.LeftOut = Rows.LeftOut();
    return sheet;
}

} // namespace plakora

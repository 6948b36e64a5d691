#include "output/FormatLayoutSource.h"

#include "engine/model/dtpError.h"
#include "output/SheetFormatRow.h"
#include "platform/db/DbFilter.h"
#include "platform/db/DbTable.h"

namespace plakora {

TFormatLayoutSource::TFormatLayoutSource(TDbTable& Table, const QString& Vendor,
                                         const QString& PaperModel)
    : FTable(Table), FVendor(Vendor), FPaperModel(PaperModel)
{
}

std::vector<TPreviewLayoutRecord> TFormatLayoutSource::Layouts() const
{
    const int64_t keep = FTable.RowId();
    // Setting the filter reads the view once whether or not the cursor was filtered.
    FTable.SetFilter(TDbFilter()
                         .Equals(QStringLiteral("VENDOR"), FVendor)
                         .Equals(QStringLiteral("LOCNAME"), FPaperModel));
    FTable.SetFiltered(true);
    std::vector<TPreviewLayoutRecord> out;
    FRowIds.clear();
    // Rows that fail the check are left out, as everywhere a layout is read.
    for (FTable.First(); !FTable.Eof(); FTable.Next()) {
        TSheetFormatRow row;
        QString error;
        if (!ReadSheetFormatRow(FTable, row, error) || !CheckSheetFormatRow(row).isEmpty())
            continue;
        out.push_back(PreviewLayoutRecordOf(row));
        FRowIds.push_back(FTable.RowId());
    }
    if (keep != 0) FTable.Locate(keep);
    return out;
}

void TFormatLayoutSource::PostLayout(int32_t Index, const TPreviewLayoutRecord& Record)
{
    const int64_t keep = FTable.RowId();
    if (Index < 0 || Index >= int32_t(FRowIds.size()) || !FTable.Locate(FRowIds[size_t(Index)]))
        throw EDtpError(
            NamedText(QStringLiteral("strLayoutGone"),
                      QStringLiteral("the layout is no longer in the sheet-format table"), {}));
    // The row as it would be stored: a layout that every reader would skip is not stored, and
    // the check's reason says why.
    TSheetFormatRow row;
    QString problem;
    if (ReadSheetFormatRow(FTable, row, problem)) {
        row.MLEFT = Record.MLeft;
        row.MTOP = Record.MTop;
        row.BLEFT = Record.BLeft;
        row.BTOP = Record.BTop;
        row.GX = Record.GX;
        row.GY = Record.GY;
        row.CUT = Record.Cut;
        problem = CheckSheetFormatRow(row);
    }
    if (!problem.isEmpty()) {
        if (keep != 0) FTable.Locate(keep);
        throw EDtpError(problem);
    }
    // The preview edits the margins, the gaps and the cut-mark choice of the layout.
    FTable.Edit();
    try {
        FTable.SetFieldByName(QStringLiteral("MLEFT"), Record.MLeft);
        FTable.SetFieldByName(QStringLiteral("MTOP"), Record.MTop);
        FTable.SetFieldByName(QStringLiteral("BLEFT"), Record.BLeft);
        FTable.SetFieldByName(QStringLiteral("BTOP"), Record.BTop);
        FTable.SetFieldByName(QStringLiteral("GX"), Record.GX);
        FTable.SetFieldByName(QStringLiteral("GY"), Record.GY);
        FTable.SetFieldByName(QStringLiteral("CUT"), Record.Cut ? 1 : 0);
        FTable.Post();
    } catch (...) {
        // A failed write leaves the stored row as it was.
        FTable.Cancel();
        throw;
    }
    if (keep != 0) FTable.Locate(keep);
}

} // namespace plakora

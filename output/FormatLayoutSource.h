// The print preview's layouts read from the sheet-format table: the usable layouts of one
// format (maker and format name), and Post writing the edited margins, gaps and cut-mark choice
// back into the layout's row. The cursor keeps its current record across both.
#pragma once

#include "output/frmDemo.h"

#include <QString>

#include <cstdint>
#include <vector>

namespace plakora {

class TDbTable;

class TFormatLayoutSource : public TPreviewLayoutSource
{
public:
    TFormatLayoutSource(TDbTable& Table, const QString& Vendor, const QString& PaperModel);

    std::vector<TPreviewLayoutRecord> Layouts() const override;
    void PostLayout(int32_t Index, const TPreviewLayoutRecord& Record) override;

private:
    TDbTable& FTable;
    QString FVendor;
    QString FPaperModel;
    mutable std::vector<int64_t> FRowIds; // the row of each layout Layouts gave
};

} // namespace plakora

// Reads arbitrary bytes as a list of card sheets. Every row it keeps passes the row check and
// gives a layout that can be drawn: a sheet, a pitch above 0 and 1 to 100 cards a side.
#include "output/FormatSeed.h"
#include "output/SheetFormatRow.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

using namespace plakora;

namespace {

void Check(bool condition)
{
    if (!condition) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    const TFormatSeed seed = CardSheetsFromCsv(input);
    Check(seed.LeftOutInvalid >= 0 && seed.LeftOutGridRows >= 0);
    for (const TSheetFormatRow& r : seed.Rows) {
        Check(CheckSheetFormatRow(r).isEmpty());
        double w = 0, h = 0;
        Check(RowSheetSize(r, w, h) && std::isfinite(w) && std::isfinite(h) && w > 0 && h > 0);
        Check(r.DOCW + r.GX / SheetUnitsPerMm > 0);
        const TSheetLayout bare = ComputeSheetLayout(SheetLayoutInput(r, r.DOCW, r.DOCH, 0));
        Check(bare.ok && bare.nx >= 1 && bare.nx <= MaxSheetSlotsPerAxis && bare.ny >= 1 &&
              bare.ny <= MaxSheetSlotsPerAxis);
    }
    return 0;
}

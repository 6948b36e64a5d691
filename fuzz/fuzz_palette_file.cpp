// Reads arbitrary bytes as a palette file, as the colour dialog reads one: decoding gives
// lines whatever the bytes, the cells are always exactly 289 plain colours, and the colours
// written back by the palette writer read back unchanged.
#include "panels/colour/PaletteFile.h"

#include <QByteArray>

#include <cstdint>
#include <cstdlib>

using namespace plakora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    if (Size > size_t(kMaxPaletteFileBytes)) return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(Data), qsizetype(Size));
    const QStringList lines = DecodePaletteText(bytes);
    if (lines.size() > bytes.size() + 1) std::abort();
    const std::vector<TColor> cells = PaletteCells(lines);
    if (cells.size() != size_t(kPaletteCells)) std::abort();
    for (TColor c : cells)
        if (uint32_t(c) > 0xFFFFFF) std::abort();
    if (PaletteCells(DecodePaletteText(EncodePalette(cells))) != cells) std::abort();
    return 0;
}

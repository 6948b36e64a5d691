// Lays out a sheet from arbitrary layout-record values (a sheet-format database is outside
// data): the layout either refuses the input or gives at most 100 x 100 slots with finite
// positions, and the cut marks of every style stay finite and bounded.
#include "output/SheetLayout.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

using namespace plakora;

namespace {

void Check(bool condition)
{
    if (!condition) std::abort();
}

struct Reader
{
    const uint8_t* p;
    size_t n;
    template <typename T> T Take()
    {
        // The bytes that are left fill the front of v and the rest stays zero, so short input
        // still gives every field a value: with 3 bytes left, an int32_t takes those 3 and each
        // later read gives 0.
        T v{};
        const size_t k = n < sizeof(T) ? n : sizeof(T);
        std::memcpy(&v, p, k);
        p += k;
        n -= k;
        return v;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Reader r{data, size};
    static const char* papers[] = {"A3", "A4", "A5", "Letter", "SRA3", "SRA3+", "Single", "x"};
    TSheetLayoutInput in;
    // The divisor is the number of names in papers; a name added to the list is not reached until
    // the divisor grows with it.
    in.paperName = papers[r.Take<uint8_t>() % 8];
    in.landscape = r.Take<uint8_t>() & 1;
    in.backShown = r.Take<uint8_t>() & 1;
    in.mLeft = r.Take<int32_t>();
    in.mTop = r.Take<int32_t>();
    in.bLeft = r.Take<int32_t>();
    in.bTop = r.Take<int32_t>();
    in.gapX = r.Take<int32_t>();
    in.gapY = r.Take<int32_t>();
    in.numAcross = r.Take<int32_t>();
    in.numDown = r.Take<int32_t>();
    // The doubles are raw bit patterns, so NaN, infinities and negative sizes reach
    // ComputeSheetLayout too.
    in.singleWidthMm = r.Take<double>();
    in.singleHeightMm = r.Take<double>();
    in.pageWidthMm = r.Take<double>();
    in.pageHeightMm = r.Take<double>();
    in.bleedMm = r.Take<double>();
    const TSheetLayout L = ComputeSheetLayout(in);
    if (!L.ok) {
        Check(!L.error.empty() && L.sheetSlots.empty());
        return 0;
    }
    Check(L.nx >= 1 && L.nx <= MaxSheetSlotsPerAxis && L.ny >= 1 && L.ny <= MaxSheetSlotsPerAxis);
    Check(L.sheetSlots.size() == size_t(L.nx) * size_t(L.ny));
    for (const TSheetSlot& s : L.sheetSlots)
        Check(std::isfinite(s.xMm) && std::isfinite(s.yMm) && std::isfinite(s.frontXMm) &&
              std::isfinite(s.frontYMm));
    std::vector<bool> enabled;
    // The loop also ends when the input does, so enabled may be shorter than the slot list, or
    // empty, when ComputeCutMarks gets it.
    for (size_t i = 0; i < L.sheetSlots.size() && r.n > 0; ++i)
        enabled.push_back(r.Take<uint8_t>() & 1);
    for (int32_t style = 1; style <= 3; ++style) {
        const TCutMarks m = ComputeCutMarks(L, style, enabled);
        // The bound is 8 lines for each slot: a sheet of 2 x 5 slots may have 80 at most.
        Check(m.lines.size() <= 8 * L.sheetSlots.size());
        for (const TCutLine& l : m.lines)
            Check(std::isfinite(l.x1) && std::isfinite(l.y1) && std::isfinite(l.x2) &&
                  std::isfinite(l.y2));
    }
    return 0;
}

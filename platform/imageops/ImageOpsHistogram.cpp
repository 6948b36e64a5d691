// Histogram operations: equalisation inside a range per channel and automatic levels.
#include "platform/imageops/ImageOpsInternal.h"

namespace plakora::imageops {

using namespace detail;

namespace {

// Counts of each channel value over the visible pixels, red, green and blue.
struct THistograms
{
    std::array<std::array<int64_t, 256>, 3> N{};
    int64_t Visible = 0;
};

THistograms CountVisible(const TBitmap32& bitmap)
{
    THistograms h;
    const int64_t n = int64_t(bitmap.Width()) * bitmap.Height();
    const TColor32* p = bitmap.Bits();
    for (int64_t i = 0; i < n; ++i) {
        const TColor32 c = p[i];
        if ((c >> 24) == 0) continue;
        ++h.N[0][(c >> 16) & 0xFF];
        ++h.N[1][(c >> 8) & 0xFF];
        ++h.N[2][c & 0xFF];
        ++h.Visible;
    }
    return h;
}

// The equalising table of one channel inside [lo, hi]; the identity outside it or when the
// range holds fewer than two distinct values.
std::array<uint8_t, 256> EqualizeTable(const std::array<int64_t, 256>& n, int32_t lo, int32_t hi)
{
    std::array<uint8_t, 256> t{};
    for (int32_t v = 0; v < 256; ++v)
        t[size_t(v)] = uint8_t(v);
    int32_t first = -1, distinct = 0;
    int64_t total = 0;
    for (int32_t v = lo; v <= hi; ++v) {
        if (n[size_t(v)] == 0) continue;
        if (first < 0) first = v;
        ++distinct;
        total += n[size_t(v)];
    }
    if (distinct < 2) return t;
    const int64_t c0 = n[size_t(first)];
    int64_t c = 0;
    for (int32_t v = lo; v <= hi; ++v) {
        c += n[size_t(v)];
        if (v < first) continue;
        t[size_t(v)] = uint8_t(lo + Round(double(hi - lo) * double(c - c0) / double(total - c0)));
    }
    return t;
}

// The lowest value v whose running count (pixels of values up to v) exceeds Target: at most
// Target pixels lie below it.
int32_t ValueAtCount(const std::array<int64_t, 256>& n, int64_t target)
{
    int64_t c = 0;
    for (int32_t v = 0; v < 256; ++v) {
        c += n[size_t(v)];
        if (c > target) return v;
    }
    return 255;
}

} // namespace

bool HistEqualize(TBitmap32& Bitmap, TRGB Low, TRGB High)
{
    if (Low.R > High.R || Low.G > High.G || Low.B > High.B) return false;
    const THistograms h = CountVisible(Bitmap);
    if (h.Visible == 0) return true;
    TChannelTables t;
    t.R = EqualizeTable(h.N[0], Low.R, High.R);
    t.G = EqualizeTable(h.N[1], Low.G, High.G);
    t.B = EqualizeTable(h.N[2], Low.B, High.B);
    ApplyTables(Bitmap, t);
    return true;
}

bool HistAutoEqualize(TBitmap32& Bitmap)
{
    const THistograms h = CountVisible(Bitmap);
    if (h.Visible == 0) return true;
    // 0.5 % of the visible pixels may lie below lo and as many above hi.
    const int64_t cut = h.Visible / 200;
    TChannelTables t;
    std::array<uint8_t, 256>* tables[3] = {&t.R, &t.G, &t.B};
    for (int ch = 0; ch < 3; ++ch) {
        const int32_t lo = ValueAtCount(h.N[size_t(ch)], cut);
        const int32_t hi = ValueAtCount(h.N[size_t(ch)], h.Visible - 1 - cut);
        for (int32_t v = 0; v < 256; ++v)
            (*tables[ch])[size_t(v)] =
                hi <= lo ? uint8_t(v) : ClampChannel(double(v - lo) * 255.0 / double(hi - lo));
    }
    ApplyTables(Bitmap, t);
    return true;
}

} // namespace plakora::imageops

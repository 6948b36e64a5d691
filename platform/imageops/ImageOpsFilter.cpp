// Neighbourhood operations: the 3 x 3 filter and unsharp masking. Both read from a copy of the
// image, so rows can be written in any order.
#include "platform/imageops/ImageOpsInternal.h"

#include <vector>

namespace plakora::imageops {

using namespace detail;

bool ApplyFilter(TBitmap32& Bitmap, const std::array<int32_t, 9>& Kernel, int32_t Divisor)
{
    if (Divisor == 0) return false;
    for (int32_t k : Kernel)
        if (k < -Limits::MaxKernelValue || k > Limits::MaxKernelValue) return false;
    const int32_t w = Bitmap.Width(), h = Bitmap.Height();
    if (w == 0 || h == 0) return true;
    const TBitmap32 src(Bitmap);
    const double divisor = Divisor;
    ForEachRow(h, int64_t(w) * h, [&](int32_t y) {
        const TColor32* rows[3] = {src.ScanLine(std::max(y - 1, 0)), src.ScanLine(y),
                                   src.ScanLine(std::min(y + 1, h - 1))};
        TColor32* d = Bitmap.ScanLine(y);
        for (int32_t x = 0; x < w; ++x) {
            const int32_t xs[3] = {std::max(x - 1, 0), x, std::min(x + 1, w - 1)};
            int64_t r = 0, g = 0, b = 0;
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j) {
                    const int64_t k = Kernel[size_t(i * 3 + j)];
                    const TColor32 c = rows[i][xs[j]];
                    r += k * int64_t((c >> 16) & 0xFF);
                    g += k * int64_t((c >> 8) & 0xFF);
                    b += k * int64_t(c & 0xFF);
                }
            d[x] = WithRGB(d[x], (uint32_t(ClampChannel(double(r) / divisor)) << 16) |
                                     (uint32_t(ClampChannel(double(g) / divisor)) << 8) |
                                     ClampChannel(double(b) / divisor));
        }
    });
    return true;
}

namespace {

// Sums of red, green and blue over the 2 k + 1 pixels around each x of one row (edge pixels
// repeated), three numbers per pixel.
void RowBoxSums(const TColor32* row, int32_t w, int32_t k, int32_t* out)
{
    int32_t r = 0, g = 0, b = 0;
    auto add = [&](int32_t x, int32_t sign) {
        const TColor32 c = row[std::clamp(x, 0, w - 1)];
        r += sign * int32_t((c >> 16) & 0xFF);
        g += sign * int32_t((c >> 8) & 0xFF);
        b += sign * int32_t(c & 0xFF);
    };
    for (int32_t j = -k; j <= k; ++j)
        add(j, 1);
    for (int32_t x = 0; x < w; ++x) {
        out[3 * x] = r;
        out[3 * x + 1] = g;
        out[3 * x + 2] = b;
        add(x + k + 1, 1);
        add(x - k, -1);
    }
}

} // namespace

bool Sharpen(TBitmap32& Bitmap, int32_t Intensity, int32_t Neighbourhood)
{
    if (Intensity < 0 || Intensity > Limits::MaxSharpenIntensity) return false;
    if (Neighbourhood < 1 || Neighbourhood > Limits::MaxSharpenNeighbourhood) return false;
    const int32_t w = Bitmap.Width(), h = Bitmap.Height();
    if (Intensity == 0 || w == 0 || h == 0) return true;
    const int32_t k = (Neighbourhood + 1) / 2;
    const int32_t side = 2 * k + 1;
    const double count = double(side) * side;
    const double amount = Intensity / 10.0;
    const TBitmap32 src(Bitmap);
    // Bands of rows, each with a ring of the 2 k + 1 row sums its window needs; the sums are
    // exact integers, so the band layout cannot change the result.
    const int32_t bandHeight = std::max(64, 8 * k);
    const int32_t bands = (h + bandHeight - 1) / bandHeight;
    const size_t rowLen = size_t(w) * 3;
    ForEachRow(bands, int64_t(w) * h, [&](int32_t band) {
        const int32_t y0 = band * bandHeight, y1 = std::min(h, y0 + bandHeight);
        std::vector<int32_t> ring(size_t(side) * rowLen);
        std::vector<int32_t> column(rowLen, 0);
        auto slot = [&](int32_t yy) {
            return ring.data() + size_t((yy % side + side) % side) * rowLen;
        };
        for (int32_t yy = y0 - k; yy <= y0 + k; ++yy) {
            int32_t* s = slot(yy);
            RowBoxSums(src.ScanLine(std::clamp(yy, 0, h - 1)), w, k, s);
            for (size_t i = 0; i < rowLen; ++i)
                column[i] += s[i];
        }
        for (int32_t y = y0; y < y1; ++y) {
            const TColor32* sp = src.ScanLine(y);
            TColor32* d = Bitmap.ScanLine(y);
            for (int32_t x = 0; x < w; ++x) {
                const TColor32 c = sp[x];
                const int32_t v[3] = {int32_t((c >> 16) & 0xFF), int32_t((c >> 8) & 0xFF),
                                      int32_t(c & 0xFF)};
                uint32_t rgb = 0;
                for (int ch = 0; ch < 3; ++ch) {
                    const double mean = column[size_t(3 * x + ch)] / count;
                    rgb = (rgb << 8) | ClampChannel(v[ch] + amount * (v[ch] - mean));
                }
                d[x] = WithRGB(d[x], rgb);
            }
            if (y + 1 == y1) break;
            // Slide the window down one row: row y - k leaves, row y + k + 1 enters.
            int32_t* s = slot(y - k);
            for (size_t i = 0; i < rowLen; ++i)
                column[i] -= s[i];
            RowBoxSums(src.ScanLine(std::clamp(y + k + 1, 0, h - 1)), w, k, s);
            for (size_t i = 0; i < rowLen; ++i)
                column[i] += s[i];
        }
    });
    return true;
}

} // namespace plakora::imageops

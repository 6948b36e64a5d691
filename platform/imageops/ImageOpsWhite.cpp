// White balance: channel scaling to a given white, and the automatic form that takes the white
// from the brightest visible pixels.
#include "platform/imageops/ImageOpsInternal.h"

namespace plakora::imageops {

using namespace detail;

bool WhiteBalanceWhiteAtColor(TBitmap32& Bitmap, TRGB White)
{
    if (White.R < 1 || White.G < 1 || White.B < 1) return false;
    TChannelTables t;
    for (int32_t v = 0; v < 256; ++v) {
        t.R[size_t(v)] = ClampChannel(double(v) * 255.0 / White.R);
        t.G[size_t(v)] = ClampChannel(double(v) * 255.0 / White.G);
        t.B[size_t(v)] = ClampChannel(double(v) * 255.0 / White.B);
    }
    ApplyTables(Bitmap, t);
    return true;
}

namespace {

int32_t GreyLevel(TColor32 c)
{
    return int32_t((61 * ((c >> 16) & 0xFF) + 174 * ((c >> 8) & 0xFF) + 21 * (c & 0xFF)) >> 8);
}

} // namespace

bool WhiteBalanceAutoWhite(TBitmap32& Bitmap)
{
    const int64_t n = int64_t(Bitmap.Width()) * Bitmap.Height();
    const TColor32* p = Bitmap.Bits();
    std::array<int64_t, 256> grey{};
    int64_t visible = 0;
    for (int64_t i = 0; i < n; ++i) {
        if ((p[i] >> 24) == 0) continue;
        ++grey[size_t(GreyLevel(p[i]))];
        ++visible;
    }
    if (visible == 0) return true;
    // The lowest level such that at least 1 % of the visible pixels (one at least) reach it.
    const int64_t want = std::max<int64_t>(1, visible / 100);
    int32_t level = 255;
    for (int64_t c = 0; level > 0; --level) {
        c += grey[size_t(level)];
        if (c >= want) break;
    }
    int64_t sum[3] = {0, 0, 0}, count = 0;
    for (int64_t i = 0; i < n; ++i) {
        const TColor32 c = p[i];
        if ((c >> 24) == 0 || GreyLevel(c) < level) continue;
        sum[0] += (c >> 16) & 0xFF;
        sum[1] += (c >> 8) & 0xFF;
        sum[2] += c & 0xFF;
        ++count;
    }
    auto mean = [&](int ch) {
        const int32_t m = Round(double(sum[ch]) / double(count));
        return uint8_t(m < 1 ? 255 : m);
    };
    return WhiteBalanceWhiteAtColor(Bitmap, TRGB{mean(0), mean(1), mean(2)});
}

} // namespace plakora::imageops

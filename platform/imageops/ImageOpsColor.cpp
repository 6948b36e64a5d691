// The per-pixel colour operations: contrast, channel offsets, HSV and HSL shifts, thresholds and
// gamma correction, and the row loop the whole layer shares.
#include "platform/imageops/ImageOpsInternal.h"

#include "platform/gfx/WorkerPool.h"

#include <algorithm>
#include <atomic>

namespace plakora::imageops {

namespace {

// Upper limit on threads for one operation, read once at the start of each ForEachRow call, so a
// change reaches later loops and not one already running. Relaxed order is enough because the
// number stands alone and publishes no other data.
std::atomic<int32_t> gWorkers{0};

// Below this many pixels an operation runs on the calling thread: waking the pool costs more.
constexpr int64_t kParallelMinPixels = 1 << 15;

} // namespace

void SetImageOpWorkers(int32_t count)
{
    // Negative counts become 0. Unlike 1, which forces the calling thread, 0 still lets large
    // images go to the pool, with 0 handed on as its limit.
    gWorkers.store(std::max(count, 0), std::memory_order_relaxed);
}

int32_t ImageOpWorkers()
{
    return gWorkers.load(std::memory_order_relaxed);
}

namespace detail {

// Runs body once per index. On the pool the calls may overlap and come in any order, so body must
// not depend on an earlier row. The index need not be an image row: callers also pass columns or
// bands, which is why the amount of work comes separately in pixels.
void ForEachRow(int32_t height, int64_t pixels, const std::function<void(int32_t y)>& body)
{
    if (height <= 0) return;
    const int32_t limit = ImageOpWorkers();
    // The test uses total pixels and not height: 181 x 181 = 32761 stays below 32768 and runs
    // here, while 182 x 182 = 33124 may be shared out. A single row has nothing to share.
    if (pixels < kParallelMinPixels || limit == 1 || height == 1) {
        for (int32_t y = 0; y < height; ++y)
            body(y);
        return;
    }
    // The wrapper drops the pool's second argument. It holds body by reference, so this relies on
    // the pool finishing every row before it returns.
    TWorkerPool::Global().ForEachRow(
        0, height, [&](int32_t y, int32_t) { body(y); }, limit);
}

void ApplyTables(TBitmap32& bitmap, const TChannelTables& t)
{
    const int32_t w = bitmap.Width();
    // Widening w before the multiplication keeps the pixel count from overflowing 32 bits.
    ForEachRow(bitmap.Height(), int64_t(w) * bitmap.Height(), [&](int32_t y) {
        TColor32* p = bitmap.ScanLine(y);
        for (int32_t x = 0; x < w; ++x) {
            const TColor32 c = p[x];
            p[x] = (c & 0xFF000000u) | (uint32_t(t.R[(c >> 16) & 0xFF]) << 16) |
                   (uint32_t(t.G[(c >> 8) & 0xFF]) << 8) | t.B[c & 0xFF];
        }
    });
}

} // namespace detail

using namespace detail;

namespace {

// Each row's pixels through F(r, g, b) -> packed 0x00RRGGBB; alpha kept.
template <class F> void MapPixels(TBitmap32& bitmap, const F& f)
{
    const int32_t w = bitmap.Width();
    ForEachRow(bitmap.Height(), int64_t(w) * bitmap.Height(), [&](int32_t y) {
        TColor32* p = bitmap.ScanLine(y);
        for (int32_t x = 0; x < w; ++x) {
            const TColor32 c = p[x];
            p[x] = WithRGB(
                c, f(int32_t((c >> 16) & 0xFF), int32_t((c >> 8) & 0xFF), int32_t(c & 0xFF)));
        }
    });
}

// Clamps and rounds each channel before shifting, so an overshoot such as 270 becomes 255 and
// cannot spill into the neighbouring channel's bits.
uint32_t PackRGB(double r, double g, double b)
{
    return (uint32_t(ClampChannel(r)) << 16) | (uint32_t(ClampChannel(g)) << 8) | ClampChannel(b);
}

// Hue in degrees kept to [0, 360).
double WrapHue(double h)
{
    // fmod keeps the sign of its argument, so -30 stays -30 and needs the extra turn to become
    // 330.
    h = std::fmod(h, 360.0);
    return h < 0 ? h + 360.0 : h;
}

// The RGB point (0..255 each) of hue H (degrees), chroma C and the offset M added to all three.
uint32_t HueChromaToRGB(double h, double c, double m)
{
    // The circle is cut into six 60 degree sectors. In each, one channel holds the full chroma,
    // one the ramp x and one zero. For h = 90, c = 200, m = 20: hp = 1.5, x = 100, sector 1,
    // giving (120, 220, 20).
    const double hp = WrapHue(h) / 60.0;
    const double x = c * (1 - std::fabs(std::fmod(hp, 2.0) - 1));
    double r = 0, g = 0, b = 0;
    // Adding 360 to a tiny negative angle can round to exactly 360, making hp 6. The cap sends
    // that to the last sector, where x is 0 and the result is still pure red.
    switch (std::min(int32_t(hp), 5)) {
    case 0:
        r = c, g = x;
        break;
    case 1:
        r = x, g = c;
        break;
    case 2:
        g = c, b = x;
        break;
    case 3:
        g = x, b = c;
        break;
    case 4:
        r = x, b = c;
        break;
    default:
        r = c, b = x;
        break;
    }
    return PackRGB(r + m, g + m, b + m);
}

// Hue in degrees of an RGB triple with maximum mx, minimum mn (chroma mx - mn > 0).
double HueOf(int32_t r, int32_t g, int32_t b, int32_t mx, int32_t mn)
{
    // Held as double so that the divisions below are not integer ones. For (200, 50, 100) red
    // leads: (50 - 100) / 150 = -0.33, times 60 is -20, wrapped to 340. When two channels tie for
    // the maximum, both branches give the same angle.
    const double c = mx - mn;
    double h;
    if (mx == r)
        h = (g - b) / c;
    else if (mx == g)
        h = (b - r) / c + 2;
    else
        h = (r - g) / c + 4;
    return WrapHue(h * 60);
}

// Shared by HSVvar and HSLvar; dv stands for the value or the luminance change. The limits
// themselves are allowed.
bool ValidHueShift(int32_t dh, int32_t ds, int32_t dv)
{
    return std::abs(dh) <= Limits::MaxHueOffset && std::abs(ds) <= Limits::MaxPercentOffset &&
           std::abs(dv) <= Limits::MaxPercentOffset;
}

} // namespace

bool Contrast(TBitmap32& Bitmap, double Amount)
{
    // InRange also turns away NaN and infinities. On false the bitmap has not been touched.
    if (!InRange(Amount, Limits::MinContrast, Limits::MaxContrast)) return false;
    // The factor stretches distances from the mid level 128, which itself stays put. Amount 50
    // gives k = 1.5: 100 moves to 86, and 228 would reach 278 and is held at 255.
    const double k = (100.0 + Amount) / 100.0;
    TChannelTables t;
    t.Fill([&](int32_t v) { return ClampChannel(128.0 + (v - 128) * k); });
    ApplyTables(Bitmap, t);
    return true;
}

bool IntensityRGBall(TBitmap32& Bitmap, int32_t DR, int32_t DG, int32_t DB)
{
    const int32_t m = Limits::MaxIntensityOffset;
    if (std::abs(DR) > m || std::abs(DG) > m || std::abs(DB) > m) return false;
    TChannelTables t;
    // The offsets may differ per channel, so the tables are filled here and not through Fill,
    // which gives all three the same values.
    for (int32_t v = 0; v < 256; ++v) {
        t.R[size_t(v)] = ClampByte(v + DR);
        t.G[size_t(v)] = ClampByte(v + DG);
        t.B[size_t(v)] = ClampByte(v + DB);
    }
    ApplyTables(Bitmap, t);
    return true;
}

bool HSVvar(TBitmap32& Bitmap, int32_t DHue, int32_t DSat, int32_t DVal)
{
    if (!ValidHueShift(DHue, DSat, DVal)) return false;
    // Nothing to change, so the pixels are left exactly as they are and the floating-point round
    // trip is skipped.
    if (DHue == 0 && DSat == 0 && DVal == 0) return true;
    MapPixels(Bitmap, [&](int32_t r, int32_t g, int32_t b) {
        const int32_t mx = std::max({r, g, b}), mn = std::min({r, g, b});
        // Greys have no hue and would divide by zero in HueOf. They count as hue 0, so a positive
        // DSat colours them at the angle DHue.
        const double h = mx == mn ? 0.0 : HueOf(r, g, b, mx, mn);
        const double s = mx == 0 ? 0.0 : 100.0 * (mx - mn) / mx;
        const double v = 100.0 * mx / 255.0;
        const double s2 = std::clamp(s + DSat, 0.0, 100.0) / 100.0;
        const double v2 = std::clamp(v + DVal, 0.0, 100.0) / 100.0 * 255.0;
        // Chroma is value times saturation, and v2 - c is the smallest channel. (200, 100, 100)
        // with DSat 20: saturation 50 becomes 70, c = 140, and the result is (200, 60, 60).
        const double c = v2 * s2;
        return HueChromaToRGB(h + DHue, c, v2 - c);
    });
    return true;
}

bool HSLvar(TBitmap32& Bitmap, int32_t DHue, int32_t DSat, int32_t DLum)
{
    if (!ValidHueShift(DHue, DSat, DLum)) return false;
    if (DHue == 0 && DSat == 0 && DLum == 0) return true;
    MapPixels(Bitmap, [&](int32_t r, int32_t g, int32_t b) {
        const int32_t mx = std::max({r, g, b}), mn = std::min({r, g, b});
        const double h = mx == mn ? 0.0 : HueOf(r, g, b, mx, mn);
        const double l = (mx + mn) / 510.0; // 0..1
        const double c = (mx - mn) / 255.0;
        // At a given lightness the largest possible chroma is 1 - |2l - 1|, and saturation is the
        // share of it in use. That maximum is zero at black and white, hence the guard.
        const double s = (c == 0 || l <= 0 || l >= 1) ? 0.0 : c / (1 - std::fabs(2 * l - 1));
        const double s2 = std::clamp(100.0 * s + DSat, 0.0, 100.0) / 100.0;
        const double l2 = std::clamp(100.0 * l + DLum, 0.0, 100.0) / 100.0;
        // Saturation is held while the available chroma changes with lightness. (200, 100, 100)
        // with DLum 20: l goes from 0.588 to 0.788, c2 is about 51.4, and the result is (227, 175,
        // 175).
        const double c2 = (1 - std::fabs(2 * l2 - 1)) * s2 * 255.0;
        return HueChromaToRGB(h + DHue, c2, l2 * 255.0 - c2 / 2);
    });
    return true;
}

bool Threshold(TBitmap32& Bitmap, TRGB Lower, TRGB Upper, TRGB Below, TRGB Above)
{
    TChannelTables t;
    auto fill = [](std::array<uint8_t, 256>& tab, uint8_t lo, uint8_t hi, uint8_t below,
                   uint8_t above) {
        // Values from lo to hi inclusive pass unchanged. The lower test comes first, so it wins
        // for a value that meets both when lo is above hi.
        for (int32_t v = 0; v < 256; ++v)
            tab[size_t(v)] = v < lo ? below : v > hi ? above : uint8_t(v);
    };
    fill(t.R, Lower.R, Upper.R, Below.R, Above.R);
    fill(t.G, Lower.G, Upper.G, Below.G, Above.G);
    fill(t.B, Lower.B, Upper.B, Below.B, Above.B);
    ApplyTables(Bitmap, t);
    return true;
}

bool GammaCorrect(TBitmap32& Bitmap, double Gamma, uint8_t Channels)
{
    if (!InRange(Gamma, Limits::MinGamma, Limits::MaxGamma)) return false;
    TChannelTables t;
    for (int32_t v = 0; v < 256; ++v) {
        // A Gamma above 1 brightens: with 2, 64 becomes 128. The ends 0 and 255 stay fixed.
        // Channels not named in the mask get the identity table below.
        const uint8_t g = ClampChannel(255.0 * std::pow(v / 255.0, 1.0 / Gamma));
        t.R[size_t(v)] = (Channels & chRed) ? g : uint8_t(v);
        t.G[size_t(v)] = (Channels & chGreen) ? g : uint8_t(v);
        t.B[size_t(v)] = (Channels & chBlue) ? g : uint8_t(v);
    }
    ApplyTables(Bitmap, t);
    return true;
}

} // namespace plakora::imageops

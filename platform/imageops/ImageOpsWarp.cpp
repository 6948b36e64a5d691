// Operations that move or light pixels by their position: the lens, the ripples and the relief
// lighting. The first two read colours from a copy of the image by bilinear sampling.
#include "platform/imageops/ImageOpsInternal.h"

#include <numbers>
#include <vector>

namespace plakora::imageops {

using namespace detail;

namespace {

// A coordinate brought back into [0, n - 1] by mirroring at the edges.
double Mirror(double v, int32_t n)
{
    // A side of one pixel would make the period 0 and fmod return NaN, so every coordinate maps to
    // 0.
    if (n <= 1) return 0.0;
    const double period = 2.0 * (n - 1);
    // The mirrored pattern repeats every 2 (n - 1): with n = 5 the period is 8, so 5 folds to 3,
    // and -1 becomes 7 and then 1. fmod keeps the sign of v, hence the shift of negative
    // remainders.
    double m = std::fmod(v, period);
    if (m < 0) m += period;
    return m > n - 1 ? period - m : m;
}

} // namespace

// Each pixel inside the ellipse centred at (X, Y) takes the colour found at its own offset from
// the centre times s. Refraction above 1 magnifies, below 1 shrinks. False means a parameter out
// of range; an ellipse wholly off the bitmap succeeds without a change.
bool Lens(TBitmap32& Bitmap, int32_t X, int32_t Y, int32_t Width, int32_t Height, double Refraction)
{
    const double maxc = Limits::MaxCoordinate;
    if (Width < 1 || Height < 1 || Width > maxc || Height > maxc) return false;
    // Widened to double first, because abs of the smallest int32_t overflows.
    if (std::abs(double(X)) > maxc || std::abs(double(Y)) > maxc) return false;
    // The negated comparison also rejects NaN.
    if (!(Refraction > 0) || !InRange(Refraction, 0, Limits::MaxRefraction)) return false;
    const int32_t w = Bitmap.Width(), h = Bitmap.Height();
    if (w == 0 || h == 0 || Refraction == 1.0) return true;
    const double a = Width / 2.0, b = Height / 2.0;
    // Only pixels inside the ellipse change.
    const int32_t x0 = std::max(0, int32_t(std::ceil(X - a))), x1 = std::min(w - 1, int32_t(X + a));
    const int32_t y0 = std::max(0, int32_t(std::ceil(Y - b))), y1 = std::min(h - 1, int32_t(Y + b));
    if (x0 > x1 || y0 > y1) return true;
    const TBitmap32 src(Bitmap);
    const double bend = 1.0 - 1.0 / Refraction;
    ForEachRow(y1 - y0 + 1, int64_t(x1 - x0 + 1) * (y1 - y0 + 1), [&](int32_t row) {
        const int32_t y = y0 + row;
        const double dy = y - Y, v = dy / b;
        TColor32* d = Bitmap.ScanLine(y);
        for (int32_t x = x0; x <= x1; ++x) {
            const double dx = x - X, u = dx / a;
            const double d2 = u * u + v * v;
            if (d2 >= 1.0) continue;
            // s runs from 1 / Refraction at the centre to 1 at the rim, so the picture joins
            // without a seam. With Refraction 2, bend is 0.5; at u = 0.6, v = 0 the root is 0.8
            // and s is 0.6.
            const double s = 1.0 - std::sqrt(1.0 - d2) * bend;
            d[x] = WithRGB(d[x], SampleBilinear(src, X + dx * s, Y + dy * s));
        }
    });
    return true;
}

bool Wave(TBitmap32& Bitmap, int32_t Amplitude, int32_t WaveLength, int32_t Phase, bool Reflective)
{
    if (WaveLength < 1 || WaveLength > Limits::MaxCoordinate) return false;
    if (std::abs(double(Amplitude)) > Limits::MaxWaveAmplitude) return false;
    const int32_t w = Bitmap.Width(), h = Bitmap.Height();
    if (w == 0 || h == 0 || Amplitude == 0) return true;
    const TBitmap32 src(Bitmap);
    const double cx = (w - 1) / 2.0, cy = (h - 1) / 2.0;
    const double k = 2 * std::numbers::pi / WaveLength;
    const double phase = std::fmod(double(Phase), 360.0) * std::numbers::pi / 180.0;
    ForEachRow(h, int64_t(w) * h, [&](int32_t y) {
        TColor32* d = Bitmap.ScanLine(y);
        const double dy = y - cy;
        for (int32_t x = 0; x < w; ++x) {
            const double dx = x - cx;
            const double r = std::sqrt(dx * dx + dy * dy);
            // A pixel lies exactly on the centre only when both sides are odd; it has no
            // direction, and t would divide by 0.
            if (r == 0) continue;
            // The source lies on the line through the centre and the pixel, displaced by at most
            // |Amplitude|: with Amplitude 3, WaveLength 20, Phase 0 and r = 5 the sine is 1 and t
            // = 8 / 5 = 1.6.
            const double t = (r + Amplitude * std::sin(k * r + phase)) / r;
            double sx = cx + dx * t, sy = cy + dy * t;
            if (Reflective) {
                sx = Mirror(sx, w);
                sy = Mirror(sy, h);
            }
            d[x] = WithRGB(d[x], SampleBilinear(src, sx, sy));
        }
    });
    return true;
}

bool BumpMapping(TBitmap32& Bitmap, int32_t LightX, int32_t LightY, int32_t LampX, int32_t LampY,
                 int32_t Percent, TRGB Color)
{
    const double maxc = Limits::MaxCoordinate;
    for (int32_t p : {LightX, LightY, LampX, LampY})
        if (std::abs(double(p)) > maxc) return false;
    if (Percent < 0 || Percent > 100) return false;
    const int32_t w = Bitmap.Width(), h = Bitmap.Height();
    if (w == 0 || h == 0 || Percent == 100) return true;
    // All heights are taken before any pixel is lit, so a slope does not depend on which
    // neighbours have been rewritten.
    std::vector<uint8_t> height(size_t(w) * h);
    const TColor32* p = Bitmap.Bits();
    for (size_t i = 0; i < height.size(); ++i)
        height[i] = Intensity(p[i]);
    // The lamp's height above the picture. It is at least 0.5, which keeps al and ll above 0.
    const double z = std::max(w, h) / 2.0;
    // The lamp's aim, a unit vector from the lamp down to (LightX, LightY).
    double ax = double(LightX) - LampX, ay = double(LightY) - LampY, az = -z;
    const double al = std::sqrt(ax * ax + ay * ay + az * az);
    ax /= al, ay /= al, az /= al;
    const double color[3] = {double(Color.R), double(Color.G), double(Color.B)};
    const double keep = Percent / 100.0;
    ForEachRow(h, int64_t(w) * h, [&](int32_t y) {
        const uint8_t* up = height.data() + size_t(std::max(y - 1, 0)) * w;
        const uint8_t* down = height.data() + size_t(std::min(y + 1, h - 1)) * w;
        const uint8_t* mid = height.data() + size_t(y) * w;
        TColor32* d = Bitmap.ScanLine(y);
        for (int32_t x = 0; x < w; ++x) {
            const double gx = double(mid[std::min(x + 1, w - 1)]) - mid[std::max(x - 1, 0)];
            const double gy = double(down[x]) - up[x];
            const double nl = std::sqrt(gx * gx + gy * gy + 128.0 * 128.0);
            double lx = double(LampX) - x, ly = double(LampY) - y;
            const double ll = std::sqrt(lx * lx + ly * ly + z * z);
            lx /= ll, ly /= ll;
            const double lz = z / ll;
            // The surface normal is (-gx, -gy, 128) / nl: a flat spot points straight up, and a
            // larger constant would flatten the relief. Slopes turned away from the lamp get 0,
            // not negative light.
            const double lambert = std::max(0.0, (-gx * lx - gy * ly + 128.0 * lz) / nl);
            const double c = -(lx * ax + ly * ay + lz * az);
            // c is the cosine between the lamp's aim and its ray to this pixel; the light falls
            // from 1 on the axis to 0 at 60 degrees, where c = 0.5.
            const double spot = std::clamp(2 * c - 1, 0.0, 1.0);
            const double light = 2 * lambert * spot / 255.0;
            const TColor32 px = d[x];
            uint32_t rgb = 0;
            for (int ch = 0; ch < 3; ++ch) {
                const double v = (px >> (16 - 8 * ch)) & 0xFF;
                // On a flat spot straight under a lamp aimed at it, light is 2 / 255, so v = 100
                // under a channel of 255 becomes 200. With Percent 25 the result is 0.25 * 100 +
                // 0.75 * 200 = 175.
                const double lit = ClampChannel(v * light * color[ch]);
                rgb = (rgb << 8) | ClampChannel(keep * v + (1 - keep) * lit);
            }
            d[x] = WithRGB(px, rgb);
        }
    });
    return true;
}

} // namespace plakora::imageops

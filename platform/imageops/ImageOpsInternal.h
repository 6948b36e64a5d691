// Helpers shared by the image operations: the row loop over the worker pool, per-channel
// lookup tables, parameter checks and bilinear sampling of a source copy. Not part of the
// layer's interface.
#pragma once

#include "platform/core/Rounding.h"
#include "platform/gfx/Bitmap32.h"
#include "platform/imageops/ImageOps.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>

namespace plakora::imageops::detail {

// Calls Body(y) for every row y of a Height-row image; large images share their rows over the
// pool. Each call writes only its own row.
void ForEachRow(int32_t height, int64_t pixels, const std::function<void(int32_t y)>& body);

inline uint8_t ClampChannel(double v)
{
    if (!(v > 0.0)) return 0;
    if (v >= 255.0) return 255;
    return static_cast<uint8_t>(Round(v));
}

inline bool Finite(double v)
{
    return std::isfinite(v);
}

inline bool InRange(double v, double lo, double hi)
{
    return std::isfinite(v) && v >= lo && v <= hi;
}

// One 256-entry table per channel, applied to red, green and blue; alpha kept.
struct TChannelTables
{
    std::array<uint8_t, 256> R{}, G{}, B{};
    void Fill(const std::function<uint8_t(int32_t v)>& f)
    {
        for (int32_t v = 0; v < 256; ++v)
            R[size_t(v)] = G[size_t(v)] = B[size_t(v)] = f(v);
    }
};
void ApplyTables(TBitmap32& bitmap, const TChannelTables& t);

// Red, green and blue of Src at (X, Y) by bilinear interpolation; coordinates outside the
// bitmap must have been brought inside by the caller. The result is packed as 0x00RRGGBB.
inline uint32_t SampleBilinear(const TBitmap32& src, double x, double y)
{
    const int32_t w = src.Width(), h = src.Height();
    x = std::clamp(x, 0.0, double(w - 1));
    y = std::clamp(y, 0.0, double(h - 1));
    const int32_t x0 = int32_t(x), y0 = int32_t(y);
    const int32_t x1 = std::min(x0 + 1, w - 1), y1 = std::min(y0 + 1, h - 1);
    const double fx = x - x0, fy = y - y0;
    const TColor32 a = src.Pixel(x0, y0), b = src.Pixel(x1, y0);
    const TColor32 c = src.Pixel(x0, y1), d = src.Pixel(x1, y1);
    uint32_t out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const double top = ((a >> shift) & 0xFF) * (1 - fx) + ((b >> shift) & 0xFF) * fx;
        const double bottom = ((c >> shift) & 0xFF) * (1 - fx) + ((d >> shift) & 0xFF) * fx;
        out |= uint32_t(ClampChannel(top * (1 - fy) + bottom * fy)) << shift;
    }
    return out;
}

// The pixel's alpha with new red, green and blue (0x00RRGGBB).
inline TColor32 WithRGB(TColor32 pixel, uint32_t rgb)
{
    return (pixel & 0xFF000000u) | (rgb & 0x00FFFFFFu);
}

} // namespace plakora::imageops::detail

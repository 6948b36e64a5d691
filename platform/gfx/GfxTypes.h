// Small value types of the graphics layer: integer and float points and rectangles and the
// 16.16 fixed-point number. Rectangles are half-open: Left/Top inside, Right/Bottom outside.
#pragma once

#include "platform/core/Rounding.h"

#include <cstdint>

namespace plakora {

struct TPoint
{
    int32_t X = 0;
    int32_t Y = 0;
    friend bool operator==(const TPoint&, const TPoint&) = default;
};

struct TRect
{
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Right = 0;
    int32_t Bottom = 0;

    int32_t Width() const { return Right - Left; }
    int32_t Height() const { return Bottom - Top; }
    // Empty when it holds no pixel.
    bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
    bool Contains(int32_t x, int32_t y) const
    {
        return x >= Left && x < Right && y >= Top && y < Bottom;
    }
    friend bool operator==(const TRect&, const TRect&) = default;
};

inline TRect MakeRect(int32_t l, int32_t t, int32_t r, int32_t b)
{
    return TRect{l, t, r, b};
}

// The overlap of two rectangles; an empty rectangle (all zero) when they do not overlap.
inline TRect IntersectRects(const TRect& a, const TRect& b)
{
    TRect r{a.Left > b.Left ? a.Left : b.Left, a.Top > b.Top ? a.Top : b.Top,
            a.Right < b.Right ? a.Right : b.Right, a.Bottom < b.Bottom ? a.Bottom : b.Bottom};
    if (r.IsEmpty()) return TRect{};
    return r;
}

struct TFloatPoint
{
    float X = 0.0f;
    float Y = 0.0f;
    friend bool operator==(const TFloatPoint&, const TFloatPoint&) = default;
};

struct TFloatRect
{
    float Left = 0.0f;
    float Top = 0.0f;
    float Right = 0.0f;
    float Bottom = 0.0f;
    float Width() const { return Right - Left; }
    float Height() const { return Bottom - Top; }
    friend bool operator==(const TFloatRect&, const TFloatRect&) = default;
};

// Signed 16.16 fixed point: 65536 is 1.
using TFixed = int32_t;
constexpr TFixed FixedOne = 65536;
constexpr TFixed FixedHalf = 32768;

struct TFixedPoint
{
    TFixed X = 0;
    TFixed Y = 0;
    friend bool operator==(const TFixedPoint&, const TFixedPoint&) = default;
};

// (A * B) >> 16 through a 64-bit product (arithmetic shift, so it rounds toward -infinity).
inline TFixed FixedMul(TFixed a, TFixed b)
{
    return static_cast<TFixed>((static_cast<int64_t>(a) * b) >> 16);
}

// (A * 65536) div B through a 64-bit dividend, truncating toward zero. B must not be 0.
inline TFixed FixedDiv(TFixed a, TFixed b)
{
    return static_cast<TFixed>((static_cast<int64_t>(a) * 65536) / b);
}

// Nearest fixed value (halves to even), saturated to the 32-bit range.
inline TFixed FloatToFixed(double v)
{
    return Round(v * 65536.0);
}
inline double FixedToFloat(TFixed v)
{
    return v / 65536.0;
}

} // namespace plakora

// Rounding rules shared by the whole program: "round" goes to the nearest integer with
// halves to the even neighbour, "trunc" cuts toward zero. Both saturate at the 32-bit range
// and give 0 for NaN, so a bad value can never become undefined behaviour.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace plakora {

inline int32_t SaturateToInt32(double v)
{
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
    if (v <= -2147483648.0) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

// Nearest integer, halves to even (2.5 -> 2, 3.5 -> 4, -2.5 -> -2).
inline int32_t Round(double v)
{
    if (std::isnan(v)) return 0;
    double f = std::floor(v);
    double diff = v - f;
    double r;
    if (diff > 0.5)
        r = f + 1.0;
    else if (diff < 0.5)
        r = f;
    else
        r = (std::fmod(f, 2.0) == 0.0) ? f : f + 1.0;
    return SaturateToInt32(r);
}

// Toward zero.
inline int32_t Trunc(double v)
{
    return SaturateToInt32(std::trunc(v));
}

// Floor and ceiling as integers, saturating like the others.
inline int32_t Floor(double v)
{
    return SaturateToInt32(std::floor(v));
}
inline int32_t Ceil(double v)
{
    return SaturateToInt32(std::ceil(v));
}

// Round half to even as a double (no integer range limit).
inline double RoundToEvenF(double v)
{
    if (!std::isfinite(v)) return v;
    double f = std::floor(v);
    double diff = v - f;
    if (diff > 0.5) return f + 1.0;
    if (diff < 0.5) return f;
    return (std::fmod(f, 2.0) == 0.0) ? f : f + 1.0;
}

// A shown number rounded to Decimals places (0 to 15), halves to the even neighbour; a value
// within a relative 2.676624113359375e-19 of a half counts as one, so a decimal half that
// binary cannot hold exactly still rounds to even. NaN and infinities come back unchanged.
inline double RoundShown(double X, int32_t Decimals)
{
    if (!std::isfinite(X)) return X;
    const double scale = std::pow(10.0, Decimals < 0 ? 0 : (Decimals > 15 ? 15 : Decimals));
    const double y = X * scale;
    const double f = std::floor(y);
    const double diff = y - f;
    double r;
    if (std::fabs(diff - 0.5) <= 2.676624113359375e-19 * std::fabs(y))
        r = std::fmod(f, 2.0) == 0 ? f : f + 1;
    else
        r = std::round(y);
    return r / scale;
}

} // namespace plakora

// Bitmap helpers shared by the bitmap effect tests.
#pragma once

#include "engine/render/dtpBitmapEffects.h"

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace plakora::testutil {

inline TBitmap32 RandomBitmap(int32_t w, int32_t h, uint32_t seed)
{
    TBitmap32 b(w, h);
    std::mt19937 rng(seed);
    for (int32_t i = 0; i < w * h; ++i)
        b.Bits()[i] = rng();
    return b;
}

// A W x H bitmap of one colour.
inline TBitmap32 Filled(int32_t w, int32_t h, TColor32 c)
{
    TBitmap32 b;
    b.SetSize(w, h, c);
    return b;
}

inline std::vector<TColor32> Pixels(const TBitmap32& b)
{
    return std::vector<TColor32>(b.Bits(), b.Bits() + size_t(b.Width()) * b.Height());
}

inline TBitmap32 FromPixels(int32_t w, int32_t h, const std::vector<TColor32>& px)
{
    TBitmap32 b(w, h);
    std::copy(px.begin(), px.end(), b.Bits());
    return b;
}

// Sets the number of effect workers for a scope (1: one thread), restoring the default.
struct TWorkerScope
{
    explicit TWorkerScope(int32_t n) { SetBitmapEffectWorkers(n); }
    ~TWorkerScope() { SetBitmapEffectWorkers(0); }
};

} // namespace plakora::testutil

#include "platform/gfx/Resamplers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

using namespace plakora;

namespace {

TBitmap32 Noise(int32_t w, int32_t h, uint32_t seed, bool opaque = true)
{
    std::mt19937 rng(seed);
    TBitmap32 b(w, h);
    for (int32_t i = 0; i < w * h; ++i)
        b.Bits()[i] = rng() | (opaque ? 0xFF000000u : 0u);
    return b;
}

const TStretchFilter kFilters[] = {sfNearest, sfDraft,   sfLinear,  sfCosine,
                                   sfSpline,  sfLanczos, sfMitchell};

} // namespace

TEST(Resampler, KernelShapes)
{
    const std::unique_ptr<TCustomKernel> kernels[] = {
        std::make_unique<TBoxKernel>(),     std::make_unique<TLinearKernel>(),
        std::make_unique<TCosineKernel>(),  std::make_unique<TSplineKernel>(),
        std::make_unique<TLanczosKernel>(), std::make_unique<TMitchellKernel>()};
    const float atZero[] = {1.0f, 1.0f, 1.0f, 2.0f / 3.0f, 1.0f, 8.0f / 9.0f};
    for (size_t k = 0; k < 6; ++k) {
        const TCustomKernel& K = *kernels[k];
        EXPECT_NEAR(K.Filter(0.0f), atZero[k], 1e-6) << k;
        EXPECT_EQ(K.Filter(K.Width() + 0.01f), 0.0f) << k;
        for (float x : {0.3f, 0.7f, 1.4f, 2.2f})
            EXPECT_FLOAT_EQ(K.Filter(x), K.Filter(-x)) << k;
        // The sum over integer shifts is one (Lanczos only nearly).
        if (k == 0) continue;
        for (float t : {0.0f, 0.25f, 0.5f, 0.8f}) {
            double s = 0.0;
            for (int i = -4; i <= 4; ++i)
                s += K.Filter(t + static_cast<float>(i));
            EXPECT_NEAR(s, 1.0, k == 4 ? 0.02 : 1e-5) << k << " at " << t;
        }
    }
    EXPECT_NEAR(TLanczosKernel().Filter(1.0f), 0.0f, 1e-6);
    EXPECT_LT(TLanczosKernel().Filter(1.5f), 0.0f); // negative lobe
    EXPECT_NEAR(TCosineKernel().Filter(0.5f), 0.5f, 1e-6);
    EXPECT_NEAR(TSplineKernel().Filter(1.0f), 1.0f / 6.0f, 1e-6);
    EXPECT_NEAR(TMitchellKernel().Filter(1.0f), 1.0f / 18.0f, 1e-6);
}

TEST(Resampler, StretchFilterSelectsResampler)
{
    TBitmap32 b;
    EXPECT_EQ(b.Resampler().Kind(), rkNearest);
    const TResamplerKind kinds[] = {rkNearest, rkDraft,  rkLinear, rkKernel,
                                    rkKernel,  rkKernel, rkKernel};
    for (int i = 0; i < 7; ++i) {
        b.SetStretchFilter(kFilters[i]);
        EXPECT_EQ(b.StretchFilter(), kFilters[i]);
        EXPECT_EQ(b.Resampler().Kind(), kinds[i]) << i;
    }
    const auto& k = static_cast<const TKernelResampler&>(b.Resampler());
    EXPECT_NE(dynamic_cast<const TMitchellKernel*>(&k.Kernel()), nullptr);
}

TEST(Resampler, UniformColourStaysUniformEverywhere)
{
    for (TStretchFilter f : kFilters)
        for (auto [sw, sh, dw, dh] :
             {std::array{7, 5, 23, 17}, std::array{40, 30, 9, 7}, std::array{13, 13, 13, 40}}) {
            TBitmap32 src(sw, sh);
            src.Clear(0xC0336699u);
            TBitmap32 dst(dw, dh);
            StretchTransfer(dst, dst.BoundsRect(), dst.BoundsRect(), src, src.BoundsRect(),
                            *CreateResampler(f), dmOpaque);
            for (int32_t i = 0; i < dw * dh; ++i)
                ASSERT_EQ(dst.Bits()[i], 0xC0336699u) << int(f) << " " << sw << "->" << dw;
        }
}

TEST(Resampler, NearestDraftAndLinearValues)
{
    const TBitmap32 src = Noise(4, 3, 1);
    // Nearest doubling: each pixel becomes a 2 x 2 block.
    TBitmap32 big(8, 6);
    StretchTransfer(big, big.BoundsRect(), big.BoundsRect(), src, src.BoundsRect(),
                    TNearestResampler(), dmOpaque);
    for (int32_t y = 0; y < 6; ++y)
        for (int32_t x = 0; x < 8; ++x)
            ASSERT_EQ(big.Pixel(x, y), src.Pixel(x / 2, y / 2));
    // Draft halving is the 2 x 2 box average per channel (each of the two passes rounds).
    const TBitmap32 s2 = Noise(8, 6, 2, false);
    TBitmap32 half(4, 3);
    StretchTransfer(half, half.BoundsRect(), half.BoundsRect(), s2, s2.BoundsRect(),
                    TDraftResampler(), dmOpaque);
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 4; ++x)
            for (int sh : {0, 8, 16, 24}) {
                int sum = 0;
                for (int k = 0; k < 4; ++k)
                    sum += (s2.Pixel(2 * x + k % 2, 2 * y + k / 2) >> sh) & 0xFF;
                ASSERT_NEAR(int((half.Pixel(x, y) >> sh) & 0xFF), sum / 4.0, 1.0);
            }
    // Linear enlarging of a two-pixel ramp: monotonic, ends clamp to the end pixels.
    TBitmap32 ramp(2, 1);
    ramp.SetPixel(0, 0, 0xFF000000u);
    ramp.SetPixel(1, 0, 0xFF0000FFu);
    TBitmap32 wide(8, 1);
    StretchTransfer(wide, wide.BoundsRect(), wide.BoundsRect(), ramp, ramp.BoundsRect(),
                    TLinearResampler(), dmOpaque);
    EXPECT_EQ(BlueComponent(wide.Pixel(0, 0)), 0);
    EXPECT_EQ(BlueComponent(wide.Pixel(7, 0)), 255);
    for (int x = 1; x < 8; ++x)
        EXPECT_GE(BlueComponent(wide.Pixel(x, 0)), BlueComponent(wide.Pixel(x - 1, 0)));
    // Centre of dst pixel 3 is source x 0.875: 0.375 of the way from pixel 0's centre.
    EXPECT_NEAR(BlueComponent(wide.Pixel(3, 0)), 0.375 * 255, 1.0);
}

TEST(Resampler, LanczosRingingClampsInsteadOfWrapping)
{
    TBitmap32 step(8, 1);
    for (int x = 0; x < 8; ++x)
        step.SetPixel(x, 0, x < 4 ? 0xFF000000u : 0xFFFFFFFFu);
    TBitmap32 out(40, 1);
    StretchTransfer(out, out.BoundsRect(), out.BoundsRect(), step, step.BoundsRect(),
                    *CreateResampler(sfLanczos), dmOpaque);
    for (int x = 0; x < 16; ++x)
        EXPECT_LT(RedComponent(out.Pixel(x, 0)), 40) << x; // dark side never wraps to bright
    for (int x = 24; x < 40; ++x)
        EXPECT_GT(RedComponent(out.Pixel(x, 0)), 215) << x;
}

TEST(Resampler, ClipSameSizeAndCombineModes)
{
    const TBitmap32 src = Noise(10, 10, 3, false);
    TBitmap32 dst(20, 20);
    dst.Clear(0xFF102030u);
    const TRect clip{3, 4, 12, 9};
    StretchTransfer(dst, TRect{0, 0, 20, 20}, clip, src, src.BoundsRect(),
                    *CreateResampler(sfLinear), dmOpaque);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            if (!clip.Contains(x, y)) {
                ASSERT_EQ(dst.Pixel(x, y), 0xFF102030u);
            }
    // Same size: one to one, blended by the source's master alpha.
    TBitmap32 s = Noise(10, 10, 4, false);
    s.SetMasterAlpha(90);
    TBitmap32 d(10, 10);
    d.Clear(0xFF804020u);
    StretchTransfer(d, d.BoundsRect(), d.BoundsRect(), s, s.BoundsRect(), TLinearResampler(),
                    dmBlend);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(d.Bits()[i], BlendRegEx(s.Bits()[i], 0xFF804020u, 90));
    // A custom combination sees every pixel once.
    int calls = 0;
    StretchTransfer(d, TRect{0, 0, 5, 5}, d.BoundsRect(), s, s.BoundsRect(), TLinearResampler(),
                    dmCustom, [&](TColor32, TColor32& b, uint32_t m) {
                        ++calls;
                        b = m;
                    });
    EXPECT_EQ(calls, 25);
    EXPECT_EQ(d.Pixel(4, 4), 90u);
    // A source rectangle outside the source draws nothing.
    TBitmap32 untouched(4, 4);
    StretchTransfer(untouched, untouched.BoundsRect(), untouched.BoundsRect(), s,
                    TRect{5, 5, 15, 15}, TLinearResampler(), dmOpaque);
    EXPECT_EQ(untouched.Pixel(0, 0), 0u);
}

TEST(Resampler, ParallelRowsEqualSmallPieces)
{
    // A large transfer runs on the worker pool; tiles of it (each too small for the pool) must
    // give the same pixels, since every target pixel depends only on its own position.
    const TBitmap32 src = Noise(700, 500, 5, false);
    for (TStretchFilter f : {sfLanczos, sfLinear, sfMitchell, sfDraft}) {
        auto r = CreateResampler(f);
        TBitmap32 whole(333, 421), tiled(333, 421);
        StretchTransfer(whole, whole.BoundsRect(), whole.BoundsRect(), src, src.BoundsRect(), *r,
                        dmOpaque);
        for (int y = 0; y < 421; y += 100)
            for (int x = 0; x < 333; x += 100)
                StretchTransfer(tiled, tiled.BoundsRect(), TRect{x, y, x + 100, y + 100}, src,
                                src.BoundsRect(), *r, dmOpaque);
        for (int i = 0; i < 333 * 421; ++i)
            ASSERT_EQ(whole.Bits()[i], tiled.Bits()[i]) << int(f) << " pixel " << i;
    }
}

TEST(Resampler, BitmapDrawToStretchesWithItsResampler)
{
    TBitmap32 src(2, 2);
    src.Clear(0xFF00FF00u);
    src.SetStretchFilter(sfSpline);
    TBitmap32 dst(10, 10);
    src.DrawTo(dst, TRect{2, 2, 8, 8});
    EXPECT_EQ(dst.Pixel(5, 5), 0xFF00FF00u);
    EXPECT_EQ(dst.Pixel(1, 1), 0u);
    EXPECT_EQ(dst.Pixel(8, 8), 0u);
}

namespace {

// One axis of the transfer by the arithmetic the header gives, in plain loops: the kernel
// widened by the shrink factor, weights normalised to 14 bits with the rounding error on the
// largest, taps outside the source dropped, zero taps at the ends trimmed.
struct TRefAxis
{
    std::vector<int32_t> First;
    std::vector<std::vector<int32_t>> W;
};

TRefAxis RefAxis(int32_t dstLen, int32_t srcLen, const TCustomKernel& k)
{
    TRefAxis a;
    const double scale = double(srcLen) / dstLen, f = std::max(1.0, scale);
    for (int32_t d = 0; d < dstLen; ++d) {
        const double centre = (d + 0.5) * scale, reach = k.Width() * f;
        const int32_t j0 = std::max(0, int32_t(std::ceil(centre - reach - 0.5)));
        const int32_t j1 = std::min(srcLen - 1, int32_t(std::floor(centre + reach - 0.5)));
        std::vector<double> v;
        double sum = 0;
        for (int32_t j = j0; j <= j1; ++j) {
            v.push_back(k.Filter(float((j + 0.5 - centre) / f)));
            sum += v.back();
        }
        size_t lo = 0, hi = v.size();
        while (lo < hi && v[lo] == 0.0)
            ++lo;
        while (hi > lo && v[hi - 1] == 0.0)
            --hi;
        std::vector<int32_t> w;
        int32_t total = 0;
        size_t big = lo;
        for (size_t i = lo; i < hi; ++i) {
            w.push_back(int32_t(std::lround(v[i] / sum * 16384)));
            total += w.back();
            if (std::fabs(v[i]) > std::fabs(v[big])) big = i;
        }
        w[big - lo] += 16384 - total;
        a.First.push_back(j0 + int32_t(lo));
        a.W.push_back(w);
    }
    return a;
}

uint8_t RefRound(int64_t v)
{
    return uint8_t(std::clamp<int64_t>((v + 8192) >> 14, 0, 255));
}

} // namespace

TEST(Resampler, KernelTransfersEqualPlainIntegerArithmetic)
{
    // Shrinking and enlarging, odd and even tap counts, negative lobes that clamp, widths that
    // leave partial groups of pixels at the row ends: every channel of every pixel as the two
    // passes give it in plain integer loops.
    const TBitmap32 src = Noise(157, 61, 8, false);
    for (const auto& [w, h] : {std::pair{37, 23}, std::pair{45, 17}, std::pair{301, 130}}) {
        for (TStretchFilter f : {sfLanczos, sfMitchell, sfSpline, sfCosine}) {
            const auto r = CreateResampler(f);
            const TCustomKernel& k = static_cast<const TKernelResampler&>(*r).Kernel();
            TBitmap32 out(w, h);
            StretchTransfer(out, out.BoundsRect(), out.BoundsRect(), src, src.BoundsRect(), *r,
                            dmOpaque);
            const TRefAxis ax = RefAxis(w, src.Width(), k), ay = RefAxis(h, src.Height(), k);
            for (int32_t y = 0; y < h; ++y) {
                // The vertical pass over the whole source row.
                std::vector<uint8_t> column(size_t(src.Width()) * 4);
                for (int32_t x = 0; x < src.Width(); ++x)
                    for (int c = 0; c < 4; ++c) {
                        int64_t s = 0;
                        for (size_t t = 0; t < ay.W[size_t(y)].size(); ++t)
                            s += int64_t(ay.W[size_t(y)][t]) *
                                 ((src.Pixel(x, ay.First[size_t(y)] + int32_t(t)) >> (8 * c)) &
                                  0xFF);
                        column[size_t(x) * 4 + size_t(c)] =
                            ay.W[size_t(y)].size() == 1
                                ? uint8_t((src.Pixel(x, ay.First[size_t(y)]) >> (8 * c)) & 0xFF)
                                : RefRound(s);
                    }
                for (int32_t x = 0; x < w; ++x) {
                    TColor32 want = 0;
                    for (int c = 0; c < 4; ++c) {
                        int64_t s = 0;
                        for (size_t t = 0; t < ax.W[size_t(x)].size(); ++t)
                            s += int64_t(ax.W[size_t(x)][t]) *
                                 column[size_t(ax.First[size_t(x)] + int32_t(t)) * 4 + size_t(c)];
                        const uint8_t v =
                            ax.W[size_t(x)].size() == 1
                                ? column[size_t(ax.First[size_t(x)]) * 4 + size_t(c)]
                                : RefRound(s);
                        want |= TColor32(v) << (8 * c);
                    }
                    ASSERT_EQ(out.Pixel(x, y), want)
                        << "filter " << int(f) << ", " << w << " x " << h << " at " << x << ", "
                        << y;
                }
            }
        }
    }
}

TEST(Resampler, SourceRectanglesBetweenPixelsMapLikeWholePixels)
{
    const TBitmap32 src = Noise(57, 41, 11, false);
    // A source rectangle of whole pixels given as a fractional one: the same pixels with every
    // filter, scaled up and down, clipped or not.
    for (TStretchFilter f : kFilters) {
        auto r = CreateResampler(f);
        for (auto [dw, dh] : {std::array{131, 97}, std::array{19, 23}}) {
            const TRect s{3, 5, 50, 40};
            const TRect clip{2, 3, dw - 4, dh - 1};
            TBitmap32 whole(dw, dh), fractional(dw, dh);
            StretchTransfer(whole, whole.BoundsRect(), clip, src, s, *r, dmOpaque);
            StretchTransfer(fractional, fractional.BoundsRect(), clip, src,
                            TFloatRect{3.f, 5.f, 50.f, 40.f}, *r, dmOpaque);
            for (int i = 0; i < dw * dh; ++i)
                ASSERT_EQ(whole.Bits()[i], fractional.Bits()[i]) << int(f) << " pixel " << i;
        }
    }
    // Half a pixel of a picture is a whole pixel of the same picture at twice its size: the
    // nearest pixel of each target pixel is the same one.
    TBitmap32 twice(2 * src.Width(), 2 * src.Height());
    for (int32_t y = 0; y < twice.Height(); ++y)
        for (int32_t x = 0; x < twice.Width(); ++x)
            twice.SetPixel(x, y, src.Pixel(x / 2, y / 2));
    auto nearest = CreateResampler(sfNearest);
    TBitmap32 fine(77, 45), coarse(77, 45);
    StretchTransfer(fine, fine.BoundsRect(), fine.BoundsRect(), twice, TRect{3, 1, 101, 79},
                    *nearest, dmOpaque);
    StretchTransfer(coarse, coarse.BoundsRect(), coarse.BoundsRect(), src,
                    TFloatRect{1.5f, 0.5f, 50.5f, 39.5f}, *nearest, dmOpaque);
    for (int i = 0; i < 77 * 45; ++i)
        ASSERT_EQ(fine.Bits()[i], coarse.Bits()[i]) << "pixel " << i;
}

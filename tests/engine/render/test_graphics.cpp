/*
 * Pins down the exact results of the small graphics helpers: rectangle and point arithmetic, 16.16
 * fixed point, colour conversion and blending, the setters that configure a bitmap or polygon, and
 * the runner that hands scan lines to workers. The tests share no state, so they can run alone or
 * in any order. Expected values are exact, edge cases and rounding included, except in the HSL
 * checks, which allow a small tolerance.
 */
#include "engine/render/dtpGraphics.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

using namespace plakora;

TEST(GfxGlue, RectangleHelpers)
{
    TRect d;
    // Rectangles that merely touch count as intersecting: left is max(0, 10) = 10 and right is
    // min(10, 20) = 10, so the result has zero width and the call still returns true. With left at
    // 11 the edges cross, the call returns false and the output is reset to zeros.
    EXPECT_TRUE(IntersectIntRect(d, TRect{0, 0, 10, 10}, TRect{10, 2, 20, 8}));
    EXPECT_EQ(d, (TRect{10, 2, 10, 8}));
    EXPECT_FALSE(IntersectIntRect(d, TRect{0, 0, 10, 10}, TRect{11, 2, 20, 8}));
    EXPECT_EQ(d, TRect{});
    TFloatRect f;
    EXPECT_TRUE(IntersectFloatRect(f, TFloatRect{0, 0, 1, 1}, TFloatRect{0.5f, 0, 2, 2}));
    EXPECT_EQ(f, (TFloatRect{0.5f, 0, 1, 1}));
    EXPECT_FALSE(IntersectFloatRect(f, TFloatRect{0, 0, 1, 1}, TFloatRect{0, 1.5f, 2, 2}));
    EXPECT_EQ(f, TFloatRect{});
    // Unlike intersection, union skips a rectangle of zero width: {5, 5, 5, 9} does not stretch
    // the result. When both inputs are empty the call returns false and clears the output.
    EXPECT_TRUE(UnionIntRect(d, TRect{1, 2, 3, 4}, TRect{5, 5, 5, 9}));
    EXPECT_EQ(d, (TRect{1, 2, 3, 4}));
    EXPECT_TRUE(UnionIntRect(d, TRect{1, 2, 3, 4}, TRect{0, 3, 8, 9}));
    EXPECT_EQ(d, (TRect{0, 2, 8, 9}));
    EXPECT_FALSE(UnionIntRect(d, TRect{1, 2, 1, 4}, TRect{}));
    EXPECT_EQ(d, TRect{});
    TRect r{1, 2, 3, 4};
    OffsetIntRect(r, 10, -2);
    EXPECT_EQ(r, (TRect{11, 0, 13, 2}));
    TFloatRect fr{1, 2, 3, 4};
    InflateFloatRect(fr, 0.5f, 1);
    EXPECT_EQ(fr, (TFloatRect{0.5f, 1, 3.5f, 5}));
    OffsetFloatRect(fr, 1, 1);
    EXPECT_EQ(fr, (TFloatRect{1.5f, 2, 4.5f, 6}));
    IntRectToFloatRect(TRect{-1, 2, 3, 4}, fr);
    EXPECT_EQ(fr, (TFloatRect{-1, 2, 3, 4}));
}

TEST(GfxGlue, PointsAndFixedPoint)
{
    TPoint q;
    FloatPointToPoint(TFloatPoint{2.5f, -1.5f}, q); // halves to even
    EXPECT_EQ(q, (TPoint{2, -2}));
    EXPECT_EQ(MakeFixedPoint(1.5f, -0.25f), (TFixedPoint{98304, -16384}));
    TFixedPoint fq;
    FloatPointToFixed(TFloatPoint{1.0f / 65536 * 0.5f, 3}, fq); // half a unit rounds to even 0
    EXPECT_EQ(fq, (TFixedPoint{0, 3 * 65536}));
    EXPECT_EQ(FixedMul(3 * FixedOne, FixedOne / 2), 3 * FixedOne / 2);
    EXPECT_EQ(FixedMul(-1, 1), -1); // the shift rounds toward minus infinity
    EXPECT_EQ(FixedMul(40 * FixedOne, 40 * FixedOne), 1600 * FixedOne); // needs 64 bits
    // 65536 / 3 is 21845.33. Division drops the fraction toward zero for either sign, whereas
    // FixedMul rounds down.
    EXPECT_EQ(FixedDiv(FixedOne, 3 * FixedOne), 21845);
    EXPECT_EQ(FixedDiv(-FixedOne, 3 * FixedOne), -21845);
    // The quotient fits 32 bits, but the dividend scaled by 65536 does not, so the division needs
    // a wider intermediate.
    EXPECT_EQ(FixedDiv(10000 * FixedOne, FixedOne / 2), 20000 * FixedOne);
}

TEST(GfxGlue, Colours)
{
    // Alpha is clamped to 0..255 before it replaces the top byte, so -5 gives 0x00 and 300 gives
    // 0xFF.
    EXPECT_EQ(SetColorAlpha(0x12345678u, -5), 0x00345678u);
    EXPECT_EQ(SetColorAlpha(0x12345678u, 300), 0xFF345678u);
    EXPECT_EQ(SetColorAlpha(0x12345678u, 0x80), 0x80345678u);
    // TColor keeps red in its low byte and TColor32 keeps blue there, so 0x33 moves from the
    // lowest byte to the red position. Alpha becomes 255 on the way in and is dropped on the way
    // back.
    EXPECT_EQ(ColorToColor32(0x00112233), 0xFF332211u);
    EXPECT_EQ(ColorToColor32(clBtnFace), 0xFFC0C0C0u);
    EXPECT_EQ(Color32ToColor(0x80332211u), 0x00112233);
    EXPECT_EQ(MakeColor32(1, 2, 3, 4), 0x04010203u);
    std::vector<TColor32> a{1, 2, 3}, b(3);
    CopyColor32Array(a.data(), b.data(), 3);
    EXPECT_EQ(a, b);
    struct Row
    {
        TColor32 C;
        float H, S, L;
    };
    // Hue is a fraction of a full turn, so green is 1/3. Lightness is the mean of the largest and
    // smallest channel: 0x400000 gives (64 + 0) / 2 / 255 = 32/255. Greys report hue and
    // saturation 0.
    const Row rows[] = {{0xFFFF0000u, 0, 1, 0.5f},        {0xFF00FF00u, 1.0f / 3, 1, 0.5f},
                        {0xFF0000FFu, 2.0f / 3, 1, 0.5f}, {0xFF808080u, 0, 0, 128 / 255.0f},
                        {0xFFFF00FFu, 5.0f / 6, 1, 0.5f}, {0xFF400000u, 0, 1, 32 / 255.0f}};
    for (const Row& r : rows) {
        float h, s, l;
        Color32ToHSL(r.C, h, s, l);
        EXPECT_NEAR(h, r.H, 1e-5) << std::hex << r.C;
        EXPECT_NEAR(s, r.S, 1e-5) << std::hex << r.C;
        EXPECT_NEAR(l, r.L, 1e-5) << std::hex << r.C;
    }
    // Round trip over a grid of colours, alpha becomes 255.
    for (uint32_t r = 0; r < 256; r += 17)
        for (uint32_t g = 0; g < 256; g += 15)
            for (uint32_t bl = 0; bl < 256; bl += 51) {
                // The input alpha of 9 differs from the expected 255, which proves that the
                // conversion back sets alpha itself.
                const TColor32 c = Color32(uint8_t(r), uint8_t(g), uint8_t(bl), 9);
                float h, s, l;
                Color32ToHSL(c, h, s, l);
                ASSERT_GE(h, 0.0f);
                ASSERT_LE(h, 1.0f);
                const TColor32 back = HSLToColor32(h, s, l);
                ASSERT_EQ(AlphaComponent(back), 255);
                for (int sh : {0, 8, 16})
                    ASSERT_NEAR(int((back >> sh) & 0xFF), int((c >> sh) & 0xFF), 1)
                        << std::hex << c;
            }
    // Source alpha is 128, so red becomes 255 * 128 / 255 = 0x80 and blue keeps 255 * 127 / 255 =
    // 0x7F.
    EXPECT_EQ(BlendColor32(0x80FF0000u, 0xFF0000FFu), 0xFF80007Fu);
    EXPECT_EQ(CombineColor32(0xFFFFFFFFu, 0xFF000000u, 255), 0xFFFFFFFFu);
}

TEST(GfxGlue, BitmapWrappers)
{
    TBitmap32 b;
    SetBitmapStretchFilter(b, dtpsfLanczos);
    EXPECT_EQ(b.StretchFilter(), sfLanczos);
    // The two enumerations must keep matching ordinals for a cast between them to preserve the
    // filter.
    static_assert(int(dtpsfMitchell) == int(sfMitchell) && int(dtpsfDraft) == int(sfDraft));
    SetBitmapResampler(b, 0);
    // Comparing addresses shows that a repeated call keeps the existing resampler object instead
    // of replacing it with an equal one.
    const TCustomResampler* lanczos = &b.Resampler();
    SetBitmapResampler(b, 0); // already a Lanczos kernel resampler: kept
    EXPECT_EQ(&b.Resampler(), lanczos);
    SetBitmapResampler(b, 1);
    EXPECT_EQ(b.Resampler().Kind(), rkLinear);
    const TCustomResampler* linear = &b.Resampler();
    SetBitmapResampler(b, 1);
    EXPECT_EQ(&b.Resampler(), linear);
    SetBitmapResampler(b, 2);
    EXPECT_EQ(b.Resampler().Kind(), rkNearest);
    SetBitmapResampler(b, 9);
    EXPECT_EQ(b.Resampler().Kind(), rkNearest);
    SetBitmapResampler(b, 0);
    // This must stop the test on failure, because the static_cast below is only valid for a kernel
    // resampler.
    ASSERT_EQ(b.Resampler().Kind(), rkKernel);
    EXPECT_EQ(static_cast<const TKernelResampler&>(b.Resampler()).KernelMode(), kmDynamic);
    SetBitmapDrawMode(b, dmTransparent);
    EXPECT_EQ(b.DrawMode(), dmTransparent);
    SetBitmapCombineMode(b, cmMerge);
    EXPECT_EQ(b.CombineMode(), cmMerge);
    TPolygon32 p;
    SetPolygonFillMode(p, pfWinding);
    EXPECT_EQ(p.FillMode(), pfWinding);
    std::vector<TColor32> src{0x80FF0000u, 0x00000000u}, dst{0xFF0000FFu, 0xFF0000FFu};
    BlendSpanMaster32(src.data(), dst.data(), 2, 255);
    EXPECT_EQ(dst[0], 0xFF80007Fu);
    EXPECT_EQ(dst[1], 0xFF0000FFu);
    ClearMmxState();
}

TEST(GfxGlue, ScanLineWorkersProcessEveryRowOnce)
{
    EXPECT_GE(RasterizerWorkerCount(), 1);
    // The cases cover more workers than rows, a single row, an empty range, a negative top and
    // many rows shared by several workers.
    for (auto [top, bottom, workers] :
         {std::array{0, 3, 4}, std::array{5, 6, 1}, std::array{0, 0, 3}, std::array{-7, 993, 8},
          std::array{2, 50, 16}}) {
        // Counters are atomic because rows may be handled concurrently, and the extra slot keeps
        // the vector non-empty for the empty range. Slots are relative to the top, so row -7 lands
        // in slot 0.
        std::vector<std::atomic<int>> hits(static_cast<size_t>(bottom - top) + 1);
        TMoveRasterizerData data;
        const int32_t first = top; // a structured binding is not captured by every compiler
        // The counters are read straight after this call, so it must not return before every
        // worker has finished.
        RunScanLineWorkers(data, TRect{0, top, 10, bottom}, workers, [&](int32_t row) {
            hits[static_cast<size_t>(row - first)].fetch_add(1);
        });
        for (int i = 0; i < bottom - top; ++i)
            ASSERT_EQ(hits[static_cast<size_t>(i)].load(), 1) << top << ".." << bottom;
        // Each worker's last increment went past the bottom.
        EXPECT_GE(data.ScanLine.load(), bottom);
    }
}

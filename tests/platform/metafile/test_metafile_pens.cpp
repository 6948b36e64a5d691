// Pens and raster operations of the player: fills under a raster operation take whole pixels
// (so XOR, mask, XOR gives the picture back outside the mask), user-styled pens dash by their
// own entries, and a dashed path far larger than the target costs what the target shows.
#include "MetafileTestUtil.h"

#include "support/HeapPeak.h"

#include <gtest/gtest.h>

#include <chrono>
#include <set>

using namespace plakora;
using namespace plakora::test;

namespace {

// The dark runs along row Y of B.
int DarkRuns(const TBitmap32& B, int Y)
{
    int runs = 0;
    bool in = false;
    for (int x = 0; x < B.Width(); ++x) {
        const bool dark = (B.Pixel(x, Y) & 255) < 128;
        if (dark && !in) ++runs;
        in = dark;
    }
    return runs;
}

// An EXTCREATEPEN record of a geometric user-styled pen with flat ends.
QByteArray UserStylePen(uint32_t Index, int32_t Width, std::initializer_list<uint32_t> Entries)
{
    TBytes p;
    p.U32(Index).U32(0).U32(0).U32(0).U32(0);
    p.U32(0x00010000u | 0x200u | 7u).U32(uint32_t(Width)).U32(0).U32(0).U32(0);
    p.U32(uint32_t(Entries.size()));
    for (uint32_t e : Entries)
        p.U32(e);
    return p.B;
}

} // namespace

TEST(MetafilePens, XorMaskXorLeavesOnlyTheMaskedGradient)
{
    // A gradient clip as LibreOffice writes it: strips XORed over the box, the clip shape
    // filled black, the strips XORed again. Turned and scaled so that no edge is on a pixel.
    const uint32_t strips[] = {0x2040C0, 0x3060A0, 0x408080, 0x50A060, 0x60C040};
    TEmfWriter w(100, 100);
    w.Select(0x80000008); // NULL_PEN
    w.Xform(35, 0.93f, 0.21f, -0.21f, 0.93f, 13.3f, 3.7f);
    for (int pass = 0; pass < 3; ++pass) {
        if (pass == 1) {
            w.U32Record(20, 1); // R2_BLACK
            w.CreateBrush(9, 0, 0).Select(9).Ellipse(17, 13, 71, 67);
            continue;
        }
        w.U32Record(20, 7); // R2_XORPEN
        for (int i = 0; i < 5; ++i) {
            w.CreateBrush(uint32_t(i + 1), 0, strips[i]).Select(uint32_t(i + 1));
            const int32_t x = 5 + 15 * i;
            w.Poly(3, {{x, 5}, {x + 15, 5}, {x + 15, 80}, {x, 80}}); // POLYGON
        }
    }
    const TBitmap32 b = RenderMetafile(w.Bytes(), 100, 100);
    std::set<TColor32> allowed{kWhite};
    for (uint32_t s : strips)
        allowed.insert(0xFF000000u | ((s & 0xFF) << 16) | (s & 0xFF00) | (s >> 16));
    int odd = 0, inside = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x) {
            if (!allowed.count(b.Pixel(x, y))) ++odd;
            if (b.Pixel(x, y) != kWhite) ++inside;
        }
    EXPECT_EQ(odd, 0) << "pixels neither the picture nor a strip's colour";
    EXPECT_GT(inside, 1500) << "the clip shape shows the strips";
    EXPECT_EQ(b.Pixel(2, 98), kWhite);
    EXPECT_EQ(b.Pixel(95, 5), kWhite) << "outside the clip the two XORs cancel";
}

TEST(MetafilePens, UserStyledPensDashByTheirEntries)
{
    struct Case
    {
        const char* Name;
        std::initializer_list<uint32_t> Entries;
        int MinRuns, MaxRuns;
    };
    const Case cases[] = {
        {"20 on, 10 off", {20, 10}, 4, 4},
        {"5 on, 5 off", {5, 5}, 10, 10},
        {"no entries: solid", {}, 1, 1},
        {"all zero: solid", {0, 0}, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TEmfWriter w(100, 100);
        w.Record(95, UserStylePen(1, 3, c.Entries)).Select(1).Poly(4, {{0, 50}, {100, 50}});
        const TBitmap32 b = RenderMetafile(w.Bytes(), 100, 100);
        const int runs = DarkRuns(b, 50);
        EXPECT_GE(runs, c.MinRuns);
        EXPECT_LE(runs, c.MaxRuns);
    }
    // The entries are logical units: twice the picture's size, the dashes are twice as long.
    TEmfWriter w(100, 100);
    w.Record(95, UserStylePen(1, 3, {20, 10})).Select(1).Poly(4, {{0, 50}, {100, 50}});
    const TBitmap32 big = RenderMetafile(w.Bytes(), 200, 200);
    int first = 0;
    while (first < 200 && (big.Pixel(first, 100) & 255) < 128)
        ++first;
    EXPECT_NEAR(first, 40, 2);
}

TEST(MetafilePens, AHugeDashedCircleCostsWhatTheTargetShows)
{
    const QByteArray emf = CraftedDashedEllipse();
    auto m = TMetafile::FromBytes(emf);
    TBitmap32 b(850, 850);
    b.Clear(kWhite);
    testutil::THeapPeak heap;
    const auto t0 = std::chrono::steady_clock::now();
    const TPlayStats st = PlayMetafile(*m, b, {0, 0, 850, 850});
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("crafted dashed circle at 850 px: %.3f s, heap peak %.1f MB\n", s,
                double(heap.PeakBytes()) / 1048576.0);
    EXPECT_FALSE(st.BudgetExhausted);
    if (testutil::THeapPeak::Available()) {
        EXPECT_LT(heap.PeakBytes(), int64_t(64) << 20);
    }
    // The arc crossing the picture near x = 400 is still dashed there.
    int runs = 0;
    bool in = false;
    for (int y = 0; y < 850; ++y) {
        bool dark = false;
        for (int x = 380; x < 420; ++x)
            dark = dark || (b.Pixel(x, y) & 255) < 128;
        if (dark && !in) ++runs;
        in = dark;
    }
    EXPECT_GE(runs, 10);
}

// Merging, noise, channel moves, flips and turns, reflection, buffer shifts and the small
// geometry and colour helpers of the bitmap effect routines.
#include "engine/render/dtpBitmapEffects.h"
#include "engine/render/dtpGraphics.h"

#include "support/BitmapTestUtil.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <random>
#include <vector>

using namespace plakora;
using namespace plakora::testutil;

// ---- MergeColor32 ---------------------------------------------------------------------------

TEST(BitmapEffectsMerge, KnownVectors)
{
    // B runs through a transparent, a half and an opaque pixel, because the three shortcuts must
    // hold whatever lies below: an opaque F at full master alpha replaces B, and a master alpha of
    // 0 or an F with alpha 0 leaves B bit for bit.
    const TColor32 opaqueRed = 0xFFFF0000u;
    for (TColor32 b : {0x00000000u, 0x80112233u, 0xFF0000FFu}) {
        EXPECT_EQ(MergeColor32(opaqueRed, b, 255), opaqueRed);
        EXPECT_EQ(MergeColor32(opaqueRed, b, 0), b);
        EXPECT_EQ(MergeColor32(0x00FF0000u, b, 255), b) << "transparent F gives B";
    }
    // Over a fully transparent B, F must come back unchanged, with no rounding loss in alpha or
    // colour.
    EXPECT_EQ(MergeColor32(0x80FF0000u, 0x00000000u, 255), 0x80FF0000u);
    // Ra = 255, g = 257: red (257 * 127) >> 8 = 127 and the blue background likewise.
    EXPECT_EQ(MergeColor32(0x80FF0000u, 0xFF0000FFu, 255), 0xFF7F007Fu);
    // Half red over half blue, worked through the steps by hand: a = 128, Ra = 192, g = 341;
    // blue: Bp = (255 * 128) shr 8 = 127, V = 127 + floor(-127 * 128 / 256) = 63, 341 * 63 shr 8
    // = 83; red: V = 127, 341 * 127 shr 8 = 169.
    EXPECT_EQ(MergeColor32(0x80FF0000u, 0x800000FFu, 255), 0xC0A90053u);
    // Master alpha scales F's alpha: a = 255 * 128 div 255 = 128 over a transparent pixel.
    EXPECT_EQ(MergeColor32(0xFF00FF00u, 0x00FFFFFFu, 128), 0x8000FF00u);
}

// Over every foreground alpha, background alpha and master alpha, with channel extremes: the
// alpha is the "over" alpha within 1 and the colour stays close to a float "over". The integer
// form premultiplies the background with shr 8 and divides by a truncated reciprocal, so its
// colour error grows as the result becomes transparent; the bound follows 1 / Ra.
TEST(BitmapEffectsMerge, CloseToFloatOverEverywhere)
{
    int maxAlphaErr = 0;
    // Holds the largest value of error minus allowed bound, so it starts far below zero and must
    // end at or below zero. The bound itself varies from pixel to pixel, which is why the raw
    // error is not kept.
    double worstColourExcess = -1e9;
    // Foreground alpha starts at 1, since alpha 0 simply returns B and is covered by the known
    // vectors.
    for (int fa = 1; fa < 256; ++fa)
        for (int ba = 0; ba < 256; ++ba)
            for (int m : {255, 200, 77})
                for (int fc : {0, 255, 100})
                    for (int bc : {0, 255, 31}) {
                        // F at full alpha and full master alpha is returned as it is, so there is
                        // no blend to measure here.
                        if (fa == 255 && m == 255) continue;
                        const TColor32 f = Color32(fc, fc, fc, fa);
                        const TColor32 b = Color32(bc, 255 - bc, bc, ba);
                        const TColor32 r = MergeColor32(f, b, m);
                        // The product is cut in integer arithmetic before it becomes a fraction,
                        // as the merge does: fa = 128 with m = 200 gives 25600 / 255 = 100. The
                        // reference then starts from the same alpha, and only the error of the
                        // blend itself is measured.
                        const double a = double(fa * m / 255) / 255.0, bb = ba / 255.0;
                        const double ra = a + bb * (1 - a);
                        maxAlphaErr =
                            std::max(maxAlphaErr, std::abs(int(AlphaComponent(r)) - int(ra * 255)));
                        // Nearly transparent results are left out of the colour check, though
                        // their alpha has already been checked. At the limit of 32 the colour
                        // bound is 3 + 600 / 32 = 21.75 steps; for an opaque result it shrinks to
                        // about 5.4.
                        if (ra * 255 < 32) continue;
                        const double want = (fc * a + bc * bb * (1 - a)) / ra;
                        const double err = std::abs(RedComponent(r) - want);
                        worstColourExcess =
                            std::max(worstColourExcess, err - (3.0 + 600.0 / (ra * 255)));
                    }
    EXPECT_LE(maxAlphaErr, 1);
    EXPECT_LE(worstColourExcess, 0.0);
}

TEST(BitmapEffectsMerge, MergeBitmapUnderNeedsSamePixelCount)
{
    TBitmap32 fg = RandomBitmap(4, 4, 1);
    const auto before = Pixels(fg);
    // 3 x 5 holds 15 pixels against 16 in the foreground, so the call must leave the foreground
    // untouched.
    TBitmap32 small = RandomBitmap(3, 5, 2);
    MergeBitmapUnder(fg, small, 255);
    EXPECT_EQ(Pixels(fg), before);
    // The same count in another shape is merged index by index.
    TBitmap32 other = RandomBitmap(2, 8, 3);
    MergeBitmapUnder(fg, other, 255);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(fg.Bits()[i], MergeColor32(before[i], other.Bits()[i], 255));
    // Both hold zero pixels although their heights differ, so the counts match and the call has
    // nothing to do.
    TBitmap32 empty, empty2(0, 7);
    MergeBitmapUnder(empty, empty2, 255);
}

TEST(BitmapEffectsMerge, MergeBitmapUnderThreadsAgree)
{
    const TBitmap32 fg = RandomBitmap(700, 450, 4);
    const TBitmap32 bg = RandomBitmap(700, 450, 5);
    TBitmap32 one(fg), all(fg);
    {
        // The scope ends with the block, so its setting covers the first merge only. The merge
        // works pixel by pixel, hence the way the work is shared out must not show in a single bit
        // of the result.
        TWorkerScope s(1);
        MergeBitmapUnder(one, bg, 190);
    }
    MergeBitmapUnder(all, bg, 190);
    EXPECT_EQ(Pixels(one), Pixels(all));
    // Comparing the runs with each other would miss an error they share, so the first, one inner
    // and the last pixel are also checked against the single-pixel merge.
    for (int i : {0, 1234, 700 * 450 - 1})
        EXPECT_EQ(one.Bits()[i], MergeColor32(fg.Bits()[i], bg.Bits()[i], 190));
}

TEST(BitmapEffectsMerge, BlendBitmapAtClipsToTarget)
{
    struct Case
    {
        int32_t x, y;
    };
    const TBitmap32 src = RandomBitmap(5, 4, 6);
    // The 5 x 4 source is placed on a 6 x 5 target: wholly inside, cut at the top left, cut at the
    // bottom right, then just outside on the left (its last column falls on x = -1) and on the
    // right. The extreme positions check that adding the source size to the position does not wrap
    // into the target.
    for (Case c : {Case{0, 0}, Case{-2, -1}, Case{3, 2}, Case{-5, 0}, Case{6, 0}, Case{INT_MAX, 0},
                   Case{INT_MIN, INT_MIN}, Case{0, INT_MAX}}) {
        TBitmap32 dst = RandomBitmap(6, 5, 7);
        const auto before = Pixels(dst);
        BlendBitmapAt(src, dst, c.x, c.y, 200);
        for (int32_t y = 0; y < 5; ++y)
            for (int32_t x = 0; x < 6; ++x) {
                // Widened before subtracting, since 5 - INT_MIN does not fit in 32 bits.
                const int64_t sx = int64_t(x) - c.x, sy = int64_t(y) - c.y;
                const TColor32 old = before[y * 6 + x];
                const TColor32 want =
                    (sx >= 0 && sy >= 0 && sx < 5 && sy < 4)
                        ? MergeColor32(src.Pixel(int32_t(sx), int32_t(sy)), old, 200)
                        : old;
                EXPECT_EQ(dst.Pixel(x, y), want) << c.x << "," << c.y << " at " << x << "," << y;
            }
    }
}

// ---- noise ----------------------------------------------------------------------------------

TEST(BitmapEffectsNoise, RandomRange)
{
    TdtpRandom rng(42);
    EXPECT_EQ(rng.Random(0), 0);
    EXPECT_EQ(rng.Random(-5), 0);
    std::vector<int> hits(7, 0);
    // 7000 draws over 7 values average 1000 each with a deviation near 29, so the limit of 700
    // leaves ample room for chance and still catches a skewed generator.
    for (int i = 0; i < 7000; ++i) {
        const int v = rng.Random(7);
        ASSERT_GE(v, 0);
        ASSERT_LT(v, 7);
        ++hits[v];
    }
    for (int h : hits)
        EXPECT_GT(h, 700) << "every value is drawn about equally often";
}

TEST(BitmapEffectsNoise, SkipsTransparentKeepsAlphaAndStaysInRange)
{
    TBitmap32 b(64, 64);
    // Each channel lies at least 40 away from both 0 and 255, so noise of at most 20 is never
    // clamped and the difference measured below is exactly the noise drawn. Every third pixel is
    // transparent; the others run through alphas from 2 to 255.
    for (int i = 0; i < 64 * 64; ++i)
        b.Bits()[i] = (i % 3 == 0) ? 0x00808080u : Color32(128, 100, 150, uint8_t(1 + i % 255));
    const auto before = Pixels(b);
    const int32_t amount = 40;
    for (bool mono : {false, true}) {
        TBitmap32 n(b);
        TdtpRandom rng(7);
        if (mono)
            AddMonoNoise(n, amount, rng);
        else
            AddColorNoise(n, amount, rng);
        bool changed = false;
        for (int i = 0; i < 64 * 64; ++i) {
            const TColor32 o = before[i], v = n.Bits()[i];
            if (AlphaComponent(o) == 0) {
                EXPECT_EQ(v, o);
                continue;
            }
            EXPECT_EQ(AlphaComponent(v), AlphaComponent(o));
            const int dr = RedComponent(v) - RedComponent(o);
            const int dg = GreenComponent(v) - GreenComponent(o);
            const int db = BlueComponent(v) - BlueComponent(o);
            for (int d : {dr, dg, db}) {
                // The noise is Random(amount) - amount / 2, here -20 to 19. The upper limit is
                // written as amount - amount / 2 so that it also holds for odd amounts: 41 would
                // give -20 to 20.
                EXPECT_GE(d, -amount / 2);
                EXPECT_LT(d, amount - amount / 2);
            }
            if (mono) {
                EXPECT_TRUE(dr == dg && dg == db);
            }
            // Without this a routine that did nothing would pass all the checks above.
            changed |= dr != 0;
        }
        EXPECT_TRUE(changed);
    }
}

TEST(BitmapEffectsNoise, SeedRepeatsAndDrawOrderIsRedGreenBlue)
{
    TBitmap32 a(1, 1), b(1, 1);
    a.SetPixel(0, 0, 0xFF808080u);
    b.SetPixel(0, 0, 0xFF808080u);
    TdtpRandom r1(99), r2(99);
    AddColorNoise(a, 100, r1);
    AddColorNoise(b, 100, r2);
    EXPECT_EQ(a.Pixel(0, 0), b.Pixel(0, 0));
    // A third generator with the same seed replays the draws by hand.
    TdtpRandom r3(99);
    // Separate declarators are initialised from left to right, which fixes the order as red,
    // green, blue. Written as arguments of one call, the draws could happen in any order. The
    // results stay within 78 to 177, so no clamping hides a difference.
    const int dr = r3.Random(100) - 50, dg = r3.Random(100) - 50, db = r3.Random(100) - 50;
    EXPECT_EQ(a.Pixel(0, 0), Color32(128 + dr, 128 + dg, 128 + db, 255));
}

TEST(BitmapEffectsNoise, NonPositiveAmountChangesNothing)
{
    // An amount of 1 belongs here too: the only possible draw is 0 and the offset 1 / 2 is 0, so
    // the noise is always zero.
    for (int32_t amount : {0, 1, -1, -1000, INT_MIN}) {
        TBitmap32 b = RandomBitmap(8, 8, 11);
        const auto before = Pixels(b);
        AddColorNoise(b, amount);
        AddMonoNoise(b, amount);
        EXPECT_EQ(Pixels(b), before) << amount;
    }
    TBitmap32 empty;
    AddColorNoise(empty, 10);
}

// ---- channel moves --------------------------------------------------------------------------

TEST(BitmapEffectsChannels, AlphaToRGBAndLumaToAlpha)
{
    TBitmap32 src(3, 1), dst(3, 1);
    src.SetPixel(0, 0, 0x40FFFFFFu);
    src.SetPixel(1, 0, 0xFFFFFFFFu);
    src.SetPixel(2, 0, 0x00FF0000u);
    // The target starts with alpha 0x7F so that the first call can be seen to keep it while
    // replacing the colour.
    dst.Clear(0x7F123456u);
    int changes = 0;
    dst.OnChange = [&] { ++changes; };
    AlphaToRGB(dst, src);
    EXPECT_EQ(dst.Pixel(0, 0), 0x7F404040u);
    EXPECT_EQ(dst.Pixel(1, 0), 0x7FFFFFFFu);
    EXPECT_EQ(dst.Pixel(2, 0), 0x7F000000u);
    LumaToAlpha(dst, src);
    EXPECT_EQ(AlphaComponent(dst.Pixel(1, 0)), 255) << "61 + 174 + 21 = 256";
    // This source pixel has alpha 0, yet its red still counts: the luma is taken from the colour
    // channels alone, 15555 >> 8 = 60.
    EXPECT_EQ(AlphaComponent(dst.Pixel(2, 0)), (61 * 255) >> 8);
    // The second call writes only alpha, so the grey left by the first one must still be there.
    EXPECT_EQ(dst.Pixel(0, 0) & 0xFFFFFFu, 0x404040u);
    // One change notice per call, not one per pixel or row.
    EXPECT_EQ(changes, 2);
    // A smaller target takes only the pixels it has.
    TBitmap32 big = RandomBitmap(10, 10, 3), tiny(2, 2);
    AlphaToRGB(tiny, big);
    LumaToAlpha(tiny, big);
    // Pixels are paired by buffer index, not by position: index 3 is (1, 1) in the 2 x 2 target
    // but (3, 0) in the 10 x 10 source. The blue written by the first call survives the second,
    // which touches alpha only.
    EXPECT_EQ(BlueComponent(tiny.Bits()[3]), AlphaComponent(big.Bits()[3]));
}

TEST(BitmapEffectsChannels, AlphaToGrayscaleIsCombineOfBlackAndWhite)
{
    TBitmap32 b(256, 1);
    // The colours vary with alpha to show that they play no part in the result.
    for (int a = 0; a < 256; ++a)
        b.SetPixel(a, 0, Color32(uint8_t(a * 7), 3, 200, uint8_t(a)));
    AlphaToGrayscale(b);
    for (int a = 0; a < 256; ++a) {
        EXPECT_EQ(b.Pixel(a, 0), CombineColor32(clBlack32, clWhite32, a));
        // The scale runs from white at alpha 0 to black at alpha 255; alpha 64 gives 191.
        EXPECT_EQ(b.Pixel(a, 0), Color32(uint8_t(255 - a), uint8_t(255 - a), uint8_t(255 - a)));
    }
}

TEST(BitmapEffectsChannels, MakeOpaqueInvertAlphaAndUniform)
{
    TBitmap32 b(3, 1);
    b.SetPixel(0, 0, 0x00123456u);
    b.SetPixel(1, 0, 0x01123456u);
    b.SetPixel(2, 0, 0xFF654321u);
    TBitmap32 o(b);
    MakeOpaque(&o);
    // A fully transparent pixel turns opaque white and loses its hidden colour; the others keep
    // their colour and only have alpha raised to 255.
    EXPECT_EQ(Pixels(o), (std::vector<TColor32>{0xFFFFFFFFu, 0xFF123456u, 0xFF654321u}));
    TBitmap32 inv(b);
    InvertAlpha(&inv);
    // Each alpha a becomes 255 - a with the colour kept, also for the transparent pixel, so 0x01
    // turns into 0xFE.
    EXPECT_EQ(Pixels(inv), (std::vector<TColor32>{0xFF123456u, 0xFE123456u, 0x00654321u}));
    MakeOpaque(nullptr);
    InvertAlpha(nullptr);

    // No bitmap and a bitmap without pixels both count as uniform in whatever colour is asked for.
    EXPECT_TRUE(IsBitmapUniform(nullptr, 5));
    TBitmap32 none(0, 10);
    EXPECT_TRUE(IsBitmapUniform(&none, 5));
    for (int32_t h : {1, 2, 5}) {
        TBitmap32 u(4, h);
        u.Clear(0x11223344u);
        EXPECT_TRUE(IsBitmapUniform(&u, 0x11223344u));
        EXPECT_FALSE(IsBitmapUniform(&u, 0x11223345u));
        // One differing pixel at the end of a row must be noticed in the first, the inner and the
        // last row alike, and also when there is only one row.
        for (int32_t y = 0; y < h; ++y) {
            TBitmap32 v(u);
            v.SetPixel(3, y, 0);
            EXPECT_FALSE(IsBitmapUniform(&v, 0x11223344u)) << "row " << y << " of " << h;
        }
    }
}

// ---- flips and turns ------------------------------------------------------------------------

TEST(BitmapEffectsTurns, QuarterTurnsMovePixelsAsDefined)
{
    // Unequal sides make a turn that forgets to swap width and height fail at once.
    const int32_t W = 3, H = 2;
    const TBitmap32 src = RandomBitmap(W, H, 21);
    TBitmap32 l(src), r(src);
    Rotate90Left(l);
    Rotate90Right(r);
    ASSERT_EQ(l.Width(), H);
    ASSERT_EQ(l.Height(), W);
    ASSERT_EQ(r.Width(), H);
    ASSERT_EQ(r.Height(), W);
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x) {
            // A left turn brings the top right pixel (2, 0) to (0, 0); the right turn below brings
            // the top left (0, 0) to (1, 0).
            EXPECT_EQ(l.Pixel(y, W - 1 - x), src.Pixel(x, y));
            EXPECT_EQ(r.Pixel(H - 1 - y, x), src.Pixel(x, y));
        }
    TBitmap32 h(src), v(src);
    FlipHorizontal(h);
    FlipVertical(v);
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x) {
            EXPECT_EQ(h.Pixel(W - 1 - x, y), src.Pixel(x, y));
            EXPECT_EQ(v.Pixel(x, H - 1 - y), src.Pixel(x, y));
        }
}

TEST(BitmapEffectsTurns, Identities)
{
    using Op = void (*)(TBitmap32&);
    struct Case
    {
        const char* name;
        std::vector<Op> ops;
    };
    // Each chain must end where it began. The mixed ones tie the operations to one another: mirror
    // plus flip equals a half turn, and so do two left turns.
    const std::vector<Case> identities = {
        {"4 x left", {Rotate90Left, Rotate90Left, Rotate90Left, Rotate90Left}},
        {"left right", {Rotate90Left, Rotate90Right}},
        {"right left", {Rotate90Right, Rotate90Left}},
        {"2 x 180", {Rotate180, Rotate180}},
        {"180 then mirror and flip", {Rotate180, FlipHorizontal, FlipVertical}},
        {"2 x left then 180", {Rotate90Left, Rotate90Left, Rotate180}},
        {"2 x mirror", {FlipHorizontal, FlipHorizontal}},
        {"2 x flip", {FlipVertical, FlipVertical}},
    };
    // Sizes across the turns' tile size, odd and even, and empty ones.
    for (auto [w, h] : {std::pair{7, 5}, {130, 67}, {1, 9}, {64, 64}}) {
        const TBitmap32 src = RandomBitmap(w, h, 31);
        for (const Case& c : identities) {
            TBitmap32 b(src);
            for (Op op : c.ops)
                op(b);
            // The sizes are compared as well because the flat pixel list does not show the shape:
            // 7 x 5 and 5 x 7 both give 35 values.
            EXPECT_EQ(b.Width(), w) << c.name;
            EXPECT_EQ(b.Height(), h) << c.name;
            EXPECT_EQ(Pixels(b), Pixels(src)) << c.name << " " << w << "x" << h;
        }
    }
}

TEST(BitmapEffectsTurns, EmptyBitmaps)
{
    TBitmap32 e;
    Rotate90Left(e);
    Rotate90Right(e);
    Rotate180(e);
    FlipHorizontal(e);
    FlipVertical(e);
    EXPECT_TRUE(e.Empty());
}

TEST(BitmapEffectsTurns, LargeTurnThreadsAgree)
{
    const TBitmap32 src = RandomBitmap(517, 389, 8);
    TBitmap32 one(src), all(src);
    {
        TWorkerScope s(1);
        Rotate90Right(one);
        FlipHorizontal(one);
    }
    Rotate90Right(all);
    FlipHorizontal(all);
    EXPECT_EQ(Pixels(one), Pixels(all));
}

// ---- reflection -----------------------------------------------------------------------------

TEST(BitmapEffectsReflect, AllOpaqueStepOne)
{
    // Rows 0..3 opaque and distinct; from row 0 each row i lands in row 3 - i with alpha i.
    const std::vector<TColor32> px = {0xFF000001u, 0xFF000002u, 0xFF000003u, 0xFF000004u};
    // Row 1 is overwritten only at i = 2, with the original row 2, although row 2 itself was
    // replaced at i = 1. The result therefore depends on reading the pixels as they were before
    // the call.
    TBitmap32 b = FromPixels(1, 4, px);
    ReflectBitmap(&b, 1, 0);
    EXPECT_EQ(Pixels(b),
              (std::vector<TColor32>{0x03000004u, 0x02000003u, 0x01000002u, 0x00000001u}));
}

TEST(BitmapEffectsReflect, StepStartAndNonOpaquePixels)
{
    const int32_t H = 10;
    TBitmap32 src(2, H);
    for (int32_t y = 0; y < H; ++y) {
        src.SetPixel(0, y, Color32(uint8_t(y), 0, 0, 255));
        src.SetPixel(1, y, Color32(uint8_t(y), 0, 0, 254)); // never copied
    }
    struct Case
    {
        int32_t step, start;
    };
    // Start is a percentage of the height: 30 gives row 3 of 10, while 100 and 150 both give row
    // 10, so nothing is reflected. Negative starts begin at row 0, and steps below 1 act as 1.
    for (Case c : {Case{0, 0}, Case{1, 0}, Case{3, 0}, Case{2, 30}, Case{1, 100}, Case{1, 150},
                   Case{1, -40}, Case{-4, 0}, Case{1, INT_MIN}}) {
        TBitmap32 b(src);
        ReflectBitmap(&b, c.step, c.start);
        const int32_t i0 = std::clamp<int64_t>(std::llround(H / 100.0 * c.start), 0, H);
        const int32_t step = std::max(c.step, 1);
        // Starting from the source covers all that must stay: column 1, whose alpha 254 is not
        // fully opaque, and the rows no reflection reaches.
        std::vector<TColor32> want = Pixels(src);
        int j = 0;
        for (int32_t i = i0; i < H; ++i) {
            want[(H - 1 - i) * 2] = Color32(uint8_t(i), 0, 0, uint8_t(j));
            // Alpha grows after rows whose own number is a multiple of step, not after every step
            // rows from the start. With step 2 and start row 3, rows 3 and 4 both get alpha 0 and
            // row 5 gets 1.
            if (i % step == 0) j = std::min(j + 1, 255);
        }
        EXPECT_EQ(Pixels(b), want) << "step " << c.step << " start " << c.start;
    }
    ReflectBitmap(nullptr, 1, 0);
    TBitmap32 empty;
    ReflectBitmap(&empty, 1, -50);
}

// ---- shifting -------------------------------------------------------------------------------

TEST(BitmapEffectsShift, MovesTheWholeBuffer)
{
    const std::vector<TColor32> px = {1, 2, 3, 4, 5, 6};
    struct Case
    {
        int32_t dx, dy;
        std::vector<TColor32> want;
    };
    // The shift is dy * 3 + dx places in the flat buffer, so (1, -1) moves by -2 and (3, -1) by 0.
    // A shift of 6, the whole length, clears everything, but anything beyond it, such as 7 or -9,
    // leaves the bitmap alone. The extreme pairs need 64-bit arithmetic: 4 * INT_MAX would wrap to
    // -4 in 32 bits and pass for a valid shift.
    const std::vector<Case> cases = {
        {1, 0, {0, 1, 2, 3, 4, 5}},  {-1, 0, {2, 3, 4, 5, 6, 0}}, {0, 1, {0, 0, 0, 1, 2, 3}},
        {1, -1, {3, 4, 5, 6, 0, 0}}, {6, 0, {0, 0, 0, 0, 0, 0}},  {7, 0, {1, 2, 3, 4, 5, 6}},
        {0, -3, {1, 2, 3, 4, 5, 6}}, {3, -1, {1, 2, 3, 4, 5, 6}}, {INT_MAX, INT_MAX, px},
        {INT_MIN, INT_MIN, px},
    };
    for (const Case& c : cases) {
        TBitmap32 b = FromPixels(3, 2, px);
        ShiftBitmap(b, c.dx, c.dy);
        EXPECT_EQ(Pixels(b), c.want) << c.dx << "," << c.dy;
    }
    // The 2 x 2 case: the end of row 0 moves to the start of row 1.
    TBitmap32 b = FromPixels(2, 2, {1, 2, 3, 4});
    ShiftBitmap(b, 1, 0);
    EXPECT_EQ(b.Pixel(0, 1), 2u);
    TBitmap32 empty;
    ShiftBitmap(empty, 1, 1);
}

// ---- geometry and colour helpers ------------------------------------------------------------

TEST(BitmapEffectsHelpers, Distances)
{
    EXPECT_EQ(PointDistanceSqr({1, 2}, {4, 6}), 25);
    EXPECT_EQ(PointDistanceSqr({INT_MIN, 0}, {INT_MAX, 0}), INT_MAX) << "saturates";
    // Each square is 1.6e9 and fits by itself; only their sum of 3.2e9 passes INT_MAX.
    EXPECT_EQ(PointDistanceSqr({0, 0}, {40000, 40000}), INT_MAX) << "the sum saturates too";
    // 46340 is the largest whole number whose square still fits, so this value must come back
    // exact and not saturated.
    EXPECT_EQ(PointDistanceSqr({0, 0}, {46340, 0}), 46340 * 46340);
    struct Case
    {
        TPoint p, a, b;
        double want;
    };
    // The first three points lie beside the segment, before its start and past its end, each at
    // distance 5; the fourth has a segment of zero length, which counts as a point. In the
    // rounding case the unrounded foot would give 0.5 instead of 1. The last result is 2 to the
    // power of 62, so this distance does not saturate as the point distance does.
    for (const Case& c : {Case{{5, 5}, {0, 0}, {10, 0}, 25.0}, Case{{-3, 4}, {0, 0}, {10, 0}, 25.0},
                          Case{{13, 4}, {0, 0}, {10, 0}, 25.0}, Case{{2, 2}, {1, 1}, {1, 1}, 2.0},
                          // t = 0.5 gives (0.5, 0.5), rounded to even (0, 0).
                          Case{{0, 1}, {0, 0}, {1, 1}, 1.0},
                          Case{{0, 0}, {INT_MIN, 0}, {INT_MIN, 0}, 4611686018427387904.0}})
        EXPECT_EQ(PointToSegmentDistanceSqr(c.p, c.a, c.b), c.want);
}

TEST(BitmapEffectsHelpers, VectorCosine)
{
    EXPECT_FLOAT_EQ(VectorCosine({1, 0, 0}, {3, 0, 0}), 1.0f);
    EXPECT_FLOAT_EQ(VectorCosine({1, 0, 0}, {0, 2, 0}), 0.0f);
    EXPECT_FLOAT_EQ(VectorCosine({1, 1, 0}, {-1, -1, 0}), -1.0f);
    // A zero vector has no direction; the answer is defined as 1 instead of a division by zero.
    EXPECT_FLOAT_EQ(VectorCosine({0, 0, 0}, {1, 2, 3}), 1.0f);
    // The true cosine would be about 0.707, but vectors this short are answered with 1 like the
    // zero vector.
    EXPECT_FLOAT_EQ(VectorCosine({1e-21f, 0, 0}, {1e-21f, 1e-21f, 0}), 1.0f);
}

TEST(BitmapEffectsHelpers, ColourHelpers)
{
    EXPECT_EQ(PremultiplyColor32(0x00FFFFFFu), 0u);
    EXPECT_EQ(PremultiplyColor32(0xFF123456u), 0xFF123456u);
    // The products are cut, not rounded: 64 * 128 / 255 gives 32 and 1 * 128 / 255 gives 0.
    EXPECT_EQ(PremultiplyColor32(0x80FF4001u), Color32(255 * 128 / 255, 64 * 128 / 255, 0, 128));
    EXPECT_EQ(ScaleColor32Alpha(0x80102030u, 1.0f), 0x80102030u);
    // Factors above 1 act as 1, so alpha cannot grow or overflow into the other channels.
    EXPECT_EQ(ScaleColor32Alpha(0x80102030u, 7.0f), 0x80102030u);
    // 127.5 is cut to 127, which is 0x7F.
    EXPECT_EQ(ScaleColor32Alpha(0xFF102030u, 0.5f), 0x7F102030u);
    EXPECT_EQ(ScaleColor32Alpha(0xFF102030u, -2.0f), 0x00102030u);
    // NaN gives alpha 0 as negative factors do; it has to be caught before the conversion to an
    // integer, which C++ leaves undefined for NaN.
    EXPECT_EQ(ScaleColor32Alpha(0xFF102030u, std::nanf("")), 0x00102030u);
    // Full lightness either way ends in white or black whatever the hue, and alpha is carried over
    // unchanged.
    EXPECT_EQ(AdjustColor32HSL(0x40336699u, 0, 0, 1.0f), 0x40FFFFFFu);
    EXPECT_EQ(AdjustColor32HSL(0x40336699u, 0, 0, -1.0f), 0x40000000u);
    EXPECT_EQ(AdjustColor32HSL(0x80808080u, 0.3f, 0, 0), 0x80808080u) << "grey has no hue";
    // Saturation stops at zero, so going further down than -1 changes nothing more.
    EXPECT_EQ(AdjustColor32HSL(0xFF336699u, 0, -1.0f, 0) & 0xFFFFFFu,
              AdjustColor32HSL(0xFF336699u, 0, -5.0f, 0) & 0xFFFFFFu);
    const TColor32 grey = AdjustColor32HSL(0xFF336699u, 0, -1.0f, 0);
    EXPECT_TRUE(RedComponent(grey) == GreenComponent(grey) &&
                GreenComponent(grey) == BlueComponent(grey));
}

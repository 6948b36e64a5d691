/*
 * Checks the matrix transforms and the map sampler against results worked out by hand or by a
 * second route through the same code. The transform tests fix the order in which steps combine,
 * the inverse, and the refusal of matrices that cannot be inverted. The sampler tests place small
 * bitmaps through a transform from map to target coordinates and compare target pixels. One of
 * them runs the row-based path against the per-pixel path with the same matrix. Random input comes
 * from fixed seeds, so a failure repeats.
 */
#include "engine/model/dtpError.h"
#include "engine/render/dtpSampler.h"
#include "engine/render/dtpTransform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace plakora;

namespace {

TFloatPoint Map(const TdtpTransform& t, float x, float y)
{
    return t.XFormP(TFloatPoint{x, y});
}

// The same matrix as a transform that reports itself non-linear, so the sampler takes its
// per-pixel path.
class TPerPixelTransform : public TdtpTransform
{
public:
    // The inherited Create would yield a plain TdtpTransform, which reports itself linear and so
    // would bring back the row-based path.
    std::unique_ptr<TdtpGenericTransform> Create() const override
    {
        return std::make_unique<TPerPixelTransform>();
    }
    bool IsLinear() const override { return false; }
};

// Alpha is forced to 255 in each pixel, so a sampled result with less alpha must have taken in
// something from outside the map.
TBitmap32 Opaque(int32_t w, int32_t h, uint32_t seed)
{
    std::mt19937 rng(seed);
    TBitmap32 b(w, h);
    for (int32_t i = 0; i < w * h; ++i)
        b.Bits()[i] = rng() | 0xFF000000u;
    return b;
}

// The rectangle is the whole map in map coordinates; the transform then places it on the target.
// Target, map and transform must be set before SampleRect. They stay set in s afterwards, which
// the last test relies on when it calls SampleSpan directly.
void Sample(TdtpMapSampler& s, TBitmap32& dst, const TBitmap32& src, const TdtpTransform& t)
{
    s.SetDest(&dst);
    s.SetMap(&src);
    s.SetTransform(&t);
    TFloatRect r{0, 0, static_cast<float>(src.Width()), static_cast<float>(src.Height())};
    s.SampleRect(r);
}

} // namespace

TEST(Transform, CompositionOrder)
{
    // Steps apply in the order they are called. Here (1, 0) moves to (11, 0) and then turns to (0,
    // 11); with the calls swapped below, it turns to (0, 1) and then moves to (10, 1).
    TdtpTransform a;
    a.Translate(10, 0);
    a.Rotate(90, 0, 0);
    EXPECT_NEAR(Map(a, 1, 0).X, 0.0f, 1e-5);
    EXPECT_NEAR(Map(a, 1, 0).Y, 11.0f, 1e-5);
    TdtpTransform b;
    b.Rotate(90, 0, 0);
    b.Translate(10, 0);
    EXPECT_NEAR(Map(b, 1, 0).X, 10.0f, 1e-5);
    EXPECT_NEAR(Map(b, 1, 0).Y, 1.0f, 1e-5);
    TdtpTransform c;
    // The centre of a turn must stay put, and (6, 5), one to its right, must end one below it at
    // (5, 6).
    c.Rotate(90, 5, 5);
    EXPECT_NEAR(Map(c, 5, 5).X, 5.0f, 1e-5);
    EXPECT_NEAR(Map(c, 5, 5).Y, 5.0f, 1e-5);
    EXPECT_NEAR(Map(c, 6, 5).X, 5.0f, 1e-5);
    EXPECT_NEAR(Map(c, 6, 5).Y, 6.0f, 1e-5);
    // A positive angle turns +x towards +y.
    TdtpTransform d;
    d.Rotate(30);
    EXPECT_GT(Map(d, 1, 0).Y, 0.0f);
}

TEST(Transform, ComposeMatchesApplyingInTurn)
{
    std::mt19937 rng(1);
    std::uniform_real_distribution<double> u(-3, 3);
    for (int i = 0; i < 200; ++i) {
        // The members run A to F, with A, B taking x, C, D taking y, and E, F as the offset.
        // Mixing up B and C would transpose the matrix.
        const TdtpMatrix m{u(rng), u(rng), u(rng), u(rng), u(rng), u(rng)};
        const TdtpMatrix n{u(rng), u(rng), u(rng), u(rng), u(rng), u(rng)};
        const double x = u(rng), y = u(rng);
        const double mx = m.A * x + m.C * y + m.E, my = m.B * x + m.D * y + m.F;
        const double nx = n.A * mx + n.C * my + n.E, ny = n.B * mx + n.D * my + n.F;
        // The second argument is applied first: ComposeMatrix(n, m) must equal m followed by n, as
        // computed step by step above.
        const TdtpMatrix k = ComposeMatrix(n, m);
        EXPECT_NEAR(k.A * x + k.C * y + k.E, nx, 1e-9);
        EXPECT_NEAR(k.B * x + k.D * y + k.F, ny, 1e-9);
    }
}

TEST(Transform, InverseAndSingular)
{
    TdtpTransform s;
    s.Scale(2, 3);
    s.Invert();
    EXPECT_FLOAT_EQ(Map(s, 2, 3).X, 1.0f);
    EXPECT_FLOAT_EQ(Map(s, 2, 3).Y, 1.0f);
    std::mt19937 rng(2);
    std::uniform_real_distribution<double> u(-100, 100);
    for (int i = 0; i < 100; ++i) {
        TdtpTransform t;
        // The factors fall in 1 to 21 and -21 to -1, so the matrix cannot come near singular, and
        // the negative one covers mirrored maps as well.
        t.Scale(u(rng) / 10 + 11, u(rng) / 10 - 11);
        t.Rotate(u(rng), u(rng), u(rng));
        t.Translate(u(rng), u(rng));
        TdtpTransform inv;
        inv.Assign(t);
        inv.Invert();
        const TdtpMatrix k = ComposeMatrix(inv.Matrix(), t.Matrix());
        EXPECT_NEAR(k.A, 1, 1e-9);
        EXPECT_NEAR(k.B, 0, 1e-9);
        EXPECT_NEAR(k.C, 0, 1e-9);
        EXPECT_NEAR(k.D, 1, 1e-9);
        // The offsets are built from products with centres and shifts of up to 100, so they gather
        // more rounding error than the other members and get a wider tolerance.
        EXPECT_NEAR(k.E, 0, 1e-7);
        EXPECT_NEAR(k.F, 0, 1e-7);
    }
    // A zero matrix with an offset, one whose determinant is 1 * 4 - 2 * 2 = 0, and one with a
    // NaN. The NaN determinant does not compare equal to zero, so a bare test for zero would let
    // it pass.
    for (const TdtpMatrix& m : {TdtpMatrix{0, 0, 0, 0, 1, 2}, TdtpMatrix{1, 2, 2, 4, 0, 0},
                                TdtpMatrix{NAN, 0, 0, 1, 0, 0}}) {
        TdtpTransform t(m);
        EXPECT_THROW(t.Invert(), EDtpError);
        // NaN is unequal to itself, so the matrix holding one cannot be compared and is let
        // through.
        EXPECT_TRUE(std::isnan(m.A) || t.Matrix() == m); // unchanged
    }
    TdtpSampler sampler;
    TdtpTransform flat;
    flat.Scale(0, 1);
    // A transform is refused when it is set, not when sampling starts, and a refused one must not
    // remain in the sampler.
    EXPECT_THROW(sampler.SetTransform(&flat), EDtpError);
    EXPECT_THROW(sampler.SetTransform(nullptr), EDtpError);
    EXPECT_EQ(sampler.Transform(), nullptr);
}

TEST(Transform, AxisHelpersAndAssign)
{
    TdtpTransform t;
    t.Scale(2, 3);
    t.Translate(7, 8);
    EXPECT_DOUBLE_EQ(t.XFormY(4), 20.0);
    EXPECT_DOUBLE_EQ(t.XFormX(4), 15.0);
    // The input goes through Single first.
    EXPECT_DOUBLE_EQ(TdtpTransform().XFormX(0.1), static_cast<double>(0.1f));
    EXPECT_DOUBLE_EQ(TdtpTransform().VerticalScale(2), 2.0);
    TdtpTransform r;
    r.Rotate(90, 0, 0);
    // The result carries a sign and is not a length: a quarter turn sends +y to -x, which gives
    // -2.
    EXPECT_NEAR(r.VerticalScale(2), -2.0, 1e-12);
    TdtpTransform copy;
    copy.Assign(t);
    EXPECT_EQ(copy.Matrix(), t.Matrix());
    TdtpGenericTransform generic;
    copy.Assign(generic); // accepted, nothing copied
    EXPECT_EQ(copy.Matrix(), t.Matrix());
    EXPECT_FALSE(generic.IsLinear());
    EXPECT_TRUE(t.IsLinear());
    EXPECT_THROW(generic.Invert(), EDtpError);
    EXPECT_THROW(generic.XFormP(TFloatPoint{}), EDtpError);
    // Create gives a new object of the same class with the default matrix, not a copy of the
    // scaled and moved t.
    auto made = t.Create();
    EXPECT_NE(dynamic_cast<TdtpTransform*>(made.get()), nullptr);
    EXPECT_EQ(static_cast<TdtpTransform*>(made.get())->Matrix(), TdtpMatrix{});
    TFloatPoint pts[3] = {{0, 0}, {1, 0}, {0, 1}};
    t.XFormPoints(pts, 3);
    EXPECT_EQ(pts[0], (TFloatPoint{7, 8}));
    EXPECT_EQ(pts[1], (TFloatPoint{9, 8}));
    EXPECT_EQ(pts[2], (TFloatPoint{7, 11}));
}

TEST(Sampler, OverSamplingSettings)
{
    TdtpMapSampler s;
    EXPECT_EQ(s.SamplingCount(), 4);
    // Offsets are (i + 0.5) / n - 0.5, which for n = 2 gives -0.25 and 0.25. X changes slowest, so
    // the order of the list matters in this comparison.
    const std::vector<TFloatPoint> want{
        {-0.25f, -0.25f}, {-0.25f, 0.25f}, {0.25f, -0.25f}, {0.25f, 0.25f}};
    EXPECT_EQ(s.SamplingPoints(), want);
    for (int bad : {0, 7, -1}) {
        try {
            s.SetOverSampling(bad);
            FAIL() << bad;
        } catch (const EDtpError& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Illegal oversampling value"));
        }
        // A refused value must leave the earlier setting in force.
        EXPECT_EQ(s.SamplingCount(), 4);
    }
    // Setting the same value again must rebuild the list, not append to it.
    s.SetOverSampling(2);
    EXPECT_EQ(s.SamplingPoints(), want);
    s.SetOverSampling(3);
    EXPECT_EQ(s.SamplingCount(), 9);
    // The index is i * 3 + j, with i for X and j for Y. Entry 8 has i = 2, so X = 2.5 / 3 - 0.5 =
    // 1/3.
    EXPECT_FLOAT_EQ(s.SamplingPoints()[1].Y, 0.0f);      // j = 1, i = 0
    EXPECT_FLOAT_EQ(s.SamplingPoints()[3].X, 0.0f);      // i = 1
    EXPECT_NEAR(s.SamplingPoints()[8].X, 1.0 / 3, 1e-6); // i = 2
    s.SetOverSampling(1);
    // With one sample a pixel the list is empty rather than holding a single zero offset, so code
    // that loops over it must treat this case apart.
    EXPECT_TRUE(s.SamplingPoints().empty());
}

TEST(Sampler, SpreadingRule)
{
    // SpreadTotal writes one entry more than its step count, from 0 up to the total, so 1000 steps
    // need 1001 entries.
    std::vector<int32_t> v(1001);
    TdtpMapSampler::SpreadTotal(256, 3, v.data());
    EXPECT_EQ((std::vector<int32_t>(v.begin(), v.begin() + 4)),
              (std::vector<int32_t>{0, 85, 170, 256}));
    TdtpMapSampler::SpreadTotal(2560, 1000, v.data());
    EXPECT_EQ(v[500], 1280);
    EXPECT_EQ(v[999], 2557);
    EXPECT_EQ(v[1000], 2560);
    TdtpMapSampler::SpreadTotal(-2560, 1000, v.data());
    EXPECT_EQ(v[500], -1280);
    // 999 * 2560 / 1000 is 2557.44, cut towards zero for both signs; rounding down would give
    // -2558 here.
    EXPECT_EQ(v[999], -2557);
    EXPECT_EQ(v[1000], -2560);
    // The running form equals k·|T| div n with the sign of T for any total.
    std::mt19937 rng(8);
    std::uniform_int_distribution<int32_t> total(-3000000, 3000000), steps(1, 1000);
    for (int i = 0; i < 500; ++i) {
        const int32_t t = total(rng), n = steps(rng);
        TdtpMapSampler::SpreadTotal(t, n, v.data());
        for (int32_t k = 0; k < n; ++k) {
            // The product can reach 999 * 3000000, which is more than 32 bits with a sign can
            // hold.
            const int64_t m = int64_t(k) * std::abs(int64_t(t)) / n;
            ASSERT_EQ(v[k], t < 0 ? -m : m) << t << " over " << n << " at " << k;
        }
        ASSERT_EQ(v[n], t);
    }
    // Steps never differ by more than one from T div n.
    TdtpMapSampler::SpreadTotal(1001, 7, v.data());
    for (int k = 1; k <= 7; ++k)
        EXPECT_NEAR(v[k] - v[k - 1], 1001.0 / 7, 1.0);
}

TEST(Sampler, HalfPixelShiftCopiesExactly)
{
    // Pixel centres are X + 0.5, so a transform moving by half a pixel reads every source
    // pixel exactly.
    const TBitmap32 src = Opaque(13, 9, 4);
    TdtpTransform t;
    t.Translate(0.5, 0.5);
    for (int over : {1, 2, 3}) {
        TdtpMapSampler s;
        s.SetOverSampling(over);
        TBitmap32 dst(20, 20);
        Sample(s, dst, src, t);
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x)
                if (over == 1) {
                    // Target pixel x reads map position x + 0.5 - 0.5 = x, so no neighbour is
                    // mixed in and the colours must match bit for bit.
                    ASSERT_EQ(dst.Pixel(x, y), (x < 13 && y < 9) ? src.Pixel(x, y) : 0u)
                        << x << "," << y;
                }
        if (over > 1) {
            // Over-sampled: the average of neighbours; inner pixels stay opaque.
            EXPECT_EQ(AlphaComponent(dst.Pixel(5, 5)), 255);
            EXPECT_EQ(dst.Pixel(15, 15), 0u);
        }
    }
}

TEST(Sampler, LinearSpansMatchPerPixelInverse)
{
    const TBitmap32 src = Opaque(64, 48, 5);
    TdtpTransform lin;
    lin.Scale(1.7, 1.3);
    lin.Rotate(23, 10, 10);
    lin.Translate(15, 3);
    TPerPixelTransform per;
    per.SetMatrix(lin.Matrix());
    for (int over : {1, 2}) {
        TdtpMapSampler a, b;
        a.SetOverSampling(over);
        b.SetOverSampling(over);
        TBitmap32 da(150, 150), db(150, 150);
        Sample(a, da, src, lin);
        Sample(b, db, src, per);
        int big = 0, painted = 0, edge = 0;
        for (int i = 0; i < 150 * 150; ++i) {
            const TColor32 pa = da.Bits()[i], pb = db.Bits()[i];
            painted += pa != 0;
            // The source is opaque, so lower alpha on either side marks a pixel with a sample off
            // the map. These are counted apart, since their colours may differ widely.
            if (AlphaComponent(pa) != 255 || AlphaComponent(pb) != 255) {
                // Near the map's border a sample may fall on either side of it.
                edge += pa != pb;
                continue;
            }
            int worst = 0;
            for (int sh : {0, 8, 16})
                worst = std::max(worst, std::abs(int((pa >> sh) & 0xFF) - int((pb >> sh) & 0xFF)));
            big += worst > 3;
        }
        // The placed map covers about 64 * 48 * 2.21 = 6789 pixels. The bound of 6144 leaves room
        // for the rim and for the corner that falls left of the target.
        EXPECT_GT(painted, 64 * 48 * 2); // scaled by 2.2 in area
        // Spread offsets differ from exact ones by at most a 256th of a pixel, which moves an
        // interpolated channel by a level or two; only reads that cross onto the map's last
        // row or column (read without interpolation) may jump.
        EXPECT_LT(big, painted / 200) << over;
        EXPECT_LT(edge, painted / 20) << over;
    }
}

TEST(Sampler, ClippingOuterColourAndMasterAlpha)
{
    TBitmap32 src(10, 10);
    src.Clear(0xFFFF0000u);
    TBitmap32 dst(30, 30);
    dst.Clear(0xFF0000FFu);
    TdtpMapSampler s;
    s.SetOverSampling(1);
    // Wholly left of and above the target: nothing painted.
    for (auto [tx, ty] : {std::pair{-40.0, 5.0}, std::pair{5.0, -40.0}}) {
        TdtpTransform t;
        t.Translate(tx, ty);
        Sample(s, dst, src, t);
        for (int i = 0; i < 900; ++i)
            ASSERT_EQ(dst.Bits()[i], 0xFF0000FFu);
    }
    // Partly outside: clipped, the inside part painted.
    TdtpTransform part;
    // Pixel 0 reads map x 0.5 + 4.5 = 5, while pixel 5 reads 10, one past the last column. Row 29
    // reads map y 4 and row 24 reads -1, so both edges are tested just outside the map.
    part.Translate(-4.5, 25.5);
    Sample(s, dst, src, part);
    EXPECT_EQ(dst.Pixel(0, 29), 0xFFFF0000u);
    EXPECT_EQ(dst.Pixel(5, 29), 0xFF0000FFu);
    EXPECT_EQ(dst.Pixel(0, 24), 0xFF0000FFu);
    // The source's outer colour fills what lies outside it within the bounding box.
    TBitmap32 src2(4, 4);
    src2.Clear(0xFF00FF00u);
    src2.SetOuterColor(0xFFFFFFFFu);
    TBitmap32 dst2(20, 20);
    TdtpTransform rot;
    rot.Rotate(45, 2, 2);
    rot.Translate(8, 8);
    Sample(s, dst2, src2, rot);
    EXPECT_EQ(dst2.Pixel(10, 10), 0xFF00FF00u);
    // The centre (8.5, 8.5) is 1.5 left of and above the map's centre at (10, 10). Turned back by
    // 45 degrees that is 2.12 to the left, so map x is 2 - 2.12 = -0.12.
    EXPECT_EQ(dst2.Pixel(8, 8), 0xFFFFFFFFu); // a corner of the bounding box, outside the map
    EXPECT_EQ(dst2.Pixel(0, 0), 0u);          // outside the bounding box: untouched
    // Master alpha 128 paints at half strength.
    src.SetMasterAlpha(128);
    TBitmap32 dst3(10, 10);
    dst3.Clear(0xFF0000FFu);
    TdtpTransform half;
    half.Translate(0.5, 0.5);
    Sample(s, dst3, src, half);
    EXPECT_EQ(dst3.Pixel(3, 3), BlendRegEx(0xFFFF0000u, 0xFF0000FFu, 128));
    // The literal value pins the blend itself, which the comparison with BlendRegEx alone would
    // not: red becomes 128 and blue 127.
    EXPECT_EQ(dst3.Pixel(3, 3), 0xFF80007Fu);
    // SampleSpan returns Count pixels and keeps its buffer.
    const TColor32* span = s.SampleSpan(0, 0, 5);
    // Full red although the map's master alpha is still 128: a span holds the map's own colours,
    // and master alpha comes in when SampleRect blends them onto the target.
    EXPECT_EQ(span[0], 0xFFFF0000u);
}

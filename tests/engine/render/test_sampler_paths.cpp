// The map sampler's fast paths (vector interpolation, uniform squares, skipped outer parts,
// blocks on several workers) must give exactly what the plain rule gives: every sample read
// with PixelXS at the 24.8 position spread along the row, then averaged per byte.
#include "engine/render/dtpSampler.h"
#include "engine/render/dtpTransform.h"

#include "platform/core/Rounding.h"
#include "platform/gfx/Blend.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace plakora;

namespace {

// Opaque noise with flat patches (so uniform squares exist next to detail), a transparent
// frame and an alpha ramp.
TBitmap32 Patchy(int32_t w, int32_t h, uint32_t seed)
{
    std::mt19937 rng(seed);
    TBitmap32 b(w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            TColor32 c = rng() | 0xFF000000u;
            if ((x / 9 + y / 7) % 3 == 0) c = 0xFF2060A0u;
            if (x < 3 || y < 2 || x >= w - 3 || y >= h - 2) c = 0x00FFFFFFu;
            if (x % 13 == 5) c = (c & 0x00FFFFFFu) | (TColor32(x * 7 % 256) << 24);
            b.SetPixel(x, y, c);
        }
    b.SetOuterColor(0x00FFFFFFu);
    return b;
}

// The rule itself, written plainly: the row's spread offsets, then every sample read with
// PixelXS and the samples averaged per byte.
class TReference
{
public:
    TReference(const TBitmap32& map, const TdtpTransform& t, int32_t n) : FMap(map), FN(n)
    {
        FInv.Assign(t);
        FInv.Invert();
    }
    void Row(int32_t x0, int32_t y, int32_t count)
    {
        FX0 = x0;
        FY = y;
        FXs.assign(static_cast<size_t>(count), 0);
        FYs.assign(static_cast<size_t>(count), 0);
        if (count < 2) return;
        const float px = float(x0) + 0.5f, py = float(y) + 0.5f;
        const TFloatPoint p0 = FInv.XFormP({px, py});
        const TFloatPoint p1 = FInv.XFormP({px + float(count - 1), py});
        TdtpMapSampler::SpreadTotal(Round((double(p1.X) - p0.X) * 256.0), count - 1, FXs.data());
        TdtpMapSampler::SpreadTotal(Round((double(p1.Y) - p0.Y) * 256.0), count - 1, FYs.data());
    }
    TColor32 Pixel(int32_t i) const
    {
        const float px = float(FX0) + 0.5f, py = float(FY) + 0.5f;
        uint32_t sum[4] = {0, 0, 0, 0};
        for (int32_t a = 0; a < FN; ++a)
            for (int32_t b = 0; b < FN; ++b) {
                const float ox = FN > 1 ? float((a + 0.5) / FN - 0.5) : 0.0f;
                const float oy = FN > 1 ? float((b + 0.5) / FN - 0.5) : 0.0f;
                const TFloatPoint q = FInv.XFormP({px + ox, py + oy});
                const TColor32 c = FMap.PixelXS(Round(double(q.X) * 256.0) + FXs[size_t(i)],
                                                Round(double(q.Y) * 256.0) + FYs[size_t(i)]);
                for (int k = 0; k < 4; ++k)
                    sum[k] += (c >> (8 * k)) & 0xFF;
            }
        TColor32 out = 0;
        for (int k = 0; k < 4; ++k)
            out |= (sum[k] / uint32_t(FN * FN)) << (8 * k);
        return out;
    }

private:
    const TBitmap32& FMap;
    TdtpTransform FInv;
    int32_t FN;
    int32_t FX0 = 0, FY = 0;
    std::vector<int32_t> FXs, FYs;
};

struct TCase
{
    const char* Name;
    double Angle, Scale;
    int32_t Over;
};

const TCase kCases[] = {
    {"straight 1:1", 0, 1.0, 2},      {"turned 1:1", 23, 1.0, 2},
    {"turned, reduced", 61, 0.31, 2}, {"turned, enlarged", 200, 2.7, 2},
    {"single sample", 17, 1.1, 1},    {"three by three", 33, 0.8, 3},
    {"quarter turn", 90, 1.0, 2},     {"translated, single sample", 0, 1.0, 1},
};

TdtpTransform Placement(const TCase& c, const TBitmap32& src)
{
    TdtpTransform t;
    t.Rotate(c.Angle, src.Width() / 2.0, src.Height() / 2.0);
    t.Scale(c.Scale, c.Scale);
    t.Translate(40.3, 35.7);
    return t;
}

} // namespace

TEST(SamplerPaths, SpansEqualThePlainRule)
{
    const TBitmap32 src = Patchy(97, 61, 7);
    for (const TCase& c : kCases) {
        const TdtpTransform t = Placement(c, src);
        TReference ref(src, t, c.Over);
        TdtpMapSampler s;
        s.SetOverSampling(c.Over);
        s.SetMap(&src);
        s.SetTransform(&t);
        // Rows that cross the map, its edges and the space beside it; odd lengths leave a
        // remainder after the groups of four.
        for (int32_t y : {0, 20, 41, 63, 90}) {
            const int32_t x0 = 3, count = 203;
            const TColor32* span = s.SampleSpan(x0, y, count);
            ref.Row(x0, y, count);
            for (int32_t i = 0; i < count; ++i)
                ASSERT_EQ(span[i], ref.Pixel(i))
                    << c.Name << " row " << y << " pixel " << i;
        }
    }
}

// A map placed without scale or turn, one sample a pixel (a cache printed at its own
// resolution): whole, half and other fractional offsets, inside and across a clip rectangle.
// Whole offsets put the samples half way between map pixels, half offsets onto them, and the
// two mixed put them half way along one direction only.
TEST(SamplerPaths, TranslatedMapsEqualThePlainRule)
{
    TBitmap32 src = Patchy(97, 61, 5);
    const TFloatPoint offsets[] = {{40, 35},         {40.5f, 35.5f},   {40.5f, 35},   {40, 35.5f},
                                   {-3.25f, 10.75f}, {12.99f, -0.01f}, {-7.5f, -2.0f}};
    const TRect clips[] = {src.BoundsRect(), {5, 4, 80, 50}, {0, 0, 97, 1}};
    for (const TRect& clip : clips) {
        src.SetClipRect(clip);
        for (const TFloatPoint& o : offsets) {
            TdtpTransform t;
            t.Translate(o.X, o.Y);
            TReference ref(src, t, 1);
            TdtpMapSampler s;
            s.SetOverSampling(1);
            s.SetMap(&src);
            s.SetTransform(&t);
            for (int32_t y = -2; y < 100; y += 3)
                for (int32_t x0 : {-7, 0, 21}) {
                    const int32_t count = 151 - x0;
                    const TColor32* span = s.SampleSpan(x0, y, count);
                    ref.Row(x0, y, count);
                    for (int32_t i = 0; i < count; ++i)
                        ASSERT_EQ(span[i], ref.Pixel(i))
                            << "offset " << o.X << ", " << o.Y << " clip " << clip.Left << ","
                            << clip.Top << " row " << y << " pixel " << x0 + i;
                }
        }
    }
}

TEST(SamplerPaths, RectWithUniformMapEqualsPlainBlending)
{
    const TBitmap32 src = Patchy(230, 170, 11); // large enough to be shared over workers
    TdtpUniformMap uniform;
    uniform.Build(src);
    for (const TCase& c : kCases) {
        for (uint8_t master : {uint8_t(255), uint8_t(140)}) {
            TBitmap32 map = src;
            map.SetMasterAlpha(master);
            const TdtpTransform t = Placement(c, map);
            TReference ref(map, t, c.Over);
            // The expected target: each pixel of the covered box blended with the rule's value.
            TBitmap32 back(420, 380);
            for (int32_t i = 0; i < back.Width() * back.Height(); ++i)
                back.Bits()[i] = 0xFF000000u | uint32_t(i * 2654435761u >> 8);
            TBitmap32 expected = back, plain = back, fast = back;
            TFloatPoint corners[4] = {{0, 0},
                                      {float(map.Width()), 0},
                                      {float(map.Width()), float(map.Height())},
                                      {0, float(map.Height())}};
            t.XFormPoints(corners, 4);
            float l = 1e9f, r = -1e9f, tp = 1e9f, b = -1e9f;
            for (const auto& p : corners) {
                l = std::min(l, p.X), r = std::max(r, p.X);
                tp = std::min(tp, p.Y), b = std::max(b, p.Y);
            }
            const int32_t x0 = std::max(0, int32_t(std::floor(l)));
            const int32_t x1 = std::min(back.Width() - 1, int32_t(std::ceil(r)));
            const int32_t y0 = std::max(0, int32_t(std::floor(tp)));
            const int32_t y1 = std::min(back.Height() - 1, int32_t(std::ceil(b)));
            for (int32_t y = y0; y <= y1; ++y) {
                ref.Row(x0, y, x1 - x0 + 1);
                for (int32_t x = x0; x <= x1; ++x) {
                    const TColor32 v = ref.Pixel(x - x0);
                    TColor32& d = *expected.PixelPtr(x, y);
                    d = master == 255 ? BlendReg(v, d) : BlendRegEx(v, d, master);
                }
            }
            for (TBitmap32* target : {&plain, &fast}) {
                TdtpMapSampler s;
                s.SetOverSampling(c.Over);
                s.SetDest(target);
                s.SetMap(&map);
                if (target == &fast) s.SetUniformMap(&uniform);
                s.SetTransform(&t);
                s.SampleRect({0, 0, float(map.Width()), float(map.Height())});
            }
            int32_t wrongPlain = 0, wrongFast = 0;
            for (int32_t i = 0; i < back.Width() * back.Height(); ++i) {
                wrongPlain += plain.Bits()[i] != expected.Bits()[i];
                wrongFast += fast.Bits()[i] != expected.Bits()[i];
            }
            EXPECT_EQ(wrongPlain, 0) << c.Name << " master " << int(master);
            EXPECT_EQ(wrongFast, 0) << c.Name << " master " << int(master);
        }
    }
}

TEST(SamplerPaths, OpaqueOuterColourIsStillPaintedAndStaleUniformMapsAreIgnored)
{
    // An outer colour with alpha is blended over the whole covered box, so no part of a row may
    // be left out.
    TBitmap32 src(8, 8);
    src.Clear(0xFF00FF00u);
    src.SetOuterColor(0xFFFF0000u);
    TBitmap32 dst(40, 40);
    dst.Clear(0xFF0000FFu);
    TdtpTransform t;
    t.Rotate(45, 4, 4);
    t.Scale(3, 3);
    t.Translate(8, 8);
    TdtpMapSampler s;
    s.SetDest(&dst);
    s.SetMap(&src);
    TdtpUniformMap other;
    TBitmap32 small(3, 3);
    other.Build(small); // another size: must be ignored
    s.SetUniformMap(&other);
    s.SetTransform(&t);
    s.SampleRect({0, 0, 8, 8});
    const TFloatPoint corner = t.XFormP({0, 0});
    EXPECT_EQ(dst.Pixel(int(corner.X) - 6, int(corner.Y) + 3), 0xFFFF0000u)
        << "beside the turned map, inside its box: the outer colour";
    const TFloatPoint mid = t.XFormP({4, 4});
    EXPECT_EQ(dst.Pixel(int(mid.X), int(mid.Y)), 0xFF00FF00u);
}

TEST(SamplerPaths, UniformMapHoldsTheLargestEqualSquare)
{
    std::mt19937 rng(5);
    TBitmap32 b(23, 17);
    for (int32_t y = 0; y < b.Height(); ++y)
        for (int32_t x = 0; x < b.Width(); ++x)
            b.SetPixel(x, y, (rng() % 5 == 0) ? rng() : ((x / 6 + y / 4) % 2 ? 1u : 2u));
    TdtpUniformMap u;
    u.Build(b);
    ASSERT_EQ(u.Width(), 23);
    ASSERT_EQ(u.Height(), 17);
    for (int32_t y = 0; y < b.Height(); ++y)
        for (int32_t x = 0; x < b.Width(); ++x) {
            int32_t side = 1;
            for (;;) {
                const int32_t k = side + 1;
                if (x + k > b.Width() || y + k > b.Height()) break;
                bool same = true;
                for (int32_t j = 0; j < k && same; ++j)
                    for (int32_t i = 0; i < k && same; ++i)
                        same = b.Pixel(x + i, y + j) == b.Pixel(x, y);
                if (!same) break;
                side = k;
            }
            ASSERT_EQ(int(u.Row(y)[x]), side) << x << "," << y;
        }
    // Sides stop at 255; empty and one-pixel bitmaps build without reading outside.
    TBitmap32 flat(300, 260);
    flat.Clear(0xFF123456u);
    u.Build(flat);
    EXPECT_EQ(u.Row(0)[0], 255);
    EXPECT_EQ(u.Row(259)[299], 1);
    TBitmap32 empty;
    u.Build(empty);
    EXPECT_EQ(u.Width(), 0);
    TBitmap32 one(1, 1);
    u.Build(one);
    EXPECT_EQ(u.Row(0)[0], 1);
}

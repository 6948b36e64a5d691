// The polygon rasterizer against exact areas and against Qt's antialiased raster engine.
#include "platform/gfx/PolyRegion.h"
#include "platform/gfx/Polygon32.h"
#include "platform/gfx/WorkerPool.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

using namespace plakora;

namespace {

using Poly = TArrayOfFloatPoint;

// Area of the part of a simple polygon inside the unit pixel (px, py), by clipping the
// polygon against the pixel's four sides (exact for simple polygons).
double PixelArea(const Poly& poly, int px, int py)
{
    std::vector<std::pair<double, double>> pts;
    for (const auto& p : poly)
        pts.emplace_back(p.X, p.Y);
    // Walks the closed contour and keeps each inside point, adding the crossing wherever an edge
    // changes sides. Pushing a before the crossing keeps the points in contour order, which the
    // next clip and the area sum depend on.
    auto clip = [&](auto inside, auto cross) {
        std::vector<std::pair<double, double>> out;
        for (size_t i = 0; i < pts.size(); ++i) {
            auto a = pts[i], b = pts[(i + 1) % pts.size()];
            const bool ia = inside(a), ib = inside(b);
            if (ia) out.push_back(a);
            if (ia != ib) out.push_back(cross(a, b));
        }
        pts.swap(out);
    };
    // The division is sound because clip asks for a crossing only when a and b lie on different
    // sides of x, so their x values differ. Returning x itself, not a computed value, puts the new
    // point exactly on the border.
    auto atX = [](double x) {
        return [x](std::pair<double, double> a, std::pair<double, double> b) {
            const double t = (x - a.first) / (b.first - a.first);
            return std::make_pair(x, a.second + t * (b.second - a.second));
        };
    };
    auto atY = [](double y) {
        return [y](std::pair<double, double> a, std::pair<double, double> b) {
            const double t = (y - a.second) / (b.second - a.second);
            return std::make_pair(a.first + t * (b.first - a.first), y);
        };
    };
    const double l = px, r = px + 1.0, t = py, b = py + 1.0;
    clip([&](auto p) { return p.first >= l; }, atX(l));
    if (!pts.empty()) clip([&](auto p) { return p.first <= r; }, atX(r));
    if (!pts.empty()) clip([&](auto p) { return p.second >= t; }, atY(t));
    if (!pts.empty()) clip([&](auto p) { return p.second <= b; }, atY(b));
    // The shoelace sum gives twice the signed area, so the absolute value makes orientation
    // irrelevant. A concave polygon can leave edges running back and forth along the pixel's side
    // after clipping; their contributions cancel. A fully covered pixel sums to 2 in size and
    // yields 1.
    double a = 0.0;
    for (size_t i = 0; i < pts.size(); ++i) {
        auto p = pts[i], q = pts[(i + 1) % pts.size()];
        a += p.first * q.second - q.first * p.second;
    }
    return std::fabs(0.5 * a);
}

// Builds a new polygon and a new map for each call, so no fill mode or coverage carries over from
// one check to the next.
TByteMap Coverage(const TArrayOfArrayOfFloatPoint& contours, TPolyFillMode mode, int w, int h,
                  bool aa = true)
{
    TPolygon32 p;
    p.SetPoints(contours);
    p.SetFillMode(mode);
    p.SetAntialiased(aa);
    TByteMap m(w, h);
    p.RasterizeToByteMap(m);
    return m;
}

// Dividing by 255 turns coverage into an area in pixels: a fully covered 10 by 10 block gives 100.
double Sum(const TByteMap& m)
{
    double s = 0.0;
    for (int y = 0; y < m.Height(); ++y)
        for (int x = 0; x < m.Width(); ++x)
            s += m.Value(x, y);
    return s / 255.0;
}

// Joins every step-th of the evenly spaced points on a circle; 5 points with step 2 are visited as
// 0, 2, 4, 1, 3. The step must share no factor with the number of points, otherwise the path
// repeats some vertices and misses others. The phase turns the figure off the pixel axes.
Poly Star(double cx, double cy, double r, int points, int step, double phase = 0.1)
{
    Poly p;
    for (int i = 0; i < points; ++i) {
        const double a = phase + 2.0 * std::numbers::pi * (i * step % points) / points;
        p.push_back(TFloatPoint{static_cast<float>(cx + r * std::cos(a)),
                                static_cast<float>(cy + r * std::sin(a))});
    }
    return p;
}

QImage QtCoverage(const TArrayOfArrayOfFloatPoint& contours, TPolyFillMode mode, int w, int h)
{
    // Alpha8 stores one byte per pixel, so a scan line can be read directly as coverage. A new
    // QImage has uninitialised pixels, hence the fill with 0 before painting.
    QImage img(w, h, QImage::Format_Alpha8);
    img.fill(0);
    QPainterPath path;
    path.setFillRule(mode == pfAlternate ? Qt::OddEvenFill : Qt::WindingFill);
    for (const auto& c : contours) {
        if (c.empty()) continue;
        path.moveTo(c[0].X, c[0].Y);
        for (size_t i = 1; i < c.size(); ++i)
            path.lineTo(c[i].X, c[i].Y);
        path.closeSubpath();
    }
    QPainter painter(&img);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(path, Qt::black);
    return img;
}

} // namespace

TEST(Polygon32, ExactAreaPerPixelForSimplePolygons)
{
    std::mt19937 rng(5);
    // The margin of one pixel keeps the random triangles wholly inside the 40 by 40 map.
    std::uniform_real_distribution<float> u(1.0f, 39.0f);
    std::vector<Poly> polys = {
        {{2.25f, 3.5f}, {17.75f, 3.5f}, {17.75f, 11.125f}, {2.25f, 11.125f}}, // rectangle
        {{5.3f, 2.1f}, {30.7f, 9.9f}, {12.2f, 35.6f}},                        // triangle
        {{0.0f, 0.0f}, {40.0f, 0.5f}, {1.0f, 1.0f}},                          // thin wedge
        {{10.5f, 5.0f}, {10.6f, 5.0f}, {10.6f, 30.0f}, {10.5f, 30.0f}},       // sliver 0.1 px
        {{3, 3}, {30, 3}, {30, 30}, {20, 30}, {20, 10}, {10, 10}, {10, 30}, {3, 30}}, // concave
    };
    // Triangles cannot cross themselves, which PixelArea needs for an exact answer.
    for (int i = 0; i < 20; ++i) // random triangles
        polys.push_back({{u(rng), u(rng)}, {u(rng), u(rng)}, {u(rng), u(rng)}});
    // A simple polygon winds around its inside exactly once in either direction, so both rules
    // must produce the same areas.
    for (const Poly& poly : polys)
        for (TPolyFillMode mode : {pfAlternate, pfWinding}) {
            const TByteMap m = Coverage({poly}, mode, 40, 40);
            int worst = 0;
            for (int y = 0; y < 40; ++y)
                for (int x = 0; x < 40; ++x) {
                    // The worst pixel is collected and checked once per polygon and mode. One
                    // level of 255 is allowed for rounding.
                    const int want = static_cast<int>(std::lround(PixelArea(poly, x, y) * 255.0));
                    worst = std::max(worst, std::abs(want - m.Value(x, y)));
                }
            EXPECT_LE(worst, 1) << "polygon starting " << poly[0].X << "," << poly[0].Y;
        }
}

TEST(Polygon32, SliverCoverageAndOrientationDoNotMatter)
{
    // The sliver is 0.1 wide and lies wholly in column 10, so each row should hold 0.1 * 255 =
    // 25.5 there and exactly 0 in the columns beside it.
    const Poly sliver{{10.45f, 0.0f}, {10.55f, 0.0f}, {10.55f, 20.0f}, {10.45f, 20.0f}};
    Poly reversed(sliver.rbegin(), sliver.rend());
    for (const Poly& p : {sliver, reversed}) {
        const TByteMap m = Coverage({p}, pfWinding, 20, 20);
        for (int y = 0; y < 20; ++y) {
            EXPECT_NEAR(m.Value(10, y), 25.5, 1.0);
            EXPECT_EQ(m.Value(9, y), 0);
            EXPECT_EQ(m.Value(11, y), 0);
        }
    }
}

TEST(Polygon32, SelfIntersectingStarUnderBothRules)
{
    // A pentagram: its centre pentagon is wound twice, so even-odd leaves it empty.
    const Poly star = Star(50, 50, 40, 5, 2);
    const double r = 40.0;
    // Areas of the regular pentagram (outer radius r): the inner pentagon has circumradius
    // r * cos(72°) / cos(36°); the star (non-zero) is the pentagon plus five triangles.
    const double ri = r * std::cos(2 * std::numbers::pi / 5) / std::cos(std::numbers::pi / 5);
    const double pentagon = 2.5 * ri * ri * std::sin(2 * std::numbers::pi / 5);
    const double tip =
        0.5 * (2 * ri * std::sin(std::numbers::pi / 5)) * (r - ri * std::cos(std::numbers::pi / 5));
    // With r = 40 the inner circumradius is about 15.28, the pentagon about 555 and the five tips
    // together about 1241. The winding rule should therefore fill about 1796 pixels and even-odd
    // about 1241.
    const double nonZero = pentagon + 5 * tip;
    const double evenOdd = 5 * tip;
    EXPECT_NEAR(Sum(Coverage({star}, pfWinding, 100, 100)), nonZero, 1.0);
    // Pixels where edges of different windings cross are approximated: about ten here.
    EXPECT_NEAR(Sum(Coverage({star}, pfAlternate, 100, 100)), evenOdd, 1.0);
    const TByteMap eo = Coverage({star}, pfAlternate, 100, 100);
    const TByteMap nz = Coverage({star}, pfWinding, 100, 100);
    // The pentagon reaches more than 12 pixels from the centre in every direction, so this pixel
    // lies wholly inside it and must be exactly empty or full.
    EXPECT_EQ(eo.Value(50, 50), 0);
    EXPECT_EQ(nz.Value(50, 50), 255);
}

TEST(Polygon32, ContoursAndHoles)
{
    // The outer square has area 16 * 16 = 256 and the inner 8 * 8 = 64. Even-odd cuts the hole
    // whatever its orientation. Under the winding rule the same orientation adds up to 2 and stays
    // filled, while the reversed one cancels to 0 and leaves a hole.
    const Poly outer{{2, 2}, {18, 2}, {18, 18}, {2, 18}};
    const Poly innerSame{{6, 6}, {14, 6}, {14, 14}, {6, 14}};
    const Poly innerReversed(innerSame.rbegin(), innerSame.rend());
    EXPECT_NEAR(Sum(Coverage({outer, innerSame}, pfAlternate, 20, 20)), 256 - 64, 0.01);
    EXPECT_NEAR(Sum(Coverage({outer, innerReversed}, pfAlternate, 20, 20)), 256 - 64, 0.01);
    EXPECT_NEAR(Sum(Coverage({outer, innerSame}, pfWinding, 20, 20)), 256, 0.01);
    EXPECT_NEAR(Sum(Coverage({outer, innerReversed}, pfWinding, 20, 20)), 256 - 64, 0.01);
    // Two separate contours.
    const Poly far{{30, 30}, {35, 30}, {35, 35}};
    EXPECT_NEAR(Sum(Coverage({outer, far}, pfWinding, 40, 40)), 256 + 12.5, 0.05);
}

TEST(Polygon32, ClipGivesTheSamePixelsAsAnUnclippedFill)
{
    std::mt19937 rng(9);
    // Coordinates run from -30 to 90, so the shift by 40 used for the reference puts them at 10 to
    // 130, inside the 160 by 160 map. The reference is thus never cut by a border.
    std::uniform_real_distribution<float> u(-30.0f, 90.0f);
    for (int n = 0; n < 20; ++n) {
        Poly p;
        for (int i = 0; i < 7; ++i)
            p.push_back({u(rng), u(rng)});
        for (TPolyFillMode mode : {pfAlternate, pfWinding}) {
            // Reference: a large map with the polygon moved inside it.
            TPolygon32 poly;
            poly.SetPoints({p});
            poly.SetFillMode(mode);
            TByteMap full(160, 160);
            poly.RasterizeToByteMap(full, 40.0f, 40.0f);
            const TRect clip{5, 7, 47, 33};
            TByteMap got(60, 60);
            // The callback receives a row, its first column, a count and that many coverage bytes.
            // A failed ASSERT here leaves only the lambda, not the test, so later spans are still
            // delivered.
            poly.Rasterize(clip, [&](int32_t y, int32_t x, int32_t count, const uint8_t* cov) {
                ASSERT_GE(x, clip.Left);
                ASSERT_LE(x + count, clip.Right);
                ASSERT_GE(y, clip.Top);
                ASSERT_LT(y, clip.Bottom);
                std::copy(cov, cov + count, got.ScanLine(y) + x);
            });
            for (int y = 0; y < 60; ++y)
                for (int x = 0; x < 60; ++x) {
                    // The clip rectangle is in the polygon's own coordinates while the reference
                    // is shifted: pixel (5, 7) is compared with (45, 47). Outside the clip the map
                    // must still hold 0.
                    const int want = clip.Contains(x, y) ? full.Value(x + 40, y + 40) : 0;
                    ASSERT_NEAR(got.Value(x, y), want, 1) << n << " at " << x << "," << y;
                }
        }
    }
}

TEST(Polygon32, AgreesWithQtRasterEngine)
{
    std::mt19937 rng(21);
    std::uniform_real_distribution<float> u(0.0f, 64.0f);
    std::uniform_int_distribution<int> count(3, 12);
    double totalDiff = 0.0;
    long pixels = 0;
    for (int n = 0; n < 60; ++n) {
        // Every third shape gets two contours, so overlaps between contours are compared as well
        // as self-crossings.
        TArrayOfArrayOfFloatPoint contours(n % 3 == 0 ? 2 : 1);
        for (auto& c : contours) {
            const int k = count(rng);
            for (int i = 0; i < k; ++i)
                c.push_back({u(rng), u(rng)});
        }
        for (TPolyFillMode mode : {pfAlternate, pfWinding}) {
            const TByteMap ours = Coverage(contours, mode, 64, 64);
            const QImage qt = QtCoverage(contours, mode, 64, 64);
            int big = 0;
            for (int y = 0; y < 64; ++y)
                for (int x = 0; x < 64; ++x) {
                    // The signed int casts are needed for a proper difference of two bytes. The
                    // sum of all differences feeds the mean check at the end, while single large
                    // ones are counted per shape.
                    const int d = std::abs(int(ours.Value(x, y)) - int(qt.constScanLine(y)[x]));
                    totalDiff += d;
                    ++pixels;
                    if (d > 24) ++big;
                }
            // Only pixels where edges of different windings cross may differ much.
            EXPECT_LE(big, 8) << "polygon " << n << " mode " << int(mode);
        }
    }
    // The mean over all shapes, modes and pixels must stay below one level of 255, which catches a
    // small systematic shift that the limit on large differences would let through.
    EXPECT_LT(totalDiff / pixels, 1.0);
}

TEST(Polygon32, AliasedFillUsesPixelCentres)
{
    // The span 0.4 to 2.6 holds the centres 0.5, 1.5 and 2.5, so three by three pixels are set.
    // The span 0.6 to 2.4 of the second square holds only 1.5, so a single pixel is set.
    const TByteMap a = Coverage({{{0.4f, 0.4f}, {2.6f, 0.4f}, {2.6f, 2.6f}, {0.4f, 2.6f}}},
                                pfWinding, 4, 4, false);
    const TByteMap b = Coverage({{{0.6f, 0.6f}, {2.4f, 0.6f}, {2.4f, 2.4f}, {0.6f, 2.4f}}},
                                pfWinding, 4, 4, false);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            EXPECT_EQ(a.Value(x, y), (x < 3 && y < 3) ? 255 : 0) << x << "," << y;
            EXPECT_EQ(b.Value(x, y), (x >= 1 && x < 2 && y >= 1 && y < 2) ? 255 : 0);
        }
    const Poly star = Star(20, 20, 18, 5, 2);
    const TByteMap eo = Coverage({star}, pfAlternate, 40, 40, false);
    const TByteMap nz = Coverage({star}, pfWinding, 40, 40, false);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) {
            // The fill is compared with the point tests at the same pixel centre: PtInPolygon
            // follows the even-odd rule, and a non-zero WindingNumber stands for the winding rule.
            const float cx = x + 0.5f, cy = y + 0.5f;
            EXPECT_EQ(eo.Value(x, y) != 0, PtInPolygon(star.data(), 5, cx, cy));
            EXPECT_EQ(nz.Value(x, y) != 0, WindingNumber(star.data(), 5, cx, cy) != 0);
        }
}

TEST(Polygon32, DrawFillBlendsColourByCoverage)
{
    const Poly tri{{1.3f, 0.7f}, {14.2f, 3.3f}, {4.1f, 12.9f}};
    // A triangle fills alike under both rules, so the fill mode chosen here need not match that of
    // the polygon drawn below.
    const TByteMap cov = Coverage({tri}, pfAlternate, 16, 16);
    for (TCombineMode mode : {cmBlend, cmMerge}) {
        TBitmap32 b(16, 16);
        // The ground has to be translucent: over an opaque one the merge and blend formulas give
        // the same pixel, and a mix-up of the modes would not show.
        b.Clear(0x800000FFu);
        b.SetCombineMode(mode);
        TPolygon32 p;
        p.SetPoints({tri});
        const TColor32 colour = 0xC0FF8000u;
        p.DrawFill(b, colour);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                // Coverage scales the colour's alpha with rounding before the pixel is combined:
                // coverage 128 with alpha 0xC0 gives 24576 / 255 = 96.4, so 96.
                const TColor32 f = SetAlpha(colour, uint8_t(Div255(cov.Value(x, y) * 0xC0u)));
                const TColor32 want =
                    mode == cmMerge ? MergeReg(f, 0x800000FFu) : BlendReg(f, 0x800000FFu);
                ASSERT_EQ(b.Pixel(x, y), want) << x << "," << y;
            }
    }
    // Through a callback, and outside the bitmap's clip rectangle nothing is touched.
    TBitmap32 b(16, 16);
    b.SetClipRect(TRect{0, 0, 8, 16});
    TPolygon32 p;
    p.SetPoints({tri});
    int calls = 0;
    // The pointer refers to the span's first pixel, so dst[i] is column x + i. Storing the raw
    // coverage lets the pixel be compared directly with the map.
    p.DrawFill(b, [&](TColor32* dst, int32_t x, int32_t, int32_t len, const uint8_t* c) {
        ++calls;
        EXPECT_LE(x + len, 8);
        for (int32_t i = 0; i < len; ++i)
            dst[i] = c[i];
    });
    EXPECT_GT(calls, 0);
    EXPECT_EQ(b.Pixel(6, 3), cov.Value(6, 3));
    // Column 9 of this row is inside the triangle but right of the clip, so a fill that ignored
    // the clip would leave a non-zero value here.
    EXPECT_EQ(b.Pixel(9, 3), 0u);
}

// Large fills share their rows over the worker pool; the pixels must be those of one thread
// going through the rows in order, for both fill rules, clipped fills and holes.
TEST(Polygon32, LargeFillsOnThePoolEqualTheSerialFill)
{
    Poly ellipse;
    for (int i = 0; i < 96; ++i) {
        const double a = i * 2 * std::numbers::pi / 96;
        ellipse.push_back(
            TFloatPoint{float(300 + 280 * std::cos(a)), float(260 + 250 * std::sin(a))});
    }
    const Poly hole{{200.5f, 200.25f}, {200.5f, 330.75f}, {410.3f, 330.75f}, {410.3f, 200.25f}};
    // The 97-point star crosses itself many times in each row, which puts many edges into play.
    // The last star has its centre 380 rows below the bitmap, so only its upper part can show.
    const struct
    {
        TArrayOfArrayOfFloatPoint Contours;
        TPolyFillMode Mode;
        TRect Clip;
    } cases[] = {
        {{Star(300, 260, 250, 97, 37)}, pfAlternate, {0, 0, 600, 520}},
        {{Star(300, 260, 250, 97, 37)}, pfWinding, {0, 0, 600, 520}},
        {{ellipse, hole}, pfAlternate, {0, 0, 600, 520}},
        {{ellipse}, pfWinding, {37, 61, 451, 397}},                  // clipped on all four sides
        {{Star(300, 900, 700, 11, 4)}, pfWinding, {0, 0, 600, 520}}, // mostly outside
    };
    for (const auto& c : cases) {
        TPolygon32 p;
        p.SetPoints(c.Contours);
        p.SetFillMode(c.Mode);
        // Both bitmaps start from the same opaque ground. The pooled one takes its clip from
        // SetClipRect, the serial one as an argument to RasterizePolygons.
        TBitmap32 pooled(600, 520), serial(600, 520);
        pooled.Clear(0xFF204060u);
        serial.Clear(0xFF204060u);
        pooled.SetClipRect(c.Clip);
        const TColor32 colour = 0xB0F08010u;
        p.DrawFill(pooled, colour);
        // Starting at -1 lets row 0 pass the strict comparison, which also fails if a row is
        // delivered twice.
        int lastRow = -1;
        RasterizePolygons(c.Contours, c.Mode, true, c.Clip,
                          [&](int32_t y, int32_t x, int32_t n, const uint8_t* cov) {
                              EXPECT_GT(y, lastRow); // one thread: rows in order, once each
                              lastRow = y;
                              BlendCoverageSpan(serial.PixelPtr(x, y), cov, n, colour, cmBlend);
                          });
        int differing = 0;
        for (int y = 0; y < 520; ++y)
            for (int x = 0; x < 600; ++x)
                differing += pooled.Pixel(x, y) != serial.Pixel(x, y);
        EXPECT_EQ(differing, 0);
        // Shows that the serial fill really delivered rows; otherwise two untouched bitmaps would
        // count as equal.
        EXPECT_GT(lastRow, 0);
    }
}

TEST(Polygon32, QueuedFillsEqualImmediateFillsInTheirOrder)
{
    // Overlapping fills of both rules and combine modes, some clipped, with direct writes in
    // between: a bitmap that queues them must end with the very pixels of one that draws at
    // once, whatever the row groups of the queue.
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> u(-40.0f, 640.0f);
    std::vector<TPolygon32> polys;
    // The shapes have 3 to 11 vertices, and every fifth one gains a star as a second contour.
    // Coordinates reach past the bitmap on all sides, so clipping at its borders takes part.
    for (int n = 0; n < 24; ++n) {
        Poly p;
        for (int i = 0; i < 3 + n % 9; ++i)
            p.push_back({u(rng), u(rng) * 0.9f});
        polys.emplace_back();
        polys.back().SetPoints(n % 5 == 0 ? TArrayOfArrayOfFloatPoint{p, Star(300, 260, 120, 60, 7)}
                                          : TArrayOfArrayOfFloatPoint{p});
        polys.back().SetFillMode(n % 2 ? pfWinding : pfAlternate);
    }
    // Performs the same calls in both ways of drawing. SetSize comes first so that a reused bitmap
    // starts from the same ground, which is translucent to keep merge and blend apart.
    auto paint = [&](TBitmap32& b, bool queued) {
        b.SetSize(600, 523, 0x80204060u);
        if (queued) b.BeginDeferred();
        for (size_t i = 0; i < polys.size(); ++i) {
            // Mode and clip change between the calls, so a queued fill must draw with the settings
            // of its own call, not with those in force when the queue runs.
            b.SetCombineMode(i % 3 == 0 ? cmMerge : cmBlend);
            if (i % 4 == 1)
                b.SetClipRect({37, 61, 451, 397});
            else
                b.ResetClipRect();
            // Alpha cycles through 0, 0x40, 0x80 and 0xC0, and the colour falls with i: for i = 1
            // the result is 0x40F5F4F3. The largest subtraction, at i = 23, still fits into the
            // lower 24 bits, so it never borrows from alpha.
            polys[i].DrawFill(b, 0x40000000u * (i % 4) + 0x00FFFFFFu - 0x0A0B0C * i);
            if (i == 10) b.FillRect(100, 100, 300, 140, 0xFF00FF00u); // runs the queue first
        }
        if (queued) {
            // The direct write at i = 10 runs the queue but must not end deferral, so the bitmap
            // still reports it here.
            EXPECT_TRUE(b.Deferring());
            b.EndDeferred();
        }
        EXPECT_FALSE(b.Deferring());
    };
    TBitmap32 now, later;
    paint(now, false);
    for (int32_t workers : {1, 3, 0}) {
        SCOPED_TRACE(workers);
        // The limit belongs to the global pool, so it is set back to 0 right after painting and
        // does not carry over into later tests.
        TWorkerPool::Global().SetWorkerLimit(workers);
        paint(later, true);
        TWorkerPool::Global().SetWorkerLimit(0);
        int differing = 0;
        for (int y = 0; y < now.Height(); ++y)
            for (int x = 0; x < now.Width(); ++x)
                differing += now.Pixel(x, y) != later.Pixel(x, y);
        EXPECT_EQ(differing, 0);
    }

    // Steps taken out of one bitmap's queue draw the same into another.
    TBitmap32 layer(600, 523), copy(600, 523);
    // A fill made while deferring is held as a step that takes a target bitmap and a half-open row
    // range. Taking the steps ends deferral without drawing, which the blank pixel in the layer
    // confirms.
    layer.BeginDeferred();
    polys[3].DrawFill(layer, 0xFF3366CCu);
    auto steps = layer.TakeDeferred();
    EXPECT_FALSE(layer.Deferring());
    // This has to be an ASSERT, since steps[0] is called below.
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(layer.Pixel(300, 300), 0u) << "taken, not run";
    // The bands are 0 to 100, 100 to 200 and so on up to 500 to 523. Drawn one after another they
    // must add up to the single direct fill, without gaps or doubled rows at the seams.
    for (int32_t top = 0; top < 523; top += 100)
        steps[0](copy, top, std::min(523, top + 100));
    TBitmap32 direct(600, 523);
    polys[3].DrawFill(direct, 0xFF3366CCu);
    int differing = 0;
    for (int y = 0; y < 523; ++y)
        for (int x = 0; x < 600; ++x)
            differing += copy.Pixel(x, y) != direct.Pixel(x, y);
    EXPECT_EQ(differing, 0);
}

TEST(Polygon32, StrokeOutlineAreas)
{
    TPolygon32 line;
    line.SetClosed(false);
    line.SetPoints({{{10.0f, 10.5f}, {30.0f, 10.5f}}});
    TByteMap m(40, 40);
    line.StrokeOutline(2.0f).RasterizeToByteMap(m);
    // Half-covered pixels round 127.5 up, so sums carry up to 0.5/255 per edge pixel.
    EXPECT_NEAR(Sum(m), 40.0, 0.1);
    EXPECT_EQ(m.Value(15, 10), 255);
    EXPECT_NEAR(m.Value(15, 9), 128, 1);
    EXPECT_NEAR(m.Value(15, 11), 128, 1);
    m.Clear();
    line.StrokeOutline(2.0f, jsMiter, esSquare).RasterizeToByteMap(m);
    EXPECT_NEAR(Sum(m), 44.0, 0.1);
    m.Clear();
    line.StrokeOutline(2.0f, jsMiter, esRound).RasterizeToByteMap(m);
    EXPECT_NEAR(Sum(m), 40.0 + std::numbers::pi, 0.1);

    TPolygon32 square;
    square.SetPoints({{{10, 10}, {30, 10}, {30, 30}, {10, 30}}});
    struct Row
    {
        TJoinStyle Join;
        double Area;
        int Corner; // coverage of pixel (9, 9), the outer corner
    };
    // The mitred ring is 484 - 324 = 160. A bevel cuts a triangle of 0.5 from each outer corner,
    // leaving 158; a round join leaves a quarter disc of pi / 4 there, about 159.1 in all. Pixel
    // (9, 9) is exactly that corner, so it holds 255, 128 or about 0.785 * 255 = 200.
    const Row rows[] = {{jsMiter, 22.0 * 22 - 18.0 * 18, 255},
                        {jsBevel, 22.0 * 22 - 18.0 * 18 - 4 * 0.5, 128},
                        {jsRound, 22.0 * 22 - 18.0 * 18 - 4 * (1 - std::numbers::pi / 4), 200}};
    for (const Row& r : rows) {
        m.Clear();
        square.StrokeOutline(2.0f, r.Join).RasterizeToByteMap(m);
        EXPECT_NEAR(Sum(m), r.Area, 0.2) << int(r.Join);
        EXPECT_NEAR(m.Value(9, 9), r.Corner, 12) << int(r.Join);
        EXPECT_EQ(m.Value(20, 20), 0);
        EXPECT_EQ(m.Value(20, 10), 255);
    }
    // The edge drawing of a bitmap uses the same stroke.
    TBitmap32 b(40, 40);
    square.DrawEdge(b, 0xFF000000u, 2.0f);
    EXPECT_EQ(b.Pixel(20, 10), 0xFF000000u);
    EXPECT_EQ(b.Pixel(20, 20), 0u);
}

TEST(Polygon32, GrowAndShrinkEitherOrientation)
{
    const Poly sq{{10, 10}, {20, 10}, {20, 20}, {10, 20}};
    const Poly rev(sq.rbegin(), sq.rend());
    // A positive amount must move the edges outwards whichever way the contour runs: the side of
    // 10 becomes 14, area 196, or 6, area 36, when shrunk by 2.
    for (const Poly& p : {sq, rev}) {
        TPolygon32 poly;
        poly.SetPoints({p});
        TByteMap m(40, 40);
        poly.Grow(2.0f).RasterizeToByteMap(m);
        EXPECT_NEAR(Sum(m), 196.0, 0.05);
        m.Clear();
        poly.Grow(-2.0f).RasterizeToByteMap(m);
        EXPECT_NEAR(Sum(m), 36.0, 0.05);
        const TFloatRect r = poly.Grow(1.5f).GetBoundsRect();
        EXPECT_FLOAT_EQ(r.Left, 8.5f);
        EXPECT_FLOAT_EQ(r.Bottom, 21.5f);
    }
    // A sharp spike is bevelled by the mitre limit instead of reaching far out.
    TPolygon32 spike;
    // The half angle at the tip is about 0.01, so a full mitre at distance 1 would reach roughly
    // 100 beyond x = 100.
    spike.SetPoints({{{0, 0}, {100, 1}, {0, 2}}});
    EXPECT_LT(spike.Grow(1.0f, 4.0f).GetBoundsRect().Right, 105.0f);
}

TEST(Polygon32, PolygonRegions)
{
    const Poly sq{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    // Left and top edges belong to the polygon, right and bottom edges do not, so a point on an
    // edge shared by two neighbouring squares counts for only one of them.
    EXPECT_TRUE(PtInPolygon(sq.data(), 4, 5, 5));
    EXPECT_TRUE(PtInPolygon(sq.data(), 4, 0, 0));   // left/top edge inside
    EXPECT_FALSE(PtInPolygon(sq.data(), 4, 10, 5)); // right edge outside
    EXPECT_FALSE(PtInPolygon(sq.data(), 4, 5, 10)); // bottom edge outside
    EXPECT_FALSE(PtInPolygon(sq.data(), 4, -1, 5));
    // The fill mode is not set yet, and the first checks expect even-odd, under which the inner
    // square is a hole.
    TPolyRegion region({sq, {{3, 3}, {7, 3}, {7, 7}, {3, 7}}});
    EXPECT_TRUE(region.Contains(1, 1));
    EXPECT_FALSE(region.Contains(5, 5)); // the hole
    region.SetFillMode(pfWinding);
    EXPECT_TRUE(region.Contains(5, 5)); // same orientation: wound twice
    EXPECT_EQ(region.BoundsRect(), (TRect{0, 0, 10, 10}));
    EXPECT_FALSE(region.IsEmpty());
    EXPECT_TRUE(TPolyRegion({{{1, 1}, {2, 2}}}).IsEmpty());
    const Poly star = Star(0, 0, 10, 5, 2);
    EXPECT_FALSE(PtInPolygon(star.data(), 5, 0, 0));
    // The sign depends on the direction of the contour, so only the size of the winding number is
    // compared.
    EXPECT_EQ(std::abs(WindingNumber(star.data(), 5, 0, 0)), 2);
}

TEST(Polygon32, DegenerateInputIsHarmless)
{
    TByteMap m(10, 10);
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The cases run from an empty contour through one and two points to infinite, NaN and huge
    // finite coordinates. Most only have to return. The map is cleared before each, so the checks
    // after the loop see the last case alone and the huge square must stay at the end.
    for (const TArrayOfArrayOfFloatPoint& c : std::vector<TArrayOfArrayOfFloatPoint>{
             {{}},
             {{{1, 1}}},
             {{{1, 1}, {5, 5}}},
             {{{0, 0}, {inf, 0}, {0, 5}}},
             {{{0, 0}, {nan, 0}, {0, 5}}},
             {{{-1e30f, -1e30f}, {1e30f, -1e30f}, {1e30f, 1e30f}, {-1e30f, 1e30f}}}}) {
        TPolygon32 p;
        p.SetPoints(c);
        m.Clear();
        p.RasterizeToByteMap(m);
    }
    // The huge square, the last one, covers the whole map.
    EXPECT_EQ(m.Value(0, 0), 255);
    EXPECT_EQ(m.Value(9, 9), 255);
}

TEST(Polygon32, CoverageSpanBlendsEveryPixelByTheDocumentedFormula)
{
    // Spans of every length around the four-pixel groups, random coverage with runs of zeros
    // and full coverage, opaque and translucent colours, both combine modes.
    std::mt19937 rng(99);
    // The alphas are 255, 128, 1 and 0. With alpha 1 the rounded product is 0 for coverage up to
    // 127 and 1 from 128 on, which exposes any other rounding.
    for (TColor32 color : {0xFF204080u, 0x80C0FF10u, 0x01FFFFFFu, 0x00123456u})
        for (TCombineMode mode : {cmBlend, cmMerge})
            for (int32_t count : {1, 3, 4, 5, 8, 13, 64, 203}) {
                std::vector<uint8_t> cov(static_cast<size_t>(count));
                std::vector<TColor32> dst(static_cast<size_t>(count)), want;
                for (int32_t i = 0; i < count; ++i) {
                    // About a quarter of the bytes are 0, a quarter 255 and the rest random, so
                    // groups of four often mix skipped, full and partial pixels.
                    const uint32_t r = rng() % 4;
                    cov[size_t(i)] = r == 0 ? 0 : r == 1 ? 255 : uint8_t(rng());
                    // Every third pixel keeps a random alpha and the others are opaque, so opaque
                    // and translucent backgrounds meet within one group.
                    dst[size_t(i)] = rng() | (i % 3 ? 0xFF000000u : 0u);
                }
                // Nine bytes make two whole groups and one more, so spans of up to nine pixels are
                // fully covered and the longer counts bring in the mixed coverage.
                for (int32_t i = 0; i < std::min(count, 9); ++i)
                    cov[size_t(i)] = 255; // a run of full coverage
                // The copy has to be taken before the call below, which changes dst in place.
                want = dst;
                const uint32_t ca = color >> 24;
                for (int32_t i = 0; i < count; ++i) {
                    const uint32_t a = Div255(cov[size_t(i)] * ca);
                    // A product that rounds to 0 must leave the pixel exactly as it was, including
                    // its alpha.
                    if (a == 0 || ca == 0) continue;
                    TColor32& d = want[size_t(i)];
                    d = mode == cmMerge ? MergeReg(SetAlpha(color, uint8_t(a)), d)
                                        : BlendReg(SetAlpha(color, uint8_t(a)), d);
                }
                BlendCoverageSpan(dst.data(), cov.data(), count, color, mode);
                for (int32_t i = 0; i < count; ++i)
                    ASSERT_EQ(dst[size_t(i)], want[size_t(i)])
                        << std::hex << color << " mode " << int(mode) << " count " << count
                        << " pixel " << i;
            }
}

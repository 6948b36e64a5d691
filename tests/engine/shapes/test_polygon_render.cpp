// Rendered pixels of the polygon kinds: fill, outline band, stipple dashes, fill alpha, the
// cached path with effects and translucency, and turned shapes drawn straight on the screen
// within a stated tolerance of their cached rendering.
#include "Bitmap32.h"
#include "WorkerPool.h"
#include "engine/effects/dtpEffect.h"
#include "engine/model/dtpEngine.h"
#include "engine/shapes/dtpPolygonShape.h"
#include "engine/shapes/dtpShapeKinds.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>

using namespace plakora;

namespace {

// 10 pixels per millimetre; page point (-5, -5) mm is pixel (0, 0).
constexpr float kDpm = 10;
constexpr TColor32 kPaper = 0xFFFFFFFFu;
constexpr TColor32 kBlue32 = 0xFF0000FFu; // the default fill $FF0000

TDeviceContext Context(TDeviceType device = dtPrinter)
{
    TDeviceContext ctx;
    ctx.DeviceType = device;
    ctx.ActualDpm = ctx.CacheDpm = kDpm;
    return ctx;
}

TBitmap32 Render(TdtpShape& s, TColor32 paper = kPaper, TDeviceType device = dtPrinter)
{
    TBitmap32 b(600, 500);
    b.Clear(paper);
    s.PaintShapeTo(b, {-5, -5, 55, 45}, Context(device), false);
    return b;
}

// The pixel under a point of the shape's own space.
TColor32 At(const TBitmap32& b, const TdtpShape& s, float x, float y)
{
    const TFloatPoint p = s.ShapeToParent({x, y});
    const int px = int(std::floor((p.X + 5) * kDpm)), py = int(std::floor((p.Y + 5) * kDpm));
    return b.Pixel(px, py);
}

bool Near(TColor32 a, TColor32 b, int tol)
{
    for (int sh = 0; sh < 32; sh += 8)
        if (std::abs(int((a >> sh) & 0xFF) - int((b >> sh) & 0xFF)) > tol) return false;
    return true;
}

struct KindCase
{
    const char* name;
    std::function<std::unique_ptr<TdtpPolygonShape>()> make;
    TFloatPoint inside, outside, outline;
};

std::vector<KindCase> Kinds()
{
    return {
        {"rectangle",
         [] { return std::make_unique<TdtpRectangleShape>(); },
         {20, 15},
         {-1.5f, 15},
         {0, 15}},
        {"rectangle bottom edge",
         [] { return std::make_unique<TdtpRectangleShape>(); },
         {39, 29},
         {20, 31.5f},
         {20, 30}},
        {"ellipse",
         [] { return std::make_unique<TdtpEllipseShape>(); },
         {20, 15},
         {2, 2},
         {40, 15}},
        {"ellipse top",
         [] { return std::make_unique<TdtpEllipseShape>(); },
         {20, 1},
         {38, 2},
         {20, 0}},
        {"round rectangle",
         [] { return std::make_unique<TdtpRoundRectShape>(); },
         {20, 15},
         {0.8f, 0.8f},
         {0, 15}},
        {"triangle",
         [] { return std::make_unique<TdtpTriangleShape>(); },
         {20, 20},
         {5, 5},
         {10, 15}},
        {"triangle base",
         [] { return std::make_unique<TdtpTriangleShape>(); },
         {20, 28},
         {35, 10},
         {20, 30}},
        {"star",
         [] { return std::make_unique<TdtpStarShape>(); },
         {20, 15},
         {2, 2},
         {25.88f, 28.09f}},
        {"star tip above the box",
         [] { return std::make_unique<TdtpStarShape>(); },
         {20, 0},
         {14, -3},
         {20, -4.9f}},
        {"free polygon",
         [] {
             auto p = std::make_unique<TdtpPolygonShape>();
             p->SetStorePoints(true);
             p->Add(5, 5);
             p->Add(35, 5);
             p->Add(20, 25);
             return p;
         },
         {20, 10},
         {8, 20},
         {20, 5}},
    };
}

} // namespace

TEST(PolygonRender, EveryKindFillsOutlinesAndLeavesTheOutside)
{
    for (TDeviceType device : {dtScreen, dtPrinter})
        for (bool rotated : {false, true}) {
            for (const KindCase& k : Kinds()) {
                SCOPED_TRACE(std::string(k.name) + (rotated ? " rotated" : "") +
                             (device == dtScreen ? " on screen" : " printed"));
                auto s = k.make();
                s->SetDocPosition(5, 5);
                if (rotated) {
                    s->SetDocPosition(5, 38);
                    s->SetDocAngle(90);
                }
                const TBitmap32 b = Render(*s, kPaper, device);
                // Turned, on the screen as printed: drawn straight through the turned paint
                // matrix, without a cache.
                EXPECT_FALSE(s->HasCacheDIB());
                EXPECT_TRUE(Near(At(b, *s, k.inside.X, k.inside.Y), kBlue32, 0));
                EXPECT_TRUE(Near(At(b, *s, k.outside.X, k.outside.Y), kPaper, 0));
                EXPECT_TRUE(Near(At(b, *s, k.outline.X, k.outline.Y), 0xFF000000u, 8));
            }
        }
}

TEST(PolygonRender, OutlineBandIsCentredOnTheEdgeAndAsWideAsOutlineWidth)
{
    TdtpRectangleShape r;
    r.SetDocPosition(5, 5);
    r.SetUseFill(false);
    r.SetOutlineWidth(1.0f); // 10 pixels
    const TBitmap32 b = Render(r);
    // Across the left edge (page x = 5 mm is pixel 100) on row 250: black from 95 to 104.
    double dark = 0;
    for (int x = 80; x < 120; ++x)
        dark += 255 - RedComponent(b.Pixel(x, 250));
    EXPECT_NEAR(dark / 255, 10.0, 0.05);
    EXPECT_EQ(b.Pixel(95, 250), 0xFF000000u);
    EXPECT_EQ(b.Pixel(104, 250), 0xFF000000u);
    EXPECT_EQ(b.Pixel(94, 250), kPaper);
    EXPECT_EQ(b.Pixel(105, 250), kPaper);
    // Without UseOutline, or with width 0, no band is drawn.
    r.SetOutlineWidth(0);
    EXPECT_EQ(Render(r).Pixel(100, 250), kPaper);
    r.SetOutlineWidth(1.0f);
    r.SetUseOutline(false);
    EXPECT_EQ(Render(r).Pixel(100, 250), kPaper);
}

TEST(PolygonRender, FillAlphaAndColour)
{
    TdtpEllipseShape e;
    e.SetDocPosition(5, 5);
    e.SetFillColor(0x0000FF); // red
    e.SetFillAlpha(128);
    const TBitmap32 b = Render(e);
    // Half red over white paper.
    EXPECT_TRUE(Near(At(b, e, 20, 15), Color32(255, 127, 127, 255), 2));
    e.SetUseFill(false);
    EXPECT_EQ(At(Render(e), e, 20, 15), kPaper);
}

TEST(PolygonRender, StippleDrawsDashesOfStippleSize)
{
    constexpr TColor32 grey = 0xFF808080u;
    struct Case
    {
        float size;
        int dashPx; // 0: no dashes
    };
    for (const Case c : {Case{2, 10}, Case{1, 5}, Case{0, 0}, Case{-3, 0}}) {
        SCOPED_TRACE(c.size);
        TdtpRectangleShape r;
        r.SetDocPosition(5, 5);
        r.SetUseFill(false);
        r.SetUseOutline(false);
        r.SetUseStipple(true);
        r.SetStippleSize(c.size);
        const TBitmap32 b = Render(r, grey);
        EXPECT_EQ(b.Pixel(300, 250), grey);
        // The first line runs down the left edge (pixel column 100, half covered by the
        // 1-pixel line centred on x = 100.0) from row 100 to row 400.
        if (c.dashPx == 0) {
            for (int y = 100; y < 400; ++y)
                ASSERT_EQ(b.Pixel(100, y), grey) << y;
            continue;
        }
        for (int y = 100; y < 400; ++y) {
            const int phase = (y - 100) % (2 * c.dashPx);
            if (phase == 0 || phase == c.dashPx - 1 || phase == c.dashPx ||
                phase == 2 * c.dashPx - 1)
                continue; // transitions
            const int v = RedComponent(b.Pixel(100, y));
            if (phase < c.dashPx)
                EXPECT_GT(v, 0xB0) << y;
            else
                EXPECT_LT(v, 0x50) << y;
        }
    }
}

TEST(PolygonRender, TinyStippleAndHugeShapesStayBounded)
{
    TdtpEllipseShape e;
    e.SetDocPosition(5, 5);
    e.SetUseStipple(true);
    e.SetStippleSize(1e-6f);
    const TBitmap32 b = Render(e);
    EXPECT_TRUE(Near(At(b, e, 20, 15), kBlue32, 0));
    // A far zoom splits arcs into a bounded number of segments.
    TdtpMatrix m;
    m.A = m.D = 1e7;
    e.UpdateTransform(m);
    e.BuildPolygon();
    EXPECT_EQ(e.Points()[0].size(), size_t(4 * PolygonLimits::MaxArcSegments));
}

TEST(PolygonRender, EffectsRunOverTheCachedRendering)
{
    // Inverts the colour of every pixel that is not fully transparent.
    class TdtpTestInvertEffect : public TdtpEffect
    {
    public:
        void Apply(TBitmap32& B, const TDeviceContext&) override
        {
            for (int y = 0; y < B.Height(); ++y)
                for (int x = 0; x < B.Width(); ++x)
                    if (B.Pixel(x, y) >> 24) B.SetPixel(x, y, B.Pixel(x, y) ^ 0x00FFFFFFu);
        }
    };
    TdtpRectangleShape r;
    r.SetDocPosition(5, 5);
    r.EffectAdd(std::make_unique<TdtpTestInvertEffect>());
    EXPECT_FLOAT_EQ(r.CacheOversampling(), 1.0f);
    const TBitmap32 b = Render(r);
    EXPECT_TRUE(r.HasCacheDIB());
    EXPECT_TRUE(Near(At(b, r, 20, 15), 0xFFFFFF00u, 4)); // blue inverted
    EXPECT_TRUE(Near(At(b, r, 0, 15), 0xFFFFFFFFu, 40)); // black outline inverted
    EXPECT_EQ(At(b, r, -1.5f, 15), kPaper);
    // Disabled, the shape paints directly again.
    r.Effects(0)->SetEnabled(false);
    EXPECT_FLOAT_EQ(r.CacheOversampling(), 2.0f);
    const TBitmap32 d = Render(r);
    EXPECT_FALSE(r.HasCacheDIB());
    EXPECT_EQ(At(d, r, 20, 15), kBlue32);
}

TEST(PolygonRender, AnEmptyPolygonPaintsNothing)
{
    TdtpPolygonShape p;
    EXPECT_EQ(p.LineCount(), 1);
    EXPECT_TRUE(p.IsEmpty());
    p.SetDocPosition(5, 5);
    const TBitmap32 b = Render(p);
    for (int y = 0; y < b.Height(); y += 7)
        for (int x = 0; x < b.Width(); x += 7)
            ASSERT_EQ(b.Pixel(x, y), kPaper);
}

TEST(PolygonRender, PrintingDrawsTurnedMirroredFlippedAndTranslucentShapesStraight)
{
    // A lopsided triangle, so that a mirror or flip shows, with a thick outline.
    auto make = [] {
        auto p = std::make_unique<TdtpPolygonShape>();
        p->SetStorePoints(true);
        p->Add(0, 0);
        p->Add(30, 0);
        p->Add(4, 25);
        p->SetDocPosition(10, 10);
        p->SetOutlineWidth(1.0f); // 10 pixels
        return p;
    };
    struct Case
    {
        const char* Name;
        float Angle;
        bool Mirrored, Flipped;
        uint32_t Alpha;
    };
    for (const Case& c :
         {Case{"turned", 30, false, false, 255}, Case{"mirrored", 0, true, false, 255},
          Case{"flipped", 0, false, true, 255}, Case{"translucent", 0, false, false, 128},
          Case{"all at once", 30, true, true, 128}}) {
        SCOPED_TRACE(c.Name);
        auto printed = make(), shown = make();
        for (TdtpPolygonShape* s : {printed.get(), shown.get()}) {
            s->SetDocAngle(c.Angle);
            s->SetMirrored(c.Mirrored);
            s->SetFlipped(c.Flipped);
            s->SetMasterAlpha(c.Alpha);
        }
        const TBitmap32 p = Render(*printed, kPaper, dtPrinter);
        const TBitmap32 q = Render(*shown, kPaper, dtScreen);
        EXPECT_FALSE(printed->HasCacheDIB());
        // The screen draws an opaque shape straight as well; a translucent one it caches.
        EXPECT_EQ(shown->HasCacheDIB(), c.Alpha != 255);
        // Where a point of the unturned drawing lands: mirrored and flipped in the curbed box,
        // as the cache is.
        const TdtpShape& s = *printed;
        const float w = s.DocWidth() + s.EffectiveCurbRight() - s.EffectiveCurbLeft();
        const float h = s.DocHeight() + s.EffectiveCurbBottom() - s.EffectiveCurbTop();
        auto at = [&](const TBitmap32& b, float x, float y) {
            return At(b, s, c.Mirrored ? w - x : x, c.Flipped ? h - y : y);
        };
        const uint32_t a = c.Alpha;
        auto over = [a](uint32_t fg, uint32_t bg) { return (fg * a + bg * (255 - a) + 127) / 255; };
        const TColor32 fill = 0xFF000000u | (over(0, 255) << 16) | (over(0, 255) << 8) | 255;
        // The outline covers the fill in the shape's own drawing, so a translucent shape shows
        // the outline over the paper, not over its fill.
        const TColor32 line = 0xFF000000u | (over(0, 255) * 0x010101u);
        EXPECT_TRUE(Near(at(p, 10, 8), fill, 2));
        EXPECT_TRUE(Near(at(p, 15, 0.1f), line, 2));
        EXPECT_TRUE(Near(at(p, 20, 18), kPaper, 0)); // outside the slanted side
        // The cached rendering agrees: it differs only along the edges.
        double diff = 0;
        int64_t count = 0;
        for (int y = 0; y < p.Height(); ++y)
            for (int x = 0; x < p.Width(); ++x) {
                const TColor32 u = p.Pixel(x, y), v = q.Pixel(x, y);
                if (u == kPaper && v == kPaper) continue;
                ++count;
                for (int sh = 0; sh < 24; sh += 8)
                    diff += std::abs(int((u >> sh) & 0xFF) - int((v >> sh) & 0xFF));
            }
        EXPECT_GT(count, 10000);
        EXPECT_LT(diff / (3.0 * count), 6.0);
    }
}

// Opaque turned shapes are drawn straight on the screen, through the same matrix as printed,
// pixel for pixel the printed drawing. Against the cached rendering they were shown with
// before (the cache at twice the resolution, sampled 2 x 2, which draws a quarter of a pixel up
// and to the left and blurs the edges by about a pixel) the pixels change only along the
// edges: no pixel farther than two pixels from an edge changes at all, none by more than
// kEdgeChange of 255 in a channel, the mean change over the pixels either one touches stays
// under kMeanChange of 255, and (for the fills alone) the covered area stays within 0.5 % and
// its centre within kShift pixels (the cache's centre lay off by up to 0.4 pixels, the
// straight drawing's lies where the shape's does).
TEST(PolygonRender, TurnedShapesOnTheScreenStayWithinToleranceOfTheirCache)
{
    constexpr int kEdgeChange = 200;
    constexpr double kMeanChange = 20.0, kShift = 0.45;
    for (const KindCase& k : Kinds())
        for (float angle : {0.0f, 10.0f, 45.0f, 90.0f, 213.0f})
            for (bool outline : {false, true}) {
                SCOPED_TRACE(std::string(k.name) + " at " + std::to_string(angle) +
                             (outline ? " with outline" : ""));
                auto straight = k.make(), cached = k.make(), printed = k.make();
                for (TdtpPolygonShape* s : {straight.get(), cached.get(), printed.get()}) {
                    s->SetDocPosition(5, 5);
                    s->SetUseOutline(outline);
                    s->DocRotate(angle); // about its centre: it stays in the picture
                }
                cached->SetMustCache(true); // the cached path, as every turned shape took
                const TBitmap32 a = Render(*straight, kPaper, dtScreen);
                const TBitmap32 b = Render(*cached, kPaper, dtScreen);
                const TBitmap32 p = Render(*printed, kPaper, dtPrinter);
                ASSERT_FALSE(straight->HasCacheDIB());
                ASSERT_TRUE(cached->HasCacheDIB());
                ASSERT_EQ(0, std::memcmp(a.Bits(), p.Bits(), size_t(a.Width()) * a.Height() * 4));
                // Pixels whose 5 x 5 neighbourhood in the straight drawing is of one colour lie
                // more than two pixels from every edge.
                auto flat = [&](int x, int y) {
                    if (x < 2 || y < 2 || x + 2 >= a.Width() || y + 2 >= a.Height()) return false;
                    for (int dy = -2; dy <= 2; ++dy)
                        for (int dx = -2; dx <= 2; ++dx)
                            if (a.Pixel(x + dx, y + dy) != a.Pixel(x, y)) return false;
                    return true;
                };
                double sum = 0;
                int64_t touched = 0, interior = 0;
                int worst = 0;
                // Coverage of the blue fill on white paper: what the red channel lost.
                double area[2] = {0, 0}, cx[2] = {0, 0}, cy[2] = {0, 0};
                for (int y = 0; y < a.Height(); ++y)
                    for (int x = 0; x < a.Width(); ++x) {
                        const TColor32 u = a.Pixel(x, y), v = b.Pixel(x, y);
                        for (int i = 0; i < 2; ++i) {
                            const double c = (255 - int(((i ? v : u) >> 16) & 0xFF)) / 255.0;
                            area[i] += c;
                            cx[i] += c * (x + 0.5);
                            cy[i] += c * (y + 0.5);
                        }
                        if (flat(x, y)) {
                            ASSERT_EQ(u, v) << "at " << x << ", " << y;
                            if (u != kPaper) ++interior;
                            continue;
                        }
                        if (u == kPaper && v == kPaper) continue;
                        ++touched;
                        for (int sh = 0; sh < 32; sh += 8) {
                            const int d = std::abs(int((u >> sh) & 0xFF) - int((v >> sh) & 0xFF));
                            worst = std::max(worst, d);
                            if (sh < 24) sum += d;
                        }
                    }
                ASSERT_GT(interior, 1000) << "the shape was drawn";
                EXPECT_LE(worst, kEdgeChange);
                EXPECT_LT(sum / (3.0 * double(touched)), kMeanChange);
                if (!outline) {
                    EXPECT_NEAR(area[1] / area[0], 1.0, 0.005);
                    EXPECT_NEAR(cx[1] / area[1], cx[0] / area[0], kShift);
                    EXPECT_NEAR(cy[1] / area[1], cy[0] / area[0], kShift);
                }
            }
}

// Printing and exporting draw the same pixels whether or not the screen drew the shape first
// (the straight screen drawing keeps device polygons that a print at the same matrix reuses).
TEST(PolygonRender, PrintedAndExportedPixelsDoNotDependOnAScreenPaintBefore)
{
    for (const KindCase& k : Kinds())
        for (TDeviceType device : {dtPrinter, dtTransparent}) {
            SCOPED_TRACE(std::string(k.name) + (device == dtPrinter ? " printed" : " exported"));
            auto fresh = k.make(), shown = k.make();
            for (TdtpPolygonShape* s : {fresh.get(), shown.get()}) {
                s->SetDocPosition(8, 6);
                s->SetDocAngle(33);
            }
            Render(*shown, kPaper, dtScreen);
            const TBitmap32 a = Render(*fresh, kPaper, device);
            const TBitmap32 b = Render(*shown, kPaper, device);
            ASSERT_EQ(a.Width(), b.Width());
            EXPECT_EQ(0, std::memcmp(a.Bits(), b.Bits(), size_t(a.Width()) * a.Height() * 4));
        }
}

namespace {

// A kind that counts how often its lines are made ready for a paint (from any thread).
template <class TKind> class TCounted : public TKind
{
public:
    explicit TCounted(std::atomic<int>& builds) : FBuilds(builds) {}
    void UpdateDrawPolygons() override
    {
        FBuilds.fetch_add(1, std::memory_order_relaxed);
        TKind::UpdateDrawPolygons();
    }

private:
    std::atomic<int>& FBuilds;
};

class TKeepEffect : public TdtpEffect
{
public:
    void Apply(TBitmap32&, const TDeviceContext&) override {}
};

// A parent of polygon shapes of every kind, placed, turned, mirrored, translucent, dashed and
// with an effect, whose rebuilds of their lines are counted in Builds (but for the free
// polygons and the ones with an effect).
std::unique_ptr<TdtpShape> ScreenPage(std::atomic<int>& builds)
{
    auto page = std::make_unique<TdtpShape>();
    page->SetDocBounds(0, 0, 60, 60);
    for (int i = 0; i < 40; ++i) {
        std::unique_ptr<TdtpPolygonShape> s;
        switch (i % 7) {
        case 0:
            s = std::make_unique<TCounted<TdtpEllipseShape>>(builds);
            break;
        case 1:
            s = std::make_unique<TCounted<TdtpStarShape>>(builds);
            break;
        case 2:
            s = std::make_unique<TCounted<TdtpRoundRectShape>>(builds);
            break;
        case 3:
            s = std::make_unique<TCounted<TdtpTriangleShape>>(builds);
            break;
        case 4:
            s = std::make_unique<TCounted<TdtpRectangleShape>>(builds);
            break;
        case 5: {
            // Drawn through its cache: an effect that leaves the pixels as they are.
            auto e = std::make_unique<TdtpEllipseShape>();
            e->EffectAdd(std::make_unique<TKeepEffect>());
            s = std::move(e);
            break;
        }
        default: {
            auto free = std::make_unique<TdtpPolygonShape>();
            free->SetStorePoints(true);
            free->Add(0, 0);
            free->Add(9, 2);
            free->Add(4, 8);
            s = std::move(free);
            break;
        }
        }
        s->SetDocBounds(float(i % 7) * 8 - 2, float(i / 7) * 10 - 1, 6 + float(i % 5) * 3,
                        5 + float(i % 4) * 2);
        s->SetFillColor(TColor(0x3A5F17 * (i + 1) & 0xFFFFFF));
        s->SetOutlineWidth(i % 3 == 0 ? 0.0f : 0.2f + float(i % 4) * 0.3f);
        if (i % 4 == 1) s->SetFillAlpha(60 + uint32_t(i) * 4);
        if (i % 9 == 4) s->SetMasterAlpha(130);
        if (i % 2) s->SetDocAngle(float(11 + 17 * i));
        s->SetMirrored(i % 8 == 3);
        s->SetFlipped(i % 10 == 7);
        s->SetUseStipple(i % 13 == 6);
        page->ShapeAdd(std::move(s));
    }
    return page;
}

} // namespace

// On several workers the screen queues a page's drawing, and the page's shapes first make their
// lines ready for the paint's scale side by side. Each shape's lines are rebuilt once for a new
// scale and not again at the same one, and the lines and pixels are those of the same page
// painted on one worker, where each shape builds its lines as it is drawn.
TEST(PolygonRender, AScreenPageBuildsItsLinesOncePerScaleAndDrawsAsOnOneWorker)
{
    if (TWorkerPool::Global().WorkerCount() < 2) GTEST_SKIP() << "one processor: no queue";
    InitializeEngine();
    RegisterShapeKindClasses();
    std::atomic<int> builds[2] = {0, 0};
    std::unique_ptr<TdtpShape> pages[2] = {ScreenPage(builds[0]), ScreenPage(builds[1])};
    auto paint = [](TdtpShape& page, float dpm, int32_t workers) {
        TWorkerPool::Global().SetWorkerLimit(workers);
        TDeviceContext ctx;
        ctx.DeviceType = dtScreen;
        ctx.ActualDpm = ctx.CacheDpm = dpm;
        TBitmap32 b(int32_t(60 * dpm), int32_t(60 * dpm));
        b.Clear(kPaper);
        page.PaintShapeTo(b, {0, 0, 60, 60}, ctx, true);
        TWorkerPool::Global().SetWorkerLimit(0);
        return b;
    };
    struct TStep
    {
        float Dpm;
        bool NewScale;
    };
    for (const TStep step : {TStep{10, true}, TStep{10, false}, TStep{16, true}, TStep{10, true}}) {
        SCOPED_TRACE(std::to_string(step.Dpm) + " px/mm" + (step.NewScale ? ", new" : ", again"));
        const int before[2] = {builds[0].load(), builds[1].load()};
        const TBitmap32 one = paint(*pages[0], step.Dpm, 1);
        const TBitmap32 all = paint(*pages[1], step.Dpm, 0);
        const int rebuilt = builds[0].load() - before[0];
        if (step.NewScale)
            EXPECT_GE(rebuilt, 20) << "one worker";
        else
            EXPECT_EQ(rebuilt, 0) << "one worker";
        EXPECT_EQ(builds[1].load() - before[1], rebuilt) << "all workers";
        ASSERT_EQ(one.Width(), all.Width());
        int64_t differ = 0, inked = 0;
        for (int32_t i = 0; i < one.Width() * one.Height(); ++i) {
            differ += one.Bits()[i] != all.Bits()[i];
            inked += one.Bits()[i] != kPaper;
        }
        EXPECT_EQ(differ, 0);
        EXPECT_GT(inked, int64_t(one.Width()) * one.Height() / 4) << "the shapes were drawn";
        for (int32_t k = 0; k < pages[0]->GetShapeCount(); ++k) {
            const auto& a = dynamic_cast<const TdtpPolygonShape&>(*pages[0]->GetShape(k));
            const auto& b = dynamic_cast<const TdtpPolygonShape&>(*pages[1]->GetShape(k));
            EXPECT_TRUE(a.Points() == b.Points()) << "shape " << k;
        }
    }
}

// Shape rendering: direct and cached painting land where the transforms say, the cache is
// built at the resolution of its kind and dropped when the shape changes, hit tests read the
// rendered pixels, and shapes export to bitmaps.
#include "Bitmap32.h"
#include "Polygon32.h"
#include "engine/model/dtpDocument.h"
#include "engine/model/dtpEngine.h"
#include "engine/model/dtpPage.h"
#include "engine/model/dtpShape.h"
#include "platform/gfx/WorkerPool.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace plakora;

namespace {

constexpr float kDpm = 300.0f / 25.4f;

// A filled rectangle covering the shape, drawn through the paint matrix.
class TFillShape : public TdtpShape
{
    DTP_SHAPE_CLASS(TFillShape)
public:
    TColor32 Color = 0xFFFF0000;
    int Paints = 0;
    float Oversampling = 1;
    void PaintShape(TBitmap32& b, const TDeviceContext&) override
    {
        ++Paints;
        TPolygon32 p;
        for (const TFloatPoint& c : GetCorners())
            p.Add(ShapeToFloat(c));
        p.DrawFill(b, Color);
    }
    float CacheOversampling() const override { return Oversampling; }
};
DTP_IMPLEMENT_SHAPE_CLASS(TFillShape)

TDeviceContext Screen(float dpm)
{
    TDeviceContext c;
    c.DeviceType = dtPrinter;
    c.ActualDpm = dpm;
    c.CacheDpm = dpm;
    return c;
}

TFillShape* AddFill(TdtpShape& parent, float l, float t, float w, float h)
{
    auto s = std::make_unique<TFillShape>();
    s->SetDocBounds(l, t, w, h);
    TFillShape* p = s.get();
    parent.ShapeAdd(std::move(s));
    return p;
}

uint8_t Alpha(const TBitmap32& b, int x, int y)
{
    return uint8_t(b.Pixel(x, y) >> 24);
}

} // namespace

TEST(Render, SquareAt300DpiCoversTheRightPixels)
{
    TdtpShape page; // a plain root: it paints nothing of its own
    page.SetDocBounds(0, 0, 50, 50);
    TFillShape* s = AddFill(page, 10, 10, 10, 10);
    TBitmap32 b;
    b.SetSize(Round(50 * kDpm), Round(50 * kDpm));
    b.Clear(0);
    page.PaintShapeTo(b, {0, 0, 50, 50}, Screen(kDpm), true);
    EXPECT_FALSE(s->HasCacheDIB()) << "a plain shape draws directly";
    // The 50 mm rectangle maps onto 591 pixels: 11.82 px/mm, the square spans 118.2 .. 236.4.
    const double scale = b.Width() / 50.0;
    EXPECT_EQ(b.Pixel(120, 120), 0xFFFF0000u);
    EXPECT_EQ(b.Pixel(235, 235), 0xFFFF0000u);
    EXPECT_EQ(Alpha(b, 117, 150), 0);
    EXPECT_EQ(Alpha(b, 237, 150), 0);
    EXPECT_NEAR(Alpha(b, 118, 150), 255 * (119 - 10 * scale), 2) << "a partly covered edge";
    EXPECT_NEAR(Alpha(b, 236, 150), 255 * (20 * scale - 236), 2);
    int64_t covered = 0;
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x)
            covered += Alpha(b, x, y);
    EXPECT_NEAR(covered / 255.0, (10 * scale) * (10 * scale), 60);
}

TEST(Render, TurnedMirroredAndTransparentShapesGoThroughTheCache)
{
    TdtpShape page;
    page.SetDocBounds(0, 0, 40, 40);
    TFillShape* s = AddFill(page, 10, 10, 20, 10);
    s->DocRotate(90); // now 10 wide and 20 high around (20, 15)
    TBitmap32 b;
    b.SetSize(400, 400); // 10 px per mm
    b.Clear(0);
    page.PaintShapeTo(b, {0, 0, 40, 40}, Screen(10), true);
    ASSERT_TRUE(s->HasValidCache());
    EXPECT_EQ(s->CacheDPM(), 10.0f);
    EXPECT_GT(Alpha(b, 200, 80), 250) << "inside the turned box";
    EXPECT_GT(Alpha(b, 200, 220), 250);
    EXPECT_EQ(Alpha(b, 120, 150), 0) << "where the unturned box was";
    EXPECT_EQ(Alpha(b, 270, 150), 0);

    // Master alpha halves the pixel alpha.
    TdtpShape page2;
    page2.SetDocBounds(0, 0, 20, 20);
    TFillShape* t = AddFill(page2, 0, 0, 10, 10);
    t->SetMasterAlpha(128);
    TBitmap32 c;
    c.SetSize(200, 200);
    c.Clear(0);
    page2.PaintShapeTo(c, {0, 0, 20, 20}, Screen(10), true);
    EXPECT_NEAR(Alpha(c, 50, 50), 128, 2);
    EXPECT_EQ(Alpha(c, 150, 150), 0);

    // A mirrored shape with a two-coloured look lands mirrored.
    class THalf : public TFillShape
    {
    public:
        void PaintShape(TBitmap32& b, const TDeviceContext& ctx) override
        {
            TFillShape::PaintShape(b, ctx);
            TPolygon32 p;
            const TFloatPoint pts[4] = {
                {0, 0}, {0, DocHeight()}, {DocWidth() / 2, DocHeight()}, {DocWidth() / 2, 0}};
            for (const auto& q : pts)
                p.Add(ShapeToFloat(q));
            p.DrawFill(b, 0xFF0000FF);
        }
    };
    TdtpShape page3;
    page3.SetDocBounds(0, 0, 20, 10);
    auto h = std::make_unique<THalf>();
    h->SetDocBounds(0, 0, 20, 10);
    THalf* half = h.get();
    page3.ShapeAdd(std::move(h));
    TBitmap32 d;
    d.SetSize(200, 100);
    d.Clear(0);
    page3.PaintShapeTo(d, {0, 0, 20, 10}, Screen(10), true);
    EXPECT_EQ(d.Pixel(20, 50), 0xFF0000FFu) << "blue on the left";
    half->SetMirrored(true);
    d.Clear(0);
    page3.PaintShapeTo(d, {0, 0, 20, 10}, Screen(10), true);
    EXPECT_GT(Alpha(d, 180, 50), 250);
    EXPECT_EQ(d.Pixel(180, 50) & 0xFFFFFF, 0x0000FFu) << "blue on the right once mirrored";
    EXPECT_EQ(d.Pixel(20, 50) & 0xFFFFFF, 0xFF0000u);
}

TEST(Render, CacheSizeResolutionAndInvalidation)
{
    TdtpShape page;
    page.SetDocBounds(0, 0, 30, 30);
    TFillShape* s = AddFill(page, 0, 0, 10, 5);
    s->SetCurbSize(1);
    s->SetMustCache(true);
    TBitmap32 b;
    b.SetSize(100, 100);
    page.PaintShapeTo(b, {0, 0, 30, 30}, Screen(10), true);
    ASSERT_TRUE(s->HasCacheDIB());
    EXPECT_EQ(s->CacheDIB()->Width(), 120);
    EXPECT_EQ(s->CacheDIB()->Height(), 70);
    EXPECT_EQ(s->Paints, 1);

    // Reused while valid; rebuilt after a change.
    page.PaintShapeTo(b, {0, 0, 30, 30}, Screen(10), true);
    EXPECT_EQ(s->Paints, 1);
    s->DocResize(12, 5);
    EXPECT_FALSE(s->HasValidCache());
    page.PaintShapeTo(b, {0, 0, 30, 30}, Screen(10), true);
    EXPECT_EQ(s->Paints, 2);

    // Another resolution is reused unless the context forces it.
    page.PaintShapeTo(b, {0, 0, 30, 30}, Screen(20), true);
    EXPECT_EQ(s->Paints, 2);
    TDeviceContext force = Screen(20);
    force.ForceResolution = true;
    page.PaintShapeTo(b, {0, 0, 30, 30}, force, true);
    EXPECT_EQ(s->Paints, 3);
    EXPECT_EQ(s->CacheDPM(), 20.0f);

    // Oversampling of the kind, and a quarter of the resolution while previewing.
    s->Oversampling = 4;
    s->Regenerate();
    page.PaintShapeTo(b, {0, 0, 30, 30}, Screen(10), true);
    EXPECT_EQ(s->CacheDPM(), 40.0f);
    s->SetPreview(true);
    s->Regenerate();
    page.PaintShapeTo(b, {0, 0, 30, 30}, Screen(10), true);
    EXPECT_EQ(s->CacheDPM(), 2.5f);

    // Printing drops caches after use; a plain shape keeps none.
    TDeviceContext print = Screen(10);
    print.DropCacheAfterRender = true;
    s->SetPreview(false);
    page.PaintShapeTo(b, {0, 0, 30, 30}, print, true);
    EXPECT_FALSE(s->HasCacheDIB());
    s->SetMustCache(false);
    page.PaintShapeTo(b, {0, 0, 30, 30}, Screen(10), true);
    EXPECT_FALSE(s->HasCacheDIB());
    s->SetMasterAlpha(128);
    page.PaintShapeTo(b, {0, 0, 30, 30}, Screen(10), true);
    EXPECT_TRUE(s->HasCacheDIB()) << "transparency makes the next paint build a cache";
}

TEST(Render, NamedTextShapesOversampleAndHugeCachesAreCapped)
{
    TdtpShape page;
    page.SetDocBounds(0, 0, 300, 300);
    TdtpShape* s = AddFill(page, 0, 0, 10, 10);
    EXPECT_EQ(s->TdtpShape::CacheOversampling(), 1.0f);
    s->SetName("byltekst");
    EXPECT_EQ(s->TdtpShape::CacheOversampling(), 20.0f);

    // A big shape at a high resolution and oversampling would need gigabytes.
    TFillShape* big = AddFill(page, 0, 0, 300, 300);
    big->Oversampling = 20;
    big->SetMustCache(true);
    TBitmap32 b;
    b.SetSize(64, 64);
    b.Clear(0);
    page.PaintShapeTo(b, {0, 0, 300, 300}, Screen(kDpm), true);
    ASSERT_TRUE(big->HasCacheDIB());
    EXPECT_LE(int64_t(big->CacheDIB()->Width()) * big->CacheDIB()->Height(),
              TdtpShape::MaxCachePixels);
    EXPECT_GT(Alpha(b, 32, 32), 250) << "the capped cache still renders";
}

TEST(Render, DegenerateRectanglesAndScalesPaintNothing)
{
    TdtpShape page;
    page.SetDocBounds(0, 0, 10, 10);
    TFillShape* s = AddFill(page, 0, 0, 10, 10);
    TBitmap32 b;
    b.SetSize(10, 10);
    b.Clear(0);
    for (const TFloatRect& r : {TFloatRect{0, 0, 0, 0}, TFloatRect{5, 5, 1, 1},
                                TFloatRect{0, 0, NAN, 10}, TFloatRect{0, 0, INFINITY, 10}})
        page.PaintShapeTo(b, r, Screen(10), true);
    TDeviceContext bad = Screen(0);
    bad.CacheDpm = NAN;
    s->SetMustCache(true);
    page.PaintShapeTo(b, {0, 0, 10, 10}, bad, true);
    EXPECT_EQ(s->Paints, 1) << "a bad cache resolution falls back to a usable one";
}

TEST(Render, HitTestsReadTheCachedPixels)
{
    TdtpDocument d;
    d.SetScreenDpm(10);
    auto f = std::make_unique<TFillShape>();
    f->SetDocBounds(10, 10, 10, 10);
    TFillShape* s = f.get();
    d.ShapeAdd(std::move(f));
    EXPECT_EQ(s->GetHitTestInfoAt({150, 150}), htShape) << "no cache: the outline decides";
    EXPECT_EQ(s->GetHitTestInfoAt({50, 50}), htNone);
    EXPECT_EQ(s->GetHitTestInfoAt({98, 150}), htNone) << "outside the bounds region";
    s->SetCurbSize(1); // the bounds now reach 10 px further out
    EXPECT_EQ(s->GetHitTestInfoAt({98, 150}), htShape) << "smart hit points reach 4 px";
    EXPECT_EQ(s->GetHitTestInfoAt({94, 150}), htNone);
    s->SetCurbSize(0);

    s->SetMustCache(true);
    TBitmap32 b;
    b.SetSize(300, 300);
    d.CurrentPage()->PaintShapeTo(b, {0, 0, 30, 30}, Screen(10), true);
    ASSERT_TRUE(s->HasCacheDIB());
    // Punch a transparent hole in the cache and set threshold pixels around it.
    TBitmap32* cache = s->CacheDIB();
    for (int y = 30; y < 70; ++y)
        for (int x = 30; x < 70; ++x)
            cache->SetPixel(x, y, 0x00000000);
    EXPECT_EQ(s->GetHitTestInfoAt({150, 150}), htNone) << "a hole answers nothing";
    EXPECT_EQ(s->GetHitTestInfoAt({120, 120}), htShape);
    cache->SetPixel(50, 50, 0x33FF0000); // alpha 51
    EXPECT_TRUE(s->HitTestCache({150, 150}));
    cache->SetPixel(50, 50, 0x32FF0000); // alpha 50
    EXPECT_FALSE(s->HitTestCache({150, 150}));
    s->SetMasterAlpha(128); // threshold 25
    d.CurrentPage()->PaintShapeTo(b, {0, 0, 30, 30}, Screen(10), true);
    cache = s->CacheDIB();
    for (int y = 30; y < 70; ++y)
        for (int x = 30; x < 70; ++x)
            cache->SetPixel(x, y, 0x1AFF0000); // alpha 26
    EXPECT_TRUE(s->HitTestCache({150, 150}));
    EXPECT_EQ(s->ShapeToCache({0, 0}), (TFloatPoint{0, 0}));

    TdtpShape* found = nullptr;
    EXPECT_EQ(d.CurrentPage()->GetHitTestInfoDblClickAt({150, 150}, found), htShape);
    EXPECT_EQ(found, s);
    EXPECT_TRUE(s->IntersectWithRect({0, 0, 105, 105}));
    EXPECT_FALSE(s->IntersectWithRect({0, 0, 90, 90}));
    EXPECT_TRUE(s->IntersectWithRect({120, 120, 130, 130})) << "a band inside the shape";
}

TEST(Render, ExportAndSilhouette)
{
    TFillShape s;
    s.SetDocBounds(0, 0, 20, 10);
    auto b = s.ExportToBitmap(100, 50, 2, dtScreen);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->Width(), 104);
    EXPECT_EQ(b->Height(), 54);
    EXPECT_EQ(Alpha(*b, 1, 1), 0) << "the margin stays clear";
    EXPECT_EQ(b->Pixel(50, 27), 0xFFFF0000u);
    EXPECT_EQ(s.ExportToBitmap(0, 50, 0, dtScreen), nullptr);
    EXPECT_EQ(s.ExportToBitmap(10, 10, -1, dtScreen), nullptr);

    TBitmap32 t;
    t.SetSize(2, 1);
    t.SetPixel(0, 0, 0x00123456);
    t.SetPixel(1, 0, 0x80ABCDEF);
    s.MakeSilhouette(t, 0xFF000000);
    EXPECT_EQ(t.Pixel(0, 0), 0xFF123456u);
    EXPECT_EQ(t.Pixel(1, 0), 0xFF000000u);
}

TEST(Render, RepaintsFollowCacheContentWrittenFromOutside)
{
    // A repaint samples the cache with its map of uniform squares; whoever writes the cache
    // through CacheDIB makes that map stale, so the next paint must follow the new pixels.
    TdtpShape page;
    page.SetDocBounds(0, 0, 40, 40);
    TFillShape* s = AddFill(page, 10, 10, 20, 20);
    s->SetDocAngle(30);
    TBitmap32 b;
    b.SetSize(160, 160);
    for (int pass = 0; pass < 2; ++pass) {
        b.Clear(0xFFFFFFFFu);
        page.PaintShapeTo(b, {0, 0, 40, 40}, Screen(4), true);
    }
    const TFloatPoint centre = s->ShapeToDoc({10, 10});
    const int cx = int(centre.X * 4), cy = int(centre.Y * 4);
    ASSERT_EQ(b.Pixel(cx, cy), 0xFFFF0000u);
    TBitmap32* cache = s->CacheDIB();
    ASSERT_NE(cache, nullptr);
    for (int y = cache->Height() / 2 - 6; y < cache->Height() / 2 + 6; ++y)
        for (int x = cache->Width() / 2 - 6; x < cache->Width() / 2 + 6; ++x)
            if ((x + y) % 2) cache->SetPixel(x, y, 0xFF00FF00u);
    b.Clear(0xFFFFFFFFu);
    page.PaintShapeTo(b, {0, 0, 40, 40}, Screen(4), true);
    // A checkerboard interpolates to a mixture; a stale map would answer one pure colour.
    const TColor32 mixed = b.Pixel(cx, cy);
    EXPECT_GT((mixed >> 16) & 0xFF, 40u);
    EXPECT_GT((mixed >> 8) & 0xFF, 40u);
    EXPECT_EQ(s->Paints, 1) << "the cache itself was reused";
}

// On several workers the screen queues a page's drawing and the page's row groups take every
// shape at once: the cached shapes' sampling joins that queue. Their pixels are those of the
// same page painted on one worker, where every shape is drawn and sampled in turn, on the
// first paint and on the second (which samples through the caches' uniform maps), and the
// queued samplings keep the caches they read alive until they ran.
TEST(Render, QueuedSamplingOfCachedShapesGivesThePixelsOfOneWorker)
{
    if (TWorkerPool::Global().WorkerCount() < 2) GTEST_SKIP() << "one processor: no queue";
    TDeviceContext screen;
    screen.DeviceType = dtScreen;
    screen.ActualDpm = screen.CacheDpm = 10;
    auto page = [] {
        auto p = std::make_unique<TdtpShape>();
        p->SetDocBounds(0, 0, 60, 60);
        for (int i = 0; i < 24; ++i) {
            TFillShape* s = AddFill(*p, float(i % 6) * 9, float(i / 6) * 13, 14, 9);
            s->Color = 0xFF000000u | uint32_t(0x3A5F17 * (i + 1));
            if (i % 2) s->DocRotate(float(7 + 13 * i));
            if (i % 3 == 0) s->SetMasterAlpha(uint8_t(90 + 6 * i));
            if (i % 5 == 0) s->Oversampling = 2;
        }
        return p;
    };
    auto paint = [&](TdtpShape& p, int32_t workers) {
        TWorkerPool::Global().SetWorkerLimit(workers);
        TBitmap32 b(600, 600);
        b.Clear(0xFFFFFFFF);
        p.PaintShapeTo(b, {0, 0, 60, 60}, screen, true);
        TWorkerPool::Global().SetWorkerLimit(0);
        return b;
    };
    auto one = page(), many = page();
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(k == 0 ? "first paint" : "second paint");
        const TBitmap32 a = paint(*one, 1), b = paint(*many, 0);
        int64_t drawn = 0;
        for (int y = 0; y < a.Height(); ++y)
            for (int x = 0; x < a.Width(); ++x) {
                ASSERT_EQ(a.Pixel(x, y), b.Pixel(x, y)) << "at " << x << ", " << y;
                drawn += a.Pixel(x, y) != 0xFFFFFFFFu;
            }
        EXPECT_GT(drawn, 100000);
    }
    for (int i = 0; i < many->GetShapeCount(); ++i)
        EXPECT_EQ(many->GetShape(i)->HasValidCache(), i % 2 == 1 || i % 3 == 0) << i;
}

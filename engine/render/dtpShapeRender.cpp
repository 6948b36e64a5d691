// Shape rendering: direct painting, the cache with its resolution and invalidation, the hit
// tests that use the rendered pixels, and export of a shape to a bitmap.
#include "engine/model/dtpShape.h"

#include "Bitmap32.h"
#include "Rounding.h"
#include "engine/model/dtpDocument.h"
#include "engine/model/dtpPage.h"
#include "engine/render/dtpSampler.h"
#include "platform/gfx/WorkerPool.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

namespace plakora {

namespace {

// The matrix that maps R onto the whole bitmap.
TdtpTransform RectToBitmapMatrix(const TFloatRect& R, const TBitmap32& B)
{
    TdtpTransform t;
    t.Translate(-double(R.Left), -double(R.Top));
    t.Scale(double(B.Width()) / (double(R.Right) - R.Left),
            double(B.Height()) / (double(R.Bottom) - R.Top));
    return t;
}

// Bitmaps at least this large queue the fills of their children (see PaintToBitmap).
constexpr int64_t kQueuedPaintPixels = 65536;

// The most pixels a shape's cache takes when the target has Dpm. A shape far larger than the
// page it is on (a damaged or hostile size) gets sixteen pages' worth (room for a page-sized
// shape oversampled four times), so that memory follows what is printed, not the numbers of
// the file; the shape then renders at a lower resolution.
double CachePixelCap(const TdtpShape& S, double Dpm)
{
    const TdtpShape* top = &S;
    while (top->Parent())
        top = top->Parent();
    double cap = double(TdtpShape::MaxCachePixels);
    if (top != &S) {
        const double page = double(top->DocWidth()) * top->DocHeight() * Dpm * Dpm;
        if (std::isfinite(page) && page > 0) cap = std::min(cap, std::max(16.0 * page, 1048576.0));
    }
    return cap;
}

bool Overlaps(const TFloatRect& a, const TFloatRect& b)
{
    return a.Left < b.Right && b.Left < a.Right && a.Top < b.Bottom && b.Top < a.Bottom;
}

bool UsableRect(const TFloatRect& R)
{
    return std::isfinite(R.Left) && std::isfinite(R.Top) && std::isfinite(R.Right) &&
           std::isfinite(R.Bottom) && R.Right > R.Left && R.Bottom > R.Top;
}

// Whether the shape lies in the print preview's own document, where card copies lie side by
// side and a shape must not draw outside its card.
bool ClipsToParent(const TdtpShape& s)
{
    return s.Parent() && s.Document() && s.Document()->Name() == QLatin1String("dtpPrintPreview") &&
           !dynamic_cast<const TdtpPage*>(&s);
}

// The pixels a shape that clips to its parent may draw on. A card on a sheet has its box as the
// sheet places it, the same pixels its paper fills, so that touching cards share their edges.
TRect ParentClip(const TdtpShape& s)
{
    const TdtpShape* parent = s.Parent();
    if (const auto* page = dynamic_cast<const TdtpPage*>(parent)) return page->SheetBox();
    return parent->CanvasRect();
}

// Copies the area of the parent's canvas rectangle from Drawn back into Target.
void CopyParentArea(const TdtpShape& s, const TBitmap32& Drawn, TBitmap32& Target)
{
    const TRect area = IntersectRects(ParentClip(s), Target.BoundsRect());
    for (int32_t y = area.Top; y < area.Bottom; ++y)
        std::copy(Drawn.PixelPtr(area.Left, y), Drawn.PixelPtr(area.Left, y) + area.Width(),
                  Target.PixelPtr(area.Left, y));
}

// The pixels of Target that Corners (in Target's pixels) touch, two pixels wider for
// smoothing; nothing when a corner is not a number.
std::optional<TRect> ReachOf(const TFloatPoint* Corners, int Count, const TBitmap32& Target)
{
    float l = Corners[0].X, t = Corners[0].Y, r = Corners[0].X, b = Corners[0].Y;
    for (int k = 1; k < Count; ++k) {
        l = std::min(l, Corners[k].X);
        t = std::min(t, Corners[k].Y);
        r = std::max(r, Corners[k].X);
        b = std::max(b, Corners[k].Y);
    }
    if (!std::isfinite(l) || !std::isfinite(t) || !std::isfinite(r) || !std::isfinite(b))
        return std::nullopt;
    auto at = [](double v) { return int32_t(std::clamp(v, -1.0e9, 1.0e9)); };
    return IntersectRects(
        {at(std::floor(l)) - 2, at(std::floor(t)) - 2, at(std::ceil(r)) + 2, at(std::ceil(b)) + 2},
        Target.BoundsRect());
}

// Where a shape drawn through its parent can draw on Target: its curbed box in the parent's
// coordinates, of which R maps onto the whole of Target.
std::optional<TRect> ParentReach(const TdtpShape& s, const TFloatRect& R, const TBitmap32& Target)
{
    const TFloatRect box = s.ParentRect(true);
    TFloatPoint c[2] = {{box.Left, box.Top}, {box.Right, box.Bottom}};
    RectToBitmapMatrix(R, Target).XFormPoints(c, 2);
    return ReachOf(c, 2, Target);
}

// Calls Draw(target) with Target itself, or, where the shape must not draw outside its
// parent's rectangle and Reach (what it can draw on, when known) does not lie inside that
// rectangle, with a copy from which the rectangle goes back into Target.
template <class TDraw>
void DrawClipped(const TdtpShape& s, TBitmap32& Target, const std::optional<TRect>& Reach,
                 const TDraw& Draw)
{
    if (!ClipsToParent(s)) {
        Draw(Target);
        return;
    }
    if (Reach) {
        const TRect area = IntersectRects(ParentClip(s), Target.BoundsRect());
        if (Reach->IsEmpty() || (Reach->Left >= area.Left && Reach->Top >= area.Top &&
                                 Reach->Right <= area.Right && Reach->Bottom <= area.Bottom)) {
            Draw(Target);
            return;
        }
    }
    TBitmap32 copy;
    copy.Assign(Target);
    Draw(copy);
    CopyParentArea(s, copy, Target);
}

// A card on a sheet (a page on a page) drawn through its cache, R mapping onto the whole of
// Target: the pixels of its box as the sheet places it, the pixels it fills when it is drawn
// by itself. Its cache's edges, resampled, would reach into the next card's pixels where cards
// touch. Nothing for any other shape.
std::optional<TRect> CardBoxOnSheet(const TdtpShape& s, const TFloatRect& R,
                                    const TBitmap32& Target)
{
    if (!dynamic_cast<const TdtpPage*>(&s) || !dynamic_cast<const TdtpPage*>(s.Parent()))
        return std::nullopt;
    const TFloatRect box = s.ParentRect(false);
    TFloatPoint c[2] = {{box.Left, box.Top}, {box.Right, box.Bottom}};
    RectToBitmapMatrix(R, Target).XFormPoints(c, 2);
    if (!std::isfinite(c[0].X) || !std::isfinite(c[0].Y) || !std::isfinite(c[1].X) ||
        !std::isfinite(c[1].Y))
        return TRect{};
    auto at = [](double v) { return Round(std::clamp(v, -1.0e9, 1.0e9)); };
    return TRect{at(c[0].X), at(c[0].Y), at(c[1].X), at(c[1].Y)};
}

// Calls Draw(Target) so that it changes no pixel of Target outside Box: the pixels of Reach
// (what Draw can draw on) outside Box are put back afterwards.
template <class TDraw>
void DrawInsideBox(TBitmap32& Target, const TRect& Box, const std::optional<TRect>& Reach,
                   const TDraw& Draw)
{
    const TRect around = IntersectRects(Reach ? *Reach : Target.BoundsRect(), Target.BoundsRect());
    if (around.IsEmpty() || (around.Left >= Box.Left && around.Top >= Box.Top &&
                             around.Right <= Box.Right && around.Bottom <= Box.Bottom)) {
        Draw(Target);
        return;
    }
    const size_t w = size_t(around.Width());
    std::vector<TColor32> kept(w * size_t(around.Height()));
    for (int32_t y = around.Top; y < around.Bottom; ++y)
        std::copy(Target.PixelPtr(around.Left, y), Target.PixelPtr(around.Left, y) + w,
                  kept.begin() + std::ptrdiff_t(size_t(y - around.Top) * w));
    Draw(Target);
    for (int32_t y = around.Top; y < around.Bottom; ++y) {
        const TColor32* from = kept.data() + size_t(y - around.Top) * w;
        TColor32* to = Target.PixelPtr(around.Left, y);
        if (y < Box.Top || y >= Box.Bottom) {
            std::copy(from, from + w, to);
            continue;
        }
        const int32_t l = std::clamp(Box.Left, around.Left, around.Right) - around.Left;
        const int32_t r = std::clamp(Box.Right, around.Left, around.Right) - around.Left;
        std::copy(from, from + l, to);
        std::copy(from + r, from + w, to + r);
    }
}

} // namespace

// --- painting hooks ------------------------------------------------------------------------

void TdtpShape::PaintShape(TBitmap32&, const TDeviceContext&) {}
void TdtpShape::PrepareToPaint(const TBitmap32&, const TFloatRect&, const TDeviceContext&,
                               TPaintPreparation&)
{
}
void TdtpShape::PaintCanvas(QPainter&, const TDeviceContext&) {}
void TdtpShape::PaintAfterChildren(TBitmap32&, const TDeviceContext&) {}
void TdtpShape::PaintScreenExtras(TBitmap32&, const TFloatRect&) {}

void TdtpShape::ProcessCache(TBitmap32& Bitmap, const TDeviceContext&)
{
    if (FMirrored) Bitmap.Mirror();
    if (FFlipped) Bitmap.Flip();
}

bool TdtpShape::GetMustCache() const
{
    return FMustCache || FDocAngle != 0 || FMasterAlpha != 255 || GetHasEffects();
}

bool TdtpShape::PrintsStraight() const
{
    return !FMustCache && FShapes.empty() && DrawsThroughAnyMatrix();
}

float TdtpShape::CacheOversampling() const
{
    return FName == QLatin1String("byltekst") ? 20.0f : 1.0f;
}

void TdtpShape::MakeSilhouette(TBitmap32& Bitmap, TColor32 Color) const
{
    for (int32_t y = 0; y < Bitmap.Height(); ++y) {
        TColor32* p = Bitmap.ScanLine(y);
        for (int32_t x = 0; x < Bitmap.Width(); ++x)
            p[x] = (p[x] >> 24) == 0 ? (p[x] | 0xFF000000u) : Color;
    }
}

// --- the rendering path --------------------------------------------------------------------

TdtpShape::TPaintRoute TdtpShape::PaintRoute(const TBitmap32& Bitmap, const TFloatRect& R,
                                             const TDeviceContext& Ctx, bool InShapeCoords) const
{
    if (!UsableRect(R) || Bitmap.Width() <= 0 || Bitmap.Height() <= 0) return TPaintRoute::None;
    const TFloatRect box = InShapeCoords ? CurbedRect() : ParentRect(true);
    if (!Overlaps(box, R)) return TPaintRoute::None;
    if (!GetMustCache()) return TPaintRoute::Direct;
    // An opaque shape that draws all of its look through the paint matrix is drawn straight
    // on the screen too: its cache would cost a rendering, a resampling and its memory on the
    // first paint and a resampling on every later one, for an approximation of what the matrix
    // draws exactly. The screen then keeps no cache of it.
    const bool shownStraight = Ctx.DeviceType == dtScreen && FMasterAlpha == 255;
    if ((Ctx.DeviceType == dtPrinter || shownStraight) && PrintsStraight())
        return TPaintRoute::Straight;
    return TPaintRoute::Cached;
}

TFloatRect TdtpShape::RectInShape(const TFloatRect& R, bool InShapeCoords) const
{
    if (InShapeCoords) return R;
    const TFloatPoint a = ParentToShape({R.Left, R.Top});
    const TFloatPoint b = ParentToShape({R.Right, R.Bottom});
    return {a.X, a.Y, b.X, b.Y};
}

std::optional<TdtpMatrix> TdtpShape::ChildPaintMatrix(const TBitmap32& Bitmap, const TFloatRect& R,
                                                      const TDeviceContext& Ctx) const
{
    switch (PaintRoute(Bitmap, R, Ctx, false)) {
    case TPaintRoute::Direct: {
        // As PaintToBitmap sets it.
        const TFloatRect r = RectInShape(R, false);
        if (!UsableRect(r)) return std::nullopt;
        return RectToBitmapMatrix(r, Bitmap).Matrix();
    }
    case TPaintRoute::Straight:
        return StraightMatrix(Bitmap, R, false).Matrix();
    default:
        return std::nullopt;
    }
}

void TdtpShape::PaintShapeTo(TBitmap32& Bitmap, const TFloatRect& R, const TDeviceContext& Ctx,
                             bool InShapeCoords)
{
    switch (PaintRoute(Bitmap, R, Ctx, InShapeCoords)) {
    case TPaintRoute::None:
        return;
    case TPaintRoute::Direct: {
        CacheDropOwn();
        const TFloatRect r = RectInShape(R, InShapeCoords);
        const auto reach = InShapeCoords ? std::nullopt : ParentReach(*this, R, Bitmap);
        DrawClipped(*this, Bitmap, reach,
                    [&](TBitmap32& target) { PaintToBitmap(target, r, Ctx); });
        if (Ctx.DeviceType == dtScreen) PaintScreenExtras(Bitmap, r);
        return;
    }
    case TPaintRoute::Straight: {
        // A one-off rendering at print resolution: the cache would cost a rendering at its
        // own resolution, a resampling and its memory, and approximate what the paint matrix
        // draws exactly. A cache kept for the screen stays as it is.
        if (Ctx.DeviceType == dtScreen) CacheDropOwn();
        const TdtpTransform t = StraightMatrix(Bitmap, R, InShapeCoords);
        auto draw = [&](TBitmap32& target) {
            if (FMasterAlpha == 255) {
                UpdateTransform(t.Matrix());
                PaintShape(target, Ctx);
                PaintAfterChildren(target, Ctx);
            } else {
                PaintThroughLayer(target, t, Ctx);
            }
        };
        DrawClipped(*this, Bitmap, InShapeCoords ? std::nullopt : ParentReach(*this, R, Bitmap),
                    draw);
        return;
    }
    case TPaintRoute::Cached:
        PaintCached(Bitmap, R, Ctx, InShapeCoords, CacheOversampling());
        return;
    }
}

void TdtpShape::PaintThroughLayer(TBitmap32& Bitmap, const TdtpTransform& T,
                                  const TDeviceContext& Ctx)
{
    if (FMasterAlpha == 0) return;
    // The layer covers the shape's curbed box on the bitmap, inside the bitmap's clip.
    TFloatPoint c[4];
    const auto corners = GetCurbedCorners();
    for (int k = 0; k < 4; ++k)
        c[k] = corners[size_t(k)];
    T.XFormPoints(c, 4);
    float l = c[0].X, t = c[0].Y, r = c[0].X, b = c[0].Y;
    for (const TFloatPoint& p : c) {
        l = std::min(l, p.X);
        t = std::min(t, p.Y);
        r = std::max(r, p.X);
        b = std::max(b, p.Y);
    }
    if (!std::isfinite(l) || !std::isfinite(t) || !std::isfinite(r) || !std::isfinite(b)) return;
    auto at = [](double v) { return int32_t(std::clamp(v, -1.0e9, 1.0e9)); };
    const TRect area = IntersectRects(
        {at(std::floor(l)) - 1, at(std::floor(t)) - 1, at(std::ceil(r)) + 1, at(std::ceil(b)) + 1},
        Bitmap.ClipRect());
    if (area.IsEmpty()) return;
    // Drawn like a cache (transparent, merged), then blended with the master alpha.
    auto layer = std::make_shared<TBitmap32>();
    const TColor32 edge = Color32(TColor(FBHandleEdgeColor), 0);
    layer->SetSize(area.Width(), area.Height(), edge);
    layer->SetOuterColor(edge);
    layer->SetCombineMode(cmMerge);
    layer->SetDrawMode(dmBlend);
    TdtpTransform lt = T;
    lt.Translate(-area.Left, -area.Top);
    const bool queued = Bitmap.Deferring();
    if (queued) layer->BeginDeferred();
    UpdateTransform(lt.Matrix());
    PaintShape(*layer, Ctx);
    PaintAfterChildren(*layer, Ctx);
    const uint32_t master = FMasterAlpha;
    auto blend = [layer, area, master](TBitmap32& target, int32_t top, int32_t bottom) {
        for (int32_t y = std::max(top, area.Top); y < std::min(bottom, area.Bottom); ++y)
            BlendLineEx(layer->ScanLine(y - area.Top), target.PixelPtr(area.Left, y), area.Width(),
                        master);
    };
    if (!queued) {
        blend(Bitmap, area.Top, area.Bottom);
        return;
    }
    // The layer's own drawing joins the bitmap's queue: its steps are made with the
    // bitmap's, then each row group draws its rows of the layer and blends them.
    Bitmap.DeferMade([layer, area, makers = layer->TakeDeferredMakers(), blend]() -> TRowStep {
        auto steps = std::make_shared<std::vector<TRowStep>>();
        for (const TStepMaker& make : makers)
            if (TRowStep step = make()) steps->push_back(std::move(step));
        return [layer, area, steps, blend](TBitmap32& target, int32_t top, int32_t bottom) {
            const int32_t t0 = std::max(top, area.Top), t1 = std::min(bottom, area.Bottom);
            if (t0 >= t1) return;
            for (const TRowStep& step : *steps)
                step(*layer, t0 - area.Top, t1 - area.Top);
            blend(target, t0, t1);
        };
    });
}

TdtpTransform TdtpShape::StraightMatrix(const TBitmap32& Bitmap, const TFloatRect& R,
                                        bool InShapeCoords) const
{
    // What the cache does in pixels, in shape space: mirror and flip inside the curbed box,
    // then turn and place the shape in its parent.
    TdtpTransform t;
    if (FMirrored) {
        t.Scale(-1, 1);
        t.Translate(double(FDocWidth) + FCurbRight - FCurbLeft, 0);
    }
    if (FFlipped) {
        t.Scale(1, -1);
        t.Translate(0, double(FDocHeight) + FCurbBottom - FCurbTop);
    }
    if (!InShapeCoords) {
        t.Rotate(-double(FDocAngle), 0, 0);
        t.Translate(FDocLeft, FDocTop);
    }
    t.Translate(-double(R.Left), -double(R.Top));
    t.Scale(double(Bitmap.Width()) / (double(R.Right) - R.Left),
            double(Bitmap.Height()) / (double(R.Bottom) - R.Top));
    return t;
}

void TdtpShape::PaintToBitmap(TBitmap32& Bitmap, const TFloatRect& R, const TDeviceContext& Ctx)
{
    if (!UsableRect(R)) return;
    UpdateTransform(RectToBitmapMatrix(R, Bitmap).Matrix());
    PaintShape(Bitmap, Ctx);
    if (UseCanvasPainting() && Bitmap.Width() > 0 && Bitmap.Height() > 0) {
        QImage view = Bitmap.ImageView();
        QPainter painter(&view);
        painter.setRenderHint(QPainter::Antialiasing);
        PaintCanvas(painter, Ctx);
    }
    // Children drawn into a large bitmap on several workers: their fills are queued and the
    // bitmap's row groups then take them all at once, one job instead of one a polygon.
    const bool queue = !Bitmap.Deferring() && FShapes.size() > 1 &&
                       TWorkerPool::Global().WorkerCount() > 1 &&
                       int64_t(Bitmap.Width()) * Bitmap.Height() >= kQueuedPaintPixels;
    auto shown = [](const TdtpShape& c) {
        return c.Visible() && c.DocWidth() != 0 && (c.DocHeight() != 0 || c.PaintsWithZeroHeight());
    };
    TDeferredDrawing queued(Bitmap, queue);
    if (queue) {
        // What the children build for the paint's matrix (the lines of a kind of polygon) is
        // built over the workers first; they are then drawn one after the other, in order.
        std::vector<TdtpShape*> children;
        for (const auto& c : FShapes)
            if (shown(*c)) children.push_back(c.get());
        TPaintPreparation preparation;
        preparation.CopyBytesLeft = int64_t(TBitmap32::DeferredBytesLimit);
        TWorkerPool::Global().ForEachRow(0, int32_t(children.size()), [&](int32_t i, int32_t) {
            children[size_t(i)]->PrepareToPaint(Bitmap, R, Ctx, preparation);
        });
    }
    for (const auto& c : FShapes)
        if (shown(*c)) c->PaintShapeTo(Bitmap, R, Ctx, false);
    queued.Run();
    PaintAfterChildren(Bitmap, Ctx);
}

void TdtpShape::PaintCached(TBitmap32& Bitmap, const TFloatRect& R, const TDeviceContext& Ctx,
                            bool InShapeCoords, float Factor)
{
    const float wanted = (Ctx.CacheDpm > 0 && std::isfinite(Ctx.CacheDpm))     ? Ctx.CacheDpm
                         : (Ctx.ActualDpm > 0 && std::isfinite(Ctx.ActualDpm)) ? Ctx.ActualDpm
                                                                               : DefaultDpm;
    // The resolution a cache built now has.
    const auto buildDpm = [&] {
        float dpm = FPreview ? wanted / 4 : wanted * (Factor > 0 ? Factor : 1);
        if (!(dpm > 0)) dpm = wanted;
        // Keep the cache under its pixel cap: the shape still renders, at a lower resolution.
        const double w = double(FCurbLeft) + FDocWidth + FCurbRight;
        const double h = double(FCurbTop) + FDocHeight + FCurbBottom;
        const double pixels = (w * dpm + 2) * (h * dpm + 2);
        const double cap = CachePixelCap(*this, wanted);
        if (pixels > cap) dpm = float(dpm * std::sqrt(cap / pixels));
        return dpm;
    };
    bool valid = HasValidCache();
    if (Ctx.ForceResolution && wanted != FCacheDpm) valid = false;
    // A print cache held from an earlier job serves printing at its own resolution only.
    if (valid && FCacheHeld && (Ctx.DeviceType != dtPrinter || buildDpm() != FCacheDpm))
        valid = false;
    if (FTag == ShapeTags::KeepCache && FCacheDIB) {
        FCacheUniform.reset(); // the cache was filled from outside
        FCacheDpm = wanted;
        SetTag(0);
        valid = true;
    }
    if (!valid) {
        const float dpm = buildDpm();
        FCacheDpm = dpm;
        FCacheHeld = false;
        const int32_t cl = Ceil(double(FCurbLeft) * dpm);
        const int32_t cr = Ceil((double(FDocWidth) + FCurbRight) * dpm);
        const int32_t ct = Ceil(double(FCurbTop) * dpm);
        const int32_t cb = Ceil((double(FDocHeight) + FCurbBottom) * dpm);
        if (!FCacheDIB || FCacheDIB.use_count() > 1) FCacheDIB = std::make_shared<TBitmap32>();
        const TColor32 edge = Color32(TColor(FBHandleEdgeColor), 0);
        FCacheDIB->SetSize(std::max(0, cl + cr), std::max(0, ct + cb), edge);
        FCacheDIB->SetOuterColor(edge);
        FCacheDIB->SetCombineMode(cmMerge);
        FCacheDIB->SetDrawMode(dmBlend);
        SetBitmapStretchFilter(*FCacheDIB, Ctx.Quality);
        TDeviceContext copy = Ctx;
        copy.ActualDpm = dpm;
        const TFloatRect cacheRect{-cl / dpm, -ct / dpm, cr / dpm, cb / dpm};
        if (FCacheDIB->Width() > 0 && FCacheDIB->Height() > 0) {
            PaintToBitmap(*FCacheDIB, cacheRect, copy);
            ProcessCache(*FCacheDIB, copy);
            if (Ctx.DeviceType == dtScreen) PaintScreenExtras(*FCacheDIB, cacheRect);
        }
        FCacheUniform.reset();
        FCacheSamplings = 0;
        FCacheForPrint = Ctx.DeviceType == dtPrinter;
    }
    if (!FCacheDIB || FCacheDIB->Width() <= 0 || FCacheDIB->Height() <= 0 || !(FCacheDpm > 0))
        return;
    FCacheDIB->SetMasterAlpha(uint8_t(std::min<uint32_t>(FMasterAlpha, 255)));
    // A cache that is sampled again (a repaint) gets its uniform map, which lets the sampler
    // take flat areas as they are; a cache printing uses for a few bands is not worth the pass.
    const bool buildUniform = !FCacheUniform && !FCacheForPrint && ++FCacheSamplings >= 2;
    if (buildUniform) FCacheUniform = std::make_unique<TdtpUniformMap>();

    const double d = FCacheDpm;
    const int32_t cl = Ceil(double(FCurbLeft) * d);
    const int32_t ct = Ceil(double(FCurbTop) * d);
    TdtpTransform t;
    // Read at the centres, the cache's pixels sit half a pixel further: the sampler's read of
    // the centre of cache pixel k then takes pixel k itself.
    const double centre = Ctx.SampleAtCentres ? 0.5 : 0.0;
    t.Translate(centre - cl, centre - ct);
    t.Scale(1.0 / d, 1.0 / d);
    if (!InShapeCoords) {
        t.Rotate(-double(FDocAngle), 0, 0);
        t.Translate(FDocLeft, FDocTop);
    }
    t.Translate(-double(R.Left), -double(R.Top));
    t.Scale(double(Bitmap.Width()) / (double(R.Right) - R.Left),
            double(Bitmap.Height()) / (double(R.Bottom) - R.Top));

    // The cache's pixels through the same transform bound what the sampler draws.
    const TRect cr = FCacheDIB->ClipRect();
    const TFloatRect source{float(cr.Left), float(cr.Top), float(cr.Right), float(cr.Bottom)};
    TFloatPoint corners[4] = {{source.Left, source.Top},
                              {source.Right, source.Top},
                              {source.Left, source.Bottom},
                              {source.Right, source.Bottom}};
    t.XFormPoints(corners, 4);
    const std::optional<TRect> reach = ReachOf(corners, 4, Bitmap);
    const std::optional<TRect> cardBox =
        InShapeCoords ? std::nullopt : CardBoxOnSheet(*this, R, Bitmap);
    if (Ctx.DeviceType == dtScreen && !Ctx.DropCacheAfterRender && Bitmap.Deferring() &&
        !ClipsToParent(*this) && !cardBox) {
        // The screen's drawing is queued (a page on several workers): the sampling joins the
        // queue, each row group sampling its own rows after what was queued before them, so
        // that the page's rows are shared out once for all of its shapes, not once for every
        // cached one. The step holds the cache; the uniform map stays with the shape, which
        // drops it only when the cache changes, never while its page is painted. A uniform
        // map still to be built is built by the queue's makers, over the workers, before any
        // row is sampled. (Printing drops each cache once drawn, so it samples at once.)
        if (!reach || reach->IsEmpty()) {
            if (buildUniform) FCacheUniform->Build(*FCacheDIB);
            return;
        }
        const TdtpUniformMap* uniform = FCacheUniform.get();
        TRowStep step = [map = FCacheDIB, uniform, t,
                         over = SamplerOversampling(), R, source,
                         rows = *reach](TBitmap32& target, int32_t top, int32_t bottom) {
            if (bottom <= rows.Top || top >= rows.Bottom) return;
            TdtpMapSampler sampler;
            sampler.SetOverSampling(over);
            sampler.SetDest(&target);
            sampler.SetDestRect(R);
            sampler.SetMap(map.get());
            sampler.SetUniformMap(uniform);
            sampler.SetTransform(&t);
            sampler.SampleRows(source, top, bottom);
        };
        if (buildUniform)
            Bitmap.DeferMade([map = FCacheDIB, build = FCacheUniform.get(), step = std::move(step)] {
                build->Build(*map);
                return step;
            });
        else
            Bitmap.Defer(std::move(step));
        return;
    }
    if (buildUniform) FCacheUniform->Build(*FCacheDIB);
    auto sample = [&](TBitmap32& dest) {
        TdtpMapSampler sampler;
        sampler.SetOverSampling(SamplerOversampling());
        sampler.SetDest(&dest);
        sampler.SetDestRect(R);
        sampler.SetMap(FCacheDIB.get());
        sampler.SetUniformMap(FCacheUniform.get());
        sampler.SetTransform(&t);
        sampler.SampleRect(source);
    };
    if (cardBox)
        DrawInsideBox(Bitmap, *cardBox, reach, sample);
    else
        DrawClipped(*this, Bitmap, reach, sample);
    if (Ctx.DropCacheAfterRender) CacheDropOwn();
}

// --- cache control -------------------------------------------------------------------------

TBitmap32* TdtpShape::CacheDIB()
{
    FCacheUniform.reset();
    if (FCacheDIB && FCacheDIB.use_count() > 1) FCacheDIB = std::make_shared<TBitmap32>(*FCacheDIB);
    return FCacheDIB.get();
}

void TdtpShape::ShareCacheFrom(const TdtpShape& Source)
{
    if (&Source == this || !Source.FCacheDIB) return;
    FCacheDIB = Source.FCacheDIB;
    FCacheDpm = Source.FCacheDpm;
    FCacheForPrint = Source.FCacheForPrint;
    FCacheHeld = Source.FCacheHeld;
    FCacheUniform.reset();
    FCacheSamplings = 0;
}

void TdtpShape::CacheDropOwn()
{
    if (FTag == ShapeTags::KeepCache) return;
    FCacheDIB.reset();
    FCacheUniform.reset();
    FCacheDpm = 0;
    FCacheHeld = false;
}

void TdtpShape::HoldPrintCache()
{
    if (FCacheForPrint && FCacheDIB) FCacheHeld = true;
}

void TdtpShape::CacheDropPrinted()
{
    if (FCacheForPrint && FCacheDIB) {
        CacheDropOwn();
        if (!FCacheDIB) FCacheForPrint = false;
    }
    for (const auto& c : FShapes)
        c->CacheDropPrinted();
    if (TdtpShape* h = ChildrenHolder()) h->CacheDropPrinted();
}

void TdtpShape::CacheDrop()
{
    CacheDropOwn();
    for (const auto& c : FShapes)
        c->CacheDrop();
    if (TdtpShape* h = ChildrenHolder()) h->CacheDrop();
}

void TdtpShape::InvalidateCache()
{
    for (TdtpShape* s = this; s; s = s->FParent) {
        s->UpdateCurbs();
        if (s->FTag != ShapeTags::KeepCache) s->FCacheDpm = 0;
        // A card on a sheet that changes is no longer the card its key names.
        if (s->FParent)
            if (auto* card = dynamic_cast<TdtpPage*>(s); card && card->CardKey() != 0)
                card->SetCardKey(0);
    }
}

void TdtpShape::Invalidate()
{
    if (FDocument) FDocument->InvalidateShape(this);
    if (FParent) FParent->InvalidateCache();
}

void TdtpShape::InvalidateSimple()
{
    if (FDocument) FDocument->InvalidateShape(this);
}

void TdtpShape::Refresh()
{
    InvalidateCache();
    UpdateCurbs();
    Invalidate();
}

void TdtpShape::Regenerate()
{
    InvalidateCache();
    for (const auto& c : FShapes)
        c->Regenerate();
    UpdateCurbs();
    Invalidate();
}

void TdtpShape::RegenerateSimple()
{
    if (FTag != ShapeTags::KeepCache) FCacheDpm = 0;
    if (FDocument) FDocument->InvalidateShape(this);
}

void TdtpShape::SetTag(int32_t v)
{
    if (v == FTag) return;
    FTag = v;
    if (v == ShapeTags::KeepCache && !FCacheDIB) FCacheDIB = std::make_shared<TBitmap32>();
    Changed();
}

void TdtpShape::SetPreview(bool Value)
{
    if (Value == FPreview) return;
    FPreview = Value;
    if (!Value) RegenerateSimple();
}

// --- export --------------------------------------------------------------------------------

std::unique_ptr<TBitmap32> TdtpShape::ExportToBitmap(int32_t AWidth, int32_t AHeight,
                                                     int32_t Curbsize, TDeviceType DeviceType)
{
    if (int64_t(AWidth) * AHeight <= 0 || AWidth <= 0 || Curbsize < 0) return nullptr;
    auto b = std::make_unique<TBitmap32>();
    ExportToBitmapDIB(*b, AWidth, AHeight, Curbsize, DeviceType);
    return b;
}

void TdtpShape::ExportToBitmapDIB(TBitmap32& Bitmap, int32_t AWidth, int32_t AHeight,
                                  int32_t Curbsize, TDeviceType DeviceType)
{
    if (int64_t(AWidth) * AHeight <= 0 || AWidth <= 0 || Curbsize < 0) return;
    Bitmap.SetSize(AWidth + 2 * Curbsize, AHeight + 2 * Curbsize);
    const TColor32 edge = Color32(TColor(FBHandleEdgeColor), 0);
    Bitmap.Clear(edge);
    Bitmap.SetOuterColor(edge);
    if (!(FDocWidth > 0) || !(FDocHeight > 0)) return;
    const float s = std::min(AWidth / FDocWidth, AHeight / FDocHeight);
    const float m = Curbsize / s;
    TDeviceContext ctx;
    ctx.DeviceType = DeviceType;
    ctx.Background = 0x00FFFFFF;
    ctx.ActualDpm = ctx.CacheDpm = s;
    ctx.Quality = dtpsfLinear;
    PaintShapeTo(Bitmap, {-m, -m, FDocWidth + m, FDocHeight + m}, ctx, true);
}

void TdtpShape::ExportShapeToBitmap(TBitmap32& Bitmap, int32_t AWidth, int32_t AHeight, int32_t,
                                    int32_t, int32_t, int32_t, int32_t, TDeviceType DeviceType)
{
    if (int64_t(AWidth) * AHeight <= 0 || AWidth <= 0) return;
    Bitmap.SetSize(AWidth, AHeight);
    Bitmap.Clear(0x00FFFFFF);
    if (!(FDocWidth > 0) || !(FDocHeight > 0)) return;
    const float s = std::min(AWidth / FDocWidth, AHeight / FDocHeight);
    TDeviceContext ctx;
    ctx.DeviceType = DeviceType;
    ctx.Background = 0;
    ctx.ActualDpm = ctx.CacheDpm = s;
    ctx.Quality = dtpsfLinear;
    PaintShapeTo(Bitmap, {0, 0, AWidth / s, AHeight / s}, ctx, true);
}

// --- hit tests -----------------------------------------------------------------------------

TFloatPoint TdtpShape::ShapeToCache(const TFloatPoint& P) const
{
    if (!HasValidCache()) return {-1, -1};
    const double d = FCacheDpm;
    return {float(Ceil(double(FCurbLeft) * d) + P.X * d),
            float(Ceil(double(FCurbTop) * d) + P.Y * d)};
}

TFloatPoint TdtpShape::ScreenToCache(const TPoint& P) const
{
    return ShapeToCache(ScreenToShape(P));
}

bool TdtpShape::HitTestCache(const TPoint& Pos) const
{
    if (!FCacheDIB) return true;
    const TFloatPoint c = ScreenToCache(Pos);
    const int32_t x = Round(c.X), y = Round(c.Y);
    if (x < 0 || y < 0 || x >= FCacheDIB->Width() || y >= FCacheDIB->Height()) return true;
    if (!FDocument) return false;
    const uint32_t threshold = FMasterAlpha * 50 / 255;
    // The hit points are screen pixels around the pointer: each one is taken into the cache
    // on its own. Counted in cache pixels they would shrink with the cache's resolution (a
    // small text is cached six times finer), and a click beside a thin stroke would miss it.
    for (int32_t i = 0; i < FDocument->SmartHitPointCount(); ++i) {
        const TPoint o = FDocument->SmartHitPoint(i);
        const TFloatPoint p = o.X == 0 && o.Y == 0 ? c : ScreenToCache({Pos.X + o.X, Pos.Y + o.Y});
        const int32_t px = Round(p.X), py = Round(p.Y);
        const TColor32 c32 =
            (px >= 0 && py >= 0 && px < FCacheDIB->Width() && py < FCacheDIB->Height())
                ? FCacheDIB->Pixel(px, py)
                : FCacheDIB->OuterColor();
        if ((c32 >> 24) > threshold) return true;
    }
    return false;
}

THitTestInfo TdtpShape::GetHitTestInfoAt(const TPoint& Pos) const
{
    if (!BoundsRegion().Contains(float(Pos.X), float(Pos.Y))) return htNone;
    if (FCacheDIB) return HitTestCache(Pos) ? htShape : htNone;
    if (!FDocument) return htNone;
    const TPolyRegion region = ShapeRegion();
    for (int32_t i = 0; i < FDocument->SmartHitPointCount(); ++i) {
        const TPoint o = FDocument->SmartHitPoint(i);
        if (region.Contains(float(Pos.X + o.X), float(Pos.Y + o.Y))) return htShape;
    }
    return htNone;
}

THitTestInfo TdtpShape::GetHitTestInfoDblClickAt(const TPoint& Pos, TdtpShape*& Shape)
{
    Shape = nullptr;
    if (!BoundsRegion().Contains(float(Pos.X), float(Pos.Y))) return htNone;
    Shape = this;
    for (int32_t i = GetShapeCount() - 1; i >= 0; --i) {
        TdtpShape* found = nullptr;
        const THitTestInfo h = FShapes[size_t(i)]->GetHitTestInfoDblClickAt(Pos, found);
        if (h != htNone) {
            Shape = found;
            return h;
        }
    }
    if (!FShapes.empty()) {
        Shape = nullptr;
        return htNone;
    }
    if (FCacheDIB && !HitTestCache(Pos)) {
        Shape = nullptr;
        return htNone;
    }
    return htShape;
}

bool TdtpShape::IntersectWithRect(const TRect& R) const
{
    const TPolyRegion region = BoundsRegion();
    if (region.Contours().empty()) return false;
    const auto& poly = region.Contours().front();
    const float l = float(R.Left), t = float(R.Top), r = float(R.Right), b = float(R.Bottom);
    for (const auto& p : poly)
        if (p.X >= l && p.X <= r && p.Y >= t && p.Y <= b) return true;
    const TFloatPoint corners[4] = {{l, t}, {r, t}, {r, b}, {l, b}};
    for (const auto& c : corners)
        if (region.Contains(c.X, c.Y)) return true;
    // Edges crossing each other.
    auto cross = [](TFloatPoint a, TFloatPoint b, TFloatPoint c, TFloatPoint d) {
        auto orient = [](TFloatPoint p, TFloatPoint q, TFloatPoint r) {
            return (q.X - p.X) * (r.Y - p.Y) - (q.Y - p.Y) * (r.X - p.X);
        };
        const float o1 = orient(a, b, c), o2 = orient(a, b, d), o3 = orient(c, d, a),
                    o4 = orient(c, d, b);
        return ((o1 > 0) != (o2 > 0)) && ((o3 > 0) != (o4 > 0));
    };
    for (size_t i = 0; i < poly.size(); ++i) {
        const TFloatPoint a = poly[i], b2 = poly[(i + 1) % poly.size()];
        for (int k = 0; k < 4; ++k)
            if (cross(a, b2, corners[k], corners[(k + 1) % 4])) return true;
    }
    return false;
}

} // namespace plakora

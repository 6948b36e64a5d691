// The polygon shape family and the shared polygon routines.
#include "engine/shapes/dtpPolygonShape.h"

#include "XmlDocument.h"
#include "engine/edit/dtpUndoText.h"
#include "engine/model/dtpDocument.h"
#include "engine/model/dtpError.h"
#include "engine/render/dtpGraphics.h"
#include "platform/core/Rounding.h"
#include "platform/gfx/LineClip.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace plakora {

// Turns a document size and a few parameters into lines of points (FPts), then paints, resizes,
// saves and loads them. The lines come either from a kind's BuildPolygon or, with FStorePoints
// set, from the shape's own data, which is never rebuilt. UpdateTransform marks built lines as
// stale when the paint scale changes, and the next screen paint rebuilds them through
// UpdateDrawPolygons. PaintShape then makes device polygons from lines and matrix, at once or
// through the bitmap's queue. Printing builds its own lines and afterwards puts the shape's lines
// and matrix back.
DTP_IMPLEMENT_SHAPE_CLASS(TdtpPolygonShape)
DTP_IMPLEMENT_SHAPE_CLASS(TdtpEllipseShape)
DTP_IMPLEMENT_SHAPE_CLASS(TdtpRectangleShape)
DTP_IMPLEMENT_SHAPE_CLASS(TdtpRoundRectShape)
DTP_IMPLEMENT_SHAPE_CLASS(TdtpStarShape)
DTP_IMPLEMENT_SHAPE_CLASS(TdtpTriangleShape)

void RegisterPolygonShapeClasses()
{
    RegisterShapeClass(TdtpPolygonShape::StaticClass());
    RegisterShapeClass(TdtpEllipseShape::StaticClass());
    RegisterShapeClass(TdtpRectangleShape::StaticClass());
    RegisterShapeClass(TdtpTriangleShape::StaticClass());
    RegisterShapeClass(TdtpRoundRectShape::StaticClass());
    RegisterShapeClass(TdtpStarShape::StaticClass());
}

namespace {

constexpr double kPi = std::numbers::pi;

// A value read from a file: finite and inside [lo, hi], else the nearest bound (0 for NaN).
float Bounded(float v, float lo, float hi)
{
    // NaN needs its own test because std::clamp compares with less-than, which is false for NaN,
    // and would hand the NaN back.
    if (std::isnan(v)) return std::clamp(0.0f, lo, hi);
    return std::clamp(v, lo, hi);
}

} // namespace

// --- dashed lines ---------------------------------------------------------------------------

void DrawStippledLines(TBitmap32& Bitmap, const TContourList& Points, TColor32 Color, bool Closed,
                       TStipple& Stipple)
{
    const int32_t count = int32_t(Stipple.Pattern.size());
    // Step is divided by further down, so it has to be positive; written as a negated comparison
    // the test turns NaN away too.
    if (count == 0 || !(Stipple.Step > 0) || !std::isfinite(Stipple.Step)) return;
    // One list of 1-pixel-wide quadrilaterals per distinct colour of the pattern.
    std::vector<std::pair<TColor32, TContourList>> byColor;
    // The returned reference points into a vector that the next new colour may reallocate, so it
    // has to be used at once, as quad does. Colours are later filled in the order in which they
    // were first met.
    auto listFor = [&](TColor32 c) -> TContourList& {
        for (auto& [color, list] : byColor)
            if (color == c) return list;
        byColor.emplace_back(c, TContourList{});
        return byColor.back().second;
    };
    auto quad = [&](TColor32 c, std::initializer_list<TFloatPoint> q) {
        listFor(c).AddContour(q.begin(), q.size());
    };
    const float period = float(count);
    // fmod keeps the sign of its first argument, so a negative position is lifted by one period:
    // with 8 entries, -3 becomes 5. The narrowing to float can round a value just under the period
    // up to the period itself, which is why the entry index below is capped.
    auto wrap = [&](double c) {
        c = std::fmod(c, double(period));
        return float(c < 0 ? c + period : c);
    };
    const TRect clip = Bitmap.ClipRect();
    // The margin of two pixels is wider than the half pixel a dash reaches to either side of its
    // line, so the ends made by clipping lie outside the visible area.
    const double cx0 = clip.Left - 2.0, cy0 = clip.Top - 2.0, cx1 = clip.Right + 2.0,
                 cy1 = clip.Bottom + 2.0;

    auto segment = [&](TFloatPoint p, TFloatPoint q) {
        const double dx = double(q.X) - p.X, dy = double(q.Y) - p.Y;
        const double len = std::hypot(dx, dy);
        // A segment without length has no direction to divide out. It leaves the counter as it
        // was, so repeated points do not disturb the pattern.
        if (!(len > 0) || !std::isfinite(len)) return;
        // Only the visible part is walked; the pattern position still runs over the rest.
        double t0 = 0, t1 = 1;
        // The start position is kept and the counter moved on by the whole length before the clip
        // test, so a segment that is out of view still shifts the dashes of those after it.
        const float start = Stipple.Counter;
        Stipple.Counter = wrap(double(start) + double(Stipple.Step) * len);
        if (!ClipSegmentToRect(p.X, p.Y, dx, dy, cx0, cy0, cx1, cy1, t0, t1) || t0 >= t1) return;
        const double ux = dx / len, uy = dy / len;
        // Half a pixel along the normal to each side gives the dash its width of one pixel.
        const double nx = -uy * 0.5, ny = ux * 0.5;
        // Pattern position where the visible part begins. With 8 entries, Step 0.5, start 0, a
        // length of 100 and t0 of 0.2, 20 pixels are skipped, which is 10 entries, so the walk
        // begins at entry 2.
        double c = wrap(double(start) + double(Stipple.Step) * len * t0);
        double s = len * t0;
        const double end = len * t1;
        while (s < end) {
            const int32_t entry = std::min(int32_t(c), count - 1);
            const TColor32 col = Stipple.Pattern[size_t(entry)];
            // Run on while the following entries have the same colour.
            double units = double(entry + 1) - c;
            // Position 2.5 in four white and four black entries leaves 0.5 of entry 2 and all of
            // entry 3, so units ends at 1.5. The bound by the period ends the search when the
            // whole pattern has one colour.
            int32_t k = entry + 1;
            while (Stipple.Pattern[size_t(k % count)] == col && units < period) {
                units += 1;
                ++k;
            }
            // Step counts entries per pixel, so dividing by it gives pixels: 1.5 entries at Step
            // 0.5 make a dash of 3 pixels. The last dash is cut at the end of the visible part.
            const double e = std::min(end, s + units / Stipple.Step);
            const float ax = float(p.X + ux * s), ay = float(p.Y + uy * s);
            const float bx = float(p.X + ux * e), by = float(p.Y + uy * e);
            quad(col, {{float(ax + nx), float(ay + ny)},
                       {float(bx + nx), float(by + ny)},
                       {float(bx - nx), float(by - ny)},
                       {float(ax - nx), float(ay - ny)}});
            c = wrap(c + (e - s) * Stipple.Step);
            s = e;
        }
    };

    for (const auto& line : Points) {
        // A lone point has no segment to walk. It shows as one pixel square if the line is closed,
        // and not at all if it is open.
        if (line.size() == 1) {
            if (Closed) {
                const TFloatPoint p = line[0];
                // The only use of Color: dashes take their colours from the pattern. The alpha is
                // forced to opaque.
                quad(Color | 0xFF000000u,
                     {{p.X, p.Y}, {p.X + 1, p.Y}, {p.X + 1, p.Y + 1}, {p.X, p.Y + 1}});
            }
            continue;
        }
        if (line.size() < 2) continue;
        for (size_t i = 0; i + 1 < line.size(); ++i)
            segment(line[i], line[i + 1]);
        // The closing edge goes on from the counter the last edge left, and the counter also
        // carries over to the next line and back to the caller.
        if (Closed) segment(line.back(), line.front());
    }
    for (auto& [color, list] : byColor) {
        TPolygon32 poly;
        poly.SetAntialiased(true);
        // Dashes of one colour overlap where segments meet at a corner. With the winding rule the
        // overlap stays filled, where an even-odd fill would cut it out.
        poly.SetFillMode(pfWinding);
        poly.SetContours(std::move(list));
        poly.DrawFill(Bitmap, color);
    }
}

// --- TdtpPolygonShape ----------------------------------------------------------------------

TdtpPolygonShape::TdtpPolygonShape()
{
    // One empty line is there from the start, since the code that adds points writes to
    // FPts.back().
    FPts.emplace_back();
    SetDocWidth(40);
    SetDocHeight(30);
    FFillAlpha = 255;
    FFillColor = 0xFF0000;
    FIsClosed = true;
    FOutlineColor = 0;
    // Goes through the setter, unlike the fields around it, because the setter also derives the
    // curb size from the width.
    SetOutlineWidth(0.5f);
    FStippleSize = 2;
    FStorePoints = false;
    FUseOutline = true;
    FUseFill = true;
    FUseStipple = false;
}

TdtpPolygonShape::~TdtpPolygonShape() = default;

// Pixels per document unit: a matrix with A = 3 and B = 4 gives 5. A zero or non-finite length
// falls back to 1, so that callers can multiply by the result without a test of their own.
float TdtpPolygonShape::PaintScale() const
{
    // The length of the matrix's x axis, so that a turned or mirrored matrix scales the same.
    const TdtpMatrix& m = Transform().Matrix();
    const double a = std::hypot(double(m.A), double(m.B));
    return (a > 0 && std::isfinite(a)) ? float(a) : 1.0f;
}

float TdtpPolygonShape::CacheOversampling() const
{
    return HasEffects() ? 1.0f : 2.0f;
}

// One enabled effect is enough to answer no; effects that are present but switched off do not
// count. EndPrintPaint relies on this to decide whether the matrix is put back.
bool TdtpPolygonShape::DrawsThroughAnyMatrix() const
{
    for (int32_t i = 0; i < EffectCount(); ++i)
        if (Effects(i)->Enabled()) return false;
    return true;
}

// The single empty line that ClearPolygon leaves counts as empty. Two or more lines count as
// content even when they hold no points.
bool TdtpPolygonShape::IsEmpty() const
{
    return FPts.empty() || (FPts.size() == 1 && FPts[0].empty());
}

void TdtpPolygonShape::GetPolygonBounds(TFloatRect& R) const
{
    R = {0, 0, 0, 0};
    // Starting from a real point keeps the origin out of the box of a shape that lies away from
    // it. Without any points the zero rectangle stands.
    if (!FPts.empty() && !FPts[0].empty()) {
        const TFloatPoint p = FPts[0][0];
        R = {p.X, p.Y, p.X, p.Y};
    }
    for (const auto& line : FPts)
        for (const TFloatPoint& p : line) {
            R.Left = std::min(R.Left, p.X);
            R.Top = std::min(R.Top, p.Y);
            R.Right = std::max(R.Right, p.X);
            R.Bottom = std::max(R.Bottom, p.Y);
        }
}

// The polygon is moved to the origin first because ScalePolygon scales about it. For bounds from
// 10 to 30 fitted to 100 to 140, a point at 20 goes to 10, is doubled to 20 and lands at 120. If
// either rectangle has no width or height, the scaling, which would divide by zero, is left out
// and the polygon is only moved.
void TdtpPolygonShape::FitPolygonToRect(const TFloatRect& R)
{
    TFloatRect b;
    GetPolygonBounds(b);
    TranslatePolygon(-b.Left, -b.Top);
    if (b.Right > b.Left && b.Bottom > b.Top && R.Right > R.Left && R.Bottom > R.Top)
        ScalePolygon((R.Right - R.Left) / (b.Right - b.Left),
                     (R.Bottom - R.Top) / (b.Bottom - b.Top));
    TranslatePolygon(R.Left, R.Top);
}

void TdtpPolygonShape::TranslatePolygon(float DX, float DY)
{
    if (DX == 0 && DY == 0) return;
    for (auto& line : FPts)
        for (auto& p : line) {
            p.X += DX;
            p.Y += DY;
        }
    GeometryChanged();
}

// Scales about the origin of the shape, not about the polygon's centre, so points away from the
// origin also move.
void TdtpPolygonShape::ScalePolygon(float SX, float SY)
{
    for (auto& line : FPts)
        for (auto& p : line) {
            p.X *= SX;
            p.Y *= SY;
        }
    GeometryChanged();
}

// Points go to the last line; NewLine decides where a new one begins. A list without lines gets
// one first, so that back() is valid.
void TdtpPolygonShape::Add(const TFloatPoint& P)
{
    if (FPts.empty()) FPts.emplace_back();
    FPts.back().push_back(P);
    GeometryChanged();
}

void TdtpPolygonShape::Add(float X, float Y)
{
    Add(TFloatPoint{X, Y});
}

// Leaves one empty line rather than none: the BuildPolygon methods and the XML reader write to
// FPts.back() straight after this call.
void TdtpPolygonShape::ClearPolygon()
{
    FPts.assign(1, ArrayOfFPoint{});
    GeometryChanged();
}

void TdtpPolygonShape::NewLine()
{
    FPts.emplace_back();
    GeometryChanged();
}

// Notes the matrix the lines now belong to, which UpdateTransform compares against and
// EndPrintPaint returns to. The flag is cleared last because building passes through ClearPolygon
// and its GeometryChanged. Stored points are left alone and only the bookkeeping is done.
void TdtpPolygonShape::UpdateDrawPolygons()
{
    if (!FStorePoints) BuildPolygon();
    FBuiltMatrix = Transform().Matrix();
    FMustUpdate = false;
}

void TdtpPolygonShape::UpdateTransform(const TdtpMatrix& M)
{
    TdtpEffectShape::UpdateTransform(M);
    // The lines of a kind follow the paint scale (how finely its curves are split); a matrix
    // that only moves or turns them needs none built anew.
    auto scale = [](const TdtpMatrix& m) { return std::hypot(double(m.A), double(m.B)); };
    // The comparison is exact, so a rotation that changes the last digit of the scale costs one
    // extra build and nothing more. Stored points do not depend on the scale and are not marked
    // here.
    if (!FStorePoints && scale(M) != scale(FBuiltMatrix)) FMustUpdate = true;
}

// Both tests are needed: NaN fails the comparison, while infinity passes it and is caught by
// isfinite.
bool TdtpPolygonShape::Stippled() const
{
    return FUseStipple && FStippleSize > 0 && std::isfinite(FStippleSize);
}

void TdtpPolygonShape::PrepareToPaint(const TBitmap32& Bitmap, const TFloatRect& R,
                                      const TDeviceContext& Ctx, TPaintPreparation& Preparation)
{
    // The lines a screen paint builds for its scale are kept (printing builds its own), so a
    // shape's first paint at a scale builds them here, beside the other shapes' builds, rather
    // than one after the other as the shapes are drawn. Built for the very matrix the shape is
    // then drawn through, they are what PaintShape would build.
    if (FStorePoints || Ctx.DeviceType == dtPrinter) return;
    const std::optional<TdtpMatrix> m = ChildPaintMatrix(Bitmap, R, Ctx);
    if (!m) return;
    // This has to come before the flag is read, since it is what sets FMustUpdate when the scale
    // differs from that of the last build.
    UpdateTransform(*m);
    if (FMustUpdate) UpdateDrawPolygons();
    // The queue's copy of the lines, made here too rather than on the painting thread, while
    // the paint's copies made ahead stay within its share.
    if (!Bitmap.Deferring() || Stippled() || !FillsOrOutlines()) return;
    int64_t bytes = 0;
    for (const ArrayOfFPoint& line : FPts)
        bytes += int64_t(sizeof(ArrayOfFPoint) + line.size() * sizeof(TFloatPoint));
    // fetch_sub returns the amount before the subtraction, so the copy is made only if the share
    // still covered all of it. With 1000 bytes left, a shape of 600 gets its copy; the next one of
    // 600 finds 400 and goes without. A refused amount is not given back. Relaxed order is enough
    // because only the number is shared, not the lines.
    if (Preparation.CopyBytesLeft.fetch_sub(bytes, std::memory_order_relaxed) >= bytes)
        FPreparedLines = FPts;
}

void TdtpPolygonShape::PaintShape(TBitmap32& Bitmap, const TDeviceContext& Ctx)
{
    const bool stipple = Stippled();
    const bool printing = Ctx.DeviceType == dtPrinter;
    std::optional<ArrayOfArrayOfFPoint> prepared;
    // Taken out on every paint, whichever path follows, so a prepared copy does not outlive the
    // paint it was made for.
    prepared.swap(FPreparedLines);
    if (!printing && FMustUpdate) UpdateDrawPolygons();
    // Dashes are walked along the points of the finished polygon, which the queue path makes only
    // later, so a stippled shape is painted here directly.
    if (Bitmap.Deferring() && !stipple) {
        QueuePaint(Bitmap, printing, std::move(prepared));
        return;
    }
    // The device polygons are made for this paint and go with it. Kept, the outline alone (a
    // piece for every edge and every corner of the lines) would hold several times what the
    // lines do, for every shape of the page; printing paints each band through a matrix of
    // its own, from lines at the band's resolution that the shape does not keep either.
    ArrayOfArrayOfFPoint printLines;
    if (printing) printLines = PrintLines();
    TPolygon32 polygon;
    std::optional<TPolygon32> outline;
    BuildDrawPolygons(printing ? printLines : FPts, Transform().Matrix(), polygon, FOutlineWidth,
                      FIsClosed, FUseOutline, outline);
    // Fill, outline and dashes are drawn in this order, each over the one before. The alpha is
    // capped here because SetFillAlpha stores its value as given.
    if (FUseFill)
        polygon.DrawFill(Bitmap, SetColorAlpha(ColorToColor32(FFillColor),
                                               int32_t(std::min<uint32_t>(FFillAlpha, 255))));
    if (FUseOutline && FOutlineWidth > 0 && outline)
        outline->DrawFill(Bitmap, ColorToColor32(FOutlineColor));
    if (stipple) {
        // One white-and-black period is StippleSize millimetres long, at least a few pixels.
        const float period =
            std::max(PaintScale() * FStippleSize, PolygonLimits::MinStipplePeriodPx);
        TStipple st;
        st.Pattern = {clWhite32, clWhite32, clWhite32, clWhite32,
                      clBlack32, clBlack32, clBlack32, clBlack32};
        // Eight entries spread over the period. At 4 pixels per millimetre and a StippleSize of 2
        // the period is 8 pixels (if the minimum does not raise it), so Step is 1 and each entry
        // covers one pixel.
        st.Step = 8.0f / period;
        st.Counter = 0;
        DrawStippledLines(Bitmap, polygon.Points(), ColorToColor32(FOutlineColor), polygon.Closed(),
                          st);
    }
    if (printing) EndPrintPaint();
}

void TdtpPolygonShape::EndPrintPaint()
{
    // The shape goes back to the matrix its own lines were built for, so that a rebuild of
    // its lines after the print (its curbs follow its size) is not made at print resolution.
    if (DrawsThroughAnyMatrix()) TdtpEffectShape::UpdateTransform(FBuiltMatrix);
}

// Expects the printing matrix to be set already, because BuildPolygon reads the paint scale from
// it.
ArrayOfArrayOfFPoint TdtpPolygonShape::PrintLines()
{
    if (FStorePoints) return FPts;
    // The lines are built for the current matrix and handed out; the shape keeps the lines it
    // had. At print resolution a curve has many times the points it has on the screen, and
    // kept by every shape of a page they would outlast the job.
    ArrayOfArrayOfFPoint kept;
    // The swap leaves FPts without any line, not even an empty one. A BuildPolygon that returns
    // before ClearPolygon, as the star's does for values that are not positive, can be told by
    // that below.
    kept.swap(FPts);
    BuildPolygon();
    ArrayOfArrayOfFPoint built;
    if (FPts.empty()) // nothing was built (a shape without a valid size): its own lines
        built = kept;
    else
        built.swap(FPts);
    FPts.swap(kept);
    return built;
}

void TdtpPolygonShape::QueuePaint(TBitmap32& Bitmap, bool Printing,
                                  std::optional<ArrayOfArrayOfFPoint> Prepared)
{
    // The device polygons, their outline and their edges are made by the queue's makers,
    // shape by shape over the workers, from the lines of this paint: the same polygons a
    // paint straight into the bitmap builds, filled in the same order.
    const bool fill = FUseFill, outline = FUseOutline && FOutlineWidth > 0;
    // Even with nothing to draw, a printing paint has to put the matrix back.
    if (!FillsOrOutlines()) {
        if (Printing) EndPrintPaint();
        return;
    }
    const TColor32 fillColor =
        SetColorAlpha(ColorToColor32(FFillColor), int32_t(std::min<uint32_t>(FFillAlpha, 255)));
    // A prepared copy serves only while it still holds the lines.
    ArrayOfArrayOfFPoint pts = Printing                             ? PrintLines()
                               : Prepared && *Prepared == FPts ? std::move(*Prepared)
                                                               : FPts;
    // What the queue holds for the shape until its rows are drawn: the lines, and the edges of
    // the fill and of the outline (a piece of four edges per line edge and per corner).
    size_t points = 0;
    for (const ArrayOfFPoint& line : pts)
        points += line.size();
    // With an outline a point stands for nine edges: one of the fill, four for the piece along its
    // line edge and four for the piece at its corner. A rectangle's four points thus count as 36
    // edges, or 4 without the outline.
    const size_t bytes = points * (sizeof(TFloatPoint) + PolygonEdgeBytes * (outline ? 9 : 1));
    Bitmap.DeferMade(
        [pts = std::move(pts), m = Transform().Matrix(), width = FOutlineWidth, closed = FIsClosed,
         fill, outline, fillColor, outlineColor = ColorToColor32(FOutlineColor),
         clip = Bitmap.ClipRect(), mode = Bitmap.CombineMode()]() -> TRowStep {
            TPolygon32 polygon;
            std::optional<TPolygon32> band;
            BuildDrawPolygons(pts, m, polygon, width, closed, outline, band);
            TRowStep a = fill ? polygon.FillStep(clip, fillColor, mode) : nullptr;
            TRowStep b = outline && band ? band->FillStep(clip, outlineColor, mode) : nullptr;
            // With only one of the two steps present it is returned alone, and with neither the
            // result is null.
            if (!a || !b) return a ? a : b;
            return [a = std::move(a), b = std::move(b)](TBitmap32& target, int32_t top,
                                                        int32_t bottom) {
                // The fill goes first within each band of rows, so the outline lies on top of it
                // just as in a direct paint.
                a(target, top, bottom);
                b(target, top, bottom);
            };
        },
        bytes);
    // Comes after the matrix and the lines have been captured, because it may replace the current
    // matrix.
    if (Printing) EndPrintPaint();
}

void TdtpPolygonShape::SetDocSize(float AWidth, float AHeight)
{
    // The old size has to be read before the base class overwrites it, since stored points are
    // scaled by the ratio: from 40 to 80 wide doubles every X. While the shape is being edited its
    // stored points keep their places. Built kinds are made anew from the new size instead.
    const float ow = DocWidth(), oh = DocHeight();
    TdtpEffectShape::SetDocSize(AWidth, AHeight);
    if (AWidth > 0 && AHeight > 0 && ow > 0 && oh > 0) {
        if (FStorePoints) {
            if (!IsEditing()) ScalePolygon(AWidth / ow, AHeight / oh);
        } else {
            BuildPolygon();
        }
    }
    GeometryChanged();
    UpdateCurbs();
}

void TdtpPolygonShape::ValidateCurbSizes(float& ACurbLeft, float& ACurbTop, float& ACurbRight,
                                         float& ACurbBottom) const
{
    // The lines of a kind follow its size; they are rebuilt here so the curbs cover them.
    if (!FStorePoints) const_cast<TdtpPolygonShape*>(this)->BuildPolygon();
    TFloatRect r;
    GetPolygonBounds(r);
    if (FUseOutline) {
        const float w = std::max(0.5f, FOutlineWidth);
        InflateFloatRect(r, w, w);
    }
    // A curb is how far the lines reach beyond the document rectangle on that side, and a value
    // passed in is only ever raised. A 40 by 30 rectangle with an outline of 0.5 has bounds from
    // -0.5 to 40.5 across, so left and right become at least 0.5.
    ACurbLeft = std::max(ACurbLeft, -r.Left);
    ACurbTop = std::max(ACurbTop, -r.Top);
    ACurbRight = std::max(ACurbRight, r.Right - DocWidth());
    ACurbBottom = std::max(ACurbBottom, r.Bottom - DocHeight());
    TdtpEffectShape::ValidateCurbSizes(ACurbLeft, ACurbTop, ACurbRight, ACurbBottom);
}

// The region is made from the lines as they stand, with no rebuild, and in whole screen pixels.
// Under the alternate rule an area enclosed by two lines is a hole.
TPolyRegion TdtpPolygonShape::ShapeRegion() const
{
    TArrayOfArrayOfFloatPoint contours;
    contours.reserve(FPts.size());
    for (const auto& line : FPts) {
        TArrayOfFloatPoint c;
        c.reserve(line.size());
        for (const TFloatPoint& p : line) {
            TPoint q;
            FloatPointToPoint(ShapeToScreen(p), q);
            c.push_back({float(q.X), float(q.Y)});
        }
        contours.push_back(std::move(c));
    }
    return TPolyRegion(std::move(contours), pfAlternate);
}

void TdtpPolygonShape::Clear()
{
    ClearPolygon();
    TdtpEffectShape::Clear();
}

// --- property setters ----------------------------------------------------------------------

void TdtpPolygonShape::SetFillAlpha(uint32_t Value)
{
    // An unchanged value leaves no undo entry and causes no repaint. Where a setter records undo,
    // it does so before the assignment, while the field still holds the old value.
    if (Value == FFillAlpha) return;
    AddUndoFloat(cmdSetProp, QStringLiteral("FillAlpha"), double(FFillAlpha));
    FFillAlpha = Value;
    Refresh();
    Changed();
}

void TdtpPolygonShape::SetFillColor(TColor Value)
{
    if (Value == FFillColor) return;
    AddUndoInteger(cmdSetProp, QStringLiteral("FillColor"), FFillColor);
    FFillColor = Value;
    Refresh();
    Changed();
}

void TdtpPolygonShape::SetIsClosed(bool Value)
{
    if (Value == FIsClosed) return;
    AddUndoBoolean(cmdSetProp, QStringLiteral("IsClosed"), FIsClosed);
    FIsClosed = Value;
    // Closing or opening adds or removes an edge of the outline, so this counts as a change of
    // geometry and not just of colour.
    GeometryChanged();
    Refresh();
    Changed();
}

void TdtpPolygonShape::SetOutlineWidth(float Value)
{
    // Set before the comparison, so the curb size is right even when the width does not change. It
    // is half the width, but at least 0.1: a width of 0.5 gives 0.25, a width of 0 gives 0.1.
    SetCurbSize(std::max(0.1f, Value / 2));
    if (Value == FOutlineWidth) return;
    AddUndoFloat(cmdSetProp, QStringLiteral("OutlineWidth"), double(FOutlineWidth));
    Invalidate();
    FOutlineWidth = Value;
    SetCurbSize(std::max(0.1f, FOutlineWidth / 2));
    GeometryChanged();
    Refresh();
    Changed();
}

void TdtpPolygonShape::SetOutlineColor(TColor Value)
{
    if (Value == FOutlineColor) return;
    AddUndoInteger(cmdSetProp, QStringLiteral("OutlineColor"), FOutlineColor);
    FOutlineColor = Value;
    Refresh();
    Changed();
}

void TdtpPolygonShape::SetUseFill(bool Value)
{
    if (Value == FUseFill) return;
    AddUndoBoolean(cmdSetProp, QStringLiteral("UseFill"), FUseFill);
    FUseFill = Value;
    Refresh();
    Changed();
}

void TdtpPolygonShape::SetUseOutline(bool Value)
{
    if (Value == FUseOutline) return;
    AddUndoBoolean(cmdSetProp, QStringLiteral("UseOutline"), FUseOutline);
    Invalidate();
    FUseOutline = Value;
    GeometryChanged();
    Refresh();
    Changed();
}

void TdtpPolygonShape::SetUseStipple(bool Value)
{
    if (Value == FUseStipple) return;
    FUseStipple = Value;
    Refresh();
    Changed();
}

void TdtpPolygonShape::SetStippleSize(float Value)
{
    if (Value == FStippleSize) return;
    FStippleSize = Value;
    Refresh();
    Changed();
}

void TdtpPolygonShape::SetPropertyByName(const QString& AName, const QString& AValue)
{
    // The base class sees every name first. The names that the setters above hand to AddUndo are
    // all understood below, ignoring case, so a new undoable property needs a branch here as well.
    TdtpEffectShape::SetPropertyByName(AName, AValue);
    auto is = [&](const char* n) {
        return AName.compare(QLatin1String(n), Qt::CaseInsensitive) == 0;
    };
    if (is("IsClosed"))
        SetIsClosed(TextToBool(AValue));
    else if (is("UseFill"))
        SetUseFill(TextToBool(AValue));
    else if (is("UseOutline"))
        SetUseOutline(TextToBool(AValue));
    else if (is("UseStipple"))
        SetUseStipple(TextToBool(AValue));
    else if (is("OutlineWidth"))
        SetOutlineWidth(float(TextToFloatStrict(AValue)));
    else if (is("FillAlpha"))
        SetFillAlpha(uint32_t(std::clamp(TextToIntStrict(AValue), 0, 255)));
    else if (is("FillColor"))
        SetFillColor(TextToIntStrict(AValue));
    else if (is("OutlineColor"))
        SetOutlineColor(TextToIntStrict(AValue));
}

// --- XML -----------------------------------------------------------------------------------

void TdtpPolygonShape::SaveToXml(TXmlNode* Node) const
{
    TdtpEffectShape::SaveToXml(Node);
    if (!Node) return;
    Node->WriteFloat("OutlineWidth", FOutlineWidth);
    Node->WriteInteger("FillAlpha", FFillAlpha);
    Node->WriteColor("FillColor", uint32_t(ColorToRGB(FFillColor)));
    Node->WriteColor("OutlineColor", uint32_t(ColorToRGB(FOutlineColor)));
    Node->WriteBool("UseFill", FUseFill);
    Node->WriteBool("UseOutline", FUseOutline);
    Node->WriteBool("UseStipple", FUseStipple);
    Node->WriteFloat("StippleSize", FStippleSize);
    Node->WriteBool("IsClosed", FIsClosed);
    Node->WriteBool("StorePoints", FStorePoints);
    // Only stored points are written. Built lines follow from the size and the parameters, and
    // LoadFromXml makes them again.
    if (FStorePoints) {
        TXmlNode* poly = Node->NodeNew("Polygon");
        for (const auto& line : FPts) {
            TXmlNode* l = poly->NodeNew("Line");
            for (const TFloatPoint& p : line) {
                TXmlNode* pt = l->NodeNew("Point");
                pt->WriteFloat("X", p.X);
                pt->WriteFloat("Y", p.Y);
            }
        }
    }
}

void TdtpPolygonShape::LoadFromXml(const TXmlNode* Node)
{
    TdtpEffectShape::LoadFromXml(Node);
    using namespace PolygonLimits;
    // The outline width goes through its setter for the sake of the curb size; the other fields
    // are set directly, without undo entries or repaints. Absent values read as no fill and no
    // outline, but as a closed line.
    SetOutlineWidth(Bounded(Node->ReadSingle("OutlineWidth", 0), 0, MaxLength));
    FFillAlpha = uint32_t(std::clamp<int32_t>(Node->ReadInteger("FillAlpha", 0), 0, 255));
    FFillColor = TColor(Node->ReadColor("FillColor", 0));
    FOutlineColor = TColor(Node->ReadColor("OutlineColor", 0));
    FUseFill = Node->ReadBool("UseFill", false);
    FUseOutline = Node->ReadBool("UseOutline", false);
    FUseStipple = Node->ReadBool("UseStipple", false);
    FStippleSize = Bounded(Node->ReadSingle("StippleSize", 2), 0, MaxLength);
    FIsClosed = Node->ReadBool("IsClosed", true);
    FStorePoints = Node->ReadBool("StorePoints", false);
    if (FStorePoints) {
        ClearPolygon();
        int32_t lines = 0, points = 0;
        if (const TXmlNode* poly = Node->NodeByName("Polygon")) {
            for (const TXmlNode* l : poly->Elements()) {
                if (l->NameUtf8() != "Line") continue;
                if (++lines > MaxLines) break;
                // ClearPolygon has already left one empty line, which the first Line element
                // fills, so a new one is started only from the second on.
                if (lines > 1) NewLine();
                for (const TXmlNode* pt : l->Elements()) {
                    if (pt->NameUtf8() != "Point") continue;
                    // The count runs over all lines together. Once it is used up, the remaining
                    // Line elements still add lines, but no more points.
                    if (++points > MaxPoints) break;
                    // Added directly rather than through Add, so that GeometryChanged runs once
                    // after the loop and not for every point.
                    FPts.back().push_back(
                        {Bounded(pt->ReadSingle("X", 0), -MaxCoordinate, MaxCoordinate),
                         Bounded(pt->ReadSingle("Y", 0), -MaxCoordinate, MaxCoordinate)});
                }
            }
        }
    } else {
        BuildPolygon();
    }
    GeometryChanged();
    UpdateCurbs();
}

// --- the kinds -----------------------------------------------------------------------------

TdtpEllipseShape::TdtpEllipseShape()
{
    SetInsertCursor(-36);
    // A virtual call in the base constructor cannot reach this class's BuildPolygon, so the curbs
    // are brought up to date here, once the object is of its final kind. The other kinds do the
    // same.
    UpdateCurbs();
}

void TdtpEllipseShape::BuildPolygon()
{
    ClearPolygon();
    const float w = DocWidth(), h = DocHeight();
    ArrayOfFPoint q;
    int32_t n = 0;
    // The length passed on is the circumference, in pixels, of a circle whose radius is the longer
    // side: 40 by 30 at scale 4 gives about 1005. It grows with the paint scale, which is why a
    // change of scale calls for new lines.
    QuarterArcPoints(q, n, float(double(PaintScale()) * std::max(w, h) * 2 * kPi));
    for (auto& p : q)
        p = {p.X * w / 2, p.Y * h / 2};
    const float cx = w / 2, cy = h / 2;
    ArrayOfFPoint& l = FPts.back();
    l.reserve(4 * size_t(n));
    // The quarter arc holds n + 1 points and is mirrored into the four quadrants, read forwards
    // and backwards in turn. Each quadrant leaves out its last point because the next one begins
    // with it: for n = 2 the indices run 0, 1, 2, 1, 0, 1, 2, 1, which makes 4n points without
    // duplicates.
    for (int32_t i = 0; i < n; ++i)
        l.push_back({cx + q[size_t(i)].X, cy + q[size_t(i)].Y});
    for (int32_t j = 0; j < n; ++j)
        l.push_back({cx - q[size_t(n - j)].X, cy + q[size_t(n - j)].Y});
    for (int32_t i = 0; i < n; ++i)
        l.push_back({cx - q[size_t(i)].X, cy - q[size_t(i)].Y});
    for (int32_t j = 0; j < n; ++j)
        l.push_back({cx + q[size_t(n - j)].X, cy - q[size_t(n - j)].Y});
}

TdtpRectangleShape::TdtpRectangleShape()
{
    SetInsertCursor(-35);
    UpdateCurbs();
}

void TdtpRectangleShape::BuildPolygon()
{
    ClearPolygon();
    const float w = DocWidth(), h = DocHeight();
    // The first corner is not repeated at the end; the closing edge comes from FIsClosed.
    FPts.back() = {{0, 0}, {0, h}, {w, h}, {w, 0}};
}

TdtpTriangleShape::TdtpTriangleShape()
{
    SetInsertCursor(-35);
    UpdateCurbs();
}

void TdtpTriangleShape::BuildPolygon()
{
    ClearPolygon();
    const float w = DocWidth(), h = DocHeight();
    // Y grows downwards, so the base lies at h and the tip at the middle of the top edge.
    FPts.back() = {{0, h}, {w, h}, {w / 2, 0}};
}

// Rounded rectangle.

TdtpRoundRectShape::TdtpRoundRectShape()
{
    SetInsertCursor(-35);
    // A quarter of the size the base constructor has set: 10 by 7.5 for 40 by 30. These are
    // lengths, not percentages, so they stay the same when the shape is resized.
    FCornerWidth = 0.25f * DocWidth();
    FCornerHeight = 0.25f * DocHeight();
    FCornerPropertiesArePercentage = false;
    UpdateCurbs();
}

// A radius is limited to half its side, where the two arcs meet. On a side of 40, 25 percent gives
// 10, while 60 percent would give 24 and is cut to 20. The stored values are left as they are, so
// a corner cut on a small shape grows back when the shape does.
void TdtpRoundRectShape::CornerRadii(float& RX, float& RY) const
{
    const float w = DocWidth(), h = DocHeight();
    if (FCornerPropertiesArePercentage) {
        RX = std::min(w / 2, w * FCornerWidth / 100);
        RY = std::min(h / 2, h * FCornerHeight / 100);
    } else {
        RX = std::min(w / 2, FCornerWidth);
        RY = std::min(h / 2, FCornerHeight);
    }
    // Negative corners would turn the arcs inside out.
    RX = std::max(0.0f, RX);
    RY = std::max(0.0f, RY);
}

void TdtpRoundRectShape::BuildPolygon()
{
    ClearPolygon();
    float rx = 0, ry = 0;
    CornerRadii(rx, ry);
    AddRoundRectPolygon(FPts, 0, 0, DocWidth(), DocHeight(), rx, ry, PaintScale());
}

void TdtpRoundRectShape::SetCornerWidth(float Value)
{
    if (Value == FCornerWidth) return;
    AddUndoFloat(cmdSetProp, QStringLiteral("CornerWidth"), double(FCornerWidth));
    FCornerWidth = Value;
    GeometryChanged();
    Refresh();
    Changed();
}

void TdtpRoundRectShape::SetCornerHeight(float Value)
{
    if (Value == FCornerHeight) return;
    AddUndoFloat(cmdSetProp, QStringLiteral("CornerHeight"), double(FCornerHeight));
    FCornerHeight = Value;
    GeometryChanged();
    Refresh();
    Changed();
}

void TdtpRoundRectShape::SetCornerPropertiesArePercentage(bool Value)
{
    if (Value == FCornerPropertiesArePercentage) return;
    FCornerPropertiesArePercentage = Value;
    GeometryChanged();
    Refresh();
    Changed();
}

void TdtpRoundRectShape::SetPropertyByName(const QString& AName, const QString& AValue)
{
    TdtpPolygonShape::SetPropertyByName(AName, AValue);
    if (AName.compare(QLatin1String("CornerWidth"), Qt::CaseInsensitive) == 0)
        SetCornerWidth(float(TextToFloatStrict(AValue)));
    else if (AName.compare(QLatin1String("CornerHeight"), Qt::CaseInsensitive) == 0)
        SetCornerHeight(float(TextToFloatStrict(AValue)));
}

void TdtpRoundRectShape::SaveToXml(TXmlNode* Node) const
{
    TdtpPolygonShape::SaveToXml(Node);
    if (!Node) return;
    Node->WriteFloat("CornerWidth", FCornerWidth);
    Node->WriteFloat("CornerHeight", FCornerHeight);
    Node->WriteBool("CornerPropertiesArePercentage", FCornerPropertiesArePercentage);
}

void TdtpRoundRectShape::LoadFromXml(const TXmlNode* Node)
{
    // The corners are read before the polygon reader rebuilds the lines from them.
    if (Node) {
        FCornerWidth = Bounded(Node->ReadSingle("CornerWidth", 0), 0, PolygonLimits::MaxLength);
        FCornerHeight = Bounded(Node->ReadSingle("CornerHeight", 0), 0, PolygonLimits::MaxLength);
        FCornerPropertiesArePercentage = Node->ReadBool("CornerPropertiesArePercentage", false);
    }
    TdtpPolygonShape::LoadFromXml(Node);
}

// Star.

TdtpStarShape::TdtpStarShape()
{
    SetInsertCursor(-35);
    // FStarOuter divides the width and FStarInner is a percentage taken off half the width, so a
    // larger value of either gives a smaller radius.
    FStarOuter = 2;
    FStarInner = 50;
    FStarRamiona = 5;
    UpdateCurbs();
}

void TdtpStarShape::BuildPolygon()
{
    // Returns before ClearPolygon, so the lines the shape had are kept. The negated comparisons
    // also turn NaN away.
    if (!(FStarOuter > 0) || !(FStarInner > 0) || !(FStarRamiona > 0)) return;
    ClearPolygon();
    const int32_t r =
        int32_t(std::min<double>(std::nearbyint(double(FStarRamiona)), PolygonLimits::MaxStarArms));
    if (r <= 0) return;
    const float w = DocWidth(), h = DocHeight();
    // With a width of 40 and the defaults 2 and 50, ro is 20 and ri is 20 - 0.2 * 50 = 10. Both
    // follow the width alone, so in a shape 30 high the tips reach 5 above the top edge, and
    // ValidateCurbSizes widens the curbs to cover them.
    const float ro = w / FStarOuter;
    const float ri = w / 2 - (w / 2 / 100) * FStarInner;
    ArrayOfFPoint& l = FPts.back();
    l.reserve(2 * size_t(r));
    // Inner and outer points alternate, half a step apart. Sine for X and cosine for Y put angle 0
    // straight below the centre. With 5 arms the outer point of i = 2 lies at 2.5 / 5 of a turn,
    // so a tip points straight up.
    for (int32_t i = 1; i <= r; ++i) {
        const float ti = float(2 * kPi * i / r);
        l.push_back({float(w / 2 + ri * std::sin(ti)), float(h / 2 + ri * std::cos(ti))});
        const float to = float(2 * kPi * (i + 0.5) / r);
        l.push_back({float(w / 2 + ro * std::sin(to)), float(h / 2 + ro * std::cos(to))});
    }
}

void TdtpStarShape::SetStarOuter(float Value)
{
    if (Value == FStarOuter) return;
    AddUndoFloat(cmdSetProp, QStringLiteral("StarOuter"), double(FStarOuter));
    FStarOuter = Value;
    GeometryChanged();
    Refresh();
    Changed();
}

void TdtpStarShape::SetStarInner(float Value)
{
    if (Value == FStarInner) return;
    AddUndoFloat(cmdSetProp, QStringLiteral("StarInner"), double(FStarInner));
    FStarInner = Value;
    GeometryChanged();
    Refresh();
    Changed();
}

void TdtpStarShape::SetStarRamiona(float Value)
{
    if (Value == FStarRamiona) return;
    AddUndoFloat(cmdSetProp, QStringLiteral("StarRamiona"), double(FStarRamiona));
    FStarRamiona = Value;
    GeometryChanged();
    Refresh();
    Changed();
}

void TdtpStarShape::SetPropertyByName(const QString& AName, const QString& AValue)
{
    TdtpPolygonShape::SetPropertyByName(AName, AValue);
    auto is = [&](const char* n) {
        return AName.compare(QLatin1String(n), Qt::CaseInsensitive) == 0;
    };
    if (is("StarOuter"))
        SetStarOuter(float(TextToFloatStrict(AValue)));
    else if (is("StarInner"))
        SetStarInner(float(TextToFloatStrict(AValue)));
    else if (is("StarRamiona"))
        SetStarRamiona(float(TextToFloatStrict(AValue)));
}

void TdtpStarShape::SaveToXml(TXmlNode* Node) const
{
    TdtpPolygonShape::SaveToXml(Node);
    if (!Node) return;
    Node->WriteFloat("StarOuter", FStarOuter);
    Node->WriteFloat("StarInner", FStarInner);
    Node->WriteFloat("StarRamiona", FStarRamiona);
}

void TdtpStarShape::LoadFromXml(const TXmlNode* Node)
{
    // Read before the base class loads, because that ends by building the lines from these values.
    // An absent value reads as 0, for which BuildPolygon makes no star.
    if (Node) {
        FStarOuter = Bounded(Node->ReadSingle("StarOuter", 0), 0, PolygonLimits::MaxLength);
        FStarInner = Bounded(Node->ReadSingle("StarInner", 0), 0, PolygonLimits::MaxLength);
        FStarRamiona =
            Bounded(Node->ReadSingle("StarRamiona", 0), 0, float(PolygonLimits::MaxStarArms));
    }
    TdtpPolygonShape::LoadFromXml(Node);
}

} // namespace plakora

// TPolygon32: polygons of one or more contours, filled by our own scanline rasterizer.
//
// Antialiased coverage is exact area coverage: every edge adds its signed area and cover to an
// accumulation row (one cell per pixel), and a running sum along the row gives, per pixel, the
// signed covered area a. The fill rules turn it into coverage:
//   pfWinding   (non-zero): min(|a|, 1)
//   pfAlternate (even-odd): t = |a| mod 2, coverage t when t <= 1, else 2 - t
// This is exact wherever a pixel is crossed by edges of one winding step; pixels where edges
// of different windings meet are approximated the way common rasterizers do. Without
// antialiasing a pixel is covered when its centre lies inside by the fill rule.
// Coverage bytes are round(coverage * 255).
//
// Contours are always closed for filling. Outlines (StrokeOutline) turn polylines into a
// polygon filled with the non-zero rule.
#pragma once

#include "Bitmap32.h"
#include "ContourList.h"
#include "GfxTypes.h"

#include <functional>
#include <vector>

namespace plakora {

enum TPolyFillMode : uint8_t
{
    pfAlternate = 0,
    pfWinding = 1
};
enum TJoinStyle : uint8_t
{
    jsMiter = 0,
    jsBevel = 1,
    jsRound = 2
};
enum TEndStyle : uint8_t
{
    esButt = 0,
    esSquare = 1,
    esRound = 2
};

// Receives the coverage of one row: Count bytes for the pixels X .. X + Count - 1 of row Y.
// Rows come in increasing order; pixels outside the reported runs have coverage 0.
using TCoverageSink = std::function<void(int32_t y, int32_t x, int32_t count, const uint8_t* cov)>;

// Fills a run of one row through a callback instead of a colour: Dst points at pixel (X, Y)
// of the target, Coverage holds Length coverage bytes.
using TFillLineEvent = std::function<void(TColor32* dst, int32_t x, int32_t y, int32_t length,
                                          const uint8_t* coverage)>;

// Rasterizes Contours inside Clip and hands every row's coverage to Sink. With RowsInParallel a
// large antialiased polygon shares its rows over the worker pool: Sink is then called from
// several threads at once, each call for a row of its own, in no particular order. The
// coverage is the same either way.
void RasterizePolygons(const TArrayOfArrayOfFloatPoint& contours, TPolyFillMode mode,
                       bool antialiased, const TRect& clip, const TCoverageSink& sink,
                       bool rowsInParallel = false);
void RasterizePolygons(const TContourList& contours, TPolyFillMode mode, bool antialiased,
                       const TRect& clip, const TCoverageSink& sink, bool rowsInParallel = false);

class TPolygon32
{
public:
    TPolygon32() { FPoints.AddContour(); }

    bool Antialiased() const { return FAntialiased; }
    void SetAntialiased(bool v) { FAntialiased = v; }
    // Closed polylines draw their closing edge in DrawEdge and StrokeOutline; filling always
    // closes every contour.
    bool Closed() const { return FClosed; }
    void SetClosed(bool v) { FClosed = v; }
    TPolyFillMode FillMode() const { return FFillMode; }
    void SetFillMode(TPolyFillMode v) { FFillMode = v; }

    // The contours, packed (at least one, which may be empty).
    const TContourList& Points() const { return FPoints; }
    void SetPoints(const TArrayOfArrayOfFloatPoint& points);
    void SetContours(TContourList contours);
    void Clear();
    // Appends to the last contour.
    void Add(const TFloatPoint& p) { FPoints.Add(p); }
    void Add(float x, float y) { FPoints.Add(TFloatPoint{x, y}); }
    void AddPoints(const TFloatPoint* p, int32_t count);
    // Starts a new contour (nothing when the last one is still empty).
    void NewLine();
    int32_t ContourCount() const;

    // Bounding box of all points; all zero when there is none.
    TFloatRect GetBoundsRect() const;
    void Offset(float dx, float dy);

    // Each closed contour offset by Delta along its edge normals, so that positive values
    // enlarge it whatever its orientation; corners are mitred up to MiterLimit × |Delta|
    // and bevelled beyond.
    TPolygon32 Grow(float delta, float miterLimit = 4.0f) const;
    // The area a pen of Width covers when it follows every contour (closed when Closed()):
    // one quadrilateral per edge plus a join piece at every corner and, for open polylines,
    // square or round caps; fill the result with the non-zero rule (its FillMode is set so).
    TPolygon32 StrokeOutline(float width, TJoinStyle join = jsMiter, TEndStyle end = esButt,
                             float miterLimit = 4.0f) const;

    // Coverage of the fill, inside Clip.
    void Rasterize(const TRect& clip, const TCoverageSink& sink) const;
    // Fills Map (already sized) with the coverage; Origin is the map position of point (0, 0).
    void RasterizeToByteMap(TByteMap& map, float originX = 0.0f, float originY = 0.0f) const;

    // Fills into Bitmap inside its clip rectangle: the colour's alpha scaled by coverage and
    // blended (BlendReg, or MergeReg when the bitmap's combine mode is cmMerge).
    void DrawFill(TBitmap32& bitmap, TColor32 color) const;
    void DrawFill(TBitmap32& bitmap, const TFillLineEvent& filler) const;
    // The antialiased fill DrawFill(Color) queues on a deferring bitmap whose clip rectangle
    // is Clip and combine mode Mode, as a row step of its own (empty when it touches no
    // pixel). Any thread may make it; it draws the same as DrawFill.
    TRowStep FillStep(const TRect& clip, TColor32 color, TCombineMode mode) const;
    // Strokes every contour with a pen of Width (at least 1) in Color.
    void DrawEdge(TBitmap32& bitmap, TColor32 color, float width = 1.0f) const;
    void Draw(TBitmap32& bitmap, TColor32 outlineColor, TColor32 fillColor) const;

private:
    TContourList FPoints;
    bool FAntialiased = true;
    bool FClosed = true;
    TPolyFillMode FFillMode = pfAlternate;
};

// The bytes one edge of a polygon takes while it is rasterized or queued.
inline constexpr size_t PolygonEdgeBytes = 16;

// Blends one row of coverage with a colour into Dst (Count pixels): alpha = Div255(cov * Ca).
void BlendCoverageSpan(TColor32* dst, const uint8_t* cov, int32_t count, TColor32 color,
                       TCombineMode mode);

} // namespace plakora

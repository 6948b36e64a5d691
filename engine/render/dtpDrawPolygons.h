// Polygon lines in shape millimetres and the device polygons made from them: rectangles and
// rounded rectangles as point lines, and their mapping through a paint matrix into a 16.16
// fill polygon with an optional outline band. Shared by the polygon shapes, the frame effect
// and the polygon mask; no shape class lives here.
#pragma once

#include "engine/render/dtpTransform.h"
#include "platform/gfx/Polygon32.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace plakora {

// One polygon line, and the lines of one polygon.
using ArrayOfFPoint = std::vector<TFloatPoint>;
using ArrayOfArrayOfFPoint = std::vector<ArrayOfFPoint>;

// Bounds that keep values from files and panels from driving huge allocations or loops.
namespace PolygonLimits {
inline constexpr int32_t MaxArcSegments = 4096; // per quarter arc
inline constexpr int32_t MaxStarArms = 1000;
inline constexpr int32_t MaxLines = 100000;       // lines read from a file
inline constexpr int32_t MaxPoints = 1000000;     // points read from a file, all lines together
inline constexpr float MaxCoordinate = 1.0e6f;    // mm
inline constexpr float MaxLength = 1.0e5f;        // mm: widths, corner sizes, dash lengths
inline constexpr float MinStipplePeriodPx = 2.0f; // a shorter dash period cannot show
} // namespace PolygonLimits

// Appends the four corners (Left, Top), (Left+Width, Top), (Left+Width, Top+Height),
// (Left, Top+Height) to the last line of Pts.
void AddRectPolygon(ArrayOfArrayOfFPoint& Pts, float Left, float Top, float Width, float Height);
// Appends a rounded rectangle (4 x (N + 1) points, clockwise on screen) to the last line of Pts;
// Scale is pixels per millimetre, which decides how finely the corners are split.
void AddRoundRectPolygon(ArrayOfArrayOfFPoint& Pts, float Left, float Top, float Width,
                         float Height, float RX, float RY, float Scale);
// The unit quarter circle from (1, 0) to (0, 1) in N segments (N + 1 points), N growing with
// the arc's length in pixels for a radius R in pixels.
void QuarterArcPoints(ArrayOfFPoint& P, int32_t& N, float R);
// The device polygons of Pts through M: the fill polygon (alternate rule, points rounded to
// 16.16 fixed point) and, when WithOutline and OutlineWidth > 0, the outline band OutlineWidth
// millimetres wide centred on the lines (non-zero rule). Otherwise Outline is not touched.
void BuildDrawPolygons(const ArrayOfArrayOfFPoint& Pts, const TdtpMatrix& M, TPolygon32& Polygon,
                       float OutlineWidth, bool Closed, bool WithOutline,
                       std::optional<TPolygon32>& Outline);

} // namespace plakora

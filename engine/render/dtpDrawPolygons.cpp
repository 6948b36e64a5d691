/*
 * Builds rectangle and rounded-rectangle lines, then turns such lines into polygons for drawing.
 * The shape builders append points in shape units to the last line of a list, starting one if the
 * list is empty, so several calls can extend one line. BuildDrawPolygons maps finished lines
 * through a matrix, snaps them to the fixed-point grid and strokes that polygon for the outline.
 */
#include "engine/render/dtpDrawPolygons.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace plakora {

namespace {

constexpr double kPi = std::numbers::pi;

// Rounded to the 16.16 fixed-point grid the device polygons live on.
inline float ToFixedGrid(double v)
{
    if (!std::isfinite(v)) return 0.0f;
    // The limit keeps v * 65536 within a signed 32-bit number: 32767 gives 2147418112.
    v = std::clamp(v, -32767.0, 32767.0);
    return float(std::nearbyint(v * 65536.0) / 65536.0);
}

} // namespace

void AddRectPolygon(ArrayOfArrayOfFPoint& Pts, float Left, float Top, float Width, float Height)
{
    if (Pts.empty()) Pts.emplace_back();
    ArrayOfFPoint& l = Pts.back();
    l.push_back({Left, Top});
    l.push_back({Left + Width, Top});
    l.push_back({Left + Width, Top + Height});
    l.push_back({Left, Top + Height});
}

void QuarterArcPoints(ArrayOfFPoint& P, int32_t& N, float R)
{
    const float a = float(double(R) * kPi / 2);
    // The negated test sends NaN and negative radii to one segment too. A radius of 10 pixels
    // gives a = 15.7 and ceil(3.14) = 4 segments.
    if (!(a > 0.5f))
        N = 1;
    else if (a < 3)
        N = 2;
    else if (a < 7)
        N = 3;
    else if (a < 100)
        N = int32_t(std::ceil(a / 5));
    else
        N = int32_t(std::min(double(PolygonLimits::MaxArcSegments), std::ceil(double(a) / 10)));
    N = std::clamp(N, 1, PolygonLimits::MaxArcSegments);
    P.assign(size_t(N) + 1, TFloatPoint{});
    // Both ends are set exactly, since the cosine of a rounded pi / 2 is not quite 0.
    P[0] = {1, 0};
    for (int32_t i = 1; i < N; ++i) {
        const float t = float(double(i) / N * 0.5 * kPi);
        P[size_t(i)] = {float(std::cos(t)), float(std::sin(t))};
    }
    P[size_t(N)] = {0, 1};
}

void AddRoundRectPolygon(ArrayOfArrayOfFPoint& Pts, float Left, float Top, float Width,
                         float Height, float RX, float RY, float Scale)
{
    ArrayOfFPoint q;
    int32_t n = 0;
    QuarterArcPoints(q, n, Scale * std::max(RX, RY));
    for (auto& p : q)
        p = {RX * (1 - p.X), RY * (1 - p.Y)};
    if (Pts.empty()) Pts.emplace_back();
    ArrayOfFPoint& l = Pts.back();
    l.reserve(l.size() + 4 * (size_t(n) + 1));
    for (int32_t i = 0; i <= n; ++i)
        l.push_back({Left + q[size_t(i)].X, Top + q[size_t(i)].Y});
    // Neighbouring corners mirror each other, so the arc is walked forwards and backwards in turn
    // to keep one direction round the shape. A 10 by 6 rectangle with radius 2 runs (0, 2) to (2,
    // 0), then (8, 0) to (10, 2).
    for (int32_t i = n; i >= 0; --i)
        l.push_back({Left + Width - q[size_t(i)].X, Top + q[size_t(i)].Y});
    for (int32_t i = 0; i <= n; ++i)
        l.push_back({Left + Width - q[size_t(i)].X, Top + Height - q[size_t(i)].Y});
    for (int32_t i = n; i >= 0; --i)
        l.push_back({Left + q[size_t(i)].X, Top + Height - q[size_t(i)].Y});
}

void BuildDrawPolygons(const ArrayOfArrayOfFPoint& Pts, const TdtpMatrix& M, TPolygon32& Polygon,
                       float OutlineWidth, bool Closed, bool WithOutline,
                       std::optional<TPolygon32>& Outline)
{
    Polygon = TPolygon32();
    Polygon.SetAntialiased(true);
    Polygon.SetFillMode(pfAlternate);
    Polygon.SetClosed(Closed);
    // All lines in one list of points: one allocation, however many lines.
    TContourList lines;
    size_t points = 0, count = 0;
    for (const ArrayOfFPoint& line : Pts)
        if (!line.empty()) {
            points += line.size();
            ++count;
        }
    lines.Reserve(points, count);
    for (const ArrayOfFPoint& line : Pts) {
        if (line.empty()) continue;
        lines.AddContour();
        for (const TFloatPoint& p : line)
            lines.Add({ToFixedGrid(M.A * p.X + M.C * p.Y + M.E),
                       ToFixedGrid(M.B * p.X + M.D * p.Y + M.F)});
    }
    Polygon.SetContours(std::move(lines));
    if (WithOutline && OutlineWidth > 0) {
        // Half the band on each side of the lines, on the 16.16 grid.
        const double scale = std::hypot(double(M.A), double(M.B)); // x axis, turned or not
        // Width 0.5 at scale 4 gives half = 1, a band 2 pixels wide. A half width that rounds to 0
        // leaves Outline as it was.
        const double half = std::nearbyint(double(OutlineWidth) * scale * 0.5 * 65536) / 65536;
        if (half > 0) {
            TPolygon32 o = Polygon.StrokeOutline(float(2 * half), jsMiter, esButt, 4.0f);
            o.SetAntialiased(true);
            // Non-zero winding keeps the band filled where it overlaps itself; the alternate rule
            // could open holes there.
            o.SetFillMode(pfWinding);
            o.SetClosed(Closed);
            Outline = std::move(o);
        }
    }
}

} // namespace plakora

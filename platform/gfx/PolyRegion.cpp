/*
 * Tests points against polygon contours and computes their bounds. Both point tests look along a
 * ray going left from the point: one flips a flag at each edge it meets, the other adds up edge
 * directions. The region's fill mode picks the test, and the results of its contours are combined.
 * Contours under three points are skipped throughout, so emptiness, hits and bounds agree.
 */
#include "PolyRegion.h"

#include <algorithm>
#include <cmath>

namespace plakora {

bool PtInPolygon(const TFloatPoint* p, int32_t count, float x, float y)
{
    bool inside = false;
    for (int32_t i = 0, j = count - 1; i < count; j = i++) {
        const TFloatPoint& a = p[i];
        const TFloatPoint& b = p[j];
        // Edges that span y in the half-open sense [min, max).
        if ((a.Y > y) != (b.Y > y)) {
            // The edge's ends lie on different sides of y, so the divisor is not zero; horizontal
            // edges never get here.
            const double xc = a.X + (static_cast<double>(y) - a.Y) *
                                        (static_cast<double>(b.X) - a.X) / (b.Y - a.Y);
            if (x >= xc) inside = !inside;
        }
    }
    return inside;
}

int32_t WindingNumber(const TFloatPoint* p, int32_t count, float x, float y)
{
    int32_t wind = 0;
    for (int32_t i = 0; i < count; ++i) {
        const TFloatPoint& a = p[i];
        const TFloatPoint& b = p[(i + 1) % count];
        if ((a.Y > y) != (b.Y > y)) {
            const double xc = a.X + (static_cast<double>(y) - a.Y) *
                                        (static_cast<double>(b.X) - a.X) / (b.Y - a.Y);
            // A downward edge (y grows downward) counts +1, an upward one -1.
            if (x >= xc) wind += b.Y > a.Y ? 1 : -1;
        }
    }
    return wind;
}

bool TPolyRegion::IsEmpty() const
{
    return std::none_of(FContours.begin(), FContours.end(),
                        [](const TArrayOfFloatPoint& c) { return c.size() >= 3; });
}

bool TPolyRegion::Contains(float x, float y) const
{
    int32_t wind = 0;
    int32_t crossings = 0;
    for (const auto& c : FContours) {
        if (c.size() < 3) continue;
        const int32_t n = static_cast<int32_t>(c.size());
        if (FFillMode == pfAlternate)
            crossings += PtInPolygon(c.data(), n, x, y) ? 1 : 0;
        else
            wind += WindingNumber(c.data(), n, x, y);
    }
    // A point in an outer contour and its hole gives 2 crossings, so outside; by winding it is
    // outside only if the two run in opposite directions (1 - 1 = 0).
    return FFillMode == pfAlternate ? (crossings & 1) != 0 : wind != 0;
}

TRect TPolyRegion::BoundsRect() const
{
    // Seeding from the first point keeps the origin out of the bounds.
    bool first = true;
    float l = 0, t = 0, r = 0, b = 0;
    for (const auto& c : FContours) {
        if (c.size() < 3) continue;
        for (const auto& p : c) {
            if (first) {
                l = r = p.X;
                t = b = p.Y;
                first = false;
            } else {
                l = std::min(l, p.X);
                r = std::max(r, p.X);
                t = std::min(t, p.Y);
                b = std::max(b, p.Y);
            }
        }
    }
    if (first) return TRect{};
    return TRect{Floor(l), Floor(t), Ceil(r), Ceil(b)};
}

} // namespace plakora

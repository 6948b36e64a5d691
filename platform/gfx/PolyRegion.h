// Polygon regions: point tests and bounds of polygon areas, where the engine needs to know
// whether a point hits a shape outline (the work GDI regions do on Windows).
#pragma once

#include "GfxTypes.h"
#include "Polygon32.h"

#include <utility>

namespace plakora {

// Even-odd test of (X, Y) against the closed polygon P[0 .. Count - 1]: true when a ray from
// the point crosses its edges an odd number of times. Points exactly on a left or top edge
// count as inside, on a right or bottom edge as outside (the half-open pixel rule).
bool PtInPolygon(const TFloatPoint* p, int32_t count, float x, float y);
// Winding number of the closed polygon around (X, Y) (counter-clockwise on screen positive).
int32_t WindingNumber(const TFloatPoint* p, int32_t count, float x, float y);

class TPolyRegion
{
public:
    TPolyRegion() = default;
    explicit TPolyRegion(TArrayOfArrayOfFloatPoint contours, TPolyFillMode mode = pfAlternate)
        : FContours(std::move(contours)), FFillMode(mode)
    {
    }
    void AddPolygon(TArrayOfFloatPoint contour) { FContours.push_back(std::move(contour)); }
    const TArrayOfArrayOfFloatPoint& Contours() const { return FContours; }
    TPolyFillMode FillMode() const { return FFillMode; }
    void SetFillMode(TPolyFillMode v) { FFillMode = v; }
    // True when no contour has three or more points.
    bool IsEmpty() const;
    // Inside by the fill rule over all contours together.
    bool Contains(float x, float y) const;
    // The smallest integer rectangle containing every point (right and bottom excluded).
    TRect BoundsRect() const;

private:
    TArrayOfArrayOfFloatPoint FContours;
    TPolyFillMode FFillMode = pfAlternate;
};

} // namespace plakora

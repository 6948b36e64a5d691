// From native glyph outlines to flattened contours: lines, quadratic B-splines broken at the
// midpoints of their controls, midpoint subdivision of quadratic and cubic pieces down to the
// flatness, Y turned downwards; and the turning of a polygon.
#include "engine/text/dtpFontManager.h"

#include <cstdlib>

namespace plakora {

namespace {

// Each coordinate (a + b) / 2 in integers, rounding toward zero.
TFixedPoint Mid(const TFixedPoint& A, const TFixedPoint& B)
{
    return {int32_t((int64_t(A.X) + B.X) / 2), int32_t((int64_t(A.Y) + B.Y) / 2)};
}

int64_t Dist1(const TFixedPoint& A, const TFixedPoint& B)
{
    return std::llabs(int64_t(A.X) - B.X) + std::llabs(int64_t(A.Y) - B.Y);
}

// Halving stops here whatever the flatness (a piece of 2^-24 of a curve is a point).
constexpr int32_t kMaxDepth = 24;

class TFlattener
{
public:
    explicit TFlattener(TFixedContour& Out) : FOut(Out) {}

    void Add(const TFixedPoint& P) { FOut.push_back(P); }

    void Quadratic(const TFixedPoint& P0, const TFixedPoint& P1, const TFixedPoint& P2,
                   int32_t Depth = 0)
    {
        if (P0 == P1 || P1 == P2 || Depth >= kMaxDepth) {
            Add(P1);
            Add(P2);
            return;
        }
        const TFixedPoint a = Mid(P1, P0), b = Mid(P2, P1), m = Mid(a, b);
        if (Dist1(P0, a) + Dist1(a, m) > kOutlineFlatness) {
            Quadratic(P0, a, m, Depth + 1);
        } else {
            Add(a);
            Add(m);
        }
        if (Dist1(m, b) + Dist1(b, P2) > kOutlineFlatness) {
            Quadratic(m, b, P2, Depth + 1);
            return;
        }
        Add(b);
        Add(P2);
    }

    // The same rule for cubic pieces: halved while a half's control polygon is longer than
    // the flatness, then its controls and end are added.
    void Cubic(const TFixedPoint& P0, const TFixedPoint& P1, const TFixedPoint& P2,
               const TFixedPoint& P3, int32_t Depth = 0)
    {
        const int64_t length = Dist1(P0, P1) + Dist1(P1, P2) + Dist1(P2, P3);
        if (length <= kOutlineFlatness || Depth >= kMaxDepth) {
            Add(P1);
            Add(P2);
            Add(P3);
            return;
        }
        const TFixedPoint a = Mid(P0, P1), b = Mid(P1, P2), c = Mid(P2, P3);
        const TFixedPoint d = Mid(a, b), e = Mid(b, c), m = Mid(d, e);
        Cubic(P0, a, d, m, Depth + 1);
        Cubic(m, e, c, P3, Depth + 1);
    }

private:
    TFixedContour& FOut;
};

} // namespace

void ConvertNativeOutline(const TNativeOutline& Native, TFixedPolygon& Out)
{
    Out.clear();
    const int32_t records = int32_t(Native.Records.size());
    const int64_t points = int64_t(Native.Points.size());
    int64_t next = 0; // the first point of the next record
    for (const TNativeOutline::TContour& c : Native.Contours) {
        Out.emplace_back();
        TFixedContour& contour = Out.back();
        TFlattener f(contour);
        TFixedPoint current = c.Start;
        f.Add(current);
        for (int32_t r = c.FirstRecord; r < c.FirstRecord + c.RecordCount && r < records; ++r) {
            const TNativeOutline::TRecord& rec = Native.Records[size_t(r)];
            const int64_t n = rec.Count;
            if (n <= 0 || next + n > points) break;
            const TFixedPoint* p = Native.Points.data() + next;
            next += n;
            switch (rec.Type) {
            case orLine:
                for (int64_t i = 0; i < n; ++i)
                    if (!(p[i] == current)) {
                        f.Add(p[i]);
                        current = p[i];
                    }
                break;
            case orQSpline:
                for (int64_t i = 0; i + 1 < n; ++i) {
                    const TFixedPoint end = i + 2 == n ? p[n - 1] : Mid(p[i], p[i + 1]);
                    f.Quadratic(current, p[i], end);
                    current = end;
                }
                break;
            case orCubic:
                for (int64_t i = 0; i + 2 < n; i += 3) {
                    f.Cubic(current, p[i], p[i + 1], p[i + 2]);
                    current = p[i + 2];
                }
                break;
            }
        }
    }
    // The outline's Y points up, the polygon's down.
    for (TFixedContour& contour : Out)
        for (TFixedPoint& p : contour)
            p.Y = p.Y == INT32_MIN ? INT32_MAX : -p.Y;
}

TdtpWindingDirectionType DetectPolygonWinding(const TFixedPolygon* Polygon)
{
    if (!Polygon) return wdNotSet;
    __int128 sum = 0;
    for (const TFixedContour& c : *Polygon) {
        const size_t n = c.size();
        if (n < 3) continue;
        for (size_t i = 0; i < n; ++i) {
            const TFixedPoint& a = c[i];
            const TFixedPoint& b = c[i + 1 == n ? 0 : i + 1];
            sum += __int128(int64_t(a.X) * b.Y) - __int128(int64_t(b.X) * a.Y);
        }
    }
    if (sum > 0) return wdClockwise;
    if (sum < 0) return wdCounterClockwise;
    return wdNotSet;
}

} // namespace plakora

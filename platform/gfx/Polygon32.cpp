#include "Polygon32.h"

#include "WorkerPool.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <span>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace plakora {

namespace {

// One edge in clip-local coordinates, never horizontal.
struct TEdge
{
    float X0, Y0, X1, Y1;
    float YMin() const { return Y0 < Y1 ? Y0 : Y1; }
    float YMax() const { return Y0 < Y1 ? Y1 : Y0; }
};
static_assert(sizeof(TEdge) == PolygonEdgeBytes);

template <class TContours> bool AllFinite(const TContours& contours)
{
    for (const auto& c : contours)
        for (const auto& p : c)
            if (!std::isfinite(p.X) || !std::isfinite(p.Y)) return false;
    return true;
}

// Adds the edge (x0, y0)-(x1, y1) split where it crosses x = 0 and x = W; the parts left of 0
// or right of W are moved onto those lines, which keeps the winding of the visible part.
void AddClippedEdge(std::vector<TEdge>& edges, double x0, double y0, double x1, double y1, double w)
{
    if (y0 == y1) return;
    if (x0 >= 0.0 && x0 <= w && x1 >= 0.0 && x1 <= w) {
        // Inside the columns: the edge as it is (what the split below leaves of it).
        edges.push_back(TEdge{static_cast<float>(x0), static_cast<float>(y0),
                              static_cast<float>(x1), static_cast<float>(y1)});
        return;
    }
    double ts[4];
    int n = 0;
    ts[n++] = 0.0;
    if ((x0 < 0.0) != (x1 < 0.0)) ts[n++] = (0.0 - x0) / (x1 - x0);
    if ((x0 > w) != (x1 > w)) ts[n++] = (w - x0) / (x1 - x0);
    ts[n++] = 1.0;
    std::sort(ts, ts + n);
    for (int i = 0; i + 1 < n; ++i) {
        const double ta = ts[i], tb = ts[i + 1];
        const double ya = i == 0 ? y0 : y0 + (y1 - y0) * ta;
        const double yb = i + 2 == n ? y1 : y0 + (y1 - y0) * tb;
        if (ya == yb) continue;
        double xa = i == 0 ? x0 : x0 + (x1 - x0) * ta;
        double xb = i + 2 == n ? x1 : x0 + (x1 - x0) * tb;
        xa = std::clamp(xa, 0.0, w);
        xb = std::clamp(xb, 0.0, w);
        edges.push_back(TEdge{static_cast<float>(xa), static_cast<float>(ya),
                              static_cast<float>(xb), static_cast<float>(yb)});
    }
}

inline uint8_t CoverageByte(float acc, bool evenOdd)
{
    float a = std::fabs(acc);
    if (evenOdd) {
        if (a > 1.0f) {
            a = std::fmod(a, 2.0f);
            if (a > 1.0f) a = 2.0f - a;
        }
    } else if (a > 1.0f) {
        a = 1.0f;
    }
    return static_cast<uint8_t>(a * 255.0f + 0.5f);
}

// The band accumulator: BandH rows of Stride cells.
struct TBand
{
    std::vector<float> Cells;
    std::vector<int32_t> RowMin, RowMax; // touched cells per row, [min, max)
    int32_t Stride = 0;
    int32_t Height = 0;
    float W = 0.0f;
    bool Dirty = false; // a sink threw while the band was in use

    // Ready for Height rows of a polygon Width pixels wide. The cells are left all zero when
    // a band's rows are done, so they are cleared again only after a failure or to grow.
    void Prepare(int32_t width, int32_t height)
    {
        Stride = width + 2;
        Height = height;
        W = static_cast<float>(width);
        const size_t cells = static_cast<size_t>(Stride) * height;
        if (Dirty || Cells.size() < cells || RowMin.size() < size_t(height)) {
            Cells.assign(std::max(cells, Cells.size()), 0.0f);
            RowMin.assign(std::max(size_t(height), RowMin.size()), INT32_MAX);
            RowMax.assign(RowMin.size(), INT32_MIN);
            Dirty = false;
        }
    }

    // Adds the signed area of the edge within the band whose first row is Top. The arithmetic
    // is in the polygon's own rows, so how the rows are split into bands changes nothing.
    void AddEdge(const TEdge& e, int32_t top)
    {
        float x0 = e.X0, y0 = e.Y0, x1 = e.X1, y1 = e.Y1;
        float dir = 1.0f;
        if (y0 > y1) {
            std::swap(x0, x1);
            std::swap(y0, y1);
            dir = -1.0f;
        }
        const float ftop = static_cast<float>(top);
        const float fbottom = static_cast<float>(top + Height);
        if (y1 <= ftop || y0 >= fbottom) return;
        const float dxdy = (x1 - x0) / (y1 - y0);
        const int32_t yStart = y0 <= ftop ? top : static_cast<int32_t>(y0);
        const int32_t yEnd = y1 >= fbottom ? top + Height : static_cast<int32_t>(std::ceil(y1));
        for (int32_t y = yStart; y < yEnd; ++y) {
            const float ya = std::max(static_cast<float>(y), y0);
            const float yb = std::min(static_cast<float>(y + 1), y1);
            const float dy = yb - ya;
            if (dy <= 0.0f) continue;
            float xa = std::clamp(x0 + (ya - y0) * dxdy, 0.0f, W);
            float xb = std::clamp(x0 + (yb - y0) * dxdy, 0.0f, W);
            const float d = dy * dir;
            float* row = Cells.data() + static_cast<size_t>(y - top) * Stride;
            const float xl = std::min(xa, xb), xr = std::max(xa, xb);
            const float xlFloor = std::floor(xl);
            const int32_t xli = static_cast<int32_t>(xlFloor);
            const float xrCeil = std::ceil(xr);
            const int32_t xri = static_cast<int32_t>(xrCeil);
            if (xri <= xli + 1) {
                // Within one cell: the area right of the edge's mean x in that cell.
                const float xm = 0.5f * (xa + xb) - xlFloor;
                row[xli] += d - d * xm;
                row[xli + 1] += d * xm;
            } else {
                const float s = 1.0f / (xr - xl);
                const float xlf = xl - xlFloor;
                const float a0 = 0.5f * s * (1.0f - xlf) * (1.0f - xlf);
                const float xrf = xr - xrCeil + 1.0f;
                const float am = 0.5f * s * xrf * xrf;
                row[xli] += d * a0;
                if (xri == xli + 2) {
                    row[xli + 1] += d * (1.0f - a0 - am);
                } else {
                    const float a1 = s * (1.5f - xlf);
                    row[xli + 1] += d * (a1 - a0);
                    const float ds = d * s;
                    for (int32_t xi = xli + 2; xi < xri - 1; ++xi)
                        row[xi] += ds;
                    const float a2 = a1 + static_cast<float>(xri - xli - 3) * s;
                    row[xri - 1] += d * (1.0f - a2 - am);
                }
                row[xri] += d * am;
            }
            int32_t& mn = RowMin[static_cast<size_t>(y - top)];
            int32_t& mx = RowMax[static_cast<size_t>(y - top)];
            mn = std::min(mn, xli);
            mx = std::max(mx, xri + 1);
        }
    }
};

// The first cell at X or after it, before End, that is not zero (End when there is none). A
// cell is zero as the comparison row[x] == 0.0f says: -0 is zero, NaN is not.
inline int32_t NextCell(const float* row, int32_t x, int32_t end)
{
#if defined(__SSE2__)
    const __m128 zero = _mm_setzero_ps();
    for (; x + 16 <= end; x += 16) {
        const __m128 a = _mm_cmpneq_ps(_mm_loadu_ps(row + x), zero);
        const __m128 b = _mm_cmpneq_ps(_mm_loadu_ps(row + x + 4), zero);
        const __m128 c = _mm_cmpneq_ps(_mm_loadu_ps(row + x + 8), zero);
        const __m128 d = _mm_cmpneq_ps(_mm_loadu_ps(row + x + 12), zero);
        if (_mm_movemask_ps(_mm_or_ps(_mm_or_ps(a, b), _mm_or_ps(c, d)))) break;
    }
    for (; x + 4 <= end; x += 4)
        if (_mm_movemask_ps(_mm_cmpneq_ps(_mm_loadu_ps(row + x), zero))) break;
#endif
    while (x < end && row[x] == 0.0f)
        ++x;
    return x;
}

// What a band's rows are handed to: the coverage of each pixel that an edge crosses (Cell), of
// runs between such pixels where it does not change (Run, [X, End)), and the end of a row.
// TSinkRows gathers a row into one coverage span for a sink.
class TSinkRows
{
public:
    TSinkRows(uint8_t* cov, const TCoverageSink& sink) : FCov(cov), FSink(sink) {}
    void Cell(int32_t x, uint8_t v)
    {
        FCov[x] = v;
        if (v) {
            if (FFirst < 0) FFirst = x;
            FLast = x;
        }
    }
    void Run(int32_t x, int32_t end, uint8_t v)
    {
        std::memset(FCov + x, v, size_t(end - x));
        if (v) {
            if (FFirst < 0) FFirst = x;
            FLast = end - 1;
        }
    }
    // Row Y of the target, whose pixel 0 is X0.
    void EndRow(int32_t y, int32_t x0, int32_t)
    {
        if (FFirst >= 0) FSink(y, x0 + FFirst, FLast - FFirst + 1, FCov + FFirst);
        FFirst = FLast = -1;
    }

private:
    uint8_t* FCov;
    const TCoverageSink& FSink;
    int32_t FFirst = -1, FLast = -1;
};

// Blends a band's rows with a colour into a bitmap as BlendCoverageSpan does, pixel for pixel:
// the pixels edges cross and short runs through BlendCoverageSpan, long uncovered runs left as
// they are and long covered runs of an opaque colour filled with it (what BlendCoverageSpan
// gives them), without their coverage bytes.
class TBlendRows
{
public:
    TBlendRows(uint8_t* cov, TBitmap32& target, TColor32 color, TCombineMode mode)
        : FCov(cov), FTarget(target), FColor(color), FMode(mode),
          FOpaque((color >> 24) == 255 ? color | 0xFF000000u : 0), FSolid((color >> 24) == 255)
    {
    }
    void Cell(int32_t x, uint8_t v)
    {
        if (FFrom < 0) FFrom = x;
        FCov[x] = v;
    }
    void Run(int32_t x, int32_t end, uint8_t v)
    {
        if (v == 0 && end - x >= kLongRun) {
            Flush(x);
            return;
        }
        if (v == 255 && FSolid && end - x >= kLongRun) {
            Flush(x);
            std::fill(FRow + x, FRow + end, FOpaque);
            return;
        }
        if (FFrom < 0) FFrom = x;
        std::memset(FCov + x, v, size_t(end - x));
    }
    void StartRow(int32_t y, int32_t x0) { FRow = FTarget.PixelPtr(x0, y); }
    void EndRow(int32_t, int32_t, int32_t end) { Flush(end); }

private:
    static constexpr int32_t kLongRun = 8;
    void Flush(int32_t x)
    {
        if (FFrom >= 0 && x > FFrom)
            BlendCoverageSpan(FRow + FFrom, FCov + FFrom, x - FFrom, FColor, FMode);
        FFrom = -1;
    }
    uint8_t* FCov;
    TBitmap32& FTarget;
    TColor32 FColor;
    TCombineMode FMode;
    TColor32 FOpaque;
    bool FSolid;
    TColor32* FRow = nullptr;
    int32_t FFrom = -1;
};

template <class TRows> void StartRowOf(TRows& out, int32_t y, int32_t x0)
{
    if constexpr (requires { out.StartRow(y, x0); }) out.StartRow(y, x0);
}

// Rasterizes the band of Rows rows whose first row is Top. Active holds the edges that reach
// the band, in their sorted order, so that every way of splitting the rows sums the same
// cells in the same order and gives the same bytes.
template <class TRows>
void RasterizeBand(TBand& band, TRows& out, const std::vector<const TEdge*>& active, int32_t top,
                   int32_t rows, const TRect& r, bool evenOdd)
{
    const int32_t w = r.Width();
    for (const TEdge* e : active)
        band.AddEdge(*e, top);
    for (int32_t y = 0; y < rows; ++y) {
        int32_t& mn = band.RowMin[static_cast<size_t>(y)];
        int32_t& mx = band.RowMax[static_cast<size_t>(y)];
        if (mn >= mx) {
            mn = INT32_MAX;
            mx = INT32_MIN;
            continue;
        }
        float* row = band.Cells.data() + static_cast<size_t>(y) * band.Stride;
        const int32_t xe = std::min(mx, w);
        StartRowOf(out, r.Top + top + y, r.Left);
        float acc = 0.0f;
        uint8_t v = 0;
        for (int32_t x = mn; x < xe;) {
            const float cell = row[x];
            if (cell != 0.0f) {
                acc += cell;
                row[x] = 0.0f;
                v = CoverageByte(acc, evenOdd);
                out.Cell(x, v);
                ++x;
                continue;
            }
            // Between edges the sum does not change: a run of one coverage value.
            const int32_t e = NextCell(row, x + 1, xe);
            out.Run(x, e, v);
            x = e;
        }
        for (int32_t x = xe; x < mx; ++x)
            row[x] = 0.0f;
        out.EndRow(r.Top + top + y, r.Left, xe);
        mn = INT32_MAX;
        mx = INT32_MIN;
    }
}

// The edges of one polygon while it is rasterized, kept by each thread between polygons.
struct TEdgeBuffers
{
    std::vector<TEdge> Edges, Sorted;
    std::vector<int32_t> Starts;
    bool InUse = false;
};

// What one thread needs to rasterize rows: the band cells, a coverage row, the active edges.
struct TRasterScratch
{
    TBand Band;
    std::vector<uint8_t> Cov;
    std::vector<const TEdge*> Active;
    bool InUse = false;
};

// Rows T0 .. T1 - 1 (counted from R.Top) of an antialiased polygon whose edges are in the
// order of their first row, in bands of up to 32 rows, handed to the rows Out(coverage row)
// makes. Every way of cutting the rows into calls gives the same bytes.
template <class TMakeRows>
void RasterizeRowsTo(const std::vector<TEdge>& sortedEdges, bool evenOdd, const TRect& r,
                     int32_t t0, int32_t t1, const TMakeRows& makeRows)
{
    if (t1 <= t0) return;
    thread_local TRasterScratch threadScratch;
    std::unique_ptr<TRasterScratch> own; // a sink that rasterizes again gets scratch of its own
    if (threadScratch.InUse) own = std::make_unique<TRasterScratch>();
    TRasterScratch& scratch = own ? *own : threadScratch;
    struct TUse
    {
        TRasterScratch& S;
        ~TUse() { S.InUse = false; }
    } use{scratch};
    scratch.InUse = true;
    const int32_t bandH = std::min<int32_t>(t1 - t0, 32);
    TBand& band = scratch.Band;
    band.Prepare(r.Width(), bandH);
    scratch.Cov.resize(static_cast<size_t>(r.Width()) + 2);
    auto out = makeRows(scratch.Cov.data());
    std::vector<const TEdge*>& active = scratch.Active;
    active.clear();
    size_t next = 0;
    band.Dirty = true;
    for (int32_t top = t0; top < t1; top += bandH) {
        const int32_t rows = std::min(bandH, t1 - top);
        const float ftop = static_cast<float>(top);
        const float fbottom = static_cast<float>(top + rows);
        // Drop the edges above the band, keeping the sorted order of the rest.
        size_t k = 0;
        for (const TEdge* e : active)
            if (e->YMax() > ftop) active[k++] = e;
        active.resize(k);
        while (next < sortedEdges.size() && sortedEdges[next].YMin() < fbottom) {
            if (sortedEdges[next].YMax() > ftop) active.push_back(&sortedEdges[next]);
            ++next;
        }
        if (active.empty()) {
            if (next >= sortedEdges.size()) break;
            continue;
        }
        // Edges add to the band's rows only: a last, lower band leaves no cells behind.
        band.Height = rows;
        RasterizeBand(band, out, active, top, rows, r, evenOdd);
    }
    band.Dirty = false;
}

void RasterizeRows(const std::vector<TEdge>& sortedEdges, bool evenOdd, const TRect& r, int32_t t0,
                   int32_t t1, const TCoverageSink& sink)
{
    RasterizeRowsTo(sortedEdges, evenOdd, r, t0, t1,
                    [&](uint8_t* cov) { return TSinkRows(cov, sink); });
}

// The same blended with Color into Target as BlendCoverageSpan blends.
void RasterizeRowsBlended(const std::vector<TEdge>& sortedEdges, bool evenOdd, const TRect& r,
                          int32_t t0, int32_t t1, TBitmap32& target, TColor32 color,
                          TCombineMode mode)
{
    RasterizeRowsTo(sortedEdges, evenOdd, r, t0, t1,
                    [&](uint8_t* cov) { return TBlendRows(cov, target, color, mode); });
}

// Polygons at least this many pixels in area share their bands over the worker pool.
constexpr int64_t kParallelRasterPixels = 16384;

// Rows 0 .. Height - 1 of R through Rows(t0, t1): over the worker pool in bands when asked
// and the polygon is large, else at once.
template <class TRowsOf>
void RasterizeAntialiasedRows(const TRect& r, bool rowsInParallel, const TRowsOf& rowsOf)
{
    const int32_t w = r.Width();
    const int32_t h = r.Height();
    TWorkerPool& pool = TWorkerPool::Global();
    if (rowsInParallel && h >= 16 && pool.WorkerCount() > 1 &&
        int64_t(w) * h >= kParallelRasterPixels) {
        // Bands low enough for every worker to get a few, so that they finish together.
        const int32_t bandH = std::clamp(h / (4 * pool.WorkerCount()), 8, 32);
        const int32_t bands = (h + bandH - 1) / bandH;
        pool.ForEachRow(0, bands, [&](int32_t b, int32_t) {
            rowsOf(b * bandH, std::min(h, (b + 1) * bandH));
        });
        return;
    }
    rowsOf(0, h);
}

void RasterizeAntialiased(const std::vector<TEdge>& sortedEdges, TPolyFillMode mode, const TRect& r,
                          const TCoverageSink& sink, bool rowsInParallel)
{
    const bool evenOdd = mode == pfAlternate;
    RasterizeAntialiasedRows(r, rowsInParallel, [&](int32_t t0, int32_t t1) {
        RasterizeRows(sortedEdges, evenOdd, r, t0, t1, sink);
    });
}

// Without antialiasing: a pixel is inside when its centre is, by the fill rule.
void RasterizeAliased(const std::vector<TEdge>& sortedEdges, TPolyFillMode mode, const TRect& r,
                      const TCoverageSink& sink)
{
    const int32_t w = r.Width();
    std::vector<uint8_t> cov(static_cast<size_t>(w), 255);
    std::vector<const TEdge*> active;
    std::vector<std::pair<float, int>> xs;
    size_t next = 0;
    for (int32_t y = 0; y < r.Height(); ++y) {
        const float yc = static_cast<float>(y) + 0.5f;
        // Edges come in the order of their first row; the test below skips those that
        // start below this row's centre.
        while (next < sortedEdges.size() && sortedEdges[next].YMin() < static_cast<float>(y + 1))
            active.push_back(&sortedEdges[next++]);
        xs.clear();
        for (size_t i = 0; i < active.size();) {
            const TEdge& e = *active[i];
            if (e.YMax() <= yc) {
                active[i] = active.back();
                active.pop_back();
                continue;
            }
            if (e.YMin() <= yc) {
                const float x = e.X0 + (yc - e.Y0) * (e.X1 - e.X0) / (e.Y1 - e.Y0);
                xs.emplace_back(x, e.Y1 > e.Y0 ? 1 : -1);
            }
            ++i;
        }
        if (xs.empty()) {
            if (next >= sortedEdges.size() && active.empty()) break;
            continue;
        }
        std::sort(xs.begin(), xs.end());
        int wind = 0;
        for (size_t i = 0; i + 1 < xs.size(); ++i) {
            wind += xs[i].second;
            const bool inside = mode == pfAlternate ? (wind & 1) != 0 : wind != 0;
            if (!inside) continue;
            // Pixels whose centre x + 0.5 lies in [xa, xb).
            const int32_t x0 = std::max(0, static_cast<int32_t>(std::ceil(xs[i].first - 0.5f)));
            const int32_t x1 = std::min(w, static_cast<int32_t>(std::ceil(xs[i + 1].first - 0.5f)));
            if (x1 > x0) sink(r.Top + y, r.Left + x0, x1 - x0, cov.data());
        }
    }
}

double SignedArea(std::span<const TFloatPoint> c)
{
    double a = 0.0;
    const size_t n = c.size();
    for (size_t i = 0; i < n; ++i) {
        const TFloatPoint& p = c[i];
        const TFloatPoint& q = c[(i + 1) % n];
        a += static_cast<double>(p.X) * q.Y - static_cast<double>(q.X) * p.Y;
    }
    return 0.5 * a;
}

// Appends a contour of Count points to Out with a positive signed area.
void AddPositive(TContourList& out, TFloatPoint* p, size_t count)
{
    if (SignedArea({p, count}) < 0.0) std::reverse(p, p + count);
    out.AddContour(p, count);
}

// Consecutive duplicate points removed (and the closing duplicate of a closed contour), into
// Out (its room kept from contour to contour).
void Deduplicate(std::span<const TFloatPoint> c, bool closed, TArrayOfFloatPoint& out)
{
    out.clear();
    out.reserve(c.size());
    for (const auto& p : c)
        if (out.empty() || !(out.back() == p)) out.push_back(p);
    if (closed)
        while (out.size() > 1 && out.front() == out.back())
            out.pop_back();
}

struct TVec
{
    double X, Y;
};

TVec Unit(const TFloatPoint& a, const TFloatPoint& b)
{
    const double dx = static_cast<double>(b.X) - a.X, dy = static_cast<double>(b.Y) - a.Y;
    const double l = std::hypot(dx, dy);
    return TVec{dx / l, dy / l};
}

TFloatPoint At(const TFloatPoint& p, double nx, double ny, double k)
{
    return TFloatPoint{static_cast<float>(p.X + nx * k), static_cast<float>(p.Y + ny * k)};
}

void AddArc(TArrayOfFloatPoint& out, const TFloatPoint& c, double radius, double a0, double a1)
{
    // Enough segments for the chord error r (1 - cos(da / 2)) to stay below 1/100 pixel.
    const double span = a1 - a0;
    const double maxStep = 2.0 * std::acos(std::max(-1.0, 1.0 - 0.01 / std::max(radius, 0.01)));
    const int steps = std::clamp(static_cast<int>(std::ceil(std::fabs(span) / maxStep)), 4, 1024);
    for (int i = 0; i <= steps; ++i) {
        const double a = a0 + span * i / steps;
        out.push_back(TFloatPoint{static_cast<float>(c.X + radius * std::cos(a)),
                                  static_cast<float>(c.Y + radius * std::sin(a))});
    }
}

} // namespace

namespace {

// The edges of Contours inside Clip, in the order of the row each starts in, relative to R
// (the pixels the polygon can touch inside Clip); false when it touches none. Edges is the
// scratch of the unsorted edges.
template <class TContours>
bool PrepareEdges(const TContours& contours, const TRect& clip, TRect& r, std::vector<TEdge>& edges,
                  std::vector<int32_t>& starts, std::vector<TEdge>& sorted)
{
    if (clip.IsEmpty() || !AllFinite(contours)) return false;
    float minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
    size_t points = 0;
    for (const auto& c : contours) {
        if (c.size() < 2) continue;
        points += c.size();
        for (const auto& p : c) {
            minX = std::min(minX, p.X);
            maxX = std::max(maxX, p.X);
            minY = std::min(minY, p.Y);
            maxY = std::max(maxY, p.Y);
        }
    }
    if (!(minX <= maxX)) return false;
    auto toInt = [](double v) { return static_cast<int32_t>(std::clamp(v, -2.0e9, 2.0e9)); };
    const TRect box{toInt(std::floor(minX)), toInt(std::floor(minY)), toInt(std::ceil(maxX)) + 1,
                    toInt(std::ceil(maxY)) + 1};
    r = IntersectRects(box, clip);
    if (r.IsEmpty()) return false;
    const double w = r.Width(), h = r.Height();
    edges.clear();
    edges.reserve(points + points / 4);
    for (const auto& c : contours) {
        const size_t n = c.size();
        if (n < 2) continue;
        for (size_t i = 0; i < n; ++i) {
            const TFloatPoint& p = c[i];
            const TFloatPoint& q = c[i + 1 == n ? 0 : i + 1];
            const double x0 = static_cast<double>(p.X) - r.Left;
            const double y0 = static_cast<double>(p.Y) - r.Top;
            const double x1 = static_cast<double>(q.X) - r.Left;
            const double y1 = static_cast<double>(q.Y) - r.Top;
            // Edges above or below the rows add nothing; edges beside the columns still count
            // for the winding, moved onto the nearest side.
            if ((y0 <= 0 && y1 <= 0) || (y0 >= h && y1 >= h)) continue;
            AddClippedEdge(edges, x0, y0, x1, y1, w);
        }
    }
    // A stable counting sort by first row: bands take the edges that reach them from the
    // front, and every band adds them in this one order. Parts of split edges that lie wholly
    // above or below the rows are left out.
    const int32_t rows = r.Height();
    const float frows = static_cast<float>(rows);
    size_t kept = 0;
    for (const TEdge& e : edges)
        if (e.YMax() > 0.0f && e.YMin() < frows) edges[kept++] = e;
    edges.resize(kept);
    starts.assign(static_cast<size_t>(rows) + 1, 0);
    // Clamped as a float first: an edge may start far above the rows (-1e30 does not fit an
    // int, and converting it would be undefined).
    auto rowOf = [rows, frows](const TEdge& e) {
        const float y = std::floor(e.YMin());
        return y <= 0.0f ? 0 : y >= frows - 1.0f ? rows - 1 : static_cast<int32_t>(y);
    };
    for (const TEdge& e : edges)
        ++starts[static_cast<size_t>(rowOf(e)) + 1];
    for (int32_t y = 0; y < rows; ++y)
        starts[static_cast<size_t>(y) + 1] += starts[static_cast<size_t>(y)];
    sorted.resize(edges.size());
    for (const TEdge& e : edges)
        sorted[static_cast<size_t>(starts[static_cast<size_t>(rowOf(e))]++)] = e;
    return true;
}

// The thread's edge buffers, unless a sink rasterizes again from inside a call.
struct TEdgeScope
{
    TEdgeBuffers Own;
    TEdgeBuffers& B;
    TEdgeScope() : B(Thread().InUse ? Own : Thread()) { B.InUse = true; }
    ~TEdgeScope() { B.InUse = false; }
    TEdgeScope(const TEdgeScope&) = delete;
    TEdgeScope& operator=(const TEdgeScope&) = delete;
    static TEdgeBuffers& Thread()
    {
        thread_local TEdgeBuffers buffers;
        return buffers;
    }
};

// An antialiased fill queued on a bitmap: its edges, and the colour and combine mode to
// blend with.
struct TQueuedFill
{
    TRect R;
    std::vector<TEdge> Edges;
    bool EvenOdd = false;
    TColor32 Color = 0;
    TCombineMode Mode = cmBlend;
};

} // namespace

namespace {

template <class TContours>
void RasterizeContours(const TContours& contours, TPolyFillMode mode, bool antialiased,
                       const TRect& clip, const TCoverageSink& sink, bool rowsInParallel)
{
    TEdgeScope scope;
    TRect r;
    if (!PrepareEdges(contours, clip, r, scope.B.Edges, scope.B.Starts, scope.B.Sorted)) return;
    if (antialiased)
        RasterizeAntialiased(scope.B.Sorted, mode, r, sink, rowsInParallel);
    else
        RasterizeAliased(scope.B.Sorted, mode, r, sink);
}

} // namespace

void RasterizePolygons(const TArrayOfArrayOfFloatPoint& contours, TPolyFillMode mode,
                       bool antialiased, const TRect& clip, const TCoverageSink& sink,
                       bool rowsInParallel)
{
    RasterizeContours(contours, mode, antialiased, clip, sink, rowsInParallel);
}

void RasterizePolygons(const TContourList& contours, TPolyFillMode mode, bool antialiased,
                       const TRect& clip, const TCoverageSink& sink, bool rowsInParallel)
{
    RasterizeContours(contours, mode, antialiased, clip, sink, rowsInParallel);
}

void BlendCoverageSpan(TColor32* dst, const uint8_t* cov, int32_t count, TColor32 color,
                       TCombineMode mode)
{
    const uint32_t ca = color >> 24;
    if (ca == 0) return;
    const TColor32 opaque = color | 0xFF000000u;
    if (mode == cmMerge) {
        int32_t i = 0;
        // Four pixels at a time where they are uncovered (left as they are) or fully covered
        // by an opaque colour (which MergeReg gives as it is), pixel by pixel otherwise.
        const TColor32 opaque = color | 0xFF000000u;
        for (; i + 4 <= count; i += 4) {
            uint32_t c4;
            std::memcpy(&c4, cov + i, 4);
            if (c4 == 0) continue;
            if (c4 == 0xFFFFFFFFu && ca == 255) {
                dst[i] = dst[i + 1] = dst[i + 2] = dst[i + 3] = opaque;
                continue;
            }
            for (int32_t k = i; k < i + 4; ++k) {
                const uint32_t c = cov[k];
                if (c == 0) continue;
                const uint32_t a = c == 255 ? ca : Div255(c * ca);
                dst[k] = MergeReg(SetAlpha(color, static_cast<uint8_t>(a)), dst[k]);
            }
        }
        for (; i < count; ++i) {
            const uint32_t c = cov[i];
            if (c == 0) continue;
            const uint32_t a = c == 255 ? ca : Div255(c * ca);
            dst[i] = MergeReg(SetAlpha(color, static_cast<uint8_t>(a)), dst[i]);
        }
        return;
    }
    const uint64_t fs = gfxdetail::Spread(opaque);
    int32_t i = 0;
#if defined(__SSE2__)
    // Four pixels at a time in 16-bit lanes, with the same arithmetic: a = Div255(c * Ca) and
    // Div255(F * a + B * (255 - a)) per channel. That one formula also gives B for a = 0 and F
    // for a = 255, so no pixel needs a branch.
    {
        const __m128i zero = _mm_setzero_si128();
        const __m128i c128 = _mm_set1_epi16(128);
        const __m128i c255 = _mm_set1_epi16(255);
        const __m128i alpha = _mm_set1_epi16(int16_t(ca));
        const __m128i f = _mm_unpacklo_epi8(_mm_set1_epi32(int32_t(opaque)), zero);
        auto div255 = [&](__m128i x) {
            const __m128i t = _mm_add_epi16(x, c128);
            return _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
        };
        for (; i + 4 <= count; i += 4) {
            uint32_t c4;
            std::memcpy(&c4, cov + i, 4);
            if (c4 == 0) continue;
            if (c4 == 0xFFFFFFFFu && ca == 255) {
                // Fully covered by an opaque colour: the formula gives the colour itself.
                _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i),
                                 _mm_set1_epi32(int32_t(opaque)));
                continue;
            }
            // Coverage of pixels 0..3 repeated over the four channels of each pixel.
            __m128i c = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int32_t(c4)), zero);
            const __m128i a = div255(_mm_mullo_epi16(c, alpha));
            const __m128i a2 = _mm_unpacklo_epi16(a, a);
            const __m128i aLo = _mm_unpacklo_epi32(a2, a2), aHi = _mm_unpackhi_epi32(a2, a2);
            __m128i* p = reinterpret_cast<__m128i*>(dst + i);
            const __m128i d = _mm_loadu_si128(p);
            const __m128i dLo = _mm_unpacklo_epi8(d, zero), dHi = _mm_unpackhi_epi8(d, zero);
            const __m128i rLo = div255(_mm_add_epi16(
                _mm_mullo_epi16(f, aLo), _mm_mullo_epi16(dLo, _mm_sub_epi16(c255, aLo))));
            const __m128i rHi = div255(_mm_add_epi16(
                _mm_mullo_epi16(f, aHi), _mm_mullo_epi16(dHi, _mm_sub_epi16(c255, aHi))));
            _mm_storeu_si128(p, _mm_packus_epi16(rLo, rHi));
        }
    }
#endif
    for (; i < count; ++i) {
        const uint32_t c = cov[i];
        if (c == 0) continue;
        const uint32_t a = c == 255 ? ca : Div255(c * ca);
        if (a == 255) {
            dst[i] = color;
        } else if (a != 0) {
            dst[i] = gfxdetail::Pack(
                gfxdetail::Div255Lanes(fs * a + gfxdetail::Spread(dst[i]) * (255u - a)));
        }
    }
}

// ---- TPolygon32 ----------------------------------------------------------------------------

void TPolygon32::SetPoints(const TArrayOfArrayOfFloatPoint& points)
{
    FPoints.Assign(points);
    if (FPoints.empty()) FPoints.AddContour();
}

void TPolygon32::SetContours(TContourList contours)
{
    FPoints = std::move(contours);
    if (FPoints.empty()) FPoints.AddContour();
}

void TPolygon32::Clear()
{
    FPoints.Clear();
    FPoints.AddContour();
}

void TPolygon32::AddPoints(const TFloatPoint* p, int32_t count)
{
    if (count > 0) FPoints.Append(p, size_t(count));
}

void TPolygon32::NewLine()
{
    if (!FPoints.back().empty()) FPoints.AddContour();
}

int32_t TPolygon32::ContourCount() const
{
    int32_t n = 0;
    for (const auto c : FPoints)
        if (!c.empty()) ++n;
    return n;
}

TFloatRect TPolygon32::GetBoundsRect() const
{
    const auto all = FPoints.AllPoints();
    if (all.empty()) return TFloatRect{};
    TFloatRect r{all[0].X, all[0].Y, all[0].X, all[0].Y};
    for (const auto& p : all) {
        r.Left = std::min(r.Left, p.X);
        r.Top = std::min(r.Top, p.Y);
        r.Right = std::max(r.Right, p.X);
        r.Bottom = std::max(r.Bottom, p.Y);
    }
    return r;
}

void TPolygon32::Offset(float dx, float dy)
{
    for (auto& p : FPoints.AllPoints()) {
        p.X += dx;
        p.Y += dy;
    }
}

TPolygon32 TPolygon32::Grow(float delta, float miterLimit) const
{
    TPolygon32 result;
    result.FAntialiased = FAntialiased;
    result.FClosed = true;
    result.FFillMode = FFillMode;
    TContourList out;
    out.Reserve(2 * FPoints.PointCount(), FPoints.size());
    TArrayOfFloatPoint c;
    for (const auto raw : FPoints) {
        Deduplicate(raw, true, c);
        const size_t n = c.size();
        if (n < 3) continue;
        const double o = SignedArea(c) >= 0.0 ? 1.0 : -1.0;
        out.AddContour();
        for (size_t i = 0; i < n; ++i) {
            const TFloatPoint& prev = c[(i + n - 1) % n];
            const TFloatPoint& p = c[i];
            const TFloatPoint& nextP = c[(i + 1) % n];
            const TVec ua = Unit(prev, p), ub = Unit(p, nextP);
            // Outward normals of the incoming and outgoing edge.
            const TVec na{o * ua.Y, -o * ua.X}, nb{o * ub.Y, -o * ub.X};
            const double dot = na.X * nb.X + na.Y * nb.Y;
            const double sx = na.X + nb.X, sy = na.Y + nb.Y;
            const double len = std::hypot(sx, sy);
            if (len > 1e-9 && 2.0 / len <= miterLimit) {
                const double k = delta / (1.0 + dot);
                out.Add(TFloatPoint{static_cast<float>(p.X + sx * k),
                                    static_cast<float>(p.Y + sy * k)});
            } else {
                out.Add(At(p, na.X, na.Y, delta));
                out.Add(At(p, nb.X, nb.Y, delta));
            }
        }
    }
    result.SetContours(std::move(out));
    return result;
}

TPolygon32 TPolygon32::StrokeOutline(float width, TJoinStyle join, TEndStyle end,
                                     float miterLimit) const
{
    TPolygon32 result;
    result.FAntialiased = FAntialiased;
    result.FFillMode = pfWinding;
    const double h = 0.5 * width;
    if (!(h > 0.0)) {
        result.Clear();
        return result;
    }
    // A piece of up to four points per edge and per join, all in one list.
    TContourList out;
    {
        size_t pieces = 0;
        for (const auto raw : FPoints)
            pieces += 2 * raw.size() + 2;
        out.Reserve(4 * pieces, pieces);
    }
    TArrayOfFloatPoint c, arc;
    // The unit vector of every segment, worked out once for its piece and both its joins.
    std::vector<TVec> units;
    auto piece = [&](std::initializer_list<TFloatPoint> p) {
        TFloatPoint q[4];
        std::copy(p.begin(), p.end(), q);
        AddPositive(out, q, p.size());
    };
    auto arcPiece = [&] { AddPositive(out, arc.data(), arc.size()); };
    for (const auto raw : FPoints) {
        const bool closed = FClosed && raw.size() >= 3;
        Deduplicate(raw, closed, c);
        const size_t n = c.size();
        if (n == 0) continue;
        if (n == 1) {
            // A single point: a dot for square and round ends.
            const TFloatPoint& p = c[0];
            if (end == esSquare)
                piece({At(p, -h, -h, 1), At(p, h, -h, 1), At(p, h, h, 1), At(p, -h, h, 1)});
            else if (end == esRound) {
                arc.clear();
                AddArc(arc, p, h, 0.0, 2.0 * std::numbers::pi);
                arc.pop_back();
                arcPiece();
            }
            continue;
        }
        const bool isClosed = closed && n >= 3;
        const size_t segs = isClosed ? n : n - 1;
        units.resize(segs);
        for (size_t i = 0; i < segs; ++i) {
            TFloatPoint p = c[i];
            TFloatPoint q = c[(i + 1) % n];
            const TVec u = units[i] = Unit(p, q);
            if (!isClosed && end == esSquare) {
                if (i == 0) p = At(p, u.X, u.Y, -h);
                if (i + 1 == segs) q = At(q, u.X, u.Y, h);
            }
            const double nx = -u.Y, ny = u.X;
            piece({At(p, nx, ny, h), At(q, nx, ny, h), At(q, nx, ny, -h), At(p, nx, ny, -h)});
        }
        // Joins at the inner vertices (all vertices of a closed contour).
        const size_t first = isClosed ? 0 : 1;
        const size_t last = isClosed ? n : n - 1;
        for (size_t i = first; i < last; ++i) {
            const TFloatPoint& p = c[i];
            // The segments from the point before and to the point after.
            const TVec ua = units[(i + n - 1) % n], ub = units[i];
            const double cross = ua.X * ub.Y - ua.Y * ub.X;
            const double dotU = ua.X * ub.X + ua.Y * ub.Y;
            if (std::fabs(cross) < 1e-9 && dotU > 0.0) continue; // straight on
            // The outer side is where the two offset edges move apart.
            const double s = cross > 0.0 ? -1.0 : 1.0;
            const TVec na{-ua.Y * s, ua.X * s}, nb{-ub.Y * s, ub.X * s};
            const TFloatPoint a = At(p, na.X, na.Y, h), b = At(p, nb.X, nb.Y, h);
            if (join == jsRound) {
                arc.assign(1, p);
                double a0 = std::atan2(na.Y, na.X), a1 = std::atan2(nb.Y, nb.X);
                double da = a1 - a0;
                while (da > std::numbers::pi)
                    da -= 2.0 * std::numbers::pi;
                while (da < -std::numbers::pi)
                    da += 2.0 * std::numbers::pi;
                AddArc(arc, p, h, a0, a0 + da);
                arcPiece();
                continue;
            }
            const double sx = na.X + nb.X, sy = na.Y + nb.Y;
            const double len = std::hypot(sx, sy);
            if (join == jsMiter && len > 1e-9 && 2.0 / len <= miterLimit) {
                const double k = h / (1.0 + (na.X * nb.X + na.Y * nb.Y));
                const TFloatPoint m{static_cast<float>(p.X + sx * k),
                                    static_cast<float>(p.Y + sy * k)};
                piece({p, a, m, b});
            } else {
                piece({p, a, b});
            }
        }
        if (!isClosed && end == esRound) {
            const TVec u0 = Unit(c[0], c[1]);
            const TVec u1 = Unit(c[n - 2], c[n - 1]);
            const double a0 = std::atan2(u0.X, -u0.Y); // normal (-uy, ux) direction
            arc.clear();
            AddArc(arc, c[0], h, a0, a0 + std::numbers::pi);
            arcPiece();
            const double a1 = std::atan2(-u1.X, u1.Y);
            arc.clear();
            AddArc(arc, c[n - 1], h, a1, a1 + std::numbers::pi);
            arcPiece();
        }
    }
    result.SetContours(std::move(out));
    return result;
}

void TPolygon32::Rasterize(const TRect& clip, const TCoverageSink& sink) const
{
    RasterizePolygons(FPoints, FFillMode, FAntialiased, clip, sink);
}

void TPolygon32::RasterizeToByteMap(TByteMap& map, float originX, float originY) const
{
    TContourList moved = FPoints;
    for (auto& p : moved.AllPoints()) {
        p.X += originX;
        p.Y += originY;
    }
    RasterizePolygons(moved, FFillMode, FAntialiased, TRect{0, 0, map.Width(), map.Height()},
                      [&](int32_t y, int32_t x, int32_t count, const uint8_t* cov) {
                          std::copy(cov, cov + count, map.ScanLine(y) + x);
                      });
}

TRowStep TPolygon32::FillStep(const TRect& clip, TColor32 color, TCombineMode mode) const
{
    auto fill = std::make_shared<TQueuedFill>();
    TEdgeScope scope;
    if (!PrepareEdges(FPoints, clip, fill->R, scope.B.Edges, scope.B.Starts, fill->Edges))
        return nullptr;
    fill->EvenOdd = FFillMode == pfAlternate;
    fill->Color = color;
    fill->Mode = mode;
    return [fill](TBitmap32& target, int32_t top, int32_t bottom) {
        const TRect& r = fill->R;
        const int32_t t0 = std::max(top, r.Top) - r.Top;
        const int32_t t1 = std::min(bottom, r.Bottom) - r.Top;
        RasterizeRowsBlended(fill->Edges, fill->EvenOdd, r, t0, t1, target, fill->Color,
                             fill->Mode);
    };
}

void TPolygon32::DrawFill(TBitmap32& bitmap, TColor32 color) const
{
    const TCombineMode mode = bitmap.CombineMode();
    if (bitmap.Deferring() && FAntialiased) {
        // Queued: the bitmap's row groups rasterize their own rows of it later.
        if (TRowStep step = FillStep(bitmap.ClipRect(), color, mode))
            bitmap.Defer(std::move(step), FPoints.PointCount() * PolygonEdgeBytes);
        return;
    }
    if (FAntialiased) {
        // Every row blends into its own pixels only, so rows may go to several threads.
        TEdgeScope scope;
        TRect r;
        if (!PrepareEdges(FPoints, bitmap.ClipRect(), r, scope.B.Edges, scope.B.Starts,
                          scope.B.Sorted))
            return;
        const bool evenOdd = FFillMode == pfAlternate;
        RasterizeAntialiasedRows(r, true, [&](int32_t t0, int32_t t1) {
            RasterizeRowsBlended(scope.B.Sorted, evenOdd, r, t0, t1, bitmap, color, mode);
        });
        return;
    }
    RasterizePolygons(FPoints, FFillMode, false, bitmap.ClipRect(),
                      [&](int32_t y, int32_t x, int32_t count, const uint8_t* cov) {
                          BlendCoverageSpan(bitmap.PixelPtr(x, y), cov, count, color, mode);
                      });
}

void TPolygon32::DrawFill(TBitmap32& bitmap, const TFillLineEvent& filler) const
{
    if (!filler) return;
    Rasterize(bitmap.ClipRect(), [&](int32_t y, int32_t x, int32_t count, const uint8_t* cov) {
        filler(bitmap.PixelPtr(x, y), x, y, count, cov);
    });
}

void TPolygon32::DrawEdge(TBitmap32& bitmap, TColor32 color, float width) const
{
    StrokeOutline(std::max(width, 1.0f)).DrawFill(bitmap, color);
}

void TPolygon32::Draw(TBitmap32& bitmap, TColor32 outlineColor, TColor32 fillColor) const
{
    DrawFill(bitmap, fillColor);
    DrawEdge(bitmap, outlineColor);
}

} // namespace plakora

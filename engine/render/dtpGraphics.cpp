/*
 * Does rectangle arithmetic and point and colour conversions, passes calls on to the bitmap layer,
 * and hands the rows of a rectangle to pool workers. The intersections and unions write to a
 * reference parameter and report by bool whether there is a result. The row loop depends on one
 * atomic counter in the caller's data, so runs at the same time each need their own. The two HSL
 * conversions work on fractions of 1 and do not carry alpha.
 */
#include "engine/render/dtpGraphics.h"

#include "platform/core/Rounding.h"
#include "platform/gfx/WorkerPool.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace plakora {

namespace {
// Fixed once before the program's own code runs.
const int32_t gRasterizerWorkerCount = ProcessorCount();
} // namespace

int32_t RasterizerWorkerCount()
{
    return gRasterizerWorkerCount;
}

// The body can run on several threads at once for different rows, so it must not rely on row
// order. It gets only the row number; Left and Right of the rectangle are not used here.
void RunScanLineWorkers(TMoveRasterizerData& data, const TRect& rect, int32_t workerCount,
                        const std::function<void(int32_t row)>& body)
{
    data.ScanLine.store(rect.Top - 1);
    const int32_t bottom = rect.Bottom;
    // A count of 0 or less still gets one worker, so the rows are done.
    const int32_t workers = std::max(workerCount, 1);
    // Each pool slot is one worker running the counter loop; a worker that finds the counter
    // at or beyond the bottom ends at once.
    TWorkerPool::Global().ForEachRow(
        0, workers,
        [&](int32_t, int32_t) {
            for (;;) {
                // fetch_add returns the old value in one indivisible step, so no two workers get
                // the same row. With Top 10, Bottom 12 and three workers, 10 and 11 go to the
                // body, and 12, 13 and 14 end the workers.
                const int32_t row = data.ScanLine.fetch_add(1) + 1;
                if (row >= bottom) return;
                body(row);
            }
        },
        workers);
}

void OffsetIntRect(TRect& r, int32_t dx, int32_t dy)
{
    r.Left += dx;
    r.Right += dx;
    r.Top += dy;
    r.Bottom += dy;
}

void OffsetFloatRect(TFloatRect& r, float dx, float dy)
{
    r.Left += dx;
    r.Right += dx;
    r.Top += dy;
    r.Bottom += dy;
}

void InflateFloatRect(TFloatRect& r, float dx, float dy)
{
    r.Left -= dx;
    r.Top -= dy;
    r.Right += dx;
    r.Bottom += dy;
}

bool IntersectIntRect(TRect& d, const TRect& r1, const TRect& r2)
{
    // The whole result is built before D is written, so D may be R1 or R2 itself. Spans 0 to 4 and
    // 6 to 9 give Left 6 and Right 4, which fails the test below.
    d = TRect{std::max(r1.Left, r2.Left), std::max(r1.Top, r2.Top), std::min(r1.Right, r2.Right),
              std::min(r1.Bottom, r2.Bottom)};
    if (d.Right >= d.Left && d.Bottom >= d.Top) return true;
    d = TRect{};
    return false;
}

bool IntersectFloatRect(TFloatRect& d, const TFloatRect& r1, const TFloatRect& r2)
{
    d = TFloatRect{std::max(r1.Left, r2.Left), std::max(r1.Top, r2.Top),
                   std::min(r1.Right, r2.Right), std::min(r1.Bottom, r2.Bottom)};
    if (d.Right >= d.Left && d.Bottom >= d.Top) return true;
    d = TFloatRect{};
    return false;
}

bool UnionIntRect(TRect& d, const TRect& r1, const TRect& r2)
{
    // R1 is copied before R2 is read, so D may be the same object as R1 but not as R2.
    d = r1;
    if (r2.Left < r2.Right && r2.Top < r2.Bottom) {
        d.Left = std::min(d.Left, r2.Left);
        d.Top = std::min(d.Top, r2.Top);
        d.Right = std::max(d.Right, r2.Right);
        d.Bottom = std::max(d.Bottom, r2.Bottom);
    }
    if (d.Left < d.Right && d.Top < d.Bottom) return true;
    d = TRect{};
    return false;
}

void IntRectToFloatRect(const TRect& r, TFloatRect& f)
{
    f = TFloatRect{static_cast<float>(r.Left), static_cast<float>(r.Top),
                   static_cast<float>(r.Right), static_cast<float>(r.Bottom)};
}

TPoint MakePoint(int32_t x, int32_t y)
{
    return TPoint{x, y};
}

void FloatPointToPoint(const TFloatPoint& p, TPoint& q)
{
    q = TPoint{Round(p.X), Round(p.Y)};
}

TFloatPoint MakeFloatPoint(float x, float y)
{
    return TFloatPoint{x, y};
}

TFixedPoint MakeFixedPoint(float x, float y)
{
    // A coordinate of 1.5 becomes 98304.
    return TFixedPoint{Round(static_cast<double>(x) * 65536.0),
                       Round(static_cast<double>(y) * 65536.0)};
}

void FloatPointToFixed(const TFloatPoint& p, TFixedPoint& q)
{
    q = MakeFixedPoint(p.X, p.Y);
}

TFloatRect MakeFloatRect(float left, float top, float right, float bottom)
{
    return TFloatRect{left, top, right, bottom};
}

void CopyColor32Array(const TColor32* src, TColor32* dst, int32_t count)
{
    // memmove allows the ranges to overlap, and the test keeps a negative count from turning into
    // a huge size_t.
    if (count > 0) std::memmove(dst, src, static_cast<size_t>(count) * sizeof(TColor32));
}

TColor32 ColorToColor32(TColor c)
{
    return Color32(c, 255);
}

TColor Color32ToColor(TColor32 c)
{
    return WinColor(c);
}

TColor32 MakeColor32(uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    return Color32(r, g, b, a);
}

TColor32 SetColorAlpha(TColor32 c, int32_t a)
{
    return SetAlpha(c, ClampByte(a));
}

void Color32ToHSL(TColor32 c, float& h, float& s, float& l)
{
    const float r = RedComponent(c) / 255.0f;
    const float g = GreenComponent(c) / 255.0f;
    const float b = BlueComponent(c) / 255.0f;
    const float mx = std::max({r, g, b});
    const float mn = std::min({r, g, b});
    l = 0.5f * (mx + mn);
    // Greys leave here because d would be 0 in the divisions below.
    if (mx == mn) {
        h = 0.0f;
        s = 0.0f;
        return;
    }
    const float d = mx - mn;
    s = l <= 0.5f ? d / (mx + mn) : d / (2.0f - mx - mn);
    if (r == mx)
        h = (g - b) / d;
    else if (g == mx)
        h = 2.0f + (b - r) / d;
    else
        h = 4.0f + (r - g) / d;
    // Until here h counts sixths of the circle, with red at 0, green at 2 and blue at 4. Magenta
    // gives (0 - 1) / 1 = -1, then -0.167, which the wrap makes 0.833.
    h /= 6.0f;
    if (h < 0.0f) h += 1.0f;
}

namespace {
// The level climbs from m1 to m2 over the first sixth of the circle, stays at m2 up to one half,
// falls back by two thirds and then rests at m1. One wrap is enough for a hue in 0..1 shifted by a
// third.
float HueToChannel(float m1, float m2, float h)
{
    if (h < 0.0f)
        h += 1.0f;
    else if (h > 1.0f)
        h -= 1.0f;
    if (6.0f * h < 1.0f) return m1 + (m2 - m1) * h * 6.0f;
    if (2.0f * h < 1.0f) return m2;
    if (3.0f * h < 2.0f) return m1 + (m2 - m1) * (2.0f / 3.0f - h) * 6.0f;
    return m1;
}
uint8_t ToByte(float v)
{
    return ClampByte(Round(static_cast<double>(v) * 255.0));
}
} // namespace

TColor32 HSLToColor32(float h, float s, float l)
{
    if (s == 0.0f) {
        const uint8_t v = ToByte(l);
        return Color32(v, v, v, 255);
    }
    // m2 is the largest channel and m1 the smallest, with l midway. Hue 0, saturation 1 and
    // lightness 0.5 give m2 = 1 and m1 = 0, and so the colour 255, 0, 0.
    const float m2 = l <= 0.5f ? l * (1.0f + s) : l + s - l * s;
    const float m1 = 2.0f * l - m2;
    return Color32(ToByte(HueToChannel(m1, m2, h + 1.0f / 3.0f)), ToByte(HueToChannel(m1, m2, h)),
                   ToByte(HueToChannel(m1, m2, h - 1.0f / 3.0f)), 255);
}

void SetBitmapStretchFilter(TBitmap32& bitmap, TdtpStretchFilter filter)
{
    // The number is carried over unchanged, so both enums must keep the same numbering.
    bitmap.SetStretchFilter(static_cast<TStretchFilter>(filter));
}

void SetBitmapDrawMode(TBitmap32& bitmap, TDrawMode mode)
{
    bitmap.SetDrawMode(mode);
}

void SetBitmapCombineMode(TBitmap32& bitmap, TCombineMode mode)
{
    bitmap.SetCombineMode(mode);
}

void SetBitmapResampler(TBitmap32& bitmap, uint8_t mode)
{
    const TCustomResampler& current = bitmap.Resampler();
    switch (mode) {
    case 0: {
        // The kind is tested first because the static_cast is valid only for a kernel resampler;
        // the dynamic_cast then gives null for a kernel other than Lanczos.
        if (current.Kind() == rkKernel &&
            dynamic_cast<const TLanczosKernel*>(
                &static_cast<const TKernelResampler&>(current).Kernel()))
            return;
        auto r = std::make_unique<TKernelResampler>(std::make_unique<TLanczosKernel>());
        r->SetKernelMode(kmDynamic);
        bitmap.SetResampler(std::move(r));
        break;
    }
    case 1:
        if (current.Kind() != rkLinear) bitmap.SetResampler(std::make_unique<TLinearResampler>());
        break;
    case 2:
        if (current.Kind() != rkNearest) bitmap.SetResampler(std::make_unique<TNearestResampler>());
        break;
    default:
        break;
    }
}

void ByteMapReadFrom(TByteMap& map, const TBitmap32& src, TConversionKind kind)
{
    map.ReadFrom(src, kind);
}

void ByteMapWriteTo(const TByteMap& map, TBitmap32& dst, TConversionKind kind)
{
    map.WriteTo(dst, kind);
}

void DrawPolygonFillCallback(const TPolygon32& polygon, TBitmap32& bitmap,
                             const TFillLineEvent& filler)
{
    polygon.DrawFill(bitmap, filler);
}

void SetPolygonFillMode(TPolygon32& polygon, TPolyFillMode mode)
{
    polygon.SetFillMode(mode);
}

void StretchTransferResampled(TBitmap32& dst, const TRect& dstRect, const TRect& dstClip,
                              const TBitmap32& src, const TRect& srcRect,
                              const TCustomResampler& resampler, TDrawMode combineOp,
                              const TPixelCombineEvent& combine)
{
    StretchTransfer(dst, dstRect, dstClip, src, srcRect, resampler, combineOp, combine);
}

TColor32 BlendColor32(TColor32 f, TColor32 b)
{
    return BlendReg(f, b);
}

TColor32 CombineColor32(TColor32 x, TColor32 y, uint32_t w)
{
    // Channels 200 and 100 with W = 51 give (200 * 51 + 100 * 204) / 255 = 120.
    return CombineReg(x, y, w);
}

void BlendSpan32(const TColor32* src, TColor32* dst, int32_t count)
{
    BlendLine(src, dst, count);
}

void BlendSpanMaster32(const TColor32* src, TColor32* dst, int32_t count, uint32_t master)
{
    BlendLineEx(src, dst, count, master);
}

} // namespace plakora

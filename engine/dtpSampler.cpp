/*
 * Draws a source bitmap into a target through a transform. SampleRect maps the source rectangle
 * forward to find the target rows and columns to visit; each pixel there is then taken back
 * through FTransInv to a source position in 24.8 fixed point, read, and blended over FDest a row
 * at a time. Both the serial and the parallel path compute their rows in MapBuffer, which writes
 * only to buffers handed to it. The map, target and transform are held as plain pointers, so they
 * must outlive the sampling.
 */
#include "dtpSampler.h"

#include "dtpError.h"

#include "platform/core/Rounding.h"
#include "platform/gfx/Blend.h"
#include "platform/gfx/WorkerPool.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace plakora {

void TdtpSampler::SetTransform(const TdtpGenericTransform* value)
{
    if (!value) throw EDtpError("Sampler transform is not assigned");
    // The inverse is finished before either member changes, so an exception from Invert leaves
    // FTransform and FTransInv a matching pair. It is a snapshot: after a change to the transform,
    // SetTransform must be called again.
    std::unique_ptr<TdtpGenericTransform> inv = value->Create();
    inv->Assign(*value);
    inv->Invert();
    FTransform = value;
    FTransInv = std::move(inv);
}

const TColor32* TdtpSampler::SampleSpan(int32_t, int32_t, int32_t)
{
    throw EDtpError("Abstract error");
}

void TdtpSampler::SampleRect(const TFloatRect&)
{
    throw EDtpError("Abstract error");
}

TdtpMapSampler::TdtpMapSampler()
{
    // FSamplingCount starts at 0, which no valid value squares to, so this call gets past the
    // early return and fills the offset table.
    SetOverSampling(2);
}

void TdtpMapSampler::SetOverSampling(int32_t value)
{
    // The range is tested before the square, which keeps -2 from matching a count of 4 and a huge
    // value from overflowing.
    if (value >= 1 && value <= 6 && value * value == FSamplingCount) return;
    if (value < 1 || value > 6) throw EDtpError("Illegal oversampling value");
    FSamplingCount = value * value;
    FSamplingPoints.clear();
    // One sample per pixel leaves the table empty, as MapBufferSingle does not read it. For a
    // value of 2 the offsets are -0.25 and 0.25, and index 1 holds (-0.25, 0.25).
    if (value > 1) {
        FSamplingPoints.resize(static_cast<size_t>(FSamplingCount));
        for (int32_t i = 0; i < value; ++i)
            for (int32_t j = 0; j < value; ++j)
                FSamplingPoints[static_cast<size_t>(j + value * i)] =
                    TFloatPoint{static_cast<float>((i + 0.5) / value - 0.5),
                                static_cast<float>((j + 0.5) / value - 0.5)};
    }
}

void TdtpMapSampler::SpreadTotal(int32_t total, int32_t steps, int32_t* out)
{
    // k·|T| div n by a running total: T div n per step, the remainder carried in an error term
    // that adds one whenever it reaches n; negative totals mirrored.
    const int64_t mag = std::llabs(static_cast<int64_t>(total));
    // Needs steps of at least 1 and room for steps + 1 entries. A total of 10 over 4 steps has q =
    // 2 and r = 2 and gives 0, 2, 5, 7, 10; a total of -10 gives the same numbers negated.
    const int64_t q = mag / steps, r = mag % steps;
    int64_t v = 0, err = 0;
    if (total >= 0) {
        for (int32_t k = 0; k < steps; ++k) {
            out[k] = static_cast<int32_t>(v);
            v += q;
            err += r;
            if (err >= steps) {
                ++v;
                err -= steps;
            }
        }
    } else {
        for (int32_t k = 0; k < steps; ++k) {
            out[k] = static_cast<int32_t>(-v);
            v += q;
            err += r;
            if (err >= steps) {
                ++v;
                err -= steps;
            }
        }
    }
    // The loops stop at entry steps - 1, so the end point is written here.
    out[steps] = total;
}

// Spans of the linear case: p0 is the inverse of the first pixel centre; FXSpans/FYSpans get
// the 24.8 offsets of every pixel from it.
void TdtpMapSampler::BuildSpans(float px, float py, int32_t count, TFloatPoint& p0,
                                TSpanBuffers b) const
{
    p0 = FTransInv->XFormP(TFloatPoint{px, py});
    const TFloatPoint p1 = FTransInv->XFormP(TFloatPoint{px + static_cast<float>(count - 1), py});
    // The buffers only grow, so later rows of the same width reuse them without allocating.
    if (b.XSpans.size() < static_cast<size_t>(count)) b.XSpans.resize(static_cast<size_t>(count));
    if (b.YSpans.size() < static_cast<size_t>(count)) b.YSpans.resize(static_cast<size_t>(count));
    // If the inverse halves distances, 5 pixels span 2 source pixels: tx is 512, spread over 4
    // steps as 0, 128, 256, 384, 512.
    const int32_t tx = Round((static_cast<double>(p1.X) - p0.X) * 256.0);
    const int32_t ty = Round((static_cast<double>(p1.Y) - p0.Y) * 256.0);
    SpreadTotal(tx, count - 1, b.XSpans.data());
    SpreadTotal(ty, count - 1, b.YSpans.data());
}

void TdtpMapSampler::MapBufferSingle(int32_t x, int32_t y, int32_t count, TColor32* out,
                                     TSpanBuffers b) const
{
    const float px = static_cast<float>(x) + 0.5f;
    const float py = static_cast<float>(y) + 0.5f;
    const TBitmap32& map = *FMap;
    // A linear transform moves by equal steps along a row, so two inverse mappings serve the whole
    // row. A single pixel takes the other path, because BuildSpans would divide by count - 1 = 0.
    if (FTransInv->IsLinear() && count > 1) {
        TFloatPoint p0;
        BuildSpans(px, py, count, p0, b);
        const int32_t bx = Round(static_cast<double>(p0.X) * 256.0);
        const int32_t by = Round(static_cast<double>(p0.Y) * 256.0);
        const int32_t* xs = b.XSpans.data();
        const int32_t* ys = b.YSpans.data();
        for (int32_t i = 0; i < count; ++i)
            out[i] = map.PixelXS(bx + xs[i], by + ys[i]);
        return;
    }
    // Without linearity the steps along the row can differ, so each pixel centre is mapped by
    // itself.
    for (int32_t i = 0; i < count; ++i) {
        const TFloatPoint q = FTransInv->XFormP(TFloatPoint{px + static_cast<float>(i), py});
        out[i] = map.PixelXS(Round(static_cast<double>(q.X) * 256.0),
                             Round(static_cast<double>(q.Y) * 256.0));
    }
}

void TdtpMapSampler::MapBufferOver(int32_t x, int32_t y, int32_t count, TColor32* out,
                                   TSpanBuffers b) const
{
    const int32_t s = FSamplingCount;
    // The samples of one pixel lie side by side: with 4 samples, sample 1 of pixel 2 is at index
    // 9. The averaging below relies on this layout.
    const size_t need = static_cast<size_t>(count) * static_cast<size_t>(s);
    if (b.WorkBuf.size() < need) b.WorkBuf.resize(need);
    TColor32* work = b.WorkBuf.data();
    const float px = static_cast<float>(x) + 0.5f;
    const float py = static_cast<float>(y) + 0.5f;
    const TBitmap32& map = *FMap;
    if (FTransInv->IsLinear() && count > 1) {
        TFloatPoint p0;
        BuildSpans(px, py, count, p0, b);
        const int32_t* xs = b.XSpans.data();
        const int32_t* ys = b.YSpans.data();
        // The offsets in xs and ys are relative to a row's start, so they hold for every sample
        // point; only the start is mapped again for each.
        for (int32_t k = 0; k < s; ++k) {
            const TFloatPoint& o = FSamplingPoints[static_cast<size_t>(k)];
            const TFloatPoint q = FTransInv->XFormP(TFloatPoint{px + o.X, py + o.Y});
            const int32_t bx = Round(static_cast<double>(q.X) * 256.0);
            const int32_t by = Round(static_cast<double>(q.Y) * 256.0);
            for (int32_t i = 0; i < count; ++i)
                work[static_cast<size_t>(i) * s + k] = map.PixelXS(bx + xs[i], by + ys[i]);
        }
    } else {
        for (int32_t k = 0; k < s; ++k) {
            const TFloatPoint& o = FSamplingPoints[static_cast<size_t>(k)];
            for (int32_t i = 0; i < count; ++i) {
                const TFloatPoint q =
                    FTransInv->XFormP(TFloatPoint{px + o.X + static_cast<float>(i), py + o.Y});
                work[static_cast<size_t>(i) * s + k] =
                    map.PixelXS(Round(static_cast<double>(q.X) * 256.0),
                                Round(static_cast<double>(q.Y) * 256.0));
            }
        }
    }
    // Average of the samples of each pixel, per byte, truncating. The usual 2 x 2 case divides
    // by shifting (the same result for these non-negative sums).
    const uint32_t us = static_cast<uint32_t>(s);
    if (s == 4) {
        for (int32_t i = 0; i < count; ++i) {
            const TColor32* p = work + static_cast<size_t>(i) * 4;
            // Two bytes are summed at once, each in its own 16-bit lane; four samples of 255 make
            // 1020. The shift pushes the upper lane's low bits into the top of the lower lane, and
            // the mask removes them.
            uint32_t rb = 0, ag = 0;
            for (int32_t k = 0; k < 4; ++k) {
                rb += p[k] & 0x00FF00FFu;
                ag += (p[k] >> 8) & 0x00FF00FFu;
            }
            // Each 16-bit lane holds a sum below 1024: shift and mask per lane.
            out[i] = ((rb >> 2) & 0x00FF00FFu) | (((ag >> 2) & 0x00FF00FFu) << 8);
        }
        return;
    }
    // The other sample counts go up to 36, so a byte sum is at most 9180. With 9 samples, a sum of
    // 1000 gives 111.
    for (int32_t i = 0; i < count; ++i) {
        const TColor32* p = work + static_cast<size_t>(i) * s;
        uint32_t b0 = 0, b1 = 0, b2 = 0, b3 = 0;
        for (int32_t k = 0; k < s; ++k) {
            const TColor32 c = p[k];
            b0 += c & 0xFFu;
            b1 += (c >> 8) & 0xFFu;
            b2 += (c >> 16) & 0xFFu;
            b3 += c >> 24;
        }
        out[i] = (b0 / us) | ((b1 / us) << 8) | ((b2 / us) << 16) | ((b3 / us) << 24);
    }
}

const TColor32* TdtpMapSampler::SampleSpan(int32_t x, int32_t y, int32_t count)
{
    if (!FMap || !FTransInv) throw EDtpError("Sampler has no map or transform");
    // An empty span is not an error, but the returned pointer then has no pixels to read and may
    // be null.
    if (count <= 0) return FBuffer.data();
    if (FBuffer.size() < static_cast<size_t>(count)) FBuffer.resize(static_cast<size_t>(count));
    // The member buffers are shared between calls, so one sampler must not run SampleSpan on two
    // threads at once.
    MapBuffer(x, y, count, FBuffer.data(), TSpanBuffers{FXSpans, FYSpans, FWorkBuf});
    return FBuffer.data();
}

void TdtpMapSampler::MapBuffer(int32_t x, int32_t y, int32_t count, TColor32* out,
                               TSpanBuffers b) const
{
    if (FSamplingCount == 1)
        MapBufferSingle(x, y, count, out, b);
    else
        MapBufferOver(x, y, count, out, b);
}

void TdtpMapSampler::SampleRect(const TFloatRect& rect)
{
    if (!FDest || !FMap || !FTransform) throw EDtpError("Sampler has no target, map or transform");
    TFloatPoint corners[4] = {{rect.Left, rect.Top},
                              {rect.Right, rect.Top},
                              {rect.Right, rect.Bottom},
                              {rect.Left, rect.Bottom}};
    // All four corners are needed, since under a rotation any of them can be the outermost.
    FTransform->XFormPoints(corners, 4);
    float minX = corners[0].X, maxX = corners[0].X, minY = corners[0].Y, maxY = corners[0].Y;
    for (const auto& c : corners) {
        minX = std::min(minX, c.X);
        maxX = std::max(maxX, c.X);
        minY = std::min(minY, c.Y);
        maxY = std::max(maxY, c.Y);
    }
    // An infinite or NaN bound cannot be turned into a pixel index, so nothing is drawn.
    if (!std::isfinite(minX) || !std::isfinite(maxX) || !std::isfinite(minY) ||
        !std::isfinite(maxY))
        return;
    // Both ends are inclusive. On a target 8 wide, bounds of -3.2 and 10.4 become 0 and 7, so
    // count is 8.
    const int32_t x0 = std::max(Floor(minX), 0);
    const int32_t x1 = std::min(Ceil(maxX), FDest->Width() - 1);
    const int32_t y0 = std::max(Floor(minY), 0);
    const int32_t y1 = std::min(Ceil(maxY), FDest->Height() - 1);
    // A box wholly outside the target ends up with its ends crossed.
    if (x1 < x0 || y1 < y0) return;
    const int32_t count = x1 - x0 + 1;
    const uint32_t master = FMap->MasterAlpha();
    auto blendRow = [&](int32_t y, const TColor32* span) {
        if (master == 255)
            BlendLine(span, FDest->PixelPtr(x0, y), count);
        else
            BlendLineEx(span, FDest->PixelPtr(x0, y), count, master);
    };
    // The product is taken in 64 bits so that a large area cannot overflow. 256 x 256 pixels are
    // enough for the pool, while 255 x 257, one pixel fewer, stay on this thread.
    const int64_t pixels = static_cast<int64_t>(count) * (y1 - y0 + 1);
    TWorkerPool& pool = TWorkerPool::Global();
    if (pixels < 65536 || pool.WorkerCount() == 1) {
        for (int32_t y = y0; y <= y1; ++y)
            blendRow(y, SampleSpan(x0, y, count));
        return;
    }
    // Large areas: rows are shared over the worker pool; each worker has its own buffers and
    // writes only its own target rows, and every row is computed exactly as SampleSpan would.
    struct TWorker
    {
        std::vector<int32_t> X, Y;
        std::vector<TColor32> Work, Out;
    };
    // Sized once before the rows start, so the references taken by the workers stay valid.
    std::vector<TWorker> workers(static_cast<size_t>(pool.WorkerCount()));
    // The end is passed as y1 + 1 because row y1 is still to be drawn. The lambda refers to locals
    // of this method, so ForEachRow must not return before the last row is done.
    pool.ForEachRow(y0, y1 + 1, [&](int32_t y, int32_t w) {
        TWorker& k = workers[static_cast<size_t>(w)];
        if (k.Out.size() < static_cast<size_t>(count)) k.Out.resize(static_cast<size_t>(count));
        MapBuffer(x0, y, count, k.Out.data(), TSpanBuffers{k.X, k.Y, k.Work});
        blendRow(y, k.Out.data());
    });
}

} // namespace plakora

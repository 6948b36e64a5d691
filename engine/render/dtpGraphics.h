// Graphics glue of the engine: small value helpers for points, rectangles, fixed-point numbers
// and colours; one-line wrappers over the bitmap layer so that other units need not name its
// types; the stretch-filter setting; and the scan-line worker scheme that shares the rows of
// one bitmap over the rasterizer workers.
#pragma once

#include "platform/gfx/Bitmap32.h"
#include "platform/gfx/Blend.h"
#include "platform/gfx/Color32.h"
#include "platform/gfx/GfxTypes.h"
#include "platform/gfx/Polygon32.h"
#include "platform/gfx/Resamplers.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

namespace plakora {

enum TdtpStretchFilter : uint8_t
{
    dtpsfNearest = 0,
    dtpsfDraft = 1,
    dtpsfLinear = 2,
    dtpsfCosine = 3,
    dtpsfSpline = 4,
    dtpsfLanczos = 5,
    dtpsfMitchell = 6
};

using TArrayOfdtpColor = std::vector<TColor32>;
using PdtpPoint = TFloatPoint*;

// The shared row counter of one run of workers; only ever changed by atomic increment.
struct TMoveRasterizerData
{
    std::atomic<int32_t> ScanLine{0};
};
using TLineRasterizerData = TMoveRasterizerData;

// Worker threads per run of the bitmap copies: the processor count, fixed at start.
int32_t RasterizerWorkerCount();

// The scan-line worker scheme: Data's counter is set to Rect.Top - 1; WorkerCount workers
// (on the program's worker pool) each take the next row by incrementing the counter until it
// reaches Rect.Bottom and call Body(row) for it. Every row of Rect is processed exactly once;
// the call returns when every worker has ended.
void RunScanLineWorkers(TMoveRasterizerData& data, const TRect& rect, int32_t workerCount,
                        const std::function<void(int32_t row)>& body);

// ---- value helpers -------------------------------------------------------------------------

void OffsetIntRect(TRect& r, int32_t dx, int32_t dy);
void OffsetFloatRect(TFloatRect& r, float dx, float dy);
void InflateFloatRect(TFloatRect& r, float dx, float dy);
// D = (max Left, max Top, min Right, min Bottom); true when Right >= Left and Bottom >= Top
// (touching rectangles meet with a zero-width result); otherwise D is all zero and false.
bool IntersectIntRect(TRect& d, const TRect& r1, const TRect& r2);
bool IntersectFloatRect(TFloatRect& d, const TFloatRect& r1, const TFloatRect& r2);
// D = R1 widened to contain R2 when R2 is not empty; true when D is not empty, else D all zero.
bool UnionIntRect(TRect& d, const TRect& r1, const TRect& r2);
void IntRectToFloatRect(const TRect& r, TFloatRect& f);
TPoint MakePoint(int32_t x, int32_t y);
// Each coordinate rounded to nearest (halves to even).
void FloatPointToPoint(const TFloatPoint& p, TPoint& q);
TFloatPoint MakeFloatPoint(float x, float y);
// Each coordinate times 65536, rounded.
TFixedPoint MakeFixedPoint(float x, float y);
void FloatPointToFixed(const TFloatPoint& p, TFixedPoint& q);
TFloatRect MakeFloatRect(float left, float top, float right, float bottom);
void CopyColor32Array(const TColor32* src, TColor32* dst, int32_t count);
// System colours resolved first; red and blue swapped into TColor32 order; alpha 255.
TColor32 ColorToColor32(TColor c);
TColor Color32ToColor(TColor32 c);
TColor32 MakeColor32(uint8_t r, uint8_t g, uint8_t b, uint8_t a);
// C with its alpha replaced by A limited to 0..255.
TColor32 SetColorAlpha(TColor32 c, int32_t a);
// RGB to hue, saturation, lightness, all in 0..1 (hue 0 for greys; 1/6 per sextant).
void Color32ToHSL(TColor32 c, float& h, float& s, float& l);
// The inverse conversion, each channel round(v * 255); alpha 255.
TColor32 HSLToColor32(float h, float s, float l);

// ---- wrappers over the bitmap layer --------------------------------------------------------

void SetBitmapStretchFilter(TBitmap32& bitmap, TdtpStretchFilter filter);
// Draw mode: opaque 0, blend 1, custom 2, transparent 3.
void SetBitmapDrawMode(TBitmap32& bitmap, TDrawMode mode);
// Combine mode: blend 0, merge 1.
void SetBitmapCombineMode(TBitmap32& bitmap, TCombineMode mode);
// Mode 0: a kernel resampler with a Lanczos kernel in dynamic kernel mode (kept when the
// bitmap already has a Lanczos kernel resampler); 1: a linear resampler (kept when it has
// one); 2: a nearest-neighbour resampler (kept when it has one); other values change nothing.
void SetBitmapResampler(TBitmap32& bitmap, uint8_t mode);
void ByteMapReadFrom(TByteMap& map, const TBitmap32& src, TConversionKind kind);
void ByteMapWriteTo(const TByteMap& map, TBitmap32& dst, TConversionKind kind);
void DrawPolygonFillCallback(const TPolygon32& polygon, TBitmap32& bitmap,
                             const TFillLineEvent& filler);
// Fill mode: alternate 0, winding 1.
void SetPolygonFillMode(TPolygon32& polygon, TPolyFillMode mode);
void StretchTransferResampled(TBitmap32& dst, const TRect& dstRect, const TRect& dstClip,
                              const TBitmap32& src, const TRect& srcRect,
                              const TCustomResampler& resampler, TDrawMode combineOp,
                              const TPixelCombineEvent& combine = {});
// Foreground over background by the foreground's alpha (BlendReg).
TColor32 BlendColor32(TColor32 f, TColor32 b);
// X * W + Y * (255 - W) per channel, divided by 255 (CombineReg).
TColor32 CombineColor32(TColor32 x, TColor32 y, uint32_t w);
void BlendSpan32(const TColor32* src, TColor32* dst, int32_t count);
void BlendSpanMaster32(const TColor32* src, TColor32* dst, int32_t count, uint32_t master);
// Ends a run of the blend routines. Our routines keep no processor state, so it does nothing;
// callers keep calling it where the routines' contract asks for it.
inline void ClearMmxState() {}

} // namespace plakora

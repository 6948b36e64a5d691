// TBitmap32: a 32-bit straight-alpha ARGB bitmap (TColor32 pixels, rows top to bottom, no
// padding) with the drawing state the engine relies on: outer colour, master alpha, draw and
// combine mode, clip rectangle and a resampler for stretching. TByteMap is its 8-bit sibling.
#pragma once

#include "Blend.h"
#include "Color32.h"
#include "GfxTypes.h"
#include "PixelMemory.h"

#include <QImage>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace plakora {

// Errors of the graphics layer (bad sizes, bad arguments).
class EGfxError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

enum TDrawMode : uint8_t
{
    dmOpaque = 0,
    dmBlend = 1,
    dmCustom = 2,
    dmTransparent = 3
};
enum TCombineMode : uint8_t
{
    cmBlend = 0,
    cmMerge = 1
};
enum TStretchFilter : uint8_t
{
    sfNearest = 0,
    sfDraft = 1,
    sfLinear = 2,
    sfCosine = 3,
    sfSpline = 4,
    sfLanczos = 5,
    sfMitchell = 6
};

// Custom pixel combination (draw mode dmCustom): F the source pixel, B the destination pixel
// to update, M the source's master alpha.
using TPixelCombineEvent = std::function<void(TColor32 F, TColor32& B, uint32_t M)>;

class TCustomResampler;
class TBitmap32;

// A queued drawing step that touches only the rows Top .. Bottom - 1 of Target.
using TRowStep = std::function<void(TBitmap32& target, int32_t top, int32_t bottom)>;
// Work that makes a row step (an empty one when there is nothing to draw), such as a
// polygon's edges; queued, the makers run over the worker pool before any row is drawn.
using TStepMaker = std::function<TRowStep()>;

class TBitmap32
{
public:
    // The largest bitmap we allocate: 2^28 pixels (1 GiB of pixel data).
    static constexpr int64_t MaxPixels = int64_t(1) << 28;

    TBitmap32();
    TBitmap32(int32_t width, int32_t height);
    TBitmap32(const TBitmap32& other);
    TBitmap32& operator=(const TBitmap32& other);
    TBitmap32(TBitmap32&& other) noexcept;
    TBitmap32& operator=(TBitmap32&& other) noexcept;
    ~TBitmap32();

    // New size with every pixel 0 (transparent black); the clip rectangle becomes the whole
    // bitmap. Negative sizes or more than MaxPixels pixels raise EGfxError and leave the bitmap
    // as it was. A size of 0 in either direction gives an empty bitmap.
    void SetSize(int32_t width, int32_t height) { SetSize(width, height, 0); }
    // The same with every pixel Fill.
    void SetSize(int32_t width, int32_t height, TColor32 fill);
    // The same with the pixels left undefined, for a writer that sets every one of them (a
    // decoder): no pass over the memory before the real one.
    void SetSizeForOverwrite(int32_t width, int32_t height);
    int32_t Width() const { return FWidth; }
    int32_t Height() const { return FHeight; }
    bool Empty() const { return FWidth == 0 || FHeight == 0; }
    TRect BoundsRect() const { return TRect{0, 0, FWidth, FHeight}; }

    TColor32* Bits()
    {
        SyncPixels();
        return FBits.data();
    }
    const TColor32* Bits() const
    {
        SyncPixels();
        return FBits.data();
    }
    TColor32* ScanLine(int32_t y)
    {
        SyncPixels();
        return FBits.data() + static_cast<size_t>(y) * FWidth;
    }
    const TColor32* ScanLine(int32_t y) const
    {
        SyncPixels();
        return FBits.data() + static_cast<size_t>(y) * FWidth;
    }
    TColor32* PixelPtr(int32_t x, int32_t y) { return ScanLine(y) + x; }
    const TColor32* PixelPtr(int32_t x, int32_t y) const { return ScanLine(y) + x; }

    // Unchecked access: (x, y) must lie inside the bitmap.
    TColor32 Pixel(int32_t x, int32_t y) const { return *PixelPtr(x, y); }
    void SetPixel(int32_t x, int32_t y, TColor32 c) { *PixelPtr(x, y) = c; }
    // Checked access: outside the bitmap the read gives OuterColor; writes outside the clip
    // rectangle are ignored.
    TColor32 PixelS(int32_t x, int32_t y) const
    {
        return (x >= 0 && y >= 0 && x < FWidth && y < FHeight) ? Pixel(x, y) : FOuterColor;
    }
    void SetPixelS(int32_t x, int32_t y, TColor32 c)
    {
        if (FClipRect.Contains(x, y)) SetPixel(x, y, c);
    }
    // Sub-pixel read at 24.8 fixed-point coordinates (x * 256, y * 256); integer coordinates
    // are pixel positions. Inside the clip rectangle the four neighbours are interpolated
    // bilinearly (weights wx = x & 255, wy = y & 255, each interpolation step truncating:
    // lerp(p, q, w) = (p * (256 - w) + q * w) >> 8 per channel, first along x, then along y);
    // on the clip rectangle's last column or last row the pixel itself; outside it OuterColor.
    TColor32 PixelXS(int32_t x, int32_t y) const
    {
        const int32_t ix = x >> 8;
        const int32_t iy = y >> 8;
        if (ix < FClipRect.Left || iy < FClipRect.Top || ix >= FClipRect.Right ||
            iy >= FClipRect.Bottom)
            return FOuterColor;
        const TColor32* p = PixelPtr(ix, iy);
        if (ix == FClipRect.Right - 1 || iy == FClipRect.Bottom - 1) return *p;
        return Bilinear(p, FWidth, static_cast<uint32_t>(x & 255), static_cast<uint32_t>(y & 255));
    }
    static TColor32 Lerp256(TColor32 a, TColor32 b, uint32_t w)
    {
        const uint32_t iw = 256u - w;
        const uint32_t rb = (((a & 0x00FF00FFu) * iw + (b & 0x00FF00FFu) * w) >> 8) & 0x00FF00FFu;
        const uint32_t ag =
            (((a >> 8) & 0x00FF00FFu) * iw + ((b >> 8) & 0x00FF00FFu) * w) & 0xFF00FF00u;
        return rb | ag;
    }
    static TColor32 Bilinear(const TColor32* p, int32_t stride, uint32_t wx, uint32_t wy)
    {
        const TColor32 top = Lerp256(p[0], p[1], wx);
        const TColor32 bottom = Lerp256(p[stride], p[stride + 1], wx);
        return Lerp256(top, bottom, wy);
    }

    void Clear() { Clear(0); }
    void Clear(TColor32 c);

    TColor32 OuterColor() const { return FOuterColor; }
    void SetOuterColor(TColor32 c) { FOuterColor = c; }
    uint8_t MasterAlpha() const { return FMasterAlpha; }
    void SetMasterAlpha(uint8_t v) { FMasterAlpha = v; }
    TDrawMode DrawMode() const { return FDrawMode; }
    void SetDrawMode(TDrawMode v) { FDrawMode = v; }
    TCombineMode CombineMode() const { return FCombineMode; }
    void SetCombineMode(TCombineMode v) { FCombineMode = v; }
    // The clip rectangle, always inside the bitmap; it limits the checked writes, fills and
    // drawing onto this bitmap and the sub-pixel read from it.
    TRect ClipRect() const { return FClipRect; }
    void SetClipRect(const TRect& r) { FClipRect = IntersectRects(r, BoundsRect()); }
    void ResetClipRect() { FClipRect = BoundsRect(); }

    // The stretch filter selects the resampler (nearest, draft, linear, or a kernel resampler
    // with a cosine, spline, Lanczos or Mitchell kernel).
    TStretchFilter StretchFilter() const { return FStretchFilter; }
    void SetStretchFilter(TStretchFilter v);
    const TCustomResampler& Resampler() const { return *FResampler; }
    // Takes over the resampler; a null pointer restores the nearest-neighbour one.
    void SetResampler(std::unique_ptr<TCustomResampler> r);

    TPixelCombineEvent OnPixelCombine;
    std::function<void()> OnChange;
    void BeginUpdate() { ++FUpdateCount; }
    void EndUpdate();
    // Fires OnChange unless an update bracket is open.
    void Changed();
    // A recursive lock that callers hold while several threads work on the pixels.
    void Lock() { FLock.lock(); }
    void Unlock() { FLock.unlock(); }

    // Copies size, pixels and drawing state (not the events or the lock).
    void Assign(const TBitmap32& src);
    // Takes Source's size and pixel memory without copying a pixel; this bitmap keeps its own
    // drawing state (modes, clip reset to the new bounds, resampler, events). Source is left
    // empty.
    void TakePixels(TBitmap32& Source);

    // While deferring, drawing that supports it (antialiased polygon fills) queues row steps
    // instead of drawing. The queue runs when it is flushed, when deferring ends and before
    // any access to the pixels: over the worker pool, each group of rows taking every step in
    // the order they came, so that each pixel sees the same drawing as without the queue.
    // Queueing is for the owner's thread; any thread may flush.
    // Limit is how many bytes the queued steps may hold before the queue runs (see Defer);
    // a bitmap that is deferring already keeps its queue and that queue's limit.
    void BeginDeferred(size_t Limit = DeferredBytesLimit);
    // Runs the queue (unless Run is false: then the queued steps are dropped) and stops.
    void EndDeferred(bool run = true);
    bool Deferring() const { return FQueue != nullptr; }
    // Bytes is about what the step holds (a polygon's edges): once the queued steps hold the
    // queue's limit together (DeferredBytesLimit unless BeginDeferred was given another), the
    // queue runs there and then, in its order, so that a queue of many large steps keeps only
    // a part of them at once. The pixels are the same.
    void Defer(TRowStep step, size_t bytes = 0);
    // Queues the step Make returns; without a queue it is made and run at once. Makers run
    // on any thread, each once, all before the first step: they must not touch this bitmap.
    // Bytes is about what the maker and its step hold, as for Defer.
    void DeferMade(TStepMaker make, size_t bytes = 0);
    static const size_t DeferredBytesLimit;
    void FlushDeferred() const;
    // Ends deferring and hands the queued steps to the caller instead of running them (a
    // layer whose drawing joins another bitmap's queue); the makers are run first.
    std::vector<TRowStep> TakeDeferred();
    // The same, each queued step as a maker (a plain step returned as it is), so that the
    // caller can make them where it makes its own.
    std::vector<TStepMaker> TakeDeferredMakers();

    // The bytes of pixel memory all bitmaps hold now, and the most they held at once since
    // the last reset: what rendering needs, whatever the allocator or a sanitizer add.
    static int64_t PixelBytesAlive();
    static int64_t PeakPixelBytes();
    static void ResetPeakPixelBytes();

    // Draws this bitmap onto Dst with its top-left corner at (X, Y), through Dst's clip
    // rectangle, by this bitmap's draw mode: dmOpaque copies; dmBlend blends (cmBlend:
    // BlendRegEx, cmMerge: MergeRegEx, with this bitmap's master alpha); dmTransparent copies
    // every pixel that is not equal to OuterColor; dmCustom calls OnPixelCombine (nothing
    // when it is not set).
    void DrawTo(TBitmap32& dst, int32_t x, int32_t y) const;
    // The same for the part SrcRect of this bitmap.
    void DrawTo(TBitmap32& dst, int32_t x, int32_t y, const TRect& srcRect) const;
    // Draws this bitmap stretched into DstRect of Dst with this bitmap's resampler.
    void DrawTo(TBitmap32& dst, const TRect& dstRect) const;
    void Draw(int32_t x, int32_t y, const TBitmap32& src) { src.DrawTo(*this, x, y); }

    // Fills (x1, y1)-(x2, y2) (right and bottom excluded) with C, no blending. FillRect expects
    // the rectangle inside the bitmap; FillRectS clips it to the clip rectangle first.
    void FillRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, TColor32 c);
    void FillRectS(int32_t x1, int32_t y1, int32_t x2, int32_t y2, TColor32 c);
    void FillRectS(const TRect& r, TColor32 c) { FillRectS(r.Left, r.Top, r.Right, r.Bottom, c); }
    // The same, blending C over the pixels (BlendReg, or MergeReg in cmMerge).
    void FillRectTS(int32_t x1, int32_t y1, int32_t x2, int32_t y2, TColor32 c);

    // Mirror swaps left and right, Flip swaps top and bottom, in place.
    void Mirror();
    void Flip();

    // A QImage over this bitmap's own pixels (Format_ARGB32, straight alpha, no copy). It is
    // valid until the bitmap is resized or destroyed; painting into it with QPainter treats
    // the pixels as straight alpha, which Qt converts on the fly.
    QImage ImageView();
    QImage ImageView() const;
    // A premultiplied copy (Format_ARGB32_Premultiplied) for fast painting on screen.
    QImage ToPremultipliedImage() const;
    // Takes size and pixels of any QImage (converted to straight ARGB32).
    void AssignFromImage(const QImage& image);

private:
    void CopyState(const TBitmap32& src);
    void SyncPixels() const
    {
        if (FPending.load(std::memory_order_acquire)) FlushDeferred();
    }
    // Brings the process-wide pixel byte count in step with FBits.
    void AccountPixels();

    std::vector<TColor32, TPixelAllocator<TColor32>> FBits;
    int64_t FAccountedBytes = 0;
    struct TRowQueue;
    std::unique_ptr<TRowQueue> FQueue;
    mutable std::atomic<bool> FPending{false};
    int32_t FWidth = 0;
    int32_t FHeight = 0;
    TRect FClipRect;
    TColor32 FOuterColor = 0;
    uint8_t FMasterAlpha = 255;
    TDrawMode FDrawMode = dmOpaque;
    TCombineMode FCombineMode = cmBlend;
    TStretchFilter FStretchFilter = sfNearest;
    std::unique_ptr<TCustomResampler> FResampler;
    int32_t FUpdateCount = 0;
    std::recursive_mutex FLock;
};

// Defers the bitmap's drawing for a scope: Run() draws what was queued; leaving the scope
// without it (a failure on the way) drops the queue, so the bitmap never stays deferring.
class TDeferredDrawing
{
public:
    TDeferredDrawing(TBitmap32& Bitmap, bool On, size_t Limit = TBitmap32::DeferredBytesLimit)
        : FBitmap(Bitmap), FOn(On)
    {
        if (FOn) FBitmap.BeginDeferred(Limit);
    }
    ~TDeferredDrawing()
    {
        if (FOn && FBitmap.Deferring()) FBitmap.EndDeferred(false);
    }
    TDeferredDrawing(const TDeferredDrawing&) = delete;
    TDeferredDrawing& operator=(const TDeferredDrawing&) = delete;
    void Run()
    {
        if (FOn && FBitmap.Deferring()) FBitmap.EndDeferred();
    }

private:
    TBitmap32& FBitmap;
    bool FOn;
};

// The channel a TByteMap reads from or writes to a TBitmap32.
enum TConversionKind : uint8_t
{
    ckRed = 0,
    ckGreen = 1,
    ckBlue = 2,
    ckAlpha = 3,
    ckUniformRGB = 4, // read: (R + G + B) div 3; write: R = G = B = value, alpha 255
    ckWeightedRGB = 5 // read: (61 R + 174 G + 21 B) >> 8; write: like ckUniformRGB
};

// An 8-bit map (coverage masks, alpha planes, grey images).
class TByteMap
{
public:
    TByteMap() = default;
    TByteMap(int32_t width, int32_t height) { SetSize(width, height); }
    // New size with every value 0; the same limits as TBitmap32::SetSize.
    void SetSize(int32_t width, int32_t height);
    int32_t Width() const { return FWidth; }
    int32_t Height() const { return FHeight; }
    bool Empty() const { return FWidth == 0 || FHeight == 0; }
    uint8_t* Bits() { return FBits.data(); }
    const uint8_t* Bits() const { return FBits.data(); }
    uint8_t* ScanLine(int32_t y) { return FBits.data() + static_cast<size_t>(y) * FWidth; }
    const uint8_t* ScanLine(int32_t y) const
    {
        return FBits.data() + static_cast<size_t>(y) * FWidth;
    }
    uint8_t Value(int32_t x, int32_t y) const { return ScanLine(y)[x]; }
    void SetValue(int32_t x, int32_t y, uint8_t v) { ScanLine(y)[x] = v; }
    // 0 outside the map.
    uint8_t ValueS(int32_t x, int32_t y) const
    {
        return (x >= 0 && y >= 0 && x < FWidth && y < FHeight) ? Value(x, y) : 0;
    }
    void Clear(uint8_t v = 0);
    // Takes Src's size and one channel of its pixels.
    void ReadFrom(const TBitmap32& src, TConversionKind kind);
    // Writes the values into one channel of Dst (of the same size; nothing otherwise).
    void WriteTo(TBitmap32& dst, TConversionKind kind) const;

private:
    std::vector<uint8_t> FBits;
    int32_t FWidth = 0;
    int32_t FHeight = 0;
};

// Checks a requested size; raises EGfxError for negative sizes or more than MaxPixels.
void CheckBitmapSize(int32_t width, int32_t height);

} // namespace plakora

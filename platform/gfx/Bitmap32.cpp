/*
 * Keeps 32-bit pixels and 8-bit maps: sizing, copying, fills, blits, conversion to and from
 * QImage, and a queue of postponed drawing. While a bitmap defers, steps and step makers gather in
 * FQueue; a flush makes the steps, then runs them all over separate groups of rows on the worker
 * pool. The atomic FPending ties the two sides together: queueing sets it, and the pixel accessors
 * in the header flush when they see it. Code that replaces or hands over FBits therefore syncs
 * first, and process-wide counters follow the capacity of every bitmap's pixel memory.
 */
#include "Bitmap32.h"

#include "Resamplers.h"
#include "WorkerPool.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace plakora {

namespace {

// Fills of at least this many pixels share their memory over the worker pool: one thread
// does not reach the memory bandwidth that several do.
constexpr size_t kParallelFillPixels = size_t(1) << 20;
// Pixels per job of a shared fill, so even the smallest shared fill, 2^20 pixels, splits into 16
// jobs.
constexpr size_t kFillChunk = size_t(1) << 16;

void FillPixels(TColor32* p, size_t n, TColor32 c)
{
    if (n < kParallelFillPixels) {
        std::fill(p, p + n, c);
        return;
    }
    // Rounds up so that a remainder gets its own chunk: 2^20 + 1 pixels give 17 chunks, and the
    // last one starts at 2^20 and is cut by the min below to a single pixel.
    const int32_t chunks = static_cast<int32_t>((n + kFillChunk - 1) / kFillChunk);
    TWorkerPool::Global().ForEachRow(0, chunks, [&](int32_t k, int32_t) {
        const size_t a = size_t(k) * kFillChunk;
        std::fill(p + a, p + std::min(n, a + kFillChunk), c);
    });
}

// Totals over all bitmaps, changed from whichever thread sizes or destroys one, hence atomic. They
// are plain counters that publish no other data, so relaxed ordering is enough.
std::atomic<int64_t> gPixelBytesAlive{0};
std::atomic<int64_t> gPeakPixelBytes{0};

} // namespace

namespace {

// A queued step, or the maker of one.
struct TQueuedStep
{
    // Defer fills Step and leaves Make empty, DeferMade does the reverse. MakeSteps turns the
    // second kind into the first, and an entry whose Step is still empty after that draws nothing.
    TRowStep Step;
    TStepMaker Make;
};

} // namespace

struct TBitmap32::TRowQueue
{
    // Guards Steps and Bytes. It is not recursive, and FlushDeferred holds it while the steps run,
    // so a step must not queue anything on the bitmap it is drawing.
    std::mutex Lock;
    std::vector<TQueuedStep> Steps;
    size_t Bytes = 0; // what the queued steps hold, as their owners told
    size_t Limit = DeferredBytesLimit;

    // Queues Entry, which holds about EntryBytes, and marks the queue pending; answers whether
    // the queued steps now hold the limit (the queue is to run).
    bool Push(TQueuedStep Entry, size_t EntryBytes, std::atomic<bool>& Pending)
    {
        // The flag is raised under the same lock under which a flush clears it, so a step cannot
        // end up queued with the flag down. The caller runs the queue only after this lock is
        // released, because FlushDeferred takes it again.
        std::lock_guard<std::mutex> g(Lock);
        Steps.push_back(std::move(Entry));
        Bytes += EntryBytes;
        Pending.store(true, std::memory_order_release);
        return Bytes >= Limit;
    }
};

namespace {

// Runs every maker of Entries, over the worker pool when there are several, so that their
// work (a polygon's edges, its outline) is shared out before the rows are drawn.
void MakeSteps(std::vector<TQueuedStep>& entries)
{
    // Only entries with a maker get a job. The pointers stay valid because the vector is not
    // resized meanwhile, and each job writes to its own entry, so no lock is needed and the
    // drawing order of the entries is kept.
    std::vector<TQueuedStep*> pending;
    for (auto& e : entries)
        if (e.Make) pending.push_back(&e);
    auto make = [&](int32_t i, int32_t) {
        auto& e = *pending[size_t(i)];
        e.Step = e.Make();
        // Frees what the maker captured as soon as its step exists.
        e.Make = nullptr;
    };
    // A single maker runs on the calling thread, where the pool could share out nothing.
    if (pending.size() > 1)
        TWorkerPool::Global().ForEachRow(0, int32_t(pending.size()), make);
    else if (!pending.empty())
        make(0, 0);
}

} // namespace

void TBitmap32::BeginDeferred(size_t Limit)
{
    if (FQueue) return; // a queue keeps the limit it began with
    FQueue = std::make_unique<TRowQueue>();
    // At least 1, because Push compares with >=: a limit of 0 would run the queue after every
    // step, even one that reports 0 bytes.
    FQueue->Limit = std::max<size_t>(Limit, 1);
}

void TBitmap32::EndDeferred(bool run)
{
    // Must come before the reset, which destroys whatever is still queued.
    if (run) FlushDeferred();
    FQueue.reset();
    FPending.store(false, std::memory_order_release);
}

// The caller receives the makers in queue order and nothing is run or made here. Without a queue
// the result is empty.
std::vector<TStepMaker> TBitmap32::TakeDeferredMakers()
{
    std::vector<TStepMaker> makers;
    if (!FQueue) return makers;
    {
        std::lock_guard<std::mutex> g(FQueue->Lock);
        makers.reserve(FQueue->Steps.size());
        for (auto& e : FQueue->Steps) {
            if (e.Make)
                makers.push_back(std::move(e.Make));
            else
                makers.push_back([step = std::move(e.Step)] { return step; });
        }
        FQueue->Steps.clear();
        FPending.store(false, std::memory_order_release);
    }
    // Outside the block above, since the lock lives in the queue and must be released before it is
    // destroyed.
    FQueue.reset();
    return makers;
}

std::vector<TRowStep> TBitmap32::TakeDeferred()
{
    std::vector<TQueuedStep> entries;
    if (!FQueue) return {};
    {
        std::lock_guard<std::mutex> g(FQueue->Lock);
        // Takes the entries out under the lock, so that the makers can run after the queue is gone
        // and this bitmap has stopped deferring.
        entries.swap(FQueue->Steps);
        FPending.store(false, std::memory_order_release);
    }
    FQueue.reset();
    MakeSteps(entries);
    std::vector<TRowStep> steps;
    steps.reserve(entries.size());
    for (auto& e : entries)
        if (e.Step) steps.push_back(std::move(e.Step));
    return steps;
}

// A band's queue of large steps keeps at most about this much at once; with a worker per band
// the export holds it once for each worker.
const size_t TBitmap32::DeferredBytesLimit = size_t(2) << 20;

void TBitmap32::Defer(TRowStep step, size_t bytes)
{
    // Without a queue the step draws at once, over all rows and on the calling thread.
    if (!FQueue) {
        step(*this, 0, FHeight);
        return;
    }
    if (FQueue->Push({std::move(step), nullptr}, bytes, FPending)) FlushDeferred();
}

void TBitmap32::DeferMade(TStepMaker make, size_t bytes)
{
    if (!FQueue) {
        // A maker may return an empty step when there is nothing to draw, and calling an empty
        // std::function would throw.
        if (TRowStep step = make()) step(*this, 0, FHeight);
        return;
    }
    if (FQueue->Push({nullptr, std::move(make)}, bytes, FPending)) FlushDeferred();
}

// Const because reading pixels through a const bitmap must also bring them up to date.
void TBitmap32::FlushDeferred() const
{
    if (!FQueue) return;
    // Held until the last step is done: another thread that comes here meanwhile waits, then finds
    // the queue empty and returns.
    std::lock_guard<std::mutex> g(FQueue->Lock);
    if (FQueue->Steps.empty()) return;
    std::vector<TQueuedStep> entries;
    entries.swap(FQueue->Steps);
    // Starts the count towards the limit afresh, otherwise every later Push would report a full
    // queue.
    FQueue->Bytes = 0;
    // Cleared first: the steps reach the pixels through the accessors, which must not flush.
    FPending.store(false, std::memory_order_release);
    // All steps are made before the first row is drawn, so no row waits for a maker.
    MakeSteps(entries);
    std::vector<TRowStep> steps;
    steps.reserve(entries.size());
    for (auto& e : entries)
        if (e.Step) steps.push_back(std::move(e.Step));
    if (steps.empty()) return;
    auto* self = const_cast<TBitmap32*>(this);
    TWorkerPool& pool = TWorkerPool::Global();
    // Groups low enough for every worker to get a few and a group's rows to stay in the
    // processor's cache while all the steps pass over them.
    const int32_t group = std::clamp(FHeight / (4 * pool.WorkerCount()), 8, 32);
    // Rounded up so that the last rows are covered. With 1000 rows and 8 workers a group is 1000 /
    // 32 = 31 rows, which gives 33 groups, the last holding rows 992 to 999.
    const int32_t groups = (FHeight + group - 1) / group;
    // Groups share no row, so the threads write to different pixels, and within a group the steps
    // run in queue order, which keeps overlapping drawing right.
    pool.ForEachRow(0, groups, [&](int32_t k, int32_t) {
        const int32_t top = k * group, bottom = std::min(FHeight, top + group);
        for (const TRowStep& step : steps)
            step(*self, top, bottom);
    });
}

int64_t TBitmap32::PixelBytesAlive()
{
    return gPixelBytesAlive.load(std::memory_order_relaxed);
}

int64_t TBitmap32::PeakPixelBytes()
{
    return gPeakPixelBytes.load(std::memory_order_relaxed);
}

void TBitmap32::ResetPeakPixelBytes()
{
    // The peak restarts from what is held now, not from 0, as existing bitmaps still count.
    gPeakPixelBytes.store(PixelBytesAlive(), std::memory_order_relaxed);
}

// To be called after each change of FBits' capacity. It adds only the difference from what this
// bitmap last reported: growing from 10000 to 40000 bytes adds 30000.
void TBitmap32::AccountPixels()
{
    // Capacity rather than size, because a bitmap that shrank within its memory still holds all of
    // it.
    const int64_t now = static_cast<int64_t>(FBits.capacity() * sizeof(TColor32));
    const int64_t delta = now - FAccountedBytes;
    if (delta == 0) return;
    FAccountedBytes = now;
    const int64_t alive = gPixelBytesAlive.fetch_add(delta, std::memory_order_relaxed) + delta;
    int64_t peak = gPeakPixelBytes.load(std::memory_order_relaxed);
    // A failed exchange reloads peak with the current value, so the loop ends once this total is
    // stored or another thread has recorded one at least as high.
    while (alive > peak &&
           !gPeakPixelBytes.compare_exchange_weak(peak, alive, std::memory_order_relaxed)) {
    }
}

void CheckBitmapSize(int32_t width, int32_t height)
{
    // The product is taken in 64 bits: 65536 x 65536 would wrap to 0 in 32 bits and pass. Exactly
    // MaxPixels, such as 16384 x 16384, is allowed.
    if (width < 0 || height < 0 ||
        static_cast<int64_t>(width) * static_cast<int64_t>(height) > TBitmap32::MaxPixels)
        throw EGfxError("Bitmap size out of range: " + std::to_string(width) + " x " +
                        std::to_string(height));
}

// FResampler is set from the start and never left null, as stretching and CopyState dereference it
// without a check.
TBitmap32::TBitmap32() : FResampler(CreateResampler(sfNearest)) {}

TBitmap32::TBitmap32(int32_t width, int32_t height) : TBitmap32()
{
    SetSize(width, height);
}

TBitmap32::TBitmap32(const TBitmap32& other) : TBitmap32()
{
    Assign(other);
}

TBitmap32& TBitmap32::operator=(const TBitmap32& other)
{
    if (this != &other) Assign(other);
    return *this;
}

// FBits is the first member, so the comma expression runs the other bitmap's queue before anything
// is taken; the queue itself does not move. The accounted bytes travel with the memory, which
// leaves the process-wide total unchanged. The source ends up empty but usable, with a fresh
// nearest-neighbour resampler.
TBitmap32::TBitmap32(TBitmap32&& other) noexcept
    : FBits((other.SyncPixels(), std::move(other.FBits))), FAccountedBytes(other.FAccountedBytes),
      FWidth(other.FWidth), FHeight(other.FHeight), FClipRect(other.FClipRect),
      FOuterColor(other.FOuterColor), FMasterAlpha(other.FMasterAlpha), FDrawMode(other.FDrawMode),
      FCombineMode(other.FCombineMode), FStretchFilter(other.FStretchFilter),
      FResampler(std::move(other.FResampler))
{
    OnPixelCombine = std::move(other.OnPixelCombine);
    OnChange = std::move(other.OnChange);
    other.FAccountedBytes = 0;
    other.FWidth = other.FHeight = 0;
    other.FClipRect = TRect{};
    other.FResampler = CreateResampler(sfNearest);
}

TBitmap32& TBitmap32::operator=(TBitmap32&& other) noexcept
{
    if (this != &other) {
        other.SyncPixels();
        // This bitmap's own queued steps are dropped undrawn, since the pixels they were meant for
        // are being replaced.
        FQueue.reset();
        FPending.store(false, std::memory_order_relaxed);
        FBits = std::move(other.FBits);
        // Removes the bytes of the memory given up; those of the memory taken over are already in
        // the total under the other bitmap.
        gPixelBytesAlive.fetch_sub(FAccountedBytes, std::memory_order_relaxed);
        FAccountedBytes = other.FAccountedBytes;
        other.FAccountedBytes = 0;
        FWidth = other.FWidth;
        FHeight = other.FHeight;
        FClipRect = other.FClipRect;
        FOuterColor = other.FOuterColor;
        FMasterAlpha = other.FMasterAlpha;
        FDrawMode = other.FDrawMode;
        FCombineMode = other.FCombineMode;
        FStretchFilter = other.FStretchFilter;
        FResampler = std::move(other.FResampler);
        OnPixelCombine = std::move(other.OnPixelCombine);
        OnChange = std::move(other.OnChange);
        other.FWidth = other.FHeight = 0;
        other.FClipRect = TRect{};
        other.FResampler = CreateResampler(sfNearest);
    }
    return *this;
}

TBitmap32::~TBitmap32()
{
    gPixelBytesAlive.fetch_sub(FAccountedBytes, std::memory_order_relaxed);
}

void TBitmap32::SetSize(int32_t width, int32_t height, TColor32 fill)
{
    SetSizeForOverwrite(width, height);
    FillPixels(FBits.data(), FBits.size(), fill);
}

void TBitmap32::SetSizeForOverwrite(int32_t width, int32_t height)
{
    // Comes before any change, so a refused size leaves the bitmap as it was.
    CheckBitmapSize(width, height);
    // Queued steps belong to the old size and have to be drawn before the dimensions change.
    SyncPixels();
    if (width == 0 || height == 0) width = height = 0;
    const size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
    // Reuses memory that is large enough but at most about twice what is needed: with room for
    // 1000 pixels, 600 keep it, while 400 take the other branch and give the surplus back. The
    // capacity does not change here, so nothing needs accounting.
    if (n > 0 && n <= FBits.capacity() && n >= FBits.capacity() / 2) {
        // About the same pixel count (bands and strips of a print, a cache rebuilt): the
        // memory is kept, so no fresh pages are faulted in.
        FBits.resize(n);
    } else {
        // The old pixels go before the new ones come, so the two are never held at once.
        FWidth = FHeight = 0;
        // The bitmap is a consistent empty one before its memory goes, so it stays valid if the
        // allocation below throws.
        FClipRect = TRect{};
        decltype(FBits)().swap(FBits);
        // Reports the release before the new memory is counted, otherwise the peak would include
        // both.
        AccountPixels();
        FBits.reserve(n);
        FBits.resize(n);
        AccountPixels();
    }
    FWidth = width;
    FHeight = height;
    FClipRect = BoundsRect();
}

void TBitmap32::TakePixels(TBitmap32& Source)
{
    if (&Source == this) return;
    SyncPixels();
    Source.SyncPixels();
    FBits = std::move(Source.FBits);
    // Makes sure Source holds no memory at all, so that its accounting drops to 0.
    decltype(FBits)().swap(Source.FBits);
    AccountPixels();
    Source.AccountPixels();
    FWidth = Source.FWidth;
    FHeight = Source.FHeight;
    FClipRect = BoundsRect();
    Source.FWidth = Source.FHeight = 0;
    Source.FClipRect = TRect{};
}

void TBitmap32::Clear(TColor32 c)
{
    SyncPixels();
    FillPixels(FBits.data(), FBits.size(), c);
}

void TBitmap32::SetStretchFilter(TStretchFilter v)
{
    FStretchFilter = v;
    FResampler = CreateResampler(v);
}

void TBitmap32::SetResampler(std::unique_ptr<TCustomResampler> r)
{
    FResampler = r ? std::move(r) : CreateResampler(sfNearest);
}

void TBitmap32::EndUpdate()
{
    // A surplus EndUpdate is ignored instead of taking the count below 0. Closing the bracket does
    // not fire OnChange; that takes a call of Changed.
    if (FUpdateCount > 0) --FUpdateCount;
}

void TBitmap32::Changed()
{
    if (FUpdateCount == 0 && OnChange) OnChange();
}

void TBitmap32::CopyState(const TBitmap32& src)
{
    FOuterColor = src.FOuterColor;
    FMasterAlpha = src.FMasterAlpha;
    FDrawMode = src.FDrawMode;
    FCombineMode = src.FCombineMode;
    FStretchFilter = src.FStretchFilter;
    // Each bitmap owns its resampler, so the copy gets a clone.
    FResampler = src.FResampler->Clone();
}

void TBitmap32::Assign(const TBitmap32& src)
{
    if (&src == this) return;
    src.SyncPixels();
    // Runs this bitmap's own queue first; left pending, its steps would later draw over the copied
    // pixels.
    SyncPixels();
    FBits = src.FBits;
    AccountPixels();
    FWidth = src.FWidth;
    FHeight = src.FHeight;
    FClipRect = src.FClipRect;
    CopyState(src);
}

void TBitmap32::DrawTo(TBitmap32& dst, int32_t x, int32_t y) const
{
    DrawTo(dst, x, y, BoundsRect());
}

void TBitmap32::DrawTo(TBitmap32& dst, int32_t x, int32_t y, const TRect& srcRect) const
{
    const TRect s = IntersectRects(srcRect, BoundsRect());
    if (s.IsEmpty()) return;
    // Target rectangle of the source part, then clipped to the target's clip rectangle.
    const TRect target{x, y, x + s.Width(), y + s.Height()};
    const TRect d = IntersectRects(target, dst.ClipRect());
    if (d.IsEmpty()) return;
    // Moves the source start by as much as clipping cut off the target. A 20 pixel wide bitmap
    // drawn at x = -5 onto a clip starting at 0 has d.Left = 0, so reading starts at column 5 and
    // w is 15.
    const int32_t sx = s.Left + (d.Left - x);
    const int32_t sy = s.Top + (d.Top - y);
    const int32_t w = d.Width();
    const bool same = &dst == this;
    std::vector<TColor32> row;
    for (int32_t r = 0; r < d.Height(); ++r) {
        const TColor32* sp = PixelPtr(sx, sy + r);
        if (same) {
            // Drawing a bitmap onto itself: read the source row before it can be overwritten.
            row.assign(sp, sp + w);
            sp = row.data();
        }
        TColor32* dp = dst.PixelPtr(d.Left, d.Top + r);
        CombineSpan(sp, dp, w, FDrawMode, FCombineMode, FMasterAlpha, FOuterColor, OnPixelCombine);
    }
}

void TBitmap32::DrawTo(TBitmap32& dst, const TRect& dstRect) const
{
    StretchTransfer(dst, dstRect, dst.ClipRect(), *this, BoundsRect(), *FResampler, FDrawMode,
                    OnPixelCombine);
}

void TBitmap32::FillRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, TColor32 c)
{
    if (x2 <= x1 || y2 <= y1) return;
    SyncPixels(); // before the rows go to other threads
    if (x1 == 0 && x2 == FWidth) {
        // Whole rows are one run of memory.
        FillPixels(PixelPtr(0, y1), size_t(FWidth) * size_t(y2 - y1), c);
        return;
    }
    const size_t w = size_t(x2 - x1);
    // The area decides, not the row count: below the threshold the rows are filled on this thread,
    // above it each row is a job of its own.
    if (w * size_t(y2 - y1) < kParallelFillPixels) {
        for (int32_t y = y1; y < y2; ++y)
            std::fill(PixelPtr(x1, y), PixelPtr(x2, y), c);
        return;
    }
    TWorkerPool::Global().ForEachRow(
        y1, y2, [&](int32_t y, int32_t) { std::fill(PixelPtr(x1, y), PixelPtr(x2, y), c); });
}

void TBitmap32::FillRectS(int32_t x1, int32_t y1, int32_t x2, int32_t y2, TColor32 c)
{
    const TRect r = IntersectRects(TRect{x1, y1, x2, y2}, FClipRect);
    if (!r.IsEmpty()) FillRect(r.Left, r.Top, r.Right, r.Bottom, c);
}

void TBitmap32::FillRectTS(int32_t x1, int32_t y1, int32_t x2, int32_t y2, TColor32 c)
{
    const TRect r = IntersectRects(TRect{x1, y1, x2, y2}, FClipRect);
    if (r.IsEmpty()) return;
    // Blends on the calling thread with this bitmap's own combine mode, unlike DrawTo, which goes
    // by the source's.
    for (int32_t y = r.Top; y < r.Bottom; ++y) {
        TColor32* p = PixelPtr(r.Left, y);
        for (int32_t x = 0; x < r.Width(); ++x)
            p[x] = FCombineMode == cmMerge ? MergeReg(c, p[x]) : BlendReg(c, p[x]);
    }
}

void TBitmap32::Mirror()
{
    for (int32_t y = 0; y < FHeight; ++y) {
        TColor32* p = ScanLine(y);
        std::reverse(p, p + FWidth);
    }
}

void TBitmap32::Flip()
{
    // Stops at half the height, so each pair is swapped once: with 5 rows, 0 and 4 then 1 and 3
    // change places, and row 2 stays.
    for (int32_t y = 0; y < FHeight / 2; ++y)
        std::swap_ranges(ScanLine(y), ScanLine(y) + FWidth, ScanLine(FHeight - 1 - y));
}

QImage TBitmap32::ImageView()
{
    if (Empty()) return QImage();
    return QImage(reinterpret_cast<uchar*>(FBits.data()), FWidth, FHeight,
                  static_cast<qsizetype>(FWidth) * 4, QImage::Format_ARGB32);
}

QImage TBitmap32::ImageView() const
{
    if (Empty()) return QImage();
    // Built on const data, the image makes its own copy before Qt writes to it, so this view
    // cannot change the bitmap.
    return QImage(reinterpret_cast<const uchar*>(FBits.data()), FWidth, FHeight,
                  static_cast<qsizetype>(FWidth) * 4, QImage::Format_ARGB32);
}

QImage TBitmap32::ToPremultipliedImage() const
{
    if (Empty()) return QImage();
    QImage img(FWidth, FHeight, QImage::Format_ARGB32_Premultiplied);
    for (int32_t y = 0; y < FHeight; ++y) {
        const TColor32* s = ScanLine(y);
        auto* d = reinterpret_cast<TColor32*>(img.scanLine(y));
        for (int32_t x = 0; x < FWidth; ++x)
            d[x] = PremultiplyReg(s[x]);
    }
    return img;
}

void TBitmap32::AssignFromImage(const QImage& image)
{
    // A null image converts to a null image of size 0 x 0 and so leaves an empty bitmap.
    const QImage src = image.convertToFormat(QImage::Format_ARGB32);
    SetSize(src.width(), src.height());
    // Copied row by row because the image has its own row stride, while the rows here follow each
    // other without padding.
    for (int32_t y = 0; y < FHeight; ++y)
        std::memcpy(ScanLine(y), src.constScanLine(y), static_cast<size_t>(FWidth) * 4);
}

// ---- TByteMap ----------------------------------------------------------------------------

void TByteMap::SetSize(int32_t width, int32_t height)
{
    CheckBitmapSize(width, height);
    if (width == 0 || height == 0) width = height = 0;
    // The new values are allocated before the old ones are let go, so a failed allocation leaves
    // the map as it was.
    std::vector<uint8_t> bits(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    FBits.swap(bits);
    FWidth = width;
    FHeight = height;
}

void TByteMap::Clear(uint8_t v)
{
    std::fill(FBits.begin(), FBits.end(), v);
}

void TByteMap::ReadFrom(const TBitmap32& src, TConversionKind kind)
{
    SetSize(src.Width(), src.Height());
    // Neither side has row padding and the sizes match after SetSize, so a single index walks
    // both.
    const TColor32* s = src.Bits();
    const size_t n = FBits.size();
    for (size_t i = 0; i < n; ++i) {
        const TColor32 c = s[i];
        uint8_t v = 0;
        switch (kind) {
        case ckRed:
            v = RedComponent(c);
            break;
        case ckGreen:
            v = GreenComponent(c);
            break;
        case ckBlue:
            v = BlueComponent(c);
            break;
        case ckAlpha:
            v = AlphaComponent(c);
            break;
        case ckUniformRGB:
            // The sum is an int and cannot overflow a byte before the division: 200 + 100 + 30 =
            // 330 gives 110. Fractions are cut off, so 255, 255, 254 gives 254.
            v = static_cast<uint8_t>((RedComponent(c) + GreenComponent(c) + BlueComponent(c)) / 3);
            break;
        case ckWeightedRGB:
            v = Intensity(c);
            break;
        }
        FBits[i] = v;
    }
}

void TByteMap::WriteTo(TBitmap32& dst, TConversionKind kind) const
{
    if (dst.Width() != FWidth || dst.Height() != FHeight) return;
    TColor32* d = dst.Bits();
    const size_t n = FBits.size();
    for (size_t i = 0; i < n; ++i) {
        // Widened to unsigned 32 bits so that the shift by 24 for alpha cannot reach a sign bit.
        const uint32_t v = FBits[i];
        TColor32& c = d[i];
        switch (kind) {
        case ckRed:
            c = (c & 0xFF00FFFFu) | (v << 16);
            break;
        case ckGreen:
            // The mask empties one channel and the value goes into the gap: 0x80112233 with v =
            // 0xFF becomes 0x8011FF33.
            c = (c & 0xFFFF00FFu) | (v << 8);
            break;
        case ckBlue:
            c = (c & 0xFFFFFF00u) | v;
            break;
        case ckAlpha:
            c = (c & 0x00FFFFFFu) | (v << 24);
            break;
        case ckUniformRGB:
        case ckWeightedRGB:
            // The old pixel is discarded entirely: v = 0x40 gives the opaque grey 0xFF404040.
            c = 0xFF000000u | (v << 16) | (v << 8) | v;
            break;
        }
    }
}

} // namespace plakora

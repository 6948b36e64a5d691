/*
 * Reads a picture file into its parameters and a picture reduced to a given box, either directly
 * or on worker threads. LoadImagePreview does the work for one file. TImagePreviewLoader runs it
 * on a detached thread, where a newer request replaces the older one, while TFramePreviewLoader
 * keeps one file open and decodes the frames asked for one by one. Each loader shares a
 * mutex-guarded state with its worker, and a generation number in it marks results that are out of
 * date. Results come back through a queued call on the loader's own thread, so that thread needs a
 * running event loop.
 */
#include "ImagePreview.h"

#include "TilePictures.h"

#include "engine/storage/dtpHckFormat.h"
#include "platform/gfx/Bitmap32.h"
#include "platform/imageio/ImageIO.h"
#include "platform/metafile/Metafile.h"
#include "platform/metafile/MetafilePlayer.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace plakora {

namespace {

// A null Cancel means the load cannot be stopped. Relaxed order is enough, since the flag carries
// no other data with it; requests and results pass under the mutex.
bool Cancelled(const std::atomic<bool>* Cancel)
{
    return Cancel && Cancel->load(std::memory_order_relaxed);
}

// The box-fitted size of a W x H picture, never enlarged.
QSize FitSize(int32_t W, int32_t H, QSize Box)
{
    // The tighter side decides: 4000 x 3000 in a box of 320 x 320 gives s = 0.08 and 320 x 240.
    // The lower limit of 1 below keeps a very flat picture visible: 4000 x 2 would otherwise round
    // to a height of 0.
    const double s = std::min({1.0, double(Box.width()) / W, double(Box.height()) / H});
    return {std::max(1, int(std::lround(W * s))), std::max(1, int(std::lround(H * s)))};
}

// The division must come out even, or the sample count is not used: 48 bits with 3 samples is 3 of
// 16, but 16 bits with 3 samples falls through to the default and is given as 1 of 16.
void SamplesOf(const TImageInfo& Info, TImagePreview& P)
{
    // The file's own samples where its reader knows them (a 16-bit RGB PNG is 3 of 16, an
    // 8-bit grey one with alpha 2 of 8); else guessed from the bits per pixel.
    if (Info.Samples > 0 && Info.BitsPerPixel > 0 && Info.BitsPerPixel % Info.Samples == 0) {
        P.Samples = Info.Samples;
        P.BitsPerSample = Info.BitsPerPixel / Info.Samples;
        return;
    }
    switch (Info.BitsPerPixel) {
    case 24: P.Samples = 3, P.BitsPerSample = 8; break;
    case 32: P.Samples = 4, P.BitsPerSample = 8; break;
    case 48: P.Samples = 3, P.BitsPerSample = 16; break;
    case 64: P.Samples = 4, P.BitsPerSample = 16; break;
    // Palette and grey pictures end here, 8 bits as 1 of 8; an unknown depth of 0 is given as 1
    // bit.
    default: P.Samples = 1, P.BitsPerSample = std::max(1, Info.BitsPerPixel); break;
    }
}

// A metafile has no pixels of its own, so the dpi and the colour depth are fixed values here and
// the picture is made by playing the records into a bitmap of the fitted size.
void LoadMetafile(const QByteArray& Bytes, QSize Box, bool ParamsOnly, TImagePreview& P)
{
    const std::shared_ptr<const TMetafile> mf = TMetafile::FromBytes(Bytes);
    P.TypeName = mf->Kind() == mkEmf ? QStringLiteral("Enhanced Windows Metafile")
                                     : QStringLiteral("Windows Metafile");
    P.Width = mf->Width();
    P.Height = mf->Height();
    P.DpiX = P.DpiY = 96;
    P.Samples = 3;
    P.BitsPerSample = 8;
    P.Ok = P.Width > 0 && P.Height > 0;
    if (!P.Ok || ParamsOnly) return;
    const QSize size = FitSize(P.Width, P.Height, Box);
    TBitmap32 target;
    // Opaque white beneath the records, which need not paint the whole area.
    target.SetSize(size.width(), size.height(), 0xFFFFFFFF);
    PlayMetafile(*mf, target, TFloatRect{0, 0, float(size.width()), float(size.height())});
    // The copy gives the preview pixels of its own, since target ends with this function.
    P.Picture = target.ImageView().copy();
}

// Decides by the content, through a read-only buffer because the check takes a device and not
// bytes.
bool IsHck(const QByteArray& Bytes)
{
    QBuffer buffer;
    buffer.setData(Bytes);
    return buffer.open(QIODevice::ReadOnly) && THckImage::CanLoad(&buffer);
}

// The program's own picture format, read by the engine's reader at most at the box's size.
void LoadHck(const QByteArray& Bytes, QSize Box, bool ParamsOnly, TImagePreview& P)
{
    // Too few bytes for the header: Ok stays false and no error text is set.
    if (Bytes.size() < 24) return;
    const THckHeader h = HckHeaderFromBytes(reinterpret_cast<const uint8_t*>(Bytes.constData()));
    P.TypeName = QStringLiteral("HCK");
    P.Width = h.Width;
    P.Height = h.Height;
    P.Frames = std::max(1, h.PageCount);
    const int32_t bits = h.BitsA + h.BitsR + h.BitsG + h.BitsB + h.BitsI;
    // Only sums of 24 and 32 bits count as colour channels of 8; any other sum is one sample, so 8
    // bits gives 1 of 8.
    P.Samples = bits == 32 ? 4 : bits == 24 ? 3 : 1;
    P.BitsPerSample = P.Samples > 1 ? 8 : std::max(1, bits);
    P.Ok = P.Width > 0 && P.Height > 0;
    if (!P.Ok || ParamsOnly) return;
    TBitmap32 bitmap;
    LoadHckFromBytes(Bytes, bitmap, TPoint{Box.width(), Box.height()});
    // The parameters from the header stay valid here; only the picture is missing.
    if (bitmap.Empty()) return;
    const QSize size = FitSize(bitmap.Width(), bitmap.Height(), Box);
    P.Picture = bitmap.ImageView().scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// Frame of Reader decoded reduced to fit Box: the JPEG decoder's own scaling first, then
// averaged down to the box while decoding, so the full picture never exists in memory. Info
// is the frame's header.
void DecodeReduced(TImageFrameReader& Reader, int32_t Frame, const TImageInfo& Info, QSize Box,
                   const std::atomic<bool>* Cancel, TBitmap32& Out)
{
    // The target size comes from this frame's own header, so pages of different sizes in one file
    // are each fitted by themselves.
    const QSize size = FitSize(Info.Width, Info.Height, Box);
    TDecodeOptions options;
    options.Divisor = ChooseJpegDivisor(Info, size.width(), size.height());
    options.TargetWidth = size.width();
    options.TargetHeight = size.height();
    options.Cancel = Cancel;
    Reader.Decode(Frame, Out, options);
}

// The parameters of a frame whose header is Info (a TIFF page has its own).
void FrameParameters(const TImageInfo& Info, TImagePreview& P)
{
    P.Width = Info.Width;
    P.Height = Info.Height;
    // Readers give fractions, so a resolution of 95.99 becomes 96.
    P.DpiX = int32_t(std::lround(Info.DpiX));
    P.DpiY = int32_t(std::lround(Info.DpiY));
    SamplesOf(Info, P);
    P.Ok = P.Width > 0 && P.Height > 0;
}

} // namespace

// Fills the result step by step and returns it as far as it got, so a cancelled load may hold
// parameters without a picture and without an Error. Problems are reported in Error, and
// exceptions derived from std::exception do not leave the function. ReadBuffer, when given, must
// not be used by another thread during the call.
TImagePreview LoadImagePreview(const QString& Path, QSize Box, bool ParamsOnly,
                               const std::atomic<bool>* Cancel, QByteArray* ReadBuffer,
                               int32_t Frame)
{
    // The parameters of a later frame are set only on the way to decoding it, past the point where
    // ParamsOnly returns, so the switch is dropped for them.
    if (Frame != 0) ParamsOnly = false;
    TImagePreview p;
    const QFileInfo fi(Path);
    if (!fi.isFile()) {
        p.Error = QStringLiteral("not a file");
        return p;
    }
    p.FileSize = fi.size();
    // An empty or negative box becomes one pixel, so the steps below need not deal with it.
    if (Box.width() < 1 || Box.height() < 1) Box = QSize(1, 1);
    try {
        QByteArray bytes;
        if (fi.suffix().toLower() == QLatin1String("pkd")) {
            // A document shows the picture stored with it; only that entry is read. Its own
            // parameters are none that a picture reader knows.
            if (ParamsOnly) return p;
            bytes = ReadDocumentThumb(Path);
            if (bytes.isEmpty()) {
                p.Error = QStringLiteral("the document holds no picture");
                return p;
            }
        } else {
            // The limit is for files read whole; the document branch above reads a single entry
            // and does not need it.
            if (p.FileSize > MaxPreviewFileBytes) {
                p.Error = QStringLiteral("the file is too large to preview");
                return p;
            }
            QFile file(Path);
            if (!file.open(QIODevice::ReadOnly)) {
                p.Error = file.errorString();
                return p;
            }
            // Read into the caller's buffer when it lends one: a worker going from picture to
            // picture then keeps its memory instead of having fresh pages for every file.
            QByteArray local;
            QByteArray& buffer = ReadBuffer ? *ReadBuffer : local;
            const qint64 want = std::min<qint64>(p.FileSize, MaxPreviewFileBytes);
            // Keeps one huge file from holding its memory for good. A buffer of 100 MiB is given
            // up for a file of 20 MiB, which is below a quarter of it, but kept for one of 30 MiB;
            // up to 64 MiB it is kept in any case.
            if (buffer.capacity() > (qint64(64) << 20) && want < buffer.capacity() / 4)
                buffer = QByteArray();
            buffer.resize(want);
            const qint64 got = file.read(buffer.data(), want);
            if (got < 0) {
                p.Error = file.errorString();
                return p;
            }
            // The file may have shrunk since its size was taken, so the buffer is cut to what was
            // really read.
            buffer.resize(got);
            // Shares the data instead of copying it. The share ends with the call, so the next
            // file can write into the same memory.
            bytes = buffer;
        }
        if (Cancelled(Cancel)) return p;
        // From here the bytes decide, not the extension: a metafile named .png is still played.
        // The picture stored in a document takes the same path.
        if (TMetafile::IsMetafile(bytes)) {
            LoadMetafile(bytes, Box, ParamsOnly, p);
            return p;
        }
        if (IsHck(bytes)) {
            LoadHck(bytes, Box, ParamsOnly, p);
            return p;
        }
        const TImageInfo info = ReadImageInfo(bytes);
        p.TypeName = QString::fromLatin1(ImageFileTypeName(info.Type));
        p.Width = info.Width;
        p.Height = info.Height;
        p.DpiX = int32_t(std::lround(info.DpiX));
        p.DpiY = int32_t(std::lround(info.DpiY));
        SamplesOf(info, p);
        p.Ok = p.Width > 0 && p.Height > 0;
        // Checked between the steps, so that a newer request need not wait for the frame count or
        // the decoding.
        if (Cancelled(Cancel)) return p;
        p.Frames = std::max(1, CountImageFrames(bytes));
        // Frames beyond the first can be asked for in these two types only, whatever the count
        // says.
        p.FramesReadable = info.Type == TImageFileType::Gif || info.Type == TImageFileType::Tiff;
        if (ParamsOnly || !p.Ok || Cancelled(Cancel)) return p;
        TImageFrameReader reader(bytes);
        // The first frame's header has just been read; a later one has its own size and depth,
        // which replace the file's in the next step.
        const TImageInfo frame = Frame == 0 ? info : reader.Info(Frame);
        FrameParameters(frame, p);
        TBitmap32 bitmap;
        DecodeReduced(reader, Frame, frame, Box, Cancel, bitmap);
        if (Cancelled(Cancel)) return p;
        p.Picture = bitmap.ImageView().copy();
    } catch (const std::exception& e) {
        // Parameters found before the failure are kept, so Ok can be true while Error is set and
        // Picture is null.
        p.Picture = QImage();
        p.Error = QString::fromUtf8(e.what());
    }
    return p;
}

// ---- the loader ------------------------------------------------------------------------

struct TImagePreviewLoader::TState
{
    // Guards all the fields but CancelRunning, which the worker reads while decoding without the
    // lock.
    std::mutex Lock;
    std::condition_variable Wake;
    // Null once the loader is gone: the worker then ends after its current step.
    TImagePreviewLoader* Owner = nullptr;
    // There is one slot, not a queue: a second request before the worker wakes overwrites the
    // first.
    bool HasRequest = false;
    bool Running = false;
    QString Path;
    QSize Box;
    bool ParamsOnly = false;
    // Goes up with each Request and Cancel; a result whose number no longer matches is dropped.
    uint64_t Generation = 0;
    std::atomic<bool> CancelRunning{false};
};

namespace {

// The worker's loop. It shares ownership of the state, which therefore outlives the loader if a
// decode is still running when the loader is destroyed. The lock is held except while the file is
// loaded.
void RunLoader(std::shared_ptr<TImagePreviewLoader::TState> S)
{
    QByteArray readBuffer;
    std::unique_lock<std::mutex> lock(S->Lock);
    for (;;) {
        S->Wake.wait(lock, [&] { return S->HasRequest || !S->Owner; });
        if (!S->Owner) return;
        const QString path = S->Path;
        const QSize box = S->Box;
        const bool paramsOnly = S->ParamsOnly;
        const uint64_t generation = S->Generation;
        S->HasRequest = false;
        S->Running = true;
        // Request sets this flag to stop the load before it, so it must be cleared here or the new
        // load would stop itself. It is done under the lock, so a request made after this point is
        // not lost.
        S->CancelRunning = false;
        // Without this, Request and Cancel would block the caller's thread for the length of a
        // decode.
        lock.unlock();
        TImagePreview result = LoadImagePreview(path, box, paramsOnly, &S->CancelRunning, &readBuffer);
        lock.lock();
        S->Running = false;
        if (!S->Owner) return;
        // If B is requested while A loads, A's number is 1 and the state's is 2: A is dropped, and
        // as HasRequest is set again the loop goes straight on to B.
        if (generation != S->Generation || S->CancelRunning) continue;
        // Delivered on the loader's thread; the owner cannot go while the lock is held, and a
        // loader deleted before the call arrives drops it.
        QPointer<TImagePreviewLoader> owner(S->Owner);
        QMetaObject::invokeMethod(
            S->Owner,
            [owner, S, path, generation, result = std::move(result)] {
                if (!owner) return;
                {
                    // A second check, for a Request or Cancel made between posting and arrival.
                    // The lock is released before OnLoaded runs, because a handler that calls
                    // Request would otherwise lock the same mutex twice and hang.
                    const std::lock_guard<std::mutex> g(S->Lock);
                    if (generation != S->Generation) return;
                }
                if (owner->OnLoaded) owner->OnLoaded(path, result);
            },
            Qt::QueuedConnection);
    }
}

} // namespace

TImagePreviewLoader::TImagePreviewLoader(QObject* Parent)
    : QObject(Parent), FState(std::make_shared<TState>())
{
    // Must be set before the thread starts, since a worker that finds no Owner ends at once.
    FState->Owner = this;
    std::thread(RunLoader, FState).detach();
}

// Does not wait for a running decode: it takes the lock, detaches the worker from this object and
// wakes it so that it can end.
TImagePreviewLoader::~TImagePreviewLoader()
{
    const std::lock_guard<std::mutex> g(FState->Lock);
    FState->Owner = nullptr;
    FState->CancelRunning = true;
    FState->Wake.notify_all();
}

void TImagePreviewLoader::Request(const QString& Path, QSize Box, bool ParamsOnly)
{
    const std::lock_guard<std::mutex> g(FState->Lock);
    FState->Path = Path;
    FState->Box = Box;
    FState->ParamsOnly = ParamsOnly;
    ++FState->Generation;
    FState->HasRequest = true;
    FState->CancelRunning = true;
    FState->Wake.notify_all();
}

// Raising the generation also drops a result already posted but not yet delivered. The worker need
// not be woken, as there is nothing for it to do.
void TImagePreviewLoader::Cancel()
{
    const std::lock_guard<std::mutex> g(FState->Lock);
    ++FState->Generation;
    FState->HasRequest = false;
    FState->CancelRunning = true;
}

// Also true while a cancelled load is still winding down. It turns false when the result is
// posted, which is before OnLoaded has run.
bool TImagePreviewLoader::Busy() const
{
    const std::lock_guard<std::mutex> g(FState->Lock);
    return FState->HasRequest || FState->Running;
}

// ---- the frame loader ------------------------------------------------------------------

struct TFramePreviewLoader::TState
{
    std::mutex Lock;
    std::condition_variable Wake;
    TFramePreviewLoader* Owner = nullptr;
    QString Path;
    QSize Box;
    // Goes up only when a file is opened or closed, not with each Want, so many frames of one file
    // can be delivered.
    uint64_t Generation = 0;
    std::vector<int32_t> Wanted; // oldest first
    bool Running = false;
    std::atomic<bool> CancelRunning{false};
};

namespace {

// The file a frame loader reads: its bytes and one reader over them.
struct TFrameSource
{
    // A number no Open reaches in practice, so the first wanted frame loads the file.
    uint64_t Generation = ~uint64_t(0);
    QString Path;
    QByteArray Bytes;
    QString Error;
    TImageInfo First;
    std::unique_ptr<TImageFrameReader> Reader;

    // Starts from an empty source, then records the generation before anything can fail, so a bad
    // file is tried once and its Error answers each frame wanted from it. Path must not refer to
    // this object's own member, which the reset clears.
    void Load(const QString& Path, uint64_t Generation)
    {
        *this = TFrameSource();
        this->Path = Path;
        this->Generation = Generation;
        QFile file(Path);
        if (QFileInfo(Path).size() > MaxPreviewFileBytes) {
            Error = QStringLiteral("the file is too large to preview");
            return;
        }
        if (!file.open(QIODevice::ReadOnly)) {
            Error = file.errorString();
            return;
        }
        Bytes = file.read(MaxPreviewFileBytes);
        try {
            First = ReadImageInfo(Bytes, false);
            Reader = std::make_unique<TImageFrameReader>(Bytes);
        } catch (const std::exception& e) {
            Error = QString::fromUtf8(e.what());
        }
    }
    TFrameSource() = default;
    TFrameSource& operator=(TFrameSource&&) = default;
};

// Without a reader it answers with the error kept by Load. A failed frame leaves the source usable
// for the others.
TImagePreview LoadFrame(TFrameSource& Source, int32_t Frame, QSize Box,
                        const std::atomic<bool>* Cancel)
{
    TImagePreview p;
    p.FileSize = Source.Bytes.size();
    p.TypeName = QString::fromLatin1(ImageFileTypeName(Source.First.Type));
    p.FramesReadable = true;
    if (!Source.Reader) {
        p.Error = Source.Error;
        return p;
    }
    try {
        const TImageInfo info = Frame == 0 ? Source.First : Source.Reader->Info(Frame);
        FrameParameters(info, p);
        TBitmap32 bitmap;
        DecodeReduced(*Source.Reader, Frame, info, Box, Cancel, bitmap);
        p.Picture = bitmap.ImageView().copy();
    } catch (const std::exception& e) {
        p.Picture = QImage();
        p.Error = QString::fromUtf8(e.what());
    }
    return p;
}

// Works like RunLoader, but takes one frame at a time from a list and keeps the file's bytes and
// reader between frames.
void RunFrameLoader(std::shared_ptr<TFramePreviewLoader::TState> S)
{
    TFrameSource source;
    std::unique_lock<std::mutex> lock(S->Lock);
    for (;;) {
        S->Wake.wait(lock, [&] { return !S->Wanted.empty() || !S->Owner; });
        if (!S->Owner) return;
        // The lowest number goes first, so thumbnails fill from the top: 7, 3, 5 are decoded as 3,
        // 5, 7. Erasing it leaves the rest in the order they were asked for, which Want relies on.
        const auto lowest = std::min_element(S->Wanted.begin(), S->Wanted.end());
        const int32_t frame = *lowest;
        S->Wanted.erase(lowest);
        const QString path = S->Path;
        const QSize box = S->Box;
        const uint64_t generation = S->Generation;
        S->Running = true;
        S->CancelRunning = false;
        lock.unlock();
        // Done without the lock, as source belongs to this thread alone. Opening the same path
        // again has a new generation and so reads the file afresh.
        if (source.Generation != generation) source.Load(path, generation);
        TImagePreview result = LoadFrame(source, frame, box, &S->CancelRunning);
        lock.lock();
        S->Running = false;
        if (!S->Owner) return;
        if (generation != S->Generation || S->CancelRunning) continue;
        QPointer<TFramePreviewLoader> owner(S->Owner);
        QMetaObject::invokeMethod(
            S->Owner,
            [owner, S, path, frame, generation, result = std::move(result)] {
                if (!owner) return;
                {
                    const std::lock_guard<std::mutex> g(S->Lock);
                    if (generation != S->Generation) return;
                }
                if (owner->OnFrame) owner->OnFrame(path, frame, result);
            },
            Qt::QueuedConnection);
    }
}

} // namespace

TFramePreviewLoader::TFramePreviewLoader(QObject* Parent)
    : QObject(Parent), FState(std::make_shared<TState>())
{
    FState->Owner = this;
    std::thread(RunFrameLoader, FState).detach();
}

TFramePreviewLoader::~TFramePreviewLoader()
{
    const std::lock_guard<std::mutex> g(FState->Lock);
    FState->Owner = nullptr;
    FState->CancelRunning = true;
    FState->Wake.notify_all();
}

// Drops the frames still wanted and makes results on their way stale. The file is not touched yet;
// the worker reads it when the first frame is wanted.
void TFramePreviewLoader::Open(const QString& Path, QSize Box)
{
    const std::lock_guard<std::mutex> g(FState->Lock);
    FState->Path = Path;
    FState->Box = Box.expandedTo(QSize(1, 1));
    ++FState->Generation;
    FState->Wanted.clear();
    FState->CancelRunning = true;
}

void TFramePreviewLoader::Close()
{
    // With an empty path Want refuses every frame until the next Open.
    Open(QString(), QSize(1, 1));
}

// A frame already waiting is not added twice, but one being decoded has left the list and would be
// decoded again.
void TFramePreviewLoader::Want(int32_t Frame)
{
    const std::lock_guard<std::mutex> g(FState->Lock);
    if (FState->Path.isEmpty() || Frame < 0) return;
    std::vector<int32_t>& w = FState->Wanted;
    if (std::find(w.begin(), w.end(), Frame) != w.end()) return;
    w.push_back(Frame);
    // Fast scrolling would pile up frames no longer in view, so the one asked for longest ago
    // gives way. It gets no OnFrame call and must be wanted again.
    if (int32_t(w.size()) > MaxWanted) w.erase(w.begin());
    FState->Wake.notify_all();
}

bool TFramePreviewLoader::Busy() const
{
    const std::lock_guard<std::mutex> g(FState->Lock);
    return !FState->Wanted.empty() || FState->Running;
}

} // namespace plakora

/*
 * Finds, decodes and caches small pictures for a list of tiles. Start answers what the cache holds
 * at once and queues one pool job for each remaining source; a job runs LoadTilePicture and posts
 * its result to Arrived on the object's own thread, which fills the cache and calls OnPicture.
 * FGeneration is the one value jobs share with the object: Cancel and Start raise it, and a job or
 * result carrying an older number is dropped. FPending, FStarted and FCache are touched only on
 * the object's thread, so they need no lock.
 */
#include "TilePictures.h"

#include "app/DocumentFile.h"

#include "engine/storage/sdStorage.h"
#include "platform/gfx/Bitmap32.h"
#include "platform/imageio/ImageIO.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <thread>

namespace plakora {

namespace {

// A thumbnail is a few kilobytes; a larger entry is no thumbnail of ours.
constexpr int64_t kMaxThumbEntry = int64_t(4) << 20;
// The cache holds this many bytes of decoded pictures.
constexpr int kCacheBytes = 32 << 20;

// Empty bytes stand for every failure here, and DecodeTilePicture turns them into a null image,
// which moves LoadTilePicture on to its next source.
QByteArray ReadPictureFile(const QString& Path)
{
    const QFileInfo info(Path);
    if (!info.isFile() || info.size() <= 0 || info.size() > MaxTilePictureFile) return {};
    QFile file(Path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    // The cap is given again because the file can grow between the size check and this read.
    return file.read(MaxTilePictureFile);
}

} // namespace

QByteArray ReadDocumentThumb(const QString& Document)
{
    if (!CheckDocumentPath(Document).isEmpty()) return {};
    try {
        // The container reads its index; only the one entry is read from the file.
        TsdStorage container;
        container.LoadFromFile(Document);
        const QString name = QString::fromLatin1(ThumbEntry);
        // The size is checked before the read, so an oversized entry is turned down without being
        // loaded.
        const int64_t size = container.StreamSize(name);
        if (size <= 0 || size > kMaxThumbEntry) return {};
        return container.StreamRead(name);
    } catch (const std::exception&) {
        return {};
    }
}

QImage DecodeTilePicture(const QByteArray& Bytes, QSize Box)
{
    if (Bytes.isEmpty() || Box.width() <= 0 || Box.height() <= 0) return {};
    try {
        const TImageInfo info = ReadImageInfo(Bytes, false);
        if (info.Width <= 0 || info.Height <= 0) return {};
        // The leading 1.0 keeps small pictures from being enlarged. A 4000x3000 picture in a
        // 174x115 box gets s = 0.0383, so w = 153 and h = 115; the max with 1 keeps a very long,
        // thin picture from rounding to no height or width.
        const double s =
            std::min({1.0, double(Box.width()) / info.Width, double(Box.height()) / info.Height});
        const int32_t w = std::max(1, int32_t(std::lround(info.Width * s)));
        const int32_t h = std::max(1, int32_t(std::lround(info.Height * s)));
        // The JPEG decoder's own scaling does most of it (a picture a little smaller than the
        // tile is drawn stretched); only what is still much larger is averaged down.
        TDecodeOptions options;
        options.Divisor = ChooseJpegDivisor(info, w * 9 / 10, h * 9 / 10);
        // The size after the divisor, rounded up. At 800x600 with divisor 4 it is 200x150 against
        // a wanted 153x115: 400 is not above 459 and 300 not above 345, so it stays. At 4000x3000
        // with divisor 8 it is 500x375, and the target size is set.
        const int64_t dw = (int64_t(info.Width) + options.Divisor - 1) / options.Divisor;
        const int64_t dh = (int64_t(info.Height) + options.Divisor - 1) / options.Divisor;
        if (dw * 2 > w * 3 || dh * 2 > h * 3) {
            options.TargetWidth = w;
            options.TargetHeight = h;
        }
        options.AllowQtFallback = false;
        TBitmap32 bitmap;
        DecodeImage(Bytes, bitmap, options);
        if (bitmap.Empty()) return {};
        // The copy owns its pixels, so the result does not depend on bitmap, which ends with this
        // function.
        return bitmap.ImageView().copy();
    } catch (const std::exception&) {
        return {};
    }
}

// Works on the calling thread and touches no shared state, so pool jobs and direct callers can
// both use it. A source that exists but does not decode counts as missing, and the next one is
// tried.
QImage LoadTilePicture(const TTileSource& Source, const QString& NoImage, QSize Box)
{
    QImage picture;
    if (!Source.Picture.isEmpty())
        picture = DecodeTilePicture(ReadPictureFile(Source.Picture), Box);
    if (picture.isNull() && !Source.Document.isEmpty())
        picture = DecodeTilePicture(ReadDocumentThumb(Source.Document), Box);
    if (picture.isNull() && !NoImage.isEmpty())
        picture = DecodeTilePicture(ReadPictureFile(NoImage), Box);
    return picture;
}

// ---- the loader ------------------------------------------------------------------------------

TTilePictures::TTilePictures(QObject* Parent)
    : QObject(Parent), FGeneration(std::make_shared<std::atomic<uint64_t>>(0))
{
    // hardware_concurrency may answer 0 when the count is unknown; the clamp makes that one
    // thread.
    FPool.setMaxThreadCount(int(std::clamp<unsigned>(std::thread::hardware_concurrency(), 1u, 4u)));
    FCache.setMaxCost(kCacheBytes);
}

// Jobs hold a plain pointer to this object, so the running ones must end before its members go.
TTilePictures::~TTilePictures()
{
    Cancel();
    FPool.waitForDone();
}

QString TTilePictures::CacheKey(const TTileSource& Source, QSize Box) const
{
    // Size and modification time are part of the key, so a changed file misses the cache and is
    // decoded again. A path that is no file gives an empty stamp, and a source without a stamp is
    // not cached.
    const auto stamp = [](const QString& Path) {
        const QFileInfo info(Path);
        return info.isFile() ? Path + u'|' + QString::number(info.size()) + u'|' +
                                   QString::number(info.lastModified().toMSecsSinceEpoch())
                             : QString();
    };
    QString key = stamp(Source.Picture);
    if (key.isEmpty()) key = stamp(Source.Document);
    if (key.isEmpty()) return {};
    return key + QStringLiteral("|%1x%2").arg(Box.width()).arg(Box.height());
}

void TTilePictures::Start(const std::vector<TTileSource>& Sources, const QString& NoImage,
                          QSize Box)
{
    Cancel();
    const uint64_t generation = ++*FGeneration;
    FStarted = generation;
    // Counted in full before the loop; hits lower it here, the rest in Arrived. With no sources,
    // or hits only, OnFinished is called before Start returns.
    FPending = int32_t(Sources.size());
    for (size_t i = 0; i < Sources.size(); ++i) {
        const QString key = CacheKey(Sources[i], Box);
        if (const QImage* cached = key.isEmpty() ? nullptr : FCache.object(key)) {
            --FPending;
            if (OnPicture) OnPicture(int32_t(i), *cached);
            continue;
        }
        const std::shared_ptr<std::atomic<uint64_t>> current = FGeneration;
        FPool.start([this, current, generation, index = int32_t(i), source = Sources[i], key,
                     NoImage, Box] {
            // Looked at before the decode to save the work, and after it to save the post. Arrived
            // checks once more, since a Cancel can come while the result waits in the event queue.
            if (*current != generation) return;
            const QImage picture = LoadTilePicture(source, NoImage, Box);
            if (*current != generation) return;
            QMetaObject::invokeMethod(
                this,
                [this, generation, index, key, picture] {
                    Arrived(generation, index, key, picture);
                },
                Qt::QueuedConnection);
        });
    }
    if (FPending == 0 && OnFinished) OnFinished();
}

void TTilePictures::Arrived(uint64_t Generation, int32_t Index, const QString& Key,
                            const QImage& Picture)
{
    if (Generation != FStarted || *FGeneration != Generation) return;
    // A null picture is not cached, so the next Start tries that source again. The cost is held to
    // the cache's limit because QCache deletes at once an object that costs more.
    if (!Key.isEmpty() && !Picture.isNull())
        FCache.insert(Key, new QImage(Picture),
                      int(std::min<qsizetype>(Picture.sizeInBytes(), kCacheBytes)));
    --FPending;
    if (OnPicture) OnPicture(Index, Picture);
    if (FPending == 0 && OnFinished) OnFinished();
}

// Jobs not yet begun leave the queue; a running one finishes its decode, but its result is
// dropped. OnFinished is not called for a cancelled start.
void TTilePictures::Cancel()
{
    ++*FGeneration;
    FPool.clear();
    FPending = 0;
}

// Must run on the object's thread, as the results arrive through its event loop. A Cancel or a
// newer Start met on the way also ends the wait with true.
bool TTilePictures::WaitForAll(int32_t TimeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    const uint64_t generation = FStarted;
    while (FPending > 0 && FStarted == generation) {
        const qint64 left = TimeoutMs - clock.elapsed();
        if (left <= 0) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents,
                                        int(std::min<qint64>(left, 20)));
    }
    return true;
}

void TTilePictures::ClearCache()
{
    FCache.clear();
}

} // namespace plakora

// The small pictures of the gallery's tiles and the start dialog's recent cards: a picture
// file beside the document when there is one, else the "thumb" entry of the document read
// through the container's index (the file is never copied whole), else the "no image"
// picture. Pictures are decoded at reduced size (the JPEG decoder's own scaling) on worker
// threads; results come back on the GUI thread, and a small cache keeps recent pictures so
// that a second listing decodes nothing.
#pragma once

#include <QCache>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <QThreadPool>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace plakora {

struct TTileSource
{
    // The tile's own picture file; empty when it has none.
    QString Picture;
    // The document whose "thumb" entry stands in for a missing picture; empty for none.
    QString Document;
};

// The largest picture file a tile reads.
inline constexpr int64_t MaxTilePictureFile = int64_t(32) << 20;

// The bytes of a document's "thumb" entry, read through its container's index; empty when
// the file is no container or has no such entry.
QByteArray ReadDocumentThumb(const QString& Document);
// The picture decoded to about the size of Box (its shape kept, never enlarged): the JPEG
// decoder's scaling to at least nine tenths of Box, then averaged down only when that is still
// more than half again as large. A null image for bytes that are no picture.
QImage DecodeTilePicture(const QByteArray& Bytes, QSize Box);
// The whole chain: the picture file, else the document's thumb, else the picture NoImage;
// a null image when none of them reads.
QImage LoadTilePicture(const TTileSource& Source, const QString& NoImage, QSize Box);

class TTilePictures : public QObject
{
public:
    explicit TTilePictures(QObject* Parent = nullptr);
    ~TTilePictures() override;

    // Starts loading the pictures of Sources (a new start drops what an earlier one still
    // had to do). Cached pictures are handed over at once, inside this call.
    void Start(const std::vector<TTileSource>& Sources, const QString& NoImage, QSize Box);
    void Cancel();
    // Pictures of the current start still on their way.
    int32_t Pending() const { return FPending; }
    // Runs the event loop until every picture of the current start arrived (tests, benchmarks);
    // false when that took longer than TimeoutMs.
    bool WaitForAll(int32_t TimeoutMs);
    // Forgets the cached pictures.
    void ClearCache();
    int32_t CachedCount() const { return int32_t(FCache.count()); }

    // Picture Index of the current start arrived (a null image when none read).
    std::function<void(int32_t Index, const QImage& Picture)> OnPicture;
    // Every picture of the current start arrived.
    std::function<void()> OnFinished;

    // Worker threads used (4 at most).
    int32_t ThreadCount() const { return FPool.maxThreadCount(); }

private:
    QString CacheKey(const TTileSource& Source, QSize Box) const;
    void Arrived(uint64_t Generation, int32_t Index, const QString& Key, const QImage& Picture);

    QThreadPool FPool;
    std::shared_ptr<std::atomic<uint64_t>> FGeneration;
    uint64_t FStarted = 0;
    int32_t FPending = 0;
    // Decoded pictures by file, date and size; the cost is their bytes.
    QCache<QString, QImage> FCache;
};

} // namespace plakora

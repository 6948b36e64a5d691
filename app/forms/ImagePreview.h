// The preview of the image dialogs: a picture file (a document's stored "thumb" picture, a
// metafile played at the preview's size) decoded reduced to a box with what the information
// strip shows, and the loader that does it on a worker thread. A newer request supersedes an
// older one: the older one stops at its next step and its result is never shown. Every decode
// keeps the image layer's pixel cap, so no file, however large it claims to be, takes more.
// The frames of a multi-frame file (GIF frames, TIFF pages) have a loader of their own that
// decodes only the frames asked for, one after another.
#pragma once

#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

namespace plakora {

// The largest file a preview reads.
inline constexpr int64_t MaxPreviewFileBytes = int64_t(256) << 20;

struct TImagePreview
{
    bool Ok = false;      // the picture's parameters are known
    QImage Picture;       // reduced to the box; null when it could not be decoded
    QString Error;        // why not, when it could not
    int32_t Width = 0;    // of the full picture
    int32_t Height = 0;
    int32_t Frames = 1;   // TIFF pages, GIF frames
    int32_t Samples = 3;  // colour samples and their bits
    int32_t BitsPerSample = 8;
    int32_t DpiX = 0;
    int32_t DpiY = 0;
    int64_t FileSize = 0;
    QString TypeName;     // "JPEG", "PNG", "TIFF", "GIF", "BMP", "Metafile", ...
    // The frames decode one by one (GIF frames, TIFF pages).
    bool FramesReadable = false;
    bool Bilevel() const { return Samples * BitsPerSample == 1; }
};

// Reads the file's parameters and, unless ParamsOnly, its picture reduced to fit Box. Cancel
// (when given) is looked at between the steps. ReadBuffer (when given) is the memory the file
// is read into, kept by the caller from one file to the next. Frame (from 0) picks the frame
// or page of a multi-frame file: its picture and, for a TIFF page, its own parameters are
// given (always decoded). Never raises.
TImagePreview LoadImagePreview(const QString& Path, QSize Box, bool ParamsOnly = false,
                               const std::atomic<bool>* Cancel = nullptr,
                               QByteArray* ReadBuffer = nullptr, int32_t Frame = 0);

// Runs LoadImagePreview on a worker thread of its own; results come back on the thread the
// loader lives on, only for the latest request.
class TImagePreviewLoader : public QObject
{
public:
    explicit TImagePreviewLoader(QObject* Parent = nullptr);
    ~TImagePreviewLoader() override;

    void Request(const QString& Path, QSize Box, bool ParamsOnly);
    // Drops the pending request; the running one's result is not delivered.
    void Cancel();
    bool Busy() const;
    std::function<void(const QString& Path, const TImagePreview& Result)> OnLoaded;

    struct TState;

private:
    std::shared_ptr<TState> FState;
};

// The frames of one file as pictures reduced to a box, decoded on a worker thread of its own
// through one frame reader, so frames asked for in increasing order cost one frame each. Only
// the latest MaxWanted frames asked for are kept (the ones in sight); the lowest is decoded
// first. Opening another file or closing drops what was asked and stops the frame being
// composed. Results come back on the loader's thread, only for the file open now.
class TFramePreviewLoader : public QObject
{
public:
    static constexpr int32_t MaxWanted = 16;
    explicit TFramePreviewLoader(QObject* Parent = nullptr);
    ~TFramePreviewLoader() override;

    void Open(const QString& Path, QSize Box);
    void Close();
    void Want(int32_t Frame);
    bool Busy() const;
    // Result holds the frame's picture and parameters (Frames is not set).
    std::function<void(const QString& Path, int32_t Frame, const TImagePreview& Result)> OnFrame;

    struct TState;

private:
    std::shared_ptr<TState> FState;
};

} // namespace plakora

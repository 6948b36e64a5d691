// The image open dialog's view of a multi-frame file: one thumbnail per frame (GIF frames,
// TIFF pages) in a list that loads a frame only when its thumbnail comes into sight, on the
// frame loader's worker thread; the thumbnails kept are bounded, so a file of thousands of
// frames costs what is shown. Playing shows the frames one after another, each filling the
// view.
#pragma once

#include "ImagePreview.h"

#include <QCache>
#include <QListView>

#include <functional>

class QTimer;

namespace plakora {

class TFrameThumbModel;

class TFrameThumbView : public QListView
{
public:
    static constexpr int ThumbWidth = 175;
    static constexpr int ThumbHeight = 189;
    static constexpr int Border = 4;
    // The size of the view, and the box the frames are decoded to (the view less its margins).
    static QSize ViewSize() { return {217, 233}; }
    static QSize FrameBox() { return ViewSize() - QSize(2 * Border, 2 * Border); }
    // The pause between two frames while playing.
    static constexpr int PlayInterval = 100;

    explicit TFrameThumbView(QWidget* Parent = nullptr);
    ~TFrameThumbView() override;

    // Shows Frames thumbnails of the file, the first one current.
    void Open(const QString& Path, int32_t Frames);
    // No frames; what is being loaded is dropped.
    void Clear();
    int32_t FrameCount() const { return FFrames; }
    const QString& FileName() const { return FPath; }
    // A frame's picture and parameters when it has been loaded (and is still kept), else null.
    const TImagePreview* Frame(int32_t Index) const;
    // Asks for a frame's picture (it arrives through OnFrameLoaded).
    void Want(int32_t Index);
    bool Loading() const { return FLoader->Busy(); }
    int32_t CachedFrames() const { return FCache.count(); }

    void SetPlaying(bool On);
    bool Playing() const { return FPlaying; }
    // The frame shown while playing.
    int32_t PlayingFrame() const { return FPlayFrame; }

    // The user chose a frame (also the first one when a file opens).
    std::function<void(int32_t Index)> OnFrameChosen;
    std::function<void(int32_t Index, const TImagePreview& Frame)> OnFrameLoaded;

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    void Loaded(const QString& Path, int32_t Index, const TImagePreview& Frame);
    void PlayStep();

    TFrameThumbModel* FModel = nullptr;
    TFramePreviewLoader* FLoader = nullptr;
    QTimer* FPlayTimer = nullptr;
    QString FPath;
    int32_t FFrames = 0;
    bool FPlaying = false;
    int32_t FPlayFrame = 0;
    // Costs are bytes of the pictures.
    QCache<int32_t, TImagePreview> FCache;
};

} // namespace plakora

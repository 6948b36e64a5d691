// Shared pieces of the readers and writers (not part of the public interface).
#pragma once

#include "ImageIO.h"

#include <QBuffer>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace plakora::imageio_detail {

inline int64_t EffectiveMaxPixels(const TDecodeOptions& o)
{
    if (o.MaxPixels < 1 || o.MaxPixels > DefaultMaxPixels) return DefaultMaxPixels;
    return o.MaxPixels;
}

[[noreturn]] inline void ThrowTooLarge(const char* format, int64_t w, int64_t h, int64_t limit)
{
    throw EImageIOError(ifTooLarge,
                        std::string(format) + ": image too large (" + std::to_string(w) + " x " +
                            std::to_string(h) + " pixels, limit " + std::to_string(limit) + ")",
                        w, h, limit);
}

// Refuses sizes of 0 or below and outputs above the cap, before any pixel memory is taken.
inline void CheckOutputSize(const char* format, int64_t w, int64_t h, const TDecodeOptions& o)
{
    if (w <= 0 || h <= 0)
        throw EImageIOError(std::string(format) + ": invalid image size " + std::to_string(w) +
                            " x " + std::to_string(h));
    if (w > INT32_MAX || h > INT32_MAX || w * h > EffectiveMaxPixels(o))
        ThrowTooLarge(format, w, h, EffectiveMaxPixels(o));
}

// The types that hold one picture only: any other frame index is refused.
inline void CheckSingleFrame(const char* format, const TDecodeOptions& o)
{
    if (o.FrameIndex != 0)
        throw EImageIOError(std::string(format) + ": frame " + std::to_string(o.FrameIndex) +
                            " does not exist (the file holds 1 frame)");
}

// The whole bitmap through a row writer into memory: the one encoder of each format serves both
// whole images and streamed files. The writer refuses an empty bitmap.
template <class TWriter, class... TArgs>
QByteArray EncodeThroughWriter(const TBitmap32& bitmap, TArgs&&... args)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    TWriter writer(buffer, bitmap.Width(), bitmap.Height(), std::forward<TArgs>(args)...);
    for (int32_t y = 0; y < bitmap.Height(); ++y)
        writer.WriteRow(bitmap.ScanLine(y));
    writer.Finish();
    return out;
}

inline void FillInfoOrientation(TImageInfo& info)
{
    if (info.Orientation < 1 || info.Orientation > 8) info.Orientation = 1;
    if (info.Orientation >= 5) {
        info.Width = info.StoredHeight;
        info.Height = info.StoredWidth;
    } else {
        info.Width = info.StoredWidth;
        info.Height = info.StoredHeight;
    }
}

// Out takes Src's size and pixel memory (moved, not copied); Out's drawing state (modes,
// resampler, events) stays. Src is left empty.
inline void TakePixels(TBitmap32& out, TBitmap32& src)
{
    out.TakePixels(src);
}

// Refuses an image whose decoded data (Needed units: bytes, or blocks for JPEG) cannot come
// from the PresentBytes of coded data the file holds at its coding's best ratio (MaxRatio
// units per byte): the file is too short for the size it declares. Runs before any pixel
// memory is taken. Width x Height is the size the file declares, for the refusal to name.
void CheckDataPresent(const char* format, uint64_t needed, uint64_t presentBytes, uint64_t maxRatio,
                      int64_t width, int64_t height);

// The reduced size the options ask for, in the stored orientation (Orientation 5-8 swaps it
// when the options turn the image upright); 0 x 0 when the options ask for none.
void StoredTargetSize(const TDecodeOptions& options, int orientation, int64_t& width,
                      int64_t& height);

// The orientation a decode gives its output: the recorded one turned by the options'
// quarter turns, 1 when the options keep the stored orientation.
int DecodeOrientation(const TDecodeOptions& options, int recorded);
// The options' part of the picture in the stored image of StoredW x StoredH (recorded
// orientation Recorded), clipped to it; an empty result is an EImageIOError.
TRect StoredRegion(const char* format, const TDecodeOptions& options, int recorded, int64_t storedW,
                   int64_t storedH);

// The output of one decode. Rows of the stored image (StoredW x StoredH pixels, in the stored
// orientation) arrive one at a time, top first or bottom first, and become the output bitmap:
// the image itself, or the image averaged down to the reduced size of the options (each output
// pixel the alpha-weighted mean of the area it covers; beyond a reduction by 64, of 32 to 64
// evenly spread rows and columns of it), so a reduced decode never holds the image at full
// size. With a part of the picture asked for, only its rows and columns count and the output
// is the part (reduced when the options ask). The orientation, turned as the options ask, is
// applied to the output at the end.
class TRowSink
{
public:
    // Checks the sizes (the stored image and the output against the caps) and takes the output
    // memory. Orientation is the recorded one (1-8); it also decides which way the target
    // size is meant.
    // A decoder that writes every pixel of every row it takes through Row() (and never calls
    // EmptyRow or OutputRow) passes Overwrite: the output is then not cleared first.
    enum class TStart
    {
        Transparent,
        Overwrite
    };
    TRowSink(const char* format, int64_t storedW, int64_t storedH, const TDecodeOptions& options,
             int orientation, bool bottomUp = false, TStart start = TStart::Transparent);
    ~TRowSink();
    TRowSink(const TRowSink&) = delete;
    TRowSink& operator=(const TRowSink&) = delete;

    bool Reduced() const { return FReduced; }
    int32_t StoredWidth() const { return FStoredW; }
    int32_t StoredHeight() const { return FStoredH; }
    // The output size in the stored orientation.
    int32_t OutputWidth() const { return FOut.Width(); }
    int32_t OutputHeight() const { return FOut.Height(); }
    // Where the next row goes (StoredWidth pixels); without reduction the output row itself.
    TColor32* Row();
    // Whether the pixels of the next row count: a large reduction samples rows and columns, and
    // a decoder may leave a row it is not asked for unconverted (it still calls RowDone).
    bool RowWanted() const;
    // The row Row() gave is complete.
    void RowDone();
    // The next row has every pixel 0 (transparent black); Row() is not needed for it.
    void EmptyRow();
    int32_t RowsDone() const { return FRows; }
    // For decoders that fill the image in another order than row by row (interlacing): output
    // row Y when the output is not reduced; AllRowsDone then marks the image complete.
    TColor32* OutputRow(int32_t y);
    void AllRowsDone();
    // All rows arrived: the output, upright when the options ask for it, moves into Out.
    void Finish(TBitmap32& out);
    // The same, and Info's Area is the part of the picture the output covers.
    void Finish(TBitmap32& out, TImageInfo& info);
    // The part of the upright (and turned) picture the output covers.
    TPictureArea Area() const;

private:
    struct TReducer;
    void AddSampled(const TColor32* row);
    // The index of the next row among the rows of the part in their arrival order; -1 for a
    // row outside it.
    int32_t RegionRow() const;
    std::string FFormat;
    int32_t FStoredW = 0, FStoredH = 0;
    int32_t FRows = 0;
    int FOrientation = 1;
    bool FApplyOrientation = true;
    bool FBottomUp = false;
    bool FReduced = false;
    TBitmap32 FOut;
    std::vector<TColor32> FScratch;
    // The stored rows and columns the output is made of: the options' part or all of them.
    TRect FRegion;
    int32_t FStepX = 1, FStepY = 1; // sampling of a large reduction
    std::vector<TColor32> FSamples; // the sampled columns of a row
    std::unique_ptr<TReducer> FReducer;
};

// Header-only readers used by ReadImageInfo.
TImageInfo JpegInfo(const uint8_t* data, size_t size);
TImageInfo PngInfo(const uint8_t* data, size_t size);
TImageInfo TiffInfo(const uint8_t* data, size_t size, int32_t page = 0);
TImageInfo GifInfo(const uint8_t* data, size_t size);
// The frames or pages up to MaxCount; a damaged later part ends the count there.
int32_t TiffPageCount(const uint8_t* data, size_t size, int32_t maxCount);
int32_t GifFrameCount(const uint8_t* data, size_t size, int32_t maxCount);
TImageInfo BmpInfo(const uint8_t* data, size_t size);

// The frames of a GIF drawn one after another on a canvas covering the frames' area of the
// logical screen: each frame's disposal method (none, restore to the background, which is
// transparent, or restore to what was there before) is applied before the next is drawn, and a
// frame's transparent index leaves the canvas as it is. The canvas is kept between calls.
class TGifComposer
{
public:
    // Walks the file's records (nothing decoded) for the frame count and area.
    TGifComposer(const uint8_t* data, size_t size);
    ~TGifComposer();
    TGifComposer(const TGifComposer&) = delete;
    TGifComposer& operator=(const TGifComposer&) = delete;
    int32_t FrameCount() const;
    // The canvas at frame Index on the whole logical screen, reduced as the options ask.
    void Decode(int32_t index, TBitmap32& out, const TDecodeOptions& options, TImageInfo* info);

private:
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
};

} // namespace plakora::imageio_detail

// Shared pieces of the readers and writers (not part of the public interface).
#pragma once

#include "ImageIO.h"

#include <QBuffer>

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

namespace plakora::imageio_detail {

inline int64_t EffectiveMaxPixels(const TDecodeOptions& o)
{
    if (o.MaxPixels < 1 || o.MaxPixels > DefaultMaxPixels) return DefaultMaxPixels;
    return o.MaxPixels;
}

// Refuses sizes of 0 or below and outputs above the cap, before any pixel memory is taken.
inline void CheckOutputSize(const char* format, int64_t w, int64_t h, const TDecodeOptions& o)
{
    if (w <= 0 || h <= 0)
        throw EImageIOError(std::string(format) + ": invalid image size " + std::to_string(w) +
                            " x " + std::to_string(h));
    if (w > INT32_MAX || h > INT32_MAX || w * h > EffectiveMaxPixels(o))
        throw EImageIOError(std::string(format) + ": image too large (" + std::to_string(w) +
                            " x " + std::to_string(h) + " pixels, limit " +
                            std::to_string(EffectiveMaxPixels(o)) + ")");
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

// Out takes Src's size and pixels; Out's drawing state (modes, resampler, events) stays.
inline void TakePixels(TBitmap32& out, const TBitmap32& src)
{
    out.SetSize(src.Width(), src.Height());
    if (!src.Empty())
        std::memcpy(out.Bits(), src.Bits(), size_t(src.Width()) * size_t(src.Height()) * 4);
}

// Header-only readers used by ReadImageInfo.
TImageInfo JpegInfo(const uint8_t* data, size_t size);
TImageInfo PngInfo(const uint8_t* data, size_t size);
TImageInfo TiffInfo(const uint8_t* data, size_t size);
TImageInfo GifInfo(const uint8_t* data, size_t size);
TImageInfo BmpInfo(const uint8_t* data, size_t size);

} // namespace plakora::imageio_detail

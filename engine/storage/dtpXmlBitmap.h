// Bitmaps inside XML elements.
//
// An element Name under the owner's node holds "SourceSize" (bytes before packing),
// "CompressedSize" (packed bytes) and "Buffer" (the packed bytes in base64, 76-character
// lines). The packed bytes are PackBytes(SplitPlanes(BMP file bytes)): element size 3 for
// class-library bitmaps (written and read here as QImage), element size 4 for the legacy
// 32-bit form read by ReadXmlBitmap32.
//
// Damage: the readers never throw for bad element
// content. A "Buffer" that is not base64 or whose length differs from "CompressedSize",
// packed data that does not unpack to exactly "SourceSize" bytes, a "SourceSize" above
// MaxXmlBitmapSourceSize, or BMP bytes the BMP reader refuses give xbDamaged (with the reason
// in *Error) and leave the caller's stream or bitmap as it was, so the owner's other elements
// still load. The writers take const input and never pack the caller's stream in place.
#pragma once

#include "platform/gfx/Bitmap32.h"
#include "platform/xml/XmlDocument.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <cstdint>
#include <string_view>

namespace plakora {

enum TXmlBitmapStatus : uint8_t
{
    xbNone = 0,    // no element, a zero size or no "Buffer": nothing there
    xbLoaded = 1,  // bytes or bitmap read
    xbDamaged = 2  // an element that cannot be read (see above)
};

// The largest "SourceSize" a reader accepts (64 MiB: these are small setting bitmaps).
constexpr int64_t MaxXmlBitmapSourceSize = int64_t(64) << 20;

// Nothing without a node, a name or bytes. Otherwise a new child Name gets the three elements.
void WriteXmlStream(TXmlNode* node, std::string_view name, const QByteArray& bytes);
// The bytes of the first child named Name (case-insensitive). Out is replaced only on
// xbLoaded; it is emptied on xbNone.
TXmlBitmapStatus ReadXmlStream(const TXmlNode* node, std::string_view name, QByteArray& out,
                               QString* error = nullptr);

// The image saved as a BMP file in its own pixel format (24 bits for images without an alpha
// channel, 32 bits with alpha), split with element size 3. Nothing for a null image.
void WriteXmlBitmap(TXmlNode* node, std::string_view name, const QImage& bitmap);
// Reads the bytes, merges them with element size 3 and loads the BMP into Bitmap (Format_RGB32
// for BMP files without alpha, Format_ARGB32 for 32-bit ones). Bitmap is left as it was
// unless xbLoaded.
TXmlBitmapStatus ReadXmlBitmap(const TXmlNode* node, std::string_view name, QImage& bitmap,
                               QString* error = nullptr);
// The same with element size 4 into a TBitmap32 (the BMP reader of platform/imageio).
TXmlBitmapStatus ReadXmlBitmap32(const TXmlNode* node, std::string_view name, TBitmap32& bitmap,
                                 QString* error = nullptr);

// The BMP file bytes of a QImage as WriteXmlBitmap writes them (24 or 32 bits).
QByteArray QImageToBmpBytes(const QImage& image);

} // namespace plakora

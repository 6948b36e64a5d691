/*
 * Stores byte streams and bitmaps as packed base64 text in XML elements and reads them back.
 * Writing turns an image into BMP bytes, splits them into planes, then packs them; reading undoes
 * these steps in reverse order. The bitmap functions all go through WriteXmlStream and
 * ReadXmlStream, so the size checks sit in one place. The element size is not stored, so reader
 * and writer must agree on it.
 */
#include "engine/storage/dtpXmlBitmap.h"

#include "engine/storage/dtpCodec.h"

#include "platform/imageio/ImageIO.h"

#include <cstring>

namespace plakora {

namespace {

// Returns the status so that a caller can set the reason and leave in one statement; a null error
// drops the text.
TXmlBitmapStatus Fail(QString* error, const QString& why)
{
    if (error) *error = why;
    return xbDamaged;
}

// The bytes merged from planes of ElementSize, or xbNone/xbDamaged.
TXmlBitmapStatus ReadMerged(const TXmlNode* node, std::string_view name, int32_t elementSize,
                            QByteArray& bytes, QString* error)
{
    const TXmlBitmapStatus st = ReadXmlStream(node, name, bytes, error);
    if (st != xbLoaded) return st;
    // Merges within the one array. A failure may leave it half changed, which is harmless because
    // both callers pass a local array.
    if (MergePlanes(reinterpret_cast<const uint8_t*>(bytes.constData()),
                    reinterpret_cast<uint8_t*>(bytes.data()), bytes.size(), elementSize) != 0)
        return Fail(error, "cannot merge the planes");
    return xbLoaded;
}

} // namespace

void WriteXmlStream(TXmlNode* node, std::string_view name, const QByteArray& bytes)
{
    if (!node || name.empty() || bytes.isEmpty()) return;
    const QByteArray packed = PackBytes(bytes);
    // Writing the same name twice adds a second element, while ReadXmlStream returns the first.
    TXmlNode* element = node->NodeNew(name);
    element->NodeNew("SourceSize")->SetValueAsInteger(bytes.size());
    element->NodeNew("CompressedSize")->SetValueAsInteger(packed.size());
    element->NodeNew("Buffer")->SetValueAsBinary(packed, kXmlBase64LineLength);
}

TXmlBitmapStatus ReadXmlStream(const TXmlNode* node, std::string_view name, QByteArray& out,
                               QString* error)
{
    if (!node || name.empty()) return xbNone;
    const TXmlNode* element = node->NodeByNameNoCase(name);
    if (!element) {
        out.clear();
        return xbNone;
    }
    const int64_t compressedSize = element->ReadInt64("CompressedSize", 0);
    const int64_t sourceSize = element->ReadInt64("SourceSize", 0);
    const TXmlNode* buffer = element->NodeByName("Buffer");
    // A missing size reads as 0, so an incomplete element counts as absent, not as damaged.
    if (compressedSize <= 0 || sourceSize <= 0 || !buffer) {
        out.clear();
        return xbNone;
    }
    // Checked before any decoding, so an oversized claim costs no work: 67108864 bytes pass,
    // 67108865 are refused.
    if (sourceSize > MaxXmlBitmapSourceSize)
        return Fail(error, QString("SourceSize %1 is too large").arg(sourceSize));
    const std::optional<QByteArray> packed = buffer->ValueAsBinary();
    if (!packed) return Fail(error, "Buffer is not valid base64");
    if (packed->size() != compressedSize)
        return Fail(error, QString("Buffer holds %1 bytes, CompressedSize says %2")
                               .arg(packed->size())
                               .arg(compressedSize));
    try {
        // The assignment happens only after unpacking succeeds, so a throw leaves out untouched.
        out = UnpackBytes(*packed, sourceSize);
    } catch (const ECodecError& e) {
        return Fail(error, e.Message());
    }
    return xbLoaded;
}

QByteArray QImageToBmpBytes(const QImage& image)
{
    if (image.isNull()) return QByteArray();
    // Asked of the source image, because the 32-bit copy below no longer tells whether there was
    // alpha.
    const bool alpha = image.hasAlphaChannel();
    TBitmap32 b;
    b.AssignFromImage(image);
    return EncodeBmp(b, alpha ? 32 : 24);
}

void WriteXmlBitmap(TXmlNode* node, std::string_view name, const QImage& bitmap)
{
    if (!node || name.empty() || bitmap.isNull()) return;
    QByteArray bytes = QImageToBmpBytes(bitmap);
    if (bytes.isEmpty()) return;
    // The element size stays 3 even for a 32-bit BMP, since ReadXmlBitmap always merges by 3.
    SplitPlanes(reinterpret_cast<const uint8_t*>(bytes.constData()),
                reinterpret_cast<uint8_t*>(bytes.data()), bytes.size(), 3);
    WriteXmlStream(node, name, bytes);
}

TXmlBitmapStatus ReadXmlBitmap(const TXmlNode* node, std::string_view name, QImage& bitmap,
                               QString* error)
{
    if (!node || name.empty()) return xbNone;
    QByteArray bytes;
    const TXmlBitmapStatus st = ReadMerged(node, name, 3, bytes, error);
    if (st != xbLoaded) return st;
    try {
        TBitmap32 b;
        TImageInfo info;
        DecodeBmp(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()), b,
                  TDecodeOptions{}, &info);
        QImage image(b.Width(), b.Height(),
                     info.BitsPerPixel == 32 ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        if (image.isNull()) return Fail(error, "cannot allocate the image");
        for (int32_t y = 0; y < b.Height(); ++y) {
            auto* dst = reinterpret_cast<TColor32*>(image.scanLine(y));
            const TColor32* src = b.ScanLine(y);
            // A 24-bit file has no alpha, so it is forced to opaque: 0x00112233 becomes
            // 0xFF112233.
            for (int32_t x = 0; x < b.Width(); ++x)
                dst[x] = info.BitsPerPixel == 32 ? src[x] : (src[x] | 0xFF000000u);
        }
        // Assigned last, so that every earlier failure keeps the caller's image.
        bitmap = image;
    } catch (const std::exception& e) {
        return Fail(error, QString::fromUtf8(e.what()));
    }
    return xbLoaded;
}

// Decodes straight into the caller's bitmap and fills in no alpha. It merges by 4, so it does not
// suit elements from WriteXmlBitmap, which splits by 3.
TXmlBitmapStatus ReadXmlBitmap32(const TXmlNode* node, std::string_view name, TBitmap32& bitmap,
                                 QString* error)
{
    if (!node || name.empty()) return xbNone;
    QByteArray bytes;
    const TXmlBitmapStatus st = ReadMerged(node, name, 4, bytes, error);
    if (st != xbLoaded) return st;
    try {
        DecodeBmp(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()),
                  bitmap, TDecodeOptions{});
        bitmap.Changed();
    } catch (const std::exception& e) {
        return Fail(error, QString::fromUtf8(e.what()));
    }
    return xbLoaded;
}

} // namespace plakora

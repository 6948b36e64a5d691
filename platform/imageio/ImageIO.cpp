/*
 * Picks the codec for an image held in memory and carries the parts that are not tied to one
 * format. The leading bytes of the data choose among the JPEG, PNG, TIFF, GIF and BMP readers;
 * content with no known signature goes to Qt's reader if the caller allows it, and is refused
 * otherwise. Frame access runs through the same dispatch, except that later GIF frames share one
 * composer kept between calls. The rest turns pixels upright, reads and writes small Exif blocks,
 * and holds the call-order rules of the row writers, whose subclasses supply only the coding
 * steps. Failures leave as EImageIOError, except in the frame count, which turns them into 0.
 */
#include "ImageIOInternal.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace plakora {

using namespace imageio_detail;

// The result is a string literal, so callers neither free it nor need to copy it. A value outside
// the enum also falls to "Unknown".
const char* ImageFileTypeName(TImageFileType type)
{
    switch (type) {
    case TImageFileType::Jpeg: return "JPEG";
    case TImageFileType::Png: return "PNG";
    case TImageFileType::Tiff: return "TIFF";
    case TImageFileType::Gif: return "GIF";
    case TImageFileType::Bmp: return "BMP";
    case TImageFileType::Other: return "Other";
    default: return "Unknown";
    }
}

const char* ImageFileTypeExtension(TImageFileType type)
{
    switch (type) {
    case TImageFileType::Jpeg: return ".jpg";
    case TImageFileType::Png: return ".png";
    case TImageFileType::Tiff: return ".tif";
    case TImageFileType::Gif: return ".gif";
    case TImageFileType::Bmp: return ".bmp";
    // Other and Unknown give an empty string, not null, so the result can be appended to a name
    // without a check.
    default: return "";
    }
}

// Compares the whole lower-cased text, so the dot must already be gone: "JPG" gives Jpeg, ".jpg"
// gives Unknown.
TImageFileType ImageFileTypeOfExtension(const QString& Extension)
{
    const QString ext = Extension.toLower();
    if (ext == QLatin1String("png")) return TImageFileType::Png;
    if (ext == QLatin1String("jpg") || ext == QLatin1String("jpeg")) return TImageFileType::Jpeg;
    if (ext == QLatin1String("tif") || ext == QLatin1String("tiff")) return TImageFileType::Tiff;
    if (ext == QLatin1String("gif")) return TImageFileType::Gif;
    if (ext == QLatin1String("bmp")) return TImageFileType::Bmp;
    return TImageFileType::Unknown;
}

// Must name the same types as the cases of EncodeImage, which throws for the others.
bool CanWriteImageType(TImageFileType type)
{
    return type == TImageFileType::Jpeg || type == TImageFileType::Png ||
           type == TImageFileType::Tiff || type == TImageFileType::Bmp;
}

// Each test checks the length before it touches the bytes, so short or empty data falls through to
// Unknown. Only the signature is looked at: a match does not mean that the rest of the file is
// sound.
TImageFileType SniffImageType(const uint8_t* d, size_t n)
{
    if (!d) return TImageFileType::Unknown;
    if (n >= 3 && d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF) return TImageFileType::Jpeg;
    if (n >= 8 && std::memcmp(d, "\x89PNG\r\n\x1a\n", 8) == 0) return TImageFileType::Png;
    // The byte-order mark decides where the version number's low byte lies: "II" has 42 at offset
    // 2, "MM" has it at offset 3. 42 is classic TIFF and 43 is BigTIFF.
    if (n >= 4 && ((d[0] == 'I' && d[1] == 'I' && (d[2] == 42 || d[2] == 43) && d[3] == 0) ||
                   (d[0] == 'M' && d[1] == 'M' && d[2] == 0 && (d[3] == 42 || d[3] == 43))))
        return TImageFileType::Tiff;
    if (n >= 6 && (std::memcmp(d, "GIF87a", 6) == 0 || std::memcmp(d, "GIF89a", 6) == 0))
        return TImageFileType::Gif;
    // The weakest signature, two letters only, so it is tried after the longer ones.
    if (n >= 2 && d[0] == 'B' && d[1] == 'M') return TImageFileType::Bmp;
    return TImageFileType::Unknown;
}

namespace {

// Qt's reader over the bytes (no copy); the format is found by content.
struct QtReader
{
    // Borrows the caller's memory, which must outlive this object. The order of the three members
    // matters: they are destroyed in reverse, so the reader goes before the buffer it reads from,
    // and the buffer before the bytes.
    QByteArray bytes;
    QBuffer buffer;
    QImageReader reader;
    QtReader(const uint8_t* data, size_t size)
        : bytes(QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size)))
    {
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        reader.setDevice(&buffer);
        reader.setDecideFormatFromContent(true);
        // Pixels must come as stored, because QtInfo leaves the orientation at its default of 1.
        reader.setAutoTransform(false);
    }
};

// Describes the image from its header without decoding pixels. It also acts as the gate of the
// fallback: both ReadImageInfo and DecodeQt pass through it, so a format refused here can be
// neither described nor decoded through Qt.
TImageInfo QtInfo(QtReader& r)
{
    if (!r.reader.canRead() || r.reader.format().isEmpty())
        throw EImageIOError("unknown image format");
    const QByteArray fmt = r.reader.format().toLower();
    // Our own readers cover these; Qt's would bypass the checks above.
    if (fmt == "jpeg" || fmt == "jpg" || fmt == "png" || fmt == "gif" || fmt == "bmp" ||
        fmt == "tif" || fmt == "tiff" || fmt == "svg" || fmt == "svgz")
        throw EImageIOError("unknown image format");
    TImageInfo info;
    info.Type = TImageFileType::Other;
    // Qt gives an invalid size, -1 x -1, when the format cannot tell it before decoding; DecodeQt
    // allows for that.
    const QSize s = r.reader.size();
    info.StoredWidth = s.width();
    info.StoredHeight = s.height();
    // Fixed values that match the ARGB32 pixels DecodeQt produces, not what the file stores.
    info.BitsPerPixel = 32;
    info.HasAlpha = true;
    FillInfoOrientation(info);
    return info;
}

// The formats Qt reads for us code at most this many pixels per byte of the file (run-length
// TGA, for one); more than that is a header that lies about the size.
constexpr int64_t kQtPixelsPerByte = 256;

// Lets Qt decode the full image, then feeds it row by row to the sink, which applies the caller's
// options. Size checks stand on both sides of the read. The caller's bitmap is handed over only in
// the sink's Finish and infoOut is set after it, so an earlier failure touches neither.
void DecodeQt(const uint8_t* data, size_t size, TBitmap32& out, const TDecodeOptions& options,
              TImageInfo* infoOut)
{
    QtReader r(data, size);
    TImageInfo info = QtInfo(r);
    const std::string format = r.reader.format().toUpper().toStdString();
    CheckSingleFrame(format.c_str(), options);
    // Qt decodes the whole image: the cap is the smaller of the output cap and what the file
    // can hold.
    TDecodeOptions whole;
    // A 1000-byte file may hold 1000 * 256 = 256000 pixels. The floor of 65536 pixels keeps very
    // small files usable: 100 bytes would otherwise allow only 25600.
    whole.MaxPixels = std::min<int64_t>(
        EffectiveMaxPixels(options), std::max<int64_t>(int64_t(size) * kQtPixelsPerByte, 1 << 16));
    // Refuses an oversized header before Qt allocates anything. An unknown size skips this test
    // and is caught by the one after the read.
    if (info.StoredWidth > 0 || info.StoredHeight > 0)
        CheckOutputSize(format.c_str(), info.StoredWidth, info.StoredHeight, whole);
    // The cap in megabytes at 4 bytes a pixel: 2^28 pixels give 1024 + 1 = 1025. The added 1
    // rounds up and keeps small caps from becoming 0, which Qt takes as no limit at all: 65536
    // pixels are 262144 bytes, which shift down to 0.
    const int64_t limitMb = (EffectiveMaxPixels(whole) * 4 >> 20) + 1;
    r.reader.setAllocationLimit(int(std::min<int64_t>(limitMb, INT32_MAX)));
    QImage image;
    if (!r.reader.read(&image) || image.isNull())
        throw EImageIOError(format + ": " + r.reader.errorString().toStdString());
    // Checked again on the real image, since the header may have given no size or a different one.
    CheckOutputSize(format.c_str(), image.width(), image.height(), whole);
    // Straight alpha in 32-bit pixels, the layout of TBitmap32, so that the rows below can be
    // copied as bytes.
    image = image.convertToFormat(QImage::Format_ARGB32);
    info.StoredWidth = image.width();
    info.StoredHeight = image.height();
    // Repeated because the stored size was just replaced by the decoded one.
    FillInfoOrientation(info);
    TRowSink sink(format.c_str(), image.width(), image.height(), options, 1);
    for (int y = 0; y < image.height(); ++y) {
        std::memcpy(sink.Row(), image.constScanLine(y), size_t(image.width()) * 4);
        sink.RowDone();
    }
    // Frees Qt's full-size pixels before the sink finishes, as the rows have all been handed over.
    image = QImage();
    sink.Finish(out, info);
    if (infoOut) *infoOut = info;
}

} // namespace

// Null data or a size of 0 sniffs as Unknown and also skips the fallback, so it ends in the same
// error as unrecognised content.
TImageInfo ReadImageInfo(const uint8_t* data, size_t size, bool allowQtFallback)
{
    switch (SniffImageType(data, size)) {
    case TImageFileType::Jpeg: return JpegInfo(data, size);
    case TImageFileType::Png: return PngInfo(data, size);
    case TImageFileType::Tiff: return TiffInfo(data, size);
    case TImageFileType::Gif: return GifInfo(data, size);
    case TImageFileType::Bmp: return BmpInfo(data, size);
    default: break;
    }
    if (allowQtFallback && data && size > 0) {
        QtReader r(data, size);
        return QtInfo(r);
    }
    throw EImageIOError("unknown image format");
}

int32_t CountImageFrames(const uint8_t* data, size_t size, int32_t maxCount)
{
    // A limit of 0 or below becomes 1, and one above MaxCountedFrames is cut to it.
    maxCount = std::clamp(maxCount, 1, MaxCountedFrames);
    try {
        switch (SniffImageType(data, size)) {
        case TImageFileType::Tiff: return TiffPageCount(data, size, maxCount);
        case TImageFileType::Gif: return GifFrameCount(data, size, maxCount);
        // The signature alone decides; Qt's reader is not asked here.
        case TImageFileType::Unknown: return 0;
        default: return 1;
        }
    } catch (const std::exception&) {
        // EImageIOError derives from std::exception, so a reader's refusal becomes a count of 0
        // instead of reaching the caller.
        return 0;
    }
}

// Chooses the reader by signature and passes the options on unchanged, FrameIndex included, so
// each reader has to judge for itself whether it holds that frame.
void DecodeImage(const uint8_t* data, size_t size, TBitmap32& out, const TDecodeOptions& options,
                 TImageInfo* info)
{
    switch (SniffImageType(data, size)) {
    case TImageFileType::Jpeg: return DecodeJpeg(data, size, out, options, info);
    case TImageFileType::Png: return DecodePng(data, size, out, options, info);
    case TImageFileType::Tiff: return DecodeTiff(data, size, out, options, info);
    case TImageFileType::Gif: return DecodeGif(data, size, out, options, info);
    case TImageFileType::Bmp: return DecodeBmp(data, size, out, options, info);
    default: break;
    }
    if (options.AllowQtFallback && data && size > 0)
        return DecodeQt(data, size, out, options, info);
    throw EImageIOError("unknown image format");
}

// ---- frames one after another ---------------------------------------------------------------

struct TImageFrameReader::TImpl
{
    // The caller's bytes, not owned and not copied; they are read again on each call.
    const uint8_t* Data = nullptr;
    size_t Size = 0;
    std::unique_ptr<TGifComposer> Gif; // made at the first frame after the first
};

TImageFrameReader::TImageFrameReader(const uint8_t* data, size_t size)
    : FImpl(std::make_unique<TImpl>())
{
    FImpl->Data = data;
    FImpl->Size = size;
}

// Defined here, where TImpl is complete: the unique_ptr in the header could not delete an
// incomplete type.
TImageFrameReader::~TImageFrameReader() = default;

// The index argument replaces whatever FrameIndex the caller's options hold. Only GIF frames other
// than 0 use the stored composer; a TIFF page or a single-image file goes through DecodeImage anew
// each time.
void TImageFrameReader::Decode(int32_t index, TBitmap32& out, const TDecodeOptions& options,
                               TImageInfo* info)
{
    TDecodeOptions o = options;
    o.FrameIndex = index;
    // The first frame of a GIF needs no canvas: it is read straight into the output.
    if (index == 0 || SniffImageType(FImpl->Data, FImpl->Size) != TImageFileType::Gif)
        return DecodeImage(FImpl->Data, FImpl->Size, out, o, info);
    if (!FImpl->Gif) FImpl->Gif = std::make_unique<TGifComposer>(FImpl->Data, FImpl->Size);
    FImpl->Gif->Decode(index, out, o, info);
}

// Checks that the frame exists, then returns the header. A TIFF has one header per page, so it
// returns at once with the page's own; the other types share one header for the whole file, read
// at the end.
TImageInfo TImageFrameReader::Info(int32_t index)
{
    switch (SniffImageType(FImpl->Data, FImpl->Size)) {
    case TImageFileType::Tiff: return TiffInfo(FImpl->Data, FImpl->Size, index);
    case TImageFileType::Gif:
        // Frame 0 needs no count, which spares building the composer just to read the header.
        if (index == 0) break;
        if (!FImpl->Gif) FImpl->Gif = std::make_unique<TGifComposer>(FImpl->Data, FImpl->Size);
        if (index < 0 || index >= FImpl->Gif->FrameCount())
            throw EImageIOError("GIF: frame " + std::to_string(index) +
                                " does not exist (the file holds " +
                                std::to_string(FImpl->Gif->FrameCount()) + " frames)");
        break;
    default:
        if (index != 0)
            throw EImageIOError(std::string(ImageFileTypeName(SniffImageType(
                                    FImpl->Data, FImpl->Size))) +
                                ": frame " + std::to_string(index) +
                                " does not exist (the file holds 1 frame)");
        break;
    }
    return ReadImageInfo(FImpl->Data, FImpl->Size);
}

// Only the JPEG quality can be set here; the other writers run with their default options, and BMP
// with 32 bits per pixel.
QByteArray EncodeImage(const TBitmap32& bitmap, TImageFileType type, int jpegQuality)
{
    switch (type) {
    case TImageFileType::Jpeg: {
        TJpegWriteOptions o;
        o.Quality = jpegQuality;
        return EncodeJpeg(bitmap, o);
    }
    case TImageFileType::Png: return EncodePng(bitmap);
    case TImageFileType::Tiff: return EncodeTiff(bitmap);
    case TImageFileType::Bmp: return EncodeBmp(bitmap, 32);
    default:
        throw EImageIOError(std::string("no writer for ") + ImageFileTypeName(type) + " images");
    }
}

// Orientations 2 to 4 keep the size and work in place. Orientations 5 to 8 swap width and height,
// so they fill a second bitmap of H x W by asking, for each upright pixel, which stored pixel
// belongs there. Orientation 1, values out of range and an empty bitmap change nothing.
void ApplyOrientation(TBitmap32& b, int orientation)
{
    if (orientation < 2 || orientation > 8 || b.Empty()) return;
    const int32_t W = b.Width(), H = b.Height();
    switch (orientation) {
    case 2: b.Mirror(); return;
    // Mirroring and flipping together make a half turn.
    case 3:
        b.Mirror();
        b.Flip();
        return;
    case 4: b.Flip(); return;
    default: break;
    }
    TBitmap32 t(H, W);
    for (int32_t dy = 0; dy < W; ++dy) {
        TColor32* dst = t.ScanLine(dy);
        for (int32_t dx = 0; dx < H; ++dx) {
            int32_t sx = 0, sy = 0;
            switch (orientation) {
            case 5: sx = dy; sy = dx; break;                 // transpose
            // With a stored image of W = 3 and H = 2, the upright one is 2 wide and 3 high: its
            // pixel (0, 0) comes from stored (0, 1), the bottom left, and its last pixel (1, 2)
            // from stored (2, 0), the top right.
            case 6: sx = dy; sy = H - 1 - dx; break;         // turn 90 degrees clockwise
            case 7: sx = W - 1 - dy; sy = H - 1 - dx; break; // transverse
            case 8: sx = W - 1 - dy; sy = dx; break;         // turn 90 degrees anticlockwise
            }
            dst[dx] = b.Pixel(sx, sy);
        }
    }
    TakePixels(b, t);
}

// Looks through the first directory only and stops at the first orientation entry. Damage, a wrong
// type or a value outside 1 to 8 gives 1, meaning no turn, so callers need no error path.
int ParseExifOrientation(const uint8_t* t, size_t n)
{
    if (!t || n < 8) return 1;
    bool le;
    if (t[0] == 'I' && t[1] == 'I') le = true;
    else if (t[0] == 'M' && t[1] == 'M') le = false;
    else return 1;
    // Neither lambda checks bounds; each use below must first make sure that its bytes lie within
    // n.
    auto u16 = [&](size_t p) -> uint32_t {
        return le ? uint32_t(t[p] | (t[p + 1] << 8)) : uint32_t((t[p] << 8) | t[p + 1]);
    };
    auto u32 = [&](size_t p) -> uint32_t {
        return le ? (uint32_t(t[p]) | (uint32_t(t[p + 1]) << 8) | (uint32_t(t[p + 2]) << 16) |
                     (uint32_t(t[p + 3]) << 24))
                  : ((uint32_t(t[p]) << 24) | (uint32_t(t[p + 1]) << 16) |
                     (uint32_t(t[p + 2]) << 8) | uint32_t(t[p + 3]));
    };
    if (u16(2) != 42) return 1;
    // Held in 64 bits so that an offset near 2^32 cannot wrap round in the sums below and pass the
    // bounds checks.
    const uint64_t ifd = u32(4);
    if (ifd + 2 > n) return 1;
    const uint32_t count = u16(size_t(ifd));
    for (uint32_t i = 0; i < count; ++i) {
        // The entries follow the 2-byte count, 12 bytes each: with the directory at 8, entry 1
        // starts at 8 + 2 + 12 = 22 and needs n to be at least 34.
        const uint64_t e = ifd + 2 + uint64_t(i) * 12;
        if (e + 12 > n) return 1;
        if (u16(size_t(e)) != 0x0112) continue;
        const uint32_t type = u16(size_t(e + 2));
        if (type != 3) return 1; // SHORT
        // An entry holds the tag at 0, the type at 2, the count at 4 and the value at 8. A SHORT
        // sits in the first two bytes of the value field in either byte order, so it is read with
        // u16, not u32.
        const uint32_t v = u16(size_t(e + 8));
        return (v >= 1 && v <= 8) ? int(v) : 1;
    }
    return 1;
}

// ---- row writers --------------------------------------------------------------------------

TImageRowWriter::TImageRowWriter(const char* format, int32_t height)
    : FFormat(format), FHeight(height)
{
}

TImageRowWriter::~TImageRowWriter() = default;

// Sets the flag before it throws, so that later calls to WriteRow or Finish are refused and
// nothing is added to a broken file.
void TImageRowWriter::Fail(const std::string& message)
{
    FFailed = true;
    throw EImageIOError(FFormat + ": " + message);
}

// Subclasses report failure by returning false from DoWriteRow: that path leads to Fail, which
// marks the writer as failed. Calls after a failure or after Finish throw without changing the
// state.
void TImageRowWriter::WriteRow(const TColor32* row)
{
    if (FFailed) throw EImageIOError(FFormat + ": the writer failed before");
    if (FFinished) throw EImageIOError(FFormat + ": the image is finished");
    if (FRows >= FHeight) Fail("more rows than the image has");
    if (!DoWriteRow(row)) Fail(ErrorText());
    // Counted only after the row was written, so RowsWritten leaves out a row that failed.
    ++FRows;
}

// Needs exactly FHeight rows: with a height of 3, a call after two rows fails the writer for good.
// A second call after success throws as well.
void TImageRowWriter::Finish()
{
    if (FFailed) throw EImageIOError(FFormat + ": the writer failed before");
    if (FFinished) throw EImageIOError(FFormat + ": the image is finished");
    if (FRows != FHeight) Fail("fewer rows than the image has");
    if (!DoFinish()) Fail(ErrorText());
    FFinished = true;
}

TCmykRowWriter::TCmykRowWriter(const char* format, int32_t height)
    : FFormat(format), FHeight(height)
{
}

TCmykRowWriter::~TCmykRowWriter() = default;

void TCmykRowWriter::Fail(const std::string& message)
{
    FFailed = true;
    throw EImageIOError(FFormat + ": " + message);
}

// Follows the same state rules as TImageRowWriter::WriteRow, but on four ink bytes per pixel; the
// two classes share no base, so a change to the rules has to be made in both.
void TCmykRowWriter::WriteRow(const uint8_t* row)
{
    if (FFailed) throw EImageIOError(FFormat + ": the writer failed before");
    if (FFinished) throw EImageIOError(FFormat + ": the image is finished");
    if (FRows >= FHeight) Fail("more rows than the image has");
    if (!DoWriteRow(row)) Fail(ErrorText());
    ++FRows;
}

void TCmykRowWriter::Finish()
{
    if (FFailed) throw EImageIOError(FFormat + ": the writer failed before");
    if (FFinished) throw EImageIOError(FFormat + ": the image is finished");
    if (FRows != FHeight) Fail("fewer rows than the image has");
    if (!DoFinish()) Fail(ErrorText());
    FFinished = true;
}

// Offsets inside the block count from "II", not from "Exif". The 8-byte header, the 2-byte count,
// three 12-byte entries and the 4-byte next offset make 8 + 2 + 36 + 4 = 50, where the first
// rational starts; the second follows 8 bytes later at 58. Adding or removing an entry moves both.
// The block is 6 + 66 = 72 bytes long.
QByteArray ExifResolutionBlock(double dpi)
{
    // "Exif\0\0", then a little-endian TIFF structure: one directory of three entries
    // (XResolution, YResolution, ResolutionUnit = inches) and the two rationals after it.
    QByteArray b("Exif\0\0", 6);
    const auto u16 = [&](uint32_t v) {
        b.append(char(v & 255));
        b.append(char((v >> 8) & 255));
    };
    const auto u32 = [&](uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    };
    const uint32_t den = 1000;
    // NaN and infinities become 0 before the conversion to an integer, and negative values clamp
    // to 0. With a denominator of 1000, 72.5 dpi is stored as 72500 / 1000.
    const double clamped = std::isfinite(dpi) ? std::clamp(dpi, 0.0, 4000000.0) : 0.0;
    const auto num = uint32_t(std::lround(clamped * den));
    b.append("II", 2);
    u16(42);
    u32(8);      // the directory
    u16(3);      // entries
    u16(0x011A); // XResolution: RATIONAL at 50
    u16(5);
    u32(1);
    u32(50);
    u16(0x011B); // YResolution: RATIONAL at 58
    u16(5);
    u32(1);
    u32(58);
    u16(0x0128); // ResolutionUnit: SHORT 2, inches
    u16(3);
    u32(1);
    // Written as 32 bits to fill the value field; in little-endian order the SHORT 2 lands in its
    // first two bytes, where a reader looks for it.
    u32(2);
    u32(0); // no next directory
    u32(num);
    u32(den);
    u32(num);
    u32(den);
    return b;
}

} // namespace plakora

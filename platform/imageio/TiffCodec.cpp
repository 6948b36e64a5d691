// TIFF through libtiff: read from memory, written to a QIODevice (TIFFClientOpenExt with
// per-handle error handlers and a bound on libtiff's single allocations). 8-bit RGB and grey
// strips (with or without alpha) are read scanline by scanline as stored, so unassociated
// alpha keeps its colours exactly; every other layout goes through libtiff's RGBA interface in
// bands of strips or tiles. Rows go out in the stored order; the Orientation tag is then applied
// like EXIF.
#include "ImageIOInternal.h"
#include "platform/gfx/WorkerPool.h"

#include <QBuffer>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include <tiffio.h>
#include <zlib.h>

namespace plakora {

using namespace imageio_detail;

namespace {

struct MemFile
{
    const uint8_t* data = nullptr;
    uint64_t size = 0;
    uint64_t pos = 0;
    std::string error;
};

tmsize_t MemRead(thandle_t h, void* buf, tmsize_t n)
{
    auto* f = static_cast<MemFile*>(h);
    if (n <= 0 || f->pos >= f->size) return 0;
    const uint64_t k = std::min<uint64_t>(uint64_t(n), f->size - f->pos);
    std::memcpy(buf, f->data + f->pos, size_t(k));
    f->pos += k;
    return tmsize_t(k);
}
tmsize_t MemWrite(thandle_t, void*, tmsize_t) { return -1; }
toff_t MemSeek(thandle_t h, toff_t off, int whence)
{
    auto* f = static_cast<MemFile*>(h);
    int64_t base = 0;
    if (whence == SEEK_CUR) base = int64_t(f->pos);
    else if (whence == SEEK_END) base = int64_t(f->size);
    const int64_t p = base + int64_t(off);
    if (p < 0 || uint64_t(p) > f->size) return toff_t(-1);
    f->pos = uint64_t(p);
    return f->pos;
}
int NoClose(thandle_t) { return 0; }
toff_t MemSize(thandle_t h) { return static_cast<MemFile*>(h)->size; }
int NoMap(thandle_t, void**, toff_t*) { return 0; }
void NoUnmap(thandle_t, void*, toff_t) {}

// Keeps the first message in the std::string the handle was opened with.
int ErrorHandler(TIFF*, void* user, const char* module, const char* fmt, va_list ap)
{
    auto* error = static_cast<std::string*>(user);
    if (error && error->empty()) {
        char buf[512];
        std::vsnprintf(buf, sizeof buf, fmt, ap);
        *error = module ? std::string(module) + ": " + buf : std::string(buf);
    }
    return 1;
}
int WarningHandler(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct TiffHandle
{
    TIFF* tif = nullptr;
    ~TiffHandle()
    {
        if (tif) TIFFClose(tif);
    }
};

TIFF* OpenClient(const char* name, const char* mode, thandle_t client, std::string* error,
                 TIFFReadWriteProc readProc, TIFFReadWriteProc writeProc, TIFFSeekProc seekProc,
                 TIFFSizeProc sizeProc)
{
    TIFFOpenOptions* opts = TIFFOpenOptionsAlloc();
    if (!opts) return nullptr;
    TIFFOpenOptionsSetErrorHandlerExtR(opts, ErrorHandler, error);
    TIFFOpenOptionsSetWarningHandlerExtR(opts, WarningHandler, nullptr);
    // A strip or tile decoded at once stays within the working memory of a decode.
    TIFFOpenOptionsSetMaxSingleMemAlloc(opts, tmsize_t(64) << 20);
    TIFF* tif = TIFFClientOpenExt(name, mode, client, readProc, writeProc, seekProc, NoClose,
                                  sizeProc, NoMap, NoUnmap, opts);
    TIFFOpenOptionsFree(opts);
    return tif;
}

TIFF* OpenMem(MemFile& f)
{
    return OpenClient("memory", "rm", &f, &f.error, MemRead, MemWrite, MemSeek, MemSize);
}

std::string Reason(const MemFile& f, const char* fallback)
{
    return f.error.empty() ? std::string(fallback) : f.error;
}

// Straight colour from associated (premultiplied) alpha.
TColor32 Unpremultiplied(TColor32 c)
{
    const uint32_t a = c >> 24;
    if (a == 255 || a == 0) return c;
    auto un = [a](uint32_t v) { return std::min<uint32_t>(255, (v * 255 + a / 2) / a); };
    return (a << 24) | (un((c >> 16) & 255) << 16) | (un((c >> 8) & 255) << 8) | un(c & 255);
}

// The best ratio of decoded to coded bytes each compression can reach; 0 where none bounds
// it usefully (fax codes a blank row in a bit or two).
uint64_t BestRatio(uint16_t compression)
{
    switch (compression) {
    case COMPRESSION_NONE:
        return 1;
    case COMPRESSION_PACKBITS:
        return 64;
    case COMPRESSION_DEFLATE:
    case COMPRESSION_ADOBE_DEFLATE:
        return 1032;
    case COMPRESSION_LZW:
        return 4096;
    case COMPRESSION_JPEG:
    case COMPRESSION_OJPEG:
        return 1024;
    default:
        return 0;
    }
}

// Strips beyond this many are not sorted (16 bytes each) to find the bytes they share.
constexpr uint32_t kMostSortedStrips = uint32_t(1) << 22;

// The bytes of the file that the N strips or tiles cover, each byte counted once: strips may
// share their data (a crafted file points every strip at one block), and a byte read for many
// strips is still one byte of the file.
uint64_t StripBytesPresent(TIFF* tif, uint32_t n, uint64_t fileSize)
{
    std::vector<std::pair<uint64_t, uint64_t>> spans; // [begin, end) inside the file
    spans.reserve(n);
    bool ordered = true;
    for (uint32_t i = 0; i < n; ++i) {
        const uint64_t offset = TIFFGetStrileOffset(tif, i);
        const uint64_t count = TIFFGetStrileByteCount(tif, i);
        if (offset >= fileSize || count == 0) continue;
        const uint64_t end = offset + std::min(count, fileSize - offset);
        if (!spans.empty() && offset < spans.back().first) ordered = false;
        spans.emplace_back(offset, end);
    }
    if (!ordered) std::sort(spans.begin(), spans.end());
    uint64_t present = 0, covered = 0; // covered: the end of the bytes counted so far
    for (const auto& [begin, end] : spans) {
        const uint64_t from = std::max(begin, covered);
        if (end > from) present += end - from;
        covered = std::max(covered, end);
    }
    return present;
}

// The strips or tiles must lie in the file and hold enough data for the size the header
// declares.
void CheckTiffData(TIFF* tif, uint64_t fileSize, uint32_t w, uint32_t h)
{
    const uint32_t n = TIFFIsTiled(tif) ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
    if (n == 0) throw EImageIOError("TIFF: the image has no strips");
    // More strips than the file has bytes (libtiff cuts a large uncompressed strip into many),
    // or more than are worth sorting: the file itself is the bound.
    uint64_t present = fileSize;
    if (uint64_t(n) <= fileSize && n <= kMostSortedStrips)
        present = StripBytesPresent(tif, n, fileSize);
    uint16_t spp = 1, bps = 1, compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bps);
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    const uint64_t rowBytes = (uint64_t(w) * spp * bps + 7) / 8;
    CheckDataPresent("TIFF", rowBytes * h, present, BestRatio(compression), w, h);
}

// Stored 8-bit RGB or grey samples in one plane of strips, with at most extra samples after
// them: read as they are, scanline by scanline.
struct TNativeLayout
{
    bool Usable = false;
    int Colour = 3;     // 3 (RGB) or 1 (grey)
    bool White = false; // grey with 0 as white
    int Samples = 3;    // samples per pixel
    bool Alpha = false; // the first extra sample is alpha
    bool Associated = false;
};

TNativeLayout NativeLayoutOf(TIFF* tif)
{
    TNativeLayout l;
    uint16_t spp = 1, bps = 1, planar = PLANARCONFIG_CONTIG, photometric = 0, format = 1;
    uint16_t extra = 0;
    uint16_t* extraTypes = nullptr;
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bps);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &format);
    TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &extra, &extraTypes);
    if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric)) return l;
    if (TIFFIsTiled(tif) || bps != 8 || planar != PLANARCONFIG_CONTIG ||
        format != SAMPLEFORMAT_UINT)
        return l;
    if (photometric == PHOTOMETRIC_RGB)
        l.Colour = 3;
    else if (photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE)
        l.Colour = 1;
    else
        return l;
    if (spp < l.Colour) return l;
    l.White = photometric == PHOTOMETRIC_MINISWHITE;
    l.Samples = spp;
    if (spp > l.Colour) {
        // As libtiff's own reader does: an extra sample of no stated kind is associated alpha.
        const uint16_t kind = extra > 0 && extraTypes ? extraTypes[0] : EXTRASAMPLE_ASSOCALPHA;
        l.Alpha = kind == EXTRASAMPLE_ASSOCALPHA || kind == EXTRASAMPLE_UNASSALPHA ||
                  kind == EXTRASAMPLE_UNSPECIFIED;
        l.Associated = kind != EXTRASAMPLE_UNASSALPHA;
    }
    uint32_t w = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    l.Usable = TIFFScanlineSize64(tif) == uint64_t(w) * spp;
    return l;
}

void ReadNative(TIFF* tif, const TNativeLayout& l, TRowSink& sink, const MemFile& f)
{
    std::vector<uint8_t> line(size_t(TIFFScanlineSize64(tif)));
    const int32_t w = sink.StoredWidth();
    for (int32_t y = 0; y < sink.StoredHeight(); ++y) {
        if (TIFFReadScanline(tif, line.data(), uint32_t(y), 0) < 0 || !f.error.empty())
            throw EImageIOError("TIFF: " + Reason(f, "cannot read the image data"));
        if (!sink.RowWanted()) {
            sink.RowDone();
            continue;
        }
        TColor32* dst = sink.Row();
        const uint8_t* p = line.data();
        for (int32_t x = 0; x < w; ++x, p += l.Samples) {
            uint32_t r, g, b;
            if (l.Colour == 3) {
                r = p[0];
                g = p[1];
                b = p[2];
            } else {
                r = g = b = l.White ? 255u - p[0] : p[0];
            }
            const uint32_t a = l.Alpha ? p[l.Colour] : 255u;
            const TColor32 c = (a << 24) | (r << 16) | (g << 8) | b;
            dst[x] = l.Associated ? Unpremultiplied(c) : c;
        }
        sink.RowDone();
    }
}

// libtiff's RGBA interface, a band of strips or tiles at a time, in the stored row order.
void ReadRgbaBands(TIFF* tif, TRowSink& sink, const MemFile& f)
{
    char emsg[1024] = "";
    if (!TIFFRGBAImageOK(tif, emsg))
        throw EImageIOError(std::string("TIFF: unsupported image: ") + emsg);
    TIFFRGBAImage img;
    std::memset(&img, 0, sizeof img);
    if (!TIFFRGBAImageBegin(&img, tif, 0, emsg)) throw EImageIOError(std::string("TIFF: ") + emsg);
    struct ImgEnd
    {
        TIFFRGBAImage* img;
        ~ImgEnd() { TIFFRGBAImageEnd(img); }
    } imgEnd{&img};
    img.req_orientation = ORIENTATION_TOPLEFT;
    img.orientation = ORIENTATION_TOPLEFT;
    const int32_t w = sink.StoredWidth(), h = sink.StoredHeight();
    uint32_t rows = 0;
    if (TIFFIsTiled(tif))
        TIFFGetField(tif, TIFFTAG_TILELENGTH, &rows);
    else
        TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rows);
    // Bands of whole strips or tiles; a strip taller than 4 MB of pixels is read in bands of
    // a multiple of 16 rows (subsampled colour comes in blocks of up to 16 rows).
    const uint32_t most = uint32_t(std::max<int64_t>(16, ((int64_t(4) << 20) / w) / 16 * 16));
    const uint32_t band = std::clamp<uint32_t>(rows, 1, most);
    std::vector<uint32_t> raster(size_t(w) * band);
    for (int32_t y = 0; y < h; y += int32_t(band)) {
        const uint32_t n = uint32_t(std::min<int64_t>(band, h - y));
        img.row_offset = y;
        img.col_offset = 0;
        if (!TIFFRGBAImageGet(&img, raster.data(), uint32_t(w), n) || !f.error.empty())
            throw EImageIOError("TIFF: " + Reason(f, "cannot read the image data"));
        for (uint32_t r = 0; r < n; ++r) {
            if (!sink.RowWanted()) {
                sink.RowDone();
                continue;
            }
            // libtiff's ABGR (R in the low byte) with associated alpha to straight ARGB.
            const uint32_t* src = raster.data() + size_t(r) * size_t(w);
            TColor32* dst = sink.Row();
            for (int32_t x = 0; x < w; ++x) {
                const uint32_t c = src[x];
                dst[x] =
                    Unpremultiplied((c & 0xFF00FF00u) | ((c & 0xFFu) << 16) | ((c >> 16) & 0xFFu));
            }
            sink.RowDone();
        }
    }
}

TImageInfo ReadInfo(TIFF* tif)
{
    TImageInfo info;
    info.Type = TImageFileType::Tiff;
    uint32_t w = 0, h = 0;
    uint16_t spp = 1, bps = 1, orientation = ORIENTATION_TOPLEFT, extra = 0;
    uint16_t* extraTypes = nullptr;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bps);
    TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &orientation);
    TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &extra, &extraTypes);
    info.StoredWidth = w > uint32_t(INT32_MAX) ? INT32_MAX : int32_t(w);
    info.StoredHeight = h > uint32_t(INT32_MAX) ? INT32_MAX : int32_t(h);
    info.BitsPerPixel = int32_t(spp) * int32_t(bps);
    info.Samples = spp;
    info.HasAlpha = extra > 0;
    info.Orientation = orientation; // the TIFF values 1-8 mean what the EXIF values mean
    float xres = 0, yres = 0;
    uint16_t unit = RESUNIT_INCH;
    TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
    if (TIFFGetField(tif, TIFFTAG_XRESOLUTION, &xres) &&
        TIFFGetField(tif, TIFFTAG_YRESOLUTION, &yres) && std::isfinite(xres) &&
        std::isfinite(yres) && xres > 0 && yres > 0 && unit != RESUNIT_NONE) {
        const double perInch = unit == RESUNIT_CENTIMETER ? 2.54 : 1.0;
        info.DpiX = xres * perInch;
        info.DpiY = yres * perInch;
    }
    FillInfoOrientation(info);
    return info;
}

// Moves to page Index (from 0) by reading the directories before it one after another;
// libtiff refuses a chain that loops back.
void SelectPage(TIFF* tif, int32_t index, MemFile& f)
{
    if (index < 0) throw EImageIOError("TIFF: page " + std::to_string(index) + " does not exist");
    int32_t page = 0;
    while (page < index && page < MaxCountedFrames && TIFFReadDirectory(tif) == 1)
        ++page;
    if (page != index) {
        throw EImageIOError("TIFF: page " + std::to_string(index) +
                            " does not exist (the file holds " + std::to_string(page + 1) +
                            (page == 0 ? " page)" : " pages)"));
    }
    // A directory that could not be read completely leaves its message behind.
    f.error.clear();
}

} // namespace

namespace imageio_detail {
TImageInfo TiffInfo(const uint8_t* data, size_t size, int32_t page)
{
    MemFile f;
    f.data = data;
    f.size = size;
    TiffHandle h;
    h.tif = OpenMem(f);
    if (!h.tif) throw EImageIOError("TIFF: " + Reason(f, "not a readable TIFF file"));
    SelectPage(h.tif, page, f);
    return ReadInfo(h.tif);
}

int32_t TiffPageCount(const uint8_t* data, size_t size, int32_t maxCount)
{
    MemFile f;
    f.data = data;
    f.size = size;
    TiffHandle h;
    h.tif = OpenMem(f);
    if (!h.tif) throw EImageIOError("TIFF: " + Reason(f, "not a readable TIFF file"));
    // Each step reads one directory; libtiff refuses a chain that loops back.
    int32_t pages = 1;
    while (pages < maxCount && TIFFReadDirectory(h.tif) == 1)
        ++pages;
    return pages;
}
} // namespace imageio_detail

void DecodeTiff(const uint8_t* data, size_t size, TBitmap32& out, const TDecodeOptions& options,
                TImageInfo* infoOut)
{
    if (!data || size < 8) throw EImageIOError("TIFF: not a TIFF file");
    MemFile f;
    f.data = data;
    f.size = size;
    TiffHandle h;
    h.tif = OpenMem(f);
    if (!h.tif) throw EImageIOError("TIFF: " + Reason(f, "not a readable TIFF file"));
    SelectPage(h.tif, options.FrameIndex, f);
    TImageInfo info = ReadInfo(h.tif);
    CheckOutputSize("TIFF", info.StoredWidth, info.StoredHeight, TDecodeOptions{});
    CheckTiffData(h.tif, size, uint32_t(info.StoredWidth), uint32_t(info.StoredHeight));
    TRowSink sink("TIFF", info.StoredWidth, info.StoredHeight, options, info.Orientation);
    const TNativeLayout layout = NativeLayoutOf(h.tif);
    if (layout.Usable)
        ReadNative(h.tif, layout, sink, f);
    else
        ReadRgbaBands(h.tif, sink, f);
    sink.Finish(out, info);
    if (infoOut) *infoOut = info;
}

QByteArray EncodeTiff(const TBitmap32& bitmap, const TTiffWriteOptions& options)
{
    return imageio_detail::EncodeThroughWriter<TTiffRowWriter>(bitmap, options);
}

// ---- row by row ----------------------------------------------------------------------------

namespace {

// libtiff's file for the row writer: the device from the position it had when the writer
// began. libtiff seeks freely while it writes; a position past the end is filled with zero
// bytes at the next write, so the bytes never depend on what a device leaves in a gap.
struct TDeviceFile
{
    QIODevice* Device = nullptr;
    qint64 Base = 0; // the device position of the file's first byte
    qint64 Pos = 0;  // from Base
    qint64 Size = 0; // from Base
    bool Detached = false; // set when the writer is abandoned: nothing more reaches the device
    std::string Error;
};

// Moves the device to the file position, writing zeros up to it when it is past the end.
bool PlaceDevice(TDeviceFile& f)
{
    if (f.Pos > f.Size) {
        if (!f.Device->seek(f.Base + f.Size)) return false;
        static const char zeros[4096] = {};
        while (f.Size < f.Pos) {
            const qint64 k = std::min<qint64>(f.Pos - f.Size, qint64(sizeof zeros));
            if (f.Device->write(zeros, k) != k) return false;
            f.Size += k;
        }
        return true;
    }
    return f.Device->pos() == f.Base + f.Pos || f.Device->seek(f.Base + f.Pos);
}

tmsize_t DevRead(thandle_t h, void* buf, tmsize_t n)
{
    auto* f = static_cast<TDeviceFile*>(h);
    if (f->Detached || n <= 0 || f->Pos >= f->Size || !f->Device->isReadable()) return 0;
    if (!PlaceDevice(*f)) return 0;
    const qint64 want = std::min<qint64>(n, f->Size - f->Pos);
    const qint64 k = f->Device->read(static_cast<char*>(buf), want);
    if (k <= 0) return 0;
    f->Pos += k;
    return tmsize_t(k);
}

tmsize_t DevWrite(thandle_t h, void* buf, tmsize_t n)
{
    auto* f = static_cast<TDeviceFile*>(h);
    if (f->Detached || n < 0) return -1;
    if (!PlaceDevice(*f) ||
        f->Device->write(static_cast<const char*>(buf), qint64(n)) != qint64(n)) {
        if (f->Error.empty()) f->Error = "cannot write to the file";
        return -1;
    }
    f->Pos += n;
    f->Size = std::max(f->Size, f->Pos);
    return n;
}

toff_t DevSeek(thandle_t h, toff_t off, int whence)
{
    auto* f = static_cast<TDeviceFile*>(h);
    int64_t base = 0;
    if (whence == SEEK_CUR) base = f->Pos;
    else if (whence == SEEK_END) base = f->Size;
    const int64_t p = base + int64_t(off);
    if (p < 0) return toff_t(-1);
    f->Pos = p;
    return toff_t(p);
}

toff_t DevSize(thandle_t h) { return toff_t(static_cast<TDeviceFile*>(h)->Size); }

// X/YResolution in inches, when a resolution is given.
void SetResolution(TIFF* tif, double dpi)
{
    if (!(dpi > 0) || !std::isfinite(dpi)) return;
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, float(dpi));
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, float(dpi));
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
}

} // namespace

struct TTiffRowWriter::TImpl
{
    TDeviceFile File;
    TIFF* Tif = nullptr;
    std::vector<uint8_t> Row; // one row as RGBA (or RGB) bytes
    uint32_t Y = 0;
    bool Alpha = true;
    ~TImpl()
    {
        if (!Tif) return;
        // An unfinished image: libtiff's closing flush must not reach the device.
        File.Detached = true;
        TIFFClose(Tif);
    }
    bool Failed(const char* fallback)
    {
        if (File.Error.empty()) File.Error = fallback;
        return false;
    }
};

TTiffRowWriter::TTiffRowWriter(QIODevice& device, int32_t width, int32_t height,
                               const TTiffWriteOptions& options)
    : TImageRowWriter("TIFF", height), FImpl(std::make_unique<TImpl>())
{
    if (width <= 0 || height <= 0) Fail("cannot write an empty bitmap");
    if (int64_t(width) * height > TBitmap32::MaxPixels) Fail("image too large");
    if (!device.isOpen() || !device.isWritable()) Fail("the file is not open for writing");
    if (device.isSequential())
        Fail("cannot write to a sequential device (libtiff seeks back while writing)");
    TDeviceFile& f = FImpl->File;
    f.Device = &device;
    f.Base = device.pos();
    f.Size = std::max<qint64>(0, device.size() - f.Base);
    FImpl->Tif = OpenClient("output", "w", &f, &f.Error, DevRead, DevWrite, DevSeek, DevSize);
    if (!FImpl->Tif) {
        FImpl->Failed("cannot create the writer");
        Fail(f.Error);
    }
    TIFF* tif = FImpl->Tif;
    const uint16_t extra[1] = {EXTRASAMPLE_UNASSALPHA};
    FImpl->Alpha = options.Alpha;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(height));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, options.Alpha ? 4 : 3);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    if (options.Alpha) TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, extra);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    TIFFSetField(tif, TIFFTAG_COMPRESSION,
                 options.Compress ? COMPRESSION_ADOBE_DEFLATE : COMPRESSION_NONE);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0));
    SetResolution(tif, options.Dpi);
    if (!f.Error.empty()) Fail(f.Error);
    FImpl->Row.resize(size_t(width) * (options.Alpha ? 4 : 3));
}

TTiffRowWriter::~TTiffRowWriter() = default;

bool TTiffRowWriter::DoWriteRow(const TColor32* src)
{
    uint8_t* row = FImpl->Row.data();
    if (FImpl->Alpha) {
        const size_t w = FImpl->Row.size() / 4;
        for (size_t x = 0; x < w; ++x) {
            const TColor32 c = src[x];
            row[4 * x] = uint8_t(c >> 16);
            row[4 * x + 1] = uint8_t(c >> 8);
            row[4 * x + 2] = uint8_t(c);
            row[4 * x + 3] = uint8_t(c >> 24);
        }
    } else {
        const size_t w = FImpl->Row.size() / 3;
        for (size_t x = 0; x < w; ++x) {
            const TColor32 c = src[x];
            row[3 * x] = uint8_t(c >> 16);
            row[3 * x + 1] = uint8_t(c >> 8);
            row[3 * x + 2] = uint8_t(c);
        }
    }
    if (TIFFWriteScanline(FImpl->Tif, row, FImpl->Y, 0) < 0)
        return FImpl->Failed("cannot write a row");
    ++FImpl->Y;
    return true;
}

bool TTiffRowWriter::DoFinish()
{
    if (!TIFFWriteDirectory(FImpl->Tif)) return FImpl->Failed("cannot write the directory");
    TIFFClose(FImpl->Tif);
    FImpl->Tif = nullptr;
    TDeviceFile& f = FImpl->File;
    if (!f.Error.empty()) return false;
    // libtiff's last step patches the header; leave the device after the file, as a
    // sequential writer would.
    if (!f.Device->seek(f.Base + f.Size)) return FImpl->Failed("cannot seek in the file");
    return true;
}

std::string TTiffRowWriter::ErrorText() const
{
    return FImpl->File.Error;
}

// ---- CMYK ----------------------------------------------------------------------------------

// The strips are deflated side by side on the worker pool, a batch at a time, and written as
// they are (TIFFWriteRawStrip): each strip is a zlib stream of its own, as a deflate TIFF's
// strips are, so any reader reads them.
struct TCmykTiffRowWriter::TImpl
{
    TDeviceFile File;
    TIFF* Tif = nullptr;
    size_t Stride = 0;      // bytes of a row
    uint32_t StripRows = 0; // rows of a strip
    uint32_t BatchStrips = 0;
    std::vector<uint8_t> Batch; // the rows of the strips waiting, back to back
    uint32_t Buffered = 0;      // rows in Batch
    uint32_t NextStrip = 0;
    std::vector<std::vector<uint8_t>> Packed;
    ~TImpl()
    {
        if (!Tif) return;
        File.Detached = true;
        TIFFClose(Tif);
    }
    bool Failed(const char* fallback)
    {
        if (File.Error.empty()) File.Error = fallback;
        return false;
    }
    bool Flush();
};

// zlib's fastest level: on card sheets the file is about a third larger than at the default
// level and written in half the time.
constexpr int kCmykDeflateLevel = 1;

bool TCmykTiffRowWriter::TImpl::Flush()
{
    if (Buffered == 0) return true;
    const uint32_t strips = (Buffered + StripRows - 1) / StripRows;
    std::atomic<bool> failed{false};
    TWorkerPool::Global().ForEachRow(0, int32_t(strips), [&](int32_t s, int32_t) {
        const uint32_t rows = std::min(StripRows, Buffered - uint32_t(s) * StripRows);
        const uint8_t* src = Batch.data() + size_t(s) * StripRows * Stride;
        const uLong in = uLong(size_t(rows) * Stride);
        std::vector<uint8_t>& out = Packed[size_t(s)];
        out.resize(compressBound(in));
        uLongf len = uLongf(out.size());
        if (compress2(out.data(), &len, src, in, kCmykDeflateLevel) != Z_OK)
            failed = true;
        else
            out.resize(len);
    });
    if (failed) return Failed("cannot compress a strip");
    for (uint32_t s = 0; s < strips; ++s) {
        std::vector<uint8_t>& out = Packed[s];
        if (TIFFWriteRawStrip(Tif, NextStrip, out.data(), tmsize_t(out.size())) < 0)
            return Failed("cannot write a strip");
        ++NextStrip;
    }
    Buffered = 0;
    return File.Error.empty();
}

TCmykTiffRowWriter::TCmykTiffRowWriter(QIODevice& device, int32_t width, int32_t height,
                                       const TCmykWriteOptions& options)
    : TCmykRowWriter("TIFF", height), FImpl(std::make_unique<TImpl>())
{
    if (width <= 0 || height <= 0) Fail("cannot write an empty bitmap");
    if (int64_t(width) * height > TBitmap32::MaxPixels) Fail("image too large");
    if (!device.isOpen() || !device.isWritable()) Fail("the file is not open for writing");
    if (device.isSequential())
        Fail("cannot write to a sequential device (libtiff seeks back while writing)");
    TDeviceFile& f = FImpl->File;
    f.Device = &device;
    f.Base = device.pos();
    f.Size = std::max<qint64>(0, device.size() - f.Base);
    FImpl->Tif = OpenClient("output", "w", &f, &f.Error, DevRead, DevWrite, DevSeek, DevSize);
    if (!FImpl->Tif) {
        FImpl->Failed("cannot create the writer");
        Fail(f.Error);
    }
    TIFF* tif = FImpl->Tif;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(height));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 4);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_SEPARATED);
    TIFFSetField(tif, TIFFTAG_INKSET, INKSET_CMYK);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    // Strips of about 256 KB; a batch of two strips a worker.
    TImpl& st = *FImpl;
    st.Stride = size_t(width) * 4;
    st.StripRows = uint32_t(std::clamp<size_t>((size_t(256) << 10) / st.Stride, 1, size_t(height)));
    st.BatchStrips = uint32_t(std::max(2, 2 * TWorkerPool::Global().WorkerCount()));
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, st.StripRows);
    SetResolution(tif, options.Dpi);
    if (!options.IccProfile.isEmpty())
        TIFFSetField(tif, TIFFTAG_ICCPROFILE, uint32_t(options.IccProfile.size()),
                     options.IccProfile.constData());
    if (!f.Error.empty()) Fail(f.Error);
    st.Batch.resize(st.Stride * st.StripRows * st.BatchStrips);
    st.Packed.resize(st.BatchStrips);
}

TCmykTiffRowWriter::~TCmykTiffRowWriter() = default;

bool TCmykTiffRowWriter::DoWriteRow(const uint8_t* src)
{
    TImpl& st = *FImpl;
    std::memcpy(st.Batch.data() + size_t(st.Buffered) * st.Stride, src, st.Stride);
    ++st.Buffered;
    return st.Buffered < st.StripRows * st.BatchStrips || st.Flush();
}

bool TCmykTiffRowWriter::DoFinish()
{
    if (!FImpl->Flush()) return false;
    if (!TIFFWriteDirectory(FImpl->Tif)) return FImpl->Failed("cannot write the directory");
    TIFFClose(FImpl->Tif);
    FImpl->Tif = nullptr;
    TDeviceFile& f = FImpl->File;
    if (!f.Error.empty()) return false;
    if (!f.Device->seek(f.Base + f.Size)) return FImpl->Failed("cannot seek in the file");
    return true;
}

std::string TCmykTiffRowWriter::ErrorText() const
{
    return FImpl->File.Error;
}

} // namespace plakora

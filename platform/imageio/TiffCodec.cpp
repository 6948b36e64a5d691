// TIFF through libtiff: read from memory, written to a QIODevice (TIFFClientOpenExt with
// per-handle error handlers and a bound on libtiff's single allocations). Reading goes through
// the RGBA interface with the stored row order; the Orientation tag is then applied by
// ApplyOrientation like EXIF.
#include "ImageIOInternal.h"

#include <QBuffer>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include <tiffio.h>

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
    TIFFOpenOptionsSetMaxSingleMemAlloc(opts, tmsize_t(256) << 20);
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

void Unpremultiply(TBitmap32& b)
{
    TColor32* p = b.Bits();
    const size_t n = size_t(b.Width()) * size_t(b.Height());
    for (size_t i = 0; i < n; ++i) {
        const TColor32 c = p[i];
        const uint32_t a = c >> 24;
        if (a == 255 || a == 0) continue;
        auto un = [a](uint32_t v) { return std::min<uint32_t>(255, (v * 255 + a / 2) / a); };
        p[i] = (a << 24) | (un((c >> 16) & 255) << 16) | (un((c >> 8) & 255) << 8) | un(c & 255);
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
    info.HasAlpha = extra > 0;
    info.Orientation = orientation; // the TIFF values 1-8 mean what the EXIF values mean
    FillInfoOrientation(info);
    return info;
}

} // namespace

namespace imageio_detail {
TImageInfo TiffInfo(const uint8_t* data, size_t size)
{
    MemFile f;
    f.data = data;
    f.size = size;
    TiffHandle h;
    h.tif = OpenMem(f);
    if (!h.tif) throw EImageIOError("TIFF: " + Reason(f, "not a readable TIFF file"));
    return ReadInfo(h.tif);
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
    TImageInfo info = ReadInfo(h.tif);
    CheckOutputSize("TIFF", info.StoredWidth, info.StoredHeight, options);

    char emsg[1024] = "";
    if (!TIFFRGBAImageOK(h.tif, emsg))
        throw EImageIOError(std::string("TIFF: unsupported image: ") + emsg);
    TIFFRGBAImage img;
    std::memset(&img, 0, sizeof img);
    if (!TIFFRGBAImageBegin(&img, h.tif, 0, emsg))
        throw EImageIOError(std::string("TIFF: ") + emsg);
    struct ImgEnd
    {
        TIFFRGBAImage* img;
        ~ImgEnd() { TIFFRGBAImageEnd(img); }
    } imgEnd{&img};
    // Read the rows in their stored order; the orientation is applied below.
    img.req_orientation = ORIENTATION_TOPLEFT;
    img.orientation = ORIENTATION_TOPLEFT;

    TBitmap32 tmp;
    tmp.SetSize(info.StoredWidth, info.StoredHeight);
    if (!TIFFRGBAImageGet(&img, reinterpret_cast<uint32_t*>(tmp.Bits()), img.width, img.height))
        throw EImageIOError("TIFF: " + Reason(f, "cannot read the image data"));
    if (!f.error.empty()) throw EImageIOError("TIFF: " + f.error);
    // libtiff's ABGR (R in the low byte) to our ARGB; its alpha is associated.
    TColor32* p = tmp.Bits();
    const size_t n = size_t(tmp.Width()) * size_t(tmp.Height());
    for (size_t i = 0; i < n; ++i) {
        const uint32_t c = p[i];
        p[i] = (c & 0xFF00FF00u) | ((c & 0xFFu) << 16) | ((c >> 16) & 0xFFu);
    }
    Unpremultiply(tmp);
    if (options.ApplyOrientation) ApplyOrientation(tmp, info.Orientation);
    TakePixels(out, tmp);
    if (infoOut) *infoOut = info;
}

QByteArray EncodeTiff(const TBitmap32& bitmap)
{
    return imageio_detail::EncodeThroughWriter<TTiffRowWriter>(bitmap);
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

} // namespace

struct TTiffRowWriter::TImpl
{
    TDeviceFile File;
    TIFF* Tif = nullptr;
    std::vector<uint8_t> Row; // one row as RGBA bytes
    uint32_t Y = 0;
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

TTiffRowWriter::TTiffRowWriter(QIODevice& device, int32_t width, int32_t height)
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
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(height));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 4);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, extra);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0));
    if (!f.Error.empty()) Fail(f.Error);
    FImpl->Row.resize(size_t(width) * 4);
}

TTiffRowWriter::~TTiffRowWriter() = default;

bool TTiffRowWriter::DoWriteRow(const TColor32* src)
{
    uint8_t* row = FImpl->Row.data();
    const size_t w = FImpl->Row.size() / 4;
    for (size_t x = 0; x < w; ++x) {
        const TColor32 c = src[x];
        row[4 * x] = uint8_t(c >> 16);
        row[4 * x + 1] = uint8_t(c >> 8);
        row[4 * x + 2] = uint8_t(c);
        row[4 * x + 3] = uint8_t(c >> 24);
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

} // namespace plakora

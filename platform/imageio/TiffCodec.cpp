// TIFF through libtiff, from and to memory (TIFFClientOpenExt with per-handle error handlers
// and a bound on libtiff's single allocations). Reading goes through the RGBA interface with
// the stored row order; the Orientation tag is then applied by ApplyOrientation like EXIF.
#include "ImageIOInternal.h"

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
    const uint8_t* data = nullptr; // reading
    QByteArray* out = nullptr;     // writing
    uint64_t size = 0;
    uint64_t pos = 0;
    std::string error;
};

tmsize_t MemRead(thandle_t h, void* buf, tmsize_t n)
{
    auto* f = static_cast<MemFile*>(h);
    if (n <= 0 || f->pos >= f->size) return 0;
    const uint64_t k = std::min<uint64_t>(uint64_t(n), f->size - f->pos);
    const uint8_t* src = f->data ? f->data + f->pos
                                 : reinterpret_cast<const uint8_t*>(f->out->constData()) + f->pos;
    std::memcpy(buf, src, size_t(k));
    f->pos += k;
    return tmsize_t(k);
}
tmsize_t MemWrite(thandle_t h, void* buf, tmsize_t n)
{
    auto* f = static_cast<MemFile*>(h);
    if (!f->out || n < 0) return -1;
    const uint64_t end = f->pos + uint64_t(n);
    if (end > (uint64_t(1) << 31)) return -1;
    if (end > uint64_t(f->out->size())) f->out->resize(qsizetype(end), '\0');
    std::memcpy(f->out->data() + f->pos, buf, size_t(n));
    f->pos = end;
    f->size = uint64_t(f->out->size());
    return n;
}
toff_t MemSeek(thandle_t h, toff_t off, int whence)
{
    auto* f = static_cast<MemFile*>(h);
    int64_t base = 0;
    if (whence == SEEK_CUR) base = int64_t(f->pos);
    else if (whence == SEEK_END) base = int64_t(f->size);
    const int64_t p = base + int64_t(off);
    if (p < 0) return toff_t(-1);
    // Reading never moves past the end; writing may (the gap is filled by the next write).
    if (!f->out && uint64_t(p) > f->size) return toff_t(-1);
    f->pos = uint64_t(p);
    return f->pos;
}
int MemClose(thandle_t) { return 0; }
toff_t MemSize(thandle_t h) { return static_cast<MemFile*>(h)->size; }
int MemMap(thandle_t, void**, toff_t*) { return 0; }
void MemUnmap(thandle_t, void*, toff_t) {}

int ErrorHandler(TIFF*, void* user, const char* module, const char* fmt, va_list ap)
{
    auto* f = static_cast<MemFile*>(user);
    if (f && f->error.empty()) {
        char buf[512];
        std::vsnprintf(buf, sizeof buf, fmt, ap);
        f->error = module ? std::string(module) + ": " + buf : std::string(buf);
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

TIFF* OpenMem(MemFile& f, const char* mode)
{
    TIFFOpenOptions* opts = TIFFOpenOptionsAlloc();
    if (!opts) return nullptr;
    TIFFOpenOptionsSetErrorHandlerExtR(opts, ErrorHandler, &f);
    TIFFOpenOptionsSetWarningHandlerExtR(opts, WarningHandler, &f);
    TIFFOpenOptionsSetMaxSingleMemAlloc(opts, tmsize_t(256) << 20);
    TIFF* tif = TIFFClientOpenExt("memory", mode, &f, MemRead, MemWrite, MemSeek, MemClose, MemSize,
                                  MemMap, MemUnmap, opts);
    TIFFOpenOptionsFree(opts);
    return tif;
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
    h.tif = OpenMem(f, "rm");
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
    h.tif = OpenMem(f, "rm");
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
    if (bitmap.Empty()) throw EImageIOError("TIFF: cannot write an empty bitmap");
    QByteArray bytes;
    MemFile f;
    f.out = &bytes;
    TiffHandle h;
    h.tif = OpenMem(f, "w");
    if (!h.tif) throw EImageIOError("TIFF: " + Reason(f, "cannot create the writer"));
    TIFF* tif = h.tif;
    const uint32_t w = uint32_t(bitmap.Width()), hgt = uint32_t(bitmap.Height());
    const uint16_t extra[1] = {EXTRASAMPLE_UNASSALPHA};
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, hgt);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 4);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, extra);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0));
    std::vector<uint8_t> row(size_t(w) * 4);
    for (uint32_t y = 0; y < hgt; ++y) {
        const TColor32* src = bitmap.ScanLine(int32_t(y));
        for (uint32_t x = 0; x < w; ++x) {
            const TColor32 c = src[x];
            row[4 * x] = uint8_t(c >> 16);
            row[4 * x + 1] = uint8_t(c >> 8);
            row[4 * x + 2] = uint8_t(c);
            row[4 * x + 3] = uint8_t(c >> 24);
        }
        if (TIFFWriteScanline(tif, row.data(), y, 0) < 0)
            throw EImageIOError("TIFF: " + Reason(f, "cannot write a row"));
    }
    if (!TIFFWriteDirectory(tif)) throw EImageIOError("TIFF: " + Reason(f, "cannot write"));
    TIFFClose(tif);
    h.tif = nullptr;
    if (!f.error.empty()) throw EImageIOError("TIFF: " + f.error);
    return bytes;
}

} // namespace plakora

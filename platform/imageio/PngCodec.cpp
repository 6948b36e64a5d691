// PNG through libpng. libpng's error callback stores the message and longjmps to the setjmp of
// the function that drives that step; the C++ objects it needs live in the state record.
#include "ImageIOInternal.h"

#include <QBuffer>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstring>
#include <vector>

#include <png.h>

namespace plakora {

using namespace imageio_detail;

namespace {

struct PngState
{
    png_structp png = nullptr;
    png_infop info = nullptr;
    const uint8_t* data = nullptr;
    size_t size = 0;
    size_t pos = 0;
    std::vector<png_bytep> rows;
    std::unique_ptr<TRowSink> sink;
    TBitmap32 grid;                // an interlaced image reduced: the pixels of the passes read
    std::vector<TColor32> scratch; // one row of the whole width
    int passes = 7;                // of an interlaced image reduced
    TPictureArea gridArea;         // the part of the picture the grid covers
    bool decode = false;           // pixels too, not the header only
    std::string error;
    ~PngState()
    {
        if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    }
};

void PngError(png_structp png, png_const_charp message)
{
    auto* st = static_cast<PngState*>(png_get_error_ptr(png));
    st->error = message ? message : "unknown error";
    png_longjmp(png, 1);
}
void PngWarning(png_structp, png_const_charp) {}

void PngRead(png_structp png, png_bytep out, png_size_t count)
{
    auto* st = static_cast<PngState*>(png_get_io_ptr(png));
    if (count > st->size - st->pos) png_error(png, "file is truncated");
    std::memcpy(out, st->data + st->pos, count);
    st->pos += count;
}

void PngFlush(png_structp) {}

uint32_t BigEndian32(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

// The bytes of all IDAT chunks the file holds (as far as they lie inside it).
uint64_t IdatBytes(const uint8_t* data, size_t size)
{
    uint64_t total = 0;
    for (uint64_t pos = 8; pos + 8 <= size;) {
        const uint64_t length = BigEndian32(data + pos);
        const bool idat = std::memcmp(data + pos + 4, "IDAT", 4) == 0;
        if (idat) total += std::min<uint64_t>(length, size - (pos + 8));
        if (std::memcmp(data + pos + 4, "IEND", 4) == 0) break;
        pos += 12 + length;
    }
    return total;
}

// Adam7: the first column and row of each pass and the steps between them.
constexpr int kPassX[7] = {0, 4, 0, 2, 0, 1, 0};
constexpr int kPassY[7] = {0, 0, 4, 0, 2, 0, 1};
constexpr int kPassDX[7] = {8, 8, 4, 4, 2, 2, 1};
constexpr int kPassDY[7] = {8, 8, 8, 4, 4, 2, 2};
// After pass k (0-based) every pixel of the grid of these steps has been read.
constexpr int kGridX[7] = {8, 4, 4, 2, 2, 1, 1};
constexpr int kGridY[7] = {8, 8, 4, 4, 2, 2, 1};

// The fewest passes whose grid is still at least Tw x Th; all of them (an exact average) while
// the whole image is small.
int PassesFor(png_uint_32 w, png_uint_32 h, int64_t tw, int64_t th)
{
    if (uint64_t(w) * h * 4 <= (uint64_t(16) << 20)) return 7;
    for (int k = 0; k < 7; ++k)
        if ((int64_t(w) + kGridX[k] - 1) / kGridX[k] >= tw &&
            (int64_t(h) + kGridY[k] - 1) / kGridY[k] >= th)
            return k + 1;
    return 7;
}

// An interlaced image reduced (or a part of it): only the passes that give a grid still as
// large as the target are read, into that grid (at most four times the target) of the part,
// which is then reduced like any image.
bool ReadInterlacedReduced(PngState& st, png_uint_32 w, png_uint_32 h, int64_t tw, int64_t th,
                           const TDecodeOptions& options, int orientation)
{
    TRect part{0, 0, int32_t(w), int32_t(h)};
    if (!options.Region.IsEmpty()) part = StoredRegion("PNG", options, orientation, w, h);
    if (tw <= 0 || th <= 0) {
        tw = part.Width();
        th = part.Height();
    }
    // The target the whole image would have at the part's scale decides the passes.
    const int64_t wholeW = (tw * int64_t(w) + part.Width() - 1) / part.Width();
    const int64_t wholeH = (th * int64_t(h) + part.Height() - 1) / part.Height();
    st.passes = PassesFor(w, h, wholeW, wholeH);
    const int gx = kGridX[st.passes - 1], gy = kGridY[st.passes - 1];
    const TRect grid{part.Left / gx, part.Top / gy, (part.Right + gx - 1) / gx,
                     (part.Bottom + gy - 1) / gy};
    TDecodeOptions rest = options;
    rest.Region = TRect{};
    st.sink = std::make_unique<TRowSink>("PNG", grid.Width(), grid.Height(), rest, orientation);
    st.grid.SetSize(grid.Width(), grid.Height());
    st.scratch.resize(w);
    st.gridArea = UprightArea(TPictureArea{double(grid.Left) * gx, double(grid.Top) * gy,
                                           std::min<double>(w, double(grid.Right) * gx),
                                           std::min<double>(h, double(grid.Bottom) * gy)},
                              DecodeOrientation(options, orientation), w, h);
    if (setjmp(png_jmpbuf(st.png))) return false;
    for (int k = 0; k < st.passes; ++k) {
        for (png_uint_32 y = 0; y < h; ++y) {
            png_read_row(st.png, reinterpret_cast<png_bytep>(st.scratch.data()), nullptr);
            if (int64_t(y) < kPassY[k] || (y - kPassY[k]) % kPassDY[k] != 0 || y % gy != 0)
                continue;
            const int32_t gr = int32_t(y / gy);
            if (gr < grid.Top || gr >= grid.Bottom) continue;
            TColor32* dst = st.grid.ScanLine(gr - grid.Top);
            for (png_uint_32 x = png_uint_32(kPassX[k]); x < w; x += png_uint_32(kPassDX[k])) {
                if (x % gx != 0) continue;
                const int32_t gc = int32_t(x / gx);
                if (gc >= grid.Left && gc < grid.Right) dst[gc - grid.Left] = st.scratch[x];
            }
        }
    }
    return true;
}

bool RunDecode(PngState& st, const TDecodeOptions& options, TImageInfo& info)
{
    st.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &st, PngError, PngWarning);
    if (!st.png) {
        st.error = "cannot create the reader";
        return false;
    }
    st.info = png_create_info_struct(st.png);
    if (!st.info) {
        st.error = "cannot create the reader";
        return false;
    }
    if (setjmp(png_jmpbuf(st.png))) return false;
    png_set_read_fn(st.png, &st, PngRead);
    // Our own cap decides about the size; libpng's limits only bound its chunk memory.
    png_set_user_limits(st.png, 0x7fffffff, 0x7fffffff);
    png_set_chunk_malloc_max(st.png, 16u << 20);
    png_set_crc_action(st.png, PNG_CRC_DEFAULT, PNG_CRC_WARN_DISCARD);
    png_read_info(st.png, st.info);

    png_uint_32 w = 0, h = 0;
    int bitDepth = 0, colorType = 0, interlace = 0;
    png_get_IHDR(st.png, st.info, &w, &h, &bitDepth, &colorType, &interlace, nullptr, nullptr);
    info.Type = TImageFileType::Png;
    info.StoredWidth = static_cast<int32_t>(w);
    info.StoredHeight = static_cast<int32_t>(h);
    info.BitsPerPixel = bitDepth * png_get_channels(st.png, st.info);
    info.Samples = png_get_channels(st.png, st.info);
    info.HasAlpha = (colorType & PNG_COLOR_MASK_ALPHA) != 0 ||
                    png_get_valid(st.png, st.info, PNG_INFO_tRNS) != 0;
#ifdef PNG_eXIf_SUPPORTED
    png_uint_32 exifLen = 0;
    png_bytep exif = nullptr;
    if (png_get_eXIf_1(st.png, st.info, &exifLen, &exif) != 0 && exif && exifLen > 0)
        info.Orientation = ParseExifOrientation(exif, exifLen);
#endif
    png_uint_32 ppmX = 0, ppmY = 0;
    int unit = 0;
    if (png_get_pHYs(st.png, st.info, &ppmX, &ppmY, &unit) != 0 && unit == PNG_RESOLUTION_METER &&
        ppmX > 0 && ppmY > 0) {
        info.DpiX = ppmX * 0.0254;
        info.DpiY = ppmY * 0.0254;
    }
    FillInfoOrientation(info);
    if (!st.decode) return true;

    // A picture beyond the largest bitmap is too large however little of it the file holds.
    CheckOutputSize("PNG", w, h, TDecodeOptions{});
    // Deflate gives at most 1032 bytes for one: the rows (a filter byte each) must fit.
    const uint64_t rowBytes =
        (uint64_t(w) * uint64_t(png_get_channels(st.png, st.info)) * uint64_t(bitDepth) + 7) / 8;
    CheckDataPresent("PNG", uint64_t(h) * (rowBytes + 1), IdatBytes(st.data, st.size), 1032, w, h);
    if (bitDepth == 16) png_set_strip_16(st.png);
    if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(st.png);
    if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) png_set_expand_gray_1_2_4_to_8(st.png);
    if (png_get_valid(st.png, st.info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(st.png);
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(st.png);
    png_set_filler(st.png, 0xFF, PNG_FILLER_AFTER);
    png_set_bgr(st.png);
    png_set_interlace_handling(st.png);
    png_read_update_info(st.png, st.info);
    if (png_get_rowbytes(st.png, st.info) != size_t(w) * 4) {
        st.error = "unexpected row layout";
        return false;
    }
    // The chunks after the image data are not needed (a missing IEND is accepted).
    if (interlace != PNG_INTERLACE_NONE) {
        int64_t tw = 0, th = 0;
        StoredTargetSize(options, DecodeOrientation(options, info.Orientation), tw, th);
        if (!options.Region.IsEmpty() || (tw > 0 && (tw < int64_t(w) || th < int64_t(h))))
            return ReadInterlacedReduced(st, w, h, tw, th, options, info.Orientation);
        st.sink = std::make_unique<TRowSink>("PNG", w, h, options, info.Orientation);
        st.rows.resize(h);
        for (png_uint_32 y = 0; y < h; ++y)
            st.rows[y] = reinterpret_cast<png_bytep>(st.sink->OutputRow(int32_t(y)));
        png_read_image(st.png, st.rows.data());
        st.sink->AllRowsDone();
        return true;
    }
    st.sink = std::make_unique<TRowSink>("PNG", w, h, options, info.Orientation);
    for (png_uint_32 y = 0; y < h; ++y) {
        png_read_row(st.png, reinterpret_cast<png_bytep>(st.sink->Row()), nullptr);
        st.sink->RowDone();
    }
    return true;
}

} // namespace

namespace imageio_detail {
TImageInfo PngInfo(const uint8_t* data, size_t size)
{
    PngState st;
    st.data = data;
    st.size = size;
    TImageInfo info;
    if (!RunDecode(st, TDecodeOptions{}, info)) throw EImageIOError("PNG: " + st.error);
    return info;
}
} // namespace imageio_detail

void DecodePng(const uint8_t* data, size_t size, TBitmap32& out, const TDecodeOptions& options,
               TImageInfo* infoOut)
{
    if (!data || size < 8 || png_sig_cmp(data, 0, 8) != 0)
        throw EImageIOError("PNG: not a PNG file");
    CheckSingleFrame("PNG", options);
    TImageInfo info;
    PngState st;
    st.data = data;
    st.size = size;
    st.decode = true;
    if (!RunDecode(st, options, info)) throw EImageIOError("PNG: " + st.error);
    if (!st.grid.Empty()) {
        // The grid of an interlaced image goes through the reduction like any image.
        for (int32_t y = 0; y < st.grid.Height(); ++y) {
            std::memcpy(st.sink->Row(), st.grid.ScanLine(y), size_t(st.grid.Width()) * 4);
            st.sink->RowDone();
        }
        st.grid.SetSize(0, 0);
        st.sink->Finish(out);
        info.Area = st.gridArea;
    } else {
        st.sink->Finish(out, info);
    }
    if (infoOut) *infoOut = info;
}

QByteArray EncodePng(const TBitmap32& bitmap, const TPngWriteOptions& options)
{
    return imageio_detail::EncodeThroughWriter<TPngRowWriter>(bitmap, options);
}

// ---- row by row ----------------------------------------------------------------------------

namespace {

// libpng's error and write callbacks of the row writer; every libpng call of the writer runs
// under a setjmp of its own, so a longjmp never crosses a C++ frame with destructors.
struct TPngStream
{
    png_structp Png = nullptr;
    png_infop Info = nullptr;
    QIODevice* Device = nullptr;
    std::string Error;
    ~TPngStream()
    {
        if (Png) png_destroy_write_struct(&Png, Info ? &Info : nullptr);
    }
};

void StreamError(png_structp png, png_const_charp message)
{
    auto* st = static_cast<TPngStream*>(png_get_error_ptr(png));
    st->Error = message ? message : "unknown error";
    png_longjmp(png, 1);
}

void StreamWrite(png_structp png, png_bytep data, png_size_t count)
{
    auto* st = static_cast<TPngStream*>(png_get_io_ptr(png));
    if (st->Device->write(reinterpret_cast<const char*>(data), qint64(count)) != qint64(count))
        png_error(png, "cannot write to the file");
}

bool StreamBegin(TPngStream& st, int32_t width, int32_t height, const TPngWriteOptions& options)
{
    st.Png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &st, StreamError, PngWarning);
    if (!st.Png) {
        st.Error = "cannot create the writer";
        return false;
    }
    st.Info = png_create_info_struct(st.Png);
    if (!st.Info) {
        st.Error = "cannot create the writer";
        return false;
    }
    if (setjmp(png_jmpbuf(st.Png))) return false;
    png_set_write_fn(st.Png, &st, StreamWrite, PngFlush);
    png_set_compression_level(st.Png, std::clamp(options.CompressionLevel, 0, 9));
    if (options.NoFilter) png_set_filter(st.Png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_IHDR(st.Png, st.Info, png_uint_32(width), png_uint_32(height), 8,
                 options.Alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE,
                 PNG_FILTER_TYPE_BASE);
    if (options.Dpi > 0) {
        const auto ppm =
            png_uint_32(std::clamp(std::lround(options.Dpi / 0.0254), 1L, 0x7FFFFFFFL));
        png_set_pHYs(st.Png, st.Info, ppm, ppm, PNG_RESOLUTION_METER);
    }
    png_write_info(st.Png, st.Info);
    png_set_bgr(st.Png);
    // The rows stay four bytes a pixel; libpng skips the alpha byte after the colours.
    if (!options.Alpha) png_set_filler(st.Png, 0, PNG_FILLER_AFTER);
    return true;
}

bool StreamRow(TPngStream& st, const TColor32* row)
{
    if (setjmp(png_jmpbuf(st.Png))) return false;
    png_write_row(st.Png, reinterpret_cast<png_const_bytep>(row));
    return true;
}

bool StreamEnd(TPngStream& st)
{
    if (setjmp(png_jmpbuf(st.Png))) return false;
    png_write_end(st.Png, nullptr);
    return true;
}

} // namespace

struct TPngRowWriter::TImpl
{
    TPngStream Stream;
};

TPngRowWriter::TPngRowWriter(QIODevice& device, int32_t width, int32_t height,
                             const TPngWriteOptions& options)
    : TImageRowWriter("PNG", height), FImpl(std::make_unique<TImpl>())
{
    if (width <= 0 || height <= 0) Fail("cannot write an empty bitmap");
    if (int64_t(width) * height > TBitmap32::MaxPixels) Fail("image too large");
    FImpl->Stream.Device = &device;
    if (!StreamBegin(FImpl->Stream, width, height, options)) Fail(FImpl->Stream.Error);
}

TPngRowWriter::~TPngRowWriter() = default;

bool TPngRowWriter::DoWriteRow(const TColor32* row)
{
    return StreamRow(FImpl->Stream, row);
}

bool TPngRowWriter::DoFinish()
{
    return StreamEnd(FImpl->Stream);
}

std::string TPngRowWriter::ErrorText() const
{
    return FImpl->Stream.Error;
}

} // namespace plakora

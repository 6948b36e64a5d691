// PNG through libpng. libpng's error callback stores the message and longjmps to the setjmp of
// the function that drives that step; the C++ objects it needs live in the state record. A row
// writer asked to share its work writes the file itself, its rows filtered and deflated in
// chunks over the worker pool.
#include "ImageIOInternal.h"
#include "platform/gfx/WorkerPool.h"

#include <QBuffer>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <png.h>
#include <zlib.h>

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

// ---- rows filtered and deflated over the worker pool ---------------------------------------

namespace {

constexpr size_t kDeflateWindow = 32768;
// The deflate input of one job: whole rows of about a 64th of the image's filtered bytes, kept
// within these bounds. Every chunk starts a new deflate block, whose code tables cost their
// bytes: large images take large chunks, so that the file grows by a few tenths of a percent.
constexpr size_t kMinChunkBytes = size_t(256) << 10;
constexpr size_t kMaxChunkBytes = size_t(1) << 20;
// A batch holds two chunks a worker, or at least one a worker, within this many filtered bytes.
constexpr size_t kBatchBytes = size_t(8) << 20;

void PutBE32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

// The cost libpng gives a filtered row when it picks a filter: each byte as a signed distance
// from 0, summed.
uint32_t FilterCost(const uint8_t* p, size_t n)
{
    uint32_t sum = 0;
    for (size_t i = 0; i < n; ++i)
        sum += p[i] < 128 ? p[i] : 256u - p[i];
    return sum;
}

uint8_t Paeth(int a, int b, int c)
{
    const int p = b - c, q = a - c;
    const int pa = std::abs(p), pb = std::abs(q), pc = std::abs(p + q);
    return uint8_t(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

// A PNG whose image data is cut into chunks of whole rows, each filtered as libpng's
// default heuristic does (the filter of least cost) and deflated by a job of its own with the
// 32 KB before it as its dictionary, ending on a byte boundary (a sync flush): the chunks are
// one zlib stream, whose check sum is combined from theirs. The cut depends on the row size
// only, so the same rows give the same file however many workers take them.
struct TSharedPngStream
{
    QIODevice* Device = nullptr;
    std::string Error;
    int32_t Width = 0, Height = 0;
    size_t Channels = 3; // bytes a pixel in the file
    size_t RowBytes = 0; // a filtered row: the filter byte and the pixels
    int Level = 6, Strategy = Z_FILTERED;
    bool NoFilter = false;
    int32_t ChunkRows = 1, BatchRows = 1;

    // The rows waiting, after the row before them (row 0); left unset until written.
    std::unique_ptr<TColor32[]> Batch;
    int32_t Buffered = 0;        // rows waiting
    bool HavePrevious = false;   // row 0 of Batch holds the row before the first waiting one
    int32_t RowsDone = 0;        // rows deflated
    std::unique_ptr<uint8_t[]> Filtered;
    std::vector<uint8_t> Tail; // the last bytes of the filtered rows deflated (the window)
    uLong Adler = 1;

    struct TWorker
    {
        z_stream Z{};
        bool Ready = false;
        std::vector<uint8_t> Prev, Cur, Trial, Best, Dictionary;
        ~TWorker()
        {
            if (Ready) deflateEnd(&Z);
        }
    };
    std::vector<std::unique_ptr<TWorker>> Workers;
    struct TChunk
    {
        std::vector<uint8_t> Out; // the IDAT chunk whole: length, type, data, CRC
        uLong Adler = 1;
        uLong Crc = 0;     // of the type and the data written so far
        size_t Length = 0; // of the filtered rows
        bool Failed = false;
    };
    std::vector<TChunk> Chunks;

    bool Failed(const char* text)
    {
        if (Error.empty()) Error = text;
        return false;
    }
    bool Put(const uint8_t* p, size_t n)
    {
        if (Device->write(reinterpret_cast<const char*>(p), qint64(n)) != qint64(n))
            return Failed("cannot write to the file");
        return true;
    }
    bool PutChunk(const char* type, const uint8_t* data, uint32_t n)
    {
        uint8_t head[8];
        PutBE32(head, n);
        std::memcpy(head + 4, type, 4);
        uLong crc = crc32(0, head + 4, 4);
        if (n) crc = crc32(crc, data, n);
        uint8_t tail[4];
        PutBE32(tail, uint32_t(crc));
        return Put(head, 8) && (n == 0 || Put(data, n)) && Put(tail, 4);
    }

    bool Begin(int32_t width, int32_t height, const TPngWriteOptions& options);
    void Pixels(const TColor32* row, uint8_t* out) const;
    void FilterRow(TWorker& w, const TColor32* prev, const TColor32* row, uint8_t* out) const;
    void Deflate(TWorker& w, int32_t chunk, int32_t firstRow, int32_t rows, bool last);
    bool Flush(bool last);
    bool Row(const TColor32* row);
    bool End();
};

bool TSharedPngStream::Begin(int32_t width, int32_t height, const TPngWriteOptions& options)
{
    Width = width;
    Height = height;
    Channels = options.Alpha ? 4 : 3;
    RowBytes = 1 + size_t(width) * Channels;
    Level = std::clamp(options.CompressionLevel, 0, 9);
    NoFilter = options.NoFilter;
    // libpng's strategy: filtered rows deflate better with fewer matches tried.
    Strategy = NoFilter ? Z_DEFAULT_STRATEGY : Z_FILTERED;
    const size_t chunkBytes =
        std::clamp(RowBytes * size_t(height) / 64, kMinChunkBytes, kMaxChunkBytes);
    ChunkRows = int32_t(std::clamp<size_t>(chunkBytes / RowBytes, 1, size_t(height)));
    TWorkerPool& pool = TWorkerPool::Global();
    const int32_t workers = std::max(1, pool.WorkerCount());
    // Two chunks a worker at a time where memory allows, so that a slow one does not hold up
    // the batch.
    const size_t chunks = std::max<size_t>(
        size_t(workers), std::min<size_t>(size_t(2) * workers, kBatchBytes / chunkBytes));
    const int64_t batch = int64_t(ChunkRows) * int64_t(chunks);
    BatchRows = int32_t(std::clamp<int64_t>(batch, 1, height));
    Batch = std::make_unique_for_overwrite<TColor32[]>(size_t(BatchRows + 1) * size_t(width));
    Filtered = std::make_unique_for_overwrite<uint8_t[]>(size_t(BatchRows) * RowBytes);
    for (int32_t k = 0; k < workers; ++k)
        Workers.push_back(std::make_unique<TWorker>());
    Chunks.resize(size_t((BatchRows + ChunkRows - 1) / ChunkRows));

    static const uint8_t signature[8] = {137, 'P', 'N', 'G', 13, 10, 26, 10};
    uint8_t ihdr[13];
    PutBE32(ihdr, uint32_t(width));
    PutBE32(ihdr + 4, uint32_t(height));
    ihdr[8] = 8;                          // bits a channel
    ihdr[9] = options.Alpha ? 6 : 2;      // RGBA or RGB
    ihdr[10] = ihdr[11] = ihdr[12] = 0;   // deflate, adaptive filters, not interlaced
    if (!Put(signature, 8) || !PutChunk("IHDR", ihdr, 13)) return false;
    if (options.Dpi > 0) {
        const auto ppm =
            uint32_t(std::clamp(std::lround(options.Dpi / 0.0254), 1L, 0x7FFFFFFFL));
        uint8_t phys[9];
        PutBE32(phys, ppm);
        PutBE32(phys + 4, ppm);
        phys[8] = 1; // metres
        if (!PutChunk("pHYs", phys, 9)) return false;
    }
    return true;
}

// The file's bytes of a row: R, G, B (and A) from the words' B, G, R, A.
void TSharedPngStream::Pixels(const TColor32* row, uint8_t* out) const
{
    if (Channels == 4) {
        for (int32_t x = 0; x < Width; ++x, out += 4) {
            const TColor32 c = row[x];
            out[0] = uint8_t(c >> 16);
            out[1] = uint8_t(c >> 8);
            out[2] = uint8_t(c);
            out[3] = uint8_t(c >> 24);
        }
    } else {
        for (int32_t x = 0; x < Width; ++x, out += 3) {
            const TColor32 c = row[x];
            out[0] = uint8_t(c >> 16);
            out[1] = uint8_t(c >> 8);
            out[2] = uint8_t(c);
        }
    }
}

// Out gets the filter byte and the row filtered: the filter of least cost, the first of
// None, Sub, Up, Average and Paeth on a tie. Prev is null for the image's first row.
void TSharedPngStream::FilterRow(TWorker& w, const TColor32* prev, const TColor32* row,
                                 uint8_t* out) const
{
    const size_t n = RowBytes - 1, bpp = Channels;
    w.Cur.resize(n);
    w.Prev.resize(n);
    w.Trial.resize(n);
    w.Best.resize(n);
    Pixels(row, w.Cur.data());
    if (NoFilter) {
        out[0] = 0;
        std::memcpy(out + 1, w.Cur.data(), n);
        return;
    }
    if (prev)
        Pixels(prev, w.Prev.data());
    else
        std::fill(w.Prev.begin(), w.Prev.end(), uint8_t(0));
    const uint8_t* c = w.Cur.data();
    const uint8_t* u = w.Prev.data();
    uint8_t* t = w.Trial.data();
    uint8_t best = 0;
    uint32_t least = FilterCost(c, n);
    std::memcpy(w.Best.data(), c, n);
    auto take = [&](uint8_t type) {
        const uint32_t cost = FilterCost(t, n);
        if (cost < least) {
            least = cost;
            best = type;
            std::swap(w.Trial, w.Best);
            t = w.Trial.data();
        }
    };
    for (size_t i = 0; i < n; ++i) // Sub
        t[i] = uint8_t(c[i] - (i >= bpp ? c[i - bpp] : 0));
    take(1);
    for (size_t i = 0; i < n; ++i) // Up
        t[i] = uint8_t(c[i] - u[i]);
    take(2);
    for (size_t i = 0; i < n; ++i) // Average
        t[i] = uint8_t(c[i] - ((i >= bpp ? c[i - bpp] : 0) + u[i]) / 2);
    take(3);
    for (size_t i = 0; i < n; ++i) // Paeth
        t[i] = uint8_t(c[i] - (i >= bpp ? Paeth(c[i - bpp], u[i], u[i - bpp]) : u[i]));
    take(4);
    out[0] = best;
    std::memcpy(out + 1, w.Best.data(), n);
}

// Deflates the filtered rows FirstRow .. FirstRow + Rows - 1 of the batch as chunk Chunk.
void TSharedPngStream::Deflate(TWorker& w, int32_t chunk, int32_t firstRow, int32_t rows,
                               bool last)
{
    TChunk& out = Chunks[size_t(chunk)];
    out.Failed = true;
    if (!w.Ready) {
        if (deflateInit2(&w.Z, Level, Z_DEFLATED, -15, 8, Strategy) != Z_OK) return;
        w.Ready = true;
    } else if (deflateReset(&w.Z) != Z_OK) {
        return;
    }
    const size_t begin = size_t(firstRow) * RowBytes, length = size_t(rows) * RowBytes;
    const uint8_t* in = Filtered.get() + begin;
    // The window before the chunk: the end of the batches before and of this one's rows.
    const bool first = RowsDone + firstRow == 0;
    if (!first) {
        const size_t own = std::min(begin, kDeflateWindow);
        const size_t before = std::min(Tail.size(), kDeflateWindow - own);
        w.Dictionary.assign(Tail.end() - ptrdiff_t(before), Tail.end());
        w.Dictionary.insert(w.Dictionary.end(), in - own, in);
        if (deflateSetDictionary(&w.Z, w.Dictionary.data(), uInt(w.Dictionary.size())) != Z_OK)
            return;
    }
    // Room for the chunk's head, the zlib header, the data and its sync marker, the check sum
    // and the CRC.
    const size_t head = 8 + (first ? 2 : 0);
    out.Out.resize(head + deflateBound(&w.Z, uLong(length)) + 16 + 4 + 4);
    w.Z.next_in = const_cast<Bytef*>(in);
    w.Z.avail_in = uInt(length);
    size_t used = head;
    for (;;) {
        w.Z.next_out = out.Out.data() + used;
        w.Z.avail_out = uInt(out.Out.size() - 8 - used);
        const int rc = deflate(&w.Z, last ? Z_FINISH : Z_SYNC_FLUSH);
        used = size_t(w.Z.next_out - out.Out.data());
        if (rc == Z_STREAM_END || (!last && rc == Z_OK && w.Z.avail_out > 0)) break;
        if (rc != Z_OK && rc != Z_BUF_ERROR) return;
        out.Out.resize(out.Out.size() * 2);
    }
    if (first) {
        // The zlib header of a 32 KB window at the level's mark, its check bits made up.
        int flags = 3;
        if (Strategy >= Z_HUFFMAN_ONLY || Level < 2)
            flags = 0;
        else if (Level < 6)
            flags = 1;
        else if (Level == 6)
            flags = 2;
        const unsigned header = (0x78u << 8) | unsigned(flags << 6);
        out.Out[8] = 0x78;
        out.Out[9] = uint8_t((header + 31 - header % 31) & 0xFF);
    }
    out.Out.resize(used + 4); // the CRC; the check sum of the last one is added after
    std::memcpy(out.Out.data() + 4, "IDAT", 4);
    out.Crc = crc32(crc32(0, nullptr, 0), out.Out.data() + 4, uInt(used - 4));
    out.Length = length;
    out.Adler = adler32(adler32(0, nullptr, 0), in, uInt(length));
    out.Failed = false;
}

bool TSharedPngStream::Flush(bool last)
{
    if (Buffered == 0) return true;
    TWorkerPool& pool = TWorkerPool::Global();
    const int32_t workers = int32_t(Workers.size());
    const TColor32* rows = Batch.get() + size_t(Width); // row 0 is the one before
    const size_t stride = size_t(Width);
    // The rows filtered, a group of rows a job.
    constexpr int32_t kGroup = 16;
    const int32_t groups = (Buffered + kGroup - 1) / kGroup;
    pool.ForEachRow(
        0, groups,
        [&](int32_t g, int32_t worker) {
            TWorker& w = *Workers[size_t(worker)];
            for (int32_t y = g * kGroup, e = std::min(Buffered, y + kGroup); y < e; ++y) {
                const TColor32* prev =
                    y > 0 || HavePrevious ? rows + (ptrdiff_t(y) - 1) * ptrdiff_t(stride) : nullptr;
                FilterRow(w, prev, rows + y * stride, Filtered.get() + size_t(y) * RowBytes);
            }
        },
        workers);
    const int32_t chunks = (Buffered + ChunkRows - 1) / ChunkRows;
    pool.ForEachRow(
        0, chunks,
        [&](int32_t k, int32_t worker) {
            const int32_t first = k * ChunkRows, n = std::min(ChunkRows, Buffered - first);
            Deflate(*Workers[size_t(worker)], k, first, n, last && k == chunks - 1);
        },
        workers);
    for (int32_t k = 0; k < chunks; ++k) {
        TChunk& c = Chunks[size_t(k)];
        if (c.Failed) return Failed("cannot compress the image data");
        Adler = adler32_combine(Adler, c.Adler, z_off_t(c.Length));
        if (last && k == chunks - 1) {
            uint8_t sum[4];
            PutBE32(sum, uint32_t(Adler));
            c.Out.insert(c.Out.end() - 4, sum, sum + 4);
            c.Crc = crc32(c.Crc, sum, 4);
        }
        const size_t data = c.Out.size() - 12;
        if (data > 0x7FFFFFFF) return Failed("cannot compress the image data");
        PutBE32(c.Out.data(), uint32_t(data));
        PutBE32(c.Out.data() + c.Out.size() - 4, uint32_t(c.Crc));
        if (!Put(c.Out.data(), c.Out.size())) return false;
    }
    // The window the next batch's first chunk starts from.
    const size_t bytes = size_t(Buffered) * RowBytes;
    const size_t keep = std::min(bytes, kDeflateWindow);
    if (keep < kDeflateWindow) {
        Tail.insert(Tail.end(), Filtered.get(), Filtered.get() + bytes);
        if (Tail.size() > kDeflateWindow) Tail.erase(Tail.begin(), Tail.end() - kDeflateWindow);
    } else {
        Tail.assign(Filtered.get() + bytes - keep, Filtered.get() + bytes);
    }
    // The last row stays as the one before the next batch.
    std::memcpy(Batch.get(), rows + (Buffered - 1) * stride, stride * sizeof(TColor32));
    HavePrevious = true;
    RowsDone += Buffered;
    Buffered = 0;
    return true;
}

bool TSharedPngStream::Row(const TColor32* row)
{
    std::memcpy(Batch.get() + size_t(Buffered + 1) * size_t(Width), row,
                size_t(Width) * sizeof(TColor32));
    ++Buffered;
    if (Buffered < BatchRows) return true;
    return Flush(RowsDone + Buffered == Height);
}

bool TSharedPngStream::End()
{
    if (!Flush(true)) return false;
    return PutChunk("IEND", nullptr, 0);
}

} // namespace

struct TPngRowWriter::TImpl
{
    TPngStream Stream;
    std::unique_ptr<TSharedPngStream> Shared;
};

TPngRowWriter::TPngRowWriter(QIODevice& device, int32_t width, int32_t height,
                             const TPngWriteOptions& options)
    : TImageRowWriter("PNG", height), FImpl(std::make_unique<TImpl>())
{
    if (width <= 0 || height <= 0) Fail("cannot write an empty bitmap");
    if (int64_t(width) * height > TBitmap32::MaxPixels) Fail("image too large");
    if (options.SharedWork) {
        FImpl->Shared = std::make_unique<TSharedPngStream>();
        FImpl->Shared->Device = &device;
        if (!FImpl->Shared->Begin(width, height, options)) Fail(FImpl->Shared->Error);
        return;
    }
    FImpl->Stream.Device = &device;
    if (!StreamBegin(FImpl->Stream, width, height, options)) Fail(FImpl->Stream.Error);
}

TPngRowWriter::~TPngRowWriter() = default;

bool TPngRowWriter::DoWriteRow(const TColor32* row)
{
    return FImpl->Shared ? FImpl->Shared->Row(row) : StreamRow(FImpl->Stream, row);
}

bool TPngRowWriter::DoFinish()
{
    return FImpl->Shared ? FImpl->Shared->End() : StreamEnd(FImpl->Stream);
}

std::string TPngRowWriter::ErrorText() const
{
    return FImpl->Shared ? FImpl->Shared->Error : FImpl->Stream.Error;
}

} // namespace plakora

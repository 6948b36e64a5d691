// BMP, our own reader and writer. Reads the 12-byte core header and the 40/52/56/108/124-byte
// information headers; 1, 4, 8 bits with palette, 16 and 32 bits (BI_RGB or bit fields), 24
// bits, RLE8 and RLE4; bottom-up and top-down. Every offset and size is checked in 64 bits
// against the bytes present.
#include "ImageIOInternal.h"

#include <QBuffer>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace plakora {

using namespace imageio_detail;

namespace {

// Reads BMP files into a TBitmap32 and writes bitmaps out as 24- or 32-bit uncompressed BMP.
// Decoding parses the headers into a BmpHeader, rejects combinations it cannot read, builds the
// palette or channel masks, and then hands rows to a TRowSink in file order. Run-length data has
// its own loop because its codes, not a fixed stride, decide where a row ends. Writing goes row by
// row through TBmpRowWriter: the constructor writes the 54 header bytes, each row is then placed
// by seeking, and finishing moves the device past the image. All multi-byte values are assembled
// and stored low byte first, whatever the byte order of the machine.
uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t U32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
int32_t I32(const uint8_t* p) { return int32_t(U32(p)); }
void Put16(QByteArray& b, uint16_t v)
{
    b.append(char(v & 255));
    b.append(char(v >> 8));
}
void Put32(QByteArray& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i) b.append(char((v >> (8 * i)) & 255));
}

constexpr uint32_t BI_RGB = 0, BI_RLE8 = 1, BI_RLE4 = 2, BI_BITFIELDS = 3, BI_ALPHABITFIELDS = 6;

struct BmpHeader
{
    uint32_t offBits = 0;
    uint32_t headerSize = 0;
    int64_t width = 0;
    int64_t height = 0; // absolute
    bool topDown = false;
    uint16_t bitCount = 0;
    uint32_t compression = 0;
    uint32_t clrUsed = 0;
    uint32_t masks[4] = {0, 0, 0, 0}; // R, G, B, A
    bool hasMasks = false;
    // Counted from the start of the file, unlike the header fields, which are read relative to
    // byte 14.
    size_t paletteOffset = 0;
    // Core headers store B, G, R per colour; the other headers add a fourth byte, which the
    // palette loop does not read.
    int paletteEntrySize = 4;
    int32_t xPelsPerMeter = 0, yPelsPerMeter = 0;
};

// Turns the raw header into a BmpHeader and throws if a field it needs lies past the end of the
// data. It does not judge the bit count, the compression or whether the width is positive; that is
// left to the caller. The minimum of 26 bytes is the 14-byte file header plus the smallest
// information header of 12.
BmpHeader ParseHeader(const uint8_t* data, size_t size)
{
    if (!data || size < 26 || data[0] != 'B' || data[1] != 'M')
        throw EImageIOError("BMP: not a BMP file");
    BmpHeader h;
    h.offBits = U32(data + 10);
    h.headerSize = U32(data + 14);
    const uint8_t* ih = data + 14;
    if (h.headerSize == 12) {
        h.width = U16(ih + 4);
        h.height = U16(ih + 6);
        h.bitCount = U16(ih + 10);
        h.paletteEntrySize = 3;
    } else if (h.headerSize == 40 || h.headerSize == 52 || h.headerSize == 56 ||
               h.headerSize == 64 || h.headerSize == 108 || h.headerSize == 124) {
        // This one check covers the reads below up to the declared header size, including the
        // masks inside headers of 52 bytes and more.
        if (size < 14 + size_t(h.headerSize))
            throw EImageIOError("BMP: file is truncated in its header");
        h.width = I32(ih + 4);
        const int32_t rawHeight = I32(ih + 8);
        if (rawHeight == INT32_MIN) throw EImageIOError("BMP: invalid image height");
        // The sign of the height only gives the row order: -5 means five rows stored top row
        // first, 5 means five rows stored bottom row first.
        h.topDown = rawHeight < 0;
        h.height = rawHeight < 0 ? -int64_t(rawHeight) : rawHeight;
        h.bitCount = U16(ih + 14);
        h.compression = U32(ih + 16);
        h.clrUsed = U32(ih + 32);
        h.xPelsPerMeter = I32(ih + 24);
        h.yPelsPerMeter = I32(ih + 28);
        if (h.headerSize >= 52) {
            for (int i = 0; i < 3; ++i) h.masks[i] = U32(ih + 40 + 4 * i);
            if (h.headerSize >= 56) h.masks[3] = U32(ih + 52);
            h.hasMasks = true;
        }
        if (h.compression == BI_BITFIELDS || h.compression == BI_ALPHABITFIELDS) {
            // A 40-byte header has no room for masks, so they follow it at byte 54 (14 + 40) and
            // need their own length check. Larger headers have already supplied theirs above.
            if (h.headerSize == 40) {
                const int count = h.compression == BI_ALPHABITFIELDS ? 4 : 3;
                if (size < 54 + size_t(4 * count))
                    throw EImageIOError("BMP: file is truncated in its bit fields");
                for (int i = 0; i < count; ++i) h.masks[i] = U32(data + 54 + 4 * i);
                h.hasMasks = true;
            }
        }
    } else {
        throw EImageIOError("BMP: unsupported information header size " +
                            std::to_string(h.headerSize));
    }
    h.paletteOffset = 14 + size_t(h.headerSize);
    if (h.headerSize == 40 && (h.compression == BI_BITFIELDS || h.compression == BI_ALPHABITFIELDS))
        h.paletteOffset += h.compression == BI_ALPHABITFIELDS ? 16 : 12;
    return h;
}

// Works from the header alone, so HasAlpha says what the format may carry. DecodeBmp can still
// find every alpha byte 0 in a 32-bit image and deliver it opaque.
TImageInfo InfoOf(const BmpHeader& h)
{
    TImageInfo info;
    info.Type = TImageFileType::Bmp;
    info.StoredWidth = h.width > INT32_MAX ? INT32_MAX : int32_t(h.width);
    info.StoredHeight = h.height > INT32_MAX ? INT32_MAX : int32_t(h.height);
    info.BitsPerPixel = h.bitCount;
    // 32 bits may carry alpha; 16 bits only through bit fields with an alpha mask.
    const bool fields = h.compression == BI_BITFIELDS || h.compression == BI_ALPHABITFIELDS;
    info.HasAlpha = h.bitCount == 32 || (h.bitCount == 16 && fields && h.masks[3] != 0);
    // Both resolutions must be positive, otherwise the defaults of TImageInfo stay. 2835 pixels
    // per metre gives 2835 * 0.0254, about 72 dpi.
    if (h.xPelsPerMeter > 0 && h.yPelsPerMeter > 0) {
        info.DpiX = h.xPelsPerMeter * 0.0254;
        info.DpiY = h.yPelsPerMeter * 0.0254;
    }
    FillInfoOrientation(info);
    return info;
}

// One colour channel of a masked pixel: shift is the position of the mask's lowest set bit, bits
// the length of the run of ones from there. Built by MakeChannel.
struct MaskChannel
{
    uint32_t mask = 0;
    int shift = 0;
    int bits = 0;
    uint8_t Get(uint32_t v) const
    {
        if (!mask) return 0;
        const uint32_t x = (v & mask) >> shift;
        // Wide channels keep their top 8 bits: a 10-bit 1023 becomes 1023 >> 2 = 255.
        if (bits >= 8) return uint8_t(x >> (bits - 8));
        const uint32_t max = (1u << bits) - 1;
        // Narrow channels are scaled with rounding so that the largest value reaches 255. With 5
        // bits, 31 gives 255 and 16 gives (4080 + 15) / 31 = 132. A plain left shift would leave
        // white at 248.
        return uint8_t((x * 255 + max / 2) / max);
    }
};
// Finds shift and bits by scanning the mask from its low end: 0x07E0 gives shift 5 and bits 6. A
// zero mask must return early, as the search for its lowest set bit would never end.
MaskChannel MakeChannel(uint32_t mask)
{
    MaskChannel c;
    c.mask = mask;
    if (!mask) return c;
    while (!((mask >> c.shift) & 1)) ++c.shift;
    uint32_t m = mask >> c.shift;
    while (m & 1) {
        ++c.bits;
        m >>= 1;
    }
    return c;
}

} // namespace

namespace imageio_detail {
// Needs only the headers, so it also answers for a file whose pixel data is cut short.
TImageInfo BmpInfo(const uint8_t* data, size_t size) { return InfoOf(ParseHeader(data, size)); }
} // namespace imageio_detail

// Checks the format, the palette and the amount of pixel data before it creates the sink, and
// throws EImageIOError on the first problem. infoOut may be null and is filled only after the
// whole image has been decoded.
void DecodeBmp(const uint8_t* data, size_t size, TBitmap32& out, const TDecodeOptions& options,
               TImageInfo* infoOut)
{
    const BmpHeader h = ParseHeader(data, size);
    CheckSingleFrame("BMP", options);
    TImageInfo info = InfoOf(h);
    // The stored size is checked under default options here; the caller's options come into play
    // with the sink.
    CheckOutputSize("BMP", h.width, h.height, TDecodeOptions{});
    const int bpp = h.bitCount;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
        throw EImageIOError("BMP: unsupported bit count " + std::to_string(bpp));
    const uint32_t comp = h.compression;
    const bool rle = comp == BI_RLE8 || comp == BI_RLE4;
    if (comp == BI_RLE8 && bpp != 8) throw EImageIOError("BMP: RLE8 needs 8 bits per pixel");
    if (comp == BI_RLE4 && bpp != 4) throw EImageIOError("BMP: RLE4 needs 4 bits per pixel");
    if ((comp == BI_BITFIELDS || comp == BI_ALPHABITFIELDS) && bpp != 16 && bpp != 32)
        throw EImageIOError("BMP: bit fields need 16 or 32 bits per pixel");
    if (comp != BI_RGB && !rle && comp != BI_BITFIELDS && comp != BI_ALPHABITFIELDS)
        throw EImageIOError("BMP: unsupported compression " + std::to_string(comp));
    if (rle && h.topDown) throw EImageIOError("BMP: a compressed image cannot be top-down");

    // Palette.
    std::vector<TColor32> palette;
    if (bpp <= 8) {
        // A colour count of 0 means the full table for the bit depth, such as 16 colours for 4
        // bits. A larger declared count is cut to that table size.
        int64_t count = h.clrUsed ? int64_t(h.clrUsed) : (int64_t(1) << bpp);
        count = std::min<int64_t>(count, int64_t(1) << bpp);
        // Counts the whole entries left in the file. If the palette would start at or past the
        // end, the result is below 1 and the file is rejected.
        const int64_t avail = (int64_t(size) - int64_t(h.paletteOffset)) / h.paletteEntrySize;
        if (avail < 1) throw EImageIOError("BMP: file is truncated in its colour table");
        count = std::min(count, avail);
        // The table always has one entry for each index the bit depth can express, so pixel loops
        // can look up without a range check. Indexes beyond the stored colours give opaque black.
        palette.assign(size_t(1) << bpp, 0xFF000000u);
        for (int64_t i = 0; i < count; ++i) {
            const uint8_t* p = data + h.paletteOffset + size_t(i) * size_t(h.paletteEntrySize);
            palette[size_t(i)] = 0xFF000000u | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
        }
    }
    if (h.offBits >= size) throw EImageIOError("BMP: pixel data offset beyond the end of the file");
    const uint8_t* pix = data + h.offBits;
    const uint64_t avail = size - h.offBits;
    const int64_t W = h.width, H = h.height;
    // Rows are padded to a multiple of four bytes. Three pixels of 24 bits take 72 bits, so (72 +
    // 31) / 32 = 3 words, or 12 bytes.
    const uint64_t stride = ((uint64_t(W) * uint64_t(bpp) + 31) / 32) * 4;
    // The file size alone decides whether the declared size can be there: uncompressed rows
    // must all be present (the last row's padding may be missing); run-length data moves at
    // most 255 rows down per four bytes (a delta code).
    if (!rle) {
        const uint64_t lastRow = (uint64_t(W) * uint64_t(bpp) + 7) / 8;
        // For that three-pixel row and two rows, 12 + 9 = 21 bytes are enough, since the last row
        // needs only its 9 pixel bytes.
        if (stride * uint64_t(H - 1) + lastRow > avail)
            throw EImageIOError(ifTruncated, "BMP: pixel data is truncated", W, H);
    } else {
        // 255 rows per four bytes is 63.75 rows per byte, rounded up to 64 so that no possible
        // stream is refused.
        CheckDataPresent("BMP", uint64_t(H), avail, 64, W, H);
    }

    MaskChannel ch[4];
    bool useMasks = false;
    bool forceOpaque = false;
    if (!rle && (bpp == 16 || bpp == 32)) {
        uint32_t m[4] = {h.masks[0], h.masks[1], h.masks[2], h.masks[3]};
        const bool fields = comp == BI_BITFIELDS || comp == BI_ALPHABITFIELDS;
        if (!fields) {
            if (bpp == 16) {
                // Without bit fields a 16-bit pixel holds five bits each of red, green and blue,
                // and the top bit is ignored.
                m[0] = 0x7C00;
                m[1] = 0x03E0;
                m[2] = 0x001F;
                m[3] = 0;
                useMasks = true;
            }
        } else {
            useMasks = true;
        }
        if (useMasks)
            for (int i = 0; i < 4; ++i)
                ch[i] = MakeChannel(m[i]);
        // Plain 32-bit pixels use their fourth byte as alpha even when a larger header brought
        // masks along, since the masks count only with a bit-field compression.
        if (bpp == 32 && !useMasks) {
            // All alpha bytes 0 is the usual form of "no alpha": read as opaque.
            forceOpaque = true;
            // The choice is made for the whole image, so it must be settled before the first row
            // goes out. A single nonzero alpha byte anywhere keeps all stored alpha values.
            for (int64_t r = 0; r < H && forceOpaque; ++r) {
                const uint8_t* src = pix + size_t(stride) * size_t(r);
                for (int64_t x = 0; x < W; ++x)
                    if (src[4 * size_t(x) + 3] != 0) {
                        forceOpaque = false;
                        break;
                    }
            }
        }
    }

    // Bottom-up files give their rows last row first.
    TRowSink sink("BMP", W, H, options, 1, !h.topDown);
    if (rle) {
        // Pixels the stream skips stay transparent black (0), as delta codes mean "untouched".
        // Rows go out as the stream leaves them.
        uint64_t p = 0;
        int64_t x = 0, y = 0;
        bool done = false;
        TColor32* row = sink.Row();
        std::fill(row, row + W, TColor32(0));
        // Ends the current row and opens the next. The old row pointer must not be used after
        // RowDone, so row is fetched again, but not after the last row, where no next one exists.
        auto nextRow = [&]() {
            sink.RowDone();
            ++y;
            x = 0;
            if (y < H) {
                row = sink.Row();
                // A row a reduction does not sample is written but never read.
                if (sink.RowWanted()) std::fill(row, row + W, TColor32(0));
            }
        };
        // Pixels past the right edge are dropped, yet x still advances, so an overlong run does
        // not wrap into the next row.
        auto put = [&](uint8_t index) {
            if (x < W && y < H) row[x] = palette[index];
            ++x;
        };
        while (!done) {
            if (p + 2 > avail) throw EImageIOError("BMP: compressed data is truncated");
            const uint8_t a = pix[p], b = pix[p + 1];
            p += 2;
            // Encoded run: a is the pixel count and b the colour. In RLE4, b holds two indexes
            // used in turn, high half first: a = 3, b = 0x12 gives 1, 2, 1.
            if (a > 0) {
                for (int i = 0; i < a; ++i) {
                    if (comp == BI_RLE8) put(b);
                    else put(uint8_t((i & 1) ? (b & 15) : (b >> 4)));
                    if (x > W) break;
                }
            } else if (b == 0) {
                nextRow();
            } else if (b == 1) {
                // The end code leaves the current row open; the loop after the stream closes it.
                done = true;
            } else if (b == 2) {
                if (p + 2 > avail) throw EImageIOError("BMP: compressed data is truncated");
                x += pix[p];
                // The delta moves right by the first byte and down by the second. nextRow resets x
                // to 0, so the column is put back after each row. The row limit stops a delta that
                // points below the image.
                for (int k = 0; k < pix[p + 1] && y < H; ++k) {
                    const int64_t keep = x;
                    nextRow();
                    x = keep;
                }
                p += 2;
            } else {
                const uint64_t bytes = comp == BI_RLE8 ? b : (uint64_t(b) + 1) / 2;
                // Literal pixels are padded to an even number of bytes. Five pixels take 5 bytes
                // in RLE8, padded to 6, and 3 bytes in RLE4, padded to 4. The padded length must
                // be present, and p must skip it to land on the next code.
                const uint64_t padded = (bytes + 1) & ~uint64_t(1);
                if (p + padded > avail) throw EImageIOError("BMP: compressed data is truncated");
                for (int i = 0; i < b; ++i) {
                    const uint8_t v = pix[p + (comp == BI_RLE8 ? size_t(i) : size_t(i) / 2)];
                    put(comp == BI_RLE8 ? v : uint8_t((i & 1) ? (v & 15) : (v >> 4)));
                }
                p += padded;
            }
            // Once the last row is closed, the rest of the stream is not read, so a missing end
            // code does no harm.
            if (y >= H) done = true;
        }
        // Rows the stream never reached stay transparent.
        while (y < H)
            nextRow();
    } else {
        for (int64_t r = 0; r < H; ++r) {
            // A row the sink does not want is still reported as done to keep the sink's row count
            // in step with r.
            if (!sink.RowWanted()) {
                sink.RowDone();
                continue;
            }
            const uint8_t* src = pix + size_t(stride) * size_t(r);
            TColor32* dst = sink.Row();
            switch (bpp) {
            case 1:
            case 4:
            case 8: {
                const int perByte = 8 / bpp;
                const uint8_t mask = uint8_t((1u << bpp) - 1);
                for (int64_t x = 0; x < W; ++x) {
                    const uint8_t byte = src[x / perByte];
                    // The leftmost pixel sits in the highest bits. With 4 bits, x = 0 gives shift
                    // 4 and x = 1 gives shift 0; with 1 bit, x = 0 gives shift 7.
                    const int shift = 8 - bpp * (1 + int(x % perByte));
                    dst[x] = palette[(byte >> shift) & mask];
                }
                break;
            }
            case 24:
                for (int64_t x = 0; x < W; ++x) {
                    const uint8_t* q = src + 3 * size_t(x);
                    dst[x] = 0xFF000000u | (uint32_t(q[2]) << 16) | (uint32_t(q[1]) << 8) | q[0];
                }
                break;
            case 16:
            case 32:
                for (int64_t x = 0; x < W; ++x) {
                    if (!useMasks) {
                        dst[x] = U32(src + 4 * size_t(x)); // B, G, R, A as stored
                        if (forceOpaque) dst[x] |= 0xFF000000u;
                        continue;
                    }
                    const uint32_t v = bpp == 16 ? U16(src + 2 * size_t(x)) : U32(src + 4 * size_t(x));
                    // Without an alpha mask the pixel is opaque; Get would return 0 for an empty
                    // mask and make it transparent.
                    const uint32_t a = ch[3].mask ? ch[3].Get(v) : 255u;
                    dst[x] = (a << 24) | (uint32_t(ch[0].Get(v)) << 16) |
                             (uint32_t(ch[1].Get(v)) << 8) | ch[2].Get(v);
                }
                break;
            }
            sink.RowDone();
        }
    }
    // BMP records no orientation.
    sink.Finish(out, info);
    if (infoOut) *infoOut = info;
}

QByteArray EncodeBmp(const TBitmap32& bitmap, int bitsPerPixel, double dpi)
{
    return imageio_detail::EncodeThroughWriter<TBmpRowWriter>(bitmap, bitsPerPixel, dpi);
}

// ---- row by row ----------------------------------------------------------------------------

struct TBmpRowWriter::TImpl
{
    QIODevice* Device = nullptr;
    qint64 Base = 0; // the device position of the file's first byte
    // Y is the next row to write, counted from the top of the image.
    int32_t Width = 0, Height = 0, Y = 0;
    int Bits = 32;
    qint64 Stride = 0;
    std::vector<char> Row; // one file row with its padding (which stays 0)
    std::string Error;
    // Keeps the reason for ErrorText and returns false, so a caller can record and report a
    // failure in one statement.
    bool Failed(const char* message)
    {
        Error = message;
        return false;
    }
};

// Checks the arguments, then writes the complete header at the device's current position. That
// works before any row exists because the size of an uncompressed image follows from its
// dimensions alone.
TBmpRowWriter::TBmpRowWriter(QIODevice& device, int32_t width, int32_t height, int bitsPerPixel,
                             double dpi)
    : TImageRowWriter("BMP", height), FImpl(std::make_unique<TImpl>())
{
    if (bitsPerPixel != 24 && bitsPerPixel != 32) Fail("can write 24 or 32 bits per pixel only");
    if (width <= 0 || height <= 0) Fail("cannot write an empty bitmap");
    if (int64_t(width) * height > TBitmap32::MaxPixels) Fail("image too large");
    const int64_t stride = ((int64_t(width) * bitsPerPixel + 31) / 32) * 4;
    const int64_t imageSize = stride * height;
    // The limit includes the 54 header bytes, so the file size and the image size both fit their
    // 32-bit header fields.
    if (54 + imageSize > int64_t(INT32_MAX)) Fail("image too large");
    if (!device.isOpen() || !device.isWritable()) Fail("the file is not open for writing");
    if (device.isSequential())
        Fail("cannot write to a sequential device (the rows are placed by seeking)");
    TImpl& st = *FImpl;
    st.Device = &device;
    st.Base = device.pos();
    st.Width = width;
    st.Height = height;
    st.Bits = bitsPerPixel;
    st.Stride = stride;
    QByteArray b;
    b.append("BM", 2);
    Put32(b, uint32_t(54 + imageSize));
    Put32(b, 0);
    Put32(b, 54);
    Put32(b, 40);
    Put32(b, uint32_t(width));
    // A positive height declares the rows bottom-up, which DoWriteRow must match when it places
    // them.
    Put32(b, uint32_t(height));
    Put16(b, 1);
    Put16(b, uint16_t(bitsPerPixel));
    Put32(b, BI_RGB);
    Put32(b, uint32_t(imageSize));
    // Pixels per metre; 0 when no resolution is given.
    const uint32_t ppm = dpi > 0 && std::isfinite(dpi)
                             ? uint32_t(std::clamp(std::lround(dpi / 0.0254), 1L, 0x7FFFFFFFL))
                             : 0;
    Put32(b, ppm);
    Put32(b, ppm);
    Put32(b, 0);
    Put32(b, 0);
    if (device.write(b) != b.size()) Fail("cannot write to the file");
    st.Row.assign(size_t(stride), 0);
}

TBmpRowWriter::~TBmpRowWriter() = default;

// Takes the rows from top to bottom, one per call, and converts each into the shared row buffer.
// With 24 bits the alpha byte is dropped. Only pixel bytes are overwritten, so the padding keeps
// its zeros.
bool TBmpRowWriter::DoWriteRow(const TColor32* src)
{
    TImpl& st = *FImpl;
    char* row = st.Row.data();
    const size_t bytes = size_t(st.Bits / 8);
    for (size_t x = 0; x < size_t(st.Width); ++x) {
        const TColor32 c = src[x];
        char* q = row + bytes * x;
        q[0] = char(c & 255);
        q[1] = char((c >> 8) & 255);
        q[2] = char((c >> 16) & 255);
        if (bytes == 4) q[3] = char(c >> 24);
    }
    // Row Y from the top is row Height - 1 - Y from the file's start.
    const qint64 at = st.Base + 54 + qint64(st.Height - 1 - st.Y) * st.Stride;
    if (!st.Device->seek(at)) return st.Failed("cannot seek in the file");
    if (st.Device->write(row, st.Stride) != st.Stride) return st.Failed("cannot write to the file");
    // Y advances only after a complete write.
    ++st.Y;
    return true;
}

bool TBmpRowWriter::DoFinish()
{
    TImpl& st = *FImpl;
    // Leave the device after the file, as a sequential writer would.
    if (!st.Device->seek(st.Base + 54 + st.Stride * st.Height))
        return st.Failed("cannot seek in the file");
    return true;
}

// Empty until a row or the finish has failed; it then holds the latest reason.
std::string TBmpRowWriter::ErrorText() const
{
    return FImpl->Error;
}

} // namespace plakora

// Bounded decoding: declared sizes against the data present, reduced decodes that never hold
// the image at full size, pixels handed over without a copy, exact colours of unassociated
// alpha in TIFF.
#include "ImageTestUtil.h"
#include "InterlacedPng.h"

#include "platform/imageio/ImageIO.h"
#include "support/HeapPeak.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <png.h>
#include <tiffio.h>
#include <zlib.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>

using namespace plakora;
using namespace plakora::testutil;

namespace {

// Signed 64-bit like the peaks it is compared with, so sums such as 64 * MB + 59 * 59 * 4 are
// computed and compared in one type.
constexpr int64_t MB = int64_t(1) << 20;

// Decodes, answering the error text (empty on success) and the heap peak.
std::string DecodeMeasured(const QByteArray& file, const TDecodeOptions& o, TBitmap32& out,
                           int64_t& peak)
{
    // The meter lives only for this call and is read after the try block, so peak is set for a
    // refused decode as well. Only EImageIOError becomes text; any other exception leaves the
    // function and fails the test.
    THeapPeak heap;
    std::string error;
    try {
        DecodeImage(file, out, o);
    } catch (const EImageIOError& e) {
        error = e.what();
    }
    peak = heap.PeakBytes();
    return error.empty() ? std::string() : error;
}

// The area average of Src at Dw x Dh in doubles: each output pixel the alpha-weighted mean of
// the source area it covers.
TBitmap32 AreaAverage(const TBitmap32& src, int32_t dw, int32_t dh)
{
    // sx and sy are source pixels per output pixel and need not be whole: 7 columns to 3 give sx =
    // 2.333.
    TBitmap32 out(dw, dh);
    const double sx = double(src.Width()) / dw, sy = double(src.Height()) / dh;
    for (int32_t Y = 0; Y < dh; ++Y)
        for (int32_t X = 0; X < dw; ++X) {
            double a = 0, r = 0, g = 0, b = 0;
            // Starts at the source pixel holding the cell's upper edge and stops at its lower
            // edge. The test against the source size is still needed, as (Y + 1) * sy can round to
            // just above it on the last row; the columns work the same way.
            for (int32_t y = int32_t(Y * sy); y < src.Height() && y < (Y + 1) * sy; ++y)
                for (int32_t x = int32_t(X * sx); x < src.Width() && x < (X + 1) * sx; ++x) {
                    // The part of the source column inside the cell. From 7 to 3 columns, X = 1
                    // covers 2.333 to 4.667, so columns 2, 3 and 4 weigh 0.667, 1 and 0.667,
                    // together sx.
                    const double wx =
                        std::min<double>(x + 1, (X + 1) * sx) - std::max<double>(x, X * sx);
                    const double wy =
                        std::min<double>(y + 1, (Y + 1) * sy) - std::max<double>(y, Y * sy);
                    const TColor32 c = src.Pixel(x, y);
                    // Colour is weighted by alpha as well as by area, so whatever colour lies
                    // under a fully transparent pixel adds nothing to the mean.
                    const double wa = wx * wy * (c >> 24);
                    a += wa;
                    r += wa * ((c >> 16) & 255);
                    g += wa * ((c >> 8) & 255);
                    b += wa * (c & 255);
                }
            // Every covered pixel is fully transparent: there is no colour to average and r / a
            // would divide by zero.
            if (a == 0) {
                out.SetPixel(X, Y, 0);
                continue;
            }
            // Alpha is divided by the whole cell area but colour by the alpha sum. One opaque red
            // pixel beside one transparent pixel gives alpha 127.5, rounded to 128, and red 255,
            // not a darkened red. The clamp catches sums that rounding carries past 255.
            auto ch = [](double v) { return uint32_t(std::lround(std::clamp(v, 0.0, 255.0))); };
            out.SetPixel(
                X, Y, (ch(a / (sx * sy)) << 24) | (ch(r / a) << 16) | (ch(g / a) << 8) | ch(b / a));
        }
    return out;
}

TBitmap32 Noise(int32_t w, int32_t h, bool alpha, uint32_t seed)
{
    // A fixed seed gives the same pixels in every run, so a failing case can be repeated.
    std::mt19937 rng(seed);
    TBitmap32 b(w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            // One draw fills all four channels, since mt19937 yields 32 bits.
            TColor32 c = rng();
            // Without alpha each pixel is made opaque, for formats that store none. With alpha,
            // pixels below 40 drop to alpha 0 but keep their random colour bits, which would show
            // up in a reduction that ignored alpha.
            if (!alpha)
                c |= 0xFF000000u;
            else if ((c >> 24) < 40)
                c &= 0x00FFFFFFu; // some fully transparent pixels
            b.SetPixel(x, y, c);
        }
    return b;
}

// A TIFF written by libtiff itself: W x H, Spp samples of Bps bits, the given photometric and
// extra sample kind (0: none), in strips of 7 rows or in 16 x 16 tiles, each sample from
// Sample(x, y, s); a palette (entries as 16-bit values) when given.
QByteArray LibtiffFile(const QString& path, uint32_t w, uint32_t h, uint16_t spp, uint16_t bps,
                       uint16_t photometric, uint16_t extra, bool tiled,
                       const std::function<uint32_t(uint32_t, uint32_t, uint16_t)>& sample,
                       const std::vector<uint16_t>& palette = {})
{
    // libtiff writes to a named file here, so the result goes through path and is read back at the
    // end. Failure to open gives an empty array, which the caller must check for.
    TIFF* t = TIFFOpen(path.toLocal8Bit().constData(), "w");
    if (!t) return {};
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, h);
    // Samples per pixel and bits per sample are set before the extra samples and the colour map:
    // libtiff checks the first against the sample count and takes the length of the second from
    // the bit depth.
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, spp);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, bps);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, photometric);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    // Kind 0 leaves the tag out altogether instead of writing an extra sample of unspecified
    // meaning.
    if (extra) {
        const uint16_t kinds[1] = {extra};
        TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, kinds);
    }
    // The palette is three planes one after another: all reds, then all greens, then all blues.
    // With 768 entries n is 256, and the planes start at 0, 256 and 512. libtiff reads 1 << bps
    // entries from each, so n must equal that.
    if (!palette.empty()) {
        const size_t n = palette.size() / 3;
        TIFFSetField(t, TIFFTAG_COLORMAP, palette.data(), palette.data() + n,
                     palette.data() + 2 * n);
    }
    // Exact for the 8 and 16 bit samples that put can write: three samples of 16 bits take 6
    // bytes.
    const size_t bytesPerPixel = size_t(spp) * bps / 8;
    auto put = [&](uint8_t* p, uint32_t x, uint32_t y) {
        for (uint16_t c = 0; c < spp; ++c) {
            const uint32_t v = sample(x, y, c);
            // 16-bit samples are stored in the host's byte order, which is what libtiff expects in
            // the buffers it is given.
            if (bps == 16)
                reinterpret_cast<uint16_t*>(p)[c] = uint16_t(v);
            else
                p[c] = uint8_t(v);
        }
    };
    if (tiled) {
        // TIFF requires tile sides to be multiples of 16, so this is the smallest tile there is.
        TIFFSetField(t, TIFFTAG_TILEWIDTH, 16);
        TIFFSetField(t, TIFFTAG_TILELENGTH, 16);
        std::vector<uint8_t> tile(16 * 16 * bytesPerPixel);
        for (uint32_t ty = 0; ty < h; ty += 16)
            for (uint32_t tx = 0; tx < w; tx += 16) {
                // The buffer is reused, so it is cleared first: a tile reaching past the image is
                // padded with zeros and not with the previous tile's pixels. A width of 40 leaves
                // 8 picture columns in the third tile.
                std::fill(tile.begin(), tile.end(), 0);
                for (uint32_t y = 0; y < 16; ++y)
                    for (uint32_t x = 0; x < 16; ++x)
                        if (tx + x < w && ty + y < h)
                            put(tile.data() + (y * 16 + x) * bytesPerPixel, tx + x, ty + y);
                TIFFWriteTile(t, tile.data(), tx, ty, 0, 0);
            }
    } else {
        // With 30 rows this makes four full strips and a last one of 2 rows, so a reader must cope
        // with a short strip.
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 7);
        std::vector<uint8_t> row(w * bytesPerPixel);
        for (uint32_t y = 0; y < h; ++y) {
            for (uint32_t x = 0; x < w; ++x)
                put(row.data() + x * bytesPerPixel, x, y);
            // Rows go in from top to bottom, as libtiff can't jump back to an earlier row within a
            // compressed strip.
            TIFFWriteScanline(t, row.data(), y, 0);
        }
    }
    // Closing writes out the pending data and the directory, so it must come before the file is
    // read back.
    TIFFClose(t);
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(ImageBounds, DeclaredSizesAreCheckedAgainstTheDataBeforeAllocating)
{
    // Each file declares 16000 x 16000 pixels (1 GB as a bitmap) in a few bytes.
    const QByteArray rle8End("\x00\x01", 2);
    // Literals with a zero byte in them are passed with their length, as QByteArray would
    // otherwise stop at the zero.
    const struct
    {
        const char* name;
        QByteArray file;
    } cases[] = {
        {"PNG", PngDeclaring(16000, 16000)},
        {"BMP 24-bit", BmpDeclaring(16000, 16000, 24, 0, QByteArray(64, '\x11'))},
        {"BMP 32-bit", BmpDeclaring(16000, 16000, 32, 0, QByteArray(64, '\x11'))},
        {"BMP RLE8", BmpDeclaring(16000, 16000, 8, 1, rle8End)},
        {"TIFF uncompressed", TiffDeclaring(16000, 16000, 1, QByteArray(16, '\x22'))},
        {"TIFF deflate", TiffDeclaring(16000, 16000, 8, QByteArray("\x78\x9c\x63\x60", 4))},
        {"TIFF packbits", TiffDeclaring(16000, 16000, 32773, QByteArray("\x81\x00", 2))},
        {"JPEG baseline", JpegDeclaring(16000, 16000, false)},
        {"JPEG progressive", JpegDeclaring(16000, 16000, true)},
        {"GIF", GifDeclaring(16000, 16000)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Guards the premise of the test: the data is tiny next to the size it declares.
        ASSERT_LT(c.file.size(), 2048);
        // Starts as 2 x 2 so that a failed decode which resized or replaced the caller's bitmap
        // would be noticed.
        TBitmap32 out(2, 2);
        int64_t peak = 0;
        const std::string error = DecodeMeasured(c.file, TDecodeOptions{}, out, peak);
        EXPECT_FALSE(error.empty()) << "a file far too short for its size decoded";
        // The word "truncated" in the message is part of what is tested, so rewording the readers'
        // errors can break this.
        EXPECT_TRUE(error.find("truncated") != std::string::npos) << error;
        EXPECT_EQ(out.Width(), 2) << "the bitmap is untouched after a failure";
        // The peak is judged only where the heap can be measured; the other checks run everywhere.
        if (THeapPeak::Available()) {
            EXPECT_LT(peak, 4 * MB) << "refused only after allocating";
        }
        // A reduced decode refuses the same way.
        TDecodeOptions reduced;
        // Here any error will do, its wording is not compared, but the memory limit is the same as
        // for the full decode.
        reduced.TargetWidth = reduced.TargetHeight = 59;
        EXPECT_FALSE(DecodeMeasured(c.file, reduced, out, peak).empty());
        if (THeapPeak::Available()) {
            EXPECT_LT(peak, 4 * MB);
        }
    }
}

TEST(ImageBounds, ReducedDecodesNeverHoldTheImageAtFullSize)
{
    // Valid images of 36 to 144 MB as bitmaps, imported at 59 x 59 (JPEG first by DCT
    // scaling): the decode stays far below the image's size and within 64 MB plus the output;
    // a full decode takes the output and no copy of it.
    const int32_t S = 4200, J = 6000, I = 3000;
    // Each case holds a function and not its file, so a file is built when its turn comes and
    // freed before the next one.
    const struct
    {
        const char* name;
        int32_t w, h;
        std::function<QByteArray()> make;
    } cases[] = {
        {"PNG", S, S,
         [&] {
             return Streamed(S, S, [&](QIODevice& d) {
                 TPngWriteOptions o;
                 o.CompressionLevel = 1;
                 o.NoFilter = true;
                 return std::make_unique<TPngRowWriter>(d, S, S, o);
             });
         }},
        {"TIFF", S, S,
         [&] {
             return Streamed(
                 S, S, [&](QIODevice& d) { return std::make_unique<TTiffRowWriter>(d, S, S); });
         }},
        {"BMP", S, S,
         [&] {
             return Streamed(
                 S, S, [&](QIODevice& d) { return std::make_unique<TBmpRowWriter>(d, S, S, 24); });
         }},
        {"JPEG", J, J,
         [&] {
             return Streamed(J, J, [&](QIODevice& d) {
                 TJpegWriteOptions o;
                 o.Quality = 50;
                 return std::make_unique<TJpegRowWriter>(d, J, J, o);
             });
         }},
        {"interlaced PNG", I, I,
         [&] {
             // Built from a whole bitmap of 36 MB, which is gone when the function returns and so
             // before the decode is measured.
             TBitmap32 b(I, I);
             for (int32_t y = 0; y < I; ++y)
                 for (int32_t x = 0; x < I; ++x)
                     b.SetPixel(x, y, Quadrant(x, y, I, I));
             return InterlacedPng(b);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Encoding is finished before DecodeMeasured creates its meter, which keeps the writer's
        // work apart from the decoder's peak.
        const QByteArray file = c.make();
        ASSERT_FALSE(file.isEmpty());
        const int64_t full = int64_t(c.w) * c.h * 4;
        const TImageInfo info = ReadImageInfo(file);
        ASSERT_EQ(info.Width, c.w);

        TDecodeOptions o;
        o.TargetWidth = o.TargetHeight = 59;
        // Set for every format, not only for JPEG; whatever divisor is chosen, the output must
        // still be exactly 59 x 59.
        o.Divisor = ChooseJpegDivisor(info, 59, 59);
        TBitmap32 out;
        int64_t peak = 0;
        const std::string error = DecodeMeasured(file, o, out, peak);
        ASSERT_TRUE(error.empty()) << error;
        ASSERT_EQ(out.Width(), 59);
        ASSERT_EQ(out.Height(), 59);
        // Away from the quadrant borders every output pixel is its quadrant's colour.
        for (const auto& [x, y] : {std::pair{3, 3}, {55, 3}, {3, 55}, {55, 55}}) {
            // The quadrants meet near 29.5, far from 3 and 55. For the PNG, output column 3
            // averages source columns of about 214 to 285, while the border is at 2100, so the
            // lossless formats must match exactly and only JPEG gets a tolerance.
            const TColor32 want = Quadrant(x, y, 59, 59);
            EXPECT_LE(MaxChannelDiff(out.Pixel(x, y), want),
                      info.Type == TImageFileType::Jpeg ? 8 : 0)
                << x << "," << y;
        }
        if (THeapPeak::Available()) {
            EXPECT_LT(peak, 64 * MB + 59 * 59 * 4) << "peak " << peak / MB << " MB";
            // The tighter of the two limits in every case: 4.41 million bytes at 4200 x 4200, 9
            // million at 6000 x 6000 and 2.25 million at 3000 x 3000.
            EXPECT_LT(peak, full / 16) << "peak " << peak / MB << " MB";
        }
    }
    // Without a reduction the output is the only large allocation: the decoded pixels are
    // moved into the caller's bitmap, not copied.
    const int32_t F = 2000;
    const QByteArray png = Streamed(F, F, [&](QIODevice& d) {
        return std::make_unique<TPngRowWriter>(d, F, F, TPngWriteOptions{});
    });
    TBitmap32 out;
    int64_t peak = 0;
    ASSERT_TRUE(DecodeMeasured(png, TDecodeOptions{}, out, peak).empty());
    ASSERT_EQ(out.Width(), F);
    if (THeapPeak::Available()) {
        // The output takes 16 million bytes and the limit is 20 million, which leaves 4 million
        // for working buffers; a second copy of the pixels would need 32 million.
        EXPECT_LT(peak, int64_t(F) * F * 4 * 5 / 4);
    }
}

TEST(ImageBounds, ReducedOutputIsTheAreaAverageInEveryReader)
{
    // Odd ratios, one direction only, rows bottom first (BMP), palettes (GIF), translucent
    // pixels: every lossless reader gives the area average of its image at the target size.
    const struct
    {
        // From 9 to 2 columns the ratio is 4.5, so the middle column is shared by both outputs; 33
        // x 20 to 33 x 4 reduces the rows alone; 50 x 50 to 1 x 1 averages the whole image.
        int32_t w, h, tw, th;
    } sizes[] = {{7, 5, 3, 2}, {40, 30, 7, 11}, {9, 1, 2, 1}, {33, 20, 33, 4}, {50, 50, 1, 1}};
    const struct
    {
        const char* name;
        // False for BMP, which is written here with 24 bits and so can't carry alpha back.
        bool alpha;
        std::function<QByteArray(const TBitmap32&)> encode;
    } formats[] = {
        {"PNG", true, [](const TBitmap32& b) { return EncodePng(b); }},
        {"interlaced PNG", true, [](const TBitmap32& b) { return InterlacedPng(b); }},
        {"TIFF", true, [](const TBitmap32& b) { return EncodeTiff(b); }},
        {"BMP", false, [](const TBitmap32& b) { return EncodeBmp(b, 24); }},
    };
    // Advances with every pair of format and size, so each gets its own noise; reordering the
    // tables changes which image a case sees.
    uint32_t seed = 1;
    for (const auto& f : formats)
        for (const auto& s : sizes) {
            SCOPED_TRACE(std::string(f.name) + " " + std::to_string(s.w) + "x" +
                         std::to_string(s.h) + " to " + std::to_string(s.tw) + "x" +
                         std::to_string(s.th));
            const TBitmap32 src = Noise(s.w, s.h, f.alpha, seed++);
            TDecodeOptions o;
            o.TargetWidth = s.tw;
            o.TargetHeight = s.th;
            TBitmap32 out;
            DecodeImage(f.encode(src), out, o);
            ASSERT_EQ(out.Width(), s.tw);
            ASSERT_EQ(out.Height(), s.th);
            // Computed from the bitmap before encoding, so an error in a reader can't slip into
            // the expected values.
            const TBitmap32 want = AreaAverage(src, s.tw, s.th);
            // Pixels whose expected alpha is 0 are left out of the worst difference, as their
            // colour is never seen.
            int worst = 0;
            for (int32_t y = 0; y < s.th; ++y)
                for (int32_t x = 0; x < s.tw; ++x)
                    if ((want.Pixel(x, y) >> 24) != 0)
                        worst = std::max(worst, MaxChannelDiff(out.Pixel(x, y), want.Pixel(x, y)));
            // One step per channel allows for rounding that differs from the reference, which
            // works in doubles.
            EXPECT_LE(worst, 1);
        }
    // A GIF frame on a larger screen: the transparent screen around it lends no colour.
    const QByteArray gif = MakeGif(16, 12, 4, 4, 8, 4, false);
    // The reference here is the reader's own full decode. Each output pixel covers 4 x 4 screen
    // pixels, and the 8 x 4 frame at (4, 4) fills exactly (1, 1) and (2, 1). The transparent
    // pixels around them are compared too, and AreaAverage gives 0 for those.
    TBitmap32 full, reduced;
    DecodeImage(gif, full);
    TDecodeOptions o;
    o.TargetWidth = 4;
    o.TargetHeight = 3;
    DecodeImage(gif, reduced, o);
    const TBitmap32 want = AreaAverage(full, 4, 3);
    ASSERT_EQ(reduced.Width(), 4);
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 4; ++x)
            EXPECT_LE(MaxChannelDiff(reduced.Pixel(x, y), want.Pixel(x, y)), 1) << x << "," << y;
}

TEST(ImageBounds, ReducedTargetIsUprightForTurnedImages)
{
    // A JPEG turned by its EXIF orientation 6: the target names the upright size.
    const QByteArray jpeg = WithExifOrientation(EncodeJpeg(Markers(80, 40)), 6);
    // Stored as 80 x 40 the image stands upright at 40 x 80, so 10 x 20 is a quarter each way. A
    // reader applying the target before the turn would mix up the two sides.
    TDecodeOptions o;
    o.TargetWidth = 10;
    o.TargetHeight = 20;
    TBitmap32 out;
    DecodeImage(jpeg, out, o);
    EXPECT_EQ(out.Width(), 10);
    EXPECT_EQ(out.Height(), 20);
    // Turned clockwise: the stored top-left red quadrant is now at the top right.
    EXPECT_LE(MaxChannelDiff(out.Pixel(8, 2), 0xFFFF0000u), 12);
    // The stored bottom-right quadrant lands at the bottom left. Checking two corners tells a
    // clockwise turn from the opposite one; 12 allows for JPEG loss.
    EXPECT_LE(MaxChannelDiff(out.Pixel(1, 18), 0xFF0000FFu), 12);
}

TEST(ImageBounds, RgbaTiffWithUnassociatedAlphaKeepsItsColoursExactly)
{
    // Colours under low alpha are where premultiplying loses most: from alpha 50 down to 0.
    auto expected = [](int32_t x, int32_t y) {
        // The odd factors make each colour channel take all 256 values once over the 256 pixels.
        // Pixel (1, 1) has i = 17 and gives alpha 17 and colour 128, 18, 77. Premultiplied, its
        // red would be stored as 9 and come back as 135.
        const uint32_t i = uint32_t(y * 16 + x);
        const uint32_t a = y < 12 ? i % 51 : 255 - i % 7;
        return TColor32((a << 24) | (((i * 37 + 11) % 256) << 16) | (((i * 91 + 7) % 256) << 8) |
                        ((i * 53 + 200) % 256));
    };
    TBitmap32 ours(16, 16);
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 16; ++x)
            ours.SetPixel(x, y, expected(x, y));
    // Written by ImageMagick (deflate with a horizontal predictor, extra sample "unassociated").
    QFile other(QStringLiteral(PLAKORA_TEST_DATA "/rgba_unassociated_imagemagick.tif"));
    // The stored file holds the pixels of expected(), so changing that formula means making the
    // file anew.
    ASSERT_TRUE(other.open(QIODevice::ReadOnly));
    const struct
    {
        const char* name;
        QByteArray file;
    } files[] = {{"our writer", EncodeTiff(ours)}, {"ImageMagick", other.readAll()}};
    for (const auto& f : files) {
        SCOPED_TRACE(f.name);
        TBitmap32 out;
        DecodeImage(f.file, out);
        ASSERT_EQ(out.Width(), 16);
        ASSERT_EQ(out.Height(), 16);
        // Whole 32-bit values are compared, so the colour must survive even under alpha 0, as at i
        // = 0, 51, 102 and 153.
        int wrong = 0;
        for (int32_t y = 0; y < 16; ++y)
            for (int32_t x = 0; x < 16; ++x)
                wrong += out.Pixel(x, y) != expected(x, y);
        EXPECT_EQ(wrong, 0);
    }
}

TEST(ImageBounds, TiffLayoutsDecodeTheirPixelsWholeAndReduced)
{
    // Stored as they are (grey, inverted grey, grey with alpha) or through libtiff's RGBA
    // interface in bands (16 bits, tiles, a palette): the pixels, and the area average when
    // reduced.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Neither side is a multiple of the 16-pixel tiles, and 30 rows don't divide into strips of 7,
    // so partial tiles and strips are covered.
    const uint32_t W = 40, H = 30;
    // The sample number shifts the level by 70, so swapped channels show: at (10, 20) the three
    // samples are 160, 230 and 44.
    auto level = [](uint32_t x, uint32_t y, uint16_t c) { return (x * 6 + y * 5 + c * 70) % 256; };
    auto alpha = [](uint32_t x, uint32_t y) { return (x * 13 + y * 7) % 256; };
    std::vector<uint16_t> palette(3 * 256);
    for (uint32_t i = 0; i < 256; ++i) {
        // Multiplying by 257 spreads 0 to 255 over the full 16-bit range, 255 becoming 65535, and
        // either byte of the result is the 8-bit value. Each plane follows its own rule, so entry
        // 100 is the colour 100, 155, 44.
        palette[i] = uint16_t(i * 257);
        palette[256 + i] = uint16_t((255 - i) * 257);
        palette[512 + i] = uint16_t(((i * 3) % 256) * 257);
    }
    const struct
    {
        const char* name;
        uint16_t spp, bps, photometric, extra;
        bool tiled;
        // sample gives what is stored in the file, pixel the colour the decoder must make of it;
        // the two have to be changed together.
        std::function<uint32_t(uint32_t, uint32_t, uint16_t)> sample;
        std::function<TColor32(uint32_t, uint32_t)> pixel;
    } cases[] = {
        {"grey", 1, 8, PHOTOMETRIC_MINISBLACK, 0, false,
         [&](uint32_t x, uint32_t y, uint16_t) { return level(x, y, 0); },
         [&](uint32_t x, uint32_t y) { return TColor32(0xFF000000u | level(x, y, 0) * 0x10101u); }},
        {"inverted grey", 1, 8, PHOTOMETRIC_MINISWHITE, 0, false,
         [&](uint32_t x, uint32_t y, uint16_t) { return level(x, y, 0); },
         [&](uint32_t x, uint32_t y) {
             // Zero is white in this photometric, so a stored 42 must decode as 213. The factor
             // 0x10101 copies the grey into all three colour channels.
             return TColor32(0xFF000000u | (255 - level(x, y, 0)) * 0x10101u);
         }},
        {"grey and unassociated alpha", 2, 8, PHOTOMETRIC_MINISBLACK, EXTRASAMPLE_UNASSALPHA, false,
         [&](uint32_t x, uint32_t y, uint16_t c) { return c ? alpha(x, y) : level(x, y, 0); },
         [&](uint32_t x, uint32_t y) {
             // The grey is expected as stored, not multiplied by alpha, even where alpha is 0.
             return TColor32((alpha(x, y) << 24) | level(x, y, 0) * 0x10101u);
         }},
        {"16-bit RGB", 3, 16, PHOTOMETRIC_RGB, 0, false,
         [&](uint32_t x, uint32_t y, uint16_t c) { return level(x, y, c) * 257; },
         [&](uint32_t x, uint32_t y) {
             // Samples were stored as level * 257, so the reduction to 8 bits must give back the
             // level exactly.
             return TColor32(0xFF000000u | (level(x, y, 0) << 16) | (level(x, y, 1) << 8) |
                             level(x, y, 2));
         }},
        {"tiled RGB", 3, 8, PHOTOMETRIC_RGB, 0, true,
         [&](uint32_t x, uint32_t y, uint16_t c) { return level(x, y, c); },
         [&](uint32_t x, uint32_t y) {
             return TColor32(0xFF000000u | (level(x, y, 0) << 16) | (level(x, y, 1) << 8) |
                             level(x, y, 2));
         }},
        {"palette", 1, 8, PHOTOMETRIC_PALETTE, 0, false,
         [&](uint32_t x, uint32_t y, uint16_t) { return level(x, y, 0); },
         [&](uint32_t x, uint32_t y) {
             const uint32_t i = level(x, y, 0);
             // Repeats the formulas that filled the palette above, after the index has been looked
             // up.
             return TColor32(0xFF000000u | (i << 16) | ((255 - i) << 8) | ((i * 3) % 256));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the palette case passes colours; an empty vector keeps the colour map out of the
        // other files.
        const QByteArray file =
            LibtiffFile(dir.filePath(QString::fromLatin1(c.name) + ".tif"), W, H, c.spp, c.bps,
                        c.photometric, c.extra, c.tiled, c.sample,
                        c.photometric == PHOTOMETRIC_PALETTE ? palette : std::vector<uint16_t>{});
        ASSERT_FALSE(file.isEmpty());
        TBitmap32 want{int32_t(W), int32_t(H)};
        for (uint32_t y = 0; y < H; ++y)
            for (uint32_t x = 0; x < W; ++x)
                want.SetPixel(int32_t(x), int32_t(y), c.pixel(x, y));
        TBitmap32 whole;
        DecodeImage(file, whole);
        ASSERT_EQ(whole.Width(), int32_t(W));
        ASSERT_EQ(whole.Height(), int32_t(H));
        int wrong = 0;
        for (uint32_t y = 0; y < H; ++y)
            for (uint32_t x = 0; x < W; ++x)
                wrong += whole.Pixel(int32_t(x), int32_t(y)) != want.Pixel(int32_t(x), int32_t(y));
        EXPECT_EQ(wrong, 0);
        TDecodeOptions o;
        // 40 to 7 columns is a broken ratio of 5.714 and 30 to 5 rows a whole one of 6, so both
        // kinds are met at once.
        o.TargetWidth = 7;
        o.TargetHeight = 5;
        TBitmap32 reduced;
        DecodeImage(file, reduced, o);
        // Averaged from the expected pixels and not from the full decode, so the two decodes are
        // checked independently.
        const TBitmap32 average = AreaAverage(want, 7, 5);
        ASSERT_EQ(reduced.Width(), 7);
        int worst = 0;
        for (int32_t y = 0; y < 5; ++y)
            for (int32_t x = 0; x < 7; ++x)
                if ((average.Pixel(x, y) >> 24) != 0)
                    worst =
                        std::max(worst, MaxChannelDiff(reduced.Pixel(x, y), average.Pixel(x, y)));
        EXPECT_LE(worst, 1);
    }
}

TEST(ImageBounds, AHugeScreenAroundASmallFrameIsSampled)
{
    // 216 million pixels of transparent screen around a 300 x 300 frame: a reduction to 59 x 59
    // averages sampled rows and columns; the frame at the screen's middle shows there alone.
    const QByteArray gif = MakeGif(12000, 18000, 5850, 8850, 300, 300, false);
    TDecodeOptions o;
    o.TargetWidth = o.TargetHeight = 59;
    TBitmap32 out;
    // Measured directly, without DecodeMeasured: the decode is expected to succeed, and an
    // exception fails the test.
    THeapPeak heap;
    DecodeImage(gif, out, o);
    const int64_t peak = heap.PeakBytes();
    ASSERT_EQ(out.Width(), 59);
    ASSERT_EQ(out.Height(), 59);
    // Output pixel (29, 29) covers columns 5898 to 6102 and rows 8847 to 9153, about. The frame
    // fills its width and 300 of some 305 rows, for an alpha near 250; 200 leaves room for the
    // sampling.
    EXPECT_GE(out.Pixel(29, 29) >> 24, 200u);
    // The frame begins at column 5850 and so reaches into output columns 28 and 30. The direct
    // neighbours of the middle are therefore not checked, and everything farther out must be fully
    // transparent.
    for (int32_t y = 0; y < 59; ++y)
        for (int32_t x = 0; x < 59; ++x)
            if (std::abs(x - 29) > 1 || std::abs(y - 29) > 1) {
                EXPECT_EQ(out.Pixel(x, y) >> 24, 0u) << x << "," << y;
            }
    if (THeapPeak::Available()) {
        // The whole screen would take 864 million bytes as a bitmap.
        EXPECT_LT(peak, 4 * MB);
    }
}

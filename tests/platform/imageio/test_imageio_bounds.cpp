// Bounded decoding: declared sizes against the data present, reduced decodes that never hold
// the image at full size, pixels handed over without a copy, exact colours of unassociated
// alpha in TIFF.
#include "ImageTestUtil.h"

#include "platform/imageio/ImageIO.h"
#include "support/HeapPeak.h"

#include <QBuffer>
#include <QFile>

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>

using namespace plakora;
using namespace plakora::testutil;

namespace {

constexpr int64_t MB = int64_t(1) << 20;

// Decodes, answering the error text (empty on success) and the heap peak.
std::string DecodeMeasured(const QByteArray& file, const TDecodeOptions& o, TBitmap32& out,
                           int64_t& peak)
{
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

void PngWrite(png_structp png, png_bytep data, png_size_t n)
{
    static_cast<QByteArray*>(png_get_io_ptr(png))
        ->append(reinterpret_cast<const char*>(data), qsizetype(n));
}
void PngFlush(png_structp) {}

// An interlaced RGBA PNG of the bitmap (our writer writes no interlaced files).
QByteArray InterlacedPng(const TBitmap32& b)
{
    QByteArray out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, PngWrite, PngFlush);
    png_set_compression_level(png, 1);
    png_set_IHDR(png, info, png_uint_32(b.Width()), png_uint_32(b.Height()), 8,
                 PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_ADAM7, PNG_COMPRESSION_TYPE_BASE,
                 PNG_FILTER_TYPE_BASE);
    png_write_info(png, info);
    png_set_bgr(png);
    std::vector<png_bytep> rows(size_t(b.Height()));
    for (int32_t y = 0; y < b.Height(); ++y)
        rows[size_t(y)] = reinterpret_cast<png_bytep>(const_cast<TColor32*>(b.ScanLine(y)));
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// The area average of Src at Dw x Dh in doubles: each output pixel the alpha-weighted mean of
// the source area it covers.
TBitmap32 AreaAverage(const TBitmap32& src, int32_t dw, int32_t dh)
{
    TBitmap32 out(dw, dh);
    const double sx = double(src.Width()) / dw, sy = double(src.Height()) / dh;
    for (int32_t Y = 0; Y < dh; ++Y)
        for (int32_t X = 0; X < dw; ++X) {
            double a = 0, r = 0, g = 0, b = 0;
            for (int32_t y = int32_t(Y * sy); y < src.Height() && y < (Y + 1) * sy; ++y)
                for (int32_t x = int32_t(X * sx); x < src.Width() && x < (X + 1) * sx; ++x) {
                    const double wx =
                        std::min<double>(x + 1, (X + 1) * sx) - std::max<double>(x, X * sx);
                    const double wy =
                        std::min<double>(y + 1, (Y + 1) * sy) - std::max<double>(y, Y * sy);
                    const TColor32 c = src.Pixel(x, y);
                    const double wa = wx * wy * (c >> 24);
                    a += wa;
                    r += wa * ((c >> 16) & 255);
                    g += wa * ((c >> 8) & 255);
                    b += wa * (c & 255);
                }
            if (a == 0) {
                out.SetPixel(X, Y, 0);
                continue;
            }
            auto ch = [](double v) { return uint32_t(std::lround(std::clamp(v, 0.0, 255.0))); };
            out.SetPixel(
                X, Y, (ch(a / (sx * sy)) << 24) | (ch(r / a) << 16) | (ch(g / a) << 8) | ch(b / a));
        }
    return out;
}

TBitmap32 Noise(int32_t w, int32_t h, bool alpha, uint32_t seed)
{
    std::mt19937 rng(seed);
    TBitmap32 b(w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            TColor32 c = rng();
            if (!alpha)
                c |= 0xFF000000u;
            else if ((c >> 24) < 40)
                c &= 0x00FFFFFFu; // some fully transparent pixels
            b.SetPixel(x, y, c);
        }
    return b;
}

} // namespace

TEST(ImageBounds, DeclaredSizesAreCheckedAgainstTheDataBeforeAllocating)
{
    // Each file declares 16000 x 16000 pixels (1 GB as a bitmap) in a few bytes.
    const QByteArray rle8End("\x00\x01", 2);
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
        ASSERT_LT(c.file.size(), 2048);
        TBitmap32 out(2, 2);
        int64_t peak = 0;
        const std::string error = DecodeMeasured(c.file, TDecodeOptions{}, out, peak);
        EXPECT_FALSE(error.empty()) << "a file far too short for its size decoded";
        EXPECT_TRUE(error.find("truncated") != std::string::npos) << error;
        EXPECT_EQ(out.Width(), 2) << "the bitmap is untouched after a failure";
        if (THeapPeak::Available()) {
            EXPECT_LT(peak, 4 * MB) << "refused only after allocating";
        }
        // A reduced decode refuses the same way.
        TDecodeOptions reduced;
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
             TBitmap32 b(I, I);
             for (int32_t y = 0; y < I; ++y)
                 for (int32_t x = 0; x < I; ++x)
                     b.SetPixel(x, y, Quadrant(x, y, I, I));
             return InterlacedPng(b);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray file = c.make();
        ASSERT_FALSE(file.isEmpty());
        const int64_t full = int64_t(c.w) * c.h * 4;
        const TImageInfo info = ReadImageInfo(file);
        ASSERT_EQ(info.Width, c.w);

        TDecodeOptions o;
        o.TargetWidth = o.TargetHeight = 59;
        o.Divisor = ChooseJpegDivisor(info, 59, 59);
        TBitmap32 out;
        int64_t peak = 0;
        const std::string error = DecodeMeasured(file, o, out, peak);
        ASSERT_TRUE(error.empty()) << error;
        ASSERT_EQ(out.Width(), 59);
        ASSERT_EQ(out.Height(), 59);
        // Away from the quadrant borders every output pixel is its quadrant's colour.
        for (const auto& [x, y] : {std::pair{3, 3}, {55, 3}, {3, 55}, {55, 55}}) {
            const TColor32 want = Quadrant(x, y, 59, 59);
            EXPECT_LE(MaxChannelDiff(out.Pixel(x, y), want),
                      info.Type == TImageFileType::Jpeg ? 8 : 0)
                << x << "," << y;
        }
        if (THeapPeak::Available()) {
            EXPECT_LT(peak, 64 * MB + 59 * 59 * 4) << "peak " << peak / MB << " MB";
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
        EXPECT_LT(peak, int64_t(F) * F * 4 * 5 / 4);
    }
}

TEST(ImageBounds, ReducedOutputIsTheAreaAverageInEveryReader)
{
    // Odd ratios, one direction only, rows bottom first (BMP), palettes (GIF), translucent
    // pixels: every lossless reader gives the area average of its image at the target size.
    const struct
    {
        int32_t w, h, tw, th;
    } sizes[] = {{7, 5, 3, 2}, {40, 30, 7, 11}, {9, 1, 2, 1}, {33, 20, 33, 4}, {50, 50, 1, 1}};
    const struct
    {
        const char* name;
        bool alpha;
        std::function<QByteArray(const TBitmap32&)> encode;
    } formats[] = {
        {"PNG", true, [](const TBitmap32& b) { return EncodePng(b); }},
        {"interlaced PNG", true, [](const TBitmap32& b) { return InterlacedPng(b); }},
        {"TIFF", true, [](const TBitmap32& b) { return EncodeTiff(b); }},
        {"BMP", false, [](const TBitmap32& b) { return EncodeBmp(b, 24); }},
    };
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
            const TBitmap32 want = AreaAverage(src, s.tw, s.th);
            int worst = 0;
            for (int32_t y = 0; y < s.th; ++y)
                for (int32_t x = 0; x < s.tw; ++x)
                    if ((want.Pixel(x, y) >> 24) != 0)
                        worst = std::max(worst, MaxChannelDiff(out.Pixel(x, y), want.Pixel(x, y)));
            EXPECT_LE(worst, 1);
        }
    // A GIF frame on a larger screen: the transparent screen around it lends no colour.
    const QByteArray gif = MakeGif(16, 12, 4, 4, 8, 4, false);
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
    TDecodeOptions o;
    o.TargetWidth = 10;
    o.TargetHeight = 20;
    TBitmap32 out;
    DecodeImage(jpeg, out, o);
    EXPECT_EQ(out.Width(), 10);
    EXPECT_EQ(out.Height(), 20);
    // Turned clockwise: the stored top-left red quadrant is now at the top right.
    EXPECT_LE(MaxChannelDiff(out.Pixel(8, 2), 0xFFFF0000u), 12);
    EXPECT_LE(MaxChannelDiff(out.Pixel(1, 18), 0xFF0000FFu), 12);
}

TEST(ImageBounds, RgbaTiffWithUnassociatedAlphaKeepsItsColoursExactly)
{
    // Colours under low alpha are where premultiplying loses most: from alpha 50 down to 0.
    auto expected = [](int32_t x, int32_t y) {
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
        int wrong = 0;
        for (int32_t y = 0; y < 16; ++y)
            for (int32_t x = 0; x < 16; ++x)
                wrong += out.Pixel(x, y) != expected(x, y);
        EXPECT_EQ(wrong, 0);
    }
}

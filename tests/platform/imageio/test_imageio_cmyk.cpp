// The resolution every writer records and every reader gives back, and the CMYK writers as other
// programs read them: the JPEG through libjpeg (four components, the Adobe marker, the inverted
// values, the ICC profile in APP2 and the resolution in Exif) and the TIFF through libtiff
// (separated, CMYK inks, the ICC tag, the resolution), with a device that fills up.
#include "platform/imageio/ImageIO.h"

#include "ImageTestUtil.h"

#include <QBuffer>
#include <QTemporaryFile>

#include <gtest/gtest.h>

#include <jpeglib.h>
#include <tiffio.h>

#include <csetjmp>
#include <cstring>
#include <vector>

using namespace plakora;
using namespace plakora::testutil;

namespace {

// Four ink planes with their own patterns, so that a swapped or inverted channel shows.
std::vector<uint8_t> InkRows(int32_t W, int32_t H)
{
    std::vector<uint8_t> px(size_t(W) * size_t(H) * 4);
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x) {
            uint8_t* p = &px[(size_t(y) * size_t(W) + size_t(x)) * 4];
            p[0] = x < W / 2 ? 230 : 10; // cyan on the left
            p[1] = y < H / 2 ? 200 : 0;  // magenta on the top
            p[2] = 40;
            p[3] = x >= W / 2 && y >= H / 2 ? 180 : 0; // black on the bottom right
        }
    return px;
}

void WriteAll(TCmykRowWriter& W, const std::vector<uint8_t>& Px, int32_t Width, int32_t Height)
{
    for (int32_t y = 0; y < Height; ++y)
        W.WriteRow(&Px[size_t(y) * size_t(Width) * 4]);
    W.Finish();
}

struct TJpegRead
{
    int Components = 0;
    J_COLOR_SPACE Space = JCS_UNKNOWN;
    bool Adobe = false;
    QByteArray Icc;
    QByteArray Exif;
    std::vector<uint8_t> Px; // as stored
};

struct TJpegErr
{
    jpeg_error_mgr pub;
    jmp_buf jmp;
};

void JpegFail(j_common_ptr c)
{
    longjmp(reinterpret_cast<TJpegErr*>(c->err)->jmp, 1);
}

// Reads a JPEG with libjpeg itself, as other programs do.
bool ReadWithLibjpeg(const QByteArray& Data, TJpegRead& Out)
{
    jpeg_decompress_struct d;
    TJpegErr err;
    d.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = JpegFail;
    if (setjmp(err.jmp)) {
        jpeg_destroy_decompress(&d);
        return false;
    }
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, reinterpret_cast<const unsigned char*>(Data.constData()),
                 static_cast<unsigned long>(Data.size()));
    jpeg_save_markers(&d, JPEG_APP0 + 1, 0xFFFF);
    jpeg_save_markers(&d, JPEG_APP0 + 2, 0xFFFF);
    jpeg_read_header(&d, TRUE);
    Out.Components = d.num_components;
    Out.Space = d.jpeg_color_space;
    Out.Adobe = d.saw_Adobe_marker;
    for (jpeg_saved_marker_ptr m = d.marker_list; m; m = m->next)
        if (m->marker == JPEG_APP0 + 1)
            Out.Exif = QByteArray(reinterpret_cast<const char*>(m->data), int(m->data_length));
    JOCTET* icc = nullptr;
    unsigned iccLen = 0;
    if (jpeg_read_icc_profile(&d, &icc, &iccLen)) {
        Out.Icc = QByteArray(reinterpret_cast<const char*>(icc), int(iccLen));
        free(icc);
    }
    d.out_color_space = JCS_CMYK;
    jpeg_start_decompress(&d);
    Out.Px.resize(size_t(d.output_width) * d.output_height * 4);
    while (d.output_scanline < d.output_height) {
        JSAMPROW row = &Out.Px[size_t(d.output_scanline) * d.output_width * 4];
        jpeg_read_scanlines(&d, &row, 1);
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    return true;
}

// A buffer that refuses bytes past a limit, as a full disk does.
class TFullDevice : public QBuffer
{
public:
    qint64 Limit = 0;

protected:
    qint64 writeData(const char* data, qint64 n) override
    {
        if (pos() + n > Limit) return -1;
        return QBuffer::writeData(data, n);
    }
};

} // namespace

TEST(ImageDpi, EveryWriterRecordsTheResolutionAndEveryReaderGivesItBack)
{
    const TBitmap32 b = Pattern(23, 11, false);
    for (double dpi : {300.0, 600.0, 1200.0}) {
        SCOPED_TRACE(dpi);
        TJpegWriteOptions jo;
        jo.Dpi = dpi;
        TPngWriteOptions po;
        po.Dpi = dpi;
        TTiffWriteOptions to;
        to.Dpi = dpi;
        const QByteArray files[] = {EncodeJpeg(b, jo), EncodePng(b, po), EncodeTiff(b, to),
                                    EncodeBmp(b, 24, dpi)};
        for (const QByteArray& f : files) {
            const TImageInfo info = ReadImageInfo(f);
            SCOPED_TRACE(ImageFileTypeName(info.Type));
            // PNG and BMP keep whole pixels per metre: within a hundredth of a dot per inch.
            EXPECT_NEAR(info.DpiX, dpi, 0.02);
            EXPECT_NEAR(info.DpiY, dpi, 0.02);
        }
    }
    // Without a resolution none is recorded (JPEG's JFIF keeps its 1:1 aspect, no unit).
    for (const QByteArray& f : {EncodeJpeg(b), EncodePng(b), EncodeTiff(b), EncodeBmp(b, 24)}) {
        const TImageInfo info = ReadImageInfo(f);
        EXPECT_EQ(info.DpiX, 0) << ImageFileTypeName(info.Type);
    }
}

TEST(CmykWriters, TheJpegIsFourComponentAdobeCmykWithItsProfileAndResolution)
{
    const int32_t w = 48, h = 32;
    const std::vector<uint8_t> px = InkRows(w, h);
    const QByteArray profile = QByteArray(70000, '\x5a') + "end"; // two APP2 segments
    QByteArray bytes;
    {
        QBuffer buf(&bytes);
        ASSERT_TRUE(buf.open(QIODevice::WriteOnly));
        TCmykWriteOptions o;
        o.Quality = 100;
        o.Dpi = 600;
        o.IccProfile = profile;
        TCmykJpegRowWriter writer(buf, w, h, o);
        WriteAll(writer, px, w, h);
    }
    TJpegRead r;
    ASSERT_TRUE(ReadWithLibjpeg(bytes, r));
    EXPECT_EQ(r.Components, 4);
    EXPECT_EQ(r.Space, JCS_CMYK);
    EXPECT_TRUE(r.Adobe);
    EXPECT_EQ(r.Icc, profile);
    EXPECT_EQ(r.Exif, ExifResolutionBlock(600));
    ASSERT_EQ(r.Px.size(), px.size());
    // Stored inverted, as Adobe applications read them; quality 100 keeps the flat inks.
    int worst = 0;
    for (size_t i = 0; i < px.size(); ++i)
        worst = std::max(worst, std::abs(int(255 - r.Px[i]) - int(px[i])));
    EXPECT_LE(worst, 6);
    // Our own reader shows it, red-free where cyan is strong.
    TBitmap32 decoded;
    DecodeImage(bytes, decoded);
    EXPECT_LT(RedComponent(decoded.Pixel(2, h - 2)), 60);
    EXPECT_GT(RedComponent(decoded.Pixel(w - 2, 2)), 150);

    // No profile asked: none written.
    QByteArray plain;
    {
        QBuffer buf(&plain);
        ASSERT_TRUE(buf.open(QIODevice::WriteOnly));
        TCmykJpegRowWriter writer(buf, w, h);
        WriteAll(writer, px, w, h);
    }
    TJpegRead p;
    ASSERT_TRUE(ReadWithLibjpeg(plain, p));
    EXPECT_TRUE(p.Icc.isEmpty());
    EXPECT_TRUE(p.Exif.isEmpty());
}

TEST(CmykWriters, TheTiffIsSeparatedCmykWithItsProfileAndResolution)
{
    const int32_t w = 40, h = 24;
    const std::vector<uint8_t> px = InkRows(w, h);
    const QByteArray profile("a profile's bytes");
    QTemporaryFile file;
    ASSERT_TRUE(file.open());
    {
        TCmykWriteOptions o;
        o.Dpi = 300;
        o.IccProfile = profile;
        TCmykTiffRowWriter writer(file, w, h, o);
        WriteAll(writer, px, w, h);
    }
    file.close();
    TIFF* tif = TIFFOpen(QFile::encodeName(file.fileName()).constData(), "r");
    ASSERT_NE(tif, nullptr);
    uint16_t photometric = 0, inkset = 0, spp = 0, bps = 0, unit = 0;
    float xres = 0;
    uint32_t iccLen = 0;
    void* icc = nullptr;
    EXPECT_TRUE(TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric));
    EXPECT_EQ(photometric, PHOTOMETRIC_SEPARATED);
    EXPECT_TRUE(TIFFGetField(tif, TIFFTAG_INKSET, &inkset));
    EXPECT_EQ(inkset, INKSET_CMYK);
    TIFFGetField(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
    TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &bps);
    EXPECT_EQ(spp, 4);
    EXPECT_EQ(bps, 8);
    EXPECT_TRUE(TIFFGetField(tif, TIFFTAG_XRESOLUTION, &xres));
    EXPECT_FLOAT_EQ(xres, 300);
    TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
    EXPECT_EQ(unit, RESUNIT_INCH);
    ASSERT_TRUE(TIFFGetField(tif, TIFFTAG_ICCPROFILE, &iccLen, &icc));
    EXPECT_EQ(QByteArray(static_cast<const char*>(icc), int(iccLen)), profile);
    std::vector<uint8_t> row(size_t(w) * 4);
    bool same = true;
    for (int32_t y = 0; y < h; ++y) {
        ASSERT_EQ(TIFFReadScanline(tif, row.data(), uint32_t(y), 0), 1);
        same = same && std::memcmp(row.data(), &px[size_t(y) * row.size()], row.size()) == 0;
    }
    EXPECT_TRUE(same) << "lossless, not inverted";
    TIFFClose(tif);

    // A large image: many strips, deflated a batch at a time, read back whole and in order.
    const int32_t bw = 2000, bh = 1200;
    std::vector<uint8_t> big(size_t(bw) * bh * 4);
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = uint8_t((i / 4) % 251 + (i / (size_t(bw) * 4)) % 3);
    QTemporaryFile bigFile;
    ASSERT_TRUE(bigFile.open());
    {
        TCmykTiffRowWriter writer(bigFile, bw, bh);
        WriteAll(writer, big, bw, bh);
    }
    bigFile.close();
    tif = TIFFOpen(QFile::encodeName(bigFile.fileName()).constData(), "r");
    ASSERT_NE(tif, nullptr);
    EXPECT_GT(TIFFNumberOfStrips(tif), 32u);
    std::vector<uint8_t> line(size_t(bw) * 4);
    int wrong = 0;
    for (int32_t y = 0; y < bh; ++y) {
        ASSERT_EQ(TIFFReadScanline(tif, line.data(), uint32_t(y), 0), 1);
        wrong += std::memcmp(line.data(), &big[size_t(y) * line.size()], line.size()) != 0;
    }
    EXPECT_EQ(wrong, 0);
    TIFFClose(tif);
}

TEST(CmykWriters, AFullDeviceAndWrongRowCountsAreErrors)
{
    // Noise: it does not compress, so the device fills up.
    const int32_t w = 300, h = 200;
    std::vector<uint8_t> px(size_t(w) * h * 4);
    uint32_t seed = 1;
    for (uint8_t& b : px)
        b = uint8_t((seed = seed * 1664525u + 1013904223u) >> 24);
    for (int type = 0; type < 2; ++type) {
        SCOPED_TRACE(type ? "TIFF" : "JPEG");
        TFullDevice full;
        full.Limit = 2000;
        ASSERT_TRUE(full.open(QIODevice::ReadWrite));
        auto make = [&](QIODevice& D) -> std::unique_ptr<TCmykRowWriter> {
            if (type) return std::make_unique<TCmykTiffRowWriter>(D, w, h);
            return std::make_unique<TCmykJpegRowWriter>(D, w, h);
        };
        // The failure shows at the row or at the end, never as success.
        EXPECT_THROW(
            {
                std::unique_ptr<TCmykRowWriter> writer = make(full);
                WriteAll(*writer, px, w, h);
            },
            EImageIOError);
        QBuffer ok;
        ASSERT_TRUE(ok.open(QIODevice::ReadWrite));
        std::unique_ptr<TCmykRowWriter> writer = make(ok);
        EXPECT_THROW(writer->Finish(), EImageIOError) << "no rows";
        EXPECT_THROW(writer->WriteRow(px.data()), EImageIOError) << "after a failure";
    }
    QBuffer buf;
    ASSERT_TRUE(buf.open(QIODevice::WriteOnly));
    EXPECT_THROW(TCmykJpegRowWriter(buf, 0, 5), EImageIOError);
    EXPECT_THROW(TCmykJpegRowWriter(buf, 70000, 5), EImageIOError);
    EXPECT_THROW(TCmykTiffRowWriter(buf, 5, -1), EImageIOError);
}

TEST(ImageDpi, AnRgbTiffWithoutAlphaKeepsTheColours)
{
    const TBitmap32 b = Pattern(19, 7, false);
    TTiffWriteOptions o;
    o.Alpha = false;
    const QByteArray rgb = EncodeTiff(b, o);
    const TImageInfo info = ReadImageInfo(rgb);
    EXPECT_EQ(info.BitsPerPixel, 24);
    EXPECT_FALSE(info.HasAlpha);
    TBitmap32 back;
    DecodeImage(rgb, back);
    ASSERT_EQ(back.Width(), 19);
    int wrong = 0;
    for (int32_t y = 0; y < 7; ++y)
        for (int32_t x = 0; x < 19; ++x)
            wrong += back.Pixel(x, y) != b.Pixel(x, y);
    EXPECT_EQ(wrong, 0);
    EXPECT_LT(rgb.size(), EncodeTiff(b).size());
}

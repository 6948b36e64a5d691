/*
 * Checks the image encoders, decoders and row writers by passing synthetic bitmaps through them
 * and comparing the bytes or pixels that come back. The row writer tests send rows one at a time
 * to a device and expect the same bytes as the whole-image encoder, then decode those bytes again,
 * in places with Qt's reader as well. Damaged, oversized and cut files are built by hand or sliced
 * from good ones, and a failed decode has to throw EImageIOError and leave the target bitmap as it
 * was. Tests share no bitmaps, but the worker pool limit is global, so a scope object sets it and
 * puts it back to 0. The last test writes files to disk and runs only when its environment
 * variable is set.
 */
#include "ImageTestUtil.h"

#include "platform/imageio/ImageIO.h"
#include "platform/gfx/WorkerPool.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QTemporaryFile>

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <functional>
#include <random>

using namespace plakora;
using namespace plakora::testutil;

namespace {

// Compares every bit, alpha included, so it suits lossless paths. The single memcmp relies on the
// rows lying one after another with four bytes a pixel and no gap between them.
bool SamePixels(const TBitmap32& a, const TBitmap32& b)
{
    // The sizes have to agree first, because the length of the comparison below is taken from the
    // first bitmap alone.
    if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
    return std::memcmp(a.Bits(), b.Bits(), size_t(a.Width()) * size_t(a.Height()) * 4) == 0;
}

// A PNG signature and IHDR of the given size (8-bit RGBA), then an empty IDAT and IEND.
QByteArray PngWithSize(uint32_t w, uint32_t h)
{
    // Width, height and the five single bytes below make the 13 bytes of an IHDR: bit depth 8,
    // colour type 6, then compression, filter and interlace methods of 0.
    QByteArray ihdr = Be32(w) + Be32(h);
    ihdr.append(char(8));
    ihdr.append(char(6));
    ihdr.append(char(0));
    ihdr.append(char(0));
    ihdr.append(char(0));
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + PngChunk("IHDR", ihdr) + PngChunk("IDAT", {}) +
           PngChunk("IEND", {});
}

// Gives 70 bytes: a 14-byte file header, a 40-byte info header and 16 filler bytes where the
// palette or pixels would be. Sizes are signed so that tests can ask for negative or extreme ones.
// Some callers cut the result to 54 or 56 bytes to lose the filler.
QByteArray BmpHeaderOnly(int32_t w, int32_t h, uint16_t bpp, uint32_t compression = 0)
{
    QByteArray b("BM", 2);
    // BMP numbers are little-endian: p32(54) appends 36 00 00 00 in hex. Shifting instead of
    // copying memory gives the same bytes on any host.
    auto p32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) b.append(char((v >> (8 * i)) & 255));
    };
    auto p16 = [&](uint16_t v) {
        b.append(char(v & 255));
        b.append(char(v >> 8));
    };
    p32(54 + 16);
    p32(0);
    p32(54);
    p32(40);
    // Negative sizes go through as their two's complement bits, so -4 is stored as FC FF FF FF.
    // The width lands at offset 18 and the height at 22, where a later test patches it.
    p32(uint32_t(w));
    p32(uint32_t(h));
    p16(1);
    p16(bpp);
    p32(compression);
    // Image size, both resolutions, colours used and important colours, all left at 0. Colours
    // used sits at offset 46, which the RLE8 test overwrites.
    for (int i = 0; i < 5; ++i) p32(0);
    b.append(QByteArray(16, '\x7f'));
    return b;
}

// A buffer that can claim to be sequential and that refuses bytes past a limit.
class TTestDevice : public QBuffer
{
public:
    bool Sequential = false;
    qint64 Limit = -1; // no limit
    bool isSequential() const override { return Sequential; }

protected:
    // A block that would cross the limit is refused whole and leaves the buffer unchanged. With a
    // limit of 300, ten bytes at position 290 are taken, while ten at 295 give -1.
    qint64 writeData(const char* data, qint64 n) override
    {
        if (Limit >= 0 && pos() + n > Limit) return -1;
        return QBuffer::writeData(data, n);
    }
};

// Sends the rows from the top down and then finishes, through the common base class, so one helper
// serves all the formats. Exceptions pass through to the caller, which the tests with bad devices
// count on.
void WriteRows(TImageRowWriter& w, const TBitmap32& b)
{
    for (int32_t y = 0; y < b.Height(); ++y)
        w.WriteRow(b.ScanLine(y));
    w.Finish();
}

// Writes B through the writer that Make gives for a temporary file holding a few bytes already,
// and returns what the writer added; the file must be left at its end.
QByteArray WriteThroughFile(
    const TBitmap32& b,
    const std::function<std::unique_ptr<TImageRowWriter>(QIODevice&, int32_t, int32_t)>& make)
{
    // With bytes already in front, a writer that goes back to patch its header must count from
    // where it started. One that sought to position 0 would overwrite the prefix, and the
    // startsWith check would catch it.
    const QByteArray prefix("prefix");
    QTemporaryFile file;
    // On failure the empty result makes the caller's comparison with the encoder's bytes fail, so
    // a missing temporary file cannot pass unnoticed.
    if (!file.open() || file.write(prefix) != prefix.size()) return {};
    {
        // The inner scope destroys the writer before the position is checked, so whatever its
        // destructor does to the file is covered too.
        std::unique_ptr<TImageRowWriter> w = make(file, b.Width(), b.Height());
        WriteRows(*w, b);
        EXPECT_EQ(w->RowsWritten(), b.Height());
    }
    // A writer that seeks back to fill in header fields has to return to the end, or the next
    // thing written to the device would land inside the image.
    EXPECT_EQ(file.pos(), file.size()) << "the device is left after the image";
    file.seek(0);
    const QByteArray all = file.readAll();
    EXPECT_TRUE(all.startsWith(prefix));
    return all.mid(prefix.size());
}

} // namespace

// The encoders supply four of the formats. The GIF is built by hand, since EncodeImage refuses to
// write that type. Text without a known signature and a null pointer of length 0 both have to give
// Unknown.
TEST(ImageIO, SniffsSignatures)
{
    const TBitmap32 b = Pattern(4, 3, false);
    EXPECT_EQ(SniffImageType(EncodeJpeg(b)), TImageFileType::Jpeg);
    EXPECT_EQ(SniffImageType(EncodePng(b)), TImageFileType::Png);
    EXPECT_EQ(SniffImageType(EncodeTiff(b)), TImageFileType::Tiff);
    EXPECT_EQ(SniffImageType(EncodeBmp(b)), TImageFileType::Bmp);
    EXPECT_EQ(SniffImageType(MakeGif(4, 3, 0, 0, 4, 3, false)), TImageFileType::Gif);
    EXPECT_EQ(SniffImageType(QByteArray("hello")), TImageFileType::Unknown);
    EXPECT_EQ(SniffImageType(nullptr, 0), TImageFileType::Unknown);
}

TEST(ImageIO, PngRowWriterMatchesTheWholeImageWriterAndRefusesWrongRowCounts)
{
    const TBitmap32 b = Pattern(37, 23, true);
    QByteArray bytes;
    QBuffer buf(&bytes);
    ASSERT_TRUE(buf.open(QIODevice::WriteOnly));
    {
        // The writer is destroyed at the end of this scope, before the bytes are compared, so
        // output added by its destructor would show as a difference.
        TPngRowWriter w(buf, 37, 23);
        for (int32_t y = 0; y < 23; ++y)
            w.WriteRow(b.ScanLine(y));
        w.Finish();
        EXPECT_EQ(w.RowsWritten(), 23);
        // Finishing closes the writer for good: a further row is an error even though the row
        // count was right.
        EXPECT_THROW(w.WriteRow(b.ScanLine(0)), EImageIOError) << "finished";
    }
    EXPECT_EQ(bytes, EncodePng(b));

    QByteArray other;
    QBuffer ob(&other);
    ASSERT_TRUE(ob.open(QIODevice::WriteOnly));
    // One row of 23, so finishing has to fail instead of leaving a PNG with missing rows. The
    // writers below share this buffer, which does no harm because its contents are not looked at.
    TPngRowWriter few(ob, 37, 23);
    few.WriteRow(b.ScanLine(0));
    EXPECT_THROW(few.Finish(), EImageIOError);
    TPngRowWriter many(ob, 4, 1);
    const TColor32 row[4] = {1, 2, 3, 4};
    many.WriteRow(row);
    EXPECT_THROW(many.WriteRow(row), EImageIOError);
    EXPECT_THROW(TPngRowWriter(ob, 0, 5), EImageIOError);
    // 70000 x 70000 is 4.9 billion pixels, more than 32 bits can count, although either side alone
    // fits the PNG size fields.
    EXPECT_THROW(TPngRowWriter(ob, 70000, 70000), EImageIOError);

    // A device that refuses the bytes fails the writer, which then stays failed.
    QBuffer closed;
    // The buffer was never opened. Construction and writing stand in one block, so the error may
    // come from either.
    EXPECT_THROW(
        {
            TPngRowWriter w(closed, 37, 23);
            WriteRows(w, b);
        },
        EImageIOError);
}

// Runs the same comparison as for PNG at two qualities, using one writer that is pushed into
// failure and a second that is used properly.
TEST(ImageIO, JpegRowWriterMatchesTheWholeImageWriter)
{
    const TBitmap32 b = Pattern(300, 90, false); // more than one 64 KB output buffer
    for (int quality : {60, 100}) {
        TJpegWriteOptions o;
        o.Quality = quality;
        QByteArray bytes;
        QBuffer buf(&bytes);
        ASSERT_TRUE(buf.open(QIODevice::WriteOnly));
        TJpegRowWriter w(buf, 300, 90, o);
        for (int32_t y = 0; y < 90; ++y)
            w.WriteRow(b.ScanLine(y));
        // Row 91 of a 90-row image. The writer had all it needed just before, yet after this error
        // Finish has to throw as well.
        EXPECT_THROW(w.WriteRow(b.ScanLine(0)), EImageIOError);
        EXPECT_THROW(w.Finish(), EImageIOError) << "failed once, failed for good";
        QByteArray ok;
        QBuffer okBuf(&ok);
        ASSERT_TRUE(okBuf.open(QIODevice::WriteOnly));
        // A fresh writer is needed for the byte comparison, because the first can no longer
        // finish. Both sides get the same options, since a different quality would change the
        // bytes.
        TJpegRowWriter w2(okBuf, 300, 90, o);
        for (int32_t y = 0; y < 90; ++y)
            w2.WriteRow(b.ScanLine(y));
        w2.Finish();
        EXPECT_EQ(w2.RowsWritten(), 90);
        EXPECT_EQ(ok, EncodeJpeg(b, o)) << quality;
    }
    QByteArray other;
    QBuffer ob(&other);
    ASSERT_TRUE(ob.open(QIODevice::WriteOnly));
    TJpegRowWriter few(ob, 8, 8);
    EXPECT_THROW(few.Finish(), EImageIOError);
    // JPEG stores each side in 16 bits, so 65535 is the largest width it can hold.
    EXPECT_THROW(TJpegRowWriter(ob, 70000, 8), EImageIOError);
    QBuffer closed;
    EXPECT_THROW(
        {
            TJpegRowWriter w(closed, 300, 90);
            WriteRows(w, b);
        },
        EImageIOError)
        << "a device that refuses the bytes fails the writer";
}

// Checks the bytes against EncodeTiff first and then decodes them, so a fault common to both
// writers can still show in the pixels.
TEST(ImageIO, TiffRowWriterMatchesTheWholeImageWriterAndDecodesBack)
{
    struct TCase
    {
        int32_t W, H;
        bool Alpha;
    };
    // 300 x 90 and 5 x 2000 span many strips; the alpha cases carry unassociated alpha.
    for (const TCase& c : {TCase{1, 1, false}, TCase{37, 23, true}, TCase{300, 90, false},
                           TCase{5, 2000, true}}) {
        const TBitmap32 b = Pattern(c.W, c.H, c.Alpha);
        const QByteArray bytes = WriteThroughFile(b, [](QIODevice& d, int32_t w, int32_t h) {
            return std::make_unique<TTiffRowWriter>(d, w, h);
        });
        EXPECT_EQ(bytes, EncodeTiff(b)) << c.W << " x " << c.H;
        TBitmap32 r;
        DecodeImage(bytes, r);
        ASSERT_EQ(r.Width(), c.W);
        ASSERT_EQ(r.Height(), c.H);
        // Mismatches are counted and reported once per image, as a failed check for each pixel
        // would flood the log with thousands of lines.
        int wrong = 0;
        for (int32_t y = 0; y < c.H; ++y)
            for (int32_t x = 0; x < c.W; ++x) {
                // Alpha has to match exactly and opaque pixels have to match in full. From alpha
                // 128 up, a channel may be off by 2, and below that colours are not compared.
                // Colour multiplied by alpha in 8 bits keeps few levels: at alpha 10 a channel can
                // hold only 0 to 10, so dividing it out again leaves steps of about 25.
                const TColor32 e = b.Pixel(x, y), g = r.Pixel(x, y);
                const uint32_t a = e >> 24;
                // Colours of translucent pixels come back through libtiff's associated alpha.
                wrong += (g >> 24) != a || (a == 255 && g != e) ||
                         (a >= 128 && MaxChannelDiff(e, g) > 2);
            }
        EXPECT_EQ(wrong, 0) << c.W << " x " << c.H;
    }
}

TEST(ImageIO, BmpRowWriterMatchesTheWholeImageWriterAndDecodesBack)
{
    // Widths 1, 3, 5 and 13 need row padding at 24 bits.
    const QSize sizes[] = {QSize(1, 1), QSize(3, 2), QSize(5, 4), QSize(13, 5), QSize(8, 7)};
    // A 24-bit row is filled up to a multiple of four bytes: 3 pixels take 9 bytes stored as 12,
    // and 13 take 39 stored as 40, while 8 pixels take 24 and need none.
    for (int bits : {24, 32})
        for (const QSize& size : sizes) {
            TBitmap32 b = Pattern(size.width(), size.height(), true);
            // The decoder takes a 32-bit BMP whose alpha is zero throughout as opaque. The 1 x 1
            // image has a single pixel, so with alpha 0 there it would come back as 255 and fail
            // the comparison.
            b.SetPixel(0, 0, b.Pixel(0, 0) | 0xC8000000u); // some alpha, whatever the size
            const auto make = [bits](QIODevice& d, int32_t w, int32_t h) {
                return std::make_unique<TBmpRowWriter>(d, w, h, bits);
            };
            const QByteArray bytes = WriteThroughFile(b, make);
            const std::string what = std::to_string(bits) + " bits, " +
                                     std::to_string(size.width()) + " x " +
                                     std::to_string(size.height());
            EXPECT_EQ(bytes, EncodeBmp(b, bits)) << what;
            TBitmap32 r;
            DecodeImage(bytes, r);
            const QImage q = QImage::fromData(bytes, "BMP"); // Qt's own reader as a second opinion
            ASSERT_EQ(r.Width(), size.width()) << what;
            ASSERT_EQ(r.Height(), size.height()) << what;
            // This has to stop the test on a mismatch, because the loops below read the Qt image
            // at every position of the expected size.
            ASSERT_EQ(q.size(), size) << what;
            int wrong = 0;
            for (int32_t y = 0; y < size.height(); ++y)
                for (int32_t x = 0; x < size.width(); ++x) {
                    // 24-bit files store no alpha, so their pixels are expected back as opaque.
                    const TColor32 e = bits == 32 ? b.Pixel(x, y) : b.Pixel(x, y) | 0xFF000000u;
                    wrong += r.Pixel(x, y) != e;
                    // Qt's pixel is compared without its top byte, so the check does not depend on
                    // whether Qt reads the fourth byte as alpha. The decoder's pixel above is
                    // compared with alpha.
                    wrong += (q.pixel(x, y) & 0xFFFFFFu) != (e & 0xFFFFFFu);
                }
            EXPECT_EQ(wrong, 0) << what;
        }
}

// One table of factories puts the three writers through the same misuse, so a new row writer of
// this kind can be added as one more entry.
TEST(ImageIO, TiffAndBmpRowWritersRefuseWrongUseAndBadDevices)
{
    using TMake = std::function<std::unique_ptr<TImageRowWriter>(QIODevice&, int32_t, int32_t)>;
    struct TCase
    {
        const char* Name;
        TMake Make;
    };
    const TCase cases[] = {
        {"TIFF", [](QIODevice& d, int32_t w, int32_t h) {
             return std::make_unique<TTiffRowWriter>(d, w, h);
         }},
        {"BMP 24", [](QIODevice& d, int32_t w, int32_t h) {
             return std::make_unique<TBmpRowWriter>(d, w, h, 24);
         }},
        {"BMP 32", [](QIODevice& d, int32_t w, int32_t h) {
             return std::make_unique<TBmpRowWriter>(d, w, h, 32);
         }},
    };
    const TBitmap32 b = Pattern(64, 64, true);
    for (const TCase& c : cases) {
        TTestDevice dev;
        ASSERT_TRUE(dev.open(QIODevice::WriteOnly));
        {
            auto few = c.Make(dev, 64, 64);
            few->WriteRow(b.ScanLine(0));
            EXPECT_THROW(few->Finish(), EImageIOError) << c.Name;
            // The snapshot is taken after Finish has failed. Destroying the writer must not
            // complete the file behind the caller's back, so the data has to stay byte for byte
            // the same.
            const QByteArray before = dev.data();
            few.reset();
            EXPECT_EQ(dev.data(), before) << c.Name << ": an abandoned image writes nothing more";
        }
        // The image is 4 pixels wide and the source rows are 64, so the rows are long enough. The
        // second row is one too many.
        auto many = c.Make(dev, 4, 1);
        many->WriteRow(b.ScanLine(0));
        EXPECT_THROW(many->WriteRow(b.ScanLine(1)), EImageIOError) << c.Name;
        EXPECT_THROW(c.Make(dev, 0, 5), EImageIOError) << c.Name;
        EXPECT_THROW(c.Make(dev, 70000, 70000), EImageIOError) << c.Name;

        QBuffer closed;
        // Here the factory call alone has to throw, so these writers must find an unusable device
        // during construction and not at the first row.
        EXPECT_THROW(c.Make(closed, 8, 8), EImageIOError) << c.Name;
        TTestDevice sequential;
        // The flag is set before opening, so the device reports itself as sequential from the
        // start.
        sequential.Sequential = true;
        ASSERT_TRUE(sequential.open(QIODevice::WriteOnly));
        // A plain expectation of a throw would not show why it was refused. The message is
        // examined, so that some other failure of the same type cannot pass for the sequential
        // check.
        try {
            c.Make(sequential, 8, 8);
            ADD_FAILURE() << c.Name << ": a sequential device was accepted";
        } catch (const EImageIOError& e) {
            EXPECT_NE(std::string(e.what()).find("sequential"), std::string::npos) << e.what();
        }
        EXPECT_TRUE(sequential.data().isEmpty()) << c.Name;

        // A device that stops taking bytes fails the writer, which then stays failed and
        // writes nothing more.
        TTestDevice full;
        // Enough for the factory call below, which is not expected to throw, but far too little
        // for the image: at 24 bits 64 x 64 pixels take 54 + 64 * 192 = 12342 bytes.
        full.Limit = 300;
        ASSERT_TRUE(full.open(QIODevice::WriteOnly));
        auto w = c.Make(full, 64, 64);
        EXPECT_THROW(WriteRows(*w, b), EImageIOError) << c.Name;
        // Taken after the failure, so the two refused calls and the destructor can be shown to add
        // nothing to what the device had accepted.
        const QByteArray kept = full.data();
        EXPECT_THROW(w->WriteRow(b.ScanLine(0)), EImageIOError) << c.Name;
        EXPECT_THROW(w->Finish(), EImageIOError) << c.Name;
        w.reset();
        EXPECT_EQ(full.data(), kept) << c.Name;
    }
    QBuffer any;
    any.open(QIODevice::WriteOnly);
    // BMP files with 16 bits a pixel exist and can be decoded, but this writer takes 24 and 32
    // alone.
    EXPECT_THROW(TBmpRowWriter(any, 8, 8, 16), EImageIOError);
    // Over 2 GB at 24 bits although each side fits a BMP's fields.
    EXPECT_THROW(TBmpRowWriter(any, 40000, 20000, 24), EImageIOError);
    EXPECT_TRUE(any.data().isEmpty()) << "refused before anything was written";
}

TEST(ImageIO, PngRoundTripIsExactWithAlpha)
{
    const TBitmap32 b = Pattern(37, 23, true);
    for (bool noFilter : {false, true}) {
        TPngWriteOptions o;
        o.NoFilter = noFilter;
        // Two opposite settings are covered: filtered rows at the strongest compression, and
        // unfiltered rows merely stored. Neither may change a pixel.
        o.CompressionLevel = noFilter ? 0 : 9;
        TBitmap32 r;
        TImageInfo info;
        DecodeImage(EncodePng(b, o), r, {}, &info);
        EXPECT_TRUE(SamePixels(b, r));
        EXPECT_EQ(info.Type, TImageFileType::Png);
        EXPECT_EQ(info.Width, 37);
        EXPECT_EQ(info.Height, 23);
    }
}

TEST(ImageIO, PngWithoutAlphaKeepsTheColoursAndDropsTheChannel)
{
    const TBitmap32 b = Pattern(37, 23, true); // translucent pixels: only their colours stay
    TPngWriteOptions o;
    o.Alpha = false;
    const QByteArray bytes = EncodePng(b, o);
    TBitmap32 r;
    TImageInfo info;
    DecodeImage(bytes, r, {}, &info);
    // The missing channel has to show in the header as well as in the pixels, or a reader would
    // still make room for alpha.
    EXPECT_FALSE(info.HasAlpha);
    EXPECT_EQ(info.BitsPerPixel, 24);
    ASSERT_EQ(r.Width(), 37);
    ASSERT_EQ(r.Height(), 23);
    int wrong = 0;
    for (int y = 0; y < 23; ++y)
        for (int x = 0; x < 37; ++x)
            wrong += r.Pixel(x, y) != (b.Pixel(x, y) | 0xFF000000u);
    EXPECT_EQ(wrong, 0);
    // The default options write alpha, so the second encoding is the same picture with the fourth
    // channel kept.
    EXPECT_LT(bytes.size(), EncodePng(b).size()) << "three bytes a pixel instead of four";
}

// An image that takes every filter somewhere: flat paper, gradients, a band of noise and
// sharp-edged blocks, translucent where Alpha.
TBitmap32 FilterMix(int32_t w, int32_t h, bool alpha)
{
    TBitmap32 b(w, h);
    // The seed comes from the size, so a given size produces the same noise in every run. For 37 x
    // 23 it is 37 * 131 + 23 = 4870.
    std::mt19937 rng(uint32_t(w * 131 + h));
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            TColor32 c = 0xFFFFFFFFu;
            // Divides the image into five bands and three columns and adds the two indices. In a
            // 1240 x 300 image the pixel (620, 150) gives 2 + 1 = 3 and falls in the blocks.
            // Neighbouring areas differ, so rows cross from one kind of content to another.
            switch ((y * 5 / std::max(1, h) + x * 3 / std::max(1, w)) % 4) {
            case 0:
                break; // paper
            case 1:
                // Red rises from left to right and green from top to bottom, both reaching 255 at
                // the far edge. The max keeps images one pixel wide or high from dividing by zero.
                c = 0xFF000000u | uint32_t(x * 255 / std::max(1, w - 1)) << 16 |
                    uint32_t(y * 255 / std::max(1, h - 1)) << 8 | uint32_t((x ^ y) & 255);
                break;
            case 2:
                c = 0xFF000000u | (rng() & 0xFFFFFFu);
                break;
            default:
                // Blocks of 7 x 5 pixels in two alternating colours. The odd sizes keep their
                // edges from lining up with bytes and powers of two.
                c = ((x / 7 + y / 5) % 2) ? 0xFF2040C0u : 0xFFE0A010u;
                break;
            }
            // Replaces the alpha but keeps the colour, also where alpha comes out as 0, as it does
            // at (0, 0). A writer that cleared the colour of invisible pixels would be caught.
            if (alpha) c = (c & 0xFFFFFFu) | uint32_t((x * 11 + y * 5) % 256) << 24;
            b.SetPixel(x, y, c);
        }
    return b;
}

// Holds the global pool to Count workers for the scope.
struct TPoolLimit
{
    // Changes the limit for the whole process, so other users of the global pool are affected
    // until the scope ends.
    explicit TPoolLimit(int32_t count) { TWorkerPool::Global().SetWorkerLimit(count); }
    // Sets 0 and not the earlier value, so an inner object would drop the limit of an outer one.
    // Do not nest them.
    ~TPoolLimit() { TWorkerPool::Global().SetWorkerLimit(0); }
};

// Shared work may give other bytes than the serial encoder, but they have to be the same for any
// number of workers and decode to the same pixels.
TEST(ImageIO, PngSharedWorkGivesThePixelsWhateverTheWorkers)
{
    struct TCase
    {
        int32_t W, H;
        bool Alpha, NoFilter;
        int Level;
    };
    // One row, one chunk, many chunks of a few rows in several batches (wide rows), rows
    // longer than a chunk, an image large enough for chunks above their least size, every
    // zlib header level mark and unfiltered rows.
    const TCase cases[] = {{1, 1, false, false, 6},     {37, 23, true, false, 6},
                           {1240, 300, false, false, 6}, {20000, 131, true, false, 1},
                           {90000, 9, false, false, 4},  {4000, 1500, false, false, 1},
                           {301, 700, false, false, 9},  {523, 400, true, true, 0},
                           {777, 333, false, true, 6}};
    // Read before any limit is set, so it is the pool's unrestricted count and not 1 or 3.
    const int32_t all = TWorkerPool::Global().WorkerCount();
    for (const TCase& t : cases) {
        SCOPED_TRACE(testing::Message() << t.W << "x" << t.H << " alpha " << t.Alpha
                                        << " unfiltered " << t.NoFilter << " level " << t.Level);
        const TBitmap32 b = FilterMix(t.W, t.H, t.Alpha);
        TPngWriteOptions o;
        o.Alpha = t.Alpha;
        o.NoFilter = t.NoFilter;
        o.CompressionLevel = t.Level;
        o.Dpi = 150;
        // The baseline for resolution and file size. The shared file may be larger by a fiftieth
        // plus 64 bytes: 10000 serial bytes allow 10264. The fixed part is for tiny images, where
        // a fiftieth rounds to almost nothing.
        const QByteArray serial = EncodePng(b, o);
        // The other options stay as they are, so any difference from the baseline comes from
        // sharing the work.
        o.SharedWork = true;
        QByteArray first;
        for (int32_t workers : {1, 3, all}) {
            // Lives for one pass of the loop, so the limit is back at 0 before the next count is
            // set and before the decoding further down.
            TPoolLimit limit(workers);
            const QByteArray shared = EncodePng(b, o);
            if (first.isEmpty())
                first = shared;
            else
                EXPECT_EQ(shared, first) << "the bytes do not depend on the workers (" << workers
                                         << ")";
        }
        TBitmap32 r;
        TImageInfo info;
        DecodeImage(first, r, {}, &info);
        TImageInfo serialInfo;
        {
            // The serial pixels are not needed, just the header values. The inner scope frees the
            // bitmap before the large comparisons begin.
            TBitmap32 s;
            DecodeImage(serial, s, {}, &serialInfo);
        }
        EXPECT_EQ(info.HasAlpha, t.Alpha);
        EXPECT_EQ(info.DpiX, serialInfo.DpiX) << "the resolution as the serial writer gives it";
        // PNG stores whole pixels per metre, so 150 dpi cannot be exact: 150 / 0.0254 is about
        // 5905.5, and 5905 or 5906 reads back as 149.99 or 150.01.
        EXPECT_GT(info.DpiX, 149.9);
        ASSERT_EQ(r.Width(), t.W);
        ASSERT_EQ(r.Height(), t.H);
        int64_t wrong = 0;
        for (int32_t y = 0; y < t.H; ++y)
            for (int32_t x = 0; x < t.W; ++x)
                wrong += r.Pixel(x, y) != (t.Alpha ? b.Pixel(x, y) : b.Pixel(x, y) | 0xFF000000u);
        EXPECT_EQ(wrong, 0);
        // Another reader (Qt's, whose check of the stream's sums is its own) sees the same.
        QImage q;
        ASSERT_TRUE(q.loadFromData(first, "PNG"));
        // Brings Qt's image to four bytes a pixel in the order TColor32 uses. For a file without
        // alpha Qt fills in 255, as the decoder does.
        q = q.convertToFormat(QImage::Format_ARGB32);
        int64_t differ = 0;
        // Compared row by row, since each class finds its own row starts. The count is of
        // differing rows, not pixels.
        for (int32_t y = 0; y < t.H; ++y)
            differ += std::memcmp(q.constScanLine(y), r.ScanLine(y), size_t(t.W) * 4) != 0;
        EXPECT_EQ(differ, 0);
        // The chunks restart only their matching, with the window before them: the file stays
        // within a small share of the one deflated in one go.
        EXPECT_LE(first.size(), serial.size() + serial.size() / 50 + 64)
            << "serial " << serial.size();
    }
}

// Covers kinds of PNG that EncodePng is not asked for here, with Qt as the writer.
TEST(ImageIO, PngFromQtVariantsDecode)
{
    // Palette, grey and 16-bit forms written by Qt's PNG writer.
    QImage rgb(9, 7, QImage::Format_RGB32);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 9; ++x) rgb.setPixel(x, y, qRgb(x * 20, y * 30, 100));
    for (QImage::Format f : {QImage::Format_Indexed8, QImage::Format_Grayscale8,
                             QImage::Format_RGBA64, QImage::Format_Mono}) {
        const QImage img = rgb.convertToFormat(f);
        QByteArray bytes;
        QBuffer buf(&bytes);
        buf.open(QIODevice::WriteOnly);
        ASSERT_TRUE(img.save(&buf, "PNG"));
        TBitmap32 r;
        DecodeImage(bytes, r);
        ASSERT_EQ(r.Width(), 9);
        ASSERT_EQ(r.Height(), 7);
        // The reference is made from the converted image and not from the original, because grey,
        // palette and one-bit forms have already lost colours that no decoder can bring back.
        const QImage ref = img.convertToFormat(QImage::Format_ARGB32);
        // A difference of 1 is allowed because 16-bit samples may be brought down to 8 bits with
        // another rounding than Qt's.
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 9; ++x)
                EXPECT_LE(MaxChannelDiff(r.Pixel(x, y), ref.pixel(x, y)), 1) << int(f);
    }
}

// The header tells the samples of a stored pixel where the format says them, so that a
// 16-bit picture is told from an 8-bit one with alpha (both 32 bits per pixel).
TEST(ImageIO, HeadersTellTheSamplesOfAPixel)
{
    TBitmap32 b(8, 6);
    b.Clear(0xFF336699u);
    QImage rgb(8, 6, QImage::Format_RGB32);
    rgb.fill(qRgb(10, 20, 30));
    auto qtPng = [&](QImage::Format f) {
        QByteArray bytes;
        QBuffer buf(&bytes);
        buf.open(QIODevice::WriteOnly);
        // An EXPECT and not an ASSERT, because the fatal form returns without a value and this
        // lambda has to return the bytes.
        EXPECT_TRUE(rgb.convertToFormat(f).save(&buf, "PNG"));
        return bytes;
    };
    TTiffWriteOptions noAlpha;
    noAlpha.Alpha = false;
    const struct
    {
        const char* What;
        QByteArray File;
        // Samples counts the channels and Bits is the total for a pixel. 4 samples in 64 bits
        // means 16 bits each, and 0 samples means that the count is not given.
        int32_t Samples, Bits;
    } rows[] = {
        {"PNG RGBA 8", EncodePng(b), 4, 32},
        {"PNG RGBA 16", qtPng(QImage::Format_RGBA64), 4, 64},
        {"PNG grey 8", qtPng(QImage::Format_Grayscale8), 1, 8},
        {"JPEG", EncodeJpeg(b), 3, 24},
        {"TIFF RGBA", EncodeTiff(b), 4, 32},
        {"TIFF RGB", EncodeTiff(b, noAlpha), 3, 24},
        {"BMP (not said)", EncodeBmp(b, 24), 0, 24},
    };
    for (const auto& r : rows) {
        const TImageInfo info = ReadImageInfo(r.File);
        EXPECT_EQ(info.Samples, r.Samples) << r.What;
        EXPECT_EQ(info.BitsPerPixel, r.Bits) << r.What;
    }
}

TEST(ImageIO, BmpRoundTrips)
{
    const TBitmap32 b = Pattern(13, 5, true);
    TBitmap32 r;
    DecodeImage(EncodeBmp(b, 32), r);
    EXPECT_TRUE(SamePixels(b, r)); // 32 bits keep alpha
    // Decodes into the bitmap that already holds the 32-bit result, so its earlier alpha has to be
    // replaced by 255.
    DecodeImage(EncodeBmp(b, 24), r);
    ASSERT_EQ(r.Width(), 13);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 13; ++x) EXPECT_EQ(r.Pixel(x, y), b.Pixel(x, y) | 0xFF000000u);
}

TEST(ImageIO, BmpWithAllZeroAlphaIsOpaque)
{
    TBitmap32 b = Pattern(4, 4, false);
    // Clears the alpha of all 16 pixels. A single nonzero alpha would be enough to make the
    // channel count.
    for (int i = 0; i < 16; ++i) b.Bits()[i] &= 0x00FFFFFFu;
    TBitmap32 r;
    // Both temporaries live until the end of the full statement, so the pointer stays valid during
    // the decode. The second encoding just supplies the length, which is the same as the first.
    DecodeBmp(reinterpret_cast<const uint8_t*>(EncodeBmp(b, 32).constData()),
              size_t(EncodeBmp(b, 32).size()), r);
    EXPECT_EQ(r.Pixel(1, 1) >> 24, 255u);
}

TEST(ImageIO, BmpFromQtVariantsDecode)
{
    QImage rgb(11, 6, QImage::Format_RGB32);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 11; ++x) rgb.setPixel(x, y, qRgb(x * 20, y * 40, 7));
    // Gives files of 1, 8, 24 and 32 bits a pixel, the first two with a palette.
    for (QImage::Format f : {QImage::Format_Indexed8, QImage::Format_Mono, QImage::Format_RGB888,
                             QImage::Format_RGB32}) {
        const QImage img = rgb.convertToFormat(f);
        QByteArray bytes;
        QBuffer buf(&bytes);
        buf.open(QIODevice::WriteOnly);
        ASSERT_TRUE(img.save(&buf, "BMP"));
        TBitmap32 r;
        DecodeImage(bytes, r);
        ASSERT_EQ(r.Width(), 11);
        ASSERT_EQ(r.Height(), 6);
        // As in the PNG test, the reference comes from the converted image. No samples wider than
        // 8 bits are involved, so the colours have to match exactly.
        const QImage ref = img.convertToFormat(QImage::Format_RGB32);
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 11; ++x)
                EXPECT_EQ(r.Pixel(x, y) | 0xFF000000u, ref.pixel(x, y)) << int(f);
    }
}

// A 2 x 1 BMP of 16 bits with bit fields (ARGB 4444 when AlphaMask is 0xF000), in a header of
// HeaderSize bytes (40 with the masks after it, or 108 with the masks inside).
QByteArray Bmp16WithFields(uint32_t HeaderSize, uint32_t Compression, uint32_t AlphaMask)
{
    QByteArray b("BM", 2);
    auto p32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) b.append(char((v >> (8 * i)) & 255));
    };
    auto p16 = [&](uint16_t v) {
        b.append(char(v & 255));
        b.append(char(v >> 8));
    };
    // A 40-byte header has no room for masks, so they follow it: 12 bytes for three under
    // compression 3, 16 for four under compression 6. In the 108-byte header they lie inside and
    // add nothing.
    const uint32_t masksAfter = HeaderSize == 40 ? (Compression == 6 ? 16 : 12) : 0;
    // Comes to 66 or 70 for the 40-byte header and to 122 for the 108-byte one.
    const uint32_t offBits = 14 + HeaderSize + masksAfter;
    // The one row holds two pixels of two bytes, which is already a multiple of four and needs no
    // padding.
    p32(offBits + 4);
    p32(0);
    p32(offBits);
    p32(HeaderSize);
    p32(2);
    p32(1);
    p16(1);
    p16(16);
    p32(Compression);
    for (int i = 0; i < 5; ++i) p32(0);
    // These masks begin at offset 54 for both headers: directly after a 40-byte header, or at the
    // place a 108-byte one keeps them. That is why the same code can write either.
    p32(0x0F00);
    p32(0x00F0);
    p32(0x000F);
    // The larger header has a field for the alpha mask even when it is 0. Under compression 3 a
    // 40-byte header has none, and writing one would push the pixels past the offset given above.
    if (HeaderSize > 40 || Compression == 6) p32(AlphaMask);
    while (b.size() < int(offBits)) b.append(char(0));
    p16(0xF00F); // opaque blue
    p16(0x80F0); // half green
    return b;
}

TEST(ImageIO, Bmp16WithAnAlphaMaskHasAlpha)
{
    struct Case
    {
        const char* What;
        uint32_t HeaderSize, Compression, AlphaMask;
        bool Alpha;
    } cases[] = {
        {"V4 header, bit fields with alpha", 108, 3, 0xF000, true},
        {"info header, alpha bit fields", 40, 6, 0xF000, true},
        {"V4 header, no alpha mask", 108, 3, 0, false},
        {"info header, three bit fields", 40, 3, 0, false},
    };
    for (const Case& c : cases) {
        const QByteArray bytes = Bmp16WithFields(c.HeaderSize, c.Compression, c.AlphaMask);
        EXPECT_EQ(ReadImageInfo(bytes).HasAlpha, c.Alpha) << c.What;
        TBitmap32 r;
        DecodeImage(bytes, r);
        ASSERT_EQ(r.Width(), 2) << c.What;
        // The top four bits of this pixel are all set, so it is opaque whether they are read as
        // alpha or ignored, and one expected value fits all the cases.
        EXPECT_EQ(r.Pixel(0, 0), 0xFF0000FFu) << c.What;
        // This pixel has 8 in its top four bits. Widened from 4 to 8 bits that is 8 * 17 = 136, or
        // 0x88. Without an alpha mask the bits are ignored and the pixel is opaque.
        EXPECT_EQ(r.Pixel(1, 0) >> 24, c.Alpha ? 0x88u : 0xFFu) << c.What;
    }
}

TEST(ImageIO, BmpTopDownAndRle8)
{
    // Top-down 24-bit: negative height.
    TBitmap32 b = Pattern(3, 2, false);
    QByteArray bytes = EncodeBmp(b, 24);
    const int32_t negH = -2;
    // Offset 22 is the height field. The pixel data is not moved, so the bottom row, which the
    // encoder stored first, now has to appear at the top.
    std::memcpy(bytes.data() + 22, &negH, 4);
    TBitmap32 r;
    DecodeImage(bytes, r);
    EXPECT_EQ(r.Pixel(0, 0), b.Pixel(0, 1)); // rows now read top first
    // RLE8: 4 x 2, palette of 2 colours; bottom row: 4 x index 1; top row: literal 0,1,0,1.
    QByteArray rle = BmpHeaderOnly(4, 2, 8, 1).left(54);
    // Changes the low byte of the colours-used field. Left at 0, it would mean the full 256
    // entries for 8 bits, and the decoder would look for a far longer palette.
    rle[46] = 2; // clrUsed = 2
    QByteArray pal;
    // Palette entries are stored blue, green, red and one unused byte. The length is passed
    // because the bytes contain zeros, at which a plain string would end.
    pal.append("\x00\x00\xff\x00", 4); // red
    pal.append("\xff\x00\x00\x00", 4); // blue
    const QByteArray data("\x04\x01\x00\x00\x00\x04\x00\x01\x00\x01\x00\x01", 12);
    rle += pal + data;
    // Moves the pixel offset from 54 to 62, past the two palette entries of four bytes that now
    // follow the header.
    const uint32_t off = 54 + 8;
    std::memcpy(rle.data() + 10, &off, 4);
    DecodeImage(rle, r);
    ASSERT_EQ(r.Width(), 4);
    EXPECT_EQ(r.Pixel(0, 1), 0xFF0000FFu);
    EXPECT_EQ(r.Pixel(0, 0), 0xFFFF0000u);
    EXPECT_EQ(r.Pixel(1, 0), 0xFF0000FFu);
}

TEST(ImageIO, TiffRoundTrip)
{
    TBitmap32 b = Pattern(31, 17, false);
    // Some translucent pixels: colours survive within rounding (libtiff hands out associated
    // alpha), alpha exactly.
    b.SetPixel(3, 3, 0x80402010u);
    // Alpha 0 leaves nothing of the colour once it is multiplied in, so the loop below checks only
    // the alpha of this pixel.
    b.SetPixel(4, 3, 0x00000000u);
    TBitmap32 r;
    TImageInfo info;
    DecodeImage(EncodeTiff(b), r, {}, &info);
    EXPECT_EQ(info.Type, TImageFileType::Tiff);
    ASSERT_EQ(r.Width(), 31);
    ASSERT_EQ(r.Height(), 17);
    for (int y = 0; y < 17; ++y)
        for (int x = 0; x < 31; ++x) {
            const TColor32 e = b.Pixel(x, y), g = r.Pixel(x, y);
            EXPECT_EQ(e >> 24, g >> 24);
            if ((e >> 24) == 255) {
                EXPECT_EQ(e, g);
            } else if ((e >> 24) > 0) {
                EXPECT_LE(MaxChannelDiff(e, g), 2);
            }
        }
}

TEST(ImageIO, JpegRoundTripAndOptions)
{
    const TBitmap32 b = Markers(64, 48);
    TJpegWriteOptions o;
    o.Quality = 100;
    o.NoSubsampling = true;
    const QByteArray jpeg = EncodeJpeg(b, o);
    // SOF0 with three components sampled 1x1.
    const qsizetype sof = jpeg.indexOf(QByteArray("\xFF\xC0", 2));
    // indexOf gives -1 when the marker is missing, and the offsets below would then read the wrong
    // bytes, so the test stops here.
    ASSERT_GT(sof, 0);
    // After the two marker bytes come a length of 2, the precision in 1, and height and width in 2
    // each, which puts the component count at +9. The components follow in 3 bytes each, with the
    // sampling factors second, at +11, +14 and +17.
    EXPECT_EQ(uint8_t(jpeg[sof + 9]), 3);
    for (int c = 0; c < 3; ++c) EXPECT_EQ(uint8_t(jpeg[sof + 11 + 3 * c]), 0x11);
    // Quality 100: every quantiser step is 1.
    const qsizetype dqt = jpeg.indexOf(QByteArray("\xFF\xDB", 2));
    ASSERT_GT(dqt, 0);
    // The marker, a 2-byte length and one byte of table number and precision come before the 64
    // steps, so they start at +5. Only the first table is read.
    for (int i = 0; i < 64; ++i) EXPECT_EQ(uint8_t(jpeg[dqt + 5 + i]), 1);
    TBitmap32 r;
    DecodeImage(jpeg, r);
    ASSERT_EQ(r.Width(), 64);
    // Looks at every fifth pixel in both directions. Even with all quantiser steps at 1, rounding
    // in the colour conversion and the transform leaves small errors, so the match is not exact.
    for (int y = 0; y < 48; y += 5)
        for (int x = 0; x < 64; x += 5) EXPECT_LE(MaxChannelDiff(r.Pixel(x, y), b.Pixel(x, y)), 8);
    // Default options subsample 4:2:0.
    const QByteArray j2 = EncodeJpeg(b);
    const qsizetype s2 = j2.indexOf(QByteArray("\xFF\xC0", 2));
    // The first component sampled 2 x 2 is what makes the default 4:2:0, against 1 x 1 in the
    // options above.
    EXPECT_EQ(uint8_t(j2[s2 + 11]), 0x22);
}

TEST(ImageIO, JpegDivisorGivesDctScaledSizes)
{
    const TBitmap32 b = Markers(1001, 601);
    const QByteArray jpeg = EncodeJpeg(b);
    const struct
    {
        // Scaled sizes round up: 1001 / 8 = 125.1 gives 126 and 601 / 8 = 75.1 gives 76. A divisor
        // of 3 is not one the scaling uses, and the image comes out at full size.
        int d, w, h;
    } cases[] = {{1, 1001, 601}, {2, 501, 301}, {4, 251, 151}, {8, 126, 76}, {3, 1001, 601}};
    for (const auto& c : cases) {
        TDecodeOptions o;
        o.Divisor = c.d;
        TBitmap32 r;
        DecodeImage(jpeg, r, o);
        EXPECT_EQ(r.Width(), c.w) << c.d;
        EXPECT_EQ(r.Height(), c.h) << c.d;
        EXPECT_LE(MaxChannelDiff(r.Pixel(2, 2), 0xFFFF0000u), 12);
    }
    TImageInfo info = ReadImageInfo(jpeg);
    // Expects the largest divisor whose output still covers the wanted size. Divisor 8 gives
    // exactly 126 x 76, but asking for 127 falls back to 4, which gives 251 x 151. For a width of
    // 600 even the 501 of divisor 2 is too narrow, and a wanted size of 0 x 0 means no reduction.
    EXPECT_EQ(ChooseJpegDivisor(info, 126, 76), 8);
    EXPECT_EQ(ChooseJpegDivisor(info, 127, 76), 4);
    EXPECT_EQ(ChooseJpegDivisor(info, 600, 10), 1);
    EXPECT_EQ(ChooseJpegDivisor(info, 0, 0), 1);
}

TEST(ImageIO, ExifOrientationIsAppliedOnce)
{
    // Stored: 64 x 32, top-left quadrant red, top-right green, the lower half blue.
    const TBitmap32 b = Markers(64, 32);
    TJpegWriteOptions o;
    o.Quality = 95;
    // Full colour resolution keeps the quadrant colours from bleeding into each other, so the
    // corners stay within the tolerance of 16 used below.
    o.NoSubsampling = true;
    const QByteArray jpeg = EncodeJpeg(b, o);
    // Where the stored top-left (red) and top-right (green) corners end up.
    enum Corner
    {
        TL,
        TR,
        BL,
        BR
    };
    const struct
    {
        int orientation;
        // Two corners are enough to tell all eight cases apart. For orientation 6 the picture is
        // turned clockwise, so the stored top left lands at the top right and the stored top right
        // at the bottom right.
        Corner red, green;
    } cases[] = {{1, TL, TR}, {2, TR, TL}, {3, BR, BL}, {4, BL, BR},
                 {5, TL, BL}, {6, TR, BR}, {7, BR, TR}, {8, BL, TL}};
    // Exif data may be in either byte order, so the eight orientations are run through both.
    for (bool be : {false, true})
        for (const auto& c : cases) {
            const QByteArray file = WithExifOrientation(jpeg, c.orientation, be);
            EXPECT_EQ(JpegExifOrientation(reinterpret_cast<const uint8_t*>(file.constData()),
                                          size_t(file.size())),
                      c.orientation);
            TBitmap32 r;
            TImageInfo info;
            DecodeImage(file, r, {}, &info);
            EXPECT_EQ(info.Orientation, c.orientation);
            // Orientations 5 to 8 exchange the axes, so the 64 x 32 image has to come out as 32 x
            // 64. The reported size has to be that of the turned image too.
            const bool swapped = c.orientation >= 5;
            ASSERT_EQ(r.Width(), swapped ? 32 : 64) << c.orientation;
            ASSERT_EQ(r.Height(), swapped ? 64 : 32) << c.orientation;
            EXPECT_EQ(info.Width, r.Width());
            auto at = [&](Corner k) {
                // Reads one pixel in from the corner, well inside its quadrant.
                const int x = (k == TL || k == BL) ? 1 : r.Width() - 2;
                const int y = (k == TL || k == TR) ? 1 : r.Height() - 2;
                return r.Pixel(x, y);
            };
            EXPECT_LE(MaxChannelDiff(at(c.red), 0xFFFF0000u), 16) << c.orientation;
            EXPECT_LE(MaxChannelDiff(at(c.green), 0xFF00FF00u), 16) << c.orientation;
            // Off: the pixels as stored.
            TDecodeOptions raw;
            raw.ApplyOrientation = false;
            DecodeImage(file, r, raw);
            // With turning switched off the stored width is kept, also for the four orientations
            // that exchange the axes.
            EXPECT_EQ(r.Width(), 64);
        }
    // The writer never writes an orientation: writing the upright image again keeps it upright.
    TBitmap32 upright;
    DecodeImage(WithExifOrientation(jpeg, 6), upright);
    const QByteArray again = EncodeJpeg(upright);
    EXPECT_EQ(JpegExifOrientation(reinterpret_cast<const uint8_t*>(again.constData()),
                                  size_t(again.size())),
              1);
}

TEST(ImageIO, GifFirstFrameWithTransparency)
{
    // A 10 x 8 canvas with a 5 x 4 frame at (2, 1). The expected indices follow (x + y) % 4
    // counted from the frame's own corner: canvas (4, 1) is frame (2, 0) and so has index 2.
    const QByteArray gif = MakeGif(10, 8, 2, 1, 5, 4, true);
    TBitmap32 r;
    TImageInfo info;
    DecodeImage(gif, r, {}, &info);
    ASSERT_EQ(r.Width(), 10);
    ASSERT_EQ(r.Height(), 8);
    EXPECT_EQ(r.Pixel(0, 0), 0u);                 // outside the frame
    EXPECT_EQ(r.Pixel(2, 1), 0u);                 // index 0: transparent
    EXPECT_EQ(r.Pixel(3, 1), 0xFFFF0000u);        // index 1: red
    EXPECT_EQ(r.Pixel(2 + 2, 1 + 0), 0xFF00FF00u); // index 2: green
    EXPECT_EQ(r.Pixel(2 + 3, 1 + 0), 0xFF0000FFu); // index 3: blue
    // Interlaced rows land where they belong.
    const QByteArray inter = MakeGif(6, 9, 0, 0, 6, 9, false, true);
    // An interlaced GIF of nine rows stores them in the order 0, 8, 4, 2, 6, 1, 3, 5, 7.
    // Neighbouring rows differ in this pattern, so rows placed in stored order would fail the
    // check.
    DecodeImage(inter, r);
    const TColor32 pal[4] = {0xFF000000u, 0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu};
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 6; ++x) EXPECT_EQ(r.Pixel(x, y), pal[(x + y) % 4]);
}

TEST(ImageIO, QtFallbackReadsOtherFormats)
{
    QImage img(5, 4, QImage::Format_RGB32);
    img.fill(qRgb(10, 20, 30));
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    ASSERT_TRUE(img.save(&buf, "PPM"));
    TBitmap32 r;
    TImageInfo info;
    DecodeImage(bytes, r, {}, &info);
    // Other means that none of the built-in readers took the file and Qt decoded it. With the
    // fallback turned off, the same bytes have to be refused.
    EXPECT_EQ(info.Type, TImageFileType::Other);
    EXPECT_EQ(r.Width(), 5);
    EXPECT_EQ(r.Pixel(0, 0), 0xFF0A141Eu);
    TDecodeOptions noQt;
    noQt.AllowQtFallback = false;
    EXPECT_THROW(DecodeImage(bytes, r, noQt), EImageIOError);
    // The cap holds for the fallback too.
    TDecodeOptions small;
    small.MaxPixels = 10;
    EXPECT_THROW(DecodeImage(bytes, r, small), EImageIOError);
}

TEST(ImageIO, PixelCapRefusesBeforeAllocating)
{
    const TBitmap32 b = Pattern(20, 20, false);
    TDecodeOptions cap;
    // One below the 400 pixels of the image. The same file has to decode at exactly 400, so the
    // cap itself is still allowed.
    cap.MaxPixels = 399;
    for (const QByteArray& f : {EncodePng(b), EncodeJpeg(b), EncodeTiff(b), EncodeBmp(b),
                                MakeGif(20, 20, 0, 0, 20, 20, false)}) {
        // The odd size marks the target: a reader that resized it before checking the cap would
        // not leave it 3 wide.
        TBitmap32 r(3, 3);
        try {
            DecodeImage(f, r, cap);
            ADD_FAILURE() << "decoded above the cap";
        } catch (const EImageIOError& e) {
            EXPECT_NE(std::string(e.what()).find("too large"), std::string::npos) << e.what();
        }
        EXPECT_EQ(r.Width(), 3); // the target is untouched
        cap.MaxPixels = 400;
        EXPECT_NO_THROW(DecodeImage(f, r, cap));
        // Put back for the next format, since the options object is shared by the whole loop.
        cap.MaxPixels = 399;
    }
    // The JPEG cap applies to the scaled output.
    TDecodeOptions scaled;
    scaled.MaxPixels = 100;
    scaled.Divisor = 2;
    TBitmap32 r;
    // The stored 400 pixels are over the cap, but halving both sides gives 10 x 10 = 100, which
    // just fits.
    EXPECT_NO_THROW(DecodeImage(EncodeJpeg(b), r, scaled));
    EXPECT_EQ(r.Width(), 10);
    // Absurd header sizes: refused by the default cap, nothing allocated.
    EXPECT_THROW(DecodeImage(PngWithSize(100000, 100000), r), EImageIOError);
    // The header claims 3.6 billion pixels in a file of 70 bytes.
    EXPECT_THROW(DecodeImage(BmpHeaderOnly(60000, 60000, 24), r), EImageIOError);
    EXPECT_THROW(DecodeImage(MakeGif(65535, 65535, 0, 0, 1, 1, false), r), EImageIOError);
}

TEST(ImageIO, BadFilesGiveClearErrors)
{
    const TBitmap32 b = Pattern(40, 30, true);
    const QByteArray png = EncodePng(b), jpeg = EncodeJpeg(b), tiff = EncodeTiff(b),
                     bmp = EncodeBmp(b), gif = MakeGif(40, 30, 0, 0, 40, 30, true);
    struct Case
    {
        const char* name;
        QByteArray bytes;
    };
    // Cuts fall at telling places: 8 bytes is the PNG signature alone, 20 ends inside the IHDR and
    // 14 is the BMP file header alone. INT32_MIN has its own entry because a negative height means
    // top-down rows, and this one value has no positive counterpart in 32 bits.
    std::vector<Case> cases = {
        {"empty", QByteArray()},
        {"garbage", QByteArray(100, 'x')},
        {"png signature only", png.left(8)},
        {"png cut in IHDR", png.left(20)},
        {"png cut in IDAT", png.left(png.size() / 2)},
        {"png zero width", PngWithSize(0, 10)},
        {"png zero height", PngWithSize(10, 0)},
        {"jpeg SOI only", jpeg.left(2)},
        {"jpeg cut in header", jpeg.left(100)},
        {"jpeg cut in scan", jpeg.left(jpeg.size() / 2)},
        {"tiff header only", tiff.left(8)},
        {"tiff cut", tiff.left(tiff.size() / 2)},
        {"gif header only", gif.left(6)},
        {"gif cut", gif.left(gif.size() / 2)},
        {"gif zero frame", MakeGif(0, 0, 0, 0, 0, 0, false)},
        {"bmp header only", bmp.left(14)},
        {"bmp cut pixels", bmp.left(bmp.size() / 2)},
        {"bmp zero width", BmpHeaderOnly(0, 4, 24)},
        {"bmp zero height", BmpHeaderOnly(4, 0, 24)},
        {"bmp int min height", BmpHeaderOnly(4, INT32_MIN, 24)},
        {"bmp negative width", BmpHeaderOnly(-4, 4, 24)},
        {"bmp bad bit count", BmpHeaderOnly(2, 2, 7)},
        {"bmp bad compression", BmpHeaderOnly(2, 2, 24, 9)},
        {"bmp rle truncated", BmpHeaderOnly(2, 2, 8, 1).left(56)},
    };
    // Garbage after each signature.
    std::mt19937 rng(7);
    for (const QByteArray& sig :
         {QByteArray("\xFF\xD8\xFF", 3), QByteArray("\x89PNG\r\n\x1a\n", 8), QByteArray("II*\0", 4),
          QByteArray("MM\0*", 4), QByteArray("GIF89a", 6), QByteArray("BM", 2)}) {
        // Twenty files of 0 to 199 random bytes for each of the six signatures, 120 in all. The
        // fixed seed gives the same values in every run, so a failure can be repeated.
        for (int k = 0; k < 20; ++k) {
            QByteArray g = sig;
            const int n = int(rng() % 200);
            for (int i = 0; i < n; ++i) g.append(char(rng()));
            cases.push_back({"garbage after signature", g});
        }
    }
    for (const Case& c : cases) {
        TBitmap32 r(2, 2);
        // A marker value that shows whether a failed decode wrote into the target.
        r.SetPixel(0, 0, 0x12345678u);
        try {
            // Random bytes might happen to form something readable, so those cases may decode. All
            // the named ones have to throw.
            DecodeImage(c.bytes, r);
            if (std::string(c.name) != "garbage after signature")
                ADD_FAILURE() << c.name << ": decoded";
        } catch (const EImageIOError& e) {
            EXPECT_GT(std::strlen(e.what()), 4u) << c.name;
            EXPECT_EQ(r.Width(), 2) << c.name;
            EXPECT_EQ(r.Pixel(0, 0), 0x12345678u) << c.name;
        }
    }
}

TEST(ImageIO, EveryTruncationIsHandled)
{
    const TBitmap32 b = Pattern(24, 16, true);
    for (const QByteArray& f : {EncodePng(b), EncodeJpeg(b), EncodeTiff(b), EncodeBmp(b),
                                MakeGif(24, 16, 0, 0, 24, 16, true)}) {
        // Takes about 97 cuts per file whatever its size: 970 bytes give steps of 10. The max
        // turns a step of 0 for files under 97 bytes into 1, as the loop would otherwise never
        // end. The first cut is the empty file.
        for (qsizetype cut = 0; cut < f.size(); cut += std::max<qsizetype>(1, f.size() / 97)) {
            TBitmap32 r;
            // Either outcome is accepted, since a cut near the end may still decode. An exception
            // of another type is not caught and fails the test.
            try {
                DecodeImage(f.left(cut), r);
            } catch (const EImageIOError&) {
            }
        }
    }
}

TEST(ImageIO, FailedDecodesLeaveTheBitmapAsItWasWhenMemoryIsReused)
{
    // Photo after photo into one bitmap: each decode of print-sized pixels may write into the
    // pages the previous picture freed, but a decode that fails never touches the bitmap.
    const QByteArray first = EncodeJpeg(Pattern(1200, 1000, false));
    const QByteArray second = EncodeJpeg(Markers(1200, 1000));
    const QByteArray cut = second.left(second.size() / 2);
    TBitmap32 want1, want2, r;
    DecodeImage(first, want1);
    DecodeImage(second, want2);
    // If the two pictures decoded alike, pixels left over from the other one could not be noticed,
    // and the rounds below would prove nothing.
    ASSERT_FALSE(SamePixels(want1, want2));
    for (int round = 0; round < 3; ++round) {
        const QByteArray& ok = round % 2 ? second : first;
        const TBitmap32& want = round % 2 ? want2 : want1;
        DecodeImage(ok, r);
        ASSERT_TRUE(SamePixels(r, want)) << "round " << round;
        // The cut file is always made from the second picture, so in rounds 0 and 2 it differs
        // from what the bitmap holds, and any rows written before the error would show.
        EXPECT_THROW(DecodeImage(cut, r), EImageIOError);
        EXPECT_TRUE(SamePixels(r, want)) << "the failed decode changed the bitmap, round " << round;
    }
}

TEST(ImageIO, ApplyOrientationMapsPixels)
{
    TBitmap32 b(3, 2);
    // Each pixel holds its own index, so an expected value names the source pixel directly.
    for (int i = 0; i < 6; ++i) b.Bits()[i] = TColor32(i);
    // 0 1 2 / 3 4 5
    TBitmap32 t = b;
    // For a height of 2 the new (x, y) comes from the old (y, 1 - x): the new (1, 2) is the old
    // (2, 0), which holds 2.
    ApplyOrientation(t, 6); // clockwise: 3 0 / 4 1 / 5 2
    ASSERT_EQ(t.Width(), 2);
    EXPECT_EQ(t.Pixel(0, 0), 3u);
    EXPECT_EQ(t.Pixel(1, 0), 0u);
    EXPECT_EQ(t.Pixel(1, 2), 2u);
    // The bitmap is turned in place, so each case starts from a fresh copy, or the turns would add
    // up.
    t = b;
    // For a width of 3 the new (x, y) comes from the old (2 - y, x): the new (1, 2) is the old (0,
    // 1), which holds 3.
    ApplyOrientation(t, 8); // anticlockwise: 2 5 / 1 4 / 0 3
    EXPECT_EQ(t.Pixel(0, 0), 2u);
    EXPECT_EQ(t.Pixel(1, 2), 3u);
    t = b;
    ApplyOrientation(t, 5); // transpose: 0 3 / 1 4 / 2 5
    EXPECT_EQ(t.Pixel(1, 0), 3u);
    t = b;
    ApplyOrientation(t, 7); // transverse: 5 2 / 4 1 / 3 0
    EXPECT_EQ(t.Pixel(0, 0), 5u);
    EXPECT_EQ(t.Pixel(1, 2), 0u);
    t = b;
    ApplyOrientation(t, 9); // unknown: unchanged
    EXPECT_EQ(t.Width(), 3);
    EXPECT_EQ(ParseExifOrientation(nullptr, 0), 1);
    // A little-endian TIFF header whose directory offset is 0x7FFFFFFF, far past the 8 bytes
    // given. The parser has to reject the offset and fall back to 1, the upright orientation.
    const uint8_t junk[8] = {'I', 'I', 42, 0, 0xFF, 0xFF, 0xFF, 0x7F};
    EXPECT_EQ(ParseExifOrientation(junk, 8), 1);
}

TEST(ImageIO, WritersRefuseEmptyBitmaps)
{
    TBitmap32 e;
    EXPECT_THROW(EncodeJpeg(e), EImageIOError);
    EXPECT_THROW(EncodePng(e), EImageIOError);
    EXPECT_THROW(EncodeTiff(e), EImageIOError);
    EXPECT_THROW(EncodeBmp(e, 24), EImageIOError);
    // GIF can be read but not written, so even a valid bitmap is refused.
    EXPECT_THROW(EncodeImage(Pattern(2, 2, false), TImageFileType::Gif), EImageIOError);
    EXPECT_THROW(EncodeBmp(Pattern(2, 2, false), 16), EImageIOError);
}

// Writes the seed corpora of the fuzz targets when PLAKORA_WRITE_IMAGE_CORPUS names the
// fuzz/corpus folder (run by hand; skipped otherwise).
TEST(ImageIO, WriteFuzzCorpus)
{
    const char* dir = std::getenv("PLAKORA_WRITE_IMAGE_CORPUS");
    if (!dir) GTEST_SKIP() << "PLAKORA_WRITE_IMAGE_CORPUS not set";
    const QString root = QString::fromLocal8Bit(dir);
    QDir().mkpath(root + "/fuzz_image");
    // The first byte selects the reader in fuzz_image (0 JPEG, 1 PNG, 2 TIFF, 3 GIF, 4 BMP,
    // 5 sniffing); every file is written for its reader and for sniffing.
    auto put = [&](const QString& name, const QByteArray& bytes) {
        // The type is taken from the content and not from the file name, so the selector fits the
        // bytes even if a name is misleading.
        const TImageFileType t = SniffImageType(bytes);
        const char sel = t == TImageFileType::Jpeg  ? 0
                         : t == TImageFileType::Png ? 1
                         : t == TImageFileType::Tiff ? 2
                         : t == TImageFileType::Gif  ? 3
                                                     : 4;
        // The reader itself, content sniffing, and the reader decoding down to 59 x 59 under
        // the real pixel cap (the one of 136..143 that picks the same reader).
        const char reduced = char(136 + (sel + 7 - 136 % 7) % 7);
        // Each input is written up to three times, with the selector as its first byte. For a
        // JPEG, sel is 0 and reduced is 136 + 4 = 140, which leaves 0 when divided by 7; for a BMP
        // they are 4 and 137. The three values never coincide, so the name prefixes keep the files
        // apart.
        for (char s : {sel, char(5), reduced}) {
            QFile f(root + "/fuzz_image/" +
                    (s == 5         ? "sniff_"
                     : s == reduced ? "reduced_"
                                    : "") +
                    name);
            // A failed ASSERT leaves only this lambda, so the files after it are still attempted.
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(1, s) + bytes);
        }
    };
    const TBitmap32 b = Pattern(16, 12, true);
    put("small.jpg", EncodeJpeg(b));
    TJpegWriteOptions prog;
    prog.Progressive = true;
    put("progressive.jpg", EncodeJpeg(b, prog));
    put("exif6.jpg", WithExifOrientation(EncodeJpeg(b), 6));
    put("small.png", EncodePng(b));
    put("small.tif", EncodeTiff(b));
    put("small.gif", MakeGif(16, 12, 1, 1, 8, 6, true));
    put("interlaced.gif", MakeGif(9, 9, 0, 0, 9, 9, false, true));
    put("small32.bmp", EncodeBmp(b, 32));
    put("small24.bmp", EncodeBmp(b, 24));
    put("large.png", EncodePng(Pattern(300, 200, true)));
    // The folder macro has to be a string literal, as it is joined to the file name at compile
    // time.
    QFile other(QStringLiteral(PLAKORA_TEST_DATA "/rgba_unassociated_imagemagick.tif"));
    ASSERT_TRUE(other.open(QIODevice::ReadOnly));
    put("unassociated.tif", other.readAll());
}

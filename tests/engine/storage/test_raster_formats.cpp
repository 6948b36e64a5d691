/*
 * Exercises picture loading and saving from the format registry down to the bytes. The early tests
 * cover the lookup: a file name gives an extension, the extension a format class, and
 * TdtpImageFiler or the free functions read or write through it. Later ones cover the import path,
 * where a size in millimetres and a resolution cap the pixels, and its limits on memory and
 * declared size. The registry is shared by the process, so the fixture rebuilds it before each
 * test; files go to a temporary directory, streams are QBuffers.
 */
#include "engine/model/dtpError.h"
#include "engine/resources/dtpBitmapResource.h"
#include "engine/storage/dtpHckFormat.h"
#include "engine/storage/dtpRasterFormats.h"

#include "platform/imageio/ImageIO.h"
#include "platform/imageio/ImageTestUtil.h"
#include "support/HeapPeak.h"

#include <QBuffer>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>

#include <gtest/gtest.h>

using namespace plakora;
using namespace plakora::testutil;

namespace {

// Clears and refills the registry before each test, because some tests clear it or register again
// and would otherwise affect those that run after them. The temporary directory disappears with
// the fixture.
class RasterRegistry : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ClearRasterFormats();
        RegisterRasterFormats();
        ASSERT_TRUE(dir.isValid());
    }
    // Writes the bytes and returns the full path. The file is closed when the local QFile goes out
    // of scope, so callers can open it at once. A second call with the same name replaces the
    // content.
    QString Put(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    static QByteArray Read(const QString& path)
    {
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll();
    }
    QTemporaryDir dir;
};

// Returns the message of the EDtpError that the call raises, or an empty string if it raises none.
// Comparing with a message therefore also fails when nothing was thrown. Exceptions of other types
// pass through and fail the test.
QString Expect(const std::function<void()>& f)
{
    try {
        f();
    } catch (const EDtpError& e) {
        return e.Message();
    }
    return QString();
}

// Builds the expected mask by itself, without ExtensionsToMask, so the filter tests do not check
// that function against itself. The extension list ends in a semicolon, and skipping empty parts
// avoids a stray "*" at the end.
QString AllMask()
{
    QStringList masks;
    for (const QString& e : QString::fromLatin1(AllImagesExtensions).toLower().split(';', Qt::SkipEmptyParts))
        masks << "*" + e;
    return masks.join(';');
}

} // namespace

TEST_F(RasterRegistry, RegistryHoldsTheTwoFormats)
{
    const auto reg = RasterFormats();
    ASSERT_EQ(reg.size(), 2u);
    EXPECT_EQ(reg[0].FFormatName, "All images");
    EXPECT_EQ(reg[0].FClassName, "TdtpAllFormat");
    // 3615 is 2048 + 1024 + 512 + 31, which is eight bits, and the last check of this test spells
    // them out as eight options.
    EXPECT_EQ(reg[0].FOptions, 3615);
    EXPECT_EQ(reg[0].FExtensions, QString::fromLatin1(AllImagesExtensions).toLower());
    EXPECT_EQ(reg[1].FFormatName, "HCK Image");
    EXPECT_EQ(reg[1].FOptions, 111);
    EXPECT_EQ(reg[1].FExtensions, ".hck;");
    // Each extension is closed by a semicolon, so counting semicolons counts extensions.
    EXPECT_EQ(QString::fromLatin1(AllImagesExtensions).count(';'), 59);
    // Registering again overwrites.
    RegisterRasterFormat(&THckImage::StaticClass(), "HCK Image", ".HCK;", HckImageOptions);
    EXPECT_EQ(RasterFormats().size(), 2u);
    EXPECT_EQ(RasterFormats()[1].FExtensions, ".hck;");
    EXPECT_EQ(AllImagesOptions, RasterOption(ofLoadStream) | RasterOption(ofLoadFile) |
                                    RasterOption(ofSaveStream) | RasterOption(ofSaveFile) |
                                    RasterOption(ofHasThumb) | RasterOption(ofLossy) |
                                    RasterOption(ofExif) | RasterOption(ofIptc));
}

// The lookup ignores case and looks only at the last part of the path: the dot in "dir.png/noext"
// belongs to a directory and finds nothing. Matching includes the closing semicolon, so ".ti" is
// not taken for the start of ".tif;".
TEST_F(RasterRegistry, FindByExtension)
{
    EXPECT_EQ(FindRasterClass("a/photo.JPG"), &TdtpAllFormat::StaticClass());
    EXPECT_EQ(FindRasterClass("photo.jpg"), &TdtpAllFormat::StaticClass());
    EXPECT_EQ(FindRasterClass("x.png"), &TdtpAllFormat::StaticClass());
    EXPECT_EQ(FindRasterClass("x.msk"), &TdtpAllFormat::StaticClass());
    EXPECT_EQ(FindRasterClass("x.hck"), &THckImage::StaticClass());
    EXPECT_EQ(FindRasterClass("x.xyz"), nullptr);
    EXPECT_EQ(FindRasterClass("noext"), nullptr);
    EXPECT_EQ(FindRasterClass("dir.png/noext"), nullptr);
    EXPECT_EQ(FindRasterClass("x.ti"), nullptr); // ".ti;" is not in the list
    EXPECT_EQ(GetRasterOptions(nullptr), 0);
    EXPECT_EQ(GetRasterOptions(&THckImage::StaticClass()), 111);
}

TEST_F(RasterRegistry, FilterStrings)
{
    EXPECT_EQ(ExtensionsToMask(".tif;.tiff;"), "*.tif;*.tiff");
    // The closing semicolon is required: an extension without one is dropped, here ".tiff".
    EXPECT_EQ(ExtensionsToMask(".tif;.tiff"), "*.tif");
    EXPECT_EQ(ExtensionsToMask(""), "");
    const QString all = AllMask();
    EXPECT_EQ(all.count('*'), 59);
    // The open filter begins with one entry that joins the masks of both formats and ends with a
    // catch-all. The save filter below has only the formats themselves.
    EXPECT_EQ(GetRasterOpenFilter(), "Graphic formats|" + all + ";*.hck|All images (" + all + ")|" +
                                         all + "|HCK Image (*.hck)|*.hck|All Formats (*.*)|*.*");
    EXPECT_EQ(GetRasterSaveFilter(), "All images (" + all + ")|" + all + "|HCK Image (*.hck)|*.hck");
    // Qt wants the masks in brackets, separated by spaces, and entries separated by ";;". A label
    // that already carries its mask in brackets is kept as it is, while "X" gets its masks
    // appended.
    EXPECT_EQ(RasterFilterToQt("HCK Image (*.hck)|*.hck|X|*.a;*.b"), "HCK Image (*.hck);;X (*.a *.b)");
    ClearRasterFormats();
    EXPECT_EQ(GetRasterSaveFilter(), "");
}

// Walks through how a reader is chosen: by extension first, then by content. For files, a mismatch
// between name and content still loads; for streams, the extension given is binding and a mismatch
// raises.
TEST_F(RasterRegistry, FilerChoosesByExtensionThenContent)
{
    TBitmap32 b = Pattern(6, 4, true);
    const QByteArray hck = SaveHckToBytes(b);
    const QByteArray png = EncodePng(b);
    TBitmap32 r;

    TdtpImageFiler f1;
    f1.SetFileName(Put("a.hck", hck));
    f1.LoadDib(&r);
    EXPECT_EQ(f1.Raster()->Class(), &THckImage::StaticClass());
    EXPECT_EQ(f1.FileSize(), hck.size());
    EXPECT_EQ(f1.PageCount(), 1);
    // The bitmap has 4 bytes per pixel, so 6 x 4 pixels are 96 bytes. Comparing all of them covers
    // the alpha values as well.
    EXPECT_EQ(std::memcmp(r.Bits(), b.Bits(), 6 * 4 * 4), 0);

    TdtpImageFiler f2; // .hck name, PNG content: "All images" takes it
    f2.SetFileName(Put("b.hck", png));
    f2.LoadDib(&r);
    EXPECT_EQ(f2.Raster()->Class(), &TdtpAllFormat::StaticClass());
    EXPECT_EQ(r.Width(), 6);

    TdtpImageFiler f3; // no extension: probed; "All images" accepts everything
    f3.SetFileName(Put("noext", hck));
    // Empties the bitmap, which still holds the same picture from the load before. Without this,
    // the comparison below could pass although nothing was read.
    r.SetSize(0, 0);
    f3.LoadDib(&r);
    EXPECT_EQ(f3.Raster()->Class(), &TdtpAllFormat::StaticClass());
    EXPECT_EQ(std::memcmp(r.Bits(), b.Bits(), 6 * 4 * 4), 0); // handed to the HCK reader

    TdtpImageFiler f4;
    f4.SetFileName(Put("C.JPG", EncodeJpeg(b)));
    f4.LoadDib(&r);
    EXPECT_EQ(f4.Raster()->Class(), &TdtpAllFormat::StaticClass());
    EXPECT_EQ(f4.LoadInfo().FileType, TImageFileType::Jpeg);

    // A stream named .hck without the magic is not probed further.
    QBuffer s;
    s.setData(png);
    s.open(QIODevice::ReadOnly);
    TdtpImageFiler f5;
    f5.SetExtension(".hck");
    f5.Stream = &s;
    EXPECT_EQ(Expect([&] { f5.LoadDib(&r); }), "Unknown raster format \".hck\"");
    TdtpImageFiler f6;
    f6.SetExtension(".xyz");
    f6.Stream = &s;
    EXPECT_EQ(Expect([&] { f6.LoadDib(&r); }), "Unknown raster format \".xyz\"");
    // This filer has neither a file name nor a stream, so the message also shows that the missing
    // bitmap is reported before either is looked at.
    TdtpImageFiler f7;
    EXPECT_EQ(Expect([&] { f7.LoadDib(nullptr); }), "Input bitmap not assigned");
    EXPECT_EQ(Expect([&] { f7.SaveDib(nullptr); }), "Input bitmap not assigned");
}

// For ".png" the content decides the format written, not the name: an opaque bitmap is stored as
// JPEG, one with any transparency as PNG. The ".hck" name always gives HCK bytes, and an unknown
// extension is refused.
TEST_F(RasterRegistry, SavingByName)
{
    TBitmap32 opaque = Pattern(8, 8, false);
    const QString hck = dir.filePath("s.hck");
    SaveBitmapToFile(hck, &opaque);
    EXPECT_EQ(Read(hck), SaveHckToBytes(opaque));
    const QString png = dir.filePath("s.png");
    SaveBitmapToFile(png, &opaque);
    EXPECT_EQ(SniffImageType(Read(png)), TImageFileType::Jpeg); // opaque: JPEG
    TBitmap32 translucent = opaque;
    // An alpha of 0xFE in one pixel is the smallest step away from opaque, and it is already
    // enough to switch to PNG.
    translucent.SetPixel(3, 3, 0xFE112233u);
    SaveBitmapToFile(png, &translucent);
    const QByteArray pngBytes = Read(png);
    EXPECT_EQ(SniffImageType(pngBytes), TImageFileType::Png);
    TBitmap32 back;
    DecodeImage(pngBytes, back);
    EXPECT_EQ(std::memcmp(back.Bits(), translucent.Bits(), 8 * 8 * 4), 0);
    EXPECT_EQ(Expect([&] { SaveBitmapToFile(dir.filePath("s.xyz"), &opaque); }),
              "Cannot save format \".xyz\"");
    TdtpImageFiler f;
    QBuffer out;
    out.open(QIODevice::ReadWrite);
    // Two bytes are in the stream before the picture. FileSize must count just the bytes that the
    // save wrote, not the length of the whole stream, which is 2 more.
    out.write("xx");
    f.SetExtension(".hck");
    f.Stream = &out;
    f.SaveDib(&opaque);
    EXPECT_EQ(f.FileSize(), SaveHckToBytes(opaque).size());
}

TEST_F(RasterRegistry, AllImagesReading)
{
    TBitmap32 r;
    // A 32-bit uncompressed BMP keeps its alpha bytes; a 24-bit one goes through the decoder.
    const TBitmap32 b = Pattern(5, 4, true);
    QBuffer s32;
    s32.setData(EncodeBmp(b, 32));
    s32.open(QIODevice::ReadOnly);
    LoadBitmapFromStream(s32, ".bmp", &r, {0, 0}, 0, 0, 0, 0);
    EXPECT_EQ(std::memcmp(r.Bits(), b.Bits(), 5 * 4 * 4), 0);
    QBuffer s24;
    s24.setData(EncodeBmp(b, 24));
    s24.open(QIODevice::ReadOnly);
    LoadBitmapFromStream(s24, ".bmp", &r, {0, 0}, 0, 0, 0, 0);
    // 24 bits leave no room for alpha, so the expected pixel is the source colour with alpha
    // forced to 255.
    EXPECT_EQ(r.Pixel(2, 2), b.Pixel(2, 2) | 0xFF000000u);
    // Valid images under 54 bytes load.
    const QByteArray gif = MakeGif(1, 1, 0, 0, 1, 1, false);
    ASSERT_LT(gif.size(), 54);
    QBuffer sg;
    sg.setData(gif);
    sg.open(QIODevice::ReadOnly);
    LoadBitmapFromStream(sg, ".gif", &r, {0, 0}, 0, 0, 0, 0);
    EXPECT_EQ(r.Width(), 1);
    EXPECT_EQ(r.Pixel(0, 0), 0xFF000000u);
    // Page 1 does not exist.
    sg.seek(0);
    EXPECT_EQ(Expect([&] { LoadBitmapFromStream(sg, ".gif", &r, {0, 0}, 1, 0, 0, 0); }),
              "Requested non-existing page");
    // Garbage: a raster error with the decoder's reason.
    QBuffer bad;
    bad.setData(QByteArray(10, 'z'));
    bad.open(QIODevice::ReadOnly);
    EXPECT_FALSE(Expect([&] { LoadBitmapFromStream(bad, ".png", &r, {0, 0}, 0, 0, 0, 0); }).isEmpty());
    // A zero maximum size keeps 4000 x 4000.
    QByteArray strip = SaveHckToBytes(TBitmap32(8000, 2));
    QBuffer sh;
    sh.setData(strip);
    sh.open(QIODevice::ReadOnly);
    LoadBitmapFromStream(sh, ".hck", &r, {0, 0}, 0, 0, 0, 0);
    EXPECT_EQ(r.Width(), 4000);
    EXPECT_EQ(r.Height(), 1);
}

// Follows the file's own bytes through load and store. As long as the bitmap is unchanged and
// looks the way the file stores it, the original bytes are written back, which avoids loss from
// encoding again; the load info tells whether they may be kept.
TEST_F(RasterRegistry, SourceBytesCanBeKept)
{
    const TBitmap32 b = Pattern(10, 6, true);
    const QByteArray png = EncodePng(b);
    QBuffer s;
    s.setData(png);
    s.open(QIODevice::ReadOnly);
    TBitmap32 r;
    TdtpLoadInfo info;
    LoadBitmapFromStream(s, ".png", &r, {0, 0}, 0, 0, 0, 0, &info);
    EXPECT_EQ(info.FileType, TImageFileType::Png);
    EXPECT_EQ(info.Extension, ".png");
    EXPECT_EQ(info.ByteCount, png.size());
    EXPECT_TRUE(info.Lossless);
    EXPECT_TRUE(KeepSourceBytes(info));
    // Unchanged: the very same bytes, no re-encoding.
    QString ext;
    EXPECT_EQ(EncodeBitmapForStorage(r, ".png", png, false, &ext), png);
    EXPECT_EQ(ext, ".png");
    // Changed: encoded again (PNG here: the bitmap has alpha).
    const QByteArray again = EncodeBitmapForStorage(r, ".png", png, true, &ext);
    EXPECT_EQ(SniffImageType(again), TImageFileType::Png);
    // An unknown or empty extension falls back to HCK, and the extension handed back is ".hck", so
    // the caller must store that one and not the one it passed in.
    EXPECT_EQ(EncodeBitmapForStorage(r, ".xyz", QByteArray(), true, &ext), SaveHckToBytes(r));
    EXPECT_EQ(ext, ".hck");
    EXPECT_EQ(EncodeBitmapForStorage(r, "", QByteArray(), true, &ext), SaveHckToBytes(r));
    // A turned JPEG does not show its source bytes as they are.
    const QByteArray jpeg = WithExifOrientation(EncodeJpeg(Markers(16, 8)), 6);
    QBuffer sj;
    sj.setData(jpeg);
    sj.open(QIODevice::ReadOnly);
    LoadBitmapFromStream(sj, ".jpg", &r, {0, 0}, 0, 0, 0, 0, &info);
    EXPECT_TRUE(info.Oriented);
    EXPECT_FALSE(KeepSourceBytes(info));
    EXPECT_EQ(r.Width(), 8);
    // HCK loads report themselves too.
    QBuffer sh;
    sh.setData(SaveHckToBytes(b));
    sh.open(QIODevice::ReadOnly);
    LoadBitmapFromStream(sh, ".hck", &r, {0, 0}, 0, 0, 0, 0, &info);
    EXPECT_EQ(info.Extension, ".hck");
    EXPECT_TRUE(KeepSourceBytes(info));
}

TEST_F(RasterRegistry, ImportCapRule)
{
    // 600 dpi gives the same target as 300 would: 50 mm / 25.4 * 300 = 590.55, rounded to 591. The
    // longer side is scaled to that, and the other follows: 4000 * 591 / 6000 = 394.
    EXPECT_EQ(ImportTargetSize(6000, 4000, 50, 30, 600), (TPoint{591, 394}));
    EXPECT_EQ(ImportTargetSize(6000, 4000, 600, 400, 600), (TPoint{6000, 4000}));
    // Here the height is the longer side: 40 mm at 300 dpi is 472 pixels, and 2000 * 472 / 3000 =
    // 314.67 gives 314. The target is rounded, the side that follows is cut off.
    EXPECT_EQ(ImportTargetSize(2000, 3000, 40, 40, 300), (TPoint{314, 472}));
    // Larger than the target in the shorter side only: scaled by the longer side it would
    // grow (591 x 472, 1063 x 850, 480 x 600), so it keeps its size.
    EXPECT_EQ(ImportTargetSize(500, 400, 50, 25.4f, 300), (TPoint{500, 400}));
    EXPECT_EQ(ImportTargetSize(1000, 800, 90, 50, 300), (TPoint{1000, 800}));
    EXPECT_EQ(ImportTargetSize(400, 500, 25.4f, 50.8f, 300), (TPoint{400, 500}));
    // Over in both directions after the scale: reduced by the longer side as before.
    EXPECT_EQ(ImportTargetSize(1000, 800, 80, 50, 300), (TPoint{945, 756}));
    // A zero length or a zero resolution gives no target, so the size is kept.
    EXPECT_EQ(ImportTargetSize(500, 400, 0, 25.4f, 300), (TPoint{500, 400}));
    EXPECT_EQ(ImportTargetSize(500, 400, 50, 25.4f, 0), (TPoint{500, 400}));
    // 0.01 mm at 300 dpi is about a tenth of a pixel. Neither side may drop to 0, so both end at
    // 1.
    EXPECT_EQ(ImportTargetSize(100000, 1, 0.01f, 0.01f, 300), (TPoint{1, 1}));
}

TEST_F(RasterRegistry, LoadImageToBitmap32ReducesAndNotifies)
{
    const QByteArray jpeg = EncodeJpeg(Markers(600, 400));
    TBitmap32 r;
    int changes = 0;
    r.OnChange = [&] { ++changes; };
    TdtpLoadInfo info;
    // Only the longer side is fitted: 400 * 59 / 600 gives 39, so the height may exceed its own
    // target of 35.
    LoadImageToBitmap32(r, jpeg, 5, 3, 600, &info); // tw 59, th 35: 59 x 39
    EXPECT_EQ(r.Width(), 59);
    EXPECT_EQ(r.Height(), 39);
    EXPECT_TRUE(info.Reduced);
    // Decoding and reducing count as one change: a listener is told once per load, not once per
    // step.
    EXPECT_EQ(changes, 1);
    // JPEG is lossy, so the colour of the corner may be off by up to 16 per channel.
    EXPECT_LE(MaxChannelDiff(r.Pixel(3, 3), 0xFFFF0000u), 16);
    EXPECT_THROW(LoadImageToBitmap32(r, QByteArray("junk"), 0, 0, 0), ERasterError);
    EXPECT_EQ(changes, 2); // also after a failure
    // Zero sizes and a zero resolution turn the reduction off, and the picture arrives in full.
    LoadImageToBitmap32(r, jpeg, 0, 0, 0, &info);
    EXPECT_EQ(r.Width(), 600);
    EXPECT_FALSE(info.Reduced);
}

TEST_F(RasterRegistry, ImportsStayWithinTheMemoryGoal)
{
    // No import peaks above 64 MB plus the bitmap it gives: files that declare 16000 x 16000
    // pixels in a few bytes are refused before their pixels are taken, and a valid large image
    // is reduced while it is decoded (here to 59 x 59: 5 mm at 300 dpi).
    const int32_t S = 4200;
    // The sizes are chosen so that decoding in full breaks the limit. 16000 x 16000 pixels at 4
    // bytes are 1,024,000,000 bytes. Even the valid 4200 x 4200 picture would need 70,560,000,
    // against a limit of 67,108,864 plus 13,924 for the 59 x 59 result, so it must be reduced
    // while its rows arrive.
    const struct
    {
        const char* name;
        QByteArray file;
        bool valid;
    } cases[] = {
        {"PNG", PngDeclaring(16000, 16000), false},
        {"BMP", BmpDeclaring(16000, 16000, 24, 0, QByteArray(64, '\x11')), false},
        {"TIFF", TiffDeclaring(16000, 16000, 1, QByteArray(16, '\x22')), false},
        {"JPEG", JpegDeclaring(16000, 16000, false), false},
        {"valid PNG",
         Streamed(S, S,
                  [&](QIODevice& d) {
                      TPngWriteOptions o;
                      o.CompressionLevel = 1;
                      o.NoFilter = true;
                      return std::make_unique<TPngRowWriter>(d, S, S, o);
                  }),
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " of " + std::to_string(c.file.size()) + " bytes");
        TBitmap32 r(1, 1);
        QString error;
        THeapPeak heap;
        try {
            LoadImageToBitmap32(r, c.file, 5, 5, 300);
        } catch (const ERasterError& e) {
            error = e.Message();
        }
        // Taken right after the import, before the checks below allocate strings of their own.
        const int64_t peak = heap.PeakBytes();
        if (c.valid) {
            EXPECT_TRUE(error.isEmpty()) << error.toStdString();
            EXPECT_EQ(r.Width(), 59);
            EXPECT_EQ(r.Height(), 59);
            // PNG is lossless and the sample lies inside an area of one colour, so even after the
            // reduction no difference is allowed.
            EXPECT_LE(MaxChannelDiff(r.Pixel(3, 3), 0xFFFF0000u), 0);
        } else {
            EXPECT_TRUE(error.contains("truncated")) << error.toStdString();
        }
        // The limit is checked only where the heap can be measured. Elsewhere the test still
        // covers the results and the error messages.
        if (THeapPeak::Available()) {
            EXPECT_LT(peak, (int64_t(64) << 20) + 59 * 59 * 4) << "peak " << (peak >> 20) << " MB";
        }
    }
}

TEST_F(RasterRegistry, ResampleImageStream)
{
    const QByteArray jpeg = EncodeJpeg(Markers(600, 400));
    // Runs one resampling between fresh buffers, so no position or leftover output carries over
    // from one case to the next. The type of the written picture comes back through the pointer.
    auto run = [](const QByteArray& in, float w, float h, float dpi, TImageFileType* type) {
        QBuffer src, dst;
        src.setData(in);
        src.open(QIODevice::ReadOnly);
        dst.open(QIODevice::ReadWrite);
        *type = ResampleImageStream(src, dst, w, h, dpi);
        return dst.data();
    };
    TImageFileType type;
    // 600 mm at 300 dpi is about 7087 pixels, far more than the picture has. Since nothing is
    // reduced, the bytes must pass through without being encoded again.
    EXPECT_EQ(run(jpeg, 600, 400, 300, &type), jpeg); // nothing to do: bytes unchanged
    EXPECT_EQ(type, TImageFileType::Jpeg);
    const QByteArray small = run(jpeg, 5, 3, 600, &type);
    EXPECT_EQ(type, TImageFileType::Jpeg);
    TImageInfo info = ReadImageInfo(small);
    EXPECT_EQ(info.Width, 59);
    EXPECT_EQ(info.Height, 39);
    // A turned picture the cap does not reduce keeps its bytes and its orientation; reduced,
    // it is turned upright once and records no orientation.
    const QByteArray exif = WithExifOrientation(jpeg, 6);
    EXPECT_EQ(run(exif, 0, 0, 0, &type), exif);
    // At 25.4 dpi one millimetre is one pixel, so the target is exactly 400 x 600. That is the
    // size of the picture once turned; comparing with the stored 600 x 400 would reduce it
    // needlessly.
    EXPECT_EQ(run(exif, 400, 600, 25.4f, &type), exif);
    const QByteArray turned = run(exif, 40, 60, 25.4f, &type);
    info = ReadImageInfo(turned);
    EXPECT_EQ(info.Orientation, 1);
    EXPECT_EQ(info.Width, 40);
    EXPECT_EQ(info.Height, 60);
    // A GIF has no writer: PNG.
    run(MakeGif(100, 100, 0, 0, 100, 100, false), 2, 2, 300, &type);
    EXPECT_EQ(type, TImageFileType::Png);
}

// The bitmap's alpha chooses the format: JPEG when every pixel is opaque, otherwise PNG.
TEST_F(RasterRegistry, SaveBitmap32AsPngOrJpeg)
{
    TBitmap32 b = Pattern(16, 16, false);
    const QByteArray j = SaveBitmap32AsPngOrJpeg(b);
    EXPECT_EQ(SniffImageType(j), TImageFileType::Jpeg);
    const qsizetype sof = j.indexOf(QByteArray("\xFF\xC0", 2)); // baseline, standard tables
    ASSERT_GT(sof, 0);
    // Ten bytes from the start of the marker the component entries begin, three bytes each, and
    // the second byte holds the sampling factors. That gives the offsets 11, 14 and 17. 0x11 in
    // all three means that colour is stored at full resolution.
    for (int c = 0; c < 3; ++c) EXPECT_EQ(uint8_t(j[sof + 11 + 3 * c]), 0x11);
    b.SetPixel(0, 0, 0xFE000000u);
    const QByteArray p = SaveBitmap32AsPngOrJpeg(b);
    EXPECT_EQ(SniffImageType(p), TImageFileType::Png);
    TBitmap32 r;
    DecodeImage(p, r);
    EXPECT_EQ(std::memcmp(r.Bits(), b.Bits(), 16 * 16 * 4), 0);
    // Level 0 and no filter: the file is larger than the raw pixels.
    EXPECT_GT(p.size(), 16 * 16 * 4);
}

// The buffer is open for writing on purpose: a writable QBuffer grows when it is positioned past
// its end. The helpers have to check the size first, so a bad length in a file cannot enlarge the
// stream.
TEST_F(RasterRegistry, StreamHelpersNeverGrow)
{
    QBuffer s;
    s.setData(QByteArray(10, 'a'));
    s.open(QIODevice::ReadWrite);
    EXPECT_FALSE(SeekStreamNoGrow(s, 11));
    EXPECT_FALSE(SkipStreamBytes(s, 11));
    // Skipping exactly to the end is allowed. It succeeds here because the refused skip of 11 left
    // the position at 0; after it not even one more byte can be skipped.
    EXPECT_TRUE(SkipStreamBytes(s, 10));
    EXPECT_FALSE(SkipStreamBytes(s, 1));
    EXPECT_FALSE(SkipStreamBytes(s, -1));
    EXPECT_EQ(s.size(), 10);
    s.seek(8);
    char buf[4];
    // From position 8 only 2 of the 4 bytes are there. A short read raises instead of returning a
    // partly filled buffer.
    EXPECT_THROW(ReadStreamExact(s, buf, 4), EStreamReadError);
    EXPECT_EQ(s.size(), 10);
}

namespace {

// A TIFF of one uncompressed RGB strip whose header declares Width x Height, with only
// DataBytes of pixels behind it.
QByteArray TiffHeader(uint32_t Width, uint32_t Height, int DataBytes)
{
    // The length is given because the signature ends in a zero byte, which a plain string
    // constructor would drop. "II" announces little-endian numbers, which is why the helpers write
    // the low byte first.
    QByteArray b("II*\0", 4);
    auto u16 = [&](uint32_t v) { b.append(char(v & 255)).append(char(v >> 8 & 255)); };
    auto u32 = [&](uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    };
    u32(8);
    // The entries must stay in ascending order of tag. The pixels begin at 8 + 2 + 9 * 12 + 4 =
    // 122: the header, the entry count, nine entries of 12 bytes and the offset of the next
    // directory. Adding an entry means changing the 9 here and in the count written below.
    const struct
    {
        uint16_t Tag, Type;
        uint32_t Value;
    } entries[] = {{256, 4, Width}, {257, 4, Height}, {258, 3, 8},
                   {259, 3, 1},     {262, 3, 2},      {273, 4, 8 + 2 + 9 * 12 + 4},
                   {277, 3, 3},     {278, 4, Height}, {279, 4, Width * Height * 3}};
    u16(9);
    for (const auto& e : entries) {
        u16(e.Tag);
        u16(e.Type);
        u32(1);
        u32(e.Value);
    }
    // Zero as the offset of the next directory: the file has a single page.
    u32(0);
    b.append(QByteArray(DataBytes, char(0x80)));
    return b;
}

} // namespace

// A picture whose header declares more pixels than the readers decode is refused by the header
// alone, with a message naming its size and the limit; the bitmap resource then keeps none of
// the file's bytes. Pictures within the limit, and files no reader knows, pass the check.
TEST_F(RasterRegistry, PicturesBeyondThePixelCapAreRefusedByTheirHeader)
{
    // The refused file has only 4096 bytes of pixels behind a declared 900 million pixels, so the
    // refusal has to come from the header. The small one is complete: 16 * 16 * 3 = 768 bytes.
    const struct
    {
        const char* Name;
        QByteArray File;
        bool Refused;
    } cases[] = {
        {"a TIFF declaring 30000 x 30000", TiffHeader(30000, 30000, 4096), true},
        {"a TIFF of 16 x 16", TiffHeader(16, 16, 16 * 16 * 3), false},
        {"no picture", QByteArray("not a picture at all"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString path = Put(QStringLiteral("p.tif"), c.File);
        if (c.Refused) {
            try {
                CheckImageFileLimits(path);
                ADD_FAILURE() << "passed";
            } catch (const ERasterError& e) {
                EXPECT_TRUE(e.Message().contains(QStringLiteral("30000 x 30000"))) << e.what();
                // The message gives the limit in millions of pixels, hence the division.
                EXPECT_TRUE(e.Message().contains(QString::number(DefaultMaxPixels / 1000000)));
            }
        } else {
            EXPECT_NO_THROW(CheckImageFileLimits(path));
        }
        TdtpBitmapResource r;
        r.SetStorage(rsEmbedded);
        // For the refused picture this call must not raise out of the test; the resource simply
        // ends up with an empty stream. The text that is no picture is kept, since only the
        // declared size decides.
        r.LoadFromFile(path, 85, 55, 300);
        EXPECT_EQ(r.Stream()->size() == 0, c.Refused);
    }
    // The messages come from the program's texts when it gives them.
    const TNamedTextSource old = SetNamedTextSource([](const QString& Name) {
        return Name == QLatin1String("strLimitPicturePixels") ? QStringLiteral("%s|%s|%s")
                                                              : QString();
    });
    try {
        CheckImageFileLimits(Put(QStringLiteral("q.tif"), TiffHeader(30000, 20000, 16)));
        ADD_FAILURE() << "passed";
    } catch (const ERasterError& e) {
        // The text's three places are filled in the order width, height, limit. The sides differ
        // here, 30000 and 20000, so a swapped order would show.
        EXPECT_EQ(e.Message(), QStringLiteral("30000|20000|%1").arg(DefaultMaxPixels / 1000000));
    }
    SetNamedTextSource(old);
}

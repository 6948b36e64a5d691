// Parts of a picture decoded alone: in every reader and every orientation a part is the same
// pixels as that part of the whole decode, a JPEG part at a DCT scale is that part of the
// scaled decode, a part reduced is the part's own reduction, and the turns and areas agree
// with the orientations. The readers' refusals say whether a picture is too large or holds
// less data than it declares, with the size it declares.
#include "ImageTestUtil.h"
#include "InterlacedPng.h"

#include "platform/imageio/ImageIO.h"
#include "support/HeapPeak.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

using namespace plakora;
using namespace plakora::testutil;

namespace {

TBitmap32 Crop(const TBitmap32& b, const TRect& r)
{
    TBitmap32 out(r.Width(), r.Height());
    for (int32_t y = 0; y < r.Height(); ++y)
        std::memcpy(out.ScanLine(y), b.ScanLine(r.Top + y) + r.Left, size_t(r.Width()) * 4);
    return out;
}

// The largest difference of a channel between two bitmaps of one size; -1 for other sizes.
int MaxDiff(const TBitmap32& a, const TBitmap32& b)
{
    if (a.Width() != b.Width() || a.Height() != b.Height()) return -1;
    int m = 0;
    for (int32_t y = 0; y < a.Height(); ++y)
        for (int32_t x = 0; x < a.Width(); ++x)
            m = std::max(m, MaxChannelDiff(a.Pixel(x, y), b.Pixel(x, y)));
    return m;
}

// The bitmap turned clockwise by Turns quarter turns.
TBitmap32 Turned(TBitmap32 b, int32_t turns)
{
    for (int32_t t = 0; t < turns; ++t)
        ApplyOrientation(b, 6);
    return b;
}

TBitmap32 Decoded(const QByteArray& file, const TDecodeOptions& o, TImageInfo* info = nullptr)
{
    TBitmap32 out;
    DecodeImage(file, out, o, info);
    return out;
}

TRect Whole(const TBitmap32& b)
{
    return TRect{0, 0, b.Width(), b.Height()};
}

bool SameArea(const TPictureArea& a, const TRect& r)
{
    return a.Left == r.Left && a.Top == r.Top && a.Right == r.Right && a.Bottom == r.Bottom;
}

struct TPartFile
{
    const char* Name;
    QByteArray File;
    int MaxDiff; // between a part and the whole decode's part
};

// A picture of 61 x 45 pixels in every reader (the JPEG also in its recorded orientations).
std::vector<TPartFile> PartFiles()
{
    const TBitmap32 p = Pattern(61, 45, true);
    const TBitmap32 opaque = Pattern(61, 45, false);
    TJpegWriteOptions jpeg;
    jpeg.Quality = 92;
    const QByteArray j = EncodeJpeg(opaque, jpeg);
    return {
        {"PNG", EncodePng(p), 0},
        {"interlaced PNG", InterlacedPng(p), 0},
        {"TIFF", EncodeTiff(p), 0},
        {"BMP", EncodeBmp(p, 32), 0},
        {"GIF", MakeGif(61, 45, 0, 0, 61, 45, true), 0},
        {"JPEG", j, 0},
        {"JPEG turned 3", WithExifOrientation(j, 3), 0},
        {"JPEG turned 5", WithExifOrientation(j, 5), 0},
        {"JPEG turned 6", WithExifOrientation(j, 6), 0},
        {"JPEG turned 8", WithExifOrientation(j, 8), 0},
    };
}

} // namespace

TEST(ImageParts, APartIsThatPartOfTheWholeDecodeInEveryReaderAndTurn)
{
    for (const TPartFile& f : PartFiles()) {
        SCOPED_TRACE(f.Name);
        for (int32_t turns = 0; turns < 4; ++turns) {
            SCOPED_TRACE(turns);
            TDecodeOptions o;
            o.QuarterTurns = turns;
            TImageInfo info;
            const TBitmap32 whole = Decoded(f.File, o, &info);
            ASSERT_FALSE(whole.Empty());
            EXPECT_TRUE(SameArea(info.Area, Whole(whole)));
            // The turns come after the recorded orientation.
            EXPECT_EQ(MaxDiff(whole, Turned(Decoded(f.File, {}), turns)), 0);
            const int32_t w = whole.Width(), h = whole.Height();
            const TRect parts[] = {
                {0, 0, w, h},      {7, 5, 30, 26},       {1, 1, 2, 2},  {0, h - 9, 17, h},
                {w - 13, 0, w, h}, {w / 2, h / 2, w, h}, {9, 0, 10, h},
            };
            for (const TRect& r : parts) {
                SCOPED_TRACE(testing::Message()
                             << r.Left << "," << r.Top << "," << r.Right << "," << r.Bottom);
                TDecodeOptions po = o;
                po.Region = r;
                TImageInfo pi;
                const TBitmap32 part = Decoded(f.File, po, &pi);
                EXPECT_TRUE(SameArea(pi.Area, r));
                EXPECT_LE(MaxDiff(part, Crop(whole, r)), f.MaxDiff);
            }
        }
    }
}

TEST(ImageParts, AJpegPartAtADctScaleIsThatPartOfTheScaledDecode)
{
    const TBitmap32 p = Pattern(203, 131, false);
    const QByteArray j = EncodeJpeg(p);
    for (const QByteArray& file : {j, WithExifOrientation(j, 6)}) {
        for (int32_t m = 1; m <= 8; ++m) {
            SCOPED_TRACE(m);
            TDecodeOptions o;
            o.ScaleEighths = m;
            TImageInfo info;
            const TBitmap32 scaled = Decoded(file, o, &info);
            // The size libjpeg gives at M/8, covering the picture and at most a pixel more.
            const int32_t uw = info.Width, uh = info.Height;
            EXPECT_EQ(scaled.Width(), (uw * m + 7) / 8);
            EXPECT_EQ(scaled.Height(), (uh * m + 7) / 8);
            EXPECT_DOUBLE_EQ(info.Area.Width(), scaled.Width() * 8.0 / m);
            EXPECT_DOUBLE_EQ(info.Area.Height(), scaled.Height() * 8.0 / m);
            for (const TRect& r :
                 {TRect{37, 21, 120, 90}, TRect{0, 50, 7, uh}, TRect{uw - 1, 0, uw, 1}}) {
                TDecodeOptions po = o;
                po.Region = r;
                TImageInfo pi;
                const TBitmap32 part = Decoded(file, po, &pi);
                // The part's pixels are whole pixels of the scaled picture around the part
                // (whose grid starts where the scaled picture's first pixel does).
                EXPECT_LE(pi.Area.Left, r.Left);
                EXPECT_LE(pi.Area.Top, r.Top);
                EXPECT_GE(pi.Area.Right, r.Right);
                EXPECT_GE(pi.Area.Bottom, r.Bottom);
                const double f = m / 8.0;
                const double x0 = (pi.Area.Left - info.Area.Left) * f,
                             y0 = (pi.Area.Top - info.Area.Top) * f,
                             x1 = (pi.Area.Right - info.Area.Left) * f,
                             y1 = (pi.Area.Bottom - info.Area.Top) * f;
                const TRect at{int32_t(std::lround(x0)), int32_t(std::lround(y0)),
                               int32_t(std::lround(x1)), int32_t(std::lround(y1))};
                EXPECT_NEAR(x0, at.Left, 1e-9);
                EXPECT_NEAR(y0, at.Top, 1e-9);
                EXPECT_NEAR(x1, at.Right, 1e-9);
                EXPECT_NEAR(y1, at.Bottom, 1e-9);
                EXPECT_LE(at.Width(), r.Width() * f + 2);
                EXPECT_EQ(MaxDiff(part, Crop(scaled, at)), 0);
            }
        }
    }
}

TEST(ImageParts, APartReducedIsThePartsOwnReduction)
{
    const TBitmap32 p = Pattern(240, 180, true);
    for (const auto& [name, file] :
         {std::pair{"PNG", EncodePng(p)}, std::pair{"interlaced PNG", InterlacedPng(p)},
          std::pair{"TIFF", EncodeTiff(p)}}) {
        SCOPED_TRACE(name);
        const TRect r{30, 20, 190, 140};
        TDecodeOptions o;
        o.Region = r;
        o.TargetWidth = 40;
        o.TargetHeight = 30;
        TImageInfo info;
        const TBitmap32 part = Decoded(file, o, &info);
        // The same reduction as the part cut out and read reduced on its own.
        TDecodeOptions alone;
        alone.TargetWidth = 40;
        alone.TargetHeight = 30;
        const TBitmap32 own = Decoded(EncodePng(Crop(p, r)), alone);
        EXPECT_EQ(part.Width(), 40);
        EXPECT_EQ(part.Height(), 30);
        if (std::string(name) == "interlaced PNG") {
            // Only the passes whose grid is still finer than the target are read: the part is
            // of the grid's pixels around it.
            EXPECT_LE(info.Area.Left, r.Left);
            EXPECT_GT(info.Area.Left, r.Left - 8);
            EXPECT_GE(info.Area.Right, r.Right);
            EXPECT_LT(info.Area.Right, r.Right + 8);
            continue;
        }
        EXPECT_TRUE(SameArea(info.Area, r));
        EXPECT_EQ(MaxDiff(part, own), 0);
    }
}

TEST(ImageParts, TurnsAndAreasAgreeWithTheOrientations)
{
    const TBitmap32 stored = Pattern(9, 5, true);
    for (int o = 1; o <= 8; ++o) {
        SCOPED_TRACE(o);
        TBitmap32 upright = stored;
        ApplyOrientation(upright, o);
        // A turn after the orientation is one orientation.
        for (int32_t t = 0; t < 8; ++t) {
            TBitmap32 once = stored;
            ApplyOrientation(once, TurnedOrientation(o, t));
            EXPECT_EQ(MaxDiff(once, Turned(upright, t % 4)), 0) << t;
        }
        // A rectangle of the stored picture lies where its pixels are in the upright one.
        const TRect s{2, 1, 7, 4};
        const TPictureArea u =
            UprightArea(TPictureArea{2, 1, 7, 4}, o, stored.Width(), stored.Height());
        const TRect ur{int32_t(u.Left), int32_t(u.Top), int32_t(u.Right), int32_t(u.Bottom)};
        TBitmap32 part = Crop(stored, s);
        ApplyOrientation(part, o);
        EXPECT_EQ(MaxDiff(Crop(upright, ur), part), 0);
        const TPictureArea back = StoredArea(u, o, stored.Width(), stored.Height());
        EXPECT_TRUE(SameArea(back, s));
    }
}

// The limits a decode meets are told apart from damage, with the size the file declares:
// a header beyond the largest bitmap is too large even where a DCT scale could make it small,
// and strips that all point at one block hold the block's bytes once, not once a strip.
TEST(ImageParts, RefusalsSayWhetherAPictureIsTooLargeOrHoldsTooLittle)
{
    const struct
    {
        const char* Name;
        QByteArray File;
        TImageFault Fault;
        int64_t Width, Height;
    } cases[] = {
        {"a JPEG declaring 65500 x 65500", JpegDeclaring(65500, 65500, false), ifTooLarge, 65500,
         65500},
        {"a progressive JPEG declaring 30000 x 20000", JpegDeclaring(30000, 20000, true),
         ifTooLarge, 30000, 20000},
        {"a PNG declaring 65535 x 65535", PngDeclaring(65535, 65535), ifTooLarge, 65535, 65535},
        {"a TIFF declaring 40000 x 40000", TiffDeclaring(40000, 40000, 1, QByteArray(64, 'x')),
         ifTooLarge, 40000, 40000},
        {"a TIFF whose strips share one block", TiffWithSharedStrips(4096), ifTruncated, 4096,
         4096},
        {"a PNG declaring 16000 x 16000", PngDeclaring(16000, 16000), ifTruncated, 16000, 16000},
        {"a GIF declaring 16000 x 16000", GifDeclaring(16000, 16000), ifTruncated, 16000, 16000},
        {"a BMP cut short", BmpDeclaring(3000, 3000, 24, 0, QByteArray(999, 'x')), ifTruncated,
         3000, 3000},
        {"garbage", QByteArray("\x89PNG\r\n\x1a\n garbage after the signature"), ifOther, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        ASSERT_LT(c.File.size(), 64 * 1024);
        for (const bool reduced : {false, true}) {
            TDecodeOptions o;
            o.AllowQtFallback = false;
            if (reduced) {
                o.TargetWidth = o.TargetHeight = 64;
                o.ScaleEighths = 1;
            }
            testutil::THeapPeak heap;
            try {
                TBitmap32 out;
                DecodeImage(c.File, out, o);
                ADD_FAILURE() << "decoded " << out.Width() << " x " << out.Height();
            } catch (const EImageIOError& e) {
                EXPECT_EQ(e.Fault(), c.Fault) << e.what();
                EXPECT_EQ(e.Width(), c.Width);
                EXPECT_EQ(e.Height(), c.Height);
                if (c.Fault == ifTooLarge) EXPECT_EQ(e.Limit(), DefaultMaxPixels);
            }
            if (testutil::THeapPeak::Available()) {
                EXPECT_LT(heap.PeakBytes(), int64_t(8) << 20);
            }
        }
    }
}

// Writes the seeds of the part decoder's fuzz target: a selector byte, the part's four bytes,
// then the file.
TEST(ImageParts, WriteFuzzCorpus)
{
    const char* dir = std::getenv("PLAKORA_WRITE_IMAGE_CORPUS");
    if (!dir) GTEST_SKIP() << "PLAKORA_WRITE_IMAGE_CORPUS not set";
    const QString root = QString::fromLocal8Bit(dir) + "/fuzz_image_part/";
    QDir().mkpath(root);
    const auto put = [&](const char* name, uint8_t sel, const QByteArray& file) {
        QFile f(root + QString::fromLatin1(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(1, char(sel)) + QByteArray("\x20\x30\xC0\xB0", 4) + file);
    };
    const TBitmap32 p = Pattern(40, 30, true);
    put("part.jpg", 0x00, EncodeJpeg(p));
    put("scaled_turned_exif6.jpg", 0x0D, WithExifOrientation(EncodeJpeg(p), 6));
    put("reduced_interlaced.png", 0x22, InterlacedPng(p));
    put("part.tif", 0x03, EncodeTiff(p));
    put("reduced_part.bmp", 0x21, EncodeBmp(p, 24));
    put("part.gif", 0x00, MakeGif(40, 30, 2, 3, 30, 20, true));
    put("shared_strips.tif", 0x00, TiffWithSharedStrips(512));
    put("declares_65500.jpg", 0x04, JpegDeclaring(65500, 65500, false));
    put("declares_65535.png", 0x20, PngDeclaring(65535, 65535));
}

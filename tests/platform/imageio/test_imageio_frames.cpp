// Frames and pages after the first: a GIF frame composed as a viewer shows it (each disposal
// method, transparent pixels over the frames before), the sequential reader giving the same
// pixels in any order, TIFF pages with their own sizes, reduced decodes, and clear errors for
// frames a file does not hold.
#include "ImageTestUtil.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstdlib>

namespace plakora::testutil {
namespace {

constexpr TColor32 kRed = 0xFFFF0000u, kGreen = 0xFF00FF00u, kBlue = 0xFF0000FFu, kNone = 0;

// The rows of a bitmap as strings of letters: r, g, b, k (black), . (transparent), ? (else).
std::vector<std::string> Letters(const TBitmap32& b)
{
    std::vector<std::string> rows;
    for (int32_t y = 0; y < b.Height(); ++y) {
        std::string row;
        for (int32_t x = 0; x < b.Width(); ++x) {
            const TColor32 c = b.Pixel(x, y);
            row += c == kRed ? 'r' : c == kGreen ? 'g' : c == kBlue ? 'b' : c == kNone ? '.'
                  : c == 0xFF000000u ? 'k' : '?';
        }
        rows.push_back(row);
    }
    return rows;
}

TBitmap32 Frame(const QByteArray& gif, int32_t index)
{
    TBitmap32 b;
    TDecodeOptions o;
    o.FrameIndex = index;
    DecodeImage(gif, b, o);
    return b;
}

TEST(ImageFrames, GifFramesAreComposedWithTheirDisposal)
{
    // A red 5 x 3 screen, then a green 2 x 2 square at (1, 1) disposed of as the case says,
    // then a blue pixel at (4, 0).
    const struct
    {
        int FirstDisposal, SquareDisposal;
        std::vector<std::string> Square, Last;
    } cases[] = {
        {DISPOSE_DO_NOT, DISPOSE_DO_NOT,
         {"rrrrr", "rggrr", "rggrr"}, {"rrrrb", "rggrr", "rggrr"}},
        {DISPOSAL_UNSPECIFIED, DISPOSE_BACKGROUND,
         {"rrrrr", "rggrr", "rggrr"}, {"rrrrb", "r..rr", "r..rr"}},
        {DISPOSE_DO_NOT, DISPOSE_PREVIOUS,
         {"rrrrr", "rggrr", "rggrr"}, {"rrrrb", "rrrrr", "rrrrr"}},
        // The background of a disposed frame is transparent.
        {DISPOSE_BACKGROUND, DISPOSE_DO_NOT,
         {".....", ".gg..", ".gg.."}, {"....b", ".gg..", ".gg.."}},
        // Restoring what was there before the square brings back the cleared screen.
        {DISPOSE_BACKGROUND, DISPOSE_PREVIOUS,
         {".....", ".gg..", ".gg.."}, {"....b", ".....", "....."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.FirstDisposal) + "/" + std::to_string(c.SquareDisposal));
        const QByteArray gif = MakeAnimatedGif(
            5, 3,
            {{0, 0, 5, 3, {}, 1, c.FirstDisposal, -1},
             {1, 1, 2, 2, {}, 2, c.SquareDisposal, -1},
             {4, 0, 1, 1, {}, 3, DISPOSE_DO_NOT, -1}});
        EXPECT_EQ(Letters(Frame(gif, 0)), (std::vector<std::string>{"rrrrr", "rrrrr", "rrrrr"}));
        EXPECT_EQ(Letters(Frame(gif, 1)), c.Square);
        EXPECT_EQ(Letters(Frame(gif, 2)), c.Last);
    }

    // A frame's transparent pixels show the frames below it; a frame beyond the screen is
    // clipped.
    const QByteArray holes = MakeAnimatedGif(
        4, 2,
        {{0, 0, 4, 2, {}, 1, DISPOSE_DO_NOT, -1},
         {0, 0, 4, 2, {2, 0, 2, 0, 0, 2, 0, 2}, 0, DISPOSE_DO_NOT, 0},
         {3, 1, 3, 3, {}, 3, DISPOSE_DO_NOT, -1}});
    EXPECT_EQ(Letters(Frame(holes, 1)), (std::vector<std::string>{"grgr", "rgrg"}));
    EXPECT_EQ(Letters(Frame(holes, 2)), (std::vector<std::string>{"grgr", "rgrb"}));
}

TEST(ImageFrames, TheReaderGivesTheSameFramesInAnyOrder)
{
    std::vector<TGifFrameSpec> specs;
    for (int i = 0; i < 6; ++i)
        specs.push_back({i, i % 3, 3, 2, {}, uint8_t(1 + i % 3),
                         i % 3 == 0 ? DISPOSE_PREVIOUS : i % 3 == 1 ? DISPOSE_BACKGROUND
                                                                   : DISPOSE_DO_NOT,
                         -1});
    const QByteArray gif = MakeAnimatedGif(9, 5, specs);
    std::vector<std::vector<std::string>> expected;
    for (int i = 0; i < 6; ++i)
        expected.push_back(Letters(Frame(gif, i)));
    // Frame 5 differs from frame 4, which differs from frame 3: the composition matters.
    EXPECT_NE(expected[5], expected[4]);
    TImageFrameReader reader(gif);
    for (int i : {0, 1, 2, 3, 4, 5, 5, 2, 3, 0, 4}) {
        TBitmap32 b;
        reader.Decode(i, b);
        EXPECT_EQ(Letters(b), expected[size_t(i)]) << i;
    }
    // Reduced as the options ask; the information is the screen's.
    TDecodeOptions o;
    o.TargetWidth = 3;
    o.TargetHeight = 2;
    TBitmap32 small;
    TImageInfo info;
    reader.Decode(3, small, o, &info);
    EXPECT_EQ(small.Width(), 3);
    EXPECT_EQ(small.Height(), 2);
    EXPECT_EQ(info.Width, 9);
    EXPECT_EQ(reader.Info(5).Height, 5);
    EXPECT_THROW(reader.Info(6), EImageIOError);
    EXPECT_EQ(info.Type, TImageFileType::Gif);
    // A cancelled composition stops with an error; the reader still works after it.
    std::atomic<bool> cancel{true};
    o.Cancel = &cancel;
    TImageFrameReader fresh(gif);
    EXPECT_THROW(fresh.Decode(4, small, o), EImageIOError);
    TBitmap32 again;
    fresh.Decode(4, again);
    EXPECT_EQ(Letters(again), expected[4]);
}

QByteArray TiffPages(const std::vector<std::pair<int, int>>& Sizes)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("pages.tif");
    TIFF* t = TIFFOpen(path.toLocal8Bit().constData(), "w");
    EXPECT_NE(t, nullptr);
    int page = 0;
    for (const auto& [w, h] : Sizes) {
        std::vector<uint8_t> row(size_t(w) * 3);
        for (int x = 0; x < w; ++x) {
            row[size_t(x) * 3] = uint8_t(page * 40);
            row[size_t(x) * 3 + 1] = uint8_t(x);
            row[size_t(x) * 3 + 2] = 7;
        }
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, uint32_t(w));
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, uint32_t(h));
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, uint32_t(h));
        TIFFSetField(t, TIFFTAG_XRESOLUTION, float(100 + page));
        TIFFSetField(t, TIFFTAG_YRESOLUTION, float(100 + page));
        TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        for (int y = 0; y < h; ++y)
            TIFFWriteScanline(t, row.data(), uint32_t(y), 0);
        TIFFWriteDirectory(t);
        ++page;
    }
    TIFFClose(t);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

TEST(ImageFrames, TiffPagesHaveTheirOwnSizeAndPixels)
{
    const QByteArray tif = TiffPages({{8, 4}, {3, 9}, {20, 2}});
    ASSERT_EQ(CountImageFrames(tif), 3);
    TImageFrameReader reader(tif);
    const struct
    {
        int32_t Index, W, H;
    } rows[] = {{2, 20, 2}, {0, 8, 4}, {1, 3, 9}};
    for (const auto& r : rows) {
        TBitmap32 b;
        TImageInfo info;
        reader.Decode(r.Index, b, {}, &info);
        EXPECT_EQ(b.Width(), r.W) << r.Index;
        EXPECT_EQ(b.Height(), r.H) << r.Index;
        EXPECT_EQ(info.Width, r.W) << r.Index;
        EXPECT_NEAR(info.DpiX, 100 + r.Index, 1e-3);
        EXPECT_EQ(reader.Info(r.Index).Height, r.H);
        EXPECT_EQ(b.Pixel(2, 1), Color32(uint8_t(r.Index * 40), 2, 7)) << r.Index;
    }
}

TEST(ImageFrames, FramesAFileDoesNotHoldAreClearErrors)
{
    const QByteArray gif = MakeAnimatedGif(2, 2, {{0, 0, 2, 2, {}, 1}, {0, 0, 1, 1, {}, 2}});
    const QByteArray tif = TiffPages({{4, 4}, {4, 4}});
    const struct
    {
        const char* Name;
        QByteArray Bytes;
        int32_t Index;
        const char* Message;
    } rows[] = {
        {"gif", gif, 2, "GIF: frame 2 does not exist (the file holds 2 frames)"},
        {"gif", gif, -1, "GIF: frame -1 does not exist (the file holds 2 frames)"},
        {"tif", tif, 2, "TIFF: page 2 does not exist (the file holds 2 pages)"},
        {"tif", tif, -3, "TIFF: page -3 does not exist"},
        {"png", EncodePng(Pattern(3, 3, false)), 1,
         "PNG: frame 1 does not exist (the file holds 1 frame)"},
        {"jpg", EncodeJpeg(Pattern(3, 3, false)), 1,
         "JPEG: frame 1 does not exist (the file holds 1 frame)"},
        {"bmp", EncodeBmp(Pattern(3, 3, false)), 5,
         "BMP: frame 5 does not exist (the file holds 1 frame)"},
    };
    for (const auto& r : rows) {
        TBitmap32 b(1, 1);
        TDecodeOptions o;
        o.FrameIndex = r.Index;
        try {
            DecodeImage(r.Bytes, b, o);
            ADD_FAILURE() << r.Name << " " << r.Index << " decoded";
        } catch (const EImageIOError& e) {
            EXPECT_STREQ(e.what(), r.Message);
        }
        EXPECT_EQ(b.Width(), 1) << r.Name;
        TImageFrameReader reader(r.Bytes);
        EXPECT_THROW(reader.Decode(r.Index, b), EImageIOError) << r.Name;
    }
    // A damaged later frame fails that frame only; a truncated file every frame past the cut.
    QByteArray cut = MakeAnimatedGif(
        30, 30, {{0, 0, 30, 30, {}, 1}, {0, 0, 30, 30, {}, 2}, {0, 0, 30, 30, {}, 3}});
    cut.chop(cut.size() / 4);
    TBitmap32 b;
    EXPECT_NO_THROW(DecodeImage(cut, b));
    TDecodeOptions last;
    last.FrameIndex = 2;
    EXPECT_THROW(DecodeImage(cut, b, last), EImageIOError);
}

TEST(ImageFrames, AScreenFarLargerThanItsFramesTakesNoCanvasOfItsSize)
{
    // 60000 x 4000 declared around two 1 x 1 frames: the canvas is the frames' area, the
    // reduced output small.
    const QByteArray gif =
        MakeAnimatedGif(60000, 4000, {{10, 10, 1, 1, {}, 1}, {11, 10, 1, 1, {}, 2}});
    TDecodeOptions o;
    o.FrameIndex = 1;
    o.TargetWidth = 60;
    o.TargetHeight = 4;
    TBitmap32 b;
    DecodeImage(gif, b, o);
    EXPECT_EQ(b.Width(), 60);
    EXPECT_EQ(b.Height(), 4);
}

// Writes fuzz_image's seeds of later frames when PLAKORA_WRITE_IMAGE_CORPUS names the
// fuzz/corpus folder (run by hand; skipped otherwise): selector 37 decodes TIFF page 2, 38 GIF
// frame 2.
TEST(ImageFrames, WriteFuzzCorpus)
{
    const char* dir = std::getenv("PLAKORA_WRITE_IMAGE_CORPUS");
    if (!dir) GTEST_SKIP() << "PLAKORA_WRITE_IMAGE_CORPUS not set";
    const QString root = QString::fromLocal8Bit(dir) + "/fuzz_image/";
    QDir().mkpath(root);
    auto put = [&](const char* Name, char Selector, const QByteArray& Bytes) {
        QFile f(root + QLatin1String(Name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(1, Selector) + Bytes);
    };
    put("frames_pages.tif", 37, TiffPages({{6, 4}, {3, 5}, {4, 4}}));
    put("frames_disposal.gif", 38,
        MakeAnimatedGif(8, 6,
                        {{0, 0, 8, 6, {}, 1, DISPOSE_BACKGROUND, -1},
                         {2, 1, 3, 3, {}, 2, DISPOSE_PREVIOUS, 2},
                         {1, 1, 4, 2, {}, 3, DISPOSE_DO_NOT, -1},
                         {0, 0, 2, 2, {}, 0, DISPOSE_BACKGROUND, 0}}));
}

} // namespace
} // namespace plakora::testutil

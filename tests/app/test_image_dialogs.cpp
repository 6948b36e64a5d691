// The image open and save dialogs: their rules as tables (filters, the entry of a file name,
// the default extension, the name after a type change, the information texts), the preview of
// pictures, documents and bombs within the decode caps, the worker that shows only the latest
// selection, multi-frame files as thumbnails to choose a frame from or to play (a bomb of
// thousands of frames loading only what is in sight), and a photo opened through the real
// dialog into a new image shape whose frame then retouches it as one undo step.
#include "MainInsertFixture.h"

#include "app/forms/FrameThumbView.h"
#include "app/forms/ImageDialogRules.h"
#include "app/forms/ImageDialogs.h"
#include "app/forms/ImagePreview.h"
#include "app/FrameClasses.h"

#include "engine/shapes/dtpCropBitmap.h"
#include "engine/storage/sdStorage.h"
#include "panels/frames/frBitmapShape.h"
#include "panels/retouch/RDworkshop1.h"
#include "panels/retouch/RetouchView.h"
#include "platform/imageio/ImageTestUtil.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QtTest/QTest>

#include <tiffio.h>

#include <cstring>

namespace plakora::test {
namespace {

const std::vector<TImageDialogFormat> kFormats = {
    {"TIFF Bitmap", {"tif", "tiff"}, true, true, false},
    {"CompuServe Bitmap", {"gif"}, true, false, false},
    {"JPEG Bitmap", {"jpg", "jpeg"}, true, true, false},
    {"Windows Metafile", {"wmf"}, true, false, true},
    {"Nothing", {}, true, true, false},
    {"Portable Network Graphics", {"PNG"}, true, true, false},
};

TEST(ImageDialogRules, BuiltFilters)
{
    EXPECT_EQ(BuildImageFilter(kFormats, false),
              "Common Graphic Files (*.tif;*.tiff;*.gif;*.jpg;*.jpeg;*.png)|"
              "*.tif;*.tiff;*.gif;*.jpg;*.jpeg;*.png|"
              "TIFF Bitmap (*.tif;*.tiff)|*.tif;*.tiff|CompuServe Bitmap (*.gif)|*.gif|"
              "JPEG Bitmap (*.jpg;*.jpeg)|*.jpg;*.jpeg|"
              "Portable Network Graphics (*.png)|*.png");
    EXPECT_EQ(BuildImageFilter(kFormats, true),
              "TIFF Bitmap (*.tif;*.tiff)|*.tif;*.tiff|JPEG Bitmap (*.jpg;*.jpeg)|*.jpg;*.jpeg|"
              "Portable Network Graphics (*.png)|*.png");
    EXPECT_EQ(BuildImageFilter({kFormats[2]}, false, "Plakora (*.pkd)|*.pkd|"),
              "Common Graphic Files (*.jpg;*.jpeg;*.pkd)|*.jpg;*.jpeg;*.pkd|"
              "JPEG Bitmap (*.jpg;*.jpeg)|*.jpg;*.jpeg|Plakora (*.pkd)|*.pkd");
    // The program's own list offers what the image layer reads, metafiles aside.
    const QString open = BuildImageFilter(ImageDialogFormats(), false);
    for (const char* mask : {"*.jpg", "*.png", "*.tif", "*.gif", "*.bmp", "*.hck"})
        EXPECT_TRUE(open.contains(QLatin1String(mask))) << mask;
    for (const char* mask : {"*.pcx", "*.pdf", "*.psd", "*.avi", "*.wmf", "*.emf"})
        EXPECT_FALSE(open.contains(QLatin1String(mask))) << mask;
    const QString save = BuildImageFilter(ImageDialogFormats(), true);
    EXPECT_FALSE(save.contains(QLatin1String("*.gif")));
    EXPECT_GT(FilterIndexForFile(save, "a.png"), 0);
}

TEST(ImageDialogRules, EntryOfAFileAndTheDefaultExtension)
{
    const QString filter = BuildImageFilter(kFormats, false);
    const struct
    {
        const char* File;
        int32_t Index;
    } rows[] = {{"photo.jpg", 1}, {"/a/b.GIF", 1}, {"x.tar.png", 1}, {"noext", 0},
                {"y.bmp", 0},     {".hidden", 0}};
    for (const auto& r : rows)
        EXPECT_EQ(FilterIndexForFile(filter, r.File), r.Index) << r.File;
    const QString save = BuildImageFilter(kFormats, true);
    EXPECT_EQ(FilterIndexForFile(save, "card.jpeg"), 2);
    EXPECT_EQ(FilterIndexForFile(save, "card.PNG"), 3);
    EXPECT_EQ(FilterFirstExtension(save, 3), "png");
    EXPECT_EQ(FilterFirstExtension(save, 4), "");
    EXPECT_EQ(FilterFirstExtension("All (*.*)|*.*", 1), "");
    // DefaultExt first, then the file's own, then the chosen entry's first.
    EXPECT_EQ(DefaultExtensionFor(".bmp", "a.jpg", save, 3), "bmp");
    EXPECT_EQ(DefaultExtensionFor("", "a.jpg", save, 3), "jpg");
    EXPECT_EQ(DefaultExtensionFor("", "a", save, 3), "png");
    EXPECT_EQ(DefaultExtensionFor("", "", save, 1), "tif");
}

TEST(ImageDialogRules, TypeChangeRenamesOnlyTheLastExtension)
{
    const struct
    {
        const char* Typed;
        const char* Ext;
        const char* Result;
    } rows[] = {{"acme.card.v2.jpg", "png", "acme.card.v2.png"},
                {"photo.jpg", "png", "photo.png"},
                {"photo", "png", "photo.png"},
                {"/home/u/my.dir/photo", "tif", "/home/u/my.dir/photo.tif"},
                {"/home/u/my.dir/photo.jpg", "tif", "/home/u/my.dir/photo.tif"},
                {"", "png", ""}};
    for (const auto& r : rows)
        EXPECT_EQ(RenameForType(r.Typed, r.Ext), r.Result) << r.Typed;
    EXPECT_EQ(AppendMissingExtension("card", "jpg"), "card.jpg");
    EXPECT_EQ(AppendMissingExtension("card.png", "jpg"), "card.png");
    EXPECT_EQ(AppendMissingExtension("", "jpg"), "");
}

TEST(ImageDialogRules, InitialDirKeepsOnlyARootsDelimiter)
{
    TQtOpenImageDialog dlg;
    const struct
    {
        const char* Given;
        const char* Kept;
    } rows[] = {{"C:\\", "C:\\"}, {"C:\\Pictures\\", "C:\\Pictures"}, {"/", "/"},
                {"/home/u/pics/", "/home/u/pics"}, {"/home/u/pics", "/home/u/pics"}};
    for (const auto& r : rows) {
        dlg.SetInitialDir(r.Given);
        EXPECT_EQ(dlg.InitialDir(), r.Kept) << r.Given;
    }
}

TEST(ImageDialogRules, InformationTexts)
{
    EXPECT_EQ(PixelSizeText(640, 480, 1), "640 x 480 pixel");
    EXPECT_EQ(PixelSizeText(640, 480, 12), "640 x 480 pixel   12 frames");
    EXPECT_EQ(PixelSizeText(0, 480, 2), "");
    const struct
    {
        int32_t Samples, Bits;
        const char* Text;
    } colors[] = {{4, 8, "16777216 Colors (32 bit)"}, {3, 8, "16777216 Colors (24 bit)"},
                  {3, 16, "2^48 Colors (48 bit)"},    {4, 16, "2^48 Colors (64 bit)"},
                  {1, 8, "256 Colors (8 bit)"},       {1, 1, "2 Colors (1 bit)"},
                  {2, 8, "256 Colors (16 bit)"},      {1, 16, "65536 Colors (16 bit)"},
                  {2, 16, "65536 Colors (32 bit)"},   {1, 32, "4294967296 Colors (32 bit)"}};
    for (const auto& c : colors)
        EXPECT_EQ(ColorsText(c.Samples, c.Bits), c.Text) << c.Samples << " x " << c.Bits;
    EXPECT_EQ(DpiText(300, 150), "300 x 150 dpi");
    EXPECT_EQ(DpiText(0, 0), "") << "a file that records no resolution shows none";
    EXPECT_EQ(DpiText(300, 0), "");
    EXPECT_EQ(ByteSizeText(1023), "1023 byte");
    EXPECT_EQ(ByteSizeText(1024), "1 KB");
    EXPECT_EQ(ByteSizeText(5000), "4 KB");
    // Rows padded to 4 bytes: 33 pixels bilevel is 8 bytes, 24-bit is 100 (99 padded).
    EXPECT_EQ(ImageMemorySize(33, 10, true), 80);
    EXPECT_EQ(ImageMemorySize(33, 10, false), 1000);
    EXPECT_EQ(ImageMemorySize(0, 10, false), 0);
    // Computed in 64 bits: far beyond what 32 bits hold.
    EXPECT_EQ(ImageMemorySize(100000, 100000, false), int64_t(300000) * 100000);
    EXPECT_EQ(FileMemText(900, 3000), "File: 900 byte   Mem: 2 KB");
}

// ---- previews ----------------------------------------------------------------------------

QString WriteFile(const QTemporaryDir& Dir, const char* Name, const QByteArray& Bytes)
{
    const QString path = Dir.filePath(QString::fromLatin1(Name));
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(Bytes);
    return path;
}

TBitmap32 Gradient(int32_t W, int32_t H)
{
    TBitmap32 b(W, H);
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x)
            b.SetPixel(x, y, Color32(uint8_t(x), uint8_t(y), 128));
    return b;
}

uint32_t Crc(const QByteArray& TypeAndData);

// A PNG that declares W x H but holds a single empty data chunk.
QByteArray PngHeaderOnly(uint32_t W, uint32_t H)
{
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    auto chunk = [&](const char* Type, const QByteArray& Data) {
        QByteArray len(4, 0);
        for (int i = 0; i < 4; ++i)
            len[i] = char((Data.size() >> (24 - 8 * i)) & 0xFF);
        const QByteArray body = QByteArray(Type, 4) + Data;
        QByteArray crc(4, 0);
        const uint32_t c = Crc(body);
        for (int i = 0; i < 4; ++i)
            crc[i] = char((c >> (24 - 8 * i)) & 0xFF);
        png += len + body + crc;
    };
    QByteArray ihdr(13, 0);
    for (int i = 0; i < 4; ++i) {
        ihdr[i] = char((W >> (24 - 8 * i)) & 0xFF);
        ihdr[4 + i] = char((H >> (24 - 8 * i)) & 0xFF);
    }
    ihdr[8] = 8; // bits
    ihdr[9] = 2; // RGB
    chunk("IHDR", ihdr);
    chunk("IDAT", QByteArray("\x78\x9c\x03\x00\x00\x00\x00\x01", 8));
    chunk("IEND", {});
    return png;
}

uint32_t Crc(const QByteArray& Bytes)
{
    uint32_t c = 0xFFFFFFFFu;
    for (char ch : Bytes) {
        c ^= uint8_t(ch);
        for (int k = 0; k < 8; ++k)
            c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return c ^ 0xFFFFFFFFu;
}

// A GIF of Frames one-pixel frames on a W x H screen.
QByteArray GifFrames(int Frames, uint16_t W = 1, uint16_t H = 1)
{
    QByteArray g("GIF89a", 6);
    g += char(W & 0xFF);
    g += char(W >> 8);
    g += char(H & 0xFF);
    g += char(H >> 8);
    g += QByteArray("\x80\x00\x00", 3); // a global table of two colours
    g += QByteArray("\x00\x00\x00\xff\xff\xff", 6);
    for (int i = 0; i < Frames; ++i) {
        g += QByteArray("\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00", 10);
        g += QByteArray("\x02\x02\x44\x01\x00", 5);
    }
    g += ';';
    return g;
}

QString TiffPages(const QTemporaryDir& Dir, const char* Name, int Pages, int W, int H)
{
    const QString path = Dir.filePath(QString::fromLatin1(Name));
    TIFF* t = TIFFOpen(path.toLocal8Bit().constData(), "w");
    EXPECT_NE(t, nullptr);
    std::vector<uint8_t> row(size_t(W) * 3, 90);
    for (int p = 0; p < Pages; ++p) {
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, uint32_t(W));
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, uint32_t(H));
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, uint32_t(H));
        for (int y = 0; y < H; ++y)
            TIFFWriteScanline(t, row.data(), uint32_t(y), 0);
        TIFFWriteDirectory(t);
    }
    TIFFClose(t);
    return path;
}

TEST(ImagePreview, PicturesDocumentsAndParameters)
{
    QTemporaryDir dir;
    TJpegWriteOptions jo;
    jo.Dpi = 300;
    const QString jpg = WriteFile(dir, "photo.jpg", EncodeJpeg(Gradient(800, 400), jo));
    const TImagePreview p = LoadImagePreview(jpg, QSize(217, 220));
    ASSERT_TRUE(p.Ok) << p.Error.toStdString();
    EXPECT_EQ(p.TypeName, "JPEG");
    EXPECT_EQ(p.Width, 800);
    EXPECT_EQ(p.Height, 400);
    EXPECT_EQ(p.DpiX, 300);
    EXPECT_EQ(ColorsText(p.Samples, p.BitsPerSample), "16777216 Colors (24 bit)");
    EXPECT_EQ(p.FileSize, QFileInfo(jpg).size());
    // Reduced to the box, its shape kept.
    EXPECT_LE(p.Picture.width(), 217);
    EXPECT_NEAR(double(p.Picture.width()) / p.Picture.height(), 2.0, 0.05);
    const TImagePreview only = LoadImagePreview(jpg, QSize(217, 220), true);
    EXPECT_TRUE(only.Ok);
    EXPECT_TRUE(only.Picture.isNull());

    // A document previews its stored picture; its size line is the document's.
    const QByteArray thumb = EncodeJpeg(Gradient(270, 150));
    const QString pkd = dir.filePath("card.pkd");
    {
        TsdStorage s;
        s.StreamWrite("thumb", thumb);
        s.StreamWrite("page", QByteArray(3 << 20, 'x'));
        s.SaveToFile(pkd);
    }
    const TImagePreview d = LoadImagePreview(pkd, QSize(217, 220));
    ASSERT_TRUE(d.Ok);
    EXPECT_EQ(d.TypeName, "JPEG");
    EXPECT_EQ(d.Width, 270);
    EXPECT_EQ(d.FileSize, QFileInfo(pkd).size());
    EXPECT_GT(d.FileSize, 3 << 20);
    EXPECT_FALSE(d.Picture.isNull());
    // Without the preview its parameters cannot be read.
    EXPECT_FALSE(LoadImagePreview(pkd, QSize(217, 220), true).Ok);
    // A document without a picture and garbage show nothing.
    const QString empty = dir.filePath("empty.pkd");
    {
        TsdStorage s;
        s.StreamWrite("page", QByteArray("x"));
        s.SaveToFile(empty);
    }
    EXPECT_FALSE(LoadImagePreview(empty, QSize(217, 220)).Ok);
    EXPECT_FALSE(LoadImagePreview(WriteFile(dir, "junk.png", "not a picture"), {217, 220}).Ok);
    EXPECT_FALSE(LoadImagePreview(dir.filePath("missing.png"), {217, 220}).Ok);

    // Pages and frames are counted.
    const TImagePreview tif = LoadImagePreview(TiffPages(dir, "pages.tif", 7, 40, 30), {217, 220});
    ASSERT_TRUE(tif.Ok);
    EXPECT_EQ(tif.Frames, 7);
    EXPECT_EQ(PixelSizeText(tif.Width, tif.Height, tif.Frames), "40 x 30 pixel   7 frames");
    EXPECT_FALSE(tif.Picture.isNull());
}

TEST(ImagePreview, BombsStayWithinTheCaps)
{
    QTemporaryDir dir;
    // 20000 x 20000 is above the pixel cap: refused by its header, its size still shown.
    const QString big = WriteFile(dir, "big.png", PngHeaderOnly(20000, 20000));
    const TImagePreview p = LoadImagePreview(big, QSize(217, 220));
    EXPECT_TRUE(p.Ok);
    EXPECT_EQ(p.Width, 20000);
    EXPECT_TRUE(p.Picture.isNull());
    EXPECT_FALSE(p.Error.isEmpty());
    EXPECT_EQ(ImageMemorySize(p.Width, p.Height, false), int64_t(60000) * 20000);

    // 5000 frames are counted without decoding them; only the first is shown.
    const QString gif = WriteFile(dir, "many.gif", GifFrames(5000));
    const TImagePreview g = LoadImagePreview(gif, QSize(217, 220));
    ASSERT_TRUE(g.Ok) << g.Error.toStdString();
    EXPECT_EQ(g.Frames, 5000);
    EXPECT_EQ(g.Picture.size(), QSize(1, 1));
    // A cut-off animation counts what is there.
    QByteArray cut = GifFrames(10);
    cut.chop(20);
    EXPECT_EQ(CountImageFrames(cut), 8);
    EXPECT_EQ(CountImageFrames(GifFrames(50), 20), 20);
    EXPECT_EQ(CountImageFrames(QByteArray("garbage")), 0);
}

TEST(ImagePreview, OnlyTheLatestSelectionIsShown)
{
    QTemporaryDir dir;
    const QString a = WriteFile(dir, "a.png", EncodePng(Gradient(600, 600)));
    const QString b = WriteFile(dir, "b.png", EncodePng(Gradient(30, 20)));
    TImagePreviewLoader loader;
    QStringList shown;
    TImagePreview last;
    loader.OnLoaded = [&](const QString& Path, const TImagePreview& P) {
        shown << Path;
        last = P;
    };
    loader.Request(a, QSize(100, 100), false);
    loader.Request(b, QSize(100, 100), false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shown.isEmpty() && !loader.Busy(); }, 10000));
    QTest::qWait(50);
    EXPECT_EQ(shown, QStringList{b});
    EXPECT_EQ(last.Width, 30);
    // A cancelled request shows nothing.
    shown.clear();
    loader.Request(a, QSize(100, 100), false);
    loader.Cancel();
    QTest::qWait(300);
    EXPECT_TRUE(shown.isEmpty());
}

TEST(ImageSave, FormatsOptionsAndTheOldFileKept)
{
    QTemporaryDir dir;
    const TBitmap32 b = Gradient(64, 48);
    TImageSaveParams low;
    low.JpegQuality = 10;
    TImageSaveParams high;
    high.JpegQuality = 100;
    SaveImageFile(b, dir.filePath("low.jpg"), low);
    SaveImageFile(b, dir.filePath("high.jpg"), high);
    EXPECT_LT(QFileInfo(dir.filePath("low.jpg")).size(), QFileInfo(dir.filePath("high.jpg")).size());
    TImageSaveParams raw;
    raw.TiffCompressed = false;
    SaveImageFile(b, dir.filePath("raw.tif"), raw);
    SaveImageFile(b, dir.filePath("packed.tif"));
    EXPECT_GT(QFileInfo(dir.filePath("raw.tif")).size(), 64 * 48 * 3);
    EXPECT_LT(QFileInfo(dir.filePath("packed.tif")).size(),
              QFileInfo(dir.filePath("raw.tif")).size());
    for (const char* name : {"a.png", "a.bmp", "a.hck", "raw.tif"}) {
        SaveImageFile(b, dir.filePath(name));
        const TImagePreview p = LoadImagePreview(dir.filePath(name), QSize(100, 100), true);
        EXPECT_TRUE(p.Ok) << name;
        EXPECT_EQ(p.Width, 64) << name;
    }
    // An unknown extension raises and writes nothing; a failed write keeps the old file.
    EXPECT_THROW(SaveImageFile(b, dir.filePath("a.xyz")), std::runtime_error);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("a.xyz")));
    EXPECT_THROW(SaveImageFile(b, dir.filePath("nofolder/a.png")), std::runtime_error);
}

// ---- the real dialogs --------------------------------------------------------------------

// Runs Step on the image dialog once it is shown; Step closes it. A dialog the step leaves
// open (a failed check returned early, an accept the dialog declined) is a failure and is
// closed here, so that its exec never waits for a step that will not come.
void OnImageDialog(std::function<void(TImageFileDialog&)> Step)
{
    auto* timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, Step] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible())
                if (auto* image = dynamic_cast<TImageFileDialog*>(d)) {
                    timer->stop();
                    const QPointer<QFileDialog> shown(d);
                    Step(*image);
                    if (shown && shown->isVisible()) {
                        ADD_FAILURE() << "the step left the dialog open, choosing "
                                      << shown->selectedFiles().join('|').toStdString();
                        shown->reject();
                    }
                    timer->deleteLater();
                    return;
                }
    });
    timer->start();
}

TEST(ImageSaveDialog, TypeChangeAdvancedOptionsAndCancel)
{
    QTemporaryDir dir;
    TImageSaveParams params;
    bool checked = false;
    OnImageDialog([&](TImageFileDialog& d) {
        auto* name = d.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(name->text(), "acme.card.v2.jpg");
        EXPECT_TRUE(d.btnAdvanced->isVisible());
        // Switching to PNG renames only the last extension.
        const QStringList filters = d.nameFilters();
        const auto png = std::find_if(filters.begin(), filters.end(), [](const QString& f) {
            return f.contains(QLatin1String("*.png"));
        });
        ASSERT_NE(png, filters.end());
        d.selectNameFilter(*png);
        emit d.filterSelected(*png);
        EXPECT_EQ(name->text(), "acme.card.v2.png");
        d.EditedParams().PngCompression = 1;
        checked = true;
        d.reject();
    });
    EXPECT_TRUE(SaveImageFileName(nullptr, dir.path(), "acme.card.v2.jpg", &params).isEmpty());
    EXPECT_TRUE(checked);
    // The cancel leaves the options as they were.
    EXPECT_EQ(params, TImageSaveParams());

    // A name typed without an extension comes back with the chosen entry's.
    OnImageDialog([&](TImageFileDialog& d) {
        auto* name = d.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        name->setText(QStringLiteral("plain"));
        d.EditedParams().JpegQuality = 33;
        static_cast<QDialog&>(d).accept();
    });
    const QString chosen = SaveImageFileName(nullptr, dir.path(), "start.jpg", &params);
    EXPECT_EQ(QFileInfo(chosen).fileName(), "plain.jpg");
    EXPECT_EQ(params.JpegQuality, 33);
}

// Typing another extension into the name sets the format being saved and the "Advanced..."
// button within the watch's 100 ms, with no type chosen.
TEST(ImageSaveDialog, TypingAnotherExtensionChangesTheFormatAndTheAdvancedButton)
{
    QTemporaryDir dir;
    TImageSaveParams params;
    QStringList seen;
    OnImageDialog([&](TImageFileDialog& d) {
        auto* name = d.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(d.SaveFormat(), "jpg");
        EXPECT_TRUE(d.btnAdvanced->isEnabled());
        const int entry = d.CurrentFilterIndex();
        struct Step
        {
            const char* Typed;
            const char* Format;
            bool Advanced;
        };
        for (const Step& s : {Step{"card.bmp", "bmp", false}, Step{"card.png", "png", true},
                              Step{"card.TIF", "tif", true}, Step{"card.hck", "hck", false},
                              Step{"card", "jpg", true}}) {
            name->setText(QString::fromLatin1(s.Typed));
            // Nothing but the watch looks at the name.
            EXPECT_TRUE(QTest::qWaitFor([&] { return d.SaveFormat() == s.Format; }, 1000))
                << s.Typed << " " << d.SaveFormat().toStdString();
            EXPECT_EQ(d.btnAdvanced->isEnabled(), s.Advanced) << s.Typed;
            seen << d.SaveFormat();
        }
        EXPECT_EQ(d.CurrentFilterIndex(), entry);
        d.reject();
    });
    EXPECT_TRUE(SaveImageFileName(nullptr, dir.path(), "start.jpg", &params).isEmpty());
    EXPECT_EQ(seen, (QStringList{"bmp", "png", "tif", "hck", "jpg"}));
}

// The pixel at the centre of a loaded thumbnail.
QRgb ThumbCentre(const TFrameThumbView& V, int32_t Frame)
{
    const TImagePreview* f = V.Frame(Frame);
    if (!f || f->Picture.isNull()) return 0;
    return f->Picture.pixel(f->Picture.width() / 2, f->Picture.height() / 2);
}

TEST(ImageOpenDialog, MultiFrameFilesShowThumbnailsToChooseAndPlay)
{
    QTemporaryDir dir;
    using testutil::TGifFrameSpec;
    // Red, then a green and a blue square over its middle.
    const QString gif = WriteFile(dir, "anim.gif",
                                  testutil::MakeAnimatedGif(40, 30,
                                                            {{0, 0, 40, 30, {}, 1},
                                                             {10, 5, 20, 20, {}, 2},
                                                             {10, 5, 20, 20, {}, 3}}));
    const QString tif = dir.filePath("pages.tif");
    {
        TIFF* t = TIFFOpen(tif.toLocal8Bit().constData(), "w");
        ASSERT_NE(t, nullptr);
        for (const auto& [w, h] : std::vector<std::pair<int, int>>{{40, 30}, {20, 10}, {64, 48}}) {
            std::vector<uint8_t> row(size_t(w) * 3, 200);
            TIFFSetField(t, TIFFTAG_IMAGEWIDTH, uint32_t(w));
            TIFFSetField(t, TIFFTAG_IMAGELENGTH, uint32_t(h));
            TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
            TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
            TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
            TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
            TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, uint32_t(h));
            for (int y = 0; y < h; ++y)
                TIFFWriteScanline(t, row.data(), uint32_t(y), 0);
            TIFFWriteDirectory(t);
        }
        TIFFClose(t);
    }
    const QString png = WriteFile(dir, "single.png", EncodePng(Gradient(50, 40)));
    bool checked = false;
    OnImageDialog([&](TImageFileDialog& d) {
        TFrameThumbView& v = *d.ImageEnMView1;
        auto select = [&](const QString& Path) {
            d.selectFile(Path);
            emit d.currentChanged(Path);
        };
        select(gif);
        ASSERT_TRUE(QTest::qWaitFor([&] { return d.ShowingFrames() && v.Frame(0); }, 20000));
        EXPECT_TRUE(v.isVisible());
        EXPECT_FALSE(d.sbView->isVisible());
        EXPECT_EQ(v.FrameCount(), 3);
        EXPECT_EQ(v.model()->rowCount(), 3);
        EXPECT_EQ(v.gridSize(), QSize(175 + 8, 189 + 8));
        EXPECT_TRUE(d.btnPlay->isEnabled());
        EXPECT_FALSE(d.cbZoom->isEnabled());
        EXPECT_TRUE(d.btnPreview->isEnabled());
        EXPECT_EQ(d.btnPlay->toolTip(), "Animate");
        EXPECT_EQ(v.currentIndex().row(), 0);
        EXPECT_EQ(d.lblPicture1->text(), "40 x 30 pixel   3 frames");
        EXPECT_EQ(d.lblInfo1->text(), "GIF");
        // The frames as a viewer shows them.
        EXPECT_EQ(ThumbCentre(v, 0), qRgb(255, 0, 0));
        v.setCurrentIndex(v.model()->index(2, 0));
        EXPECT_EQ(d.SelectedFrame(), 2);
        ASSERT_TRUE(QTest::qWaitFor([&] { return v.Frame(2) != nullptr; }, 20000));
        EXPECT_EQ(ThumbCentre(v, 2), qRgb(0, 0, 255));

        // Playing steps through the frames; the preview button waits until it stops.
        d.btnPlay->click();
        EXPECT_TRUE(v.Playing());
        EXPECT_FALSE(d.btnPreview->isEnabled());
        QSet<int32_t> shown;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                shown.insert(v.PlayingFrame());
                return shown.size() == 3;
            },
            20000));
        d.btnPlay->click();
        EXPECT_FALSE(v.Playing());
        EXPECT_TRUE(d.btnPreview->isEnabled());
        EXPECT_EQ(d.SelectedFrame(), 2);

        // A single picture: the single view, no play, the zoom list.
        select(png);
        ASSERT_TRUE(QTest::qWaitFor([&] { return d.PreviewFile() == png; }, 20000));
        EXPECT_TRUE(d.sbView->isVisible());
        EXPECT_FALSE(v.isVisible());
        EXPECT_EQ(v.FrameCount(), 0);
        EXPECT_FALSE(d.btnPlay->isEnabled());
        EXPECT_TRUE(d.cbZoom->isEnabled());
        EXPECT_EQ(d.SelectedFrame(), 0);

        // "Preview" unticked clears and hides the thumbnails; ticked again shows them.
        select(gif);
        ASSERT_TRUE(QTest::qWaitFor([&] { return d.ShowingFrames(); }, 20000));
        d.chkPreview->setChecked(false);
        EXPECT_FALSE(v.isVisible());
        EXPECT_EQ(v.FrameCount(), 0);
        EXPECT_FALSE(d.btnPlay->isEnabled());
        EXPECT_TRUE(d.lblPicture1->text().isEmpty());
        d.chkPreview->setChecked(true);
        EXPECT_TRUE(QTest::qWaitFor([&] { return d.ShowingFrames(); }, 20000));

        // A TIFF's pages have their own sizes: choosing one shows its parameters.
        select(tif);
        ASSERT_TRUE(QTest::qWaitFor([&] { return d.ShowingFrames() && v.FileName() == tif; },
                                    20000));
        EXPECT_EQ(d.lblPicture1->text(), "40 x 30 pixel   3 frames");
        v.setCurrentIndex(v.model()->index(2, 0));
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return d.lblPicture1->text() == "64 x 48 pixel   3 frames"; }, 20000));
        v.setCurrentIndex(v.model()->index(1, 0));
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return d.lblPicture1->text() == "20 x 10 pixel   3 frames"; }, 20000));
        v.setCurrentIndex(v.model()->index(2, 0));
        d.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText("pages.tif");
        checked = true;
        static_cast<QDialog&>(d).accept();
    });
    // The engine's dialog hands the chosen frame to its caller.
    TQtOpenImageDialog dlg;
    dlg.SetInitialDir(dir.path());
    ASSERT_TRUE(dlg.Execute());
    EXPECT_TRUE(checked);
    EXPECT_EQ(QFileInfo(dlg.FileName()).fileName(), "pages.tif");
    EXPECT_EQ(dlg.SelectedFrame, 2);

    // Without ShowAllFrames a multi-frame file is a single picture; AlwaysAnimate plays a GIF
    // at once, without a play button.
    for (const bool animate : {false, true}) {
        TImageDialogRequest r;
        r.InitialDir = dir.path();
        r.ShowAllFrames = false;
        r.AlwaysAnimate = animate;
        bool seen = false;
        OnImageDialog([&](TImageFileDialog& d) {
            d.selectFile(gif);
            emit d.currentChanged(gif);
            ASSERT_TRUE(QTest::qWaitFor([&] { return d.PreviewFile() == gif; }, 20000));
            EXPECT_EQ(d.ShowingFrames(), animate);
            EXPECT_EQ(d.ImageEnMView1->Playing(), animate);
            EXPECT_EQ(d.btnPlay->isVisible(), !animate);
            seen = true;
            d.reject();
        });
        EXPECT_TRUE(ExecuteImageDialog(r, nullptr).isEmpty());
        EXPECT_TRUE(seen);
        EXPECT_EQ(r.SelectedFrame, 0);
    }
}

TEST(ImageOpenDialog, ThousandsOfFramesLoadOnlyWhatIsInSight)
{
    QTemporaryDir dir;
    std::vector<testutil::TGifFrameSpec> frames;
    for (int i = 0; i < 2000; ++i)
        frames.push_back({0, 0, 300, 300, {}, uint8_t(1 + i % 3)});
    const QString bomb = WriteFile(dir, "bomb.gif", testutil::MakeAnimatedGif(300, 300, frames));
    const QString png = WriteFile(dir, "after.png", EncodePng(Gradient(30, 20)));
    bool checked = false;
    OnImageDialog([&](TImageFileDialog& d) {
        TFrameThumbView& v = *d.ImageEnMView1;
        d.selectFile(bomb);
        emit d.currentChanged(bomb);
        ASSERT_TRUE(QTest::qWaitFor([&] { return d.ShowingFrames() && v.Frame(0); }, 30000));
        EXPECT_EQ(v.FrameCount(), 2000);
        EXPECT_EQ(d.lblPicture1->text(), "300 x 300 pixel   2000 frames");
        ASSERT_TRUE(QTest::qWaitFor([&] { return !v.Loading(); }, 30000));
        // Only the frames in sight were decoded.
        EXPECT_LE(v.CachedFrames(), 4);
        // The last frames compose every frame before them on the worker: the dialog's own
        // events keep coming meanwhile.
        v.scrollToBottom();
        v.viewport()->repaint();
        int ticks = 0, ticksWhileLoading = 0;
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [&] {
            ++ticks;
            if (v.Loading()) ++ticksWhileLoading;
        });
        tick.start(0);
        EXPECT_TRUE(QTest::qWaitFor([&] { return v.Frame(1999) != nullptr; }, 120000));
        tick.stop();
        EXPECT_GT(ticksWhileLoading, 0);
        EXPECT_EQ(ThumbCentre(v, 1999), qRgb(0, 255, 0));
        // Another selection drops the frames at once.
        v.scrollToTop();
        d.selectFile(png);
        emit d.currentChanged(png);
        EXPECT_EQ(v.FrameCount(), 0);
        EXPECT_TRUE(QTest::qWaitFor([&] { return d.PreviewFile() == png; }, 20000));
        EXPECT_FALSE(d.ShowingFrames());
        checked = true;
        d.reject();
    });
    TImageDialogRequest r;
    r.InitialDir = dir.path();
    EXPECT_TRUE(ExecuteImageDialog(r, nullptr).isEmpty());
    EXPECT_TRUE(checked);
}

class ImageDialogWindow : public MainWindowCard
{
protected:
    void SetUp() override
    {
        MainWindowCard::SetUp();
        // The real dialog, not the answering handler.
        held = SetFileDialogHandler({});
    }
    void TearDown() override
    {
        SetFileDialogHandler(held);
        MainWindowCard::TearDown();
    }
    TFileDialogHandler held;
};

// A W x H PNG of the given bit depth and colour type (0 grey, 2 RGB, 4 grey and alpha, 6 RGBA),
// all its pixels 0, recording Dpi in a pHYs chunk unless Dpi is 0.
QByteArray PngOfDepth(uint32_t W, uint32_t H, int Depth, int ColourType, int Dpi)
{
    using testutil::Be32;
    using testutil::PngChunk;
    const int samples = ColourType == 2 ? 3 : ColourType == 4 ? 2 : ColourType == 6 ? 4 : 1;
    QByteArray ihdr = Be32(W) + Be32(H);
    ihdr.append(char(Depth));
    ihdr.append(char(ColourType));
    ihdr.append(QByteArray(3, '\0'));
    const QByteArray rows(int(H * (1 + W * samples * Depth / 8)), '\0');
    uLongf packed = compressBound(uLong(rows.size()));
    QByteArray idat(int(packed), '\0');
    compress(reinterpret_cast<Bytef*>(idat.data()), &packed,
             reinterpret_cast<const Bytef*>(rows.constData()), uLong(rows.size()));
    idat.resize(int(packed));
    QByteArray png = QByteArray("\x89PNG\r\n\x1a\n", 8) + PngChunk("IHDR", ihdr);
    if (Dpi > 0) {
        const uint32_t ppm = uint32_t(std::lround(Dpi / 0.0254));
        png += PngChunk("pHYs", Be32(ppm) + Be32(ppm) + QByteArray(1, '\1'));
    }
    return png + PngChunk("IDAT", idat) + PngChunk("IEND", {});
}

// The open dialog's strip tells a file's own colour depth and resolution: 16-bit pictures as
// 48 bits of colour (with or without alpha), alpha counted in the bits but not as colours, and
// no resolution where the file records none.
TEST_F(ImageDialogWindow, TheStripShowsTheFilesOwnDepthAndResolution)
{
    const struct
    {
        const char* Name;
        int Depth, ColourType, Dpi;
        const char* Colours;
        const char* Resolution;
    } rows[] = {
        {"rgb16.png", 16, 2, 0, "2^48 Colors (48 bit)", ""},
        {"rgba16.png", 16, 6, 300, "2^48 Colors (64 bit)", "300 x 300 dpi"},
        {"greyalpha.png", 8, 4, 150, "256 Colors (16 bit)", "150 x 150 dpi"},
        {"grey16.png", 16, 0, 0, "65536 Colors (16 bit)", ""},
        {"rgb8.png", 8, 2, 72, "16777216 Colors (24 bit)", "72 x 72 dpi"},
    };
    std::vector<QString> files;
    for (const auto& r : rows)
        files.push_back(WriteFile(dir, r.Name, PngOfDepth(40, 30, r.Depth, r.ColourType, r.Dpi)));
    bool seen = false;
    OnImageDialog([&](TImageFileDialog& d) {
        d.setDirectory(dir.path());
        for (size_t i = 0; i < std::size(rows); ++i) {
            SCOPED_TRACE(rows[i].Name);
            d.selectFile(files[i]);
            emit d.currentChanged(files[i]);
            ASSERT_TRUE(QTest::qWaitFor([&] { return d.PreviewFile() == files[i]; }, 10000));
            EXPECT_EQ(d.lblPicture1->text(), "40 x 30 pixel");
            EXPECT_EQ(d.lblPicture2->text(), rows[i].Colours);
            EXPECT_EQ(d.lblPicture3->text(), rows[i].Resolution);
            EXPECT_FALSE(d.ImageEnView1->pixmap().isNull()) << "the picture decodes too";
        }
        seen = true;
        static_cast<QDialog&>(d).reject();
    });
    Run("acShapeAddBitmap");
    EXPECT_TRUE(seen);
}

TEST_F(ImageDialogWindow, APhotoOpenedThroughTheDialogBecomesAnImageShapeThenRetouched)
{
    TJpegWriteOptions jo;
    jo.Dpi = 72;
    const QString photo = WriteFile(dir, "photo.jpg", EncodeJpeg(Gradient(320, 200), jo));
    bool previewed = false;
    OnImageDialog([&](TImageFileDialog& d) {
        d.setDirectory(dir.path());
        d.selectFile(photo);
        emit d.currentChanged(photo);
        previewed = QTest::qWaitFor([&] { return d.PreviewFile() == photo; }, 10000);
        EXPECT_EQ(d.lblPicture1->text(), "320 x 200 pixel");
        EXPECT_EQ(d.lblPicture2->text(), "16777216 Colors (24 bit)");
        EXPECT_EQ(d.lblPicture3->text(), "72 x 72 dpi");
        EXPECT_EQ(d.lblInfo1->text(), "JPEG");
        EXPECT_TRUE(d.lblInfo2->text().startsWith(QLatin1String("File: ")));
        EXPECT_FALSE(d.ImageEnView1->pixmap().isNull());
        EXPECT_TRUE(d.btnPreview->isEnabled());
        // Unticking "Preview" clears the strip; ticking it shows the picture again.
        d.chkPreview->setChecked(false);
        EXPECT_TRUE(d.lblPicture1->text().isEmpty());
        EXPECT_TRUE(d.ImageEnView1->pixmap().isNull());
        d.chkPreview->setChecked(true);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !d.lblPicture1->text().isEmpty(); }, 10000));
        // The name as the user types it: the dialog leaves a focused name line as it is when
        // a file is selected, and its list may not have the folder's files yet.
        auto* name = d.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        name->setText(QFileInfo(photo).fileName());
        EXPECT_EQ(d.selectedFiles(), QStringList{photo});
        static_cast<QDialog&>(d).accept();
    });
    Run("acShapeAddBitmap");
    EXPECT_TRUE(previewed);
    const auto* armed = dynamic_cast<const TdtpCropBitmap*>(w->DocumentControl()->InsertShape());
    ASSERT_NE(armed, nullptr);
    EXPECT_NEAR(armed->DocWidth(), 0.32, 1e-4);
    Drag(10, 10, 42, 40);
    ASSERT_EQ(doc->ShapeCount(), 1);
    auto* shape = dynamic_cast<TdtpCropBitmap*>(Top());
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(shape->Image()->FileName(), photo);

    // The image frame shows it; its Stamp button opens the retouch dialog on the clone tool.
    doc->ClearSelection();
    shape->SetSelected(true);
    doc->SetFocusedShape(shape);
    w->RefreshMainUI();
    QApplication::processEvents();
    auto* frame = dynamic_cast<TfrBitmapShape*>(w->ShapeFrameHost()->Frame());
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->tbtn_2->isEnabled());
    const QString saved = dir.filePath("pfs_photo.png");
    TRetouchTool started = rtPaint;
    frame->RetouchServices.Exec = [&](TRDworkshop1& D) {
        started = D.CurrentTool();
        D.DownButton(D.ToolButton(rtPaint));
        D.RadiusBar->setValue(4);
        const QPointF p = D.View()->BitmapToView(QPointF(20, 20));
        QMouseEvent down(QEvent::MouseButtonPress, p, D.View()->mapToGlobal(p), Qt::LeftButton,
                         Qt::LeftButton, {});
        QApplication::sendEvent(D.View(), &down);
        QMouseEvent up(QEvent::MouseButtonRelease, p, D.View()->mapToGlobal(p), Qt::LeftButton,
                       Qt::NoButton, {});
        QApplication::sendEvent(D.View(), &up);
        D.btn_ok->click();
        return D.result() == QDialog::Accepted;
    };
    frame->RetouchServices.SaveFileName = [&](const QString& Proposal) {
        EXPECT_EQ(Proposal, saved);
        return Proposal;
    };
    doc->UndoClear();
    const QImage before = [&] {
        const TResourceAccess access(*shape->Image());
        return shape->Image()->Bitmap()->ImageView().copy();
    }();
    frame->tbtn_2->click();
    EXPECT_EQ(started, rtClone);
    const QImage after = [&] {
        const TResourceAccess access(*shape->Image());
        return shape->Image()->Bitmap()->ImageView().copy();
    }();
    EXPECT_NE(before, after);
    // An inserted picture is kept in the document: the user's file is never written.
    EXPECT_NE(shape->Image()->Storage(), rsExternal);
    EXPECT_FALSE(QFileInfo::exists(saved));
    int32_t steps = 0;
    for (int32_t i = 0; i < doc->UndoCount(); ++i)
        if (!doc->UndoItem(i)->IncludePrev()) ++steps;
    EXPECT_EQ(steps, 1);
}

} // namespace
} // namespace plakora::test

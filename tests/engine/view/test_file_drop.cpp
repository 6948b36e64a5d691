// Image files dropped on the page: the application's drop by role (first photo covering the
// page or at its natural size, later photos at a quarter size, frames replaced, backgrounds
// below everything, cliparts at their natural size), replacing pictures, files that cannot be
// read, drops on handles, the decode cap, and the plain drop of snap images.
#include "engine/model/dtpDocument.h"
#include "engine/model/dtpEngine.h"
#include "engine/model/dtpError.h"
#include "engine/model/dtpPage.h"
#include "engine/shapes/dtpCropBitmap.h"
#include "engine/shapes/dtpShapeKinds.h"
#include "engine/view/dtpDocumentControl.h"
#include "platform/imageio/ImageIO.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>

using namespace plakora;

namespace {

struct Drop : ::testing::Test
{
    void SetUp() override
    {
        InitializeEngine();
        RegisterShapeKindClasses();
        doc.CurrentPage()->SetDocSize(90, 50);
        view = std::make_unique<TdtpDocumentControl>(&doc);
        view->resize(800, 600);
        view->show();
        QApplication::processEvents();
        big = Png("big.png", 1500, 900, 0xFF336699u);
        small = Png("small.png", 100, 50, 0xFF996633u);
        bad = dir.filePath(QStringLiteral("bad.jpg"));
        QFile f(bad);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("\xFF\xD8 not really a JPEG");
    }
    QString Png(const char* name, int w, int h, TColor32 c)
    {
        TBitmap32 b;
        b.SetSize(w, h, c);
        const QString path = dir.filePath(QString::fromLatin1(name));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(EncodePng(b));
        return path;
    }
    // The screen point of a point in the page's own coordinates.
    QPoint At(float x, float y) const
    {
        const TFloatPoint s = Page()->ShapeToScreen({x, y});
        return view->viewport()->mapToGlobal(QPoint(int(std::lround(s.X)), int(std::lround(s.Y))));
    }
    void DropPF(const QString& file, QPoint at, const QString& names, bool replace = false)
    {
        view->AcceptFileDropPF(file, at, names, replace, 2);
        view->repaint();
        QApplication::processEvents();
    }
    TdtpPage* Page() const { return doc.CurrentPage(); }
    TdtpCropBitmap* Crop(int i) const { return dynamic_cast<TdtpCropBitmap*>(Page()->GetShape(i)); }
    int Named(const char* n) const
    {
        int c = 0;
        for (int i = 0; i < Page()->ShapeCount(); ++i)
            c += Page()->GetShape(i)->OwnName() == QLatin1String(n);
        return c;
    }

    QTemporaryDir dir;
    TdtpDocument doc;
    std::unique_ptr<TdtpDocumentControl> view;
    QString big, small, bad;
};

void ExpectRect(const TdtpShape* s, float l, float t, float w, float h, const char* what)
{
    ASSERT_NE(s, nullptr) << what;
    EXPECT_NEAR(s->DocLeft(), l, 0.01) << what;
    EXPECT_NEAR(s->DocTop(), t, 0.01) << what;
    EXPECT_NEAR(s->DocWidth(), w, 0.01) << what;
    EXPECT_NEAR(s->DocHeight(), h, 0.01) << what;
}

} // namespace

TEST_F(Drop, PhotosFramesBackgroundsAndCliparts)
{
    const int base = Page()->ShapeCount();
    // The first photo, larger than the page at 150 dpi, covers the page.
    DropPF(big, At(30, 20), QStringLiteral("Photo"));
    ASSERT_EQ(Page()->ShapeCount(), base + 1);
    TdtpCropBitmap* first = Crop(base);
    ExpectRect(first, 0, 0, 90.1f, 50.1f, "first photo");
    EXPECT_EQ(first->Tag(), ShapeTags::DroppedImage);
    EXPECT_EQ(first->OwnName(), QStringLiteral("Photo"));
    EXPECT_EQ(first->CropRect(), first->GetDefaultCropRect());
    EXPECT_TRUE(first->MustCache());
    EXPECT_FALSE(first->AdaptAspectToImage());

    // The second photo, dropped left of the page: a quarter of its natural size at W/8, H/8.
    DropPF(big, At(-10, 5), QStringLiteral("Photo"));
    ASSERT_EQ(Page()->ShapeCount(), base + 2);
    TdtpCropBitmap* second = Crop(base + 1);
    EXPECT_TRUE(second->AdaptAspectToImage());
    ExpectRect(second, 90.0f / 8, 50.0f / 8, 1500 / 300.0f * 25.4f / 4, 900 / 300.0f * 25.4f / 4,
               "second photo");

    // A frame twice: one frame, on top, locked.
    DropPF(small, At(40, 40), QStringLiteral("Frame"));
    DropPF(big, At(40, 40), QStringLiteral("Frame"));
    EXPECT_EQ(Named("Frame"), 1);
    TdtpShape* top = Page()->GetShape(Page()->ShapeCount() - 1);
    EXPECT_EQ(top->OwnName(), QStringLiteral("Frame"));
    ExpectRect(top, 0, 0, 90.1f, 50.1f, "frame");
    EXPECT_FALSE(top->AllowMove());
    EXPECT_TRUE(top->AllowSelect());

    // A later photo goes below the frame.
    DropPF(small, At(10, 10), QStringLiteral("Photo"));
    EXPECT_EQ(Page()->GetShape(Page()->ShapeCount() - 2)->OwnName(), QStringLiteral("Photo"));
    EXPECT_EQ(Page()->GetShape(Page()->ShapeCount() - 1)->OwnName(), QStringLiteral("Frame"));

    // A clipart goes above the frame at its natural size.
    DropPF(small, At(10, 10), QStringLiteral("Clipart"));
    TdtpShape* clip = Page()->GetShape(Page()->ShapeCount() - 1);
    EXPECT_EQ(clip->OwnName(), QStringLiteral("Clipart"));
    EXPECT_NEAR(clip->DocWidth(), 100 / 300.0f * 25.4f, 0.01);

    // A background goes below everything; a second one too (no replacement asked).
    DropPF(small, At(10, 10), QStringLiteral("BackGr"));
    DropPF(small, At(10, 10), QStringLiteral("BackGr"));
    EXPECT_EQ(Page()->GetShape(0)->OwnName(), QStringLiteral("BackGr"));
    EXPECT_EQ(Page()->GetShape(1)->OwnName(), QStringLiteral("BackGr"));
}

TEST_F(Drop, FirstSmallPictureKeepsItsNaturalSize)
{
    DropPF(small, At(30, 20), QStringLiteral("Photo"));
    ExpectRect(Crop(Page()->ShapeCount() - 1), 0, 0, 100 / 300.0f * 25.4f, 50 / 300.0f * 25.4f,
               "small photo");
}

TEST_F(Drop, UnreadableAndMissingFilesLeaveNothing)
{
    const int base = Page()->ShapeCount();
    DropPF(bad, At(30, 20), QStringLiteral("Photo"));
    DropPF(dir.filePath(QStringLiteral("gone.png")), At(30, 20), QStringLiteral("Photo"));
    EXPECT_EQ(Page()->ShapeCount(), base);
    EXPECT_THROW(view->AcceptFileDrop(dir.filePath(QStringLiteral("gone.png")), At(30, 20)),
                 EDtpError);
    EXPECT_EQ(Page()->ShapeCount(), base);
}

TEST_F(Drop, ReplacementKeepsTheRectangleAndSurvivesBadFiles)
{
    DropPF(big, At(30, 20), QStringLiteral("Photo"));
    TdtpCropBitmap* photo = Crop(Page()->ShapeCount() - 1);
    photo->SetDocRect({10, 10, 50, 40});
    view->repaint();
    QApplication::processEvents();
    const int count = Page()->ShapeCount();
    // An unreadable file keeps the picture.
    DropPF(bad, At(30, 25), QStringLiteral("Photo"), true);
    EXPECT_EQ(Page()->ShapeCount(), count);
    int32_t w = 0, h = 0;
    ASSERT_TRUE(photo->PictureSize(w, h));
    EXPECT_EQ(w, 1500); // the old picture, every pixel of its file
    // A good one replaces it, the rectangle stays and the crop is the default one.
    DropPF(small, At(30, 25), QStringLiteral("Photo"), true);
    EXPECT_EQ(Page()->ShapeCount(), count);
    ASSERT_TRUE(photo->PictureSize(w, h));
    EXPECT_EQ(w, 100);
    ExpectRect(photo, 10, 10, 40, 30, "replaced photo");
    EXPECT_EQ(photo->CropRect(), photo->GetDefaultCropRect());

    // A background asked for on another crop image: the background gets the picture.
    DropPF(big, At(30, 20), QStringLiteral("BackGr"));
    TdtpCropBitmap* back = Crop(0);
    ASSERT_EQ(back->OwnName(), QStringLiteral("BackGr"));
    const TFloatRect kept = back->DocRect();
    const int before = Page()->ShapeCount();
    DropPF(small, At(30, 25), QStringLiteral("BackGr"), true);
    EXPECT_EQ(Page()->ShapeCount(), before);
    ASSERT_TRUE(back->PictureSize(w, h));
    EXPECT_EQ(w, 100);
    EXPECT_EQ(back->DocRect().Right, kept.Right);
}

TEST_F(Drop, DropOnAHandleCountsAsEmptySpace)
{
    DropPF(big, At(30, 20), QStringLiteral("Photo"));
    TdtpCropBitmap* photo = Crop(Page()->ShapeCount() - 1);
    photo->SetDocRect({20, 10, 60, 40});
    doc.ClearSelection();
    photo->SetSelected(true);
    view->repaint();
    QApplication::processEvents();
    const int count = Page()->ShapeCount();
    DropPF(small, At(20, 10), QStringLiteral("Photo"), true); // its top-left handle
    EXPECT_EQ(Page()->ShapeCount(), count + 1);
    int32_t w = 0, h = 0;
    ASSERT_TRUE(photo->PictureSize(w, h));
    EXPECT_EQ(w, 1500); // the old picture
}

// What the user dropped is what the card keeps: the file's own bytes (no second JPEG generation,
// no growth) and every pixel of it, so a crop of a small part later prints at the detail the
// file has. Only what is drawn is reduced, each time to the size it is drawn at.
TEST_F(Drop, DroppedPhotoKeepsItsFileAndEveryPixel)
{
    // A wide photo whose left corner holds a checkerboard of squares two pixels wide.
    TBitmap32 b;
    b.SetSize(3000, 1700, 0xFF808080u);
    for (int32_t y = 0; y < 200; ++y)
        for (int32_t x = 0; x < 200; ++x)
            b.SetPixel(x, y, (x / 2 + y / 2) % 2 ? 0xFF000000u : 0xFFFFFFFFu);
    const QString path = dir.filePath(QStringLiteral("photo.jpg"));
    TJpegWriteOptions o;
    o.Quality = 98;
    o.NoSubsampling = true;
    const QByteArray bytes = EncodeJpeg(b, o);
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    const QString wide = Png("wide.png", 6000, 90, 0xFF00FF00u);
    const struct
    {
        QString File;
        int32_t W, H;
    } files[] = {{path, 3000, 1700}, {wide, 6000, 90}};
    for (const auto& c : files) {
        SCOPED_TRACE(c.File.toStdString());
        DropPF(c.File, At(30, 20), QStringLiteral("Photo"));
        TdtpCropBitmap* photo = Crop(Page()->ShapeCount() - 1);
        int32_t w = 0, h = 0;
        ASSERT_TRUE(photo->PictureSize(w, h));
        EXPECT_EQ(w, c.W);
        EXPECT_EQ(h, c.H);
        QFile f(c.File);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_TRUE(photo->Image()->Bytes() == f.readAll()) << "the file's bytes, unchanged";
    }

    // The checkerboard's corner cropped over the whole card and printed at 600 dpi: its single
    // squares are many device pixels wide, black and white (a picture reduced to the page would
    // have averaged them to grey).
    TdtpCropBitmap* photo = nullptr;
    for (int32_t i = 0; i < Page()->ShapeCount(); ++i) {
        auto* c = Crop(i);
        int32_t w = 0, h = 0;
        if (c && c->PictureSize(w, h) && w == 3000) photo = c;
    }
    ASSERT_NE(photo, nullptr);
    photo->SetDocBounds(0, 0, 90, 50);
    photo->SetCropRect(TRect{0, 0, 180, 100});
    TDeviceContext ctx;
    ctx.DeviceType = dtPrinter;
    ctx.ActualDpm = ctx.CacheDpm = 600 / 25.4f;
    ctx.Quality = dtpsfLanczos;
    TBitmap32 out(2126, 1181);
    out.Clear(0xFF808080u);
    photo->PaintShapeTo(out, TFloatRect{0, 0, 90, 50}, ctx, false);
    int dark = 0, light = 0, samples = 0;
    for (int32_t y = 100; y < 1100; y += 7)
        for (int32_t x = 100; x < 2000; x += 7) {
            const int v = int(out.Pixel(x, y) & 0xFF);
            dark += v < 48;
            light += v > 207;
            ++samples;
        }
    EXPECT_GT(dark, samples / 6);
    EXPECT_GT(light, samples / 6);
}

TEST_F(Drop, PlainDropMakesASnapImageAtThePoint)
{
    const int base = Page()->ShapeCount();
    view->AcceptFileDrop(small, At(30, 20));
    ASSERT_EQ(Page()->ShapeCount(), base + 1);
    auto* snap = dynamic_cast<TdtpSnapBitmap*>(Page()->GetShape(base));
    ASSERT_NE(snap, nullptr);
    EXPECT_NEAR(snap->DocLeft(), 30, 0.5);
    EXPECT_NEAR(snap->DocTop(), 20, 0.5);
    EXPECT_NEAR(snap->DocWidth() * snap->DocHeight(), 9600, 1);
    EXPECT_NEAR(snap->DocWidth() / snap->DocHeight(), 2, 0.01);
}

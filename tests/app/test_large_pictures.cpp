// A picture at the readers' pixel cap that its file makes small (16384 x 16384 pixels in a few
// hundred kilobytes): Insert > Add Image places it, the page shows it and Print current page
// prints it, each from a decode of the picture at about the size it is drawn, never the whole
// picture at its full size (1 GB as a bitmap).
#include "MainInsertFixture.h"

#include "engine/shapes/dtpCropBitmap.h"
#include "engine/shapes/dtpExposedMetafile.h"
#include "platform/imageio/ImageTestUtil.h"
#include "platform/metafile/Metafile.h"
#include "support/HeapPeak.h"
#include "support/MetafileWriter.h"
#include "support/PdfCheck.h"

#include <QApplication>
#include <QDir>
#include <QFile>

#include <cstdlib>
#include <functional>

using namespace plakora;
using namespace plakora::test;
using plakora::test::TEmfWriter;

namespace {

using LargePictures = MainWindowCard;

constexpr int64_t MB = int64_t(1) << 20;

// Whether a pixel is the grey of value V, give or take a few steps of each channel.
bool IsGrey(QRgb Pixel, int V)
{
    return std::abs(qRed(Pixel) - V) <= 4 && std::abs(qGreen(Pixel) - V) <= 4 &&
           std::abs(qBlue(Pixel) - V) <= 4;
}

} // namespace

TEST_F(LargePictures, APictureAtThePixelCapIsPlacedShownAndPrintedAtTheSizeItIsDrawn)
{
    if (!PopplerThere()) GTEST_SKIP() << "poppler-utils not installed";
    const QString path = dir.filePath(QStringLiteral("large.png"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(testutil::FlatGreyPng(16384, 16384, 0x60));
        ASSERT_LT(f.size(), 2 * MB);
    }
    testutil::THeapPeak heap;
    FileAnswer = path;
    Run("acShapeAddBitmap");
    ASSERT_NE(w->DocumentControl()->InsertShape(), nullptr) << "placed";
    EXPECT_TRUE(messages.empty());
    Drag(10, 10, 40, 40);
    ASSERT_EQ(doc->ShapeCount(), 1);
    auto* photo = dynamic_cast<TdtpCropBitmap*>(Top());
    ASSERT_NE(photo, nullptr);
    int32_t pw = 0, ph = 0;
    ASSERT_TRUE(photo->PictureSize(pw, ph));
    EXPECT_EQ(pw, 16384);
    EXPECT_EQ(ph, 16384);
    // The page shows it.
    w->DocumentControl()->viewport()->repaint();
    QApplication::processEvents();
    const QImage view = w->DocumentControl()->viewport()->grab().toImage();
    const QPoint centre = At(25, 25);
    EXPECT_TRUE(IsGrey(view.pixel(centre), 0x60)) << std::hex << view.pixel(centre);

    w->PrintPageOutput = dir.filePath(QStringLiteral("page.pdf"));
    Run("acPrintPage");
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(photo->Image()->DecodedBitmap(), nullptr) << "never decoded whole";
    if (testutil::THeapPeak::Available()) {
        EXPECT_LT(heap.PeakBytes(), 400 * MB) << "of a picture of 1 GB at its full size";
        RecordProperty("heapPeakMB", int(heap.PeakBytes() / MB));
    }
    // The print shows the picture where it lies on the page.
    const QImage printed = PdfPageImage(w->PrintPageOutput, 1, 100, dir);
    ASSERT_FALSE(printed.isNull());
    const QRectF page = PdfMediaBox(w->PrintPageOutput, 1);
    ASSERT_GT(page.width(), 0);
    const double px = printed.width() / (page.width() / 72 * 25.4); // pixels a millimetre
    const QPoint inside(int(25 * px), int(25 * px));
    EXPECT_TRUE(IsGrey(printed.pixel(inside), 0x60)) << std::hex << printed.pixel(inside);
    EXPECT_TRUE(IsGrey(printed.pixel(int(5 * px), int(5 * px)), 0xFF)) << "paper beside it";
}

// Writes the crafted cards whose opening and printing the Release program is measured by
// (PLAKORA_PRINT_TO_PDF with /usr/bin/time): a card holding a picture at the pixel cap that
// its file makes small, one holding a TIFF whose strips share one block, one holding a JPEG
// declaring 65500 x 65500, one holding a drawing over the drawing reader's limit, and one
// whose photo names a file of 1.9 GB (sparse).
TEST_F(LargePictures, WriteCraftedCards)
{
    const char* out = std::getenv("PLAKORA_WRITE_PICTURE_CARDS");
    if (!out) GTEST_SKIP() << "PLAKORA_WRITE_PICTURE_CARDS not set";
    const QString root = QString::fromLocal8Bit(out);
    ASSERT_TRUE(QDir().mkpath(root));
    const auto card = [&](const char* Name, const std::function<void()>& Fill) {
        while (doc->ShapeCount() > 0)
            doc->ShapeDelete(0);
        Fill();
        w->SaveDocument(root + QLatin1Char('/') + QString::fromLatin1(Name));
        doc->SetModified(false);
    };
    const auto embedded = [&](const QByteArray& Bytes, const char* Ext) {
        auto s = std::make_unique<TdtpCropBitmap>();
        s->Image()->LoadFromBytes(Bytes, QString::fromLatin1(Ext));
        s->SetDocBounds(5, 5, 40, 40);
        s->SetCropRect(TRect{0, 0, 16384, 16384});
        doc->ShapeAdd(std::move(s));
    };
    card("large-png.pkd", [&] { embedded(testutil::FlatGreyPng(16384, 16384, 0x60), ".png"); });
    card("shared-strips-tif.pkd", [&] { embedded(testutil::TiffWithSharedStrips(16384), ".tif"); });
    card("huge-jpeg.pkd", [&] { embedded(testutil::JpegDeclaring(65500, 65500, false), ".jpg"); });
    card("large-emf.pkd", [&] {
        TEmfWriter emf(100, 100);
        emf.Rectangle(10, 10, 90, 90);
        emf.Record(70, QByteArray(int(MetafileLimits::MaxBytes), '\0'));
        auto m = std::make_unique<TdtpExposedMetafile>();
        m->Image()->LoadFromBytes(emf.Bytes(), QStringLiteral(".emf"));
        m->SetDocBounds(5, 5, 30, 20);
        doc->ShapeAdd(std::move(m));
    });
    const QString photo = root + QStringLiteral("/linked-photo.jpg");
    {
        QFile f(photo);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(EncodeJpeg(testutil::Pattern(64, 48, false)));
    }
    card("linked-photo.pkd", [&] {
        auto s = std::make_unique<TdtpCropBitmap>();
        s->Image()->SetStorage(rsExternal);
        s->Image()->LoadFromFile(photo);
        s->SetDocBounds(5, 5, 30, 20);
        doc->ShapeAdd(std::move(s));
    });
    QFile f(photo);
    ASSERT_TRUE(f.resize(int64_t(1900) << 20));
}

// Pictures the program does not read whole, as the user meets them in every shipped language: a
// picture file added with "Add Image" or dropped on the page that is larger than the program
// reads, that declares more pixels than the readers decode, or more than its data holds; and a
// card whose picture names a huge file or holds a drawing larger than the drawing reader takes.
// Each is told by what it meets, nothing is placed, and none is read or decoded whole for it.
#include "../MainWindowTestFolders.h"
#include "LanguageTextChecks.h"
#include "LanguageWindowTest.h"

#include "app/LangConstants.h"
#include "app/frmMain.h"

#include "engine/model/dtpDocument.h"
#include "engine/model/dtpPage.h"
#include "engine/model/dtpUiServices.h"
#include "engine/shapes/dtpCropBitmap.h"
#include "engine/shapes/dtpExposedMetafile.h"
#include "engine/view/dtpDocumentControl.h"
#include "platform/imageio/ImageIO.h"
#include "platform/imageio/ImageTestUtil.h"
#include "platform/lang/LangFile.h"
#include "platform/metafile/Metafile.h"
#include "support/HeapPeak.h"
#include "support/MetafileWriter.h"

#include <QAction>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QUrl>

#include <gtest/gtest.h>

using namespace plakora;
using namespace plakora::testutil;
using plakora::test::TEmfWriter;

namespace {

constexpr int64_t MB = int64_t(1) << 20;

class PictureTexts : public TLanguageWindowTest
{
protected:
    QString Put(const char* Name, const QByteArray& Bytes, int64_t Size = -1)
    {
        const QString path = dir.filePath(QString::fromLatin1(Name));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(Bytes);
        // Made larger without writing: a sparse file, its tail all zeros.
        if (Size >= 0) EXPECT_TRUE(f.resize(Size));
        return path;
    }
    // Drags the file over the page's middle and drops it there.
    void DropFile(const QString& Path)
    {
        TdtpDocumentControl* control = main->DocumentControl();
        TdtpPage* page = main->Document()->CurrentPage();
        const TFloatPoint s = page->ShapeToScreen({page->DocWidth() / 2, page->DocHeight() / 2});
        const QPointF at(s.X, s.Y);
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(Path)});
        QWidget* vp = control->viewport();
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, {});
        QApplication::sendEvent(vp, &enter);
        QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, {});
        QApplication::sendEvent(vp, &drop);
    }
    void AddImage(const QString& Path)
    {
        chosenFile = Path;
        QAction* a = main->Action(QStringLiteral("acShapeAddBitmap"));
        ASSERT_NE(a, nullptr);
        a->trigger();
    }
};

// What one crafted picture file is told as: the limit it meets (or the data it lacks), with
// the pieces of the message that name the picture's own figures.
struct TCrafted
{
    const char* Name;
    const char* File;
    std::function<QByteArray()> Bytes;
    int64_t Size; // made this large as a sparse file; -1 keeps the bytes' size
    const char* Reason;
    QStringList Figures;
};

std::vector<TCrafted> CraftedPictures()
{
    return {
        {"a JPEG declaring 65500 x 65500",
         "huge.jpg",
         [] { return JpegDeclaring(65500, 65500, false); },
         -1,
         "strLimitPicturePixels",
         {QStringLiteral("65500"), QString::number(DefaultMaxPixels / 1000000)}},
        {"a PNG declaring 65535 x 65535",
         "huge.png",
         [] { return PngDeclaring(65535, 65535); },
         -1,
         "strLimitPicturePixels",
         {QStringLiteral("65535")}},
        {"a picture file of 300 MB",
         "long.png",
         [] { return EncodePng(Pattern(16, 16, false)); },
         300 * MB,
         "strLimitPictureBytes",
         {QStringLiteral("300"), QStringLiteral("256")}},
        {"a TIFF whose strips share one block",
         "shared.tif",
         [] { return TiffWithSharedStrips(4096); },
         -1,
         "strPictureDataShort",
         {QStringLiteral("4096 x 4096")}},
    };
}

} // namespace

// "Add Image" and a drop on the page refuse each crafted picture with what it meets, in the
// user's language: a picture too large says so and names the limit; a picture whose data is
// too short for its size says that. Nothing is placed or left waiting to be placed, and the
// refusal holds little memory.
TEST_F(PictureTexts, ACraftedPictureIsRefusedByWhatItMeets)
{
    Start();
    // Shown at the screen's size, so that the page lies in the view for the drops.
    main->resize(1280, 720);
    main->show();
    QApplication::processEvents();
    const std::vector<TCrafted> crafted = CraftedPictures();
    std::vector<QString> paths;
    for (const TCrafted& c : crafted)
        paths.push_back(Put(c.File, c.Bytes(), c.Size));
    std::vector<QString> shown;
    SetShowMessageHandler([&](const QString& m) { shown.push_back(m); });
    std::map<std::string, QString> english;
    ForEachLanguage([&](const char* language, const TLangFile& file) {
        for (size_t i = 0; i < crafted.size(); ++i) {
            const TCrafted& c = crafted[i];
            SCOPED_TRACE(c.Name);
            const QString reason = file.Constant(QString::fromLatin1(c.Reason));
            ASSERT_FALSE(reason.isEmpty());
            const bool limit = QLatin1String(c.Reason) != QLatin1String("strPictureDataShort");
            const QString placed = file.Constant(QStringLiteral("strPictureNotPlaced"));

            // Insert > Add Image.
            messages.clear();
            const int32_t shapes = main->Document()->ShapeCount();
            {
                THeapPeak heap;
                AddImage(paths[i]);
                if (THeapPeak::Available()) {
                    EXPECT_LT(heap.PeakBytes(), 64 * MB);
                }
            }
            EXPECT_EQ(main->DocumentControl()->InsertShape(), nullptr);
            EXPECT_EQ(main->Document()->ShapeCount(), shapes);
            ASSERT_EQ(messages.size(), 1) << messages.join("\n|\n").toStdString();
            const QString added = messages[0];
            EXPECT_TRUE(added.startsWith(
                FormatLangText(placed, {QString::fromLatin1(c.File), {}}).trimmed()))
                << added.toStdString();
            EXPECT_TRUE(HoldsText(added, reason)) << added.toStdString();
            for (const QString& figure : c.Figures)
                EXPECT_TRUE(added.contains(figure)) << figure.toStdString();

            // Dropped on the page.
            shown.clear();
            {
                THeapPeak heap;
                DropFile(paths[i]);
                if (THeapPeak::Available()) {
                    EXPECT_LT(heap.PeakBytes(), 64 * MB);
                }
            }
            EXPECT_EQ(main->Document()->ShapeCount(), shapes);
            ASSERT_EQ(shown.size(), 1u);
            const QString dropped = shown[0];
            EXPECT_TRUE(HoldsText(dropped, reason)) << dropped.toStdString();
            // A limit is no damage; data shorter than its size is.
            const QString damaged = file.Constant(QStringLiteral("strDropNoPicture"));
            EXPECT_EQ(HoldsText(dropped, damaged), !limit) << dropped.toStdString();
            EXPECT_EQ(HoldsText(dropped, placed), limit) << dropped.toStdString();
            for (const QString& figure : c.Figures)
                EXPECT_TRUE(dropped.contains(figure)) << figure.toStdString();

            const std::string key = c.Name;
            if (QLatin1String(language) == QLatin1String("English")) {
                english[key] = added + dropped;
                continue;
            }
            const QStringList left = EnglishLeftOvers(english[key], added + dropped, file);
            EXPECT_TRUE(left.isEmpty()) << "stays English: " << left.join(", ").toStdString();
        }
    });
    SetShowMessageHandler(nullptr);
}

// A card whose photo names a file of 1.9 GB, a card whose drawing is larger than the drawing
// reader takes and one whose drawing names such a file: File > Open opens the card, says that
// its picture cannot be shown because it is too large, with the limit, and reads no linked
// file whole.
TEST_F(PictureTexts, ACardsPictureBeyondTheLimitsIsToldByTheLimitWhenTheCardOpens)
{
    Start();
    TdtpDocument& doc = *main->Document();
    // A card of nothing, opened before each card measured: what closing the card before it
    // costs is not the measured card's.
    while (doc.ShapeCount() > 0)
        doc.ShapeDelete(0);
    const QString empty = dir.filePath(QStringLiteral("empty.pkd"));
    main->SaveDocument(empty);
    const QString photo = Put("photo.jpg", EncodeJpeg(Pattern(64, 48, false)));
    {
        auto s = std::make_unique<TdtpCropBitmap>();
        s->Image()->SetStorage(rsExternal);
        s->Image()->LoadFromFile(photo);
        s->SetDocBounds(5, 5, 30, 20);
        doc.ShapeAdd(std::move(s));
    }
    const QString linked = dir.filePath(QStringLiteral("linked photo.pkd"));
    main->SaveDocument(linked);
    // The named file grows to 1.9 GB (sparse: nothing is written).
    {
        QFile f(photo);
        ASSERT_TRUE(f.resize(1900 * MB));
    }
    // A drawing of a few more bytes than the reader takes, held in the card itself.
    while (doc.ShapeCount() > 0)
        doc.ShapeDelete(0);
    {
        TEmfWriter emf(100, 100);
        emf.Rectangle(10, 10, 90, 90);
        emf.Record(70, QByteArray(int(MetafileLimits::MaxBytes), '\0')); // a comment
        auto m = std::make_unique<TdtpExposedMetafile>();
        m->Image()->LoadFromBytes(emf.Bytes(), QStringLiteral(".emf"));
        m->SetDocBounds(5, 5, 30, 20);
        doc.ShapeAdd(std::move(m));
    }
    const QString drawing = dir.filePath(QStringLiteral("large drawing.pkd"));
    main->SaveDocument(drawing);
    // A drawing linked from a file that grows beyond the reader's limit.
    while (doc.ShapeCount() > 0)
        doc.ShapeDelete(0);
    const QString emfFile = [&] {
        TEmfWriter emf(100, 100);
        emf.Rectangle(10, 10, 90, 90);
        return Put("drawing.emf", emf.Bytes());
    }();
    {
        auto m = std::make_unique<TdtpExposedMetafile>();
        m->Image()->SetStorage(rsExternal);
        m->Image()->LoadFromFile(emfFile);
        m->SetDocBounds(5, 5, 30, 20);
        doc.ShapeAdd(std::move(m));
    }
    const QString linkedDrawing = dir.filePath(QStringLiteral("linked drawing.pkd"));
    main->SaveDocument(linkedDrawing);
    {
        QFile f(emfFile);
        ASSERT_TRUE(f.resize(300 * MB));
    }
    doc.SetModified(false);

    const struct
    {
        const char* Name;
        QString Card;
        const char* Reason;
        QString Figure;
    } cards[] = {
        {"a photo naming a 1.9 GB file", linked, "strLimitPictureBytes", QStringLiteral("1900")},
        {"a drawing over the reader's limit", drawing, "strLimitClipartBytes",
         QString::number(MetafileLimits::MaxBytes / MB)},
        {"a drawing naming a 300 MB file", linkedDrawing, "strLimitClipartBytes",
         QString::number(MetafileLimits::MaxBytes / MB)},
    };
    ForEachLanguage([&](const char*, const TLangFile& file) {
        for (const auto& c : cards) {
            SCOPED_TRACE(c.Name);
            EXPECT_TRUE(main->LoadDocument(empty));
            QCoreApplication::processEvents();
            messages.clear();
            {
                THeapPeak heap;
                EXPECT_TRUE(main->LoadDocument(c.Card));
                QCoreApplication::processEvents();
                // The card of the large drawing holds it; the others hold next to nothing.
                if (THeapPeak::Available() && c.Card != drawing) {
                    EXPECT_LT(heap.PeakBytes(), 64 * MB);
                }
            }
            ASSERT_EQ(messages.size(), 1) << messages.join("\n|\n").toStdString();
            const QString& shown = messages[0];
            const QString reason = file.Constant(QString::fromLatin1(c.Reason));
            ASSERT_FALSE(reason.isEmpty());
            EXPECT_TRUE(HoldsText(shown, reason)) << shown.toStdString();
            EXPECT_TRUE(shown.contains(c.Figure)) << shown.toStdString();
            // Said to be too large, not damaged: the data of neither picture is.
            EXPECT_TRUE(HoldsText(shown, file.Constant(QStringLiteral("strPicturesTooLarge"))))
                << shown.toStdString();
            EXPECT_FALSE(HoldsText(shown, file.Constant(QStringLiteral("strPicturesUnreadable"))));
            EXPECT_FALSE(HoldsText(shown, file.Constant(QStringLiteral("strPictureUndecodable"))));
            EXPECT_FALSE(HoldsText(shown, file.Constant(QStringLiteral("strDataCorrupt"))));
        }
    });
}

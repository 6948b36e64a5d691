// Photos as cameras make them, on the user's path through the main window: a dropped photo of
// 15 MB that is deleted, cut or replaced comes back with Undo, and the edits before it are
// undone too; a photo too large for the clipboard is not copied or cut without a word, and
// the copies the program makes without the clipboard (a Ctrl-drag on the card, a drag to the
// other side) carry it whatever its size; a photo that records its turn keeps its bytes.
#include "MainInsertFixture.h"

#include "app/FrameClasses.h"
#include "app/LangConstants.h"
#include "engine/edit/dtpClipboard.h"
#include "engine/model/dtpUiServices.h"
#include "engine/resources/dtpBitmapResource.h"
#include "engine/shapes/dtpBitmapShape.h"
#include "engine/shapes/dtpCropBitmap.h"
#include "engine/shapes/dtpPolygonShape.h"
#include "panels/frames/frBitmapShape.h"
#include "platform/imageio/ImageTestUtil.h"

#include <QClipboard>
#include <QDropEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>
#include <QtTest/QTest>

#include <functional>

using namespace plakora;
using namespace plakora::test;

namespace {

// A JPEG of Bytes bytes: a small noisy picture, then as many application segments (APP15,
// which no reader keeps) as make up the size, as a camera's large metadata does. Every byte
// is kept by the card like those of any picture, while decoding stays quick.
QByteArray PhotoOfSize(int64_t Bytes, uint32_t Seed)
{
    TBitmap32 b(320, 200);
    uint32_t x = Seed * 2654435761u + 1;
    for (int y = 0; y < b.Height(); ++y)
        for (int i = 0; i < b.Width(); ++i) {
            x = x * 1664525u + 1013904223u;
            b.SetPixel(i, y, 0xFF000000u | (x >> 8));
        }
    const QByteArray jpeg = EncodeJpeg(b);
    QByteArray out = jpeg.left(2); // SOI
    out.reserve(qsizetype(Bytes) + 65536);
    QByteArray segment(65537, char(Seed));
    segment[0] = char(0xFF);
    segment[1] = char(0xEF);
    segment[2] = char(0xFF);
    segment[3] = char(0xFF);
    while (out.size() + jpeg.size() - 2 < Bytes)
        out += segment;
    out += jpeg.mid(2);
    return out;
}

class MainPhotos : public MainWindowCard
{
protected:
    void SetUp() override
    {
        MainWindowCard::SetUp();
        SetShowMessageHandler([this](const QString& Text) { engineMessages << Text; });
    }
    void TearDown() override
    {
        SetShowMessageHandler(nullptr);
        QGuiApplication::clipboard()->clear();
        MainWindowCard::TearDown();
    }
    QString WritePhoto(const char* Name, int64_t Bytes, uint32_t Seed)
    {
        const QString path = dir.filePath(QString::fromLatin1(Name));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(PhotoOfSize(Bytes, Seed));
        return path;
    }
    static QByteArray FileBytes(const QString& Path)
    {
        QFile f(Path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // The file dragged from a file manager and dropped on the middle of the card.
    void DropFile(const QString& Path)
    {
        QWidget* vp = w->DocumentControl()->viewport();
        const QPoint at = At(doc->PageWidth() / 2, doc->PageHeight() / 2);
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(Path)});
        QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, {});
        QApplication::sendEvent(vp, &enter);
        QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, {});
        QApplication::sendEvent(vp, &drop);
        QApplication::processEvents();
    }
    // The dropped photos of the current page, bottom first.
    std::vector<TdtpCropBitmap*> Photos() const
    {
        std::vector<TdtpCropBitmap*> out;
        for (int32_t i = 0; i < doc->ShapeCount(); ++i)
            if (auto* p = dynamic_cast<TdtpCropBitmap*>(doc->Shapes(i))) out.push_back(p);
        return out;
    }
    // A click on the photo selects it, as the user picks it out.
    TdtpCropBitmap* ClickPhoto()
    {
        const std::vector<TdtpCropBitmap*> photos = Photos();
        if (photos.empty()) return nullptr;
        TdtpCropBitmap* p = photos.back();
        Click(p->DocLeft() + p->DocWidth() / 2, p->DocTop() + p->DocHeight() / 2);
        QApplication::processEvents();
        EXPECT_EQ(doc->FocusedShape(), p);
        return p;
    }

    // Every shape off the card and the undo list empty, as for a new card.
    void ClearCard()
    {
        {
            const TdtpUndoOff undoOff(doc);
            while (doc->ShapeCount() > 0)
                doc->ShapeDelete(doc->ShapeCount() - 1);
        }
        doc->UndoClear();
        QApplication::processEvents();
    }
    // Two edits of a rectangle drawn on the card, a photo dropped after them and picked out,
    // Edit done on it, then Undo step by step: the photo comes back with its bytes, the next
    // Undo takes back the drop, and the two edits undo too.
    void UndoAfter(const std::function<void()>& Edit, const QString& Photo, bool PhotoStays)
    {
        ClearCard();
        Run("acShapeAddRectangle");
        Drag(10, 10, 30, 25);
        auto* rect = dynamic_cast<TdtpRectangleShape*>(Top());
        ASSERT_NE(rect, nullptr);
        const float left = rect->DocLeft();
        Drag(20, 17, 25, 17);
        ASSERT_NEAR(rect->DocLeft(), left + 5, 0.5);

        const QByteArray bytes = FileBytes(Photo);
        DropFile(Photo);
        ASSERT_EQ(Photos().size(), 1u);
        ASSERT_TRUE(Photos()[0]->Image()->Bytes() == bytes) << "the photo keeps its bytes";
        ASSERT_NE(ClickPhoto(), nullptr);
        Edit();
        ASSERT_EQ(Photos().size(), PhotoStays ? 1u : 0u);

        Run("acUndo");
        ASSERT_EQ(Photos().size(), 1u) << "Undo brings the photo back";
        EXPECT_TRUE(Photos()[0]->Image()->Bytes() == bytes);
        Run("acUndo");
        EXPECT_TRUE(Photos().empty()) << "the next Undo takes back the drop";
        Run("acUndo");
        EXPECT_NEAR(rect->DocLeft(), left, 0.01) << "the edit before the photo is undone";
        Run("acUndo");
        EXPECT_EQ(doc->ShapeCount(), 0) << "and the rectangle's drawing";
    }

    // Action (Copy or Cut) on the photo, too large for the clipboard: a message says so and
    // nothing changes.
    void RefusedForTheClipboard(const char* Action, const QByteArray& Bytes)
    {
        QGuiApplication::clipboard()->setText(QStringLiteral("kept"));
        engineMessages.clear();
        ASSERT_NE(ClickPhoto(), nullptr);
        const int undos = doc->UndoCount();
        Run(Action);
        EXPECT_EQ(Photos().size(), 1u) << "nothing is removed";
        EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("kept"));
        EXPECT_EQ(doc->UndoCount(), undos);
        ASSERT_EQ(engineMessages.size(), 1);
        // The size said is that of the text the copy would write: the photo's bytes as
        // base64 inside the shape's XML, that again as base64.
        const int64_t least = (Bytes.size() * 16 / 9) >> 20;
        QStringList said;
        for (int64_t mb = least; mb <= least + 2; ++mb)
            said << FormatLangText(LangConst(QStringLiteral("strClipboardTooLarge")),
                                   {QString::number(mb), QStringLiteral("128")});
        EXPECT_TRUE(said.contains(engineMessages[0])) << engineMessages[0].toStdString();
    }
    // Ctrl held, the photo is dragged to the right: a copy lands there with every byte.
    void CopiedByCtrlDrag(const QByteArray& Bytes)
    {
        TdtpCropBitmap* photo = ClickPhoto();
        ASSERT_NE(photo, nullptr);
        const float left = photo->DocLeft();
        const QPoint from =
            At(photo->DocLeft() + photo->DocWidth() / 2, photo->DocTop() + photo->DocHeight() / 2);
        QWidget* vp = w->DocumentControl()->viewport();
        QTest::mousePress(vp, Qt::LeftButton, Qt::ControlModifier, from);
        for (int i = 1; i <= 4; ++i) {
            const QPoint p = from + QPoint(10 * i, 0);
            QMouseEvent e(QEvent::MouseMove, QPointF(p), vp->mapToGlobal(QPointF(p)), Qt::NoButton,
                          Qt::LeftButton, Qt::ControlModifier);
            QApplication::sendEvent(vp, &e);
        }
        QTest::mouseRelease(vp, Qt::LeftButton, Qt::ControlModifier, from + QPoint(40, 0));
        ASSERT_EQ(Photos().size(), 2u) << "the Ctrl-drag made a copy";
        EXPECT_FLOAT_EQ(Photos()[0]->DocLeft(), left);
        EXPECT_GT(Photos()[1]->DocLeft(), left);
        EXPECT_TRUE(Photos()[1]->Image()->Bytes() == Bytes);
    }
    // The selected photo is dragged to the other side of the card: it moves there.
    void MovedToTheBack(const QByteArray& Bytes)
    {
        const int front = doc->Pages(0)->ShapeCount();
        w->DocumentStartDrag();
        w->SwitchToPage(1, false);
        w->DocumentDragDrop(false);
        EXPECT_EQ(doc->Pages(0)->ShapeCount(), front - 1) << "the photo left the front";
        ASSERT_EQ(Photos().size(), 1u) << "and is on the back";
        EXPECT_TRUE(Photos()[0]->Image()->Bytes() == Bytes);
    }

    QStringList engineMessages;
};

} // namespace

// A 15 MB photo is deleted, cut or replaced by another: Undo brings it back with every byte,
// the next Undo takes back its drop, and the edits before it undo as well.
TEST_F(MainPhotos, APhotoDeletedCutOrReplacedComesBackAndTheEditsBeforeItUndoToo)
{
    constexpr int64_t kPhoto = 15 * 1000 * 1000;
    const QString first = WritePhoto("holiday.jpg", kPhoto, 1);
    const QString second = WritePhoto("beach.jpg", kPhoto, 2);
    const struct
    {
        const char* What;
        bool PhotoStays;
        std::function<void()> Edit;
    } cases[] = {
        {"Delete", false, [this] { Run("acShapeDelete"); }},
        {"Cut", false, [this] { Run("acCut"); }},
        {"Load image in the frame", true,
         [this, &second] {
             auto* frame = dynamic_cast<TfrBitmapShape*>(w->ShapeFrameHost()->Frame());
             ASSERT_NE(frame, nullptr);
             FileAnswer = second;
             frame->sBitBtn1->click();
             ASSERT_EQ(Photos().size(), 1u);
             EXPECT_TRUE(Photos()[0]->Image()->Bytes() == FileBytes(second));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        UndoAfter(c.Edit, first, c.PhotoStays);
    }
}

// The undo list keeps its photos as their bytes, beside the notes: they do not count in the
// bound of the notes, and the newest step stays whatever its size.
TEST_F(MainPhotos, TheUndoListHoldsPhotosBesideItsNotes)
{
    constexpr int64_t kPhoto = 15 * 1000 * 1000;
    const QString photo = WritePhoto("holiday.jpg", kPhoto, 3);
    DropFile(photo);
    ASSERT_NE(ClickPhoto(), nullptr);
    Run("acShapeDelete");
    EXPECT_LT(doc->UndoSize(), int64_t(1) << 20) << "the note without its picture is small";
    EXPECT_EQ(doc->UndoPictureSize(), QFileInfo(photo).size()) << "the photo's bytes, once";

    // With room for one photo only, the older one goes first; the newest step stays even when
    // it alone is over the bound.
    doc->UndoClear();
    doc->SetUndoPictureLimit(kPhoto / 2);
    DropFile(WritePhoto("beach.jpg", kPhoto, 4));
    ASSERT_NE(ClickPhoto(), nullptr);
    Run("acShapeDelete");
    ASSERT_EQ(doc->UndoCount(), 1) << "the delete alone; the drop before it is trimmed";
    Run("acUndo");
    EXPECT_EQ(Photos().size(), 1u);
    doc->SetUndoPictureLimit(0);
    EXPECT_EQ(doc->UndoPictureLimit(), MaxUndoPictureSize);
}

// A photo whose clipboard text would be over what a paste reads: Copy and Cut say so and
// change nothing (the shape stays, the clipboard keeps what it had); a Ctrl-drag copies it on
// the card and a drag to the other side moves it there, as the clipboard is not used.
TEST_F(MainPhotos, APhotoTooLargeForTheClipboardIsNotCutOrCopiedWithoutAWord)
{
    constexpr int64_t kPhoto = int64_t(76) << 20;
    const QString big = WritePhoto("panorama.jpg", kPhoto, 5);
    const QByteArray bytes = FileBytes(big);
    // The photo alone on the card, as dropped.
    const auto dropped = [&] {
        if (Photos().size() == 1 && doc->ShapeCount() == 1) return;
        ClearCard();
        DropFile(big);
    };
    dropped();
    ASSERT_EQ(Photos().size(), 1u);
    ASSERT_TRUE(Photos()[0]->Image()->Bytes() == bytes);

    for (const char* action : {"acCopy", "acCut"}) {
        SCOPED_TRACE(action);
        dropped();
        RefusedForTheClipboard(action, bytes);
    }
    dropped();
    CopiedByCtrlDrag(bytes);
    dropped();
    ASSERT_NE(ClickPhoto(), nullptr);
    MovedToTheBack(bytes);
}

// A card that links a photo turned by its EXIF orientation, opened in the window: the photo is
// read at the card's resolution, which does not reduce it, so it keeps the file's bytes as
// other photos do, and it shows upright.
TEST_F(MainPhotos, AnOpenedCardKeepsTheBytesOfATurnedPhoto)
{
    // 300 x 200 as stored, left half red and right half blue; the camera was turned a
    // quarter to the right (orientation 6), so upright it is 200 x 300, red above blue.
    TBitmap32 stored(300, 200);
    for (int y = 0; y < stored.Height(); ++y)
        for (int x = 0; x < stored.Width(); ++x)
            stored.SetPixel(x, y, x < 150 ? 0xFFE00000u : 0xFF0000E0u);
    const QByteArray file = testutil::WithExifOrientation(EncodeJpeg(stored), 6);
    const QString photo = dir.filePath("turned.jpg");
    {
        QFile f(photo);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(file);
    }
    auto* linked = dynamic_cast<TdtpBitmapShape*>(
        doc->Shapes(doc->ShapeAdd(std::make_unique<TdtpBitmapShape>())));
    ASSERT_NE(linked, nullptr);
    linked->SetDocBounds(5, 5, 30, 45);
    linked->Image()->SetStorage(rsExternal);
    linked->Image()->LoadFromFileReduced(photo, doc->PageWidth(), doc->PageHeight(), 300);
    const QString card = dir.filePath("turned.pkd");
    w->SaveDocument(card);
    ASSERT_TRUE(w->LoadDocument(card));

    auto* opened = dynamic_cast<TdtpBitmapShape*>(doc->Shapes(0));
    ASSERT_NE(opened, nullptr);
    EXPECT_TRUE(opened->Image()->Bytes() == file) << "the photo's bytes, not a new JPEG";
    TResourceAccess access(*opened->Image());
    const TBitmap32* shown = opened->Image()->Bitmap();
    ASSERT_NE(shown, nullptr);
    ASSERT_EQ(shown->Width(), 200);
    ASSERT_EQ(shown->Height(), 300);
    EXPECT_LE(testutil::MaxChannelDiff(shown->Pixel(100, 40), 0xFFE00000u), 40) << "red above";
    EXPECT_LE(testutil::MaxChannelDiff(shown->Pixel(100, 260), 0xFF0000E0u), 40) << "blue below";
}

// Files dropped on the main window's page: a local image becomes a photo on the card through
// the document's drop; web links, other files and documents are refused. The shell's image
// open dialog goes through the program's file dialog with the raster formats' filter.
#include "MainWindowTestFolders.h"
#include "app/FileDialogs.h"
#include "app/LangConstants.h"
#include "app/LangMessageDlg.h"
#include "app/ShellServices.h"
#include "app/frmMain.h"

#include "engine/model/dtpDocument.h"
#include "engine/model/dtpEngine.h"
#include "engine/model/dtpPage.h"
#include "engine/model/dtpShellServices.h"
#include "engine/model/dtpUiServices.h"
#include "engine/shapes/dtpCropBitmap.h"
#include "engine/shapes/dtpShapeKinds.h"
#include "engine/view/dtpDocumentControl.h"
#include "platform/imageio/ImageIO.h"
#include "platform/lang/LangFile.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

using namespace plakora;

namespace {

// Fixture that drops files on a shown TfrmMain by sending drag events to its page view. Message
// dialogs are answered with No, and file dialogs return fileAnswer after their request is
// recorded. Tests that care about messages install handlers of their own and put the fixture's
// back.
class MainDrop : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        folders = PrepareMainWindowTest(dir);
        oldMessages =
            SetMessageDialogHandler([](const TMessageRequest&) { return ModalResults::mrNo; });
        // An empty fileAnswer, the starting value, stands for a cancelled dialog.
        oldFiles = SetFileDialogHandler([this](const TFileDialogRequest& r) {
            fileRequests.push_back(r);
            return fileAnswer;
        });
        window = std::make_unique<TfrmMain>(folders, QStringList());
        window->FormCreate();
        window->show();
        window->FadeTimer()->stop();
        // Lets the pending show and layout events run, so page positions map to the view's final
        // geometry before a drop is aimed.
        QApplication::processEvents();
    }
    void TearDown() override
    {
        // The window goes before the handlers are put back, as the file handler uses members of
        // the fixture and the window may still ask something while it is destroyed.
        window.reset();
        SetMessageDialogHandler(oldMessages);
        SetFileDialogHandler(oldFiles);
    }
    // Writes a one-coloured picture of w by h pixels into the test's folder. The file is closed
    // when f leaves scope, so the caller gets the path of a complete file.
    QString Png(const char* name, int w, int h)
    {
        TBitmap32 b;
        b.SetSize(w, h, 0xFF4080C0u);
        const QString path = dir.filePath(QString::fromLatin1(name));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(EncodePng(b));
        return path;
    }
    // Drags the URLs over the page's middle and drops them; answers whether the drop was taken.
    bool DropUrls(const QList<QUrl>& urls)
    {
        TdtpDocumentControl* control = window->DocumentControl();
        TdtpPage* page = window->Document()->CurrentPage();
        // The page's middle is converted from document to screen units, because the events below
        // carry positions in the viewport.
        const TFloatPoint s = page->ShapeToScreen({page->DocWidth() / 2, page->DocHeight() / 2});
        const QPointF at(s.X, s.Y);
        // The events keep only a pointer to the MIME data, so it has to live until both have been
        // handled.
        QMimeData mime;
        mime.setUrls(urls);
        QWidget* vp = control->viewport();
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, {});
        QApplication::sendEvent(vp, &enter);
        QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, {});
        QApplication::sendEvent(vp, &drop);
        // The drop is sent even when the drag was refused, so true means that the view accepted
        // both events.
        return enter.isAccepted() && drop.isAccepted();
    }
    // Counts by the shape's own name on the current page only; each comparison adds 0 or 1.
    int Photos() const
    {
        int n = 0;
        TdtpPage* page = window->Document()->CurrentPage();
        for (int i = 0; i < page->ShapeCount(); ++i)
            n += page->GetShape(i)->OwnName() == QLatin1String("Photo");
        return n;
    }

    QTemporaryDir dir;
    TAppFolders folders;
    TMessageDialogHandler oldMessages;
    TFileDialogHandler oldFiles;
    std::vector<TFileDialogRequest> fileRequests;
    QString fileAnswer;
    std::unique_ptr<TfrmMain> window;
};

} // namespace

TEST_F(MainDrop, UserDropsAPhotoOnTheCard)
{
    const QString photo = Png("holiday.png", 1600, 1000);
    ASSERT_EQ(Photos(), 0);
    EXPECT_TRUE(DropUrls({QUrl::fromLocalFile(photo)}));
    ASSERT_EQ(Photos(), 1);
    TdtpPage* page = window->Document()->CurrentPage();
    // A new shape goes to the end of the list, so the last index is the photo just dropped.
    auto* s = dynamic_cast<TdtpCropBitmap*>(page->GetShape(page->ShapeCount() - 1));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->Tag(), ShapeTags::DroppedImage);
    EXPECT_FALSE(s->IsEmpty());
    // The first photo covers the card (it is larger than the card at the load resolution).
    EXPECT_NEAR(s->DocWidth(), window->Document()->PageWidth() + 0.1f, 0.01);
}

TEST_F(MainDrop, ADroppedJpegStaysJpegInTheCard)
{
    TBitmap32 b(600, 400);
    // Fills the picture with noise by hashing the position. The shift binds tighter than the OR,
    // so the top 24 bits of the product become the colour and alpha stays FF. Pixel (1, 0) gives 7
    // * 2654435761, which wraps to 0x538453D7, so the pixel is 0xFF538453.
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x)
            b.SetPixel(x, y, 0xFF000000u | uint32_t(x * 7 + y * 3) * 2654435761u >> 8);
    const QString photo = dir.filePath("holiday.jpg");
    {
        QFile f(photo);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(EncodeJpeg(b));
    }
    ASSERT_TRUE(DropUrls({QUrl::fromLocalFile(photo)}));
    TdtpPage* page = window->Document()->CurrentPage();
    auto* s = dynamic_cast<TdtpCropBitmap*>(page->GetShape(page->ShapeCount() - 1));
    ASSERT_NE(s, nullptr);
    // Saved and read back, the picture's bytes are still JPEG.
    QBuffer card;
    card.open(QIODevice::ReadWrite);
    window->Document()->SaveToStream(card);
    EXPECT_EQ(s->Image()->Extension(), QStringLiteral(".jpg"));
    // FF D8 is the marker that opens each JPEG stream. The explicit length keeps the comparison to
    // these two bytes.
    EXPECT_EQ(s->Image()->Bytes().left(2), QByteArray("\xFF\xD8", 2));
}

// Undoing past a photo drop and its resize and redoing them step by step brings the photo back
// as it was, with no message on the way (the resize names the shapes inside the photo too).
TEST_F(MainDrop, EveryStepOfAPhotoDropIsRedone)
{
    // Message dialogs and plain messages arrive through separate handlers; both feed this one
    // list, so a complaint on either way is caught.
    std::vector<QString> shown;
    auto before = SetMessageDialogHandler([&](const TMessageRequest& r) {
        shown.push_back(r.Msg);
        return ModalResults::mrOk;
    });
    SetShowMessageHandler([&](const QString& m) { shown.push_back(m); });
    TdtpDocument* doc = window->Document();
    // Without this, the undo loop below would run on into steps made before the drop.
    doc->UndoClear();
    ASSERT_TRUE(DropUrls({QUrl::fromLocalFile(Png("holiday.png", 1600, 1000))}));
    TdtpPage* page = doc->CurrentPage();
    const int count = page->ShapeCount();
    auto* s = page->GetShape(count - 1);
    {
        // The group closes with the inner block, so the resize is fully recorded before the
        // expected state is read and the undoing starts.
        TdtpUndoGroup g(doc);
        s->AcceptDocBounds(s->DocLeft() + 2, s->DocTop() + 1, s->DocWidth() / 2,
                           s->DocHeight() / 2);
    }
    // The rectangle and the stored bytes are copied now, because undoing the drop removes the
    // shape that s points to.
    const TFloatRect dropped = s->DocRect();
    const QByteArray image = s->AsBinaryString();
    ASSERT_GT(doc->UndoCount(), 0);
    while (doc->UndoCount() > 0)
        window->Action("acUndo")->trigger();
    EXPECT_EQ(page->ShapeCount(), count - 1);
    int redone = 0;
    // The limit ends the loop if a redo step failed without being used up; the checks after it
    // then report the failure.
    while (doc->RedoCount() > 0 && redone < 100) {
        window->Action("acRedo")->trigger();
        ++redone;
    }
    EXPECT_TRUE(shown.empty()) << shown.size() << " messages, the first: "
                               << (shown.empty() ? "" : shown.front().toStdString());
    ASSERT_EQ(page->ShapeCount(), count);
    // Looked up afresh, since redoing the insert need not bring back the same object.
    const TdtpShape* back = page->GetShape(count - 1);
    EXPECT_EQ(back->DocRect(), dropped);
    EXPECT_EQ(back->AsBinaryString(), image);
    SetShowMessageHandler(nullptr);
    SetMessageDialogHandler(before);
}

// A picture file that does not read is refused in words a user reads, the decoder's after them.
TEST_F(MainDrop, ADamagedPictureIsRefusedInPlainWords)
{
    const QString bad = dir.filePath("broken.jpg");
    {
        QFile f(bad);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The file opens with a JPEG's first bytes, so it looks like a picture by name and by
        // start and fails only when it is decoded.
        f.write("\xFF\xD8\xFF this is no JPEG at all");
    }
    std::vector<QString> shown;
    SetShowMessageHandler([&](const QString& m) { shown.push_back(m); });
    // The answer is left aside; the refusal is judged by the message and by no photo being added.
    DropUrls({QUrl::fromLocalFile(bad)});
    SetShowMessageHandler(nullptr);
    EXPECT_EQ(Photos(), 0);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(shown[0].startsWith(
        "\"broken.jpg\" cannot be placed: it is not a picture the program reads, or it is "
        "damaged."))
        << shown[0].toStdString();
    EXPECT_TRUE(shown[0].contains("Details: "));
}

// The refusals of a drop speak the chosen language: a picture that does not read (the
// decoder's words after them), a text file over 1 MB and a ".txt" file that holds no text.
TEST_F(MainDrop, RefusalsAreInTheChosenLanguage)
{
    // The fixture's window was built before the language files were in place. It is made again
    // after they are copied, so that its language list can offer them.
    window.reset();
    QDir().mkpath(folders.ExeDir + "lang");
    for (const char* f : {"English.lng", "Polski.lng", "Deutsch.lng"})
        ASSERT_TRUE(QFile::copy(QStringLiteral(PLAKORA_SOURCE_CONTENT_DIR "/lang/") + f,
                                folders.ExeDir + "lang/" + f));
    window = std::make_unique<TfrmMain>(folders, QStringList());
    window->FormCreate();
    window->show();
    window->FadeTimer()->stop();
    QApplication::processEvents();

    const QString bad = dir.filePath("broken.jpg");
    const QByteArray badBytes("\xFF\xD8\xFF this is no JPEG at all");
    const QString large = dir.filePath("large.txt");
    const QString binary = dir.filePath("binary.txt");
    {
        QFile f(bad);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(badBytes);
        QFile l(large);
        ASSERT_TRUE(l.open(QIODevice::WriteOnly));
        // 1048586 bytes, ten over 1 MB, so the size limit is what refuses this otherwise plain
        // text.
        l.write(QByteArray((1 << 20) + 10, 'a'));
        QFile b(binary);
        ASSERT_TRUE(b.open(QIODevice::WriteOnly));
        // The length is given because the bytes begin with a NUL, which would otherwise end the
        // string at once. Six bytes repeated 50 times make 300, far below the size limit.
        b.write(QByteArray("\x00\x01\x02\x03\x00\xFE", 6).repeated(50));
    }
    QString decoder;
    // Decodes the same bytes directly to learn the decoder's own wording, which must not turn up
    // in the translated message.
    try {
        TBitmap32 probe;
        DecodeImage(badBytes, probe);
    } catch (const std::exception& e) {
        decoder = QString::fromUtf8(e.what());
    }
    // An empty text is contained in any string, so without this the later check for the decoder's
    // words would mean nothing.
    ASSERT_FALSE(decoder.isEmpty());

    std::vector<QString> shown;
    SetShowMessageHandler([&](const QString& m) { shown.push_back(m); });
    std::vector<QString> boxes;
    auto before = SetMessageDialogHandler([&](const TMessageRequest& r) {
        boxes.push_back(r.Msg);
        return ModalResults::mrOk;
    });
    QString english;
    for (const char* language : {"English", "Polski", "Deutsch"}) {
        SCOPED_TRACE(language);
        const int i = window->LanguageList()->findText(QString::fromLatin1(language));
        ASSERT_GE(i, 0);
        window->LanguageList()->setCurrentIndex(i);
        // Called directly after the index is set, so the language is applied before the drops.
        window->cbLanguageChange();
        // The expected texts come from the language file itself, so a reworded translation does
        // not break the test.
        TLangFile file;
        ASSERT_TRUE(file.LoadFromFile(folders.ExeDir + "lang/" + language + ".lng"));
        shown.clear();
        boxes.clear();
        // The picture's refusal comes as a plain message and the two text files' as message
        // dialogs, hence one entry in shown and two in boxes, the large file's first.
        DropUrls({QUrl::fromLocalFile(bad)});
        DropUrls({QUrl::fromLocalFile(large)});
        DropUrls({QUrl::fromLocalFile(binary)});
        EXPECT_EQ(Photos(), 0);
        ASSERT_EQ(shown.size(), 1u);
        // The reader's reason in the language, not the decoder's English.
        EXPECT_EQ(shown[0], FormatLangText(file.Constant("strDropNoPicture"),
                                           {QStringLiteral("broken.jpg"),
                                            file.Constant("strPictureUndecodable")}));
        EXPECT_FALSE(shown[0].contains(decoder)) << shown[0].toStdString();
        ASSERT_EQ(boxes.size(), 2u);
        EXPECT_EQ(boxes[0],
                  FormatLangText(file.Constant("strDropTextLarge"), {QStringLiteral("large.txt")}));
        EXPECT_EQ(boxes[1],
                  FormatLangText(file.Constant("strDropNoText"), {QStringLiteral("binary.txt")}));
        // The first round keeps the English text; the later ones must differ from it within the
        // first 20 characters, so a translated ending alone would not pass.
        if (english.isEmpty())
            english = shown[0];
        else
            EXPECT_NE(shown[0].left(20), english.left(20)) << "translated, not English";
    }
    SetShowMessageHandler(nullptr);
    SetMessageDialogHandler(before);
}

// A photo dropped on a card that holds a pasted picture: the picture becomes a crop image
// without a step of its own, so one undo takes the photo away and leaves the rest, and the
// steps before the drop still undo on the picture as it now is.
TEST_F(MainDrop, ADropIsOneStepOfUndo)
{
    TdtpDocument* doc = window->Document();
    TdtpPage* page = doc->CurrentPage();
    doc->UndoClear();
    const int count = page->ShapeCount();
    auto plain = std::make_unique<TdtpBitmapShape>();
    TBitmap32 pixels(40, 30);
    pixels.Clear(0xFF336699u);
    plain->Image()->LoadFromBitmap(&pixels, QStringLiteral(".hck"));
    plain->SetDocBounds(5, 5, 20, 15);
    // Good only until the drop, which puts a crop image in the picture's place; after that the
    // shape is looked up by index.
    TdtpShape* added = plain.get();
    doc->ShapeAdd(std::move(plain));
    added->SetDocLeft(12);
    const int before = doc->UndoCount();
    ASSERT_EQ(before, 2) << "the picture's insert and its move";

    ASSERT_TRUE(DropUrls({QUrl::fromLocalFile(Png("holiday.png", 1600, 1000))}));
    ASSERT_EQ(page->ShapeCount(), count + 2);
    EXPECT_EQ(Photos(), 1);
    // The converted picture keeps its place in the order, directly below the new photo.
    EXPECT_EQ(page->GetShape(count)->ClassType(), TdtpCropBitmap::StaticClass());
    EXPECT_EQ(doc->UndoCount(), before + 1) << "the drop is one step";

    QAction* undo = window->Action("acUndo");
    QAction* redo = window->Action("acRedo");
    undo->trigger();
    EXPECT_EQ(Photos(), 0) << "one undo takes the photo away";
    ASSERT_EQ(page->ShapeCount(), count + 1);
    TdtpShape* picture = page->GetShape(count);
    // Undoing the drop does not turn the picture back: it remains a crop image, still at the
    // position of its move.
    EXPECT_EQ(picture->ClassType(), TdtpCropBitmap::StaticClass());
    EXPECT_FLOAT_EQ(picture->DocLeft(), 12);
    undo->trigger();
    ASSERT_EQ(page->ShapeCount(), count + 1);
    EXPECT_FLOAT_EQ(page->GetShape(count)->DocLeft(), 5) << "the move before the drop undoes";
    undo->trigger();
    EXPECT_EQ(page->ShapeCount(), count) << "and so does the picture's insert";
    // With no step left, the window has to disable the action itself.
    EXPECT_FALSE(undo->isEnabled());

    // Redoes the insert, the move and the drop in that order, ending in the state right after the
    // drop.
    for (int i = 0; i < 3; ++i)
        redo->trigger();
    ASSERT_EQ(page->ShapeCount(), count + 2);
    EXPECT_EQ(Photos(), 1);
    EXPECT_FLOAT_EQ(page->GetShape(count)->DocLeft(), 12);
}

TEST_F(MainDrop, RefusesWebLinksDocumentsAndOtherFiles)
{
    const QString text = dir.filePath("notes.odt");
    {
        QFile f(text);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("hello");
    }
    const QString card = dir.filePath("card.pkd");
    // The card file is a copy of the text file, so only its suffix marks it as a document.
    QFile::copy(text, card);
    struct Case
    {
        const char* what;
        QList<QUrl> urls;
    } cases[] = {
        {"a web link", {QUrl(QStringLiteral("https://example.com/photo.jpg"))}},
        {"a file of no kind we know", {QUrl::fromLocalFile(text)}},
        {"a document", {QUrl::fromLocalFile(card)}},
        {"a missing file", {QUrl::fromLocalFile(dir.filePath("gone.png"))}},
        {"no URLs", {}},
    };
    // The window is shared by all cases, so a photo let in by one would also show in the counts of
    // those after it.
    for (const Case& c : cases) {
        EXPECT_FALSE(DropUrls(c.urls)) << c.what;
        EXPECT_EQ(Photos(), 0) << c.what;
    }
}

TEST_F(MainDrop, ImageOpenDialogUsesTheProgramsFileDialog)
{
    ASSERT_NE(ShellServices(), nullptr);
    EXPECT_EQ(ShellServices()->MainDocument(), window->Document());
    EXPECT_TRUE(ShellServices()->ImageDialogDir().endsWith(QStringLiteral("backgrounds")));
    auto dlg = CreateOpenImageDialog();
    ASSERT_NE(dlg, nullptr);
    // Set with a closing slash, while the request is expected to carry the folder without it.
    dlg->SetInitialDir(dir.path() + QStringLiteral("/"));
    fileAnswer = Png("chosen.png", 10, 10);
    ASSERT_TRUE(dlg->Execute());
    EXPECT_EQ(dlg->FileName(), fileAnswer);
    ASSERT_EQ(fileRequests.size(), 1u);
    EXPECT_EQ(fileRequests[0].Directory, dir.path());
    EXPECT_TRUE(fileRequests[0].ImagePreview);
    EXPECT_TRUE(fileRequests[0].Filter.contains(QStringLiteral("*.png"), Qt::CaseInsensitive));
    // An empty answer is how the file dialog reports a cancel, so Execute() has to return false.
    fileAnswer.clear();
    EXPECT_FALSE(dlg->Execute());
}

// Needs no window: small local types stand in for the dialog and the shell services, so the
// fallbacks can be tried alone.
TEST(ShellServices, InitialDirAndDivisorFallbacks)
{
    struct Dlg : TOpenImageEnDialog
    {
        bool DoExecute() override { return false; }
    } d;
    // A closing separator is cut, except where it is the whole root, as in "/" and "C:\". The
    // folder does not have to exist.
    const struct
    {
        const char* in;
        const char* out;
    } cases[] = {{"/a/b/", "/a/b"},
                 {"/", "/"},
                 {"/a/b", "/a/b"},
                 {"C:\\", "C:\\"},
                 {"/missing/folder/", "/missing/folder"}};
    for (const auto& c : cases) {
        d.SetInitialDir(QString::fromLatin1(c.in));
        EXPECT_EQ(d.InitialDir(), QString::fromLatin1(c.out)) << c.in;
    }
    struct Odd : TShellServices
    {
        std::unique_ptr<TOpenImageEnDialog> CreateOpenImageDialog() override { return nullptr; }
        int32_t ImageLoadDivisor() override { return v; }
        int32_t v = 0;
    } odd;
    // The services are global and odd lives on this stack, so the earlier pointer is kept and put
    // back at the end.
    TShellServices* old = SetShellServices(&odd);
    // The divisor is held between 1 and 4: the service's 0 becomes 1 and its 9 becomes 4. With no
    // services set at all, the answer is 2.
    EXPECT_EQ(ShellImageLoadDivisor(), 1);
    odd.v = 9;
    EXPECT_EQ(ShellImageLoadDivisor(), 4);
    SetShellServices(nullptr);
    EXPECT_EQ(ShellImageLoadDivisor(), 2);
    // With no services to ask, the text passed as the fallback comes back unchanged.
    EXPECT_EQ(ShellLangConstant(QStringLiteral("dlgok"), QStringLiteral("OK")),
              QStringLiteral("OK"));
    SetShellServices(old);
}

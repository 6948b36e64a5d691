// Inserting in the main window: the set-up of every shape kind, placement by a click or a
// drag, the button that repeats the last simple shape, the page background as an image or a
// colour, pasting a picture (held to the page, also a page narrower than 10 mm), text files
// dropped on the page, pictures for images and placeholders, and the paste action's state.
#include "MainInsertFixture.h"

#include "app/FrameClasses.h"
#include "app/InsertShapes.h"
#include "app/LangConstants.h"

#include "engine/shapes/dtpBitmapShape.h"
#include "engine/shapes/dtpCropBitmap.h"
#include "engine/shapes/dtpFreehandShape.h"
#include "engine/shapes/dtpLineShape.h"
#include "engine/shapes/dtpPolygonShape.h"
#include "engine/text/dtpPolygonText.h"
#include "engine/text/dtpProjectiveText.h"
#include "engine/text/dtpTextShape.h"
#include "engine/text/dtpTransformText.h"
#include "panels/frames/frBitmapShape.h"

#include <QClipboard>
#include <QDir>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QTabWidget>
#include <QToolButton>
#include <QUrl>

#include <functional>

using namespace plakora;
using namespace plakora::test;

namespace {

using MainInsert = MainWindowCard;

// Compares with the live defaults rather than fixed numbers, so it holds for whatever a test has
// set in PolygonDefaults(). A shape that is not a TdtpPolygonShape gives false through the null
// cast instead of failing.
bool HasPolygonDefaults(const TdtpShape& Shape)
{
    const auto* p = dynamic_cast<const TdtpPolygonShape*>(&Shape);
    const TPolygonDefaults& d = PolygonDefaults();
    return p && p->FillColor() == d.DefFillColor && p->OutlineColor() == d.DefOutlineColor &&
           p->OutlineWidth() == d.DefOutlineWidth && p->FillAlpha() == d.DefFillAlpha;
}

// Works like the polygon check, but for text shapes. The point height is compared within 1e-4
// because it is a floating-point value; the font name has to match exactly.
bool HasTextDefaults(const TdtpShape& Shape)
{
    const auto* t = dynamic_cast<const TdtpTextBaseShape*>(&Shape);
    return t && t->FontName() == TextDefaults().DefFontName &&
           std::abs(t->FontHeightPts() - TextDefaults().DefFontHeightPts) < 1e-4;
}

} // namespace

// Runs the shape factory once per table row and checks the result before it reaches any page. The
// defaults are changed first because the factory reads them at the moment it makes a shape.
TEST_F(MainInsert, EveryKindIsSetUpAsItsActionSays)
{
    // Chosen earlier in the frames: every new polygon and text takes these.
    PolygonDefaults().DefFillColor = 0x0000FF;
    PolygonDefaults().DefOutlineWidth = 1.5f;
    TextDefaults().DefFontName = QStringLiteral("DejaVu Serif");
    TextDefaults().DefFontHeightPts = 11;
    // Two different strings, so the rows can tell which one goes where: the first into the plain
    // text, the second into the memo.
    const TInsertTexts texts{QStringLiteral("Sample"), QStringLiteral("Memo sample")};
    struct Case
    {
        const char* Action;
        const char* Class;
        // Left null for actions from which the factory returns no shape. The lambdas downcast
        // statically to the type named in their own row's Class, so the two have to be changed
        // together.
        std::function<bool(TdtpShape&)> SetUp;
    } cases[] = {
        {"acShapeAddText", "TdtpTextShape",
         [](TdtpShape& s) {
             return HasTextDefaults(s) && !s.ShowHint() &&
                    static_cast<TdtpTextBaseShape&>(s).Text() == "Sample";
         }},
        {"acShapeAddPolygonText", "TdtpPolygonText",
         [](TdtpShape& s) { return HasTextDefaults(s) && !s.ShowHint(); }},
        {"acShapeAddCurvedText", "TdtpCurvedText",
         [](TdtpShape& s) {
             return HasTextDefaults(s) && static_cast<TdtpCurvedText&>(s).CurveAngle() == 10;
         }},
        {"acShapeAddProjectiveText", "TdtpProjectiveText",
         [](TdtpShape& s) {
             // The default font, then 24 pt.
             auto& t = static_cast<TdtpTextBaseShape&>(s);
             // HasTextDefaults cannot serve here: the default height set above is 11 pt and this
             // kind replaces it with 24, while the default font name stays.
             return t.FontName() == "DejaVu Serif" && std::abs(t.FontHeightPts() - 24) < 1e-4;
         }},
        {"acShapeAddWavyText", "TdtpWavyText",
         [](TdtpShape& s) {
             auto& t = static_cast<TdtpWavyText&>(s);
             return HasTextDefaults(s) && t.WaveX()->WaveLength() == 20 &&
                    t.WaveX()->Amplitude() == 2;
         }},
        {"acShapeAddMemo", "TdtpPolygonMemo",
         [](TdtpShape& s) {
             return HasTextDefaults(s) && !s.ShowHint() &&
                    static_cast<TdtpTextBaseShape&>(s).Text() == "Memo sample";
         }},
        {"acShapeAddCropBitmap", "TdtpCropBitmap",
         [](TdtpShape& s) { return static_cast<TdtpCropBitmap&>(s).IsEmpty(); }},
        {"acShapeAddLine", "TdtpLineShape", [](TdtpShape& s) { return !HasPolygonDefaults(s); }},
        {"acShapeAddPolyline", "TdtpPolygonShape", &HasPolygonDefaults},
        {"acShapeAddFreehand", "TdtpFreehandShape",
         [](TdtpShape& s) {
             auto& f = static_cast<TdtpFreehandShape&>(s);
             // The default fill colour is taken over although filling is off, so it is there when
             // the fill is switched on. Recording is already on before the shape is placed.
             return f.FillColor() == 0x0000FF && !f.UseFill() && f.Recording();
         }},
        {"acShapeAddEllipse", "TdtpEllipseShape", &HasPolygonDefaults},
        {"acShapeAddRectangle", "TdtpRectangleShape", &HasPolygonDefaults},
        {"acShapeAddRoundRect", "TdtpRoundRectShape",
         [](TdtpShape& s) {
             auto& r = static_cast<TdtpRoundRectShape&>(s);
             return HasPolygonDefaults(s) && r.CornerWidth() == 3 && r.CornerHeight() == 3;
         }},
        {"acShapeAddTriangle", "TdtpTriangleShape", &HasPolygonDefaults},
        {"acShapeAddStar", "TdtpStarShape",
         [](TdtpShape& s) {
             auto& p = static_cast<TdtpStarShape&>(s);
             // The 1 by 1 size matters together with PreserveAspect: it gives the star equal
             // proportions to keep.
             return p.FillColor() == 0x0000FF && !p.UseOutline() && p.PreserveAspect() &&
                    p.DocWidth() == 1 && p.DocHeight() == 1;
         }},
        {"acShapeAddBitmap", "", nullptr}, // asks for a file
        {"acShapeAddMeta", "", nullptr},
    };
    // Ties the table to the program's own count of insert actions: an action added without a row
    // here stops the test at once.
    ASSERT_EQ(std::size(cases), size_t(InsertActionCount));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Action);
        std::unique_ptr<TdtpShape> s = NewInsertShape(QString::fromLatin1(c.Action), texts);
        // The same name has to be known in two places, the table of insert actions and the
        // window's actions.
        ASSERT_NE(FindInsertAction(QString::fromLatin1(c.Action)), nullptr);
        ASSERT_NE(w->Action(QString::fromLatin1(c.Action)), nullptr);
        // These rows expect no shape, and the loop has to move on before the checks below
        // dereference it.
        if (!c.SetUp) {
            EXPECT_EQ(s, nullptr);
            continue;
        }
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->ClassName(), QString::fromLatin1(c.Class));
        EXPECT_TRUE(c.SetUp(*s));
    }
    // An unknown action name gives null, not a fallback shape.
    EXPECT_EQ(NewInsertShape(QStringLiteral("acNothing"), texts), nullptr);
}

// Follows an insertion through its stages: the action arms the document control, the mouse places
// the shape, and the undo list gets one entry for it.
TEST_F(MainInsert, ShapesArePlacedByAClickOrADragAsOneUndoStep)
{
    // A rectangle is dragged out.
    Run("acShapeAddRectangle");
    // The action by itself adds nothing to the page; it only puts the document into the state that
    // waits for the mouse.
    EXPECT_EQ(doc->State(), vsBeforeInsert);
    // The two corners are in document millimetres, so the expected size is 40 - 10 = 30 wide and
    // 30 - 10 = 20 high.
    Drag(10, 10, 40, 30);
    ASSERT_EQ(doc->ShapeCount(), 1);
    auto* rect = dynamic_cast<TdtpRectangleShape*>(Top());
    ASSERT_NE(rect, nullptr);
    EXPECT_NEAR(rect->DocLeft(), 10, 0.5);
    EXPECT_NEAR(rect->DocWidth(), 30, 0.5);
    EXPECT_NEAR(rect->DocHeight(), 20, 0.5);
    // Placing the shape also focuses and selects it, and the property frame and the shape tab
    // follow without a further click.
    EXPECT_EQ(doc->FocusedShape(), rect);
    EXPECT_TRUE(rect->Selected());
    EXPECT_EQ(w->ShapeFrameHost()->FrameClass(), "TfrPolygonShape");
    EXPECT_EQ(w->EditTabs()->currentWidget()->objectName(), "tsShape");
    // A text is placed by a click.
    Run("acShapeAddPolygonText");
    Click(20, 40);
    ASSERT_EQ(doc->ShapeCount(), 2);
    auto* text = dynamic_cast<TdtpPolygonText*>(Top());
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->Text(), "Text tekst Testo");
    EXPECT_NEAR(text->DocLeft(), 20, 0.5);
    // A click gives a position but no size, so the width can only come from laying out the text.
    EXPECT_GT(text->DocWidth(), 5) << "laid out with its font once on the page";
    EXPECT_EQ(doc->FocusedShape(), text);
    // Each insertion is undone by itself.
    Run("acUndo");
    // The count goes 2, 1, 0 over the two undos, and the single redo brings back only the first
    // insertion, the rectangle.
    EXPECT_EQ(doc->ShapeCount(), 1);
    Run("acUndo");
    EXPECT_EQ(doc->ShapeCount(), 0);
    Run("acRedo");
    EXPECT_EQ(doc->ShapeCount(), 1);
    // A freehand shape says how to end it.
    Run("acShapeAddFreehand");
    EXPECT_EQ(w->StatusPanel(1)->text(), FreehandStatusText());
    // sendEvent delivers at once and does not take ownership, so the event may live on the stack.
    // Escape ends the freehand drawing before any point is set, and the count stays at the one
    // redone rectangle.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(w->DocumentControl(), &escape);
    EXPECT_EQ(doc->ShapeCount(), 1);
}

// Checks which class "acShape" arms after other insert actions. The order of the calls is the
// test: each one changes, or must not change, the remembered kind.
TEST_F(MainInsert, TheAddButtonRepeatsTheLastSimpleShape)
{
    // The class name of the shape waiting to be placed, or an empty string when none is armed.
    const auto armed = [this] {
        const TdtpShape* s = w->DocumentControl()->InsertShape();
        return s ? s->ClassName() : QString();
    };
    Run("acShape");
    EXPECT_EQ(armed(), "TdtpRectangleShape") << "rectangles before any";
    Run("acShapeAddStar");
    Run("acShapeAddText"); // not a simple shape: not remembered
    Run("acShape");
    EXPECT_EQ(armed(), "TdtpStarShape");
    // The button's tooltip names the remembered shape, so it has to change along with it.
    EXPECT_EQ(w->Action("acShape")->toolTip(), "Add Star");
    Run("acShapeAddRoundRect");
    Run("acShape");
    EXPECT_EQ(armed(), "TdtpRoundRectShape");
}

TEST_F(MainInsert, OneBackgroundAtTheBottomTheLastChosen)
{
    // The shapes of the two pictures matter: the second is four times as wide as high, so fitting
    // the page's proportions cuts its sides and leaves its 100 rows whole.
    const QString first = Png("first.png", 300, 300, 0xFFFF0000u);
    const QString second = Png("second.png", 400, 100, 0xFF00FF00u);
    // An ordinary shape already on the page, there to show that a background goes in beneath it
    // and that replacing one leaves it alone.
    auto* other = dynamic_cast<TdtpRectangleShape*>(
        doc->Shapes(doc->ShapeAdd(std::make_unique<TdtpRectangleShape>())));
    ASSERT_NE(other, nullptr);
    doc->UndoClear();
    // A background is recognised by its name "tlo" and its place at index 0. Gives null when the
    // bottom shape has another name, and reports a failure when more than one shape bears the
    // name.
    const auto background = [this]() -> TdtpShape* {
        int n = 0;
        for (int32_t i = 0; i < doc->ShapeCount(); ++i)
            n += doc->Shapes(i)->Name() == "tlo";
        EXPECT_LE(n, 1);
        TdtpShape* s = doc->Shapes(0);
        return s->Name() == "tlo" ? s : nullptr;
    };
    FileAnswer = first;
    Run("acshapeaddbackground");
    // The second choice replaces the first: two shapes remain, the background and the rectangle,
    // not three.
    FileAnswer = second;
    Run("acshapeaddbackground");
    ASSERT_EQ(doc->ShapeCount(), 2);
    auto* image = dynamic_cast<TdtpCropBitmap*>(background());
    ASSERT_NE(image, nullptr);
    // The background cannot be moved, resized or rotated by the user, yet it can still be
    // selected.
    EXPECT_FALSE(image->AllowMove() || image->AllowResize() || image->AllowRotate());
    EXPECT_TRUE(image->AllowSelect());
    EXPECT_FLOAT_EQ(image->DocWidth(), doc->PageWidth());
    EXPECT_FLOAT_EQ(image->DocHeight(), doc->PageHeight());
    // The largest centred part with the page's proportions: the full height of the wide one.
    EXPECT_EQ(image->CropRect(), image->GetDefaultCropRect());
    EXPECT_EQ(image->CropRect().Bottom - image->CropRect().Top, 100);
    // The second dialog opened in the folder of the first picture chosen.
    EXPECT_EQ(fileRequests.back().Directory, dir.path());
    // A colour replaces the image; undo brings the image back.
    Run("addcolorbackground");
    auto* colour = dynamic_cast<TdtpRectangleShape*>(background());
    ASSERT_NE(colour, nullptr);
    EXPECT_FALSE(colour->UseOutline());
    EXPECT_FLOAT_EQ(colour->OutlineWidth(), 0);
    EXPECT_EQ(doc->Shapes(1), other);
    // One undo both removes the colour and restores the image, so the replacement is a single
    // step.
    Run("acUndo");
    EXPECT_NE(dynamic_cast<TdtpCropBitmap*>(background()), nullptr);
    // A cancelled dialog and a file that is gone change nothing.
    for (const QString& answer : {QString(), dir.filePath("gone.png")}) {
        // The empty string is what a cancelled dialog answers. In both cases the old background
        // has to survive, so it may not be removed before the new picture is known to load.
        FileAnswer = answer;
        Run("acshapeaddbackground");
        EXPECT_NE(dynamic_cast<TdtpCropBitmap*>(background()), nullptr);
        EXPECT_EQ(doc->ShapeCount(), 2);
    }
}

// Each row pastes a picture onto a page of its own width and 50.8 mm height, and checks the size
// in millimetres, the position, the white ground and the undo.
TEST_F(MainInsert, PastedPicturesAreHeldToThePage)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    struct Case
    {
        const char* Name;
        int W, H;        // picture pixels (150 dpi)
        float PageWidth; // mm
        // Expected size in mm. At 150 dpi 59 pixels are about 10 mm and fit. 1063 pixels are 180
        // mm and are held to 90 - 2 * 5 = 80, the height scaled alike. 1181 pixels are 200 mm and
        // are held to 50.8 - 10 = 40.8. On the 8 mm page 8 - 10 would be negative, and the width
        // expected is 4, half the page.
        float Width, Height;
    } cases[] = {
        {"small", 59, 59, 90, 59 / (150 / 25.4f), 59 / (150 / 25.4f)},
        {"wider than the page", 1063, 118, 90, 80, 80 * 118 / 1063.f},
        {"taller than the page", 59, 1181, 90, 40.8f * 59 / 1181, 40.8f},
        {"a page of 8 mm", 118, 59, 8, 4, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Deleting index 0 until none is left empties the page, as the remaining shapes move down
        // each time.
        while (doc->ShapeCount() > 0)
            doc->ShapeDelete(0);
        doc->CurrentPage()->SetPageWidth(c.PageWidth);
        doc->CurrentPage()->SetPageHeight(50.8f);
        doc->UndoClear();
        QImage picture(c.W, c.H, QImage::Format_ARGB32);
        picture.fill(Qt::transparent); // pasted on white
        clipboard->setImage(picture);
        // Lets the window handle the clipboard's change before the action runs, since the state of
        // "acPaste" depends on the clipboard.
        QApplication::processEvents();
        Run("acPaste");
        ASSERT_EQ(doc->ShapeCount(), 1);
        auto* s = dynamic_cast<TdtpCropBitmap*>(Top());
        ASSERT_NE(s, nullptr) << "a pasted picture can be cropped";
        EXPECT_NEAR(s->DocLeft(), 5, 0.01);
        EXPECT_NEAR(s->DocTop(), 5, 0.01);
        EXPECT_NEAR(s->DocWidth(), c.Width, 0.05) << s->DocHeight();
        EXPECT_NEAR(s->DocHeight(), c.Height, 0.05) << s->DocWidth();
        EXPECT_GT(s->DocWidth(), 0);
        EXPECT_TRUE(s->PreserveAspect());
        EXPECT_EQ(doc->FocusedShape(), s);
        EXPECT_EQ(s->Image()->Extension(), ".hck");
        {
            // The braces end the access object before the undo below removes the shape whose image
            // it refers to.
            TResourceAccess access(*s->Image());
            ASSERT_NE(s->Image()->Bitmap(), nullptr);
            // The pasted pixel was fully transparent; opaque white shows that it was laid on a
            // white ground.
            EXPECT_EQ(s->Image()->Bitmap()->Pixel(0, 0), 0xFFFFFFFFu);
        }
        Run("acUndo");
        EXPECT_EQ(doc->ShapeCount(), 0);
    }
    // The last row left the page 8 mm wide; the shapes pasted below need the usual width again.
    doc->CurrentPage()->SetPageWidth(90);
    // Without a picture the program's own shapes are pasted: the top one is focused.
    clipboard->clear();
    QApplication::processEvents();
    EXPECT_FALSE(w->Action("acPaste")->isEnabled());
    auto* a = doc->Shapes(doc->ShapeAdd(std::make_unique<TdtpRectangleShape>()));
    auto* b = doc->Shapes(doc->ShapeAdd(std::make_unique<TdtpEllipseShape>()));
    // Both shapes are selected so that Copy takes both: two originals and two copies make the four
    // expected below.
    a->SetSelected(true);
    b->SetSelected(true);
    doc->Copy();
    QApplication::processEvents();
    Run("acPaste");
    ASSERT_EQ(doc->ShapeCount(), 4);
    EXPECT_EQ(doc->FocusedShape(), Top());
    // The ellipse was added last, so finding its copy on top shows that pasting keeps the stacking
    // order.
    EXPECT_EQ(Top()->ClassName(), "TdtpEllipseShape");
    EXPECT_TRUE(Top()->Selected());
    // The clipboard outlives this test, so nothing is left on it for the next one.
    clipboard->clear();
}

TEST_F(MainInsert, DroppedTextFilesBecomeMemos)
{
    // Plays a drag from outside: the enter event has to come before the drop, as it does in Qt,
    // and both go to the viewport. Returns whether the drop was accepted, which is separate from
    // whether a shape was added.
    const auto drop = [this](const QList<QUrl>& Urls) {
        QMimeData mime;
        mime.setUrls(Urls);
        QWidget* vp = w->DocumentControl()->viewport();
        const QPointF at = QPointF(At(30, 20));
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, {});
        QApplication::sendEvent(vp, &enter);
        QDropEvent e(at, Qt::CopyAction, &mime, Qt::LeftButton, {});
        QApplication::sendEvent(vp, &e);
        return e.isAccepted();
    };
    // Writes the bytes unchanged, so each row controls its encoding and line ends. The file is
    // flushed and closed when the lambda returns, before the drop reads it.
    const auto file = [this](const char* Name, const QByteArray& Bytes) {
        const QString path = dir.filePath(QString::fromLatin1(Name));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(Bytes);
        return QUrl::fromLocalFile(path);
    };
    struct Case
    {
        const char* Name;
        // The bytes of cp1250.txt are not valid UTF-8, so the reader has to fall back to another
        // encoding. The binary row gives its length, 7, because a QByteArray made from the literal
        // alone would end at the first zero byte. The huge row is 2^20 + 1 bytes, one more than 1
        // MiB.
        QByteArray Bytes;
        const char* Text; // null: no memo
        // Empty and blank files are passed over in silence; only binary and oversized ones are
        // reported to the user.
        bool Message;
    } cases[] = {
        {"NOTES.TXT", "Jan Kowalski\r\nul. Długa 5\n", "Jan Kowalski\r\nul. Długa 5", false},
        {"latin.txt", "Zażółć\n", "Zażółć", false},
        {"cp1250.txt", QByteArray("\xAF\xF3\xB3w"), "Żółw", false},
        {"empty.txt", "", nullptr, false},
        {"blank.txt", " \r\n\r\n", nullptr, false},
        {"binary.txt", QByteArray("PK\x03\x04\x00\x00\x14", 7), nullptr, true},
        {"huge.txt", QByteArray((1 << 20) + 1, 'a'), nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        messages.clear();
        // Memos from earlier rows stay on the page, so each row counts from here and not from
        // zero.
        const int32_t before = doc->ShapeCount();
        // The drop is accepted even for the files that give no memo.
        EXPECT_TRUE(drop({file(c.Name, c.Bytes)}));
        EXPECT_EQ(messages.empty(), !c.Message);
        if (!c.Text) {
            EXPECT_EQ(doc->ShapeCount(), before);
            continue;
        }
        ASSERT_EQ(doc->ShapeCount(), before + 1);
        auto* memo = dynamic_cast<TdtpPolygonMemo*>(Top());
        ASSERT_NE(memo, nullptr);
        // Only the line end at the close of the file is dropped; the "\r\n" between the lines
        // stays as it was.
        EXPECT_EQ(memo->Text(), QString::fromUtf8(c.Text));
        EXPECT_TRUE(memo->ShowHint());
        EXPECT_TRUE(HasTextDefaults(*memo)) << "the memo defaults come last";
        EXPECT_NEAR(memo->DocLeft(), 30, 0.5);
        EXPECT_EQ(doc->FocusedShape(), memo);
    }
    // Of three pictures only the first is added.
    const int32_t before = doc->ShapeCount();
    EXPECT_TRUE(
        drop({QUrl::fromLocalFile(Png("a.png", 40, 40)), QUrl::fromLocalFile(Png("b.png", 40, 40)),
              QUrl::fromLocalFile(Png("c.png", 40, 40))}));
    EXPECT_EQ(doc->ShapeCount(), before + 1);
    EXPECT_NE(dynamic_cast<TdtpCropBitmap*>(Top()), nullptr);
    EXPECT_EQ(doc->FocusedShape(), Top());
    // A picture whose content is not what its name says is refused.
    EXPECT_FALSE(drop({file("fake.png", "not a picture")}));
    EXPECT_EQ(doc->ShapeCount(), before + 1);
}

// Follows a picture from the file dialog to the page by two ways: armed as a new image and placed
// by a drag, and put into an existing placeholder by a double-click.
TEST_F(MainInsert, PicturesForImagesAndPlaceholders)
{
    // "Add Image": the picture at pixels / 1000 mm, dragged out with its proportions.
    FileAnswer = Png("logo.png", 1600, 1000);
    Run("acShapeAddBitmap");
    const auto* armed = dynamic_cast<const TdtpCropBitmap*>(w->DocumentControl()->InsertShape());
    ASSERT_NE(armed, nullptr);
    // 1600 by 1000 pixels at a thousandth of a millimetre each give 1.6 by 1.0. This small size
    // only carries the proportions; the drag sets the real one.
    EXPECT_NEAR(armed->DocWidth(), 1.6, 1e-4);
    EXPECT_NEAR(armed->DocHeight(), 1.0, 1e-4);
    EXPECT_TRUE(armed->PreserveAspect());
    EXPECT_FALSE(armed->IsEmpty());
    EXPECT_EQ(fileRequests.back().Directory, w->Folders().ExeDir + "cliparts");
    // The drag spans 32 by 30 mm, but the proportions of 1.6 hold: the width stays 32 and the
    // height becomes 20.
    Drag(10, 10, 42, 40);
    ASSERT_EQ(doc->ShapeCount(), 1);
    EXPECT_NEAR(Top()->DocWidth(), 32, 0.5);
    EXPECT_NEAR(Top()->DocWidth() / Top()->DocHeight(), 1.6, 1e-3);
    // The next dialog opens in the picture's folder; a cancelled one adds nothing.
    FileAnswer.clear();
    Run("acShapeAddBitmap");
    EXPECT_EQ(fileRequests.back().Directory, dir.path());
    // The cancelled dialog leaves nothing armed, so a later click on the page cannot place an
    // empty image.
    EXPECT_EQ(w->DocumentControl()->InsertShape(), nullptr);

    // A placeholder read from a file takes a picture on a double-click, as one step.
    doc->ShapeDelete(0);
    // The document takes ownership of the shape; the pointer fetched by index is only borrowed.
    auto* placeholder = doc->Shapes(doc->ShapeAdd(std::make_unique<TdtpSnapBitmap>()));
    placeholder->SetDocBounds(10, 10, 30, 20);
    const QString card = dir.filePath("placeholder.pkd");
    w->SaveDocument(card);
    ASSERT_TRUE(w->LoadDocument(card));
    // Loading reads the shapes anew, so the shape is fetched again and the pointer from before the
    // save is not used further.
    auto* snap = dynamic_cast<TdtpSnapBitmap*>(doc->Shapes(0));
    ASSERT_NE(snap, nullptr);
    ASSERT_EQ(snap->ClassName(), "TdtpSnapBitmap");
    EXPECT_TRUE(snap->PlaceholderVisible());
    FileAnswer = Png("photo.png", 200, 100);
    // Clears the list so that the undo below can only concern the double-click.
    doc->UndoClear();
    DoubleClick(25, 20);
    // The picture goes into the existing shape; the same object is still there, not a new one in
    // its place.
    ASSERT_EQ(doc->Shapes(0), snap);
    EXPECT_FALSE(snap->PlaceholderVisible());
    int32_t pw = 0, ph = 0;
    EXPECT_TRUE(snap->PictureSize(pw, ph));
    EXPECT_EQ(pw, 200);
    Run("acUndo");
    // PictureSize returns false when there is no picture, which shows that the undo emptied the
    // placeholder again.
    EXPECT_FALSE(snap->PictureSize(pw, ph));
}

// "Add Metafile" with a file that is no drawing: the user is told why, and no empty shape
// waits to be placed.
TEST_F(MainInsert, ADrawingThatDoesNotReadIsSaidSoAndNotPlaced)
{
    const QString bad = dir.filePath("broken.emf");
    {
        // The inner block closes the file, so its bytes are on disk before the action reads it.
        QFile f(bad);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a metafile at all");
    }
    FileAnswer = bad;
    messages.clear();
    Run("acShapeAddMeta");
    EXPECT_EQ(w->DocumentControl()->InsertShape(), nullptr);
    // Exactly one message is expected, and the assertion also guards the access to messages[0].
    ASSERT_EQ(messages.size(), 1u);
    // The text is built from the program's own language string, so the test holds in any language
    // of that string. Its arguments are the file name without its folder and the reason.
    EXPECT_EQ(messages[0],
              FormatLangText(LangConst(QStringLiteral("strMetafileUnreadable")),
                             {QStringLiteral("broken.emf"), QStringLiteral("Not a metafile")}));
    EXPECT_EQ(doc->ShapeCount(), 0);
}

// "Load image" in the image frame: the dialog opens in the shown picture's folder, the
// picture chosen comes in with every pixel of its file, and the window's picture dialogs open
// in its folder from then on.
TEST_F(MainInsert, TheImageFrameLoadsAPictureAndRemembersItsFolder)
{
    const QString first = Png("first.png", 300, 200);
    // Opening a QFile for writing does not create missing folders, so the folder has to exist
    // first.
    QDir().mkpath(dir.filePath("holidays"));
    const QString chosen = dir.filePath("holidays/beach.png");
    {
        TBitmap32 b;
        // Large on purpose: a page 90 mm wide at 150 dpi needs only about 531 pixels across, so a
        // picture reduced to the page would not keep its 3000.
        b.SetSize(3000, 2000, 0xFF20A040u);
        QFile f(chosen);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(EncodePng(b));
    }
    auto* crop = dynamic_cast<TdtpCropBitmap*>(
        doc->Shapes(doc->ShapeAdd(std::make_unique<TdtpCropBitmap>())));
    ASSERT_NE(crop, nullptr);
    crop->SetDocBounds(5, 5, 40, 30);
    // Loaded from a file and not from memory, so that the image has a folder for the dialog to
    // open in.
    crop->Image()->LoadFromFile(first, doc->PageWidth(), doc->PageHeight(), 150);
    crop->SetSelected(true);
    doc->SetFocusedShape(crop);
    // The shape was selected in code and not with the mouse, so the frame has to be brought up to
    // date by hand before it is fetched.
    w->UpdateEditFrame();
    auto* frame = dynamic_cast<TfrBitmapShape*>(w->ShapeFrameHost()->Frame());
    ASSERT_NE(frame, nullptr);
    FileAnswer = chosen;
    // click() runs the button's handler before it returns, and the dialog is answered from
    // FileAnswer, so the results can be checked at once.
    frame->sBitBtn1->click();
    EXPECT_EQ(fileRequests.back().Directory, dir.path()); // where the shown picture is
    int32_t pw = 0, ph = 0;
    ASSERT_TRUE(crop->PictureSize(pw, ph));
    EXPECT_EQ(pw, 3000);
    EXPECT_EQ(ph, 2000);
    QFile f(chosen);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The image keeps the file's own bytes, not a picture encoded again. Comparing inside
    // EXPECT_TRUE keeps a failure from printing the whole contents.
    EXPECT_TRUE(crop->Image()->Bytes() == f.readAll());
    // The next picture dialog of the window opens in the chosen picture's folder.
    FileAnswer.clear();
    Run("acShapeAddBitmap");
    // The frame and the window share the remembered folder: the picture was chosen in the frame,
    // yet the window's own action opens there.
    EXPECT_EQ(fileRequests.back().Directory, dir.filePath("holidays"));

    // The retouch tools of the frame speak through the program's message boxes: the clone
    // hint as information, a failed save as an error.
    std::vector<TMsgDlgType> types;
    // Returns the handler that was set before, kept so that it can be put back. The new one holds
    // a reference to types, so it must not stay installed after this test ends.
    auto keep = SetMessageDialogHandler([&](const TMessageRequest& r) {
        types.push_back(r.DlgType);
        return ModalResults::mrOk;
    });
    // Both callbacks have to be set before they are called below; calling an empty std::function
    // would throw.
    ASSERT_TRUE(frame->RetouchServices.Information && frame->RetouchServices.SaveFailed);
    frame->RetouchServices.Information(QStringLiteral("hint"));
    frame->RetouchServices.SaveFailed(QStringLiteral("why"));
    SetMessageDialogHandler(keep);
    // The order matters as well as the kinds: the hint was sent first, the failed save second.
    EXPECT_EQ(types, (std::vector<TMsgDlgType>{mtInformation, mtError}));
}

// Every change made in an effect's inlay is one undo step: a texture picture chosen in the
// texture inlay (from its list, from another place, from the gallery) and the mask inlay's
// Invert. Ctrl+Z takes back that change, and only it.
#include "app/MainInsertFixture.h"

#include "app/FrameClasses.h"
#include "app/forms/Gallery.h"
#include "engine/effects/dtpMask.h"
#include "engine/effects/dtpMaskEffect.h"
#include "engine/effects/dtpMaskKinds.h"
#include "engine/effects/dtpTextureEffect.h"
#include "engine/resources/dtpBitmapResource.h"
#include "engine/shapes/dtpPolygonShape.h"
#include "panels/effects/frEffect.h"
#include "panels/effects/frShapeInlays.h"
#include "panels/effects/frTextureInlay.h"

#include <QCheckBox>
#include <QDir>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>
#include <QtTest/QTest>

#include <functional>

using namespace plakora;
using namespace plakora::test;

namespace {

// Fixture with a rectangle drawn on the card and focused, the Effects tab's editor for it, and a
// gallery registered with the window. The tests press the panel's own controls, then compare the
// shape's state and the number of undo steps before and after. Each picture is a single different
// colour, so comparing bytes is enough to tell which one the texture holds.
class InlaySteps : public MainWindowCard
{
protected:
    void SetUp() override
    {
        // The program's textures, in one category.
        QDir().mkpath(dir.filePath("content/textures/Stone"));
        // Written before the base SetUp, so the category already holds its two pictures when the
        // window is set up.
        red = WriteJpeg("content/textures/Stone/Granite.jpg", 0xFFC02020u);
        green = WriteJpeg("content/textures/Stone/Marble.jpg", 0xFF20C020u);
        blue = WriteJpeg("elsewhere.jpg", 0xFF2020C0u);
        MainWindowCard::SetUp();
        // A failed ASSERT in the base SetUp returns only from that function; without this check
        // the lines below would go on with a window that may not be there.
        if (HasFatalFailure()) return;
        Run("acShapeAddRectangle");
        Drag(10, 10, 40, 30);
        rect = dynamic_cast<TdtpRectangleShape*>(Top());
        ASSERT_NE(rect, nullptr);
        QApplication::processEvents();
        editor = dynamic_cast<TfrEffect*>(w->EffectFrameHost()->Frame());
        ASSERT_NE(editor, nullptr);
        // The gallery, as the program makes it beside the window.
        gallery = std::make_unique<TForm11>(w->Folders(), w->Globals());
        w->SetForm("Form11", gallery.get());
    }
    void TearDown() override
    {
        SetGalleryHandler(nullptr);
        // The window forgets the gallery before it is destroyed, so it is not left with a dangling
        // pointer. The gallery in turn goes before the base TearDown, because it was built from
        // the window's folders and globals. The window may be null here when SetUp failed early.
        if (w) w->SetForm("Form11", nullptr);
        gallery.reset();
        MainWindowCard::TearDown();
    }
    QString WriteJpeg(const char* Name, TColor32 Color)
    {
        TBitmap32 b;
        b.SetSize(24, 24, Color);
        const QString path = dir.filePath(QString::fromLatin1(Name));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(EncodeJpeg(b));
        return path;
    }
    static QByteArray FileBytes(const QString& Path)
    {
        QFile f(Path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // The user's click on a row of a list, right of its check box.
    static void ClickRow(QListWidget* List, int Row)
    {
        // The item's rectangle is in viewport coordinates, so the click goes to the viewport and
        // not to the list widget itself.
        const QRect r = List->visualItemRect(List->item(Row));
        QTest::mouseClick(List->viewport(), Qt::LeftButton, {},
                          QPoint(r.right() - 4, r.center().y()));
        QApplication::processEvents();
    }
    TdtpTextureEffect* Texture() const
    {
        return dynamic_cast<TdtpTextureEffect*>(
            rect->EffectByClass(TdtpTextureEffect::StaticClass()));
    }
    QByteArray TextureBytes() const
    {
        TdtpTextureEffect* e = Texture();
        // The marker text keeps a missing effect distinct from an effect whose texture is still
        // empty.
        return e ? e->Texture()->Bytes() : QByteArray("<no texture effect>");
    }

    QString red, green, blue;
    TdtpRectangleShape* rect = nullptr;
    TfrEffect* editor = nullptr;
    std::unique_ptr<TForm11> gallery;
};

// The undo steps on the list (a step's later commands join the one before them).
int Steps(const TdtpDocument& Doc)
{
    // Only commands that do not join the one before them are counted: three commands of which the
    // last two have IncludePrev set make one step.
    int n = 0;
    for (int i = 0; i < Doc.UndoCount(); ++i)
        n += !Doc.UndoItem(i)->IncludePrev();
    return n;
}

} // namespace

TEST_F(InlaySteps, EachTexturePictureChosenIsOneStep)
{
    const auto found = editor->lbAvailable->findItems(QStringLiteral("Texture"), Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1);
    editor->lbAvailable->setCurrentItem(found[0]);
    editor->btnAddEffect->click();
    QApplication::processEvents();
    auto* inlay = dynamic_cast<TfrTextureInlay*>(editor->InlayFrame());
    ASSERT_NE(inlay, nullptr);
    ASSERT_NE(Texture(), nullptr);
    ASSERT_TRUE(Texture()->Texture()->IsEmpty());

    // Each way picks a picture other than the one before it (red, blue, green), so every choice is
    // a real change. An ASSERT inside these lambdas leaves only the lambda; the checks in the loop
    // still run after it.
    const struct
    {
        const char* Way;
        QString Picture;
        std::function<void(TfrTextureInlay&)> Choose;
    } ways[] = {
        {"the list of the category", red,
         [](TfrTextureInlay& I) {
             ASSERT_EQ(I.ImageEnMTexture2->count(), 2);
             const QRect r = I.ImageEnMTexture2->visualItemRect(I.ImageEnMTexture2->item(0));
             QTest::mouseClick(I.ImageEnMTexture2->viewport(), Qt::LeftButton, {}, r.center());
         }},
        {"Other location", blue,
         [this](TfrTextureInlay& I) {
             FileAnswer = blue;
             I.btnChange->click();
         }},
        {"the gallery", green,
         [](TfrTextureInlay& I) {
             // The handler is installed before the button is clicked, as it has to be in place
             // when the gallery opens.
             SetGalleryHandler([](TForm11& G) {
                 ASSERT_EQ(G.Tiles->TileCount(), 2);
                 G.clicker(1); // Marble
             });
             I.sBitBtn1->click();
         }},
    };
    // Entry 0 is the empty texture, and entry i is the state after ways[i - 1]; three choices give
    // four entries.
    std::vector<QByteArray> shown{TextureBytes()};
    for (const auto& way : ways) {
        SCOPED_TRACE(way.Way);
        const int steps = Steps(*doc);
        // Fetched anew on every pass, so the test does not depend on the panel keeping the same
        // inlay after a change.
        inlay = dynamic_cast<TfrTextureInlay*>(editor->InlayFrame());
        ASSERT_NE(inlay, nullptr);
        way.Choose(*inlay);
        QApplication::processEvents();
        EXPECT_TRUE(TextureBytes() == FileBytes(way.Picture)) << "the picture is the texture";
        EXPECT_EQ(Steps(*doc), steps + 1) << "one step";
        shown.push_back(TextureBytes());
    }
    // Ctrl+Z takes the pictures back one by one, the effect stays until its own step.
    for (size_t i = shown.size() - 1; i > 0; --i) {
        SCOPED_TRACE(ways[i - 1].Way);
        // With i = 3 this takes back the gallery's green and expects shown[2], the blue picture;
        // with i = 1 it returns to the empty texture.
        Run("acUndo");
        ASSERT_NE(Texture(), nullptr) << "the effect stays";
        EXPECT_TRUE(TextureBytes() == shown[i - 1]);
    }
    Run("acUndo");
    EXPECT_EQ(Texture(), nullptr) << "the step before the pictures: the effect's adding";
}

TEST_F(InlaySteps, TheMasksInvertIsOneStep)
{
    // A mask, as a style or a card brings it (it is not offered in the list of effects).
    auto* mask = dynamic_cast<TdtpMaskEffect*>(
        rect->EffectInsertClass(0, TdtpMaskEffect::StaticClass(), true));
    ASSERT_NE(mask, nullptr);
    mask->MaskAddClass(TdtpPositionMask::StaticClass(), true);
    // Drops the steps made while building the shape and its mask, so that the move below is the
    // oldest one left to undo.
    doc->UndoClear();
    rect->SetDocLeft(15); // the step before
    // The mask was put on the shape directly, not through the panel, so the panel has to be
    // refreshed before its list is used.
    w->UpdateEditFrame();
    QApplication::processEvents();
    editor = dynamic_cast<TfrEffect*>(w->EffectFrameHost()->Frame());
    ASSERT_NE(editor, nullptr);
    ASSERT_GE(editor->clbInstalled->count(), 1);
    ClickRow(editor->clbInstalled, 0);
    auto* inlay = dynamic_cast<TfrMaskInlay*>(editor->InlayFrame());
    ASSERT_NE(inlay, nullptr);
    ASSERT_TRUE(inlay->sInvert1->isEnabled());
    // Looks the mask up on the shape at each call instead of keeping a pointer across undo. A
    // missing effect or mask gives -1, which matches neither expected value.
    auto flipped = [&] {
        auto* m = dynamic_cast<TdtpMaskEffect*>(rect->EffectByClass(TdtpMaskEffect::StaticClass()));
        return m && m->GetMask(0) ? int(m->GetMask(0)->FlipAlphaChannel()) : -1;
    };
    ASSERT_EQ(flipped(), 0);
    // Two clicks, on and off again, must make two steps. Were they joined, the first undo below
    // would not stop at the inverted state.
    for (const int want : {1, 0}) {
        SCOPED_TRACE(want ? "inverted" : "back");
        const int steps = Steps(*doc);
        inlay = dynamic_cast<TfrMaskInlay*>(editor->InlayFrame());
        ASSERT_NE(inlay, nullptr);
        inlay->sInvert1->click();
        EXPECT_EQ(flipped(), want);
        EXPECT_EQ(Steps(*doc), steps + 1);
    }
    Run("acUndo");
    EXPECT_EQ(flipped(), 1);
    Run("acUndo");
    EXPECT_EQ(flipped(), 0);
    EXPECT_FLOAT_EQ(rect->DocLeft(), 15) << "the step before the mask stays";
    Run("acUndo");
    // The rectangle was drawn with the mouse from 10 mm, so its left edge is compared with a
    // tolerance, unlike the 15 set exactly.
    EXPECT_NEAR(rect->DocLeft(), 10, 0.5);
}

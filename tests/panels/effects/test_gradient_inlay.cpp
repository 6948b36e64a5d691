// The gradient inlay on the Effects tab, offscreen: "Custom" on two colours, the alpha bars
// and colour buttons, every change one undo step, gradient files saved and applied from the
// thumbnails, saves that fail saying what failed with undo recording on again, and a whole
// session: a three-stop gradient built for a text, saved, loaded onto another shape, and both
// undone and redone.
#include "EffectPanelFixture.h"

#include "panels/effects/frGradientInlay.h"
#include "panels/gradients/GradBuilder.h"
#include "panels/gradients/GradientFile.h"
#include "panels/gradients/GradientThumbs.h"

#include "engine/effects/dtpGradientEffect.h"
#include "engine/text/dtpTextKinds.h"
#include "engine/text/dtpTextShape.h"
#include "panels/dialogs/stats.h"
#include "platform/gfx/Bitmap32.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest/QTest>

using namespace plakora;
using namespace plakora::effecttest;

namespace {

struct TGradientTestHost : TTestEffectHost, TfrGradientHost
{
    QStringList GradientDirs() const override { return Dirs; }
    QString GradientSaveDir() const override { return SaveDir; }
    QString GradientSaveFileName(const QString& Dir) override
    {
        AskedIn = Dir;
        return SaveName;
    }
    Tstats* GradientProgress() override { return Progress; }
    QString GradientMenuCaption(const QString& Name) const override
    {
        return Name == QLatin1String("Save1") ? QStringLiteral("Save it") : QString();
    }
    QStringList Dirs;
    QString SaveDir;
    QString SaveName;
    QString AskedIn;
    Tstats* Progress = nullptr;
};

struct TChooseColor
{
    explicit TChooseColor(TColor C)
        : old(SetEffectColorChooser([C](TColor& c) {
              c = C;
              return true;
          }))
    {
    }
    ~TChooseColor() { SetEffectColorChooser(std::move(old)); }
    TEffectColorChooser old;
};

// Runs Body on the gradient builder once it shows, from inside its modal loop.
void WhenBuilderShows(std::function<void(TGradBuilder&)> Body)
{
    QTimer::singleShot(0, [Body = std::move(Body)] {
        auto* b = dynamic_cast<TGradBuilder*>(QApplication::activeModalWidget());
        if (!b) {
            ADD_FAILURE() << "no gradient builder";
            if (QWidget* w = QApplication::activeModalWidget()) w->close();
            return;
        }
        Body(*b);
    });
}

std::vector<std::pair<TColor32, double>> Stops(const TdtpColorStopList& L)
{
    std::vector<std::pair<TColor32, double>> v;
    for (int32_t i = 0; i < L.Count(); ++i)
        v.emplace_back(L.GetStop(i)->Color(), L.GetStop(i)->Position());
    return v;
}

class GradientInlay : public TEffectPanelFixture
{
protected:
    void SetUp() override
    {
        TEffectPanelFixture::SetUp();
        ASSERT_TRUE(dir.isValid());
        ghost = std::make_shared<TGradientTestHost>();
        ghost->SaveDir = dir.filePath(QStringLiteral("user"));
        ghost->Dirs = {dir.filePath(QStringLiteral("program")), ghost->SaveDir};
        progress.Pause = [this](std::chrono::milliseconds) { ++pauses; };
        ghost->Progress = &progress;
        editor->SetEffectHost(ghost);
    }
    TdtpGradientEffect* AddGradient()
    {
        auto* e = dynamic_cast<TdtpGradientEffect*>(AddThroughEditor("Gradient"));
        EXPECT_NE(e, nullptr);
        EXPECT_NE(Inlay<TfrGradientInlay>(), nullptr) << editor->InlayClass().toStdString();
        return e;
    }
    TfrGradientInlay* GI() { return Inlay<TfrGradientInlay>(); }
    // The undo steps on the list (a step's later commands include the one before).
    int32_t Steps() const
    {
        int32_t n = 0;
        for (int32_t i = 0; i < doc.UndoCount(); ++i)
            n += !doc.UndoItem(i)->IncludePrev();
        return n;
    }

    QTemporaryDir dir;
    std::shared_ptr<TGradientTestHost> ghost;
    Tstats progress;
    int pauses = 0;
};

} // namespace

TEST_F(GradientInlay, CustomOnTwoColoursMakesTheirStopsAndOpensTheBuilder)
{
    TdtpGradientEffect* e = AddGradient();
    ASSERT_NE(e, nullptr);
    TfrGradientInlay* gi = GI();
    EXPECT_EQ(gi->pnlEffectName->text(), "  Gradient");
    EXPECT_EQ(gi->cbbPreset->count(), 24);
    EXPECT_EQ(gi->cbbDirection->itemText(8), "FromCenter");
    EXPECT_EQ(gi->cbbFillMethod->itemText(2), "Col1-Col2-Col1");
    EXPECT_TRUE(gi->rbUseColors->isChecked());
    EXPECT_TRUE(gi->rbAlpha->isChecked());
    EXPECT_FALSE(gi->sBitBtn1->isEnabled());
    EXPECT_EQ(gi->sBitBtn2->text(), "Save it");
    EXPECT_EQ(gi->sBitBtn1->text(), "Modify");
    const int32_t steps = Steps();

    TsGradArray shown;
    WhenBuilderShows([&](TGradBuilder& b) {
        shown = b.g;
        b.sButton1->click();
    });
    gi->rbCustom1->click();
    EXPECT_EQ(shown, (TsGradArray{{0xFFFFFF, 0, 397, 1, 0}, {0, 0, 0, 1, 0}}));
    EXPECT_EQ(e->PaletteMethod(), pmColorStops);
    ASSERT_EQ(e->Stops().Count(), 2);
    EXPECT_EQ(e->Stops().GetStop(0)->Color(), 0xFFFFFFFFu);
    EXPECT_EQ(e->Stops().GetStop(0)->Position(), 0);
    EXPECT_EQ(e->Stops().GetStop(1)->Color(), 0xFF000000u);
    EXPECT_DOUBLE_EQ(e->Stops().GetStop(1)->Position(), 0.9925);
    EXPECT_TRUE(GI()->sBitBtn1->isEnabled());
    EXPECT_TRUE(GI()->rbCustom1->isChecked());
    EXPECT_EQ(Steps(), steps + 1) << "the click and the builder are one step";

    // "Modify" cancelled changes no stop and records nothing.
    WhenBuilderShows([](TGradBuilder& b) {
        b.a.NewPoint(100, 0x00FF00);
        b.ReCalcData();
        b.BitBtn1->click();
    });
    GI()->sBitBtn1->click();
    EXPECT_EQ(e->Stops().Count(), 2);
    EXPECT_EQ(Steps(), steps + 1);

    doc.Undo();
    auto* back = dynamic_cast<TdtpGradientEffect*>(shape->Effects(0));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->PaletteMethod(), pmTwoColors);
    EXPECT_EQ(back->Stops().Count(), 0);
    EXPECT_EQ(editor->GetSelectedEffect(), back);
    EXPECT_TRUE(GI()->rbUseColors->isChecked());
    doc.Redo();
    back = dynamic_cast<TdtpGradientEffect*>(shape->Effects(0));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->PaletteMethod(), pmColorStops);
    EXPECT_EQ(back->Stops().Count(), 2);
}

TEST_F(GradientInlay, AlphaBarsAndColourButtonsKeepTheOtherPartAndEachChangeIsAStep)
{
    TdtpGradientEffect* e = AddGradient();
    ASSERT_NE(e, nullptr);
    const int32_t steps = Steps();
    GI()->trbAlpha1->setValue(128);
    EXPECT_EQ(e->Color1(), 0x80FFFFFFu);
    {
        const TChooseColor red(0x0000FF);
        GI()->cpbColor1->click();
    }
    EXPECT_EQ(e->Color1(), 0x80FF0000u);
    EXPECT_EQ(GI()->trbAlpha1->value(), 128);
    // A drag of the second bar is one step, whatever it passes.
    Drag(GI()->trbAlpha2, {200, 150, 60});
    EXPECT_EQ(e->Color2(), 0x3C000000u);
    GI()->cbbDirection->setCurrentIndex(4);
    GI()->cbbDirectionChange();
    GI()->cbbFillMethod->setCurrentIndex(3);
    GI()->cbbFillMethodChange();
    GI()->rbRed->click();
    GI()->rbUsePreset->click();
    GI()->cbbPreset->setCurrentIndex(8);
    GI()->cbbPresetChange();
    EXPECT_EQ(e->Direction(), 4);
    EXPECT_EQ(e->FillMethod(), 3);
    EXPECT_EQ(e->Replace(), rtReplaceRed);
    EXPECT_EQ(e->PaletteMethod(), pmPreset);
    EXPECT_EQ(e->Preset(), 8);
    EXPECT_EQ(Steps(), steps + 8);

    auto gradient = [this] { return dynamic_cast<TdtpGradientEffect*>(shape->Effects(0)); };
    doc.Undo(); // the preset
    EXPECT_EQ(gradient()->Preset(), 0);
    doc.Undo(); // the method
    doc.Undo(); // the channel
    EXPECT_EQ(gradient()->Replace(), rtReplaceAlpha);
    EXPECT_EQ(gradient()->PaletteMethod(), pmTwoColors);
    doc.Undo();
    doc.Undo();
    doc.Undo(); // the drag
    EXPECT_EQ(gradient()->Color2(), 0xFF000000u);
    EXPECT_EQ(gradient()->Direction(), 0);
    EXPECT_EQ(GI()->trbAlpha2->value(), 255);
    doc.Redo();
    EXPECT_EQ(gradient()->Color2(), 0x3C000000u);
    EXPECT_EQ(shape->EffectCount(), 1);
}

TEST_F(GradientInlay, AfterAnUndoTheInlayNeverTouchesTheEffectUndoFreed)
{
    // Undo frees the effect it replaces (a step of the inlay) or removes (the add); the
    // editor hands the inlay the effect of the stack only when it refreshes afterwards.
    // Until then every control of the inlay leaves the freed effect alone.
    for (const bool undoTheAdd : {false, true}) {
        SCOPED_TRACE(undoTheAdd ? "the add undone" : "a direction undone");
        while (shape->EffectCount() > 0)
            shape->EffectDelete(0);
        doc.UndoClear();
        ASSERT_NE(AddGradient(), nullptr);
        if (!undoTheAdd) {
            GI()->cbbDirection->setCurrentIndex(4);
            GI()->cbbDirectionChange();
            ASSERT_EQ(Steps(), 2);
        }
        TfrGradientInlay* gi = GI();
        ASSERT_NE(gi, nullptr);
        doc.OnShapeChanged = nullptr;
        doc.Undo();
        EXPECT_EQ(gi->Effect(), nullptr);
        // A marker of the inlay moved, a list and a radio used: under the address sanitizer a
        // write to the freed effect ends the test here.
        Drag(gi->trbAlpha1, {120, 60});
        gi->trbAlpha2->setValue(30);
        gi->cbbFillMethod->setCurrentIndex(2);
        gi->cbbFillMethodChange();
        gi->rbRed->click();
        EXPECT_EQ(Steps(), undoTheAdd ? 0 : 1) << "nothing recorded";
        doc.OnShapeChanged = [this](TdtpDocument*, TdtpShape*) {
            if (editor) editor->SetDocument(&doc);
        };
        editor->SetDocument(&doc);
        if (undoTheAdd) {
            EXPECT_EQ(shape->EffectCount(), 0);
            continue;
        }
        auto* back = dynamic_cast<TdtpGradientEffect*>(shape->Effects(0));
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->Direction(), 0);
        EXPECT_EQ(back->FillMethod(), 0);
        EXPECT_EQ(back->Replace(), rtReplaceAlpha);
        EXPECT_EQ(back->Color1(), 0xFFFFFFFFu);
        EXPECT_EQ(back->Color2(), 0xFF000000u);
        // The refreshed inlay edits the effect undo brought back.
        ASSERT_EQ(GI()->Effect(), back);
        Drag(GI()->trbAlpha1, {120, 60});
        EXPECT_EQ(back->Color1(), 0x3CFFFFFFu);
        EXPECT_EQ(Steps(), 2);
    }
}

TEST_F(GradientInlay, ASavedGradientComesBackFromItsThumbnail)
{
    TdtpGradientEffect* e = AddGradient();
    ASSERT_NE(e, nullptr);
    {
        const TdtpUndoOff off(&doc);
        e->SetPaletteMethod(pmColorStops);
        e->Stops().AddStop(0xFFFF8000u, 0);
        e->Stops().AddStop(0xFF0080FFu, 0.6);
        e->StopsAlpha().AddStop(0xFF000000u, 0);
        e->StopsAlpha().AddStop(0xFF808080u, 1);
        e->SetDirection(6);
        e->SetFillMethod(1);
        e->SetColor1(0x40102030u);
    }
    const QByteArray saved = GradientFileBytes(*e);
    const int32_t steps = Steps();
    // A name typed without extension gives the gradient file and its picture.
    ghost->SaveName = ghost->SaveDir + QStringLiteral("/Sunrise");
    GI()->sBitBtn2->click();
    EXPECT_EQ(ghost->AskedIn, ghost->SaveDir);
    EXPECT_TRUE(ghost->Messages.isEmpty()) << ghost->Messages.join(u'\n').toStdString();
    EXPECT_TRUE(QFile::exists(ghost->SaveDir + QStringLiteral("/Sunrise.pkv")));
    EXPECT_TRUE(IsGradientPreviewFile(ghost->SaveDir + QStringLiteral("/Sunrise.jpg")));
    EXPECT_EQ(Steps(), steps) << "saving changes nothing";
    EXPECT_TRUE(doc.UndoEnabled());
    EXPECT_FALSE(progress.isVisible());
    EXPECT_EQ(pauses, 1) << "the progress form showed while writing";
    ASSERT_EQ(GI()->ImageEnMGrad2->count(), 1);

    {
        const TdtpUndoOff off(&doc);
        e->Stops().Clear();
        e->SetPaletteMethod(pmPreset);
        e->SetDirection(0);
        e->SetReplace(rtReplaceGreen);
        e->SetSource(-1);
    }
    QListWidget* view = GI()->ImageEnMGrad2;
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                      view->visualItemRect(view->item(0)).center());
    EXPECT_EQ(Steps(), steps + 1) << "the load is one step";
    auto* now = dynamic_cast<TdtpGradientEffect*>(shape->Effects(0));
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(now->Replace(), rtReplaceGreen) << "the channel is the effect's own";
    EXPECT_EQ(now->Source(), -1);
    now->SetReplace(rtReplaceAlpha);
    now->SetSource(EffectSourceChain);
    EXPECT_EQ(GradientFileBytes(*now), saved);
}

TEST_F(GradientInlay, ASaveThatFailsSaysWhatFailedAndLeavesUndoOn)
{
    ASSERT_NE(AddGradient(), nullptr);
    const int32_t steps = Steps();
    QFile blocker(dir.filePath(QStringLiteral("plain")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    // No folder for gradient files can be made.
    ghost->SaveDir = blocker.fileName() + QStringLiteral("/gradients");
    ghost->SaveName = ghost->SaveDir + QStringLiteral("/x.pkv");
    GI()->sBitBtn2->click();
    ASSERT_EQ(ghost->Messages.size(), 1);
    EXPECT_TRUE(ghost->Messages[0].contains(QStringLiteral("Cannot create the folder")));
    EXPECT_TRUE(ghost->AskedIn.isEmpty()) << "no dialog without a folder";

    // The chosen file cannot be written.
    ghost->SaveDir = dir.filePath(QStringLiteral("user"));
    ghost->SaveName = blocker.fileName() + QStringLiteral("/below.pkv");
    GI()->sBitBtn2->click();
    ASSERT_EQ(ghost->Messages.size(), 2);
    EXPECT_TRUE(ghost->Messages[1].contains(QStringLiteral("below.pkv")))
        << ghost->Messages[1].toStdString();
    EXPECT_TRUE(doc.UndoEnabled());
    EXPECT_FALSE(progress.isVisible());

    // A picture of that name that is not ours.
    QDir().mkpath(ghost->SaveDir);
    QFile photo(ghost->SaveDir + QStringLiteral("/Me.jpg"));
    ASSERT_TRUE(photo.open(QIODevice::WriteOnly));
    photo.write("\xFF\xD8\xFF\xE0 a photo");
    photo.close();
    ghost->SaveName = ghost->SaveDir + QStringLiteral("/Me.pkv");
    GI()->sBitBtn2->click();
    ASSERT_EQ(ghost->Messages.size(), 3);
    EXPECT_TRUE(ghost->Messages[2].contains(QStringLiteral("Me.jpg")));
    EXPECT_FALSE(QFile::exists(ghost->SaveDir + QStringLiteral("/Me.pkv")));
    EXPECT_TRUE(doc.UndoEnabled());
    EXPECT_EQ(Steps(), steps);

    // Cancelling the dialog writes nothing and says nothing.
    ghost->SaveName.clear();
    GI()->sBitBtn2->click();
    EXPECT_EQ(ghost->Messages.size(), 3);
    // A thumbnail whose gradient file is missing is reported and changes nothing.
    TdtpGradientEffect other;
    SaveGradientFile(other, ghost->SaveDir + QStringLiteral("/Lost.pkv"));
    QFile::remove(ghost->SaveDir + QStringLiteral("/Lost.pkv"));
    GI()->ApplyGradientFile(ghost->SaveDir + QStringLiteral("/Lost.pkv"));
    ASSERT_EQ(ghost->Messages.size(), 4);
    EXPECT_EQ(Steps(), steps);
}

namespace {

constexpr float kDpm = 6;

class GradientSession : public GradientInlay
{
protected:
    void SetUp() override
    {
        GradientInlay::SetUp();
        RegisterTextShapeClasses();
        doc.OnShapeChanged = nullptr;
        auto t = std::make_unique<TdtpTextShape>();
        t->SetFontName(QStringLiteral("DejaVu Sans"));
        t->SetFontHeight(9);
        t->SetDocLeft(12);
        t->SetDocTop(24);
        t->SetText(QStringLiteral("Gradient"));
        t->SetFontColor(0x2040C0);
        text = t.get();
        doc.ShapeAdd(std::move(t));
        Focus(text);
        doc.OnShapeChanged = [this](TdtpDocument*, TdtpShape*) {
            if (editor) editor->SetDocument(&doc);
        };
        editor->SetDocument(&doc);
        doc.UndoClear();
    }
    void Focus(TdtpShape* S)
    {
        for (TdtpShape* s : {static_cast<TdtpShape*>(shape), static_cast<TdtpShape*>(text)})
            s->SetSelected(s == S);
        doc.SetFocusedShape(S);
        editor->SetDocument(&doc);
    }
    TBitmap32 Render(TdtpShape* S)
    {
        TBitmap32 b;
        b.SetSize(int32_t(80 * kDpm), int32_t(50 * kDpm), 0xFFFFFFFFu);
        TDeviceContext ctx;
        ctx.ActualDpm = ctx.CacheDpm = kDpm;
        S->PaintShapeTo(b, {0, 0, 80, 50}, ctx, false);
        return b;
    }
    static int64_t Differing(const TBitmap32& A, const TBitmap32& B)
    {
        int64_t n = 0;
        for (int32_t y = 0; y < A.Height(); ++y)
            for (int32_t x = 0; x < A.Width(); ++x)
                n += A.Pixel(x, y) != B.Pixel(x, y);
        return n;
    }
    TdtpGradientEffect* GradientOf(TdtpEffectShape* S)
    {
        return S->EffectCount() ? dynamic_cast<TdtpGradientEffect*>(S->Effects(0)) : nullptr;
    }
    TdtpTextShape* text = nullptr;
};

} // namespace

TEST_F(GradientSession, AThreeStopGradientForATextSavedLoadedOntoAnotherShapeAndUndone)
{
    const TBitmap32 textBefore = Render(text);
    const TBitmap32 rectBefore = Render(shape);

    // The text gets a gradient; "Custom" opens the builder, where a red stop is put in the
    // middle of the colour strip and given its colour by a double click.
    ASSERT_NE(AddGradient(), nullptr);
    WhenBuilderShows([](TGradBuilder& b) {
        const QPoint middle(200 + TGradStripView::PreviewOffset - 1, 13);
        QTest::mouseClick(b.Panel2, Qt::LeftButton, {}, middle);
        const TChooseColor red(0x0000FF);
        QTest::mouseDClick(b.Panel2, Qt::LeftButton, {}, middle);
        EXPECT_EQ(b.a.Count(), 3);
        b.sButton1->click();
    });
    GI()->rbCustom1->click();
    TdtpGradientEffect* onText = GradientOf(text);
    ASSERT_NE(onText, nullptr);
    const std::vector<std::pair<TColor32, double>> three = Stops(onText->Stops());
    ASSERT_EQ(three.size(), 3u);
    EXPECT_EQ(three[0], std::make_pair(0xFFFFFFFFu, 0.0));
    EXPECT_EQ(three[1], std::make_pair(0xFFFF0000u, 0.5));
    EXPECT_EQ(three[2].first, 0xFF000000u);
    const TBitmap32 textEdited = Render(text);
    EXPECT_GT(Differing(textBefore, textEdited), 500) << "the gradient shows on the text";

    // Saved as a file into the user's gradient folder.
    ghost->SaveName = ghost->SaveDir + QStringLiteral("/Three stops.pkv");
    GI()->sBitBtn2->click();
    ASSERT_TRUE(QFile::exists(ghost->SaveName));
    ASSERT_TRUE(ghost->Messages.isEmpty()) << ghost->Messages.join(u'\n').toStdString();

    // The rectangle gets a gradient of its own and the file from the thumbnails.
    Focus(shape);
    ASSERT_NE(AddGradient(), nullptr);
    QListWidget* view = GI()->ImageEnMGrad2;
    ASSERT_EQ(view->count(), 1);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                      view->visualItemRect(view->item(0)).center());
    TdtpGradientEffect* onRect = GradientOf(shape);
    ASSERT_NE(onRect, nullptr);
    EXPECT_EQ(onRect->PaletteMethod(), pmColorStops);
    EXPECT_EQ(Stops(onRect->Stops()), three);
    const TBitmap32 rectEdited = Render(shape);
    EXPECT_GT(Differing(rectBefore, rectEdited), 500);

    // Undo: the load, the rectangle's gradient, the text's stops, the text's gradient.
    EXPECT_EQ(Steps(), 4);
    doc.Undo();
    ASSERT_NE(GradientOf(shape), nullptr);
    EXPECT_EQ(GradientOf(shape)->PaletteMethod(), pmTwoColors);
    EXPECT_EQ(GradientOf(shape)->Stops().Count(), 0);
    while (doc.UndoCount() > 0)
        doc.Undo();
    EXPECT_EQ(text->EffectCount(), 0);
    EXPECT_EQ(shape->EffectCount(), 0);
    EXPECT_EQ(Differing(textBefore, Render(text)), 0);
    EXPECT_EQ(Differing(rectBefore, Render(shape)), 0);

    while (doc.RedoCount() > 0)
        doc.Redo();
    ASSERT_NE(GradientOf(text), nullptr);
    ASSERT_NE(GradientOf(shape), nullptr);
    EXPECT_EQ(Stops(GradientOf(shape)->Stops()), three);
    EXPECT_EQ(Differing(textEdited, Render(text)), 0);
    EXPECT_EQ(Differing(rectEdited, Render(shape)), 0);
}

TEST_F(GradientSession, TheShapeShowsTheGradientTheBuilderShowedAtOk)
{
    // The rectangle, 40 mm wide without an outline, drawn at 10 pixels per millimetre: its
    // 400 columns stand beside the builder's 400-pixel preview.
    Focus(shape);
    {
        const TdtpUndoOff off(&doc);
        shape->SetUseOutline(false);
    }
    ghost->Dirs = {QStringLiteral(PLAKORA_SOURCE_CONTENT_DIR "/gradients")};
    TdtpGradientEffect* e = AddGradient();
    ASSERT_NE(e, nullptr);
    // A preset first: its five stops are what "Custom" keeps and "Edit" shows.
    GI()->rbUsePreset->click();
    GradientOf(shape)->BuildPalette();
    GI()->rbCustom1->click();
    ASSERT_EQ(GradientOf(shape)->Stops().Count(), 5);
    QImage shown, before;
    int32_t markers = 0;
    WhenBuilderShows([&](TGradBuilder& b) {
        before = b.ImageEnView1->Image();
        QListWidget* view = b.ImageEnMGrad2;
        QListWidgetItem* rainbow = nullptr;
        for (int i = 0; i < view->count(); ++i)
            if (GradientFileOfItem(view->item(i)).endsWith(QStringLiteral("/Rainbow.pkv")))
                rainbow = view->item(i);
        if (!rainbow) {
            ADD_FAILURE() << "no rainbow among the thumbnails";
            b.BitBtn1->click();
            return;
        }
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                          view->visualItemRect(rainbow).center());
        shown = b.ImageEnView1->Image();
        markers = b.a.Count();
        b.sButton1->click();
    });
    GI()->sBitBtn1->click();
    ASSERT_FALSE(shown.isNull());
    EXPECT_GT(markers, 8) << "the rainbow's colours are markers now";

    // The gradient runs across the area the effect draws on, the shape with its margins; the
    // shape's own columns are compared with the preview's at the same place of the gradient.
    constexpr float dpm = 10;
    const TFloatRect area = shape->CurbedRect();
    const int32_t w = int32_t(std::lround(shape->CurbedWidth() * dpm));
    const int32_t h = int32_t(std::lround(shape->CurbedHeight() * dpm));
    ASSERT_GT(w, 390);
    TBitmap32 b;
    b.SetSize(w, h, 0xFFFFFFFFu);
    TDeviceContext ctx;
    ctx.ActualDpm = ctx.CacheDpm = dpm;
    shape->PaintShapeTo(b, area, ctx, true);
    const int32_t first = int32_t(std::ceil(shape->EffectiveCurbLeft() * dpm)) + 1;
    const int32_t last = w - int32_t(std::ceil(shape->EffectiveCurbRight() * dpm)) - 2;
    ASSERT_GT(last - first, 380);
    // The shape's column x lies at x / (w - 1) of the gradient, which the preview shows at
    // column 400 x / (w - 1); both are sampled, so a column may match its neighbour's colour
    // where the rainbow is steep.
    auto difference = [](QRgb A, TColor32 B) {
        return std::max({std::abs(qRed(A) - RedComponent(B)),
                         std::abs(qGreen(A) - GreenComponent(B)),
                         std::abs(qBlue(A) - BlueComponent(B))});
    };
    int32_t largest = 0, largestFromBefore = 0;
    int64_t sum = 0, compared = 0;
    for (int32_t x = first; x <= last; ++x) {
        const TColor32 p = b.Pixel(x, h / 2);
        const int column = std::min(399, int(std::lround(double(x) * 400 / (w - 1))));
        int32_t nearest = 255;
        for (int c = std::max(0, column - 2); c <= std::min(399, column + 2); ++c)
            nearest = std::min(nearest, difference(shown.pixel(c, 25), p));
        largest = std::max(largest, nearest);
        sum += difference(shown.pixel(column, 25), p);
        ++compared;
        largestFromBefore =
            std::max(largestFromBefore,
                     difference(before.pixel(column, 25), TColor32(shown.pixel(column, 25))));
    }
    EXPECT_GT(largestFromBefore, 100) << "the builder showed the rainbow, not the five stops";
    EXPECT_LE(largest, 8);
    EXPECT_LE(double(sum) / double(compared), 4.0);
    // The green of the rainbow's middle is on the shape.
    EXPECT_GT(GreenComponent(b.Pixel(w / 2, h / 2)), 200);
    EXPECT_EQ(Steps(), 4) << "the gradient, the preset, custom and the builder's result";
}

// A whole session on the Effects tab, offscreen: a shadow, a blur and a frame are added to a
// text through the editor, each is edited through its inlay (typed sizes, a knob drag, bar
// drags, a chosen colour), the stack is reordered and an effect switched off and on; undoing
// everything gives back the text's original pixels, and redoing everything the edited ones.
#include "EffectPanelFixture.h"

#include "panels/effects/frFilterInlays.h"
#include "panels/effects/frKnobInlays.h"
#include "panels/effects/frShapeInlays.h"
#include "panels/effects/mKnob.h"

#include "engine/effects/dtpBlurEffects.h"
#include "engine/effects/dtpFrameEffect.h"
#include "engine/effects/dtpShadowEffect.h"
#include "engine/text/dtpTextKinds.h"
#include "engine/text/dtpTextShape.h"
#include "platform/gfx/Bitmap32.h"

#include <QDoubleSpinBox>
#include <QSpinBox>
#include <QtTest/QTest>

using namespace plakora;
using namespace plakora::effecttest;

namespace {

constexpr float kDpm = 6; // pixels per millimetre of the rendering compared

class EffectStackRun : public TEffectPanelFixture
{
protected:
    void SetUp() override
    {
        TEffectPanelFixture::SetUp();
        RegisterTextShapeClasses();
        doc.OnShapeChanged = nullptr;
        shape->SetSelected(false);
        auto t = std::make_unique<TdtpTextShape>();
        t->SetFontName(QStringLiteral("DejaVu Sans"));
        t->SetFontHeight(8);
        t->SetDocLeft(12);
        t->SetDocTop(12);
        t->SetText(QStringLiteral("Plakora"));
        t->SetFontColor(0x2040C0);
        text = t.get();
        doc.ShapeAdd(std::move(t));
        text->SetSelected(true);
        doc.SetFocusedShape(text);
        doc.OnShapeChanged = [this](TdtpDocument*, TdtpShape*) {
            if (editor) editor->SetDocument(&doc);
        };
        editor->SetDocument(&doc);
        doc.UndoClear();
    }

    // The page around the text as the view paints it, on white.
    TBitmap32 Render()
    {
        TBitmap32 b;
        b.SetSize(int32_t(80 * kDpm), int32_t(40 * kDpm));
        b.Clear(0xFFFFFFFFu);
        TDeviceContext ctx;
        ctx.ActualDpm = ctx.CacheDpm = kDpm;
        text->PaintShapeTo(b, {0, 0, 80, 40}, ctx, false);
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

    TdtpTextShape* text = nullptr;
};

} // namespace

TEST_F(EffectStackRun, EditsReorderingAndUndoingEverythingGiveTheOriginalPixelsBack)
{
    ASSERT_EQ(editor->GetShape(0), text);
    const TBitmap32 original = Render();

    // A shadow, made larger, turned with the knob and darkened.
    auto* shadow = dynamic_cast<TdtpShadowEffect*>(AddThroughEditor("Shadow"));
    ASSERT_NE(shadow, nullptr);
    auto* si = Inlay<TfrShadowInlay>();
    ASSERT_NE(si, nullptr);
    si->shsize->setValue(8);
    QTest::mousePress(si->mKnob1, Qt::LeftButton, {}, QPoint(82, 42));
    QTest::mouseMove(si->mKnob1, QPoint(72, 72));
    QTest::mouseMove(si->mKnob1, QPoint(12, 72));
    QTest::mouseRelease(si->mKnob1, Qt::LeftButton, {}, QPoint(12, 72));
    EXPECT_EQ(shadow->DeltaA(), -135); // down and to the left
    Drag(si->trbIntensity, {800, 900});
    EXPECT_FLOAT_EQ(shadow->Intensity(), 1.8f);

    // A blur, dragged from 3 to 5.
    auto* blur = dynamic_cast<TdtpBlurEffect*>(AddThroughEditor("Blur"));
    ASSERT_NE(blur, nullptr);
    auto* bi = Inlay<TfrBlurInlay>();
    ASSERT_NE(bi, nullptr);
    Drag(bi->trbDepth, {4, 5});
    EXPECT_EQ(blur->Blur(), 5);

    // A frame, wider, further off and red.
    auto* frame = dynamic_cast<TdtpFrameEffect*>(AddThroughEditor("Frame"));
    ASSERT_NE(frame, nullptr);
    auto* fi = Inlay<TfrFrameInlay>();
    ASSERT_NE(fi, nullptr);
    fi->edFrameWidth->setValue(1.5);
    fi->edFrameSpacing->setValue(3);
    {
        auto old = SetEffectColorChooser([](TColor& c) {
            c = 0x0000FF;
            return true;
        });
        fi->cpbFrameColor->click();
        SetEffectColorChooser(old);
    }
    EXPECT_EQ(frame->FrameColor(), 0x0000FF);

    // The frame to the bottom of the stack, the blur off and on again.
    SelectRow(2);
    editor->btnEffectUp->click();
    editor->btnEffectUp->click();
    EXPECT_EQ(shape->EffectCount(), 0) << "the rectangle of the fixture is not edited";
    ASSERT_EQ(text->Effects(0), frame);
    EXPECT_EQ(editor->GetSelectedEffect(), frame);
    editor->clbInstalled->item(2)->setCheckState(Qt::Unchecked);
    EXPECT_FALSE(blur->Enabled());
    editor->clbInstalled->item(2)->setCheckState(Qt::Checked);
    EXPECT_TRUE(blur->Enabled());

    const TBitmap32 edited = Render();
    EXPECT_GT(Differing(original, edited), 1000) << "the effects show";

    int32_t steps = 0;
    while (doc.UndoCount() > 0 && steps < 100) {
        doc.Undo();
        ++steps;
    }
    EXPECT_EQ(text->EffectCount(), 0);
    EXPECT_EQ(editor->clbInstalled->count(), 0);
    // The additions, four edits (the knob drag one of them), the frame's three settings, two
    // moves and two switches.
    EXPECT_EQ(steps, 3 + 4 + 3 + 2 + 2);
    EXPECT_EQ(Differing(original, Render()), 0);

    while (doc.RedoCount() > 0)
        doc.Redo();
    ASSERT_EQ(text->EffectCount(), 3);
    EXPECT_EQ(Differing(edited, Render()), 0);
}

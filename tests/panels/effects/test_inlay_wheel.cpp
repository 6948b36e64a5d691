// The wheel over an effect inlay: over the inlay's spin boxes and combo boxes it scrolls the
// inlay's box (where the box scrolls by the wheel at all) and leaves their values; the control
// that has the focus takes the wheel.
#include "EffectPanelFixture.h"

#include "engine/effects/dtpBlurEffects.h"
#include "engine/effects/dtpColorEffects.h"
#include "engine/effects/dtpFrameEffect.h"
#include "engine/effects/dtpGradientEffect.h"
#include "engine/effects/dtpReflectionEffect.h"
#include "engine/effects/dtpShadowEffect.h"
#include "engine/effects/dtpTextureEffect.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <QtTest/QTest>

using namespace plakora;
using namespace plakora::effecttest;

namespace {

using InlayWheel = TEffectPanelFixture;

QString ValueOf(QWidget* Control)
{
    if (auto* s = qobject_cast<QAbstractSpinBox*>(Control)) return s->text();
    return qobject_cast<QComboBox*>(Control)->currentText();
}

// The wheel as the pointer gives it at the control's centre: to the control, or first to the
// part of it under the pointer (a spin box's edit).
void Wheel(QWidget* Control, int Steps, bool Inner)
{
    const QPoint centre = Control->rect().center();
    QWidget* target = Inner ? Control->childAt(centre) : nullptr;
    if (!target) target = Control;
    const QPointF at = target->mapFrom(Control, centre);
    QWheelEvent e(at, target->mapToGlobal(at), QPoint(), QPoint(0, -120 * Steps), Qt::NoButton,
                  Qt::NoModifier, Qt::NoScrollPhase, false);
    // Delivered as the window system's: it goes on to the parents a widget leaves it to.
    QSpontaneKeyEvent::setSpontaneous(&e);
    QApplication::sendEvent(target, &e);
    QApplication::processEvents();
}

} // namespace

TEST_F(InlayWheel, TheWheelScrollsAnInlayOverItsSpinAndComboBoxes)
{
    const TdtpEffectClass kinds[] = {
        TdtpBrightContrEffect::StaticClass(), TdtpHSLAdjustEffect::StaticClass(),
        TdtpSepiaEffect::StaticClass(),       TdtpShadowEffect::StaticClass(),
        TdtpFrameEffect::StaticClass(),       TdtpGradientEffect::StaticClass(),
        TdtpTextureEffect::StaticClass(),     TdtpReflectionEffect::StaticClass(),
        TdtpBlurEffect::StaticClass(),        TdtpWhiteBalanceEffect::StaticClass(),
        TdtpNoiseEffect::StaticClass(),       TdtpBevelEffect::StaticClass(),
        TdtpMotionBlurEffect::StaticClass(),  TdtpSharpenEffect::StaticClass()};
    {
        const TdtpUndoOff off(&doc);
        for (TdtpEffectClass k : kinds)
            shape->EffectAddClass(k, true);
    }
    // A low panel: the inlays' boxes scroll.
    editor->resize(275, 224 + 25 + 110);
    editor->SetDocument(&doc);
    QApplication::setActiveWindow(editor.get());
    int guarded = 0;
    int scrolled = 0;
    QAbstractSpinBox* focusable = nullptr;
    for (int32_t row = 0; row < editor->clbInstalled->count(); ++row) {
        SelectRow(row);
        editor->SetDocument(&doc);
        QApplication::processEvents();
        TfrInlay* inlay = editor->InlayFrame();
        ASSERT_NE(inlay, nullptr);
        SCOPED_TRACE(editor->InlayClass().toStdString());
        QScrollBar* bar = inlay->sPanel1->verticalScrollBar();
        QWidget* page = inlay->Content();
        // Where the inlay's box scrolls by the wheel at all (the gradient's keeps its place).
        const bool boxScrolls = [&] {
            const int at = bar->value();
            Wheel(inlay->sPanel1->viewport(), at < bar->maximum() ? 1 : -1, false);
            const bool moved = bar->value() != at;
            bar->setValue(at);
            return moved;
        }();
        std::vector<QWidget*> controls;
        for (auto* s : page->findChildren<QAbstractSpinBox*>())
            if (s->isVisibleTo(page) && s->isEnabled()) controls.push_back(s);
        for (auto* c : page->findChildren<QComboBox*>())
            if (c->isVisibleTo(page) && c->isEnabled() && c->count() > 2) controls.push_back(c);
        for (QWidget* c : controls) {
            SCOPED_TRACE(c->objectName().toStdString());
            inlay->sPanel1->ensureWidgetVisible(c);
            editor->clbInstalled->setFocus();
            QApplication::processEvents();
            ASSERT_FALSE(c->hasFocus());
            const bool down = bar->value() < bar->maximum();
            const QString value = ValueOf(c);
            for (bool inner : {false, true}) {
                const int before = bar->value();
                Wheel(c, down == inner ? -1 : 1, inner);
                EXPECT_EQ(ValueOf(c), value) << "the value changed under the wheel";
                if (boxScrolls) {
                    EXPECT_NE(bar->value(), before) << "the box did not scroll";
                    scrolled += bar->value() != before;
                }
            }
            EXPECT_NE(c->focusPolicy(), Qt::WheelFocus);
            ++guarded;
            if (!focusable) focusable = qobject_cast<QAbstractSpinBox*>(c);
        }
        if (focusable) {
            // With the focus the control takes the wheel.
            inlay->sPanel1->ensureWidgetVisible(focusable);
            focusable->setFocus();
            QApplication::processEvents();
            ASSERT_TRUE(focusable->hasFocus());
            const QString value = focusable->text();
            const int before = bar->value();
            Wheel(focusable, -1, false);
            if (focusable->text() == value) Wheel(focusable, 1, false);
            EXPECT_NE(focusable->text(), value) << "the focused control took no wheel";
            EXPECT_EQ(bar->value(), before);
            focusable = nullptr;
        }
    }
    EXPECT_GE(guarded, 10);
    EXPECT_GT(scrolled, 0);
}

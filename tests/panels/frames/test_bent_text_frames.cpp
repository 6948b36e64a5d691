// The curved- and wavy-text frames on real shapes: the angle on the track bar rounded and in
// the edit as it is, typed angles applied on Enter within -179 to 179, the track bar and
// Perspective, each one undo step for every selected text; the wave values shown as the
// shapes hold them, over their whole range, written only when the user changes one, to every
// selected wavy text in one step that undo and redo take back and give again.
#include "FrameTestFixture.h"

#include "panels/frames/frCurvedText.h"
#include "panels/frames/frWavyText.h"

#include "engine/text/dtpTransformText.h"

#include <QApplication>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>

#include <cmath>

using namespace plakora;
using namespace plakora::test;

namespace {

using BentTextFrames = FrameTest;

void VisitAndLeave(QWidget* W, QWidget* Elsewhere)
{
    W->setFocus();
    QApplication::processEvents();
    Elsewhere->setFocus();
    QApplication::processEvents();
}

} // namespace

TEST_F(BentTextFrames, CurveAngleOnTheTrackBarAndInTheEdit)
{
    auto* a = Add<TdtpCurvedText>();
    auto* b = Add<TdtpCurvedText>(5, 20);
    for (TdtpCurvedText* t : {a, b}) {
        t->SetText("Arc");
        t->SetCurveAngle(45.5f);
    }
    b->SetCurveAngle(-20);
    Select({a, b}, a);
    auto f = Frame<TfrCurvedText>();
    EXPECT_EQ(f->TitleLabel()->text(), "Add Curved Text (2)");
    EXPECT_EQ(f->sTrackBar1->value(), 46);
    EXPECT_DOUBLE_EQ(f->sDecimalSpinEdit11->value(), 45.5);
    EXPECT_EQ(f->sTrackBar1->minimum(), -179);
    EXPECT_EQ(f->sTrackBar1->maximum(), 179);
    EXPECT_EQ(f->chbPerspective->isChecked(), a->TransformMethod() == tmPoints);
    EXPECT_EQ(f->edText->text(), "Arc");
    // A visit writes nothing.
    VisitAndLeave(f->sDecimalSpinEdit11, f->edText);
    EXPECT_EQ(doc.UndoCount(), 0);
    EXPECT_FLOAT_EQ(b->CurveAngle(), -20);

    struct Case
    {
        const char* Typed;
        float Angle;
    } cases[] = {{"60", 60}, {"-12.5", -12.5f}, {"179", 179}, {"-179", -179}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Typed);
        doc.UndoClear();
        f->sDecimalSpinEdit11->setFocus();
        f->sDecimalSpinEdit11->selectAll();
        QTest::keyClicks(f->sDecimalSpinEdit11, QString::fromLatin1(c.Typed));
        EXPECT_TRUE(f->DontChange) << "typing waits for Enter";
        QTest::keyClick(f->sDecimalSpinEdit11, Qt::Key_Return);
        EXPECT_FLOAT_EQ(a->CurveAngle(), c.Angle);
        EXPECT_FLOAT_EQ(b->CurveAngle(), c.Angle);
        EXPECT_EQ(UndoSteps(), 1);
        f->SetDocument(&doc); // as the window does after every change
        EXPECT_EQ(f->sTrackBar1->value(), int(std::lround(c.Angle)));
    }
    // The spin buttons step by a degree; the track bar sets whole degrees.
    doc.UndoClear();
    f->SpinUp(f->sDecimalSpinEdit11);
    EXPECT_FLOAT_EQ(a->CurveAngle(), -178);
    f->SetDocument(&doc);
    f->sTrackBar1->setValue(30);
    EXPECT_FLOAT_EQ(b->CurveAngle(), 30);
    f->SetDocument(&doc);
    EXPECT_DOUBLE_EQ(f->sDecimalSpinEdit11->value(), 30);
    EXPECT_EQ(UndoSteps(), 2);
    doc.Undo();
    EXPECT_FLOAT_EQ(b->CurveAngle(), -178);
}

TEST_F(BentTextFrames, PerspectiveBendsPointsOrTurnsGlyphs)
{
    auto* a = Add<TdtpCurvedText>();
    a->SetText("Arc");
    a->SetCurveAngle(30);
    a->SetTransformMethod(tmPoints);
    Select({a}, a);
    auto f = Frame<TfrCurvedText>();
    EXPECT_EQ(f->TitleLabel()->text(), "Add Curved Text");
    EXPECT_TRUE(f->chbPerspective->isChecked());
    f->chbPerspective->click();
    EXPECT_EQ(a->TransformMethod(), tmGlyphs);
    EXPECT_EQ(UndoSteps(), 1);
    // A drag of the track bar is one step.
    for (int v : {31, 35, 42})
        f->sTrackBar1->setValue(v);
    EXPECT_FLOAT_EQ(a->CurveAngle(), 42);
    EXPECT_EQ(UndoSteps(), 2);
    doc.Undo();
    EXPECT_FLOAT_EQ(a->CurveAngle(), 30);
    f->SetDocument(&doc);
    f->chbPerspective->click();
    EXPECT_EQ(a->TransformMethod(), tmPoints);
    doc.Undo();
    EXPECT_EQ(a->TransformMethod(), tmGlyphs);
}

TEST_F(BentTextFrames, WaveEditsShowTheShapesValuesAndWriteOnlyChanges)
{
    auto* w = Add<TdtpWavyText>();
    w->SetText("Wave");
    w->WaveX()->SetWaveLength(37.6f);
    w->WaveX()->SetAmplitude(250);
    w->WaveX()->SetWaveShift(-4.25f);
    w->WaveY()->SetWaveLength(12);
    w->WaveY()->SetAmplitude(1.5f);
    Select({w}, w);
    auto f = Frame<TfrWavyText>();
    EXPECT_EQ(f->TitleLabel()->text(), "Add Wavy Text");
    struct Shown
    {
        QDoubleSpinBox* Edit;
        double Value;
    } shown[] = {{f->edXLen, 37.6}, {f->edXAmp, 250}, {f->edXOfs, -4.25},
                 {f->edYLen, 12},   {f->edYAmp, 1.5}, {f->edYOfs, 0}};
    for (const Shown& s : shown)
        EXPECT_NEAR(s.Edit->value(), s.Value, 1e-5) << s.Edit->objectName().toStdString();
    // Visiting every edit changes nothing.
    for (const Shown& s : shown)
        VisitAndLeave(s.Edit, f->edText);
    EXPECT_EQ(doc.UndoCount(), 0);
    EXPECT_FLOAT_EQ(w->WaveX()->WaveLength(), 37.6f);
    EXPECT_FLOAT_EQ(w->WaveX()->Amplitude(), 250);
    // Letters cannot be typed; the value stays and undo is balanced (the next edit is a
    // step of its own).
    f->edXOfs->setFocus();
    f->edXOfs->selectAll();
    QTest::keyClicks(f->edXOfs, "abc");
    QTest::keyClick(f->edXOfs, Qt::Key_Return);
    f->edText->setFocus();
    EXPECT_FLOAT_EQ(w->WaveX()->WaveShift(), -4.25f);
    EXPECT_EQ(doc.UndoCount(), 0);
    TypeAndPress(f->edXLen, "500");
    EXPECT_FLOAT_EQ(w->WaveX()->WaveLength(), 500);
    EXPECT_EQ(UndoSteps(), 1);
    // A wavelength is not negative; the arrows step by one at once.
    EXPECT_DOUBLE_EQ(f->edXLen->minimum(), 0);
    EXPECT_DOUBLE_EQ(f->edYOfs->minimum(), -double(TWaveTransform::MaxWaveSize));
    f->edYOfs->stepUp();
    EXPECT_FLOAT_EQ(w->WaveY()->WaveShift(), 1);
    EXPECT_EQ(UndoSteps(), 2);
}

TEST_F(BentTextFrames, TwoWavyTextsTakeAWaveValueInOneStep)
{
    auto* a = Add<TdtpWavyText>();
    auto* b = Add<TdtpWavyText>(5, 20);
    for (TdtpWavyText* t : {a, b}) {
        t->SetText("Wave");
        t->WaveX()->SetWaveLength(20);
        t->WaveY()->SetAmplitude(1);
    }
    b->WaveY()->SetAmplitude(2);
    Select({a, b}, a);
    auto f = Frame<TfrWavyText>();
    EXPECT_EQ(f->TitleLabel()->text(), "Add Wavy Text (2)");
    EXPECT_DOUBLE_EQ(f->edYAmp->value(), 1);
    TypeAndPress(f->edYAmp, "3");
    EXPECT_FLOAT_EQ(a->WaveY()->Amplitude(), 3);
    EXPECT_FLOAT_EQ(b->WaveY()->Amplitude(), 3);
    EXPECT_EQ(UndoSteps(), 1);
    doc.Undo();
    EXPECT_FLOAT_EQ(a->WaveY()->Amplitude(), 1);
    EXPECT_FLOAT_EQ(b->WaveY()->Amplitude(), 2);
    EXPECT_EQ(doc.UndoCount(), 0);
    doc.Redo();
    EXPECT_FLOAT_EQ(a->WaveY()->Amplitude(), 3);
    EXPECT_FLOAT_EQ(b->WaveY()->Amplitude(), 3);
    // The shapes' outlines follow.
    EXPECT_FLOAT_EQ(a->WaveX()->WaveLength(), 20);
}

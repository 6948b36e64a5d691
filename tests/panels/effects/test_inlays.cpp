// The effect inlays: the conversions between bars and effect values, the two slider protocols
// (a drag applied once on release; a drag applied as it goes and recorded as one step, in
// preview rendering while held), typed values, the shadow shown in its current form without
// writing to it, knob drags as one step, the bevel's and the motion blur's directions, the
// white-balance picker, the texture's tiling controls, the reflection's range, and the rule
// that showing any effect in its inlay records nothing.
#include "EffectPanelFixture.h"

#include "panels/effects/frColorInlays.h"
#include "panels/effects/frFilterInlays.h"
#include "panels/effects/frKnobInlays.h"
#include "panels/effects/frShapeInlays.h"
#include "panels/effects/frTextureInlay.h"
#include "panels/effects/mKnob.h"

#include "panels/colour/ColorCells.h"
#include "panels/colour/ColorPanel.h"
#include "panels/colour/HSVBoxEx.h"
#include "panels/colour/PaletteFile.h"
#include "panels/colour/ScreenCapture.h"
#include "panels/colour/ScreenWin.h"

#include "XmlDocument.h"
#include "engine/effects/dtpBlurEffects.h"
#include "engine/effects/dtpColorEffects.h"
#include "engine/effects/dtpFrameEffect.h"
#include "engine/effects/dtpGradientEffect.h"
#include "engine/effects/dtpMask.h"
#include "engine/effects/dtpMaskEffect.h"
#include "engine/effects/dtpReflectionEffect.h"
#include "engine/effects/dtpShadowEffect.h"
#include "engine/effects/dtpTextureEffect.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>
#include <QtTest/QTest>

using namespace plakora;
using namespace plakora::effecttest;

namespace {

using Inlays = TEffectPanelFixture;

// Writes the effect into a fresh document and returns its bytes, so two snapshots of an effect can
// be compared as a whole instead of setting by setting.
QByteArray Xml(const TdtpEffect& e)
{
    auto x = CreateXmlDocument("Effect");
    e.SaveToXml(x->Root());
    return x->SaveToBytes();
}

// Chooses the colour without a dialog for the life of the object.
struct TChooseColor
{
    // F gets the colour by reference: it writes its choice there and returns true to accept it.
    // The chooser that was in place comes back from SetEffectColorChooser and is kept in old.
    explicit TChooseColor(std::function<bool(TColor&)> F) : old(SetEffectColorChooser(std::move(F)))
    {
    }
    // Puts the earlier chooser back, so the object has to live until after the click that asks for
    // a colour; hence the small scopes around those clicks below.
    ~TChooseColor() { SetEffectColorChooser(std::move(old)); }
    TEffectColorChooser old;
};

} // namespace

// Checks the plain conversion functions without a fixture, since they need neither document nor
// editor.
TEST(InlayConversions, BarsAndValues)
{
    // The non-negative pairs fit contrast = (1 + position / 1000) squared: position 500 gives 1.5
    // squared = 2.25, and 1000 gives 2 squared = 4.
    struct Case
    {
        double Contrast;
        int32_t Position;
    } contrast[] = {{1.0, 0}, {4.0, 1000}, {0, -1000}, {2.25, 500}, {-3, -1000}};
    for (const Case& c : contrast) {
        EXPECT_EQ(PositionOfContrast(c.Contrast), c.Position) << c.Contrast;
        // A negative contrast is held at the bar's low end, and -1000 converts back to 0. The way
        // back can therefore be checked only from 0 up.
        if (c.Contrast >= 0) {
            EXPECT_DOUBLE_EQ(ContrastOfPosition(c.Position), c.Contrast);
        }
    }
    // Five bar positions stand for one unit of brightness, so 30 lands on 150 and the end at -1000
    // means -200.
    EXPECT_EQ(PositionOfBrightness(-200), -1000);
    EXPECT_EQ(PositionOfBrightness(30), 150);
    EXPECT_DOUBLE_EQ(BrightnessOfPosition(-1000), -200);
    EXPECT_EQ(PositionOfHsl(-0.25), -250);
    EXPECT_DOUBLE_EQ(HslOfPosition(1000), 1);

    // The limit is the height with its fraction cut off, at least 1, and the step is a fifth of
    // that, also at least 1. 35.6 gives 35 and 7; for 3 the fifth would be 0, so the step is 1.
    struct Range
    {
        double Height;
        int32_t Min, Max, Step;
    } ranges[] = {{35.6, -35, 35, 7}, {50, -50, 50, 10}, {0.5, -1, 1, 1},
                  {0, -1, 1, 1},      {-4, -1, 1, 1},    {3, -3, 3, 1}};
    for (const Range& r : ranges) {
        SCOPED_TRACE(r.Height);
        const TBarRange got = ReflectionShiftRange(r.Height);
        EXPECT_EQ(got.Min, r.Min);
        EXPECT_EQ(got.Max, r.Max);
        EXPECT_EQ(got.Step, r.Step);
    }
    // A height that is not a number gets the smallest range, the same as zero or a negative
    // height.
    EXPECT_EQ(ReflectionShiftRange(NAN).Max, 1);

    // The angle is 90 minus the knob position, folded by half turns, since a blur along a line
    // looks the same both ways: -30 gives 120, which becomes -60.
    EXPECT_EQ(MotionBlurAngle(0), 90);
    EXPECT_EQ(MotionBlurAngle(90), 0);
    EXPECT_EQ(MotionBlurAngle(-30), -60);

    float dpm = 0;
    // The text is in dots per inch and the result in dots per millimetre, hence the division by
    // 25.4. Blanks around the number are accepted.
    EXPECT_TRUE(TextureDpmOfText(" 150 ", dpm));
    EXPECT_FLOAT_EQ(dpm, float(150 / 25.4));
    for (const char* bad : {"", "abc", "0", "-5", "1e9", "nan"})
        EXPECT_FALSE(TextureDpmOfText(bad, dpm)) << bad;
}

TEST_F(Inlays, ShowingAnyEffectRecordsNothingAndChangesNothing)
{
    // Every kind on offer, the mask and an old-form shadow with an odd direction.
    const TdtpEffectClass kinds[] = {
        TdtpBrightContrEffect::StaticClass(), TdtpHSLAdjustEffect::StaticClass(),
        TdtpSepiaEffect::StaticClass(),       TdtpShadowEffect::StaticClass(),
        TdtpFrameEffect::StaticClass(),       TdtpGradientEffect::StaticClass(),
        TdtpTextureEffect::StaticClass(),     TdtpReflectionEffect::StaticClass(),
        TdtpBlurEffect::StaticClass(),        TdtpWhiteBalanceEffect::StaticClass(),
        TdtpNoiseEffect::StaticClass(),       TdtpBevelEffect::StaticClass(),
        TdtpMotionBlurEffect::StaticClass(),  TdtpSharpenEffect::StaticClass(),
        TdtpMaskEffect::StaticClass()};
    {
        // The setup is kept off the undo list, so that a command found there at the end can only
        // come from showing an inlay.
        const TdtpUndoOff off(&doc);
        // The casts by index below rely on the order of kinds: Effects(0) is the brightness and
        // contrast effect and Effects(13) the sharpen effect. A kind inserted in the list shifts
        // them.
        for (TdtpEffectClass k : kinds)
            shape->EffectAddClass(k, true);
        auto* odd = static_cast<TdtpShadowEffect*>(
            shape->EffectAddClass(TdtpShadowEffect::StaticClass(), true));
        odd->SetDeltaX(0.3f);
        odd->SetDeltaY(0.1f);
        // Values the bars and edits cannot show.
        static_cast<TdtpSharpenEffect*>(shape->Effects(13))->SetSharpen(150);
        static_cast<TdtpBrightContrEffect*>(shape->Effects(0))->SetContrast(-2);
        auto* big = static_cast<TdtpShadowEffect*>(
            shape->EffectAddClass(TdtpShadowEffect::StaticClass(), true));
        big->SetDeltaS(7);
        big->SetDeltaA(40);
    }
    // Cleared after the setup and before the first display, so the check at the end sees changes
    // made by the inlays alone.
    doc.SetModified(false);
    std::vector<QByteArray> before;
    for (int32_t i = 0; i < shape->EffectCount(); ++i)
        before.push_back(Xml(*shape->Effects(i)));
    editor->SetDocument(&doc);
    QStringList seen;
    // The second pass comes back to effects whose inlays have already been shown and left, which
    // would reveal a write made on leaving or on a repeated display.
    for (int pass = 0; pass < 2; ++pass)
        for (int32_t row = 0; row < editor->clbInstalled->count(); ++row) {
            SelectRow(row);
            // Refreshes the editor with the row already selected, so the inlay is also filled a
            // second time for the same effect.
            editor->SetDocument(&doc);
            seen << editor->InlayClass();
        }
    EXPECT_EQ(doc.UndoCount(), 0);
    EXPECT_FALSE(doc.Modified());
    for (int32_t i = 0; i < shape->EffectCount(); ++i)
        EXPECT_EQ(Xml(*shape->Effects(i)), before[size_t(i)]) << i;
    seen.removeDuplicates();
    // Seventeen effects are installed, but three of them are shadows and share one inlay, which
    // leaves fifteen names.
    EXPECT_EQ(seen.size(), 15) << seen.join(u' ').toStdString(); // one inlay per kind
}

TEST_F(Inlays, ASharpenDragAppliesOnceOnReleaseAndTypingAppliesTheTypedValue)
{
    // The starting value 2 is set without recording, so the undo list starts empty and the first
    // command on it is the drag.
    auto* e = Append<TdtpSharpenEffect>();
    {
        const TdtpUndoOff off(&doc);
        e->SetSharpen(2);
    }
    editor->SetDocument(&doc);
    SelectRow(0);
    auto* inlay = Inlay<TfrSharpenInlay>();
    ASSERT_NE(inlay, nullptr);
    EXPECT_EQ(inlay->trbDepth->value(), 2);
    // Holding the slider down and moving its position is how Qt sees a mouse drag;
    // setSliderDown(false) is the release.
    inlay->trbDepth->setSliderDown(true);
    for (int p = 3; p <= 9; ++p) {
        inlay->trbDepth->setSliderPosition(p);
        EXPECT_EQ(inlay->DSEBlur->value(), p) << "the edit follows the drag";
        EXPECT_EQ(e->Sharpen(), 2) << "nothing applies before the release";
    }
    inlay->trbDepth->setSliderDown(false);
    EXPECT_EQ(e->Sharpen(), 9);
    ASSERT_EQ(doc.UndoCount(), 1);
    // The command names its property by the effect's index in the stack and holds the value from
    // before the drag, which is what undo needs.
    EXPECT_EQ(doc.UndoItem(0)->Prop(), "0.Sharpen");
    EXPECT_EQ(doc.UndoItem(0)->Value(), "2");
    EXPECT_EQ(inlay->lbDepth->text(), "9");
    // Typing 7 moves the bar and applies 7 once.
    inlay->DSEBlur->selectAll();
    // The 9 left by the drag is selected first, so the key replaces it; otherwise the edit would
    // receive the 7 as a further digit.
    QTest::keyClicks(inlay->DSEBlur, "7");
    EXPECT_EQ(inlay->trbDepth->value(), 7);
    EXPECT_EQ(e->Sharpen(), 7);
    EXPECT_EQ(doc.UndoCount(), 2);
    // A stored value beyond the bar is shown at its end and left as it is.
    {
        const TdtpUndoOff off(&doc);
        e->SetSharpen(150);
    }
    // The bar ends at 20, so filling it from 150 moves it to a value the effect does not have. If
    // the inlay treated that move as an edit, it would overwrite the 150.
    EXPECT_EQ(inlay->trbDepth->value(), 20);
    EXPECT_EQ(e->Sharpen(), 150);
}

TEST_F(Inlays, AnAppliedOnChangeDragIsOneStepInPreviewRendering)
{
    auto* e = Append<TdtpBrightContrEffect>();
    editor->SetDocument(&doc);
    SelectRow(0);
    auto* inlay = Inlay<TfrBrightContrInlay>();
    ASSERT_NE(inlay, nullptr);
    EXPECT_EQ(inlay->trbContrast->value(), 0);
    inlay->trbBrightness->setSliderDown(true);
    // Pressing the bar switches the shape to preview rendering and letting go ends it. The two
    // checks around the drag hold both halves of that pair.
    EXPECT_TRUE(shape->Preview());
    for (int p : {100, 300, 500}) {
        inlay->trbBrightness->setSliderPosition(p);
        // The shape gets the value at each position, 20, 60 and then 100, while the undo list
        // stays empty until the release.
        EXPECT_FLOAT_EQ(e->Brightness(), p / 1000.0f * 200) << "the shape follows the drag";
        EXPECT_EQ(inlay->DSEBrightness->value(), p / 1000.0 * 200);
    }
    EXPECT_EQ(doc.UndoCount(), 0);
    inlay->trbBrightness->setSliderDown(false);
    EXPECT_FALSE(shape->Preview());
    EXPECT_FLOAT_EQ(e->Brightness(), 100);
    ASSERT_EQ(doc.UndoCount(), 1);
    EXPECT_EQ(inlay->lbBrightness->text(), "100.0");
    // The test goes on reading e after this, so it relies on the step restoring the property in
    // the same effect object.
    doc.Undo();
    EXPECT_FLOAT_EQ(e->Brightness(), 0);
    EXPECT_EQ(inlay->trbBrightness->value(), 0);
    // An edit moves its bar and applies through it; contrast 4 puts the bar at its end.
    inlay->DSEContrast->setValue(4);
    EXPECT_EQ(inlay->trbContrast->value(), 1000);
    EXPECT_FLOAT_EQ(e->Contrast(), 4);
    inlay->DSEBrightness->setValue(-200);
    EXPECT_EQ(inlay->trbBrightness->value(), -1000);
    // The undone drag no longer counts; these two steps are the contrast and the brightness typed
    // just above.
    EXPECT_EQ(doc.UndoCount(), 2);
    // A key on the bar is a step of its own.
    inlay->trbContrast->triggerAction(QSlider::SliderPageStepSub);
    EXPECT_EQ(doc.UndoCount(), 3);
    // One page step takes the bar from 1000 to 950, which is a contrast of 1.95 squared, about
    // 3.8.
    EXPECT_FLOAT_EQ(e->Contrast(), ContrastOfPosition(950));
}

TEST_F(Inlays, ANewShadowIsShownInItsCurrentFormAndWrittenSoOnlyWhenEdited)
{
    auto* e = Append<TdtpShadowEffect>(); // DeltaS 1, DeltaA 13, offsets 0.3 mm
    editor->SetDocument(&doc);
    SelectRow(0);
    auto* inlay = Inlay<TfrShadowInlay>();
    ASSERT_NE(inlay, nullptr);
    // The size is ten times the shadow's distance in its current form: the old offsets of 0.3 mm
    // are shown as 3, and the 5 set below is stored as 0.5.
    EXPECT_EQ(inlay->shsize->value(), 3);
    EXPECT_EQ(inlay->mKnob1->Position(), 135);
    // The knob counts from the top and the label from the horizontal, so the label reads 90 - 135
    // = -45.
    EXPECT_EQ(inlay->sLabAng1->text(), "-45");
    EXPECT_EQ(e->DeltaS(), 1.0f) << "shown, not written";
    EXPECT_EQ(e->DeltaA(), 13);
    // Blur 0.2 mm and intensity 0.3 on the bars and labels.
    EXPECT_EQ(inlay->trbBlur->value(), 13);
    EXPECT_EQ(inlay->lbIntensity->text(), "30.0%");
    // A new size writes the whole current form, as one step.
    inlay->shsize->setValue(5);
    EXPECT_FLOAT_EQ(e->DeltaS(), 0.5f);
    EXPECT_EQ(e->DeltaA(), 135);
    // The two offsets now carry the direction alone, one unit right and one down for 135; the
    // distance is in DeltaS.
    EXPECT_EQ(e->DeltaX(), 1.0f);
    EXPECT_EQ(e->DeltaY(), 1.0f);
    // Four commands, one for each of the four values written, are linked into a single step. That
    // is why the one Undo below empties the list.
    EXPECT_EQ(doc.UndoCount(), 4);
    doc.Undo();
    EXPECT_EQ(doc.UndoCount(), 0);
    EXPECT_EQ(e->DeltaS(), 1.0f);
    EXPECT_FLOAT_EQ(e->DeltaX(), 0.3f);
    // Blur 3 mm and intensity 0.7 as the bars and labels show them.
    {
        const TdtpUndoOff off(&doc);
        e->SetBlur(3);
        e->SetIntensity(0.7f);
    }
    // The bar has 200 positions for 3 mm, so the 0.2 mm checked earlier is 13.3 and was shown as
    // 13.
    EXPECT_EQ(inlay->trbBlur->value(), 200);
    EXPECT_EQ(inlay->lbBlur->text(), "3.0");
    // The intensity bar has 500 positions for the whole range: 0.7 is 350, while label and edit
    // show it as a percentage.
    EXPECT_EQ(inlay->trbIntensity->value(), 350);
    EXPECT_EQ(inlay->lbIntensity->text(), "70.0%");
    EXPECT_DOUBLE_EQ(inlay->DSEIntensity->value(), 70);
}

TEST_F(Inlays, AShadowKnobDragIsOneStep)
{
    auto* e = Append<TdtpShadowEffect>();
    {
        // Starts from a shadow already in its current form, pointing right, so the undo at the end
        // has known values to return to.
        const TdtpUndoOff off(&doc);
        e->SetDeltaS(0.5f);
        e->SetDeltaA(90);
        e->SetDeltaX(1);
        e->SetDeltaY(0);
    }
    editor->SetDocument(&doc);
    SelectRow(0);
    auto* inlay = Inlay<TfrShadowInlay>();
    ASSERT_NE(inlay, nullptr);
    TmKnob* knob = inlay->mKnob1;
    ASSERT_EQ(knob->Position(), 90);
    QTest::mousePress(knob, Qt::LeftButton, {}, QPoint(42, 2)); // the top: 0
    EXPECT_EQ(e->DeltaA(), 0) << "the shadow follows the drag";
    EXPECT_EQ(e->DeltaY(), -1.0f);
    // The drag goes on to the left and then to the bottom; the points used lie 40 pixels from (42,
    // 42).
    QTest::mouseMove(knob, QPoint(2, 42));
    QTest::mouseMove(knob, QPoint(42, 82));
    EXPECT_EQ(doc.UndoCount(), 0);
    QTest::mouseRelease(knob, Qt::LeftButton, {}, QPoint(42, 82));
    // Straight below: -180, the shadow straight down.
    EXPECT_EQ(e->DeltaA(), -180);
    EXPECT_EQ(e->DeltaX(), 0.0f);
    EXPECT_EQ(e->DeltaY(), 1.0f);
    EXPECT_FLOAT_EQ(e->DeltaS(), 0.5f);
    // 90 - (-180) is 270, which the label shows as -90, a full turn less.
    EXPECT_EQ(inlay->sLabAng1->text(), "-90");
    // How many linked commands the drag leaves does not matter here. That a single Undo empties
    // the list proves they are one step.
    EXPECT_GE(doc.UndoCount(), 1);
    doc.Undo();
    EXPECT_EQ(doc.UndoCount(), 0) << "one step for the whole drag";
    EXPECT_EQ(e->DeltaA(), 90);
    EXPECT_EQ(e->DeltaX(), 1.0f);
    EXPECT_EQ(e->DeltaY(), 0.0f);
    EXPECT_EQ(knob->Position(), 90);
}

TEST_F(Inlays, BevelAndMotionBlurDirections)
{
    auto* bevel = Append<TdtpBevelEffect>();
    auto* motion = Append<TdtpMotionBlurEffect>();
    {
        const TdtpUndoOff off(&doc);
        bevel->SetAzimuth(120.6f);
    }
    editor->SetDocument(&doc);
    SelectRow(0);
    auto* b = Inlay<TfrBevelInlay>();
    ASSERT_NE(b, nullptr);
    // Knob and label show the azimuth rounded to whole degrees; the stored 120.6 must survive
    // that, as the check during the drag below confirms.
    EXPECT_EQ(b->mKnob1->Position(), 121);
    EXPECT_EQ(b->sLabAng1->text(), "121");
    // A knob drag on the bevel applies when the button is let go.
    QTest::mousePress(b->mKnob1, Qt::LeftButton, {}, QPoint(82, 42));
    QTest::mouseMove(b->mKnob1, QPoint(42, 2));
    EXPECT_FLOAT_EQ(bevel->Azimuth(), 120.6f);
    QTest::mouseRelease(b->mKnob1, Qt::LeftButton, {}, QPoint(42, 2));
    EXPECT_FLOAT_EQ(bevel->Azimuth(), 180);
    EXPECT_EQ(doc.UndoCount(), 1);
    // The motion blur stores the folded angle and the knob position, as one step.
    SelectRow(1);
    auto* m = Inlay<TfrMotionBlurInlay>();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->mKnob1->Position(), 90);
    m->mKnob1->SetPosition(-30);
    // The knob is set from code, so the test calls the inlay's handler itself to apply the
    // position.
    m->mKnob1Change();
    EXPECT_EQ(motion->Azimuth(), -60);
    EXPECT_EQ(motion->AzimuthK(), -30);
    EXPECT_EQ(m->sLabAng1->text(), "-60");
    // One command from the bevel and two linked ones from here, the folded angle and the knob
    // position; the Undo takes back both of the latter.
    EXPECT_EQ(doc.UndoCount(), 3);
    doc.Undo();
    EXPECT_EQ(doc.UndoCount(), 1) << "direction and knob position, one step";
    EXPECT_EQ(motion->Azimuth(), 0);
    EXPECT_EQ(motion->AzimuthK(), 90);
    // The bevel's depth bar applies as it goes and copies into its edit.
    SelectRow(0);
    // Fetched again because the motion blur's inlay was shown in between; the earlier pointer is
    // not relied on.
    b = Inlay<TfrBevelInlay>();
    b->sDepth1->setValue(6);
    EXPECT_EQ(bevel->Depth(), 6);
    EXPECT_EQ(b->DSEDepth->value(), 6);
}

TEST_F(Inlays, TheWhiteBalanceColourPanelPicksWithOneClickAndTheEffectComesBackOn)
{
    // A desktop of two halves: red left of x = 100, blue from there.
    TScreenCapture screen;
    screen.Picture = QImage(200, 100, QImage::Format_RGB32);
    screen.Picture.fill(qRgb(0, 0, 255));
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x)
            screen.Picture.setPixel(x, y, qRgb(255, 0, 0));
    int captures = 0;
    bool offAtCapture = false;
    // Declared before the grabber because the lambda refers to it, and null until the effect is
    // added, which is why the lambda tests it first.
    TdtpWhiteBalanceEffect* e = nullptr;
    const auto oldGrabber = SetScreenGrabber([&] {
        ++captures;
        // Notes the effect's state at the very moment of the capture. Afterwards it is already on
        // again and the test could not tell.
        offAtCapture = e && !e->Enabled();
        return screen;
    });
    // Fixes the way of picking to a capture, so the result does not depend on the desktop the test
    // runs on.
    const auto oldSupport = SetScreenPickSupportSource([] {
        TScreenPickSupport s;
        s.Way = TScreenPickWay::Capture;
        return s;
    });
    e = Append<TdtpWhiteBalanceEffect>();
    {
        const TdtpUndoOff off(&doc);
        // A blur of 1 means balancing by the chosen colour; the automatic mode clicked at the end
        // stores 0.
        e->SetBlur(1);
        e->SetColor(0x0000FF); // red
    }
    editor->SetDocument(&doc);
    SelectRow(0);
    auto* inlay = Inlay<TfrWhiteInlay>();
    ASSERT_NE(inlay, nullptr);
    // The colour panel with its HSV box, hex edit and eyedropper, not a dialog button.
    TsColorPanel* panel = inlay->sColorPanel1;
    ASSERT_NE(panel, nullptr);
    for (QWidget* part :
         {static_cast<QWidget*>(panel->ColorPanel()), static_cast<QWidget*>(panel->sEditHex()),
          static_cast<QWidget*>(panel->sSpeedButton1())})
        EXPECT_TRUE(part->isVisibleTo(inlay)) << part->objectName().toStdString();
    EXPECT_EQ(inlay->sSpeedButton1, panel->sSpeedButton1());
    // Its palette is the frames' colour panels' one, not blank cells.
    EXPECT_EQ(panel->MainPal()->Strings(), PaletteWords(PanelPalette()));
    EXPECT_EQ(panel->Color(), 0x0000FF);
    // TColor keeps red in its lowest byte while the edit shows red first, so 0x0000FF reads
    // FF0000.
    EXPECT_EQ(panel->sEditHex()->text(), "FF0000");
    EXPECT_TRUE(inlay->sRadioColor1->isChecked());
    ASSERT_TRUE(inlay->sSpeedButton1->isEnabled());

    // One click on the eyedropper: the pick runs over a capture taken with the effect off.
    auto pick = [&](std::function<void(TScreenForm*)> Steps) {
        // Queued before the click, because the click returns only when the pick is over; the timer
        // fires inside the pick's own event loop and works the form from there.
        QTimer::singleShot(0, [Steps] {
            TScreenForm* f = TScreenForm::Active();
            ASSERT_NE(f, nullptr);
            Steps(f);
        });
        QTest::mouseClick(Inlay<TfrWhiteInlay>()->sSpeedButton1, Qt::LeftButton);
    };
    auto press = [](TScreenForm* f, QPoint Global) {
        // The points are given on the desktop, but mouse events take positions within the widget,
        // so the form's corner is subtracted.
        QTest::mousePress(f, Qt::LeftButton, {}, Global - f->geometry().topLeft());
        QTest::mouseRelease(f, Qt::LeftButton, {}, Global - f->geometry().topLeft());
    };
    // Undos is the length of the list after the case, not what the case adds. The first two cases
    // leave the effect's colour as it was and must record nothing.
    struct Case
    {
        const char* Name;
        std::function<void(TScreenForm*)> Steps;
        TColor Color;
        int32_t Undos;
    } const cases[] = {
        {"cancelled", [](TScreenForm* f) { QTest::keyClick(f, Qt::Key_Escape); }, 0x0000FF, 0},
        {"the same colour",
         [&](TScreenForm* f) {
             press(f, {20, 20});
         },
         0x0000FF, 0},
        {"another colour",
         [&](TScreenForm* f) {
             press(f, {150, 20});
         },
         0xFF0000, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Reset for each case, so that a capture from the case before cannot satisfy the check.
        offAtCapture = false;
        const int before = captures;
        pick(c.Steps);
        EXPECT_EQ(captures, before + 1);
        EXPECT_TRUE(offAtCapture) << "the shape shows its own colours to pick from";
        EXPECT_TRUE(e->Enabled()) << "on again after the pick";
        EXPECT_EQ(e->Color(), c.Color);
        // Switching the effect off for the capture and on again must leave no commands; the list
        // grows by the new colour alone.
        EXPECT_EQ(doc.UndoCount(), c.Undos);
    }
    EXPECT_EQ(Inlay<TfrWhiteInlay>()->sColorPanel1->sEditHex()->text(), "0000FF");
    doc.Undo();
    EXPECT_EQ(e->Color(), 0x0000FF);
    EXPECT_TRUE(e->Enabled());
    // A typed colour is one step too.
    Inlay<TfrWhiteInlay>()->sColorPanel1->sEditHex()->setText(QStringLiteral("4080C0"));
    // Red 40, green 80 and blue C0 in the edit become 0xC08040, with the bytes in TColor's order.
    EXPECT_EQ(e->Color(), 0xC08040);
    EXPECT_EQ(doc.UndoCount(), 1);
    // A switched-off effect stays off after a colour is typed.
    {
        const TdtpUndoOff off(&doc);
        e->SetEnabled(false);
    }
    Inlay<TfrWhiteInlay>()->sColorPanel1->sEditHex()->setText(QStringLiteral("102030"));
    EXPECT_FALSE(e->Enabled());
    // Automatic balance switches the eyedropper off.
    Inlay<TfrWhiteInlay>()->sRadioAuto1->click();
    EXPECT_EQ(e->Blur(), 0);
    EXPECT_FALSE(Inlay<TfrWhiteInlay>()->sSpeedButton1->isEnabled());
    // The grabber refers to locals of this test, so the earlier one has to be in place again
    // before they go.
    SetScreenGrabber(oldGrabber);
    SetScreenPickSupportSource(oldSupport);
}

TEST_F(Inlays, TextureTilingControlsAndTheReflectionRangeFollowTheirShape)
{
    auto* t = Append<TdtpTextureEffect>();
    auto* r = Append<TdtpReflectionEffect>();
    {
        const TdtpUndoOff off(&doc);
        shape->SetDocHeight(35.6f);
        t->SetRenderDpm(5.9055f);
    }
    editor->SetDocument(&doc);
    SelectRow(0);
    auto* ti = Inlay<TfrTextureInlay>();
    ASSERT_NE(ti, nullptr);
    EXPECT_TRUE(ti->rbAlpha->isChecked());
    // 5.9055 dots per millimetre times 25.4 is 150 dots per inch, the reverse of the conversion
    // tested above.
    EXPECT_EQ(ti->edTextureDpi->text(), "150");
    // isHidden asks for the control's own state, so the check does not depend on whether the
    // editor's window is on screen.
    EXPECT_FALSE(ti->edOffsetX->isHidden());
    ti->chbTiled->click();
    EXPECT_FALSE(t->Tiled());
    EXPECT_TRUE(ti->edOffsetX->isHidden());
    EXPECT_TRUE(ti->edTextureDpi->isHidden());
    ti->rbRed->click();
    EXPECT_EQ(t->Replace(), rtReplaceRed);
    EXPECT_FALSE(ti->rbAlpha->isChecked());
    EXPECT_EQ(doc.UndoCount(), 2);
    // A file that is not there is ignored.
    ti->LoadTexture(QStringLiteral("/nonexistent/texture.png"));
    EXPECT_TRUE(host->Messages.isEmpty());
    SelectRow(1);
    auto* ri = Inlay<TfrReflectInlay>();
    ASSERT_NE(ri, nullptr);
    // The limits and the page step come from the shape's height of 35.6, as ReflectionShiftRange
    // gives them.
    EXPECT_EQ(ri->trbHue->minimum(), -35);
    EXPECT_EQ(ri->trbHue->maximum(), 35);
    EXPECT_EQ(ri->trbHue->pageStep(), 7);
    EXPECT_EQ(ri->trbSaturation->value(), 2);
    ri->trbHue->setValue(-10);
    EXPECT_FLOAT_EQ(r->DeltaY(), -10);
    EXPECT_EQ(ri->lbHue->text(), "-10.000");
    {
        const TdtpUndoOff off(&doc);
        // The height changes while the inlay is showing. The bar must take its new range, -1 to 1,
        // without the row being selected again.
        shape->SetDocHeight(0.5f);
    }
    EXPECT_EQ(ri->trbHue->minimum(), -1);
    EXPECT_EQ(ri->trbHue->maximum(), 1);
}

TEST_F(Inlays, NoiseMaskAndFrameControls)
{
    auto* n = Append<TdtpNoiseEffect>();
    auto* m = Append<TdtpMaskEffect>();
    auto* f = Append<TdtpFrameEffect>();
    editor->SetDocument(&doc);
    SelectRow(0);
    auto* ni = Inlay<TfrNoiseInlay>();
    ASSERT_NE(ni, nullptr);
    EXPECT_TRUE(ni->sMono1->isChecked()); // TypeNoise 0
    ni->sMono1->click();
    EXPECT_EQ(n->TypeNoise(), 1);
    // The drag adds one step holding its last position, which with the noise type makes two.
    Drag(ni->trbDepth, {150, 200, 250});
    EXPECT_EQ(n->Amount(), 250);
    EXPECT_EQ(doc.UndoCount(), 2);
    // A mask effect without masks has nothing to invert.
    SelectRow(1);
    auto* mi = Inlay<TfrMaskInlay>();
    ASSERT_NE(mi, nullptr);
    EXPECT_FALSE(mi->sInvert1->isEnabled());
    m->MaskAddClass(TdtpMask::StaticClass(), true);
    // The mask was added behind the editor's back, so the editor is refreshed before the button is
    // checked.
    editor->SetDocument(&doc);
    EXPECT_TRUE(mi->sInvert1->isEnabled());
    mi->sInvert1->click();
    EXPECT_TRUE(m->GetMask(0)->FlipAlphaChannel());
    SelectRow(2);
    auto* fi = Inlay<TfrFrameInlay>();
    ASSERT_NE(fi, nullptr);
    EXPECT_TRUE(fi->btnChange->isHidden());
    EXPECT_DOUBLE_EQ(fi->edFrameWidth->value(), 1);
    const int32_t before = doc.UndoCount();
    fi->edFrameWidth->setValue(2.5);
    EXPECT_FLOAT_EQ(f->FrameWidth(), 2.5f);
    {
        TChooseColor choose([](TColor& c) {
            c = 0x0000FF;
            return true;
        });
        fi->cpbFrameColor->click();
    }
    EXPECT_EQ(f->FrameColor(), 0x0000FF);
    Drag(fi->trbFillAlpha, {200, 100});
    EXPECT_EQ(f->FillAlpha(), 100u);
    EXPECT_EQ(fi->lbFillAlpha->text(), "100");
    // Only growth is checked here; the exact number of steps for each frame setting is the subject
    // of the next test.
    EXPECT_GT(doc.UndoCount(), before);
}

TEST_F(Inlays, EachFrameSettingIsOneStepThatUndoAndRedoTakeBack)
{
    Append<TdtpFrameEffect>();
    editor->SetDocument(&doc);
    SelectRow(0);
    auto* fi = Inlay<TfrFrameInlay>();
    ASSERT_NE(fi, nullptr);
    // The frame is looked up at each use, because undo and redo may put another object in its
    // place in the stack.
    auto frame = [this] { return dynamic_cast<TdtpFrameEffect*>(shape->Effects(0)); };
    auto steps = [this] {
        // Commands marked IncludePrev belong to the step before them, so counting the unmarked
        // ones gives the steps a user sees.
        int32_t n = 0;
        for (int32_t i = 0; i < doc.UndoCount(); ++i)
            n += !doc.UndoItem(i)->IncludePrev();
        return n;
    };
    struct Values
    {
        TColor FrameColor, FillColor;
        float Width, Spacing, Radius;
        uint32_t Alpha;
    };
    auto values = [&] {
        const TdtpFrameEffect* f = frame();
        return Values{f->FrameColor(),   f->FillColor(),   f->FrameWidth(),
                      f->FrameSpacing(), f->FrameRadius(), f->FillAlpha()};
    };
    // The floats are compared exactly on purpose: undo and redo must bring back the stored values
    // themselves, not near ones.
    auto same = [](const Values& A, const Values& B) {
        return A.FrameColor == B.FrameColor && A.FillColor == B.FillColor && A.Width == B.Width &&
               A.Spacing == B.Spacing && A.Radius == B.Radius && A.Alpha == B.Alpha;
    };
    // Every control of the panel, as the user works it; each is one step.
    const std::vector<std::pair<const char*, std::function<void()>>> edits = {
        {"frame colour",
         [&] {
             TChooseColor choose([](TColor& c) {
                 c = 0x0000FF;
                 return true;
             });
             Inlay<TfrFrameInlay>()->cpbFrameColor->click();
         }},
        {"fill colour",
         [&] {
             TChooseColor choose([](TColor& c) {
                 c = 0x00FF00;
                 return true;
             });
             Inlay<TfrFrameInlay>()->cpbFillColor->click();
         }},
        {"width", [&] { Inlay<TfrFrameInlay>()->edFrameWidth->setValue(2.5); }},
        {"spacing", [&] { Inlay<TfrFrameInlay>()->edFrameSpacing->setValue(4); }},
        {"radius", [&] { Inlay<TfrFrameInlay>()->edFrameRadius->setValue(1.5); }},
        {"alpha drag",
         [&] {
             Drag(Inlay<TfrFrameInlay>()->trbFillAlpha, {200, 150, 90});
         }},
    };
    // Starts with the untouched frame, so seen holds one entry more than there are edits done. Its
    // size before the push is thus the number of steps expected after the edit.
    std::vector<Values> seen = {values()};
    for (const auto& [name, edit] : edits) {
        SCOPED_TRACE(name);
        edit();
        EXPECT_EQ(steps(), int32_t(seen.size())) << "one step";
        // An edit without effect would make the undo check below pass for nothing, so each one
        // must change at least one value.
        EXPECT_FALSE(same(values(), seen.back())) << "the edit changed the frame";
        seen.push_back(values());
    }
    EXPECT_EQ(frame()->FillAlpha(), 90u);
    // Undo walks back through every value the panel set, and the panel follows.
    for (size_t i = seen.size() - 1; i > 0; --i) {
        // With six edits i runs from 6 to 1, and the undo of edit i must show seen[i - 1]; the
        // last one brings back the frame as it was added.
        doc.Undo();
        ASSERT_NE(frame(), nullptr);
        EXPECT_TRUE(same(values(), seen[i - 1])) << "undo " << i;
        // The inlay must hold the effect now in the stack, or its next edit would go to an object
        // that is no longer part of the shape.
        EXPECT_EQ(Inlay<TfrFrameInlay>()->Effect(), frame());
    }
    EXPECT_EQ(Inlay<TfrFrameInlay>()->trbFillAlpha->value(), 255);
    EXPECT_DOUBLE_EQ(Inlay<TfrFrameInlay>()->edFrameWidth->value(), 1);
    while (doc.RedoCount() > 0)
        doc.Redo();
    // Redoing everything must arrive at the state after the last edit, with the frame still the
    // only effect on the shape.
    EXPECT_TRUE(same(values(), seen.back()));
    EXPECT_EQ(shape->EffectCount(), 1);
    // The engine's setters themselves still record nothing.
    const int32_t before = doc.UndoCount();
    frame()->SetFrameColor(0x123456);
    EXPECT_EQ(doc.UndoCount(), before);
}

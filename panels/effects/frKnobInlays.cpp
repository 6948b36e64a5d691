/*
 * Builds the inlays of the shadow, the bevel and the motion blur and turns their bars, edits and
 * knobs into effect properties. UpdateControls loads the effect into the controls; bars write back
 * through TInlaySlider, knobs through the mKnob1Change handlers. Each frame shares one DontChange
 * flag between its bars and its knob, so that the refresh set off by a write does not reset the
 * control in use. The shadow follows its knob during the drag and is recorded on release, while
 * bevel and motion blur show just the angle during the drag and write the effect when the button
 * goes up.
 */
#include "frKnobInlays.h"

#include "EffectServices.h"
#include "mKnob.h"

#include "engine/effects/dtpBlurEffects.h"
#include "engine/effects/dtpShadowEffect.h"
#include "engine/model/dtpDocument.h"
#include "platform/core/FlagScope.h"
#include "platform/core/Rounding.h"

#include <QDoubleSpinBox>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>

#include <cmath>

namespace plakora {

namespace {

// A knob of 85 x 85 with its value label at its upper right corner, on a holder of its own.
QWidget* KnobHolder(QWidget* Parent, TmKnob*& Knob, QLabel*& Label, int32_t Min, int32_t Max)
{
    // Hands back the holder for the grid and gives out the knob and the label through the
    // references. The holder owns both.
    auto* holder = new QWidget(Parent);
    holder->setFixedSize(100, 85);
    Knob = new TmKnob(holder);
    Knob->setObjectName(QStringLiteral("mKnob1"));
    Knob->setGeometry(0, 0, 85, 85);
    Knob->SetMin(Min);
    Knob->SetMax(Max);
    Knob->SetMarkStyle(msLine);
    Knob->SetFaceColor(Qt::red);
    Knob->SetTickColor(QColor(0x80, 0, 0)); // clMaroon
    Knob->SetRotationEffect(false);
    // Made after the knob, so it lies above it: the label covers x 58 to 98 and the knob reaches
    // to 85.
    Label = new QLabel(holder);
    Label->setObjectName(QStringLiteral("sLabAng1"));
    Label->setAlignment(Qt::AlignRight | Qt::AlignTop);
    Label->setGeometry(58, 0, 40, 16);
    return holder;
}

// What the inlay shows of a shadow: its current form, converted (not stored) for an old one.
TShadowForm ShownForm(const TdtpShadowEffect& e)
{
    // The form is worked out from DeltaX and DeltaY alone. The stored fields keep their old form
    // until ApplyGeometry writes all four.
    if (IsOldFormShadow(e.DeltaS(), e.DeltaA())) return ShadowCurrentForm(e.DeltaX(), e.DeltaY());
    return {e.DeltaS(), e.DeltaA(), e.DeltaX(), e.DeltaY()};
}

} // namespace

// The angle runs against the knob and starts a quarter turn away: knob 0 gives 90, knob 90 gives
// 0, knob 180 gives -90. Results above 90 are turned by half a circle, so knob -45 gives 135 and
// then -45, the same line in the opposite sense.
int32_t MotionBlurAngle(int32_t Knob)
{
    int32_t a = 90 - Knob;
    if (a > 90) a -= 180;
    return a;
}

// ---- shadow ----------------------------------------------------------------------------------

TfrShadowInlay::TfrShadowInlay(QWidget* Parent) : TfrInlay(Parent)
{
    setObjectName(QStringLiteral("frshadowinlay"));
    SetTitle(QStringLiteral("Shadow"));
    resize(width(), 417);
    shsize = new QSpinBox(Content());
    shsize->setObjectName(QStringLiteral("shsize"));
    // The whole range a shadow can hold, so that no stored size is shown cut off.
    shsize->setRange(0, Round(TdtpShadowEffect::MaxDistanceFactor * 10));
    shsize->setSingleStep(1);
    // Typed values apply on Enter or when the edit is left; the arrows apply at once.
    shsize->setKeyboardTracking(false);
    shsize->setFixedWidth(72);
    AddRow({NewLabel("Label1", QStringLiteral("Depth")), shsize});
    QWidget* knob = KnobHolder(Content(), mKnob1, sLabAng1, -200, 200);
    cpbColor = new TEffectColorButton(Content());
    cpbColor->setObjectName(QStringLiteral("cpbColor"));
    AddRow({knob, NewLabel("Label2", QStringLiteral("Shadow Color")), cpbColor});
    // The bar starts at 1, so the smallest blur it writes is 1 / 1000 * 15 = 0.015.
    trbBlur = NewBar("trbBlur", 1, 1000, 10, 50, 50);
    // These start values are set before the slider objects connect their handlers, so they reach
    // no effect; the first load replaces them.
    trbBlur->setValue(200);
    DSEBlur = NewEdit("DSEBlur", 0, 15, 0.5, 3);
    DSEBlur->setValue(1);
    lbBlur = NewLabel("lbBlur", QString());
    AddBarRows(NewLabel("Label3", QStringLiteral("Blur radius [mm]")), trbBlur, DSEBlur, lbBlur);
    trbIntensity = NewBar("trbIntensity", 0, 1000, 10, 50, 50);
    trbIntensity->setValue(700);
    DSEIntensity = NewEdit("DSEIntensity", 0, 200, 10, 3);
    lbIntensity = NewLabel("lbIntensity", QString());
    AddBarRows(NewLabel("Label4", QStringLiteral("Intensity (%)")), trbIntensity, DSEIntensity,
               lbIntensity);
    sDecimalSpinEdit1 = NewEdit("sDecimalSpinEdit1", -180, 180, 1, 0);
    sDecimalSpinEdit1->hide();

    // Looks the effect up at each call instead of keeping a pointer, which would dangle once an
    // undo has replaced the effect. It gives null when there is no effect or one of another class,
    // hence the tests in the readers and writers.
    auto shadow = [this] { return dynamic_cast<TdtpShadowEffect*>(Effect()); };
    FBlur = std::make_unique<TInlaySlider>(this, trbBlur, DSEBlur, spApplyOnChange, DontChange);
    // A thousand positions cover 0 to 15, the range of the edit: position 200 stands for 3.0, and
    // a typed 1.5 moves the bar to 100.
    FBlur->ValueOfPosition = [](int32_t p) { return p / 1000.0 * 15; };
    FBlur->PositionOfValue = [](double v) { return Round(v / 15 * 1000); };
    FBlur->PositionOfEdit = [](double v) { return Round(v / 15 * 1000); };
    FBlur->Read = [shadow] { return shadow() ? double(shadow()->Blur()) : 0.0; };
    FBlur->Write = [shadow](double v) {
        if (shadow()) shadow()->SetBlur(float(v));
    };
    FIntensity = std::make_unique<TInlaySlider>(this, trbIntensity, DSEIntensity, spApplyOnChange,
                                                DontChange);
    // Three scales meet here: the effect holds a factor from 0 to 2, the edit shows percent from 0
    // to 200 and the bar runs from 0 to 1000. Position 700 is the factor 1.4 and shows as 140; a
    // typed 50 goes to position 250, which writes 0.5.
    FIntensity->ValueOfPosition = [](int32_t p) { return p / 1000.0 * 2; };
    FIntensity->PositionOfValue = [](double v) { return Round(v / 2 * 1000); };
    FIntensity->EditOfValue = [](double v) { return v * 100; };
    FIntensity->PositionOfEdit = [](double v) { return Round(v / 2 / 100 * 1000); };
    FIntensity->Read = [shadow] { return shadow() ? double(shadow()->Intensity()) : 0.0; };
    FIntensity->Write = [shadow](double v) {
        if (shadow()) shadow()->SetIntensity(float(v));
    };
    mKnob1->OnChange = [this](TmKnob*, int32_t v) { mKnob1Change(v); };
    // The drag ends with the button: its changes become one step.
    mKnob1->OnMouseUp = [this](TmKnob*, Qt::MouseButtons, QPoint) { FKnobStep.End(*this); };
    connect(shsize, &QSpinBox::valueChanged, this, [this] { shsizeChange(); });
    cpbColor->OnChange = [this](TEffectColorButton*) { cpbColor2Change(); };
}

void TfrShadowInlay::UpdateControls()
{
    TfrInlay::UpdateControls();
    auto* e = dynamic_cast<TdtpShadowEffect*>(Effect());
    if (!e) return;
    cpbColor->SetColor(e->Color());
    lbBlur->setText(FormatValue("%3.1f", double(e->Blur())));
    FBlur->LoadBar(e->Blur());
    lbIntensity->setText(FormatValue("%3.1f%%", double(e->Intensity()) * 100));
    FIntensity->LoadBar(e->Intensity());
    // From here on come the controls that may be the source of the change. A typed intensity of
    // 33.33 moves the bar to 167, which stands for 33.4; loading the edit now would replace the
    // typed text.
    if (DontChange) return;
    FBlur->LoadEdit(e->Blur());
    FIntensity->LoadEdit(e->Intensity());
    // Shown, never written: the knob's change handler leaves the effect alone meanwhile.
    const TShadowForm f = ShownForm(*e);
    {
        const QSignalBlocker block(shsize);
        // The size counts tenths of DeltaS: 1.2 shows as 12, and shsizeChange multiplies by 0.1 on
        // the way back.
        shsize->setValue(Round(double(f.DeltaS) * 10));
    }
    mKnob1->SetPosition(f.DeltaA);
    mKnob1->UpdatePositionAngle();
    // Taken from the knob after it was set, not from DeltaA, so that the label agrees with what
    // the knob shows.
    const int32_t angle = ShadowKnobDirection(mKnob1->Position()).Angle;
    sLabAng1->setText(QString::number(angle));
    const QSignalBlocker block(sDecimalSpinEdit1);
    sDecimalSpinEdit1->setValue(angle);
}

// Writes size, offset and knob position together, so the four values must belong to one form; an
// old shadow passes into the current form with its first geometry edit. Knob is the knob's
// position, not the angle shown beside it.
void TfrShadowInlay::ApplyGeometry(float DeltaS, float X, float Y, int32_t Knob, bool InGesture)
{
    auto* e = dynamic_cast<TdtpShadowEffect*>(Effect());
    if (!e) return;
    // The lambdas hold the bare effect pointer. FKnobStep checks the effect's lifetime before it
    // runs the saved ones again at the end of the drag.
    FKnobStep.Apply(
        *this, InGesture,
        [e, DeltaS, X, Y, Knob] {
            e->SetDeltaS(DeltaS);
            e->SetDeltaX(X);
            e->SetDeltaY(Y);
            e->SetDeltaA(Knob);
        },
        [e] {
            // Reads the stored fields and not ShownForm, so that an old shadow gets its old form
            // back when the values are restored.
            const float s = e->DeltaS(), x = e->DeltaX(), y = e->DeltaY();
            const int32_t a = e->DeltaA();
            return std::function<void()>([e, s, x, y, a] {
                e->SetDeltaS(s);
                e->SetDeltaX(x);
                e->SetDeltaY(y);
                e->SetDeltaA(a);
            });
        });
}

void TfrShadowInlay::mKnob1Change(int32_t Value)
{
    auto* e = dynamic_cast<TdtpShadowEffect*>(Effect());
    if (DontChange || FUpdating || !e) return;
    // ApplyGeometry can lead to a refresh of this inlay; with the guard set it leaves the knob
    // where the mouse holds it.
    const TFlagScope guard(DontChange);
    const TShadowDirection d = ShadowKnobDirection(Value);
    {
        const QSignalBlocker block(sDecimalSpinEdit1);
        sDecimalSpinEdit1->setValue(d.Angle);
    }
    // While the knob follows the mouse the shadow follows unrecorded; the release records it.
    ApplyGeometry(ShownForm(*e).DeltaS, d.X, d.Y, Value, mKnob1->FollowMouse());
    // Set by hand, since a refresh under the guard returns before it reaches this label.
    sLabAng1->setText(QString::number(d.Angle));
}

void TfrShadowInlay::shsizeChange()
{
    auto* e = dynamic_cast<TdtpShadowEffect*>(Effect());
    if (DontChange || FUpdating || !e) return;
    const TFlagScope guard(DontChange);
    // For an old shadow the converted direction is used, so that the new size is not combined with
    // an offset of the old form.
    const TShadowForm f = ShownForm(*e);
    // Never part of a gesture: each accepted size is an undo step of its own. A size of 12 is
    // written as 1.2, with the direction unchanged.
    ApplyGeometry(float(shsize->value() * 0.1), f.DeltaX, f.DeltaY, f.DeltaA, false);
}

void TfrShadowInlay::cpbColor2Change()
{
    auto* e = dynamic_cast<TdtpShadowEffect*>(Effect());
    // UpdateControls sets the button's colour as well; this test keeps such a load from being
    // written back as an edit.
    if (FUpdating || !e) return;
    e->SetColor(cpbColor->Color());
}

// ---- bevel -----------------------------------------------------------------------------------

TfrBevelInlay::TfrBevelInlay(QWidget* Parent) : TfrInlay(Parent)
{
    setObjectName(QStringLiteral("frBevelInlay"));
    SetTitle(QStringLiteral("Bevel"));
    resize(width(), 373);
    trbDepth = NewBar("trbDepth", 0, 100, 10, 10, 10);
    DSEBlur = NewEdit("DSEBlur", 0, 100, 1, 0);
    lbDepth = NewLabel("lbDepth", QString());
    lbDepth->hide();
    AddBarRows(NewLabel("Label1", QStringLiteral("Size:")), trbDepth, DSEBlur, nullptr);
    // The knob's range is the azimuth in degrees, so position and effect value need no conversion
    // here.
    QWidget* knob = KnobHolder(Content(), mKnob1, sLabAng1, 0, 360);
    AddRow({knob, NewLabel("Label2", QStringLiteral("Azimuth"))});
    sDepth1 = NewBar("sDepth1", 0, 10, 1, 1, 1);
    DSEDepth = NewEdit("DSEDepth", 0, 1000, 1, 0);
    AddBarRows(NewLabel("Label3", QStringLiteral("Depth:")), sDepth1, DSEDepth, nullptr);
    sElevation1 = NewBar("sElevation1", 0, 10, 1, 1, 1);
    DSEElev = NewEdit("DSEElev", 0, 10, 1, 0);
    AddBarRows(NewLabel("Label4", QStringLiteral("Smooth")), sElevation1, DSEElev, nullptr);

    auto bevel = [this] { return dynamic_cast<TdtpBevelEffect*>(Effect()); };
    // The bevel's bars keep the default conversions: one position is one unit of the property.
    FSize = std::make_unique<TInlaySlider>(this, trbDepth, DSEBlur, spApplyOnRelease, DontChange);
    FSize->Read = [bevel] { return bevel() ? double(bevel()->Blur()) : 0.0; };
    FSize->Write = [bevel](double v) {
        if (bevel()) bevel()->SetBlur(Round(v));
    };
    FDepth =
        std::make_unique<TInlaySlider>(this, sDepth1, DSEDepth, spApplyOnChangeGuarded, DontChange);
    FDepth->Read = [bevel] { return bevel() ? double(bevel()->Depth()) : 0.0; };
    FDepth->Write = [bevel](double v) {
        if (bevel()) bevel()->SetDepth(Round(v));
    };
    FSmooth = std::make_unique<TInlaySlider>(this, sElevation1, DSEElev, spApplyOnChangeGuarded,
                                             DontChange);
    FSmooth->Read = [bevel] { return bevel() ? double(bevel()->Elevation()) : 0.0; };
    FSmooth->Write = [bevel](double v) {
        if (bevel()) bevel()->SetElevation(float(v));
    };
    // Holds off reloads while the button is down, so that a refresh does not turn the knob back to
    // the stored azimuth.
    mKnob1->OnMouseDown = [this](TmKnob*, Qt::MouseButtons, QPoint) { DontChange = true; };
    mKnob1->OnMouseMove = [this](TmKnob* k, Qt::MouseButtons b, QPoint) {
        // Moves without the left button must not set the guard, as no release would follow to
        // clear it.
        if (!(b & Qt::LeftButton)) return;
        // Set again at each move because UpdateControls clears the guard when it is done.
        DontChange = true;
        sLabAng1->setText(QString::number(k->Position()));
    };
    mKnob1->OnMouseUp = [this](TmKnob*, Qt::MouseButtons, QPoint) {
        // Cleared before the call, since mKnob1Change returns while the guard is set.
        DontChange = false;
        mKnob1Change();
    };
}

void TfrBevelInlay::UpdateControls()
{
    TfrInlay::UpdateControls();
    auto* e = dynamic_cast<TdtpBevelEffect*>(Effect());
    if (!e) return;
    if (!DontChange) {
        lbDepth->setText(FormatValue("%d", e->Blur()));
        FSize->LoadBar(e->Blur());
        FSmooth->LoadBar(Round(e->Elevation()));
        FDepth->LoadBar(e->Depth());
        mKnob1->SetPosition(Round(e->Azimuth()));
        // Reads the position back, so the label shows the whole degrees of the knob: an azimuth of
        // 44.6 appears as 45.
        sLabAng1->setText(QString::number(mKnob1->Position()));
        mKnob1->UpdatePositionAngle();
        FSize->LoadEdit(e->Blur());
        FDepth->LoadEdit(e->Depth());
        FSmooth->LoadEdit(Round(e->Elevation()));
    }
    // A refresh that left the controls alone clears the guard too, so the next one loads them
    // unless a handler has set it again.
    DontChange = false;
}

// Runs when the mouse button is released, once for a whole drag. The effect was not touched during
// the drag, so no old values have to be restored first, unlike with the shadow's knob.
void TfrBevelInlay::mKnob1Change()
{
    auto* e = dynamic_cast<TdtpBevelEffect*>(Effect());
    if (DontChange || FUpdating || !e) return;
    e->NextUndoNoRepeatedPropertyChange();
    e->SetAzimuth(float(mKnob1->Position()));
    sLabAng1->setText(QString::number(mKnob1->Position()));
}

// ---- motion blur -----------------------------------------------------------------------------

TfrMotionBlurInlay::TfrMotionBlurInlay(QWidget* Parent) : TfrInlay(Parent)
{
    setObjectName(QStringLiteral("frMotionBlurInlay"));
    SetTitle(QStringLiteral("Motion Blur"));
    resize(width(), 380);
    trbDepth = NewBar("trbDepth", 0, 20, 5, 5, 5);
    DSEBlur = NewEdit("DSEBlur", 0, 20, 1, 0);
    lbDepth = NewLabel("lbDepth", QString());
    lbDepth->hide();
    AddBarRows(NewLabel("Label1", QStringLiteral("Depth:")), trbDepth, DSEBlur, nullptr);
    QWidget* knob = KnobHolder(Content(), mKnob1, sLabAng1, -200, 200);
    AddRow({knob, NewLabel("Label2", QStringLiteral("Azimuth"))});
    sDecimalSpinEdit1 = NewEdit("sDecimalSpinEdit1", -180, 180, 1, 0);
    sDecimalSpinEdit1->hide();

    auto blur = [this] { return dynamic_cast<TdtpMotionBlurEffect*>(Effect()); };
    // The length is applied once per drag, on release; positions and values are the same whole
    // numbers from 0 to 20.
    FLength = std::make_unique<TInlaySlider>(this, trbDepth, DSEBlur, spApplyOnRelease, DontChange);
    FLength->Read = [blur] { return blur() ? double(blur()->Blur()) : 0.0; };
    FLength->Write = [blur](double v) {
        if (blur()) blur()->SetBlur(Round(v));
    };
    mKnob1->OnMouseDown = [this](TmKnob*, Qt::MouseButtons, QPoint) { DontChange = true; };
    mKnob1->OnMouseMove = [this](TmKnob* k, Qt::MouseButtons b, QPoint) {
        if (!(b & Qt::LeftButton)) return;
        DontChange = true;
        // The label follows the drag with the converted angle, not with the knob's own position;
        // the effect is not written yet.
        const int32_t a = MotionBlurAngle(k->Position());
        const QSignalBlocker block(sDecimalSpinEdit1);
        sDecimalSpinEdit1->setValue(a);
        sLabAng1->setText(QString::number(a));
    };
    mKnob1->OnMouseUp = [this](TmKnob*, Qt::MouseButtons, QPoint) {
        DontChange = false;
        mKnob1Change();
    };
}

void TfrMotionBlurInlay::UpdateControls()
{
    TfrInlay::UpdateControls();
    auto* e = dynamic_cast<TdtpMotionBlurEffect*>(Effect());
    // With the guard set only the title and the enabled state are refreshed, which the inherited
    // call above has already done.
    if (!e || DontChange) return;
    const TFlagScope guard(DontChange);
    lbDepth->setText(FormatValue("%d", e->Blur()));
    FLength->LoadBar(e->Blur());
    {
        const QSignalBlocker block(sDecimalSpinEdit1);
        sDecimalSpinEdit1->setValue(e->Azimuth());
    }
    // The knob is loaded from its own stored position because the angle does not determine it:
    // positions -45 and 135 both give the angle -45.
    mKnob1->SetPosition(e->AzimuthK());
    sLabAng1->setText(QString::number(e->Azimuth()));
    mKnob1->UpdatePositionAngle();
    FLength->LoadEdit(e->Blur());
}

void TfrMotionBlurInlay::mKnob1Change()
{
    auto* e = dynamic_cast<TdtpMotionBlurEffect*>(Effect());
    if (DontChange || !e) return;
    // A refresh between the two setters below would otherwise load the new angle together with the
    // old knob position.
    const TFlagScope guard(DontChange);
    const int32_t v = mKnob1->Position();
    const int32_t a = MotionBlurAngle(v);
    {
        const QSignalBlocker block(sDecimalSpinEdit1);
        sDecimalSpinEdit1->setValue(a);
    }
    // During a load only the hidden angle field follows the knob; the effect is left as it is.
    if (FUpdating) return;
    e->NextUndoNoRepeatedPropertyChange();
    {
        // Direction and knob position are one step.
        const TdtpUndoGroup step(Document());
        e->SetAzimuth(a);
        e->SetAzimuthK(v);
    }
    // The guard kept any refresh from the label, so it gets the new angle here.
    sLabAng1->setText(QString::number(a));
}

} // namespace plakora

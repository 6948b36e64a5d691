/*
 * Builds three effect panels and keeps each in step with the effect it edits. UpdateControls
 * copies the effect's values into the controls with the boxes and bars kept from answering; a
 * user's change then travels the other way, through a slider's Write or a handler, into the
 * effect. The effect is looked up anew by dynamic_cast on each use, so a panel whose effect is
 * absent or of another kind does nothing. The frame and mask panels wrap their changes in
 * EditAsOneStep, while the reflection's Write functions call the setters directly.
 */
#include "frShapeInlays.h"

#include "EffectServices.h"

#include "engine/effects/dtpEffectShape.h"
#include "engine/effects/dtpFrameEffect.h"
#include "engine/effects/dtpMask.h"
#include "engine/effects/dtpMaskEffect.h"
#include "engine/effects/dtpReflectionEffect.h"
#include "platform/core/Rounding.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace plakora {

// Heights are floored, so 42.7 mm gives -42..42 and a step of Round(84 / 10.0) = 8. The lower
// bound of 1 on both the reach and the step keeps the bar usable for a height of 0, which
// UpdateControls passes when there is no shape.
TBarRange ReflectionShiftRange(double HeightMm)
{
    TBarRange r;
    // The cap comes before the conversion to int32_t, which could not hold a huge height; an
    // infinite or NaN height counts as 0 and so ends as -1..1.
    const double h = std::isfinite(HeightMm) ? std::floor(std::min(HeightMm, 100000.0)) : 0;
    r.Max = std::max(1, int32_t(h));
    r.Min = -r.Max;
    // Below a reach of 3 the tenth would round to 0, as 2 / 10.0 does for -1..1, and a bar with a
    // step of 0 would not move by keys; hence the minimum of 1.
    r.Step = std::max(1, Round((r.Max - r.Min) / 10.0));
    return r;
}

// ---- reflection ------------------------------------------------------------------------------

TfrReflectInlay::TfrReflectInlay(QWidget* Parent) : TfrInlay(Parent)
{
    setObjectName(QStringLiteral("frreflectinlay"));
    SetTitle(QStringLiteral("Reflection"));
    // This range is a placeholder: UpdateControls replaces it with one taken from the shape's
    // height.
    trbHue = NewBar("trbHue", -1, 1, 1, 1, 1);
    lbHue = NewLabel("lbHue", QString());
    AddBarRows(NewLabel("Label1", QStringLiteral("Shift-Y")), trbHue, nullptr, lbHue);
    trbSaturation = NewBar("trbSaturation", 1, 20, 1, 1, 0);
    trbSaturation->setValue(2);
    lbSaturation = NewLabel("lbSaturation", QString());
    AddBarRows(NewLabel("Label2", QStringLiteral("Opacity")), trbSaturation, nullptr, lbSaturation);
    trbLightness = NewBar("trbLightness", 1, 100, 10, 10, 10);
    lbLightness = NewLabel("lbLightness", QString());
    AddBarRows(NewLabel("Label3", QStringLiteral("Size:")), trbLightness, nullptr, lbLightness);
    // The sliders' functions share this lookup and run it on each call, so none of them holds a
    // pointer to an effect that may since have been replaced or deleted.
    auto reflection = [this] { return dynamic_cast<TdtpReflectionEffect*>(Effect()); };
    FShift = std::make_unique<TInlaySlider>(this, trbHue, nullptr, spApplyOnChange, FNoGuard);
    FShift->Read = [reflection] { return reflection() ? double(reflection()->DeltaY()) : 0.0; };
    FShift->Write = [reflection](double v) {
        if (reflection()) reflection()->SetDeltaY(float(v));
    };
    FOpacity =
        std::make_unique<TInlaySlider>(this, trbSaturation, nullptr, spApplyOnChange, FNoGuard);
    // The captions and the properties do not match by name: Shift-Y is DeltaY, Opacity is DeltaX
    // and Size is DeltaZ. DeltaX and DeltaZ are written as whole numbers, DeltaY as a float.
    FOpacity->Read = [reflection] { return reflection() ? double(reflection()->DeltaX()) : 0.0; };
    FOpacity->Write = [reflection](double v) {
        if (reflection()) reflection()->SetDeltaX(Round(v));
    };
    FSize = std::make_unique<TInlaySlider>(this, trbLightness, nullptr, spApplyOnChange, FNoGuard);
    FSize->Read = [reflection] { return reflection() ? double(reflection()->DeltaZ()) : 0.0; };
    FSize->Write = [reflection](double v) {
        if (reflection()) reflection()->SetDeltaZ(Round(v));
    };
}

// The order matters: first the base class, then the shift bar's range, then the values, because a
// value loaded under the old range would be clamped to it. The labels take their text from the
// effect and not from the bars, so a shift of 2.5 reads 2.500 although a slider holds whole
// numbers.
void TfrReflectInlay::UpdateControls()
{
    TfrInlay::UpdateControls();
    auto* e = dynamic_cast<TdtpReflectionEffect*>(Effect());
    if (!e) return;
    // The shift reaches as far as the shape is high; set before the bars load.
    const TBarRange r = ReflectionShiftRange(Shape() ? Shape()->DocHeight() : 0);
    {
        // setRange moves the slider when its old value falls outside the new range. Unblocked,
        // that would signal a change nobody made and could reach the effect.
        const QSignalBlocker block(trbHue);
        trbHue->setRange(r.Min, r.Max);
        trbHue->setSingleStep(r.Step);
        trbHue->setPageStep(r.Step);
        trbHue->setTickInterval(r.Step);
        trbHue->setTickPosition(QSlider::TicksBelow);
    }
    FShift->LoadBar(e->DeltaY());
    lbHue->setText(FormatValue("%3.3f", double(e->DeltaY())));
    FOpacity->LoadBar(e->DeltaX());
    lbSaturation->setText(QString::number(e->DeltaX()));
    FSize->LoadBar(e->DeltaZ());
    lbLightness->setText(QString::number(e->DeltaZ()));
}

// ---- frame -----------------------------------------------------------------------------------

QDoubleSpinBox* TfrFrameInlay::NewLengthEdit(const char* Name)
{
    // The three lengths share one range, 0 to 15, and one handler, EditChange, which tells them
    // apart by the pointer the lambda captured.
    QDoubleSpinBox* e = NewEdit(Name, 0, 15, 0.5, 2);
    // A typed number applies on Enter or when the edit is left; the arrows apply at once.
    e->setKeyboardTracking(false);
    connect(e, &QDoubleSpinBox::valueChanged, this, [this, e] { EditChange(e); });
    return e;
}

TfrFrameInlay::TfrFrameInlay(QWidget* Parent) : TfrInlay(Parent)
{
    setObjectName(QStringLiteral("frframeinlay"));
    SetTitle(QStringLiteral("Frame"));
    auto* frame = new QGroupBox(QStringLiteral("Frame properties"), Content());
    frame->setObjectName(QStringLiteral("sGroupBox1"));
    auto* fg = new QGridLayout(frame);
    cpbFrameColor = new TEffectColorButton(frame);
    cpbFrameColor->setObjectName(QStringLiteral("cpbFrameColor"));
    edFrameWidth = NewLengthEdit("edFrameWidth");
    edFrameSpacing = NewLengthEdit("edFrameSpacing");
    edFrameRadius = NewLengthEdit("edFrameRadius");
    // The table copies the pointers, so the colour button and the three edits must exist before
    // it. Adding an edit to the grid also makes it a child of the group box.
    const struct
    {
        const char* Name;
        const char* Caption;
        QWidget* Edit;
    } rows[] = {{"lbFrameColorCaption", "Color:", cpbFrameColor},
                {"lbFrameWidthCaption", "Width:", edFrameWidth},
                {"lbFrameSpacingCaption", "Spacing:", edFrameSpacing},
                {"lbFrameRadiusCaption", "Radius:", edFrameRadius}};
    int row = 0;
    for (const auto& r : rows) {
        auto* caption = new QLabel(QLatin1String(r.Caption), frame);
        caption->setObjectName(QLatin1String(r.Name));
        fg->addWidget(caption, row, 0);
        // The row advances here, after the caption has used it, so caption and edit land on the
        // same line.
        fg->addWidget(r.Edit, row++, 1, Qt::AlignLeft);
    }
    AddWideRow(frame);
    auto* fill = new QGroupBox(QStringLiteral("Fill properties"), Content());
    fill->setObjectName(QStringLiteral("sGroupBox2"));
    auto* lg = new QGridLayout(fill);
    cpbFillColor = new TEffectColorButton(fill);
    cpbFillColor->setObjectName(QStringLiteral("cpbFillColor"));
    auto* colorCaption = new QLabel(QStringLiteral("Color:"), fill);
    colorCaption->setObjectName(QStringLiteral("lbFillColorCaption"));
    lg->addWidget(colorCaption, 0, 0);
    lg->addWidget(cpbFillColor, 0, 1, Qt::AlignLeft);
    trbFillAlpha = NewBar("trbFillAlpha", 0, 255, 1, 50, 0);
    lbFillAlpha = new QLabel(fill);
    lbFillAlpha->setObjectName(QStringLiteral("lbFillAlpha"));
    lbFillAlpha->setMinimumWidth(30);
    auto* alphaCaption = new QLabel(QStringLiteral("Alpha"), fill);
    alphaCaption->setObjectName(QStringLiteral("lbFillAlphaCaption"));
    lg->addWidget(alphaCaption, 1, 0);
    lg->addWidget(trbFillAlpha, 1, 1);
    lg->addWidget(lbFillAlpha, 1, 2);
    AddWideRow(fill);
    btnChange = new QPushButton(QStringLiteral("Load Frame"), Content());
    btnChange->setObjectName(QStringLiteral("btnChange"));
    sSpeedButton1 = new QToolButton(Content());
    sSpeedButton1->setObjectName(QStringLiteral("sSpeedButton1"));
    AddRow({btnChange, sSpeedButton1});

    // The frame's setters record nothing: each change is recorded as one step of the whole
    // effect before and after it. A drag of the alpha bar is one such step (the gesture
    // applies unrecorded, then sets its last value again recorded).
    auto frameEffect = [this] { return dynamic_cast<TdtpFrameEffect*>(Effect()); };
    cpbFrameColor->OnChange = [this, frameEffect](TEffectColorButton* b) {
        if (FUpdating || !frameEffect()) return;
        const TColor c = b->Color();
        EditAsOneStep([&] { frameEffect()->SetFrameColor(c); });
    };
    cpbFillColor->OnChange = [this, frameEffect](TEffectColorButton* b) {
        if (FUpdating || !frameEffect()) return;
        const TColor c = b->Color();
        EditAsOneStep([&] { frameEffect()->SetFillColor(c); });
    };
    FAlpha = std::make_unique<TInlaySlider>(this, trbFillAlpha, nullptr, spApplyOnChange, FNoGuard);
    FAlpha->Read = [frameEffect] { return frameEffect() ? double(frameEffect()->FillAlpha()) : 0; };
    FAlpha->Write = [this, frameEffect](double v) {
        if (!frameEffect()) return;
        // Clamped while still signed: a negative value turned into uint32_t first would wrap to a
        // huge alpha.
        const auto alpha = uint32_t(std::clamp(Round(v), 0, 255));
        EditAsOneStep([&] { frameEffect()->SetFillAlpha(alpha); });
    };
}

// The last branch takes any box that is neither width nor spacing, so a further box made by
// NewLengthEdit would set the radius until it gets a branch of its own.
void TfrFrameInlay::EditChange(QDoubleSpinBox* Edit)
{
    auto* e = dynamic_cast<TdtpFrameEffect*>(Effect());
    if (FUpdating || !e) return;
    const float v = float(Edit->value());
    EditAsOneStep([&] {
        if (Edit == edFrameWidth)
            e->SetFrameWidth(v);
        else if (Edit == edFrameSpacing)
            e->SetFrameSpacing(v);
        else
            e->SetFrameRadius(v);
    });
}

void TfrFrameInlay::UpdateControls()
{
    TfrInlay::UpdateControls();
    // Loading frames from files comes with the gallery; the buttons stay hidden until then.
    btnChange->hide();
    sSpeedButton1->hide();
    // The two buttons are hidden before this test, so they are out of sight even when the panel
    // has no frame effect to show.
    auto* e = dynamic_cast<TdtpFrameEffect*>(Effect());
    if (!e) return;
    cpbFrameColor->SetColor(e->FrameColor());
    cpbFillColor->SetColor(e->FillColor());
    const std::pair<QDoubleSpinBox*, float> edits[] = {{edFrameWidth, e->FrameWidth()},
                                                       {edFrameSpacing, e->FrameSpacing()},
                                                       {edFrameRadius, e->FrameRadius()}};
    for (auto [edit, v] : edits) {
        // Without the block, setValue would run EditChange and record an undo step for merely
        // showing the effect. It would also write back what the box made of the value: a width of
        // 20 would be clamped to 15.
        const QSignalBlocker block(edit);
        edit->setValue(v);
    }
    FAlpha->LoadBar(e->FillAlpha());
    lbFillAlpha->setText(QString::number(e->FillAlpha()));
}

// ---- mask ------------------------------------------------------------------------------------

TfrMaskInlay::TfrMaskInlay(QWidget* Parent) : TfrInlay(Parent)
{
    setObjectName(QStringLiteral("frMaskinlay"));
    SetTitle(QStringLiteral("Mask"));
    sInvert1 = new QCheckBox(QStringLiteral("Invert"), Content());
    sInvert1->setObjectName(QStringLiteral("sInvert1"));
    AddWideRow(sInvert1);
    // clicked comes from the user and not from setChecked, so loading the state in UpdateControls
    // does not run the handler.
    connect(sInvert1, &QCheckBox::clicked, this, [this] { sInvert1Click(); });
}

void TfrMaskInlay::UpdateControls()
{
    TfrInlay::UpdateControls();
    auto* e = dynamic_cast<TdtpMaskEffect*>(Effect());
    if (!e) return;
    TdtpMask* m = e->GetMask(0);
    // With no first mask there is nothing to invert: the box is greyed and shown unchecked.
    sInvert1->setEnabled(m != nullptr);
    const QSignalBlocker block(sInvert1);
    sInvert1->setChecked(m && m->FlipAlphaChannel());
}

// By the time clicked arrives the box has already changed, so its state is the wanted one and is
// set as it stands, not toggled on the mask.
void TfrMaskInlay::sInvert1Click()
{
    auto* e = dynamic_cast<TdtpMaskEffect*>(Effect());
    TdtpMask* m = e ? e->GetMask(0) : nullptr;
    if (FUpdating || !m) return;
    // Masks record nothing themselves: the change is one step of the whole effect.
    const bool invert = sInvert1->isChecked();
    EditAsOneStep([&] { m->SetFlipAlphaChannel(invert); });
}

} // namespace plakora

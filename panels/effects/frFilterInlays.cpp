/*
 * Shows one number of a sharpen, blur or noise effect in a bar, an edit and a label, and writes
 * the user's changes back to the effect. Sharpen and blur share TfrDepthInlay, which loads and
 * writes through IsMine, Depth and SetDepth of the derived class; noise has its own pair of
 * lambdas and a check box. The effect is fetched through Effect() at each use and not kept, so the
 * controls work on whichever effect the inlay has at that moment.
 */
#include "frFilterInlays.h"

#include "engine/effects/dtpBlurEffects.h"
#include "platform/core/Rounding.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>

namespace plakora {

// ---- sharpen and blur ------------------------------------------------------------------------

TfrDepthInlay::TfrDepthInlay(QWidget* Parent, const char* Form, const QString& Title)
    : TfrInlay(Parent)
{
    setObjectName(QLatin1String(Form));
    SetTitle(Title);
    trbDepth = NewBar("trbDepth", 0, 20, 5, 5, 5);
    DSEBlur = NewEdit("DSEBlur", 0, 20, 1, 0);
    lbDepth = NewLabel("lbDepth", QString());
    AddBarRows(NewLabel("Label1", QStringLiteral("Depth:")), trbDepth, DSEBlur, lbDepth);
    FDepth = std::make_unique<TInlaySlider>(this, trbDepth, DSEBlur, spApplyOnRelease, DontChange);
    FDepth->Read = [this] { return double(Depth(Effect())); };
    // The slider hands over a double; the effect gets the rounded whole number.
    FDepth->Write = [this](double v) { SetDepth(Effect(), Round(v)); };
}

void TfrDepthInlay::UpdateControls()
{
    TfrInlay::UpdateControls();
    if (!IsMine(Effect())) return;
    // A value being dragged or typed is not overwritten.
    if (!DontChange) {
        const int32_t v = Depth(Effect());
        lbDepth->setText(FormatValue("%d", v));
        FDepth->LoadBarAndEdit(v);
    }
    // The flag holds off a single load: cleared here, it lets the next call fill the controls
    // again.
    DontChange = false;
}

TfrSharpenInlay::TfrSharpenInlay(QWidget* Parent)
    : TfrDepthInlay(Parent, "frSharpeninlay", QStringLiteral("Sharpen"))
{
}

bool TfrSharpenInlay::IsMine(const TdtpEffect* E) const
{
    return dynamic_cast<const TdtpSharpenEffect*>(E) != nullptr;
}

int32_t TfrSharpenInlay::Depth(const TdtpEffect* E) const
{
    // The cast is unchecked, so E must have passed IsMine; UpdateControls tests that before it
    // asks for the depth.
    return static_cast<const TdtpSharpenEffect*>(E)->Sharpen();
}

void TfrSharpenInlay::SetDepth(TdtpEffect* E, int32_t Value)
{
    // Null or an effect of another class is left alone.
    if (auto* e = dynamic_cast<TdtpSharpenEffect*>(E)) e->SetSharpen(Value);
}

TfrBlurInlay::TfrBlurInlay(QWidget* Parent)
    : TfrDepthInlay(Parent, "frBlurinlay", QStringLiteral("Blur"))
{
}

bool TfrBlurInlay::IsMine(const TdtpEffect* E) const
{
    return dynamic_cast<const TdtpBlurEffect*>(E) != nullptr;
}

int32_t TfrBlurInlay::Depth(const TdtpEffect* E) const
{
    return static_cast<const TdtpBlurEffect*>(E)->Blur();
}

void TfrBlurInlay::SetDepth(TdtpEffect* E, int32_t Value)
{
    if (auto* e = dynamic_cast<TdtpBlurEffect*>(E)) e->SetBlur(Value);
}

// ---- noise -----------------------------------------------------------------------------------

TfrNoiseInlay::TfrNoiseInlay(QWidget* Parent) : TfrInlay(Parent)
{
    setObjectName(QStringLiteral("frnoiseinlay"));
    SetTitle(QStringLiteral("Noise"));
    trbDepth = NewBar("trbDepth", 0, 400, 25, 5, 25);
    DSEBlur = NewEdit("DSEBlur", 0, 400, 1, 0);
    lbDepth = NewLabel("lbDepth", QString());
    AddBarRows(NewLabel("Label1", QStringLiteral("Depth:")), trbDepth, DSEBlur, lbDepth);
    sMono1 = new QCheckBox(QStringLiteral("Monochromatic"), Content());
    sMono1->setObjectName(QStringLiteral("sMono1"));
    AddWideRow(sMono1);
    FAmount = std::make_unique<TInlaySlider>(this, trbDepth, DSEBlur, spApplyOnChange, DontChange);
    auto noise = [this] { return dynamic_cast<TdtpNoiseEffect*>(Effect()); };
    // Reads 0 when the effect is not a noise effect, so the slider has a number in that case too.
    FAmount->Read = [noise] { return noise() ? double(noise()->Amount()) : 0.0; };
    FAmount->Write = [noise](double v) {
        if (noise()) noise()->SetAmount(Round(v));
    };
    // A click, not a programmatic change, applies.
    connect(sMono1, &QCheckBox::clicked, this, [this] { sMono1Click(); });
}

void TfrNoiseInlay::UpdateControls()
{
    TfrInlay::UpdateControls();
    auto* e = dynamic_cast<TdtpNoiseEffect*>(Effect());
    if (!e) return;
    lbDepth->setText(FormatValue("%d", e->Amount()));
    FAmount->LoadBar(e->Amount());
    // The label and the bar follow the effect even while DontChange is set; only the edit keeps
    // its text.
    if (!DontChange) FAmount->LoadEdit(e->Amount());
    const QSignalBlocker block(sMono1);
    // Type 0 is the monochromatic noise; sMono1Click writes 0 for checked and 1 for unchecked, the
    // reverse of this line.
    sMono1->setChecked(e->TypeNoise() == 0);
}

void TfrNoiseInlay::sMono1Click()
{
    auto* e = dynamic_cast<TdtpNoiseEffect*>(Effect());
    if (FUpdating || !e) return;
    e->NextUndoNoRepeatedPropertyChange();
    e->SetTypeNoise(sMono1->isChecked() ? 0 : 1);
}

} // namespace plakora

/*
 * Lets the user edit the values of colour effects and shows the current ones. In the brightness,
 * HSL and sepia editors a TInlaySlider joins a bar, a number field and the effect through its Read
 * and Write functions, with conversions where bar positions and effect values differ;
 * UpdateControls brings the effect's values back to the controls. The white balance editor has
 * radio buttons and a colour panel instead. It switches the effect off while a colour is picked
 * from the screen, so the press that starts a pick has to be matched by a call of PickEnded.
 */
#include "frColorInlays.h"

#include "EffectServices.h"

#include "engine/effects/dtpBlurEffects.h"
#include "engine/effects/dtpColorEffects.h"
#include "engine/effects/dtpEffectShape.h"
#include "engine/model/dtpDocument.h"
#include "panels/colour/ColorCells.h"
#include "panels/colour/ColorPanel.h"
#include "panels/colour/PaletteFile.h"
#include "panels/colour/ScreenCapture.h"
#include "platform/core/Rounding.h"

#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace plakora {

double BrightnessOfPosition(int32_t Position)
{
    // The bar's -1000 to 1000 cover -200 to 200: position 500 gives 100. Dividing by 1000.0 keeps
    // the fraction that whole-number division would lose.
    return Position / 1000.0 * 200;
}

int32_t PositionOfBrightness(double Brightness)
{
    // Has to stay the inverse of BrightnessOfPosition, or the bar would move when its own value is
    // loaded back: 100 / 200 * 1000 = 500.
    return Round(Brightness / 200 * 1000);
}

double ContrastOfPosition(int32_t Position)
{
    // A square curve with the neutral contrast in the middle: position 0 gives 1, 500 gives 1.5 *
    // 1.5 = 2.25, and the ends -1000 and 1000 give 0 and 4, the range of the number field.
    const double t = Position / 1000.0 + 1;
    return t * t;
}

int32_t PositionOfContrast(double Contrast)
{
    // The root undoes the square: 2.25 gives 1.5 and so position 500. A negative contrast is taken
    // as 0, position -1000, because it has no real root.
    return Round((std::sqrt(std::max(0.0, Contrast)) - 1) * 1000);
}

double HslOfPosition(int32_t Position)
{
    // Position 250 gives 0.25, and the bar's ends give -1 and 1.
    return Position / 1000.0;
}

int32_t PositionOfHsl(double Value)
{
    return Round(Value * 1000);
}

// ---- brightness and contrast -----------------------------------------------------------------

TfrBrightContrInlay::TfrBrightContrInlay(QWidget* Parent) : TfrInlay(Parent)
{
    setObjectName(QStringLiteral("frbrightcontrinlay"));
    SetTitle(QStringLiteral("Brightness / Contrast"));
    trbBrightness = NewBar("trbBrightness", -1000, 1000, 100, 50, 100);
    DSEBrightness = NewEdit("DSEBrightness", -200, 200, 20, 3);
    lbBrightness = NewLabel("lbBrightness", QString());
    AddBarRows(NewLabel("Label1", QStringLiteral("Brightness:")), trbBrightness, DSEBrightness,
               lbBrightness);
    trbContrast = NewBar("trbContrast", -1000, 1000, 100, 50, 100);
    DSEContrast = NewEdit("DSEContrast", 0, 4, 0.1, 3);
    lbContrast = NewLabel("lbContrast", QString());
    AddBarRows(NewLabel("Label2", QStringLiteral("Contrast:")), trbContrast, DSEContrast,
               lbContrast);
    // The effect is looked up at each call and no pointer is kept, so the functions below follow
    // whatever effect the inlay has at that moment.
    auto bc = [this] { return dynamic_cast<TdtpBrightContrEffect*>(Effect()); };
    FBrightness = std::make_unique<TInlaySlider>(this, trbBrightness, DSEBrightness,
                                                 spApplyOnChange, DontChange);
    FBrightness->PreviewWhilePressed = true;
    FBrightness->ValueOfPosition = BrightnessOfPosition;
    FBrightness->PositionOfValue = PositionOfBrightness;
    // The number field holds the effect's own value, not a bar position, so it needs the same
    // conversion.
    FBrightness->PositionOfEdit = PositionOfBrightness;
    // Without a matching effect the neutral value is answered, 0 here and 1 for the contrast; both
    // put the bar in the middle.
    FBrightness->Read = [bc] { return bc() ? double(bc()->Brightness()) : 0.0; };
    FBrightness->Write = [bc](double v) {
        if (bc()) bc()->SetBrightness(float(v));
    };
    FContrast =
        std::make_unique<TInlaySlider>(this, trbContrast, DSEContrast, spApplyOnChange, DontChange);
    FContrast->PreviewWhilePressed = true;
    FContrast->ValueOfPosition = ContrastOfPosition;
    FContrast->PositionOfValue = PositionOfContrast;
    FContrast->PositionOfEdit = PositionOfContrast;
    FContrast->Read = [bc] { return bc() ? double(bc()->Contrast()) : 1.0; };
    FContrast->Write = [bc](double v) {
        if (bc()) bc()->SetContrast(float(v));
    };
}

void TfrBrightContrInlay::UpdateControls()
{
    TfrInlay::UpdateControls();
    auto* e = dynamic_cast<TdtpBrightContrEffect*>(Effect());
    if (!e) return;
    lbBrightness->setText(FormatValue("%3.1f", double(e->Brightness())));
    lbContrast->setText(FormatValue("%2.2f", double(e->Contrast())));
    FBrightness->LoadBar(e->Brightness());
    FContrast->LoadBar(e->Contrast());
    // While DontChange is set, the labels and bars follow the effect but the number fields keep
    // what they show.
    if (DontChange) return;
    FBrightness->LoadEdit(e->Brightness());
    FContrast->LoadEdit(e->Contrast());
}

// ---- hue, saturation, lightness --------------------------------------------------------------

TfrHslAdjustInlay::TfrHslAdjustInlay(QWidget* Parent) : TfrInlay(Parent)
{
    setObjectName(QStringLiteral("frhsladjustinlay"));
    SetTitle(QStringLiteral("HSL Adjustment"));
    // Describes one line of controls, with the addresses of the members that receive them. The
    // order hue, saturation, lightness is what the index i means in Read, Write and
    // UpdateControls, so a change of order has to be made in all of them.
    struct Row
    {
        const char *Bar, *Edit, *Value, *Caption, *CaptionName;
        QSlider** B;
        QDoubleSpinBox** E;
        QLabel** L;
    } rows[3] = {
        {"trbHue", "DSEHue", "lbHue", "Hue:", "Label1", &trbHue, &DSEHue, &lbHue},
        {"trbSaturation", "DSESaturation", "lbSaturation", "Saturation:", "Label2", &trbSaturation,
         &DSESaturation, &lbSaturation},
        {"trbLightness", "DSELightness", "lbLightness", "Lightness:", "Label3", &trbLightness,
         &DSELightness, &lbLightness},
    };
    for (int i = 0; i < 3; ++i) {
        Row& r = rows[i];
        *r.B = NewBar(r.Bar, -1000, 1000, 100, 50, 100);
        *r.E = NewEdit(r.Edit, -1, 1, 0.1, 3);
        *r.L = NewLabel(r.Value, QString());
        AddBarRows(NewLabel(r.CaptionName, QLatin1String(r.Caption)), *r.B, *r.E, *r.L);
        auto& bar = FBars[i];
        bar = std::make_unique<TInlaySlider>(this, *r.B, *r.E, spApplyOnChange, DontChange);
        bar->PreviewWhilePressed = true;
        bar->ValueOfPosition = HslOfPosition;
        bar->PositionOfValue = PositionOfHsl;
        bar->PositionOfEdit = PositionOfHsl;
        // The index is captured by value and the row not at all, since the rows and the loop
        // variable are gone by the time the slider calls this.
        bar->Read = [this, i] {
            auto* e = dynamic_cast<TdtpHSLAdjustEffect*>(Effect());
            if (!e) return 0.0;
            return double(i == 0 ? e->Hue() : i == 1 ? e->Saturation() : e->Lightness());
        };
        bar->Write = [this, i](double v) {
            auto* e = dynamic_cast<TdtpHSLAdjustEffect*>(Effect());
            if (!e) return;
            if (i == 0)
                e->SetHue(float(v));
            else if (i == 1)
                e->SetSaturation(float(v));
            else
                e->SetLightness(float(v));
        };
    }
}

void TfrHslAdjustInlay::UpdateControls()
{
    TfrInlay::UpdateControls();
    auto* e = dynamic_cast<TdtpHSLAdjustEffect*>(Effect());
    if (!e) return;
    const double values[3] = {e->Hue(), e->Saturation(), e->Lightness()};
    QLabel* labels[3] = {lbHue, lbSaturation, lbLightness};
    for (int i = 0; i < 3; ++i) {
        labels[i]->setText(FormatValue("%3.3f", values[i]));
        FBars[i]->LoadBar(values[i]);
        if (!DontChange) FBars[i]->LoadEdit(values[i]);
    }
}

// ---- sepia -----------------------------------------------------------------------------------

TfrSepiaInlay::TfrSepiaInlay(QWidget* Parent) : TfrInlay(Parent)
{
    setObjectName(QStringLiteral("frsepiainlay"));
    SetTitle(QStringLiteral("Sepia"));
    trbDepth = NewBar("trbDepth", 0, 255, 12, 50, 12);
    DSESepia = NewEdit("DSESepia", 0, 255, 5, 0);
    lbDepth = NewLabel("lbDepth", QString());
    AddBarRows(NewLabel("Label1", QStringLiteral("Depth:")), trbDepth, DSESepia, lbDepth);
    auto sepia = [this] { return dynamic_cast<TdtpSepiaEffect*>(Effect()); };
    FDepth = std::make_unique<TInlaySlider>(this, trbDepth, DSESepia, spApplyOnChange, DontChange);
    // No conversions are set here: the bar and the number field share the range 0 to 255.
    FDepth->PreviewWhilePressed = true;
    FDepth->Read = [sepia] { return sepia() ? double(sepia()->Depth()) : 0.0; };
    FDepth->Write = [sepia](double v) {
        // The slider hands over a double and the effect takes a whole number, so 12.6 becomes 13.
        if (sepia()) sepia()->SetDepth(Round(v));
    };
}

void TfrSepiaInlay::UpdateControls()
{
    TfrInlay::UpdateControls();
    auto* e = dynamic_cast<TdtpSepiaEffect*>(Effect());
    if (!e) return;
    lbDepth->setText(FormatValue("%d", e->Depth()));
    FDepth->LoadBar(e->Depth());
    if (!DontChange) FDepth->LoadEdit(e->Depth());
}

// ---- white balance ---------------------------------------------------------------------------

TfrWhiteInlay::TfrWhiteInlay(QWidget* Parent) : TfrInlay(Parent)
{
    setObjectName(QStringLiteral("frwhiteinlay"));
    SetTitle(QStringLiteral("White Balanced"));
    sRadioAuto1 = new QRadioButton(QStringLiteral("Auto White Balanced"), Content());
    sRadioAuto1->setObjectName(QStringLiteral("sRadioAuto1"));
    sRadioColor1 = new QRadioButton(QStringLiteral("White Balanced At Color"), Content());
    sRadioColor1->setObjectName(QStringLiteral("sRadioColor1"));
    // A mode other than the two leaves both unselected.
    sRadioAuto1->setAutoExclusive(false);
    // With the exclusion off, Qt no longer clears the other button, so the click handlers set
    // both.
    sRadioColor1->setAutoExclusive(false);
    sColorPanel1 = new TsColorPanel(Content());
    sColorPanel1->setObjectName(QStringLiteral("sColorPanel1"));
    sColorPanel1->setMinimumSize(sColorPanel1->size());
    sColorPanel1->MainPal()->SetStrings(PaletteWords(PanelPalette()));
    sSpeedButton1 = sColorPanel1->sSpeedButton1();
    AddWideRow(sRadioAuto1);
    AddWideRow(sRadioColor1);
    AddWideRow(sColorPanel1);
    // Qt does not send clicked for setChecked, so UpdateControls and the handlers can set the
    // buttons without starting another click.
    connect(sRadioAuto1, &QRadioButton::clicked, this, [this] { sRadioAuto1Click(); });
    connect(sRadioColor1, &QRadioButton::clicked, this, [this] { sRadioColor1Click(); });
    sColorPanel1->OnChange = [this](TsColorPanel*) { sColorPanel1Change(); };
    sColorPanel1->OnPickEnd = [this](TsColorPanel*) { PickEnded(); };
    // The panel picks on the click; the effect goes off at the press, before the screen is
    // read.
    connect(sSpeedButton1, &QToolButton::pressed, this, [this] { sSpeedButton1MouseDown(); });
    // A changed hex text also ends a pick. PickEnded returns at once when none is under way, so
    // typing here, or both signals coming for one pick, changes nothing more.
    connect(sColorPanel1->sEditHex(), &QLineEdit::textChanged, this, [this] { PickEnded(); });
}

void TfrWhiteInlay::UpdateControls()
{
    TfrInlay::UpdateControls();
    auto* e = dynamic_cast<TdtpWhiteBalanceEffect*>(Effect());
    if (!e) return;
    const QSignalBlocker a(sRadioAuto1), c(sRadioColor1);
    // Blur holds the mode here: 0 is automatic, 1 goes by the colour.
    sRadioAuto1->setChecked(e->Blur() == 0);
    sRadioColor1->setChecked(e->Blur() == 1);
    // Its change event comes back while the controls load and is ignored then.
    if (sColorPanel1->Color() != e->Color()) sColorPanel1->SetCurrentColor(e->Color());
    // The pick button needs both the colour mode and a system that offers a way to read the
    // screen.
    sSpeedButton1->setEnabled(e->Blur() == 1 && ScreenPickSupport().Way != TScreenPickWay::None);
}

void TfrWhiteInlay::sRadioAuto1Click()
{
    auto* e = dynamic_cast<TdtpWhiteBalanceEffect*>(Effect());
    if (FUpdating || !e) return;
    // Without the exclusion, a click on the button already selected clears it; setting it outright
    // brings it back.
    sRadioAuto1->setChecked(true);
    sRadioColor1->setChecked(false);
    sSpeedButton1->setEnabled(false);
    e->SetBlur(0);
}

void TfrWhiteInlay::sRadioColor1Click()
{
    auto* e = dynamic_cast<TdtpWhiteBalanceEffect*>(Effect());
    if (FUpdating || !e) return;
    sRadioColor1->setChecked(true);
    sRadioAuto1->setChecked(false);
    sSpeedButton1->setEnabled(ScreenPickSupport().Way != TScreenPickWay::None);
    e->SetBlur(1);
}

void TfrWhiteInlay::sColorPanel1Change()
{
    auto* e = dynamic_cast<TdtpWhiteBalanceEffect*>(Effect());
    // During a pick the panel tells every pointer move with its colour unchanged.
    if (FUpdating || !e || sColorPanel1->Color() == e->Color()) return;
    e->SetColor(sColorPanel1->Color());
}

void TfrWhiteInlay::sSpeedButton1MouseDown()
{
    auto* e = dynamic_cast<TdtpWhiteBalanceEffect*>(Effect());
    // An effect that is already off is left alone, so PickEnded does not switch on what the user
    // had switched off. A second press during a pick is ignored as well, which keeps the first
    // effect remembered.
    if (FUpdating || !e || !e->Enabled() || FPickEffect) return;
    // Showing the shape without the effect is no edit of the user's: nothing is recorded.
    FPickEffect = e;
    // Lets PickEnded find out that the effect was deleted during the pick, which the plain pointer
    // cannot tell.
    FPickLife = e->Lifetime();
    const TdtpUndoOff off(Document());
    e->SetEnabled(false);
}

void TfrWhiteInlay::PickEnded()
{
    TdtpEffect* e = FPickEffect;
    const bool alive = !FPickLife.expired();
    // Cleared before the effect is switched on, so a further call, even one set off by that
    // change, finds nothing to do.
    FPickEffect = nullptr;
    FPickLife.reset();
    if (!e || !alive) return;
    // The document is reached through the effect that was switched off, because the inlay may have
    // another one by now. Recording is off as it was at the press, so the pair leaves no undo
    // step.
    TdtpEffectShape* s = e->Parent();
    const TdtpUndoOff off(s ? s->Document() : nullptr);
    e->SetEnabled(true);
}

} // namespace plakora

// The main window's display unit and bleed: the three unit switches and the ruler corner,
// the bleed spin edit (its change moves every shape but the background by the change of the
// bleed, so that the design keeps its place at the trim), the size text and the "Show Bleed"
// box. Applying the page size itself is the sheet-format unit's (ApplyPageSizeAndBleed).
#include "frmMain.h"

#include "BleedSpinEdit.h"
#include "UnitText.h"

#include "engine/model/dtpDocument.h"
#include "engine/model/dtpPage.h"
#include "engine/model/dtpShape.h"
#include "output/DataModule.h"
#include "output/SheetFormatRow.h"

#include <QCheckBox>
#include <QLabel>
#include <QRadioButton>

#include <algorithm>
#include <cmath>

namespace plakora {

namespace {

struct TUnitRow
{
    TRulerUnit Ruler;
    double Factor;
    int32_t Decimals;
    double Increment;
    const char* Name;
    double BleedMax;
    double BleedStep;
};

// The bleed maximum in inches is 5 mm, the most a document can carry back (a stored bleed
// above 5 mm reads as none).
const TUnitRow kUnits[] = {
    {ruMilli, 1.0, 2, 1.0, "mm", 5.0, 0.5},
    {ruCenti, 10.0, 2, 0.1, "cm", 0.5, 0.05},
    {ruInch, 25.4, 3, 0.025, "in", 5.0 / 25.4, 0.0125},
};

const TUnitRow& Row(TRulerUnit Unit)
{
    for (const TUnitRow& r : kUnits)
        if (r.Ruler == Unit) return r;
    return kUnits[0];
}

} // namespace

QString TfrmMain::PageSizeText(TRulerUnit Unit) const
{
    const double bleed = spinbleed ? spinbleed->Value() : 0;
    const double w =
        RoundShown(FGlobals.CardWidth / FGlobals.UnitFactor, FGlobals.UnitDecimals) + 2 * bleed;
    const double h =
        RoundShown(FGlobals.CardHeight / FGlobals.UnitFactor, FGlobals.UnitDecimals) + 2 * bleed;
    QString text;
    if (Unit == ruInch)
        text = ShortestText(w) + u'"' + QStringLiteral(" x ") + ShortestText(h) + u'"';
    else {
        const QString unit = Unit == ruCenti ? QStringLiteral("cm") : QStringLiteral("mm");
        text = ShortestText(w) + unit + QStringLiteral(" x ") + ShortestText(h) + unit;
    }
    if (FData && FData->dbf12 && FData->dbf12->Active() && !FData->dbf12->IsEmpty()) {
        TSheetFormatRow row;
        QString error;
        if (ReadSheetFormatRow(*FData->dbf12, row, error) &&
            row.VENDOR != QLatin1String("Standard"))
            text += QStringLiteral("  ( ") + row.PAPER + QStringLiteral(" )");
    }
    return text;
}

void TfrmMain::WriteSizeText(TRulerUnit Unit)
{
    if (edDefaultPageWidth) edDefaultPageWidth->setText(PageSizeText(Unit));
}

void TfrmMain::SwitchUnit(TRulerUnit Unit)
{
    const TUnitRow& u = Row(Unit);
    spinbleed->SetMaxValue(u.BleedMax);
    FGlobals.UnitFactor = u.Factor;
    FGlobals.UnitDecimals = u.Decimals;
    FGlobals.UnitIncrement = u.Increment;
    FGlobals.UnitName = QLatin1String(u.Name);
    WriteSizeText(Unit);
    FDocument->SetRulerUnits(Unit);
    FGlobals.UnitScale = FGlobals.UnitFactor * SheetUnitsPerMm;
    FGlobals.DbUnitsPerMm = FGlobals.UnitScale / FGlobals.UnitFactor;
    // The bleed stays as it is in millimetres; only its shown number changes. Setting it runs
    // the bleed change, which moves nothing (the bleed is unchanged) and applies the page.
    spinbleed->SetIncrement(u.BleedStep);
    if (spinbleed->DecimalPlaces() != 4) spinbleed->SetDecimalPlaces(4);
    spinbleed->SetValue(FGlobals.BleedSize * SheetUnitsPerMm / FGlobals.UnitScale);
    // The shown number is a rounding of the bleed; the bleed itself is kept exact.
    ApplyPageSizeAndBleed();
}

void TfrmMain::sRadioButton1Click()
{
    SwitchUnit(ruInch);
}

void TfrmMain::sRadioButton2Click()
{
    SwitchUnit(ruMilli);
}

void TfrmMain::sRadioButton3Click()
{
    SwitchUnit(ruCenti);
}

void TfrmMain::rsrCornerClick()
{
    TRulerUnit next = ruMilli;
    QRadioButton* button = sRadioButton2;
    switch (FDocument->RulerUnits()) {
    case ruCenti:
        next = ruInch;
        button = sRadioButton1;
        break;
    case ruMilli:
        next = ruCenti;
        button = sRadioButton3;
        break;
    default:
        break;
    }
    FDocument->SetRulerUnits(next);
    button->setChecked(true);
    SwitchUnit(next);
}

void TfrmMain::spinbleedChange()
{
    // The edit clamps every value it is given to 0..maximum, so none is out of range here.
    // The edit keeps the exact number it was given, so the bleed shown in another unit
    // keeps its millimetres exactly (3 mm shown as 0.1181 in stays 3 mm).
    const double current = FGlobals.BleedSize / FGlobals.UnitFactor;
    if (std::fabs(spinbleed->Value() - current) > 1e-9 * std::max(1.0, std::fabs(current)))
        FGlobals.BleedSize = spinbleed->Value() * FGlobals.UnitFactor;
    FDocument->DisableUndo();
    WriteSizeText(FDocument->RulerUnits());
    const float delta = float(FGlobals.BleedSize - FGlobals.AppliedBleed);
    if (delta != 0) {
        for (int32_t p = 0; p < FDocument->PageCount(); ++p) {
            TdtpPage* page = FDocument->Pages(p);
            page->LoadPageAsNeeded();
            for (const auto& shape : page->ShapeList()) {
                if (shape->Name() == QLatin1String("tlo")) continue;
                shape->SetDocLeft(shape->DocLeft() + delta);
                shape->SetDocTop(shape->DocTop() + delta);
            }
        }
    }
    FDocument->EnableUndo();
    FGlobals.AppliedBleed = FGlobals.BleedSize;
    ApplyPageSizeAndBleed();
    FDocument->SetModified(true);
}

void TfrmMain::spinbleedExit()
{
    ApplyPageSizeAndBleed();
    FDocument->SetModified(true);
}

void TfrmMain::spinbleedKeyDown(int32_t Key)
{
    if (Key == 13) ApplyPageSizeAndBleed();
}

void TfrmMain::BleedSpinUp()
{
    // Setting the value runs the bleed change, which applies the page and marks the change.
    spinbleed->SetValue(spinbleed->Value() + spinbleed->Increment());
}

void TfrmMain::BleedSpinDown()
{
    // Setting the value runs the bleed change, which applies the page and marks the change.
    spinbleed->SetValue(spinbleed->Value() - spinbleed->Increment());
}

void TfrmMain::sCheckBox4Click()
{
    FGlobals.DocShowBleeds =
        sCheckBox4->isChecked() ? QStringLiteral("TAK") : QStringLiteral("NIE");
    FGlobals.ShowBleeds = sCheckBox4->isChecked();
    if (TdtpPage* page = FDocument->CurrentPage()) page->Regenerate();
}

} // namespace plakora

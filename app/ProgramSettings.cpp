/*
 * Ties the fields of two settings structures to named keys, repairs values outside their ranges
 * and passes the document's share to a TdtpDocument. Registration hands out the fields' addresses,
 * and ClampProgramSettings corrects the same fields in place, so it has to run after they are
 * loaded. ApplyProgramSettings only reads them and limits the values again itself, so it does not
 * rely on an earlier clamp.
 */
#include "ProgramSettings.h"

#include "MainGlobals.h"
#include "OptionsManager.h"

#include "engine/model/dtpDocument.h"

#include <algorithm>
#include <cmath>

namespace plakora {

// M receives the address of each field, so R and G must stay in place for as long as M uses those
// addresses.
void RegisterProgramSettings(TOptionsManager& M, TRenderSettings& R, TMainGlobals& G)
{
    const QString render = QStringLiteral("Render");
    const QString selection = QStringLiteral("Selection");
    const QString view = QStringLiteral("View");
    const QString paper = QStringLiteral("Paper");
    M.Add(&R.FPrintQuality, render, QStringLiteral("PrintQuality"));
    M.Add(&R.FRenderDpi, render, QStringLiteral("RenderDPI"));
    M.Add(&R.FResampleMethod, render, QStringLiteral("ResampleMethod"));
    M.Add(&R.FAutoPageUpdate, render, QStringLiteral("AutoPageUpdate"));
    M.Add(&R.FMultiSelectMethod, selection, QStringLiteral("MultiSelectMethod"));
    M.Add(&R.FHotzoneScrolling, view, QStringLiteral("HotzoneScrolling"));
    M.Add(&R.FRenderAtScreenRes, render, QStringLiteral("RenderAtScreenRes"));
    M.Add(&R.FPerformance, render, QStringLiteral("Performance"));
    M.Add(&G.Themes, view, QStringLiteral("Themes"));
    M.Add(&G.Language, view, QStringLiteral("Language"));
    M.Add(&G.Language2, view, QStringLiteral("Language2"));
    M.Add(&G.HUE, view, QStringLiteral("HUE"));
    M.Add(&G.Saturation, view, QStringLiteral("Saturation"));
    M.Add(&G.ConnectDB, view, QStringLiteral("ConnectDB"));
    M.Add(&G.CMorINCH, view, QStringLiteral("CMorINCH"));
    M.Add(&G.ShowBleeds, view, QStringLiteral("ShowBleeds"));
    M.Add(&G.ShowGrid, view, QStringLiteral("ShowGrid"));
    M.Add(&G.GridSize, view, QStringLiteral("GridSize"));
    M.Add(&G.SnapGrid, view, QStringLiteral("SnapGrid"));
    M.Add(&G.ParserColor, view, QStringLiteral("ParserColor"));
    M.Add(&G.Vendor, paper, QStringLiteral("Vendor"));
    M.Add(&G.PaperModel, paper, QStringLiteral("PaperModel"));
    M.Add(&G.PaperPrint, paper, QStringLiteral("PaperPrint"));
    M.Add(&G.CutType, paper, QStringLiteral("CutType"));
}

namespace {

// An enumeration's value outside First..Last takes Default.
void KeepIn(int32_t& Value, int32_t First, int32_t Last, int32_t Default)
{
    // The default replaces a bad value, not the nearest bound: a print quality of 9 becomes
    // pqHigh, not pqDevice.
    if (Value < First || Value > Last) Value = Default;
}

} // namespace

void ClampProgramSettings(TRenderSettings& R, TMainGlobals& G)
{
    KeepIn(R.FPrintQuality, pqLow, pqDevice, pqHigh);
    // This test comes first because NaN fails both comparisons below and would pass through them.
    // After it, 600 becomes 300, 40 becomes 70 and 150 stays.
    if (!std::isfinite(R.FRenderDpi)) R.FRenderDpi = 300;
    if (R.FRenderDpi >= 300) R.FRenderDpi = 300;
    if (R.FRenderDpi < 70) R.FRenderDpi = 70;
    KeepIn(R.FResampleMethod, 0, 3, 2);
    KeepIn(R.FMultiSelectMethod, msmCtrl, msmSimple, msmSimple);
    KeepIn(R.FHotzoneScrolling, hzsNoScroll, hzsWhenMouseDown, hzsNoScroll);
    KeepIn(R.FPerformance, dpMemoryOverSpeed, dpSpeedOverMemory, dpMemoryOverSpeed);
    // A grid of no size would make snapping divide by zero.
    if (!std::isfinite(G.GridSize) || G.GridSize <= 0) G.GridSize = 1;
    KeepIn(G.CutType, 1, 3, 1);
    // Keeps the low 16 bits: 0x10409 becomes 0x0409.
    G.Language2 &= 0xFFFF;
    // Colours are 24-bit values.
    G.ParserColor &= 0xFFFFFF;
}

int32_t ImageLoadDivisorFor(int32_t ResampleMethod)
{
    // Method 0 gives 4, 2 gives 2 and 3 gives 1. An outside value counts as the nearest bound, so
    // 7 also gives 1 and the result is never zero.
    return 4 - std::clamp(ResampleMethod, 0, 3);
}

// Enumerations go to the nearest bound here, so a print quality of 9 that was not clamped before
// arrives as pqDevice. FResampleMethod is not passed to Doc.
void ApplyProgramSettings(TdtpDocument& Doc, const TRenderSettings& R, const TMainGlobals& G)
{
    Doc.SetPrintQuality(TPrintQualityType(std::clamp<int32_t>(R.FPrintQuality, pqLow, pqDevice)));
    // std::clamp would return NaN unchanged, hence the finite check before it.
    Doc.SetRenderDPI(std::isfinite(R.FRenderDpi) ? std::clamp(R.FRenderDpi, 70.0f, 300.0f) : 300);
    Doc.SetAutoPageUpdate(R.FAutoPageUpdate);
    Doc.SetMultiSelectMethod(
        TMultiSelectMethodType(std::clamp<int32_t>(R.FMultiSelectMethod, msmCtrl, msmSimple)));
    Doc.SetHotzoneScrolling(TdtpHZScrollingType(
        std::clamp<int32_t>(R.FHotzoneScrolling, hzsNoScroll, hzsWhenMouseDown)));
    Doc.SetRenderAtScreenRes(R.FRenderAtScreenRes);
    Doc.SetPerformance(TdtpDocPerformanceType(
        std::clamp<int32_t>(R.FPerformance, dpMemoryOverSpeed, dpSpeedOverMemory)));
    // Showing the grid and snapping to it are separate switches; neither setting changes the
    // other.
    Doc.SetHelperMethod(G.ShowGrid ? hmGrid : hmNone);
    Doc.SetSnapToGrid(G.SnapGrid);
    Doc.SetDefaultGridSize(std::isfinite(G.GridSize) && G.GridSize > 0 ? G.GridSize : 1.0f);
}

} // namespace plakora

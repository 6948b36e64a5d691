// The main window's shared values that other forms read or write: display unit, card and
// bleed sizes, paper choice, the texts of new shapes and the grid settings. The window sets
// their start values when it is created; each value's meaning belongs to the part of the
// program that uses it (units and bleed, sheet formats, inserting shapes, settings).
#pragma once

#include <QString>

#include <cstdint>

namespace plakora {

struct TMainGlobals
{
    // Display unit: factor, shown decimals, spin step and database units per display unit.
    double UnitFactor = 1.0;
    int32_t UnitDecimals = 2;
    double UnitIncrement = 1.0;
    double UnitScale = 36000;
    // Cut-mark type and the card size in millimetres (and in hundredths).
    int32_t CutType = 1;
    double CardWidth = 0;
    double CardHeight = 0;
    int32_t CardWidth100 = 0;
    int32_t CardHeight100 = 0;
    double BleedSize = 0;
    // Texts of new text and memo shapes.
    QString SampleText;
    QString SampleMemoText;
    // The paper maker and format.
    QString Vendor;
    QString PaperModel;
    bool ShapeJustInserted = false;
    // Grid settings and the render resolution setting (dots per inch).
    bool ShowGrid = false;
    bool SnapGrid = false;
    float GridSize = 0.0f;
    float RenderDpi = 300;
};

} // namespace plakora

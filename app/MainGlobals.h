// The main window's shared values that other forms read or write: display unit, card and
// bleed sizes, paper choice, the texts of new shapes, the settings kept in the ini file and
// the gallery's mode. The window sets their start values when it is created; each value's
// meaning belongs to the part of the program that uses it (units and bleed, sheet formats,
// inserting shapes, settings, the gallery).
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
    // "mm", "cm" or "in" once a unit was chosen (empty before); database units per
    // millimetre (36000 after the first unit switch, 1 before).
    QString UnitName;
    double DbUnitsPerMm = 1.0;
    // Cut-mark type (1 to 3) and the card size in millimetres (and in hundredths).
    int32_t CutType = 1;
    double CardWidth = 0;
    double CardHeight = 0;
    double CardWidth100 = 0;
    double CardHeight100 = 0;
    // The sheet of the applied layout after turning it, in millimetres, and whether the page
    // size and bleed are being applied right now.
    double SheetWidth = 0;
    double SheetHeight = 0;
    bool PageResizeActive = false;
    // The bleed in millimetres, and the bleed the shapes were last moved for.
    double BleedSize = 0;
    double AppliedBleed = 0;
    // Texts of new text and memo shapes.
    QString SampleText;
    QString SampleMemoText;
    // The paper maker, format and layout.
    QString Vendor;
    QString PaperModel;
    QString PaperPrint;
    bool ShapeJustInserted = false;
    // Images are decoded at the render resolution divided by this (1 to 4).
    int32_t ImageLoadDivisor = 2;
    // The gallery's mode around a modal showing ("loadnew", "nowy", "style", ...), and what a
    // tile click chose: the document (every mode), the texture picture and the style file.
    QString GalleryMode;
    QString GallerySelection;
    QString GalleryTextureSelection;
    QString GalleryStyleSelection;
    // "TAK" when the open document wants its bleed shown, else "NIE".
    QString DocShowBleeds = QStringLiteral("NIE");

    // ---- settings of the ini file (their defaults are set when the settings are loaded) --
    QString Themes;
    QString Language;
    int32_t Language2 = 0; // a 16-bit language id
    int32_t HUE = 0;
    int32_t Saturation = 0;
    bool ConnectDB = false;
    bool CMorINCH = false;
    bool ShowBleeds = false;
    bool ShowGrid = false;
    float GridSize = 0.0f;
    bool SnapGrid = false;
    int32_t ParserColor = 0;
};

} // namespace plakora

// The geometry of one sheet of card stock: how many cards go across and down, where every slot
// lies, the front sheet's page margins, the slot map's pixel rectangles and the cut marks.
// Plain values in, plain values out: no database, document or Qt type, so the print preview,
// the fill, the print and the main window's sheet miniature all share this one computation.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace plakora {

// Margins and gaps of a layout record are integers in these units.
constexpr double SheetUnitsPerMm = 36000.0;
// Upper bound of the cards across and of the cards down; more is refused as invalid.
constexpr int32_t MaxSheetSlotsPerAxis = 100;

// The values of one layout record and of the card it lays out.
struct TSheetLayoutInput
{
    std::string paperName;  // PAPER: "Single" or a paper-size name ("A4", "SRA3+", ...)
    bool landscape = false; // LANDSCAPE: the sheet's width and height are swapped
    int32_t mLeft = 0;      // MLEFT, MTOP: front sheet margins, 1/36000 mm
    int32_t mTop = 0;
    int32_t bLeft = 0; // BLEFT, BTOP: back sheet margins, 1/36000 mm
    int32_t bTop = 0;
    int32_t gapX = 0; // GX, GY: gaps between cards, 1/36000 mm
    int32_t gapY = 0;
    int32_t numAcross = 0; // NUMACROSS, NUMDOWN: 0 or less = as many as fit
    int32_t numDown = 0;
    double singleWidthMm = 0;  // WIDTH4: sheet width of a "Single" sheet
    double singleHeightMm = 0; // HEIGHT3: sheet height of a "Single" sheet
    double pageWidthMm = 0;    // PW, PH: the card page, that is the card plus a bleed per side
    double pageHeightMm = 0;
    double bleedMm = 0;     // B, 0 or more
    bool backShown = false; // the back sheet is on show (its margins place the slots)
};

struct TSheetRectMm
{
    double left = 0;
    double top = 0;
    double width = 0;
    double height = 0;
};

struct TSheetRectPx
{
    int32_t left = 0;
    int32_t top = 0;
    int32_t width = 0;
    int32_t height = 0;
};

struct TSheetSlot
{
    int32_t k = 0;      // 1 .. nx * ny, row by row from the top left
    int32_t row = 0;    // 0-based, top to bottom
    int32_t column = 0; // 0-based, left to right
    double xMm = 0;     // top left of the slot with its bleed, on the sheet on show
    double yMm = 0;
    double frontXMm = 0; // the same on the front sheet
    double frontYMm = 0;
    TSheetRectMm trimMm;      // the card without its bleed, on the sheet on show
    TSheetRectMm frontTrimMm; // the same on the front sheet
    TSheetRectPx mapPx;       // the slot in the slot map (on show)
};

struct TSheetMargins
{
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;
};

struct TSheetLayout
{
    bool ok = false;
    std::string error; // why the input was refused, when not ok

    bool paperKnown = false;  // the size came from the paper table, not from WIDTH4/HEIGHT3
    double sheetWidthMm = 0;  // the sheet on show, landscape swap done, rounded to 0.1 mm
    double sheetHeightMm = 0; // (the size the preview's sheet pages take)
    double mapDivisor = 0;    // millimetres per pixel of the slot map
    TSheetRectPx mapSheetPx;  // the sheet in the slot map, at 0,0

    double cardWidthMm = 0; // CW, CH: trim size
    double cardHeightMm = 0;
    double pageWidthMm = 0; // PW, PH
    double pageHeightMm = 0;
    double bleedMm = 0;
    double gapXMm = 0; // gx, gy: gaps between the slot pages
    double gapYMm = 0;
    double shiftXMm = 0; // overlap shift of the columns and of the rows
    double shiftYMm = 0;
    double pitchXMm = 0;
    double pitchYMm = 0;
    int32_t nx = 0;
    int32_t ny = 0;
    TSheetMargins frontMargins;         // page margins of the front sheet
    std::vector<TSheetSlot> sheetSlots; // row by row ("slots" is a Qt keyword)

    int32_t SlotCount() const { return nx * ny; }
};

// Lays out the sheet. Invalid input (sizes not above 0, a bleed that leaves no card, a pitch not
// above 0, more than MaxSheetSlotsPerAxis cards, values that are not numbers) gives a result
// with ok false and an error text, and no slots.
// The portrait size of a sheet a layout record names ("A3", "A4", "A5", "Letter", "SRA3",
// "SRA3+"), to the table's 0.1 mm; false for "Single" and any other name.
bool LayoutPaperSize(std::string_view Name, double& WidthMm, double& HeightMm);

TSheetLayout ComputeSheetLayout(const TSheetLayoutInput& In);

// The sheet of the input as laid out: the named paper or the "Single" size WIDTH4 x HEIGHT3
// (which are the sheet before the turn), turned once when landscape, rounded to 0.1 mm. False
// when the size is not between 1 mm and 10 m. The layout and the sheet-format editor use it.
bool LayoutSheetSize(const TSheetLayoutInput& In, double& WidthMm, double& HeightMm);

// Cards of the pitch along one side of a sheet from the margin on (the last card needs no gap
// after it), at least one. False when the pitch is not above 0 or more than
// MaxSheetSlotsPerAxis would fit. The layout counts "as many as fit" with it, and so does the
// sheet-format editor.
bool CardsThatFit(double SheetMm, double MarginMm, double GapMm, double PitchMm, int32_t& Count);

struct TCutLine
{
    double x1 = 0;
    double y1 = 0;
    double x2 = 0;
    double y2 = 0;
};

// Cut marks on the front sheet: lines (styles 1 and 3) and frames (style 2), in drawing order.
struct TCutMarks
{
    std::vector<TCutLine> lines;
    std::vector<TSheetRectMm> frames;
};

// Marks of the given style (1 outside ticks, 2 trim frames, 3 corner crosses; anything else or
// a refused layout gives none) for the enabled slots. enabled[k - 1] tells whether slot k is
// enabled; slots beyond the vector's end count as enabled.
TCutMarks ComputeCutMarks(const TSheetLayout& Layout, int32_t Style,
                          const std::vector<bool>& enabled = {});

} // namespace plakora

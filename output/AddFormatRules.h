// The rules of the sheet-format editor as plain functions on its values: the display units
// (a length kept as an exact integer in 1/36000 mm and shown in mm, cm or inch), the sheet of
// a paper type, the card counts that fit and the centring arrangement, the layout the preview
// shows (the print's own ComputeSheetLayout) and the data2 row the editor writes. No widget
// and no database: the editor's form holds only controls and wiring.
#pragma once

#include "output/SheetFormatRow.h"
#include "output/SheetLayout.h"

#include <QString>
#include <QStringList>

#include <cstdint>

namespace plakora {

// ---- display units ------------------------------------------------------------------------

// The editor's unit list: 0 "mm", 1 "cm", 2 "inch".
const QStringList& EditorUnitNames();

struct TEditorUnit
{
    double Factor = 1; // millimetres per shown unit
    int32_t Decimals = 2;
    double Increment = 1;
};

// The unit of an entry of the unit list; false for no entry (the unit stays as it was).
bool EditorUnit(int32_t Index, TEditorUnit& Unit);
// The entry a stored UNITS value selects: "in" the inch, otherwise the entry of that name;
// -1 when there is none.
int32_t EditorUnitIndex(const QString& Units);
// The UNITS value a layout is stored with: "in" for the inch, "mm" for every other unit.
QString StoredUnits(int32_t Index);

// A length in database units shown in the unit (Tag / 36000 / factor) and rounded to the
// unit's decimals, halves to even.
double ShownLength(int64_t Tag, const TEditorUnit& Unit);
// The same as text in the C locale with the unit's decimals ("0.591").
QString ShownLengthText(int64_t Tag, const TEditorUnit& Unit);
// The database units of a shown value: value x 36000 x factor, halves to even; false for a
// value that is no number or lies beyond ten metres.
bool LengthTag(double Shown, const TEditorUnit& Unit, int64_t& Tag);
// Database units of a length in millimetres, halves to even.
int64_t TagOfMm(double Mm);

// ---- the layout being edited ----------------------------------------------------------------

// The paper types the editor offers: the first six papers of the paper-size table, "Single".
const QStringList& EditorPaperNames();
inline const QString SinglePaper = QStringLiteral("Single");

struct TEditorLayout
{
    // The paper type; a name outside EditorPaperNames keeps the loaded row's sheet.
    QString Paper = QStringLiteral("A4");
    bool Landscape = false;
    int64_t WidthTag = 90 * 36000; // the card, 1/36000 mm
    int64_t HeightTag = 50 * 36000;
    int64_t MarginLeftTag = 0;
    int64_t MarginTopTag = 0;
    int64_t GapXTag = 0;
    int64_t GapYTag = 0;
    int32_t Columns = 1;
    int32_t Rows = 1;
    bool Tent = false;
    int32_t UnitIndex = 0;
    // The sheet before the turn of a paper the list lacks (the row's WIDTH4 x HEIGHT3).
    double StoredSheetWidthMm = 0;
    double StoredSheetHeightMm = 0;
};

// The controls' values of a row (loading a layout); counts of 0 or less stay 0 here and are
// fitted by the editor.
TEditorLayout EditorLayoutOf(const TSheetFormatRow& Row);

// The sheet before the turn: the paper's size, the card for "Single", the row's stored sheet
// for a paper the list lacks. False when there is none.
bool EditorPaperSize(const TEditorLayout& L, double& WidthMm, double& HeightMm);
// The sheet as laid out (turned when landscape, to 0.1 mm), the size the counts work with.
bool EditorSheetSize(const TEditorLayout& L, double& WidthMm, double& HeightMm);
// The caption of the landscape box: "Vertical" when the sheet before the turn is wider than
// high (LandscapeTurnsVertical), else "Horizontal".
bool LandscapeTurnsVertical(const TEditorLayout& L);
QString LandscapeCaption(const TEditorLayout& L);

struct TCardCounts
{
    int32_t Columns = 1;
    int32_t Rows = 1;
};

// As many cards as fit on the sheet without margins (at least one, at most
// MaxSheetSlotsPerAxis a side); one a side when there is no sheet or no card.
TCardCounts FitCardCounts(const TEditorLayout& L);
// As many as fit from the margins on: the most the column and row edits allow.
TCardCounts MaxCardCounts(const TEditorLayout& L);

struct TArrangement
{
    TCardCounts Counts;
    int64_t MarginLeftTag = 0;
    int64_t MarginTopTag = 0;
};

// The cards that fit, centred: each margin is half of what the block leaves of the sheet.
TArrangement ArrangeCards(const TEditorLayout& L);

// The row the editor stores: the layout values of L over Base (the loaded row), whose names,
// CUTTYPE1 and, for an unchanged card, exact DOCW and DOCH it keeps. The back sheet gets the
// front margins; WIDTH4 x HEIGHT3 are the sheet before the turn; CUT is on.
TSheetFormatRow EditorRow(const TEditorLayout& L, const TSheetFormatRow& Base);

// The sheet the preview shows and the print lays out: ComputeSheetLayout of EditorRow for the
// card with the bleed.
TSheetLayout EditorSheetLayout(const TEditorLayout& L, const TSheetFormatRow& Base, double BleedMm);

// The preview's scale in millimetres per pixel: 1.5 for "A3", "SRA3" and "SRA3+", else 1;
// larger for a sheet that would not fit 360 x 380 pixels at that scale.
double EditorPreviewScale(const QString& Paper, double SheetWidthMm, double SheetHeightMm);

// ---- saving under new names ---------------------------------------------------------------

struct TFormatNames
{
    QString Vendor;
    QString Format;
    QString Layout;
};

// The format name a copy of a layout is proposed under when its card changed from Old to New
// (millimetres): the old size where the name states it ("Standard 90x50" becomes "Standard
// 90x55"), else the name with the new size after it; the name itself when the card is the same.
QString FormatNameForCardSize(const QString& Name, double OldWidthMm, double OldHeightMm,
                              double NewWidthMm, double NewHeightMm);

// Whether two names are the same to the database (compared without case).
bool SameName(const QString& A, const QString& B);

// What saving a copy of Copied under New adds besides its data2 row.
struct TSaveAsNewPlan
{
    bool AddFormatName = false; // a "dataname" row (LOCNAME, VENDOR)
    bool AddVendor = false;     // a "datavend" row
};
// A dataname row when maker or format name differs from the copied layout's and the pair is
// not listed yet; a datavend row when the maker differs and is not listed yet.
TSaveAsNewPlan SaveAsNewPlan(const TFormatNames& Copied, const TFormatNames& New,
                             bool FormatNameListed, bool VendorListed);

} // namespace plakora

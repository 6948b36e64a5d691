// The sheets of the print preview as documents: the print-ready working copy of the card, the
// sheet pages filled with one card copy per slot (the copies sharing the card's shapes), slots
// switched on and off, another document put into a slot, and the cut marks as shapes. The
// geometry is ComputeSheetLayout's; the form, printing and export are elsewhere.
#pragma once

#include "GfxTypes.h"
#include "output/SheetLayout.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace plakora {

class TdtpDocument;
class TdtpPage;

// One layout record of the current sheet format, with the fields the preview uses.
struct TPreviewLayoutRecord
{
    QString Name;  // NAME
    QString Paper; // PAPER
    bool Landscape = false;
    int32_t MLeft = 0; // margins and gaps in 1/36000 mm
    int32_t MTop = 0;
    int32_t BLeft = 0;
    int32_t BTop = 0;
    int32_t GX = 0;
    int32_t GY = 0;
    int32_t NumAcross = 0;
    int32_t NumDown = 0;
    double Width4 = 0; // WIDTH4, HEIGHT3: the sheet of a "Single" paper, mm
    double Height3 = 0;
    bool Cut = true; // CUT: draw cut marks
};

// The layout input of a record for a card document (its first page is the card with its
// bleed) on the front or the back sheet.
TSheetLayoutInput LayoutInputOf(const TPreviewLayoutRecord& Record, const TdtpDocument& Card,
                                double BleedMm, bool BackShown);
// The same for a card page of the given size (the card plus a bleed per side).
TSheetLayoutInput LayoutInputOf(const TPreviewLayoutRecord& Record, double PageWidthMm,
                                double PageHeightMm, double BleedMm, bool BackShown);

namespace PreviewNames {
inline const QString Document = QStringLiteral("dtpPrintPreview");
inline const QString Sheet = QStringLiteral("PrintPreview");
inline const QString CutMarks = QStringLiteral("cutmarks");
inline const QString Outline = QStringLiteral("obwdnow");
inline const QString Background = QStringLiteral("tlo");
} // namespace PreviewNames

// "pkn" followed by k: the slot shape of slot k and its map rectangle.
QString SlotName(int32_t K);

// The working copy of a card for print: the document saved and read back, then prepared.
std::unique_ptr<TdtpDocument> CreatePrintCopy(TdtpDocument& Main);
// Prepares a copy for print: hidden shapes, shapes wholly off their page and the card outline
// go; a full-page background reaches past the card by BackgroundOverhangMm on every side, so
// that it covers every pixel of the card on the sheet (the card clips it); a text
// with no text is hidden; CMYK effects are switched off and every switched-off effect goes; a
// plain rectangle fill whose side lies on the card's edge reaches past it by the same amount,
// so that it too covers the card's edge pixels on the sheet.
void PreparePrintCopy(TdtpDocument& Copy);
inline constexpr float BackgroundOverhangMm = 0.5f;

// The document of the preview: read-only, browse mode, no undo, named "dtpPrintPreview".
void SetUpPreviewDocument(TdtpDocument& Preview);
// Sizes every sheet page of the preview to the layout's sheet.
void SizeSheets(TdtpDocument& Preview, const TSheetLayout& Layout);

// Fills sheet page PageIndex of Preview with one copy of Copy's page PageIndex per slot of
// Layout (which must be the layout of that sheet). The copies share one set of the card's
// shapes (TdtpPage::ShareShapesOf), read once; the first copy is rendered once at the
// preview's render resolution, which builds the caches every copy draws. Every slot is enabled
// afterwards. Progress(done, total) runs after every slot. Raises when the layout is refused or
// a page is missing; the preview's Tag and update bracket come back on every way out.
void FillSheetCards(TdtpDocument& Preview, TdtpDocument& Copy, int32_t PageIndex,
                    const TSheetLayout& Layout,
                    const std::function<void(int32_t Done, int32_t Total)>& Progress = {});

// The slot shapes of a sheet page, by slot number (null where a slot has none).
TdtpPage* SlotShape(const TdtpPage& Sheet, int32_t K);
// The enabled state of slots 1 .. Count on a sheet page (a missing slot counts as enabled).
std::vector<bool> SlotStates(const TdtpPage& Sheet, int32_t Count);
// Shows or hides the slot of that number on every sheet page.
void SetSlotEnabled(TdtpDocument& Preview, int32_t K, bool Enabled);
// Where the slot pages of a layout go, in single precision (the slot shapes' own): the
// layout's places, except that a slot with no gap to its left or upper neighbour starts at
// that neighbour's far edge summed in single precision, as painting sums it, so that
// touching cards share their pixel edges.
std::vector<TFloatPoint> SlotPlaces(const TSheetLayout& Layout);
// Moves the slots of a filled sheet page to the layout's positions (edited margins).
void PlaceSlots(TdtpPage& Sheet, const TSheetLayout& Layout);

// Removes the cut marks of the front sheet and draws those of the style for the enabled
// slots: lines of 0.1 mm (styles 1 and 3) or trim frames (style 2), named "cutmarks".
void DrawCutMarks(TdtpDocument& Preview, const TSheetLayout& Layout, int32_t Style, uint32_t Color,
                  const std::vector<bool>& Enabled);
void RemoveCutMarks(TdtpPage& Sheet);
// Gives the existing cut marks a new colour without rebuilding them.
void RecolorCutMarks(TdtpDocument& Preview, uint32_t Color);

// Puts the first page of Loaded into every slot of that name on every sheet page; the slots
// keep their name, position and enabled state.
void PutDocumentIntoSlots(TdtpDocument& Preview, TdtpDocument& Loaded, const QString& SlotName);

} // namespace plakora

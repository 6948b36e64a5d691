// Cards and layouts for the print preview tests: a card whose four quarters have their own
// colour (so every card edge is a colour change, also where cards touch), layouts of real card
// sheets, and the PDF checks of support/PdfCheck.h.
#pragma once

#include "engine/model/dtpDocument.h"
#include "engine/model/dtpEngine.h"
#include "engine/model/dtpPage.h"
#include "engine/shapes/dtpPolygonShape.h"
#include "engine/shapes/dtpShapeKinds.h"
#include "engine/text/dtpTextKinds.h"
#include "output/PreviewSheets.h"
#include "support/PdfCheck.h"

#include <QString>

#include <cmath>
#include <memory>

namespace plakora::test {

// The shape classes a card document holds, as the program registers them at start.
inline void RegisterCardClasses()
{
    InitializeEngine();
    RegisterShapeKindClasses();
    RegisterTextShapeClasses();
}

inline int32_t Units(double Mm)
{
    return int32_t(std::lround(Mm * 36000.0));
}

// Colours of the card quarters ($BBGGRR).
inline constexpr uint32_t TopLeftColor = 0x0000FF;     // red
inline constexpr uint32_t TopRightColor = 0x00FF00;    // green
inline constexpr uint32_t BottomLeftColor = 0xFF0000;  // blue
inline constexpr uint32_t BottomRightColor = 0x000000; // black

inline void AddRect(TdtpPage& Page, float L, float T, float W, float H, uint32_t Color,
                    bool Cached = false)
{
    auto r = std::make_unique<TdtpRectangleShape>();
    r->SetDocBounds(L, T, W, H);
    r->SetFillColor(TColor(Color));
    r->SetUseOutline(false);
    // A translucent shape renders through its cache (a flag the file does not keep would not
    // reach the copies).
    if (Cached) r->SetMasterAlpha(250);
    Page.ShapeAdd(std::move(r));
}

// A card of W x H millimetres (with its bleed) in four coloured quarters; the top left quarter
// renders through its cache. With Back a back page with one shape.
inline std::unique_ptr<TdtpDocument> QuarterCard(float W, float H, bool Back = false)
{
    RegisterCardClasses();
    auto d = std::make_unique<TdtpDocument>();
    d->SetDefaultPageWidth(W);
    d->SetDefaultPageHeight(H);
    d->SetPageCount(2);
    TdtpPage* front = d->Pages(0);
    AddRect(*front, 0, 0, W / 2, H / 2, TopLeftColor, true);
    AddRect(*front, W / 2, 0, W / 2, H / 2, TopRightColor);
    AddRect(*front, 0, H / 2, W / 2, H / 2, BottomLeftColor);
    AddRect(*front, W / 2, H / 2, W / 2, H / 2, BottomRightColor);
    if (Back) AddRect(*d->Pages(1), 0, 0, W, H, BottomLeftColor);
    return d;
}

// Avery 5371 (US Letter, 2 x 5 cards of 88.9 x 50.8 at 19.05, 12.7) and Zweckform 32010 (A4,
// 2 x 5 cards of 84.998 x 54 at 14.111, 14.111, pitch 94.897 x 53.975) of card-sheets.csv.
struct TCsvSheet
{
    const char* name;
    const char* paper;
    double cardW, cardH, left, top, pitchX, pitchY;
    int across, down;
};
inline constexpr TCsvSheet Avery5371{"Avery 5371", "Letter", 88.9, 50.8, 19.05,
                                     12.7,         88.9,     50.8, 2,    5};
inline constexpr TCsvSheet Zweckform32010{
    "Zweckform 32010", "A4", 84.998, 54.0, 14.111, 14.111, 94.897, 53.975, 2, 5};

inline TPreviewLayoutRecord RecordOf(const TCsvSheet& S)
{
    TPreviewLayoutRecord r;
    r.Name = QString::fromLatin1(S.name);
    r.Paper = QString::fromLatin1(S.paper);
    r.MLeft = r.BLeft = Units(S.left);
    r.MTop = r.BTop = Units(S.top);
    r.GX = Units(S.pitchX - S.cardW);
    r.GY = Units(S.pitchY - S.cardH);
    r.NumAcross = S.across;
    r.NumDown = S.down;
    return r;
}

} // namespace plakora::test

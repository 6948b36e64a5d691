// The metafile player: a device context of our own (objects, mapping modes, world transform,
// clipping, paths, current position, raster operations) that draws EMF and WMF records onto
// a TBitmap32 through the gfx layer's antialiased polygons. The picture is stretched onto a
// destination rectangle. Work is bounded: object slots, saved states, path and polygon
// points, bitmap sizes and the pixels filled per playback have limits (a polygon's points and
// the scanlines its edges cross are paid from the same budget as its pixels), so garbage cannot
// hang or exhaust memory. Text records are drawn through the font layer (MetafileText.cpp); EMF+
// comments are skipped.
#pragma once

#include "platform/gfx/Bitmap32.h"
#include "platform/gfx/Polygon32.h"
#include "platform/metafile/GdiObjects.h"
#include "platform/metafile/Metafile.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace plakora {

// A drawing object of the player: a pen, a brush, a font or an object it keeps only to fill a
// slot.
struct TGdiObject
{
    enum TKind : uint8_t
    {
        okPen,
        okBrush,
        okOther,
        okFont
    };
    TKind Kind = okOther;
    // Pen.
    uint32_t PenStyle = 0; // PS_ style, end cap and join bits
    double PenWidth = 0;   // logical units, or device pixels when PenCosmetic
    bool PenCosmetic = false;
    // PS_USERSTYLE: the lengths of dashes and gaps in turn, in the units of PenWidth.
    std::vector<double> PenDashes;
    // Brush: BS_SOLID 0, BS_NULL 1, BS_HATCHED 2, pattern 3.
    uint32_t BrushStyle = 0;
    uint32_t Hatch = 0;
    std::shared_ptr<const TBitmap32> Pattern;
    // Colour of the pen or brush ($00BBGGRR).
    TColor Color = 0;
    // Font: the height in logical units (< 0 the em, > 0 the cell, 0 a default size) or, when
    // FontInPixels, in pixels of the picture at 96 dpi (the stock fonts).
    QString FaceName;
    int32_t FontHeight = 0;
    int32_t Escapement = 0; // tenths of a degree, counter-clockwise
    uint8_t FontStyle = 0;  // TFontStyleBits
    bool FontInPixels = false;
};
using TGdiObjectRef = std::shared_ptr<const TGdiObject>;

// Device objects of a pen and a brush value. The pen's width is in pixels of the picture at
// 96 dots per inch (so it keeps its look at any resolution the picture is played at).
TGdiObjectRef MakePenObject(const TPen& Pen, double WidthPixels);
TGdiObjectRef MakeBrushObject(const TBrush& Brush);

namespace PlayerLimits {
inline constexpr int32_t MaxSavedStates = 1024;
inline constexpr int64_t MaxPathPoints = 1 << 20;
inline constexpr int64_t MaxPolyPoints = 1 << 22; // points of one drawing record
inline constexpr int64_t MaxDibPixels = int64_t(1) << 24;
// What the rasterizer's work on a polygon costs in pixels of the budget: each point taken in,
// and each scanline an edge crosses inside the target (adding the edge's cells to the row and
// sorting and walking the active edges takes 10 to 20 ns a crossing, as long as blending some
// thirty pixels).
inline constexpr double PointCost = 16;
inline constexpr double CrossingCost = 32;
} // namespace PlayerLimits

class TMetafileCanvas;

// Called for every record: play it with Canvas.PlayRecord (or not); return 0 to stop.
using TMetafileRecordCallback =
    std::function<int32_t(TMetafileCanvas& Canvas, const TMetafileRecord& Record)>;

struct TPlayStats
{
    int64_t Records = 0;
    int64_t Played = 0; // records that drew or changed state
    // Records the player does not know or does not draw (glyph-index text, text in a path).
    int64_t Skipped = 0;
    int64_t Rejected = 0; // records whose parameters did not fit
    bool BudgetExhausted = false;
};

class TMetafileCanvas
{
public:
    // Draws onto Target, the picture stretched onto Dest (target pixels). PixelBudget bounds
    // the pixels all fills of one playback may touch (0: 1024 per target pixel, at least 2^29).
    TMetafileCanvas(const TMetafile& Metafile, TBitmap32& Target, const TFloatRect& Dest,
                    int64_t PixelBudget = 0);
    ~TMetafileCanvas();
    TMetafileCanvas(const TMetafileCanvas&) = delete;
    TMetafileCanvas& operator=(const TMetafileCanvas&) = delete;

    // Plays every record, through Callback when given.
    void Play(const TMetafileRecordCallback& Callback = {});
    // Plays one record of the canvas's metafile.
    void PlayRecord(const TMetafileRecord& Record);

    // Selects an object into the context; returns the one it replaces.
    TGdiObjectRef SelectPen(TGdiObjectRef Pen);
    TGdiObjectRef SelectBrush(TGdiObjectRef Brush);
    TGdiObjectRef CurrentPen() const;
    TGdiObjectRef CurrentBrush() const;

    const TPlayStats& Stats() const { return FStats; }
    // Device pixels per metafile logical unit right now (for tests).
    double DeviceScale() const;

    // The context's state and drawing steps (MetafileCanvas.h, inside the layer).
    struct TImpl;

private:
    std::unique_ptr<TImpl> FImpl;
    TPlayStats FStats;
};

// Plays Metafile onto Target stretched onto Dest; Callback as for TMetafileCanvas::Play.
TPlayStats PlayMetafile(const TMetafile& Metafile, TBitmap32& Target, const TFloatRect& Dest,
                        const TMetafileRecordCallback& Callback = {}, int64_t PixelBudget = 0);

} // namespace plakora

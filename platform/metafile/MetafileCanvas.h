// Inside the player: the device context state and the drawing steps that the EMF and WMF
// record decoders share. Not part of the layer's interface.
#pragma once

#include "platform/metafile/MetafilePlayer.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <set>

namespace plakora {

struct TDPoint
{
    double X = 0, Y = 0;
};

// Device coordinates are kept inside this range before they reach the rasterizer.
inline constexpr double kMaxDevice = 4.0e6;

inline TFloatPoint ToFloat(TDPoint p)
{
    auto c = [](double v) {
        if (!std::isfinite(v)) return 0.0f;
        return float(std::clamp(v, -kMaxDevice, kMaxDevice));
    };
    return {c(p.X), c(p.Y)};
}

// x' = A x + C y + E, y' = B x + D y + F.
struct TAffine
{
    double A = 1, B = 0, C = 0, D = 1, E = 0, F = 0;
    TDPoint Map(TDPoint p) const { return {A * p.X + C * p.Y + E, B * p.X + D * p.Y + F}; }
    // This after Other (Other first).
    TAffine After(const TAffine& o) const
    {
        return {A * o.A + C * o.B, B * o.A + D * o.B,     A * o.C + C * o.D,
                B * o.C + D * o.D, A * o.E + C * o.F + E, B * o.E + D * o.F + F};
    }
    bool Invertible() const { return std::isfinite(A * D - B * C) && A * D - B * C != 0; }
    // Call only when Invertible.
    TAffine Inverse() const
    {
        const double det = A * D - B * C;
        const double a = D / det, b = -B / det, c = -C / det, d = A / det;
        return {a, b, c, d, -(a * E + c * F), -(b * E + d * F)};
    }
};

struct TDcState
{
    TGdiObjectRef Pen, Brush, Font;
    TColor BkColor = 0xFFFFFF;
    TColor TextColor = 0;
    int32_t BkMode = 2;       // OPAQUE
    int32_t PolyFill = 1;     // ALTERNATE
    int32_t Rop2 = 13;        // R2_COPYPEN
    int32_t MapMode = 1;      // MM_TEXT
    int32_t ArcDirection = 1; // counter-clockwise
    double MiterLimit = 10;
    uint32_t TextAlign = 0; // TA_ bits
    double CharExtra = 0;   // logical units after every character (WMF)
    TAffine World;
    TDPoint WinOrg, VpOrg;
    TDPoint WinExt{1, 1}, VpExt{1, 1};
    // The clip: a box in device pixels and, for shapes other than upright rectangles, a
    // coverage mask (none: only the box).
    TRect ClipBox{-(1 << 30), -(1 << 30), 1 << 30, 1 << 30};
    std::shared_ptr<const TByteMap> Clip;
    TDPoint Cur; // logical
};

struct TPathFigure
{
    std::vector<TDPoint> Points; // device
    bool Closed = false;
};

using TFigures = std::vector<TPathFigure>;

// ExtTextOut options and text alignment bits.
inline constexpr uint32_t kEtoOpaque = 0x0002, kEtoClipped = 0x0004, kEtoGlyphIndex = 0x0010,
                          kEtoNoRect = 0x0100, kEtoSmallChars = 0x0200, kEtoPdy = 0x2000;
inline constexpr uint32_t kTaUpdateCp = 1, kTaRight = 2, kTaCenter = 6, kTaBottom = 8,
                          kTaBaseline = 24;

// One string of a text record, in logical units.
struct TTextRecord
{
    TDPoint Ref;
    QString Text;
    // The advance of every code unit and, with ETO_PDY, its step upwards; empty: the font's.
    std::vector<double> Dx, Dy;
    uint32_t Options = 0; // ETO_ bits
    bool HasRect = false;
    double Rect[4] = {}; // left, top, right, bottom
};

namespace TextLimits {
// Code units of one string.
inline constexpr int64_t MaxChars = 1 << 16;
// Distinct face names one playback looks up; further names get the fallback face.
inline constexpr int32_t MaxFaceNames = 32;
// Pixels of the coverage bitmap one piece of turned or stretched text is drawn into.
inline constexpr int64_t MaxTilePixels = int64_t(1) << 22;
} // namespace TextLimits

struct TMetafileCanvas::TImpl
{
    TImpl(const TMetafile& m, TBitmap32& b, const TFloatRect& dest, int64_t budget,
          TPlayStats& stats);

    const TMetafile& M;
    TBitmap32& B;
    TFloatRect Dest;
    int64_t Budget;
    TPlayStats& Stats;
    TDcState S;
    std::vector<TDcState> Saved;
    std::vector<TGdiObjectRef> Handles;
    // The empty slots of the table (WMF objects take the lowest).
    std::set<uint32_t> FreeSlots;
    // Face names looked up so far (bounded by TextLimits::MaxFaceNames).
    std::set<QString> FaceNames;
    bool InPath = false;
    TFigures Path;
    int64_t PathPoints = 0;
    bool PathOpenFigure = false;
    TAffine Playback;
    double RefPxPerMmX = 3.7795, RefPxPerMmY = 3.7795;
    // Device pixels per pixel of the picture at 96 dpi: cosmetic pens and hatches follow it.
    double PixelUnit = 1;
    bool Stop = false;

    // --- mapping ---------------------------------------------------------------------------
    TAffine PageTransform() const;
    TAffine Full() const { return Playback.After(PageTransform().After(S.World)); }
    TDPoint ToDevice(double x, double y) const { return Full().Map({x, y}); }
    double Scale() const;

    // --- objects ---------------------------------------------------------------------------
    void StoreObject(uint32_t index, TGdiObjectRef obj);
    void SelectIndex(uint32_t index);
    void DeleteIndex(uint32_t index);
    static TGdiObjectRef StockObject(uint32_t index);

    // --- drawing (logical input) -----------------------------------------------------------
    // Lines already in device space: drawn, or added to the path while one is recorded.
    void Draw(TFigures figures, bool fill, bool stroke);
    void Polyline(const std::vector<TDPoint>& logical, bool closed, bool fill);
    void PolyPolygon(const std::vector<std::vector<TDPoint>>& logical, bool fill, bool stroke);
    void LineTo(TDPoint logical);
    void PolylineTo(const std::vector<TDPoint>& logical);
    void PolyBezier(const std::vector<TDPoint>& logical, bool fromCurrent);
    void Rectangle(double l, double t, double r, double b);
    void RoundRect(double l, double t, double r, double b, double w, double h);
    void Ellipse(double l, double t, double r, double b);
    // kind: 0 arc, 1 chord, 2 pie, 3 arc to (from the current position).
    void ArcShape(double l, double t, double r, double b, TDPoint start, TDPoint end, int kind);
    void AngleArc(TDPoint c, double radius, double startDeg, double sweepDeg);
    void SetPixel(TDPoint logical, TColor color);
    void MoveTo(TDPoint logical);

    // --- paths -----------------------------------------------------------------------------
    void BeginPath();
    void EndPath() { InPath = false; }
    void CloseFigure();
    void FillPath(bool fill, bool stroke);
    void WidenPath();
    void SelectClipPath(int32_t mode);

    // --- clipping --------------------------------------------------------------------------
    void ClipRectLogical(double l, double t, double r, double b, bool exclude);
    // mode: 1 and, 2 or, 3 xor, 4 diff, 5 copy.
    void ClipCombine(const TArrayOfArrayOfFloatPoint& contours, TPolyFillMode fill, int32_t mode);
    void ClipReset()
    {
        S.Clip.reset();
        S.ClipBox = TDcState().ClipBox;
    }
    // Narrows the target's clip rectangle to the context's clip box for one drawing step.
    struct TClipScope
    {
        TClipScope(TImpl& c) : B(c.B), Saved(c.B.ClipRect())
        {
            B.SetClipRect(IntersectRects(Saved, c.S.ClipBox));
        }
        ~TClipScope() { B.SetClipRect(Saved); }
        TBitmap32& B;
        TRect Saved;
    };
    void ClipOffset(double dx, double dy);
    // Rectangles of region data in device units of the recording.
    void ClipRegion(const std::vector<TRect>& rects, int32_t mode);
    void FillRegion(const std::vector<TRect>& rects, const TGdiObject& brush);
    std::vector<TDPoint> RegionCorner(const TRect& r) const;

    // --- device steps ----------------------------------------------------------------------
    void FillDevice(const TArrayOfArrayOfFloatPoint& contours, TPolyFillMode mode,
                    const TGdiObject& brush);
    void StrokeDevice(const TFigures& figures, const TGdiObject& pen);
    bool Spend(const TFloatRect& deviceBounds);
    // Takes Pixels from the budget; false (and the playback stops) when it has not enough.
    bool SpendPixels(double Pixels);
    // Takes what rasterizing the contours costs besides their pixels (points and scanline
    // crossings of their edges).
    bool SpendEdges(const TArrayOfArrayOfFloatPoint& contours);
    // Draws a bitmap onto the logical rectangle (x, y, w, h); src is a part of Bmp.
    void DrawBitmap(const TBitmap32& bmp, TRect src, double x, double y, double w, double h,
                    uint32_t rop, bool useAlpha, uint8_t constAlpha);
    void PatBlt(double x, double y, double w, double h, uint32_t rop);

    // --- text (MetafileText.cpp) -----------------------------------------------------------
    // Draws one string; false when it is not drawn (glyph indices, text in a path).
    bool TextOut(const TTextRecord& text);
    // Fills a device polygon with a colour whatever the raster operation (text backgrounds).
    void FillSolid(const TArrayOfFloatPoint& polygon, TColor color);
    // Lays the alpha of Tile (its pixel (i, j) is text pixel (Left + i, Top + j)) onto the
    // target in Color, for the text pixels in Own, within the device pixels of Visible.
    void PutCoverage(const TBitmap32& tile, int32_t left, int32_t top, const TRect& own,
                     const TAffine& toDevice, const TRect& visible, TColor32 color);
    void StateSave();
    void StateRestore(int32_t n);
};

// A DIB (BITMAPINFO at Info, pixel bits at Bits) as an opaque bitmap (32-bit DIBs keep their
// alpha when KeepAlpha); nothing when it does not fit its bytes or its format is unknown.
// Bits that follow the header and colour table directly (a packed DIB).
inline constexpr uint64_t kPackedDibBits = ~uint64_t(0);
// The part of a bitmap from (x, y) w by h wide, as a rectangle that cannot overflow.
inline TRect SourceRect(int64_t x, int64_t y, int64_t w, int64_t h)
{
    auto c = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, -(1 << 30), 1 << 30)); };
    return {c(x), c(y), c(x + w), c(y + h)};
}

// A font object of a logical font's fields; the face name ends at its first NUL.
std::shared_ptr<TGdiObject> MakeFontObject(int32_t height, int32_t escapement, int32_t weight,
                                           bool italic, bool underline, bool strikeOut,
                                           QString faceName);
// Text of an 8-bit string, read as Windows-1252 (the Western character sets).
QString DecodeAnsiText(const uint8_t* bytes, int64_t count);

std::optional<TBitmap32> DecodeDib(const TRecordReader& r, uint64_t info, uint64_t infoSize,
                                   uint64_t bits, uint64_t bitsSize, bool keepAlpha);

void PlayEmfRecord(TMetafileCanvas::TImpl& C, const TMetafileRecord& R);
void PlayWmfRecord(TMetafileCanvas::TImpl& C, const TMetafileRecord& R);

} // namespace plakora

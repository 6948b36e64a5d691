/*
 * Paints a list of colour segments as ramps into bitmaps and images, and opacity segments into
 * byte maps. The public functions choose a surface for the pixel layout; the shared painters clip
 * the rectangle, take the direction from the first segment's Mode1 and walk the segments from one
 * edge to the other. Horizontal ramps are computed as one row that is copied to all rows, while
 * vertical ones fill a row at a time. Steps are inclusive at both ends, so neighbouring segments
 * share a column or row and the later one wins.
 */
#include "GradientPaint.h"

#include "platform/core/Rounding.h"

#include <algorithm>
#include <cstring>

namespace plakora {

namespace {

// The rectangle inside a W x H surface.
TRect Clip(TRect R, int32_t W, int32_t H)
{
    // A rectangle wholly outside comes out empty, which the callers test next. The ramps are
    // scaled to the clipped rectangle, so they are squeezed into the visible part rather than cut
    // off.
    R.Right = std::min(R.Right, W);
    R.Bottom = std::min(R.Bottom, H);
    R.Left = std::max(R.Left, 0);
    R.Top = std::max(R.Top, 0);
    return R;
}

int32_t Width(const TsGradPie& S)
{
    // A negative width counts as 0, so a segment cannot send the walk backwards.
    return std::max(S.Percent, 0);
}

uint8_t Channel(TColor C, int Shift)
{
    return uint8_t((uint32_t(C) >> Shift) & 0xFFu);
}

// Byte Shift of the ramp from A to B at step K of N: the linear value, rounded.
uint8_t Ramp(TColor A, TColor B, int Shift, int32_t K, int32_t N)
{
    // N has to be above 0; the walkers skip segments without steps. From 0 to 255, step 1 of 4 is
    // 63.75 and gives 64.
    const double a = Channel(A, Shift), b = Channel(B, Shift);
    return ClampByte(Round(a + double(K) * (b - a) / double(N)));
}

uint32_t RampPixel(const TsGradPie& S, int32_t K, int32_t N)
{
    // Swaps the byte order: a TColor has red in its low byte, the pixel has it in bits 16 to 23.
    // Red 0x0000FF thus becomes 0xFFFF0000, with alpha set to opaque.
    const uint32_t r = Ramp(S.Color1, S.Color2, 0, K, N);
    const uint32_t g = Ramp(S.Color1, S.Color2, 8, K, N);
    const uint32_t b = Ramp(S.Color1, S.Color2, 16, K, N);
    return 0xFF000000u | (r << 16) | (g << 8) | b;
}

// Every column of Left .. Right - 1 that the segments paint, left to right: Put(x, segment, k,
// n) for step k of a ramp of n steps. A segment runs from where the previous one ended (that
// column is painted again, by the later segment); the last one runs to the right edge.
template <class F>
void WalkColumns(int32_t Left, int32_t Right, const TsGradArray& Segments, const F& Put)
{
    if (Right <= Left) return;
    const double scale = double(Right - Left) / GradExtent;
    const int32_t limit = Right - 1;
    int32_t x = Left;
    for (size_t i = 0; i < Segments.size(); ++i) {
        const TsGradPie& s = Segments[i];
        // The last segment ignores its own width, so rounding leaves no gap at the right edge. For
        // columns 0 to 99 and two segments of half GradExtent, the first covers 0 to 50 in 50
        // steps and the second 50 to 99 in 49; column 50 keeps the second one's start colour.
        const int32_t e = i + 1 == Segments.size()
                              ? limit
                              : std::min(Round(double(Width(s)) * scale + double(x)), limit);
        const int32_t n = e - x;
        // A segment without steps paints nothing, which also keeps the ramps from dividing by 0. A
        // rectangle one column wide therefore stays as it was.
        if (n > 0)
            for (int32_t k = 0; k <= n; ++k)
                Put(x + k, s, k, n);
        x = std::max(x, e);
    }
}

// One row of the horizontal ramps over the columns Left .. Right - 1 and which of them are
// painted: all rows of the horizontal mode are alike, so they are computed once.
struct TRow
{
    // Holds colour pixels or opacity values, depending on the function given to HorizontalRow.
    // Index 0 is the column Left, not column 0 of the surface.
    std::vector<uint32_t> Pixels;
    // Kept apart from the pixels because 0 is a valid opacity and cannot stand for "not painted".
    std::vector<uint8_t> Painted;
    bool All = false;
};

template <class Value>
TRow HorizontalRow(int32_t Left, int32_t Right, const TsGradArray& Segments, const Value& Of)
{
    TRow row;
    const size_t n = size_t(std::max(Right - Left, 0));
    row.Pixels.assign(n, 0);
    row.Painted.assign(n, 0);
    WalkColumns(Left, Right, Segments,
                [&](int32_t x, const TsGradPie& s, int32_t k, int32_t steps) {
                    row.Pixels[size_t(x - Left)] = Of(s, k, steps);
                    row.Painted[size_t(x - Left)] = 1;
                });
    // Lets the surfaces copy the whole row at once instead of testing each column.
    row.All = std::all_of(row.Painted.begin(), row.Painted.end(), [](uint8_t p) { return p; });
    return row;
}

// Every row the vertical ramps paint, top to bottom: Put(y, pixel) for the whole row.
template <class F>
void WalkRows(const TRect& R, const TsGradArray& Segments, int32_t Offset, const F& Put)
{
    const int64_t h = int64_t(R.Bottom) - R.Top;
    const int32_t limit = R.Bottom - 1;
    // A positive Offset leaves the first rows unpainted; a negative one starts the ramp above the
    // rectangle, and the rows up there are walked but not put.
    int32_t y = R.Top + Offset;
    for (size_t i = 0; i < Segments.size(); ++i) {
        const TsGradPie& s = Segments[i];
        int32_t e = limit;
        if (i + 1 < Segments.size()) {
            // Computed in 64 bits because height times width could overflow 32. The division drops
            // the fraction, unlike the rounding in WalkColumns: 50.5 rows become 50.
            const int64_t step = ((h + Offset) * Width(s)) / GradExtent;
            e = int32_t(std::min<int64_t>(int64_t(y) + step, limit));
        }
        const int32_t n = e - y;
        if (n > 0)
            for (int32_t k = 0; k <= n; ++k) {
                const int32_t row = y + k;
                if (row >= R.Top && row <= limit) Put(row, RampPixel(s, k, n));
            }
        // The next segment starts on the row this one ended on. If Offset put the start below the
        // last row, this brings y back to that row and nothing is painted.
        y = e;
    }
}

// What a colour painter writes into: 32-bit pixels or 24-bit blue, green, red bytes.
template <class Surface>
void PaintColour(Surface& Target, TRect Rect, const TsGradArray& Segments, int32_t Offset)
{
    if (Segments.empty() || Rect.Width() <= 0 || Rect.Height() <= 0) return;
    const TRect r = Clip(Rect, Target.Width(), Target.Height());
    if (r.IsEmpty()) return;
    // The first segment decides for the whole list; Mode1 of the others is not looked at. Offset
    // matters to the vertical mode alone, and a mode that is neither of the two paints nothing.
    switch (Segments.front().Mode1) {
    case gmHorizontal: {
        const TRow row = HorizontalRow(r.Left, r.Right, Segments, RampPixel);
        for (int32_t y = r.Top; y < r.Bottom; ++y)
            Target.PutRow(y, r.Left, row);
        break;
    }
    case gmVertical:
        WalkRows(r, Segments, Offset,
                 [&](int32_t y, uint32_t Pixel) { Target.Fill(y, r.Left, r.Right, Pixel); });
        break;
    default:
        break;
    }
}

struct TBitmapSurface
{
    // PaintColour needs Width, Height, PutRow and Fill of a surface, and the three surface types
    // offer these alike. They hold references, so the bitmap or image has to outlive them.
    TBitmap32& B;
    int32_t Width() const { return B.Width(); }
    int32_t Height() const { return B.Height(); }
    void PutRow(int32_t Y, int32_t Left, const TRow& Row) const
    {
        TColor32* d = B.ScanLine(Y) + Left;
        if (Row.All) {
            std::memcpy(d, Row.Pixels.data(), Row.Pixels.size() * sizeof(TColor32));
            return;
        }
        for (size_t i = 0; i < Row.Pixels.size(); ++i)
            if (Row.Painted[i]) d[i] = Row.Pixels[i];
    }
    void Fill(int32_t Y, int32_t Left, int32_t Right, uint32_t Pixel) const
    {
        TColor32* d = B.ScanLine(Y);
        std::fill(d + Left, d + Right, Pixel);
    }
};

struct TImage32Surface
{
    QImage& I;
    int32_t Width() const { return I.width(); }
    int32_t Height() const { return I.height(); }
    // Valid for formats of four bytes per pixel, which the caller's switch ensures. The pixels are
    // opaque, so plain and premultiplied ARGB need the same bits.
    uint32_t* Line(int32_t Y) const { return reinterpret_cast<uint32_t*>(I.scanLine(Y)); }
    void PutRow(int32_t Y, int32_t Left, const TRow& Row) const
    {
        uint32_t* d = Line(Y) + Left;
        for (size_t i = 0; i < Row.Pixels.size(); ++i)
            if (Row.Painted[i]) d[i] = Row.Pixels[i];
    }
    void Fill(int32_t Y, int32_t Left, int32_t Right, uint32_t Pixel) const
    {
        uint32_t* d = Line(Y);
        std::fill(d + Left, d + Right, Pixel);
    }
};

struct TImage24Surface
{
    QImage& I;
    int32_t Width() const { return I.width(); }
    int32_t Height() const { return I.height(); }
    static void Put(uchar* P, uint32_t Pixel)
    {
        P[0] = uchar(Pixel);       // blue
        P[1] = uchar(Pixel >> 8);  // green
        P[2] = uchar(Pixel >> 16); // red
    }
    void PutRow(int32_t Y, int32_t Left, const TRow& Row) const
    {
        // Three bytes per pixel, so columns are turned into byte offsets here and in Fill; the
        // row's 32-bit pixels cannot be copied as a block.
        uchar* d = I.scanLine(Y) + size_t(Left) * 3;
        for (size_t i = 0; i < Row.Pixels.size(); ++i)
            if (Row.Painted[i]) Put(d + i * 3, Row.Pixels[i]);
    }
    void Fill(int32_t Y, int32_t Left, int32_t Right, uint32_t Pixel) const
    {
        uchar* d = I.scanLine(Y);
        for (int32_t x = Left; x < Right; ++x)
            Put(d + size_t(x) * 3, Pixel);
    }
};

// The opacity of step K of N of a segment: 255 minus the ramp of the blue byte.
uint32_t OpacityValue(const TsGradPie& S, int32_t K, int32_t N)
{
    // One byte is enough because opacity markers are greys. Black gives 255 and white 0; from
    // black to white, step 1 of 4 is 255 - 64 = 191.
    const double a = Channel(S.Color1, 16), b = Channel(S.Color2, 16);
    return uint32_t(ClampByte(255 - Round(a + double(K) * (b - a) / double(N))));
}

template <class Line>
void PaintOpacity(int32_t W, int32_t H, TRect Rect, const TsGradArray& Segments, const Line& Of)
{
    if (Segments.empty() || Segments.front().Mode1 != gmOpacity) return;
    const TRect r = Clip(Rect, W, H);
    if (r.IsEmpty()) return;
    const TRow row = HorizontalRow(r.Left, r.Right, Segments, OpacityValue);
    // Narrowed to bytes once for all rows; OpacityValue stays within 0 .. 255, so nothing is lost.
    std::vector<uint8_t> bytes(row.Pixels.begin(), row.Pixels.end());
    for (int32_t y = r.Top; y < r.Bottom; ++y) {
        uint8_t* d = Of(y) + r.Left;
        if (row.All) {
            std::memcpy(d, bytes.data(), bytes.size());
            continue;
        }
        for (size_t i = 0; i < bytes.size(); ++i)
            if (row.Painted[i]) d[i] = bytes[i];
    }
}

} // namespace

void PaintGradientToBitmap(TBitmap32& Bitmap, TRect Rect, const TsGradArray& Segments,
                           int32_t Offset)
{
    TBitmapSurface s{Bitmap};
    PaintColour(s, Rect, Segments, Offset);
}

void PaintGradientToBitmap(QImage& Image, TRect Rect, const TsGradArray& Segments, int32_t Offset)
{
    // The surface has to match the bytes per pixel, so an image in a format not listed is left
    // unchanged.
    switch (Image.format()) {
    case QImage::Format_BGR888: {
        TImage24Surface s{Image};
        PaintColour(s, Rect, Segments, Offset);
        break;
    }
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied: {
        TImage32Surface s{Image};
        PaintColour(s, Rect, Segments, Offset);
        break;
    }
    default:
        break;
    }
}

void PaintGradientToImage(TByteMap& Image, TRect Rect, const TsGradArray& Segments)
{
    PaintOpacity(Image.Width(), Image.Height(), Rect, Segments,
                 [&](int32_t y) { return Image.ScanLine(y); });
}

void PaintGradientToImage(QImage& Image, TRect Rect, const TsGradArray& Segments)
{
    // PaintOpacity writes one byte per pixel, which fits just these two formats among those
    // handled here; others are left as they are.
    if (Image.format() != QImage::Format_Alpha8 && Image.format() != QImage::Format_Grayscale8)
        return;
    PaintOpacity(Image.width(), Image.height(), Rect, Segments,
                 [&](int32_t y) { return reinterpret_cast<uint8_t*>(Image.scanLine(y)); });
}

} // namespace plakora

// The gradient builder's painters: a list of gradient segments (two colours and a width each)
// drawn as linear ramps into a rectangle of a colour bitmap, or as an opacity ramp into an
// 8-bit map. They paint the builder's 400 x 50 preview; the gradient effect paints shapes
// through its own palette and does not use them.
#pragma once

#include "platform/gfx/Bitmap32.h"
#include "platform/gfx/Color32.h"
#include "platform/gfx/GfxTypes.h"

#include <QImage>

#include <cstdint>
#include <vector>

namespace plakora {

// What the first segment's Mode1 asks the painters for.
enum TsGradMode : int32_t
{
    gmVertical = 0,   // colour ramps from top to bottom
    gmHorizontal = 1, // colour ramps from left to right
    gmOpacity = 2,    // opacity ramps from left to right (the 8-bit painter)
};

// The extent a segment list spans: widths are in 1/400 of the painted width or height.
inline constexpr int32_t GradExtent = 400;

// One segment: a ramp from Color1 to Color2 (TColor byte order, $00BBGGRR) over Percent units
// of the extent. Widths are signed so that a marker out of order can never wrap into a huge
// width; the painters treat a negative width as 0.
struct TsGradPie
{
    TColor Color1 = clBlack;
    TColor Color2 = clBlack;
    int32_t Percent = 0;
    int32_t Mode1 = gmHorizontal;
    int32_t Mode2 = 0;

    bool operator==(const TsGradPie&) const = default;
};
using TsGradArray = std::vector<TsGradPie>;

// Fills Rect (clipped to the bitmap) with the segments in the mode of the first one (vertical
// or horizontal; others paint nothing). Offset shifts the vertical ramps down. Pixels become
// opaque $FFRRGGBB. Nothing for an empty list or a rectangle of no width or height as passed.
void PaintGradientToBitmap(TBitmap32& Bitmap, TRect Rect, const TsGradArray& Segments,
                           int32_t Offset = 0);
// The same into a Qt image: 24-bit BGR (bytes blue, green, red) and the 32-bit formats; other
// formats are left untouched.
void PaintGradientToBitmap(QImage& Image, TRect Rect, const TsGradArray& Segments,
                           int32_t Offset = 0);

// Fills Rect (clipped to the map) with the opacity ramp of the segments when the first one's
// mode is gmOpacity: each value is 255 minus the ramp of the colours' blue byte (the grey of
// an opacity stop), so black stops are opaque and white ones clear. Other modes paint nothing.
void PaintGradientToImage(TByteMap& Image, TRect Rect, const TsGradArray& Segments);
// The same into an 8-bit Qt image (Alpha8 or Grayscale8); other formats are left untouched.
void PaintGradientToImage(QImage& Image, TRect Rect, const TsGradArray& Segments);

} // namespace plakora

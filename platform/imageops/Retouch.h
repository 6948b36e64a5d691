// The pixel work of photo retouching: selection masks (rectangle, ellipse, lasso, magic wand,
// invert, feather), red-eye removal, erasing a selection to transparency, colorizing, and a
// dab-based brush engine with its paint modes and blend modes. The retouch dialog only wires
// these to its controls; each formula here is this program's own and is what the tests pin.
//
// A selection is a TByteMap of the image's size: 0 outside, 255 fully inside, values between on
// feathered or antialiased edges. A brush tip is a square TByteMap of side 2 r whose values are
// the brush's strength at each pixel.
#pragma once

#include "platform/gfx/Bitmap32.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace plakora::imageops {

// --- Selections -------------------------------------------------------------------------------

struct TMaskPoint
{
    double X = 0;
    double Y = 0;
};

// Mask := the image-sized map with 255 inside R (bitmap coordinates, right and bottom
// exclusive, clipped to the map) and 0 elsewhere.
void SelectRectangle(TByteMap& Mask, int32_t Width, int32_t Height, TRect R);
// The same for the ellipse inscribed in R, antialiased on its rim.
void SelectEllipse(TByteMap& Mask, int32_t Width, int32_t Height, TRect R);
// The same for the closed polygon through Points (non-zero winding), antialiased; fewer than
// three points give an empty selection.
void SelectPolygon(TByteMap& Mask, int32_t Width, int32_t Height,
                   const std::vector<TMaskPoint>& Points);

// The magic wand from the pixel (X, Y) of Image. A pixel is similar when none of its four
// channels differs from the seed's by more than Tolerance * 255 / 100 (Tolerance 0..100).
// Contiguous selects the similar pixels 4-connected to the seed, else every similar pixel.
// MaxFilter then widens the selection by one pixel (the maximum over each 3 x 3 square), which
// closes pinholes. False, with Mask empty, when (X, Y) lies outside the image or Tolerance
// outside 0..100.
bool SelectMagicWand(TByteMap& Mask, const TBitmap32& Image, int32_t X, int32_t Y,
                     int32_t Tolerance, bool Contiguous, bool MaxFilter);

// True when some value of the mask is above 0.
bool MaskHasSelection(const TByteMap& Mask);
// The smallest rectangle holding every value above 0; empty when there is none.
TRect MaskBounds(const TByteMap& Mask);
// v := 255 - v.
void InvertMask(TByteMap& Mask);
// Softens the edge by a Gaussian of standard deviation Radius / 2 pixels (three box passes of
// the same width each way, so the result is symmetric under mirroring). Radius 0 keeps the
// mask; false for Radius outside 0..MaxFeather.
inline constexpr int32_t MaxFeather = 100;
bool FeatherMask(TByteMap& Mask, int32_t Radius);

// --- Operations inside a selection -------------------------------------------------------------

// Lowers red where it dominates: with m = the mask value and r, g, b the channels, a pixel whose
// red exceeds 1.5 times the mean of green and blue (and 50) gets r' = r + (mean - r) * m / 255;
// every other pixel, and everything outside the mask, is kept. Mask and image must have the
// same size (false otherwise).
bool RedEyeRemoval(TBitmap32& Image, const TByteMap& Mask);
// Alpha a' = a * (255 - m) / 255 (rounded); colours kept. Same size rule.
bool EraseSelection(TBitmap32& Image, const TByteMap& Mask);

// Colorize: every pixel takes hue Hue (degrees, -180..180, negative ones wrapped), saturation
// (Sat + 100) / 2 percent and its own HSL lightness plus Lum percent (clamped), so Sat -100
// gives greys and 100 full colour. False for parameters outside their bars' ranges.
bool Colorize(TBitmap32& Image, int32_t Hue, int32_t Sat, int32_t Lum);

// --- Brushes --------------------------------------------------------------------------------

// Paint modes, numbered as the dialog's engine modes.
enum TPaintMode : int32_t
{
    pemColor = 0,
    pemHistory = 1,
    pemClone = 2,
    pemEraseLayer = 4,
    pemBlur = 6,
    pemSharpen = 7,
    pemDodge = 8,
    pemBurn = 9,
    pemLighten = 10,
    pemDarken = 11,
    pemSaturate = 12,
    pemDesaturate = 13
};

// Blend modes of the colour paint, in the order of the dialog's list.
enum TPaintBlend : int32_t
{
    pbNormal = 0,
    pbAverage,
    pbColorize,
    pbOverlay,
    pbHardlight,
    pbMultiply,
    pbScreen,
    pbDifference
};
inline constexpr int32_t PaintBlendCount = 8;

// The colour paint's result for a base pixel and the paint colour, channel by channel with b the
// base and p the paint value (0..255): normal p; average (b + p) / 2; colorize the base's HSL
// lightness with the paint's hue and saturation; overlay b < 128 ? 2 b p / 255 :
// 255 - 2 (255 - b)(255 - p) / 255; hardlight the same with b and p exchanged; multiply
// b p / 255; screen 255 - (255 - b)(255 - p) / 255; difference |b - p|. Divisions round.
// The base's alpha is kept.
TColor32 BlendPaint(TPaintBlend Mode, TColor32 Base, TColor32 Paint);

// The distance between dabs: 2 r with large steps, else round(0.15 r), at least 1.
int32_t BrushStep(int32_t Radius, bool LargeSteps);
// The brush's transparence from its opacity percent: (100 - Opacity) * 255 div 100.
int32_t BrushTransparence(int32_t Opacity);

inline constexpr int32_t MaxBrushRadius = 150;

// A round tip of side 2 r: full strength 255 out to (1 - Feather / 100) r from the centre, then
// falling smoothly to 0 at r. Radius 1..MaxBrushRadius, Feather 0..100 (clamped).
TByteMap MakeRoundTip(int32_t Radius, int32_t Feather);
// A tip from a brush picture: the picture resampled to 2 r x 2 r with the Lanczos-3 filter;
// strength = (255 - grey) * alpha / 255, so dark and opaque parts paint. An empty picture gives
// the round tip of feather 0.
TByteMap MakeBitmapTip(const TBitmap32& Brush, int32_t Radius);
// The tip turned by Angle radians about its centre (bilinear), same size.
TByteMap RotateTip(const TByteMap& Tip, double Angle);

struct TPaintSettings
{
    TPaintMode Mode = pemColor;
    TPaintBlend Blend = pbNormal;
    TColor32 Color = 0xFF000000u;
    int32_t Transparence = 0;   // 0..255: 0 paints at the tip's full strength
    int32_t EffectAmount = 80;  // 0..255: strength of the retouch modes per dab
    int32_t Step = 1;           // pixels between dabs
    bool PaintOnlyOnce = false; // a stroke never works a pixel harder than its strongest dab
    bool AlphaEditing = false;  // colour paint also raises alpha toward opaque
    bool RotateBrush = false;   // the tip follows the stroke's direction
    const TBitmap32* History = nullptr;     // pemHistory: the picture painted back
    const TBitmap32* CloneSource = nullptr; // pemClone: the picture copied from
    TPoint CloneOffset{0, 0};               // source pixel = target pixel + CloneOffset
};

// One stroke of dabs on Target. Every dab centred at (cx, cy) works the square of the tip
// whose top-left pixel is (cx - r, cy - r); with w = tip * (255 - Transparence) / 255 a pixel
// becomes lerp(pixel, target(pixel), w / 255), where target is by mode: colour the blend of
// the paint colour (alpha kept unless AlphaEditing); history and clone the other picture's
// pixel (alpha too; clone pixels outside the source are left); erase alpha 0; blur the mean
// over the 5 x 5 square (of the image as it was before the dab); sharpen
// v + (v - that mean); dodge v + k v (255 - v) / 255, burn v - k v (255 - v) / 255, lighten
// v + 64 k, darken v - 64 k, saturate L + (v - L)(1 + k), desaturate L + (v - L)(1 - k) with
// k = EffectAmount / 255 and L the pixel's grey (61 R + 174 G + 21 B) / 256. With PaintOnlyOnce
// a pixel already worked by w0 in this stroke is worked only by the part of w above w0.
class TPaintStroke
{
public:
    TPaintStroke(TBitmap32& Target, TByteMap Tip, const TPaintSettings& Settings);

    // Called with the square of every dab before it changes pixels (clipped to Target), so that
    // undo can keep what was there.
    std::function<void(const TRect& R)> OnBeforeDab;

    // The first dab, at P.
    void Begin(TMaskPoint P);
    // Dabs every Step pixels along the line from the last point to P (the remainder carries on
    // to the next segment).
    void MoveTo(TMaskPoint P);
    // The union of every square worked so far (clipped to Target).
    TRect Touched() const { return FTouched; }
    int32_t DabCount() const { return FDabs; }

private:
    void Dab(int32_t cx, int32_t cy, const TByteMap& tip);
    const TByteMap& TipFor(double dx, double dy);

    TBitmap32& FTarget;
    TByteMap FTip;
    TByteMap FTurned;
    double FTurnedAngle = 1e9;
    TPaintSettings FSet;
    TByteMap FCover; // PaintOnlyOnce: the strongest weight each pixel received
    TMaskPoint FLast{};
    double FCarry = 0;
    bool FStarted = false;
    int32_t FDabs = 0;
    TRect FTouched{0, 0, 0, 0};
};

} // namespace plakora::imageops

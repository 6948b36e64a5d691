// Image-processing operations on TBitmap32: colour adjustments, a 3 x 3 filter, thresholds and
// histogram equalisation, bump lighting, lens and wave distortion, gamma correction and
// sharpening. They stand in for a photo library's processing object, so each formula below is
// this program's own and is the contract the tests pin.
//
// Every operation changes red, green and blue only: alpha is never touched, and every pixel is
// processed whatever its alpha (a transparent pixel's colour may change). Every operation checks
// its parameters against the bounds given with it first and, when one lies outside them (NaN
// included), returns false and leaves the bitmap as it was; otherwise it returns true. Rows are
// shared over the program's worker pool; the result never depends on the number of workers.
// Histograms count only visible pixels (alpha > 0), so the transparent margins of a rendering
// do not change what they compute. Coordinates are pixels, (0, 0) the centre of the top-left
// pixel; "round" is to the nearest integer with halves to even, "clamp" keeps a channel to
// 0..255.
#pragma once

#include "platform/gfx/Bitmap32.h"

#include <array>
#include <cstdint>

namespace plakora::imageops {

// The most workers one operation uses: 0 (the default) means every worker of the pool, 1 runs
// on the calling thread. Results never depend on it.
void SetImageOpWorkers(int32_t count);
int32_t ImageOpWorkers();

struct TRGB
{
    uint8_t R = 0;
    uint8_t G = 0;
    uint8_t B = 0;
    friend bool operator==(const TRGB&, const TRGB&) = default;
};

// Channel selection of GammaCorrect.
enum TChannelBit : uint8_t
{
    chRed = 1,
    chGreen = 2,
    chBlue = 4
};

// Parameter bounds. Positions may lie outside the bitmap; sizes and counts are bounded so that
// no parameter can make an operation's cost or memory grow beyond a few passes over the image.
namespace Limits {
inline constexpr double MinContrast = -100.0;
inline constexpr double MaxContrast = 1000.0;
inline constexpr int32_t MaxIntensityOffset = 255; // per channel, either sign
inline constexpr int32_t MaxHueOffset = 360;       // degrees, either sign
inline constexpr int32_t MaxPercentOffset = 100;   // saturation, value, lightness
inline constexpr int32_t MaxKernelValue = 1 << 20; // filter entries, either sign
inline constexpr double MaxCoordinate = 1.0e6;     // positions and sizes, pixels
inline constexpr double MaxRefraction = 100.0;
inline constexpr double MaxWaveAmplitude = 1.0e5; // pixels, either sign
inline constexpr double MinGamma = 0.01;
inline constexpr double MaxGamma = 100.0;
inline constexpr int32_t MaxSharpenIntensity = 1000;
inline constexpr int32_t MaxSharpenNeighbourhood = 100;
} // namespace Limits

// Contrast about the middle grey: v' = clamp(round(128 + (v - 128) * (100 + Amount) / 100)).
// Amount 0 keeps the image, -100 makes it flat grey 128. Bounds: MinContrast..MaxContrast.
bool Contrast(TBitmap32& Bitmap, double Amount);

// Adds an offset per channel: v' = clamp(v + d). Bounds: |d| <= MaxIntensityOffset.
bool IntensityRGBall(TBitmap32& Bitmap, int32_t DR, int32_t DG, int32_t DB);

// In HSV with hue H in degrees [0, 360) and saturation S and value V in percent:
// H' = (H + DHue) mod 360, S' = clamp(S + DSat, 0, 100), V' = clamp(V + DVal, 0, 100), then back
// to RGB, each channel rounded. Greys (S = 0) have H = 0. (0, 0, 0) keeps the image.
// Bounds: |DHue| <= MaxHueOffset, |DSat|, |DVal| <= MaxPercentOffset.
bool HSVvar(TBitmap32& Bitmap, int32_t DHue, int32_t DSat, int32_t DVal);

// The same in HSL (lightness L in percent): H' = (H + DHue) mod 360, S' = clamp(S + DSat),
// L' = clamp(L + DLum), then back to RGB. Same bounds.
bool HSLvar(TBitmap32& Bitmap, int32_t DHue, int32_t DSat, int32_t DLum);

// A 3 x 3 convolution of each channel, Kernel row by row (Kernel[0..2] the row above), edge
// pixels repeated outside the bitmap: v' = clamp(round(sum / Divisor)).
// Bounds: Divisor != 0, |entry| <= MaxKernelValue.
bool ApplyFilter(TBitmap32& Bitmap, const std::array<int32_t, 9>& Kernel, int32_t Divisor);

// Per channel c: v < Lower.c gives Below.c, else v > Upper.c gives Above.c, else v is kept.
bool Threshold(TBitmap32& Bitmap, TRGB Lower, TRGB Upper, TRGB Below, TRGB Above);

// Histogram equalisation of each channel c inside [Low.c, High.c]: with n(v) the number of
// visible pixels of value v in that range, C(v) the sum of n up to v, N = C(High.c) and
// C0 = C(v0) for the lowest value v0 present, every value v in the range becomes
// Low.c + round((High.c - Low.c) * (C(v) - C0) / (N - C0)); values outside the range are kept.
// A channel with fewer than two distinct values in its range is kept. Bounds: Low.c <= High.c.
bool HistEqualize(TBitmap32& Bitmap, TRGB Low, TRGB High);

// Automatic levels per channel: lo and hi are the values below which 0.5 % and above which
// 0.5 % of the visible pixels lie; v' = clamp(round((v - lo) * 255 / (hi - lo))). A channel with
// hi <= lo is kept.
bool HistAutoEqualize(TBitmap32& Bitmap);

// Relief lighting of the image's own brightness. The height of a pixel is its grey level
// (61 R + 174 G + 21 B) / 256; the surface normal is (-gx, -gy, 128) normalised, with gx and gy
// the central height differences (edge pixels repeated). A lamp stands at (LampX, LampY) and
// Z = max(W, H) / 2 above the image and is aimed at (LightX, LightY) on it. With d the unit
// vector from a pixel to the lamp, lambert = max(0, n . d); with c the cosine between the lamp's
// aim and its ray to the pixel, spot = clamp(2 c - 1, 0, 1) (full light on the aim, none beyond
// 60 degrees). Lit colour l = clamp(round(2 v * lambert * spot * Color.c / 255)); the result is
// round((Percent * v + (100 - Percent) * l) / 100): Percent 100 keeps the image.
// Bounds: |positions| <= MaxCoordinate, 0 <= Percent <= 100.
bool BumpMapping(TBitmap32& Bitmap, int32_t LightX, int32_t LightY, int32_t LampX, int32_t LampY,
                 int32_t Percent, TRGB Color);

// A spherical lens over the ellipse centred at (X, Y) with axes Width and Height. For a pixel at
// (dx, dy) from the centre with d^2 = (2 dx / Width)^2 + (2 dy / Height)^2 < 1 and
// z = sqrt(1 - d^2), the colour is read (bilinear, edge pixels repeated) from
// centre + (dx, dy) * (1 - z * (1 - 1 / Refraction)): Refraction r > 1 magnifies the middle r
// times, r < 1 shrinks it, 1 keeps the image; the rim stays in place.
// Bounds: 1 <= Width, Height <= MaxCoordinate, |X|, |Y| <= MaxCoordinate,
// 0 < Refraction <= MaxRefraction.
bool Lens(TBitmap32& Bitmap, int32_t X, int32_t Y, int32_t Width, int32_t Height,
          double Refraction);

// Concentric ripples about the image centre ((W - 1) / 2, (H - 1) / 2). A pixel at distance d
// from it reads its colour (bilinear) from the point on the same ray at distance
// d + Amplitude * sin(2 pi d / WaveLength + Phase degrees). Outside the image the sampling point
// is mirrored back at the edges when Reflective, else the nearest edge pixel is taken.
// Bounds: 1 <= WaveLength <= MaxCoordinate, |Amplitude| <= MaxWaveAmplitude.
bool Wave(TBitmap32& Bitmap, int32_t Amplitude, int32_t WaveLength, int32_t Phase, bool Reflective);

// v' = round(255 * (v / 255)^(1 / Gamma)) on the chosen channels (TChannelBit flags): Gamma
// above 1 lightens, below 1 darkens, 1 keeps the image. Bounds: MinGamma..MaxGamma.
bool GammaCorrect(TBitmap32& Bitmap, double Gamma, uint8_t Channels);

// Unsharp masking: m is the mean of each channel over the square of side 2 k + 1 around the
// pixel, k = (Neighbourhood + 1) div 2 (edge pixels repeated);
// v' = clamp(round(v + Intensity / 10 * (v - m))). Intensity 0 keeps the image.
// Bounds: 0 <= Intensity <= MaxSharpenIntensity, 1 <= Neighbourhood <= MaxSharpenNeighbourhood.
bool Sharpen(TBitmap32& Bitmap, int32_t Intensity, int32_t Neighbourhood);

// White balance to a given white: v' = clamp(round(v * 255 / White.c)) per channel c, so White
// becomes (255, 255, 255). Bounds: every channel of White >= 1.
bool WhiteBalanceWhiteAtColor(TBitmap32& Bitmap, TRGB White);

// Automatic white balance (brightest-pixels white): among the visible pixels, those whose grey
// level (61 R + 174 G + 21 B) >> 8 is at least the level that 1 % of them reach or exceed give
// the white as the mean of each channel (rounded), then WhiteBalanceWhiteAtColor with it; a
// channel whose mean is 0 is kept. No visible pixel keeps the image.
bool WhiteBalanceAutoWhite(TBitmap32& Bitmap);

} // namespace plakora::imageops

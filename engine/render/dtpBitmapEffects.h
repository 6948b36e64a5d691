// Free pixel routines on TBitmap32 buffers shared by pages, printing, effects and masks:
// merging a shadow, frame or reflection under the shape, noise, motion blur, bevel lighting,
// channel moves between colour and alpha, flips and quarter turns, the stack blur, the shadow's
// fixed-point alpha pipeline (box blurs over a buffer of unsigned numbers), buffer shifting and
// a few geometry and colour helpers.
//
// Pixels are straight-alpha ARGB unless a routine says otherwise. The routines keep no state and
// allocate only temporary buffers; the heavy ones share their rows (or column strips, or chunks
// of a line) over the program's worker pool, always with results identical to one thread.
#pragma once

#include "platform/gfx/Bitmap32.h"
#include "platform/gfx/Color32.h"
#include "platform/gfx/GfxTypes.h"

#include <cstdint>

namespace plakora {

// ---- threading --------------------------------------------------------------------------

// The most workers one routine uses: 0 (the default) means every worker of the pool, 1 runs
// everything on the calling thread. Results never depend on it. The limit also holds for the
// image operations (platform/imageops) and the transparent colour effect.
void SetBitmapEffectWorkers(int32_t count);
int32_t BitmapEffectWorkers();

// ---- random numbers ---------------------------------------------------------------------

// A small seedable generator (xorshift-style, 64-bit state) for the noise routines, so that a
// shape and effect seed gives the same pattern on screen, in print and in tests.
class TdtpRandom
{
public:
    explicit TdtpRandom(uint64_t seed = 0x9E3779B97F4A7C15ull) { SetSeed(seed); }
    void SetSeed(uint64_t seed);
    uint32_t Next32();
    // Uniform in 0 .. n - 1; 0 for n <= 0.
    int32_t Random(int32_t n)
    {
        if (n <= 0) return 0;
        return static_cast<int32_t>((static_cast<uint64_t>(Next32()) * static_cast<uint32_t>(n)) >>
                                    32);
    }

private:
    uint64_t FState = 0;
};

// The generator the noise routines use when the caller passes none (GUI thread only).
TdtpRandom& ProgramRandom();

// ---- merging ----------------------------------------------------------------------------

// F merged over B with master alpha M, in the engine's exact integer form.
TColor32 MergeColor32(TColor32 F, TColor32 B, uint8_t M);
// When Fg and Bg have the same pixel count: every Fg pixel := MergeColor32(Fg, Bg, M), so Fg
// (the shape) ends up over Bg (its shadow, frame or reflection). Otherwise nothing.
void MergeBitmapUnder(TBitmap32& Fg, const TBitmap32& Bg, uint8_t M);
// Every Src pixel (c, r) whose target (X + c, Y + r) lies inside Dst is merged over it.
void BlendBitmapAt(const TBitmap32& Src, TBitmap32& Dst, int32_t X, int32_t Y, uint8_t M);

// ---- noise and blurs ----------------------------------------------------------------------

// Pixels with alpha > 0: each of red, green, blue := clamp(v + Random(Amount) - Amount div 2),
// one number per channel in the order red, green, blue; alpha kept. Amount <= 0 does nothing.
void AddColorNoise(TBitmap32& Bitmap, int32_t Amount, TdtpRandom& Rng);
void AddColorNoise(TBitmap32& Bitmap, int32_t Amount);
// The same with one offset per pixel shared by the three channels.
void AddMonoNoise(TBitmap32& Bitmap, int32_t Amount, TdtpRandom& Rng);
void AddMonoNoise(TBitmap32& Bitmap, int32_t Amount);

// The longest motion blur: longer lengths are taken as this one.
constexpr int32_t MaxMotionBlurLength = 2048;
// Directional blur of red, green and blue along Angle (-90..90 degrees) over 2 Length + 1
// samples; alpha from Src. Nothing unless both have the same size, the angle is in range and
// Length >= 0. Src and Dst may be one bitmap: it then blurs in place, row by row from the top.
void MotionBlurBitmap(const TBitmap32& Src, TBitmap32& Dst, int32_t Length, int32_t Angle);

// Bevel lighting in place from a blurred copy's alpha; nothing when Radius is 0 (or NaN).
void BevelBitmap(TBitmap32& Bitmap, float Azimuth, float FinalBlur, float Depth, float Radius);

// The largest stack-blur radius: larger radii are taken as this one. It keeps every weighted
// sum below 2^31, so the exact reciprocal division needs no table.
constexpr int32_t MaxStackBlurRadius = 2048;
// Stack blur of all four channels: weights r + 1 - |k| over 2r + 1 pixels, edge pixels
// repeated, each sum divided (truncating) by (r + 1)^2. Radius <= 0 does nothing.
void StackBlur(TBitmap32& Bitmap, int32_t Radius);

// ---- channel moves ----------------------------------------------------------------------

// For the first min(Src, Dst) pixel count values: Dst's blue, green, red := Src's alpha; Dst's
// alpha unchanged; Dst notifies a change.
void AlphaToRGB(TBitmap32& Dst, const TBitmap32& Src);
// Dst's alpha := (61 R + 174 G + 21 B) shr 8 of the Src pixel; Dst notifies a change.
void LumaToAlpha(TBitmap32& Dst, const TBitmap32& Src);
// Every pixel := opaque grey of level 255 - alpha.
void AlphaToGrayscale(TBitmap32& Bitmap);
// Alpha 0 becomes opaque white; any other alpha becomes 255 with the colour kept.
void MakeOpaque(TBitmap32* Bitmap);
// Alpha := 255 - alpha.
void InvertAlpha(TBitmap32* Bitmap);
// True when Bitmap is absent, has no pixel, or every pixel equals Value.
bool IsBitmapUniform(const TBitmap32* Bitmap, TColor32 Value);

// ---- flips and turns --------------------------------------------------------------------

void FlipHorizontal(TBitmap32& Bitmap);
void FlipVertical(TBitmap32& Bitmap);
void Rotate180(TBitmap32& Bitmap);
// (x, y) moves to (y, W - 1 - x); the bitmap becomes H wide and W high.
void Rotate90Left(TBitmap32& Bitmap);
// (x, y) moves to (H - 1 - y, x); the bitmap becomes H wide and W high.
void Rotate90Right(TBitmap32& Bitmap);
// Mirrored fade: from row round(H / 100 * StartPercent) (kept to 0..H) down, every opaque pixel
// of row i is written into row H - 1 - i with a rising alpha (one step per Step rows).
void ReflectBitmap(TBitmap32* Bitmap, int32_t Step, int32_t StartPercent);

// ---- the shadow's fixed-point alpha pipeline --------------------------------------------
// Pixel values are unsigned numbers alpha * 256 * factor, not colours.

// Every value := round(alpha * 256 * Factor), kept to 0 .. 2^32 - 1 (NaN gives 0).
void AlphaToFixedScaled(TBitmap32* Bitmap, float Factor);
// Every value v >= 256 := Color with alpha min(v div 256, 255); smaller values are kept.
void FixedAlphaToColor(TBitmap32* Bitmap, TColor32 Color);
// Eight running-box passes (four along the buffer, four along the transposed buffer) of width
// round(Radius); below 2 nothing, 2 is taken as 3. The window runs across row ends.
void ShadowBlur(TBitmap32& Bitmap, float Radius);
// Two passes of the odd width round(Radius) (even widths + 1); below 2 nothing.
void BoxBlurOdd(TBitmap32& Bitmap, float Radius);
// Both buffers as one line of N values: Dst[k] := (sum of Src[j], j from
// max(0, k - Width + Lead + 1) to min(N - 1, k + Lead)) div Width. Nothing unless Dst has N
// values, Width >= 1 and N >= Width.
void BoxSumPass(const TBitmap32& Src, TBitmap32& Dst, int32_t Lead, int32_t Width);
// Src read as Rows rows of Columns values: Dst[r + k * Rows] := Src[r * Columns + k]. Nothing
// unless both buffers hold Columns * Rows values at least. Width and height are not changed.
void TransposePixels(const TBitmap32& Src, TBitmap32& Dst, int32_t Columns, int32_t Rows);
// Moves the buffer by DX + DY * W positions (across row ends), filling with 0.
void ShiftBitmap(TBitmap32& Bitmap, int32_t DX, int32_t DY);

// ---- geometry and colour helpers --------------------------------------------------------

// Squared distance, saturated at the Integer range.
int32_t PointDistanceSqr(const TPoint& A, const TPoint& B);
// Squared distance from P to the segment A-B, through the nearest point rounded to pixels.
double PointToSegmentDistanceSqr(const TPoint& P, const TPoint& A, const TPoint& B);
struct TVector3f
{
    float X = 0.0f;
    float Y = 0.0f;
    float Z = 0.0f;
};
// (U . V) / (|U| |V|); 1 when |U| |V| <= 1e-40.
float VectorCosine(const TVector3f& U, const TVector3f& V);
// Alpha 0 gives 0; alpha 255 unchanged; otherwise each colour := trunc(v * alpha / 255).
TColor32 PremultiplyColor32(TColor32 C);
// X >= 1 leaves C; otherwise alpha := trunc(X * alpha), kept to 0..255.
TColor32 ScaleColor32Alpha(TColor32 C, float X);
// Hue, saturation and lightness each shifted and clamped to 0..1; alpha kept.
TColor32 AdjustColor32HSL(TColor32 C, float DH, float DS, float DL);

} // namespace plakora

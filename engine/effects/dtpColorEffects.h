// Per-pixel colour effects: the lookup-table effect with its brightness/contrast form, the
// colour-function family (hue/saturation/lightness adjustment, sepia), and the automatic levels
// command that inserts a brightness/contrast effect computed from the shape's histogram. Every
// pixel operation skips fully transparent pixels and keeps alpha; none adds a margin. Rows run
// over the rasterizer workers with results that do not depend on their number.
#pragma once

#include "engine/effects/dtpEffect.h"

#include <array>
#include <cstdint>

namespace plakora {

class TdtpEffectShape;

// Index: an input channel value; entry: the output value.
using TLut8 = std::array<uint8_t, 256>;
// The table that maps every level to itself.
const TLut8& IdentityLut();

// Three tables, for red, green and blue, applied to every visible pixel.
class TdtpColorLUTEffect : public TdtpEffect
{
    DTP_EFFECT_CLASS(TdtpColorLUTEffect)

public:
    TdtpColorLUTEffect();

    void Apply(TBitmap32& Bitmap, const TDeviceContext& Ctx) override;

    const TLut8& RLut() const { return FRLut; }
    const TLut8& GLut() const { return FGLut; }
    const TLut8& BLut() const { return FBLut; }

    // The work itself on any bitmap, over at most Workers workers (0: the rasterizer count).
    static void ApplyLuts(TBitmap32& Bitmap, const TLut8& R, const TLut8& G, const TLut8& B,
                          int32_t Workers = 0);

protected:
    TLut8 FRLut;
    TLut8 FGLut;
    TLut8 FBLut;
};

// Levels := clamp(round((level - 127) * Contrast + 127 + Brightness)), the same for all three.
class TdtpBrightContrEffect : public TdtpColorLUTEffect
{
    DTP_EFFECT_CLASS(TdtpBrightContrEffect)

public:
    TdtpBrightContrEffect();

    void Changed() override;
    void SetPropertyByName(const QString& Name, const QString& Value) override;
    void LoadFromXml(const TXmlNode* ANode) override;
    void SaveToXml(TXmlNode* ANode) const override;

    // Added to every level.
    float Brightness() const { return FBrightness; }
    void SetBrightness(float Value);
    // Slope about level 127.
    float Contrast() const { return FContrast; }
    void SetContrast(float Value);

    // The table of a brightness and a contrast.
    static TLut8 BrightContrLut(float Brightness, float Contrast);

private:
    float FBrightness = 0.0f;
    float FContrast = 1.0f;
};

// A colour function over a rectangle of the rendering; Apply runs it over the whole bitmap.
class TdtpColorFunctionEffect : public TdtpEffect
{
    DTP_EFFECT_CLASS(TdtpColorFunctionEffect)

public:
    void Apply(TBitmap32& Bitmap, const TDeviceContext& Ctx) override;
    virtual void ApplyToRect(TBitmap32& Bitmap, const TRect& Rect);
};

// Offsets to hue (wrapping around), saturation and lightness (each kept to 0..1), in units of
// the 0..1 range. Values that are not finite are taken as 0.
class TdtpHSLAdjustEffect : public TdtpColorFunctionEffect
{
    DTP_EFFECT_CLASS(TdtpHSLAdjustEffect)

public:
    void ApplyToRect(TBitmap32& Bitmap, const TRect& Rect) override;
    void SetPropertyByName(const QString& Name, const QString& Value) override;
    void LoadFromXml(const TXmlNode* ANode) override;
    void SaveToXml(TXmlNode* ANode) const override;

    float Hue() const { return FHue; }
    void SetHue(float Value);
    float Saturation() const { return FSaturation; }
    void SetSaturation(float Value);
    float Lightness() const { return FLightness; }
    void SetLightness(float Value);

    // The hue after the offset, brought into 0..1 (1 itself stays 1) without a loop.
    static float WrapHue(float Hue);
    // One pixel's new colour (alpha kept).
    static TColor32 AdjustPixel(TColor32 C, float Hue, float Saturation, float Lightness);

private:
    float FHue = 0.0f;
    float FLightness = 0.0f;
    float FSaturation = 0.0f;
};

// Grey level Y := (61 R + 174 G + 21 B) shr 8, then red Y + 2 Depth, green Y + Depth, blue Y,
// each kept to 0..255.
class TdtpSepiaEffect : public TdtpColorFunctionEffect
{
    DTP_EFFECT_CLASS(TdtpSepiaEffect)

public:
    TdtpSepiaEffect();

    void ApplyToRect(TBitmap32& Bitmap, const TRect& Rect) override;
    void SetPropertyByName(const QString& Name, const QString& Value) override;
    void LoadFromXml(const TXmlNode* ANode) override;
    void SaveToXml(TXmlNode* ANode) const override;

    int32_t Depth() const { return FDepth; }
    void SetDepth(int32_t Value);

    static TColor32 SepiaPixel(TColor32 C, int32_t Depth);

private:
    int32_t FDepth = 35;
};

// --- automatic levels ----------------------------------------------------------------------

using THistogram256 = std::array<uint32_t, 256>;

// Every pixel (transparent ones too) adds 61 to the bin of its red, 174 to that of its green
// and 21 to that of its blue; each bin is then divided by 256. All zero for a missing bitmap.
void LumaHistogram(const TBitmap32* Bitmap, THistogram256& Histogram);

// The brightness and contrast that move the 2 % and 98 % levels 85 % of the way towards 2 %
// and 98 % of the full range. False (and the identity, 0 and 1) when both levels coincide, so
// that no slope exists.
bool ComputeAutoLevels(const THistogram256& Histogram, float& Brightness, float& Contrast);

// The automatic levels command: removes the shape's brightness/contrast effects, renders it at
// 2 pixels per millimetre on a transparent background, and inserts a brightness/contrast effect
// with the levels of that rendering behind its image-operation and transparent-colour effects.
// One undo step. Nothing for a missing shape; only the removal when the rendering has no slope.
void ApplyAutoLevels(TdtpEffectShape* Shape);

} // namespace plakora

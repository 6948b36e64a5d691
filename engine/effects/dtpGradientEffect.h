// The gradient: a 1024-entry palette built from two colours, one of 24 presets, colour and
// alpha stops, or stored entries, reordered by a fill method and laid over the shape in one of
// nine directions through the replacement effect's fill rule. The palette is a cache that
// every property change drops.
#pragma once

#include "engine/effects/dtpColorStops.h"
#include "engine/effects/dtpReplacementEffect.h"

#include <QString>

#include <algorithm>
#include <array>
#include <vector>

namespace plakora {

enum TdtpPaletteMethodType : uint8_t
{
    pmTwoColors = 0,  // Color1 to Color2
    pmPreset = 1,     // one of the presets
    pmColorStops = 2, // the colour stops and the alpha stops
    pmCustom = 3,     // the stored palette entries
};

inline constexpr int32_t GradientDirectionCount = 9;
inline constexpr int32_t GradientFillMethodCount = 4;
inline constexpr int32_t GradientPresetCount = 24;
// The preset that is a spectrum rather than a list of stops.
inline constexpr int32_t GradientPresetRainbow = 15;

// The words the XML stores, by index.
extern const std::array<const char*, GradientDirectionCount> GradientDirectionNames;
extern const std::array<const char*, GradientFillMethodCount> GradientFillMethodNames;
extern const std::array<const char*, GradientPresetCount> GradientPresetNames;

// The opaque colour of light of wavelength Lambda (nm), dimmed towards both ends of 380..780.
TColor32 WavelengthToRGB(double Lambda);

class TdtpGradientEffect : public TdtpReplacementEffect
{
    DTP_EFFECT_CLASS(TdtpGradientEffect)

public:
    TdtpGradientEffect();

    void Apply(TBitmap32& Bitmap, const TDeviceContext& Ctx) override;
    void Changed() override;
    void LoadFromXml(const TXmlNode* ANode) override;
    void SaveToXml(TXmlNode* ANode) const override;

    TdtpPaletteMethodType PaletteMethod() const { return FPaletteMethod; }
    void SetPaletteMethod(TdtpPaletteMethodType Value);
    TColor32 Color1() const { return FColor1; }
    void SetColor1(TColor32 Value);
    TColor32 Color2() const { return FColor2; }
    void SetColor2(TColor32 Value);
    // Index into the preset names; other values give the two-colour palette.
    int32_t Preset() const { return FPreset; }
    void SetPreset(int32_t Value);
    // Index into the direction names; other values fill with Color1.
    int32_t Direction() const { return FDirection; }
    void SetDirection(int32_t Value);
    // Index into the fill-method names; other values run as "Col1 to Col2".
    int32_t FillMethod() const { return FFillMethod; }
    void SetFillMethod(int32_t Value);
    // The colour stops and the alpha stops (grey colours: black opaque, white clear), owned.
    TdtpColorStopList& Stops() { return FStops; }
    const TdtpColorStopList& Stops() const { return FStops; }
    TdtpColorStopList& StopsAlpha() { return FStopsAlpha; }
    const TdtpColorStopList& StopsAlpha() const { return FStopsAlpha; }

    // Builds the palette from the current properties (a preset also fills Stops with its own
    // stops); the stored palette stays as it is for pmCustom.
    void BuildPalette();
    bool HasPalette() const { return FHasPalette; }
    const TdtpGradientPalette& Palette() const { return FPalette; }
    // The stored palette of pmCustom; the caller notifies the change.
    TdtpGradientPalette& CustomPalette() { return FPalette; }

    // Colour-table index of every pixel (x, y) of a W x H bitmap is Index(x, y) =
    // Combine(Column[x], Row[y]) (a sum, or the larger of both), into a table of Length
    // entries; what Apply uses, exposed for the tests of the direction rules.
    struct TIndexPlan
    {
        std::vector<int32_t> Column, Row;
        bool UseMax = false;
        bool Color1Only = false; // a direction that names none: every pixel takes Color1
        int32_t Length = 1;
        int32_t Index(int32_t X, int32_t Y) const
        {
            const int32_t c = Column[size_t(X)], r = Row[size_t(Y)];
            return UseMax ? std::max(c, r) : c + r;
        }
    };
    static TIndexPlan PlanIndices(int32_t Direction, int32_t W, int32_t H);
    // The colour table of a plan: entry k is palette entry round(k 1023 / (Length - 1)) (entry 0
    // for a table of one); one entry, Color1, for a direction that names none.
    std::vector<TColor32> ColorTable(const TIndexPlan& Plan) const;

private:
    TColor32 FColor1 = 0xFFFFFFFFu;
    TColor32 FColor2 = 0xFF000000u;
    int32_t FDirection = 0;
    int32_t FFillMethod = 0;
    bool FHasPalette = false;
    TdtpGradientPalette FPalette{};
    TdtpPaletteMethodType FPaletteMethod = pmTwoColors;
    int32_t FPreset = 0;
    TdtpColorStopList FStops;
    TdtpColorStopList FStopsAlpha;
};

} // namespace plakora

// Colour stops of gradients: a stop is a colour at a position along the gradient (0..1), a
// stop list owns its stops and fills a 1024-entry palette from them. The gradient effect, the
// gradient builder and the gradient files use them. A stop list is not a widget and knows
// nothing of effects.
#pragma once

#include "Color32.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace plakora {

class TXmlNode;

// The palette of a gradient.
inline constexpr int32_t GradientPaletteSize = 1024;
using TdtpGradientPalette = std::array<TColor32, GradientPaletteSize>;

// Each of A, R, G and B := (1 - t) C0 + t C1, rounded to the nearest (halves to even).
TColor32 InterpolateColor32(TColor32 C0, TColor32 C1, float t);

class TdtpColorStop
{
public:
    TdtpColorStop() = default;
    TdtpColorStop(TColor32 AColor, double APosition) : FPosition(APosition), FColor(AColor) {}

    double Position() const { return FPosition; }
    void SetPosition(double Value) { FPosition = Value; }
    TColor32 Color() const { return FColor; }
    void SetColor(TColor32 Value) { FColor = Value; }

private:
    double FPosition = 0;
    TColor32 FColor = 0;
};

class TdtpColorStopList
{
public:
    // Most stops a list reads from a file; more could not show in 1024 palette entries anyway.
    static constexpr int32_t MaxStops = 4096;

    TdtpColorStopList() = default;
    TdtpColorStopList(const TdtpColorStopList&) = delete;
    TdtpColorStopList& operator=(const TdtpColorStopList&) = delete;

    int32_t Count() const { return int32_t(FStops.size()); }
    // The stop at Index, nullptr when Index is out of range.
    TdtpColorStop* GetStop(int32_t Index) const;
    // Inserts before the first stop whose position is greater (so stops of equal position keep
    // the order they were added in) and returns the new stop.
    TdtpColorStop* AddStop(TColor32 AColor, double APosition);
    void Delete(int32_t Index);
    void Clear() { FStops.clear(); }

    // A nil node does nothing; otherwise the list becomes one stop per "Stop" child in
    // document order (attributes "Color" and "Position", 0 when absent), not sorted.
    void LoadFromXml(const TXmlNode* ANode);
    // One "Stop" child per stop: "Color" as a signed decimal, "Position" as a float.
    void SaveToXml(TXmlNode* ANode) const;

    // The colours of the stops walked along the 1024 entries; nothing with fewer than 2 stops.
    void FillPalette(TdtpGradientPalette& Palette) const;
    // The same walk over opacities (255 minus each stop colour's red), which replace only the
    // alpha byte of each entry.
    void FillPaletteAlpha(TdtpGradientPalette& Palette) const;

private:
    std::vector<std::unique_ptr<TdtpColorStop>> FStops;
};

} // namespace plakora

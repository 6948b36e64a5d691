// The frame: a filled, outlined rectangle with optionally rounded corners, FrameSpacing mm
// outside the shape's box, drawn behind the shape. The geometry comes from
// engine/render/dtpDrawPolygons.h; this unit holds the properties and their XML. Changing a
// property records no undo note.
#pragma once

#include "Color32.h"
#include "engine/effects/dtpEffect.h"

namespace plakora {

class TdtpFrameEffect : public TdtpEffect
{
    DTP_EFFECT_CLASS(TdtpFrameEffect)

public:
    TdtpFrameEffect();

    // Widths, spacings and radii, from files too, are kept to +-MaxLengthMm.
    static constexpr float MaxLengthMm = 1000.0f;

    void Apply(TBitmap32& Bitmap, const TDeviceContext& Ctx) override;
    void ValidateCurbSizes(float& CurbLeft, float& CurbTop, float& CurbRight,
                           float& CurbBottom) const override;
    void LoadFromXml(const TXmlNode* ANode) override;
    void SaveToXml(TXmlNode* ANode) const override;

    // Opacity of the fill, 0 (no fill) .. 255; larger values are taken as 255.
    uint32_t FillAlpha() const { return FFillAlpha; }
    void SetFillAlpha(uint32_t Value);
    TColor FillColor() const { return FFillColor; }
    void SetFillColor(TColor Value);
    TColor FrameColor() const { return FFrameColor; }
    void SetFrameColor(TColor Value);
    // Distance between the shape's box and the frame's outline (mm).
    float FrameSpacing() const { return FFrameSpacing; }
    void SetFrameSpacing(float Value);
    // Outline width (mm); 0 draws a one-pixel line.
    float FrameWidth() const { return FFrameWidth; }
    void SetFrameWidth(float Value);
    // Corner radius (mm), at most half the shape's shorter side; 0 gives square corners.
    float FrameRadius() const { return FFrameRadius; }
    void SetFrameRadius(float Value);

private:
    uint32_t FFillAlpha = 255;
    TColor FFillColor = clWhite;
    float FFrameWidth = 1.0f;
    float FFrameRadius = 0.0f;
    float FFrameSpacing = 2.0f;
    TColor FFrameColor = clBlack;
};

} // namespace plakora

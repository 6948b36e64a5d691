/*
 * Draws a rectangle around the shape's box on a layer of its own and merges that layer beneath the
 * pixels already rendered. Apply builds the outline in the shape's millimetres and lets the
 * shape's matrix take it to the bitmap, so position and scale follow the shape. ValidateCurbSizes
 * reports the room this drawing takes outside the box and has to stay in step with Apply. The
 * setters and LoadFromXml bound the numbers before storing them, and Apply relies on that.
 */
#include "engine/effects/dtpFrameEffect.h"

#include "XmlDocument.h"
#include "engine/effects/dtpEffectShape.h"
#include "engine/render/dtpBitmapEffects.h"
#include "engine/render/dtpDrawPolygons.h"
#include "engine/render/dtpGraphics.h"

#include <algorithm>

namespace plakora {

DTP_IMPLEMENT_EFFECT_CLASS(TdtpFrameEffect, TdtpEffect)

TdtpFrameEffect::TdtpFrameEffect() = default;

namespace {

// Takes 64 bits so that a large uint32_t from the setter or a negative number from XML arrives
// unwrapped: 300 gives 255, -1 gives 0.
uint32_t BoundedAlpha(int64_t v)
{
    return uint32_t(std::clamp<int64_t>(v, 0, 255));
}

} // namespace

void TdtpFrameEffect::Apply(TBitmap32& Bitmap, const TDeviceContext&)
{
    // The scale and position come from the transform the shape's own drawing used for this
    // rendering.
    if (!FParent || Bitmap.Width() == 0 || Bitmap.Height() == 0) return;
    const float W = FParent->DocWidth(), H = FParent->DocHeight();
    const TdtpMatrix& T = FParent->Transform().Matrix();
    // The radius fits the shape's shorter side and is never negative (NaN gives 0).
    const float r = std::max(0.0f, std::min(FFrameRadius, std::min(W, H) / 2));
    // A spacing of 2 on a box 100 wide starts at -2 and spans 104; a negative spacing moves the
    // outline inside the box.
    const float S = FFrameSpacing;
    ArrayOfArrayOfFPoint pts;
    if (r != 0)
        AddRoundRectPolygon(pts, -S, -S, W + 2 * S, H + 2 * S, r, r, float(T.A));
    else
        AddRectPolygon(pts, -S, -S, W + 2 * S, H + 2 * S);
    TPolygon32 polygon;
    std::optional<TPolygon32> band;
    BuildDrawPolygons(pts, T, polygon, FFrameWidth, true, FFrameWidth > 0, band);

    TBitmap32 layer(Bitmap.Width(), Bitmap.Height());
    layer.SetCombineMode(cmMerge);
    // The fill goes first so that the outline lies over its edge. Alpha 0 skips the fill but still
    // leaves the outline.
    if (FFillAlpha != 0)
        polygon.DrawFill(layer, SetColorAlpha(ColorToColor32(FFillColor), int32_t(FFillAlpha)));
    const TColor32 line = ColorToColor32(FFrameColor);
    if (FFrameWidth > 0) {
        if (band) band->DrawFill(layer, line);
    } else {
        // Zero and negative widths both end here, with a line whose width of 1 does not depend on
        // FrameWidth.
        polygon.DrawEdge(layer, line, 1.0f);
    }
    MergeBitmapUnder(Bitmap, layer, 255);
}

void TdtpFrameEffect::ValidateCurbSizes(float& CurbLeft, float& CurbTop, float& CurbRight,
                                        float& CurbBottom) const
{
    // The default width 1 and spacing 2 ask for 3.5. A spacing of -5 with width 1 gives -3.5,
    // which becomes 0.
    const float m = std::max(0.0f, FFrameWidth + FFrameSpacing + 0.5f);
    // Taking the larger value keeps room that was already asked for; the margins never shrink
    // here.
    CurbLeft = std::max(CurbLeft, m);
    CurbTop = std::max(CurbTop, m);
    CurbRight = std::max(CurbRight, m);
    CurbBottom = std::max(CurbBottom, m);
}

// --- properties ----------------------------------------------------------------------------
// A change records no undo note: the frame's settings are plain properties.

void TdtpFrameEffect::SetFillAlpha(uint32_t Value)
{
    ChangeProperty(FFillAlpha, BoundedAlpha(Value), "FillAlpha", pcNotify);
}

void TdtpFrameEffect::SetFillColor(TColor Value)
{
    ChangeProperty(FFillColor, Value, "FillColor", pcNotify);
}

void TdtpFrameEffect::SetFrameColor(TColor Value)
{
    ChangeProperty(FFrameColor, Value, "FrameColor", pcNotify);
}

void TdtpFrameEffect::SetFrameSpacing(float Value)
{
    Value = BoundedEffectValue(Value, -MaxLengthMm, MaxLengthMm);
    // Spacing and width feed ValidateCurbSizes, and their setters are the two that add
    // pcInvalidate.
    ChangeProperty(FFrameSpacing, Value, "FrameSpacing", pcInvalidate | pcNotify);
}

void TdtpFrameEffect::SetFrameWidth(float Value)
{
    Value = BoundedEffectValue(Value, -MaxLengthMm, MaxLengthMm);
    ChangeProperty(FFrameWidth, Value, "FrameWidth", pcInvalidate | pcNotify);
}

void TdtpFrameEffect::SetFrameRadius(float Value)
{
    Value = BoundedEffectValue(Value, -MaxLengthMm, MaxLengthMm);
    // A negative radius is stored as it is; Apply turns it into square corners.
    ChangeProperty(FFrameRadius, Value, "FrameRadius", pcNotify);
}

// --- XML -----------------------------------------------------------------------------------

void TdtpFrameEffect::LoadFromXml(const TXmlNode* ANode)
{
    // The fields below are assigned directly, without ChangeProperty. A null node leaves them
    // untouched.
    TdtpEffect::LoadFromXml(ANode);
    if (!ANode) return;
    // Every missing element reads as 0: a frame without "FillAlpha" has no fill, one without
    // "FrameWidth" a one-pixel line, one without "FrameSpacing" lies on the shape's box.
    FFillAlpha = BoundedAlpha(ANode->ReadInt64("FillAlpha", 0));
    FFillColor = TColor(ANode->ReadColor("FillColor", 0));
    FFrameWidth = BoundedEffectValue(ANode->ReadSingle("FrameWidth", 0), -MaxLengthMm, MaxLengthMm);
    FFrameSpacing =
        BoundedEffectValue(ANode->ReadSingle("FrameSpacing", 0), -MaxLengthMm, MaxLengthMm);
    FFrameRadius =
        BoundedEffectValue(ANode->ReadSingle("FrameRadius", 0), -MaxLengthMm, MaxLengthMm);
    FFrameColor = TColor(ANode->ReadColor("FrameColor", 0));
}

void TdtpFrameEffect::SaveToXml(TXmlNode* ANode) const
{
    TdtpEffect::SaveToXml(ANode);
    if (!ANode) return;
    ANode->WriteInteger("FillAlpha", FFillAlpha);
    ANode->WriteColor("FillColor", uint32_t(FFillColor));
    ANode->WriteFloat("FrameWidth", FFrameWidth);
    ANode->WriteFloat("FrameSpacing", FFrameSpacing);
    ANode->WriteFloat("FrameRadius", FFrameRadius);
    ANode->WriteColor("FrameColor", uint32_t(FFrameColor));
}

} // namespace plakora

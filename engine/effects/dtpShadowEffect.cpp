#include "engine/effects/dtpShadowEffect.h"

#include "XmlDocument.h"
#include "engine/edit/dtpUndoText.h"
#include "engine/render/dtpBitmapEffects.h"
#include "engine/render/dtpGraphics.h"
#include "platform/core/Rounding.h"

#include <algorithm>
#include <cmath>

namespace plakora {

DTP_IMPLEMENT_EFFECT_CLASS(TdtpShadowEffect, TdtpEffect)

TShadowDirection ShadowKnobDirection(int32_t Knob)
{
    TShadowDirection d;
    int32_t a = 90 - Knob;
    if (a > 180) a -= 360;
    d.Angle = a;
    const float f = float(a) / 90.0f;
    // Around the diamond |X| + |Y| = 1 ...
    const float x = a >= 0 ? (f - 1.0f) * -1.0f : f + 1.0f;
    float y;
    if (a > -90 && a < 90)
        y = -f;
    else if (a >= 90)
        y = f - 2.0f;
    else
        y = f + 2.0f;
    // ... doubled and cut off: the border of the unit square.
    d.X = std::clamp(2.0f * x, -1.0f, 1.0f);
    d.Y = std::clamp(2.0f * y, -1.0f, 1.0f);
    return d;
}

TShadowForm ShadowCurrentForm(float DeltaX, float DeltaY)
{
    TShadowForm f;
    if (!std::isfinite(DeltaX) || !std::isfinite(DeltaY)) return f;
    const float s = std::max(std::fabs(DeltaX), std::fabs(DeltaY));
    if (!(s > 0)) return f;
    f.DeltaS = s;
    f.DeltaX = DeltaX / s;
    f.DeltaY = DeltaY / s;
    // The first position of least distance: of two that point the same way, the lower.
    float best = INFINITY;
    for (int32_t v = -180; v <= 180; ++v) {
        const TShadowDirection d = ShadowKnobDirection(v);
        const float dx = d.X - f.DeltaX, dy = d.Y - f.DeltaY;
        const float dist = dx * dx + dy * dy;
        if (dist < best) {
            best = dist;
            f.DeltaA = v;
        }
    }
    return f;
}

TdtpShadowEffect::TdtpShadowEffect() = default;

void TdtpShadowEffect::Apply(TBitmap32& Bitmap, const TDeviceContext& Ctx)
{
    const double s = Ctx.ActualDpm;
    if (!(s > 0) || !std::isfinite(s) || Bitmap.Width() == 0 || Bitmap.Height() == 0) return;
    TBitmap32 shadow(Bitmap);
    // A negative factor would give negative fixed values, which the unsigned pipeline would
    // read as huge ones: an opaque shadow instead of none.
    AlphaToFixedScaled(&shadow, std::max(0.0f, FIntensity));
    ShiftBitmap(shadow, Round(double(FDeltaS) * FDeltaX * s), Round(s * FDeltaS * FDeltaY));
    ShadowBlur(shadow, float(double(FBlur) * s));
    FixedAlphaToColor(&shadow, ColorToColor32(FColor));
    MergeBitmapUnder(Bitmap, shadow, 255);
}

void TdtpShadowEffect::ValidateCurbSizes(float& CurbLeft, float& CurbTop, float& CurbRight,
                                         float& CurbBottom) const
{
    // The blur's four box passes of Round(Blur x dpm) pixels each way spread a pixel by at most
    // 2 x Blur (in millimetres) less a pixel, which also covers the rounding of the shift.
    const float b = 2.0f * FBlur;
    const float dx = FDeltaX * FDeltaS, dy = FDeltaY * FDeltaS;
    CurbLeft += std::max(0.0f, b - dx);
    CurbRight += std::max(0.0f, b + dx);
    CurbTop += std::max(0.0f, b - dy);
    CurbBottom += std::max(0.0f, b + dy);
}

// --- properties ----------------------------------------------------------------------------

void TdtpShadowEffect::SetDeltaS(float Value)
{
    Value = BoundedEffectValue(Value, -MaxDistanceFactor, MaxDistanceFactor);
    ChangeProperty(FDeltaS, Value, "DeltaS", pcInvalidate | pcUndo | pcNotify);
}

void TdtpShadowEffect::SetDeltaA(int32_t Value)
{
    // Only the panel reads it: nothing to repaint.
    ChangeProperty(FDeltaA, Value, "DeltaA", pcUndo);
}

void TdtpShadowEffect::SetDeltaX(float Value)
{
    Value = BoundedEffectValue(Value, -MaxOffsetMm, MaxOffsetMm);
    ChangeProperty(FDeltaX, Value, "DeltaX", pcInvalidate | pcUndo | pcNotify);
}

void TdtpShadowEffect::SetDeltaY(float Value)
{
    Value = BoundedEffectValue(Value, -MaxOffsetMm, MaxOffsetMm);
    ChangeProperty(FDeltaY, Value, "DeltaY", pcInvalidate | pcUndo | pcNotify);
}

void TdtpShadowEffect::SetBlur(float Value)
{
    Value = BoundedEffectValue(Value, 0, MaxBlurMm);
    ChangeProperty(FBlur, Value, "Blur", pcInvalidate | pcUndo | pcNotify);
}

void TdtpShadowEffect::SetColor(TColor Value)
{
    ChangeProperty(FColor, Value, "Color", pcUndo | pcNotify);
}

void TdtpShadowEffect::SetIntensity(float Value)
{
    Value = BoundedEffectValue(Value, 0, MaxIntensity);
    ChangeProperty(FIntensity, Value, "Intensity", pcUndo | pcNotify);
}

void TdtpShadowEffect::SetPropertyByName(const QString& Name, const QString& Value)
{
    if (Name == QLatin1String("DeltaS"))
        SetDeltaS(float(TextToFloatStrict(Value)));
    else if (Name == QLatin1String("DeltaA"))
        SetDeltaA(TextToIntStrict(Value));
    else if (Name == QLatin1String("DeltaX"))
        SetDeltaX(float(TextToFloatStrict(Value)));
    else if (Name == QLatin1String("DeltaY"))
        SetDeltaY(float(TextToFloatStrict(Value)));
    else if (Name == QLatin1String("Intensity"))
        SetIntensity(float(TextToFloatStrict(Value)));
    else if (Name == QLatin1String("Blur"))
        SetBlur(float(TextToFloatStrict(Value)));
    else if (Name == QLatin1String("Color"))
        SetColor(TextToIntStrict(Value));
    else
        TdtpEffect::SetPropertyByName(Name, Value);
}

// --- XML -----------------------------------------------------------------------------------

void TdtpShadowEffect::LoadFromXml(const TXmlNode* ANode)
{
    TdtpEffect::LoadFromXml(ANode);
    if (!ANode) return;
    // Missing elements read as the file format's defaults, not the ones of a new shadow.
    FDeltaA = ANode->ReadInteger("DeltaA", 13);
    FDeltaS = BoundedEffectValue(ANode->ReadSingle("DeltaS", 1.0f), -MaxDistanceFactor,
                                 MaxDistanceFactor);
    FDeltaX = BoundedEffectValue(ANode->ReadSingle("DeltaX", 0), -MaxOffsetMm, MaxOffsetMm);
    FDeltaY = BoundedEffectValue(ANode->ReadSingle("DeltaY", 0), -MaxOffsetMm, MaxOffsetMm);
    FIntensity = BoundedEffectValue(ANode->ReadSingle("Intensity", 0), 0, MaxIntensity);
    FBlur = BoundedEffectValue(ANode->ReadSingle("Blur", 0), 0, MaxBlurMm);
    FColor = TColor(ANode->ReadColor("Color", 0));
    if (IsOldFormShadow(FDeltaS, FDeltaA)) {
        // Converted once here, so that showing the shadow in its panel never changes it. A
        // size the current form cannot hold keeps the old form, which paints the same.
        const TShadowForm f = ShadowCurrentForm(FDeltaX, FDeltaY);
        if (f.DeltaS <= MaxDistanceFactor) {
            FDeltaS = f.DeltaS;
            FDeltaA = f.DeltaA;
            FDeltaX = f.DeltaX;
            FDeltaY = f.DeltaY;
        }
    }
}

void TdtpShadowEffect::SaveToXml(TXmlNode* ANode) const
{
    TdtpEffect::SaveToXml(ANode);
    if (!ANode) return;
    ANode->WriteInteger("DeltaA", FDeltaA);
    ANode->WriteFloat("DeltaS", FDeltaS);
    ANode->WriteFloat("DeltaX", FDeltaX);
    ANode->WriteFloat("DeltaY", FDeltaY);
    ANode->WriteFloat("Intensity", FIntensity);
    ANode->WriteFloat("Blur", FBlur);
    ANode->WriteColor("Color", uint32_t(FColor));
}

} // namespace plakora

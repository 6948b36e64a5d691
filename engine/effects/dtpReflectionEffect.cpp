/*
 * Draws a mirror image beneath a shape's rendering and reserves the space it needs.
 * ValidateCurbSizes enlarges the bottom margin from DeltaY and the shape's height, while Apply
 * uses only DeltaX and DeltaZ, so the gap takes effect through the margin alone. Recorded property
 * changes are replayed through the setters; loading writes the fields directly.
 */
#include "engine/effects/dtpReflectionEffect.h"

#include "XmlDocument.h"
#include "engine/edit/dtpUndoText.h"
#include "engine/effects/dtpEffectShape.h"
#include "engine/render/dtpBitmapEffects.h"

namespace plakora {

DTP_IMPLEMENT_EFFECT_CLASS(TdtpReflectionEffect, TdtpEffect)

TdtpReflectionEffect::TdtpReflectionEffect() = default;

void TdtpReflectionEffect::Apply(TBitmap32& Bitmap, const TDeviceContext&)
{
    if (Bitmap.Width() == 0 || Bitmap.Height() == 0) return;
    // The mirror is made in a copy because the untouched rendering is still needed to go on top of
    // it.
    TBitmap32 mirror(Bitmap);
    ReflectBitmap(&mirror, FDeltaX, FDeltaZ);
    MergeBitmapUnder(Bitmap, mirror, 255);
}

void TdtpReflectionEffect::ValidateCurbSizes(float&, float&, float&, float& CurbBottom) const
{
    // Room for a mirror as high as the shape, DeltaY below it; a gap below minus the shape's
    // height leaves no room rather than eating into the margin.
    const float height = FParent ? FParent->DocHeight() : 0.0f;
    // For a shape 40 high, a DeltaY of 2 adds 42, -10 adds 30 and -50 adds nothing.
    CurbBottom += std::max(0.0f, FDeltaY + height);
}

void TdtpReflectionEffect::SetDeltaY(float Value)
{
    // Bounded before ChangeProperty, so that call receives the value that is really kept.
    Value = BoundedEffectValue(Value, -MaxGapMm, MaxGapMm);
    ChangeProperty(FDeltaY, Value, "DeltaY", pcInvalidate | pcUndo | pcNotify);
}

void TdtpReflectionEffect::SetDeltaX(int32_t Value)
{
    ChangeProperty(FDeltaX, Value, "DeltaX", pcInvalidate | pcUndo | pcNotify);
}

void TdtpReflectionEffect::SetDeltaZ(int32_t Value)
{
    ChangeProperty(FDeltaZ, Value, "DeltaZ", pcInvalidate | pcUndo | pcNotify);
}

void TdtpReflectionEffect::SetPropertyByName(const QString& Name, const QString& Value)
{
    if (Name == QLatin1String("DeltaZ"))
        SetDeltaZ(TextToIntStrict(Value));
    else if (Name == QLatin1String("DeltaX"))
        SetDeltaX(TextToIntStrict(Value));
    else if (Name == QLatin1String("DeltaY"))
        SetDeltaY(float(TextToFloatStrict(Value)));
    else
        TdtpEffect::SetPropertyByName(Name, Value);
}

void TdtpReflectionEffect::LoadFromXml(const TXmlNode* ANode)
{
    TdtpEffect::LoadFromXml(ANode);
    if (!ANode) return;
    // Missing elements read as 0, not as the values of a new reflection.
    FDeltaX = ANode->ReadInteger("DeltaX", 0);
    FDeltaZ = ANode->ReadInteger("DeltaZ", 0);
    FDeltaY = BoundedEffectValue(ANode->ReadSingle("DeltaY", 0), -MaxGapMm, MaxGapMm);
}

void TdtpReflectionEffect::SaveToXml(TXmlNode* ANode) const
{
    TdtpEffect::SaveToXml(ANode);
    if (!ANode) return;
    ANode->WriteInteger("DeltaX", FDeltaX);
    ANode->WriteInteger("DeltaZ", FDeltaZ);
    ANode->WriteFloat("DeltaY", FDeltaY);
}

} // namespace plakora

/*
 * Implements six effects that change a rendered bitmap in place: sharpen, blur, bevel, white
 * balance, noise and motion blur. They share one pattern. Setters pass a change on with its undo
 * and notify flags, SetPropertyByName turns recorded text back into setter calls, and LoadFromXml
 * fills the fields directly without those steps. Names and XML content an effect does not know are
 * left to TdtpEffect. Apply returns at once on an empty bitmap; blur and motion blur then choose
 * between the whole rendering and just the box of their shape.
 */
#include "engine/effects/dtpBlurEffects.h"

#include "XmlDocument.h"
#include "engine/edit/dtpUndoText.h"
#include "engine/effects/dtpEffectShape.h"
#include "engine/render/dtpBitmapEffects.h"
#include "engine/render/dtpGraphics.h"
#include "platform/core/Rounding.h"
#include "platform/imageops/ImageOps.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace plakora {

DTP_IMPLEMENT_EFFECT_CLASS(TdtpSharpenEffect, TdtpEffect)
DTP_IMPLEMENT_EFFECT_CLASS(TdtpBlurEffect, TdtpEffect)
DTP_IMPLEMENT_EFFECT_CLASS(TdtpBevelEffect, TdtpEffect)
DTP_IMPLEMENT_EFFECT_CLASS(TdtpWhiteBalanceEffect, TdtpEffect)
DTP_IMPLEMENT_EFFECT_CLASS(TdtpNoiseEffect, TdtpEffect)
DTP_IMPLEMENT_EFFECT_CLASS(TdtpMotionBlurEffect, TdtpEffect)

namespace {

// Lo must not be greater than Hi, as std::clamp requires.
int32_t Bounded(int32_t V, int32_t Lo, int32_t Hi)
{
    return std::clamp(V, Lo, Hi);
}

// "True"/"False" in any letter case, or a number (0 is false); raises on anything else.
bool TextToBoolStrict(const QString& Text)
{
    const QString t = Text.trimmed();
    if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) return true;
    if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) return false;
    // Any number other than zero counts as true, so "0.5" is true and "0" is false.
    return TextToFloatStrict(t) != 0;
}

// Whether the effect works on its shape's whole rendering (no shape, or a text shape).
bool WholeRendering(const TdtpEffectShape* Shape)
{
    return !Shape || Shape->IsTextShape();
}

} // namespace

// Maps two opposite corners of the shape to bitmap pixels and limits the result to the bitmap. A
// shape wholly outside collapses to an empty box: with a width of 100, columns -50 to -10 become 0
// to 0. Callers therefore test IsEmpty before they create a work bitmap.
TRect EffectShapeBox(const TdtpEffectShape& Shape, const TBitmap32& Bitmap)
{
    const TFloatPoint a = Shape.ShapeToFloat(TFloatPoint{0, 0});
    const TFloatPoint b = Shape.ShapeToFloat(TFloatPoint{Shape.DocWidth(), Shape.DocHeight()});
    // Corners may come in any order (mirrored transforms, negative sizes); NaN gives 0.
    const int32_t x0 = Round(a.X), y0 = Round(a.Y), x1 = Round(b.X), y1 = Round(b.Y);
    // Sorting comes before clamping: x0 = 80 and x1 = 20 give Left 20 and Right 80.
    TRect r{std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)};
    r.Left = std::clamp(r.Left, 0, Bitmap.Width());
    r.Right = std::clamp(r.Right, 0, Bitmap.Width());
    r.Top = std::clamp(r.Top, 0, Bitmap.Height());
    r.Bottom = std::clamp(r.Bottom, 0, Bitmap.Height());
    return r;
}

// --- sharpen -------------------------------------------------------------------------------

TdtpSharpenEffect::TdtpSharpenEffect() = default;

// Works on the whole bitmap whatever shape the effect belongs to, unlike the two blurs.
void TdtpSharpenEffect::Apply(TBitmap32& Bitmap, const TDeviceContext&)
{
    if (Bitmap.Width() == 0 || Bitmap.Height() == 0) return;
    // The setting is scaled by five, so a value of 4 is passed on as 20.
    imageops::Sharpen(Bitmap, FSharpen * 5, 8);
    Bitmap.Changed();
}

void TdtpSharpenEffect::SetSharpen(int32_t Value)
{
    // The name given here must match the one SetPropertyByName compares with, or a recorded change
    // would not find its property again.
    ChangeProperty(FSharpen, Bounded(Value, 0, MaxSharpen), "Sharpen",
                   pcInvalidate | pcUndo | pcNotify);
}

void TdtpSharpenEffect::SetPropertyByName(const QString& Name, const QString& Value)
{
    // The comparison is case-sensitive. A value that is not a whole number raises EDtpError before
    // the property changes.
    if (Name == QLatin1String("Sharpen"))
        SetSharpen(TextToIntStrict(Value));
    else
        TdtpEffect::SetPropertyByName(Name, Value);
}

void TdtpSharpenEffect::LoadFromXml(const TXmlNode* ANode)
{
    TdtpEffect::LoadFromXml(ANode);
    // A null node leaves the effect's own field as it was, whereas a node without the value sets
    // it to 0.
    if (!ANode) return;
    FSharpen = Bounded(ANode->ReadInteger("Sharpen", 0), 0, MaxSharpen);
}

void TdtpSharpenEffect::SaveToXml(TXmlNode* ANode) const
{
    TdtpEffect::SaveToXml(ANode);
    if (!ANode) return;
    // No bounds are needed here, since the setter and the loader have already applied them.
    ANode->WriteInteger("Sharpen", FSharpen);
}

// --- blur ----------------------------------------------------------------------------------

TdtpBlurEffect::TdtpBlurEffect() = default;

// Without a parent shape, or with a text shape, the whole rendering is blurred, alpha included.
// For other shapes the box is copied out, blurred by itself and drawn back, so pixels outside the
// box neither change nor flow in.
void TdtpBlurEffect::Apply(TBitmap32& Bitmap, const TDeviceContext&)
{
    if (Bitmap.Width() == 0 || Bitmap.Height() == 0) return;
    if (WholeRendering(FParent)) {
        StackBlur(Bitmap, FBlur);
        return;
    }
    const TRect box = EffectShapeBox(*FParent, Bitmap);
    if (box.IsEmpty()) return;
    TBitmap32 work(box.Width(), box.Height());
    work.SetOuterColor(0x00FFFFFF);
    // The negative offset moves the box's corner to the origin: with box.Left at 30, bitmap column
    // 30 lands in column 0 of work.
    BlendBitmapAt(Bitmap, work, -box.Left, -box.Top, 255);
    // The box's alpha is kept aside and put back after the blur, so the outline survives it
    // bit for bit. The box is made opaque first (MakeOpaque): white flows in from transparent
    // areas while the colours blur.
    const int32_t w = work.Width();
    // One byte per pixel without padding, so row y starts at y * w and no two rows touch the same
    // bytes.
    std::vector<uint8_t> alpha(size_t(w) * size_t(work.Height()));
    RunEffectRows(work.BoundsRect(), 0, [&](int32_t y) {
        TColor32* p = work.ScanLine(y);
        uint8_t* a = alpha.data() + size_t(y) * size_t(w);
        for (int32_t x = 0; x < w; ++x) {
            a[x] = uint8_t(p[x] >> 24);
            // 0x80FF0000 becomes 0xFFFF0000 and keeps its colour, while 0x00123456 becomes plain
            // white, so the hidden colour of a clear pixel cannot bleed into its neighbours.
            p[x] = a[x] == 0 ? 0xFFFFFFFFu : (p[x] | 0xFF000000u);
        }
    });
    // Must come after the alpha is saved and before it is put back, because the blur needs the
    // opaque copy.
    StackBlur(work, FBlur);
    RunEffectRows(work.BoundsRect(), 0, [&](int32_t y) {
        TColor32* p = work.ScanLine(y);
        const uint8_t* a = alpha.data() + size_t(y) * size_t(w);
        for (int32_t x = 0; x < w; ++x)
            p[x] = (p[x] & 0x00FFFFFFu) | (TColor32(a[x]) << 24);
    });
    // The original pixels are still in Bitmap, so where work has alpha 0 the blend leaves them
    // standing.
    BlendBitmapAt(work, Bitmap, box.Left, box.Top, 255);
}

void TdtpBlurEffect::SetBlur(int32_t Value)
{
    ChangeProperty(FBlur, Bounded(Value, 0, MaxBlur), "Blur", pcInvalidate | pcUndo | pcNotify);
}

void TdtpBlurEffect::SetPropertyByName(const QString& Name, const QString& Value)
{
    if (Name == QLatin1String("Blur"))
        SetBlur(TextToIntStrict(Value));
    else
        TdtpEffect::SetPropertyByName(Name, Value);
}

void TdtpBlurEffect::LoadFromXml(const TXmlNode* ANode)
{
    TdtpEffect::LoadFromXml(ANode);
    if (!ANode) return;
    FBlur = Bounded(ANode->ReadInteger("Blur", 0), 0, MaxBlur);
}

void TdtpBlurEffect::SaveToXml(TXmlNode* ANode) const
{
    TdtpEffect::SaveToXml(ANode);
    if (!ANode) return;
    ANode->WriteInteger("Blur", FBlur);
}

// --- bevel ---------------------------------------------------------------------------------

TdtpBevelEffect::TdtpBevelEffect() = default;

void TdtpBevelEffect::Apply(TBitmap32& Bitmap, const TDeviceContext&)
{
    // A blur of 0 turns the bevel off, whatever its depth and angles are.
    if (Bitmap.Width() == 0 || Bitmap.Height() == 0 || FBlur == 0) return;
    BevelBitmap(Bitmap, FAzimuth, FElevation, float(FDepth), float(FBlur));
}

void TdtpBevelEffect::SetChannel(int32_t Value)
{
    // No pcInvalidate here: Apply does not read this value, so the rendering stays the same.
    ChangeProperty(FChannel, Value, "Channel", pcUndo | pcNotify);
}

void TdtpBevelEffect::SetEmbossP(int32_t Value)
{
    ChangeProperty(FEmbossP, Value, "EmbossP", pcUndo | pcNotify);
}

void TdtpBevelEffect::SetAzimuth(float Value)
{
    // NaN has to be stopped here, because std::clamp would hand it through: its comparisons with
    // NaN are all false.
    if (!std::isfinite(Value)) return;
    ChangeProperty(FAzimuth, std::clamp(Value, -MaxAzimuth, MaxAzimuth), "Azimuth",
                   pcInvalidate | pcUndo | pcNotify);
}

void TdtpBevelEffect::SetElevation(float Value)
{
    // The same guard as in SetAzimuth, but this range starts at 0 and has no negative half.
    if (!std::isfinite(Value)) return;
    ChangeProperty(FElevation, std::clamp(Value, 0.0f, MaxElevation), "Elevation",
                   pcInvalidate | pcUndo | pcNotify);
}

void TdtpBevelEffect::SetDepth(int32_t Value)
{
    ChangeProperty(FDepth, Bounded(Value, -MaxDepth, MaxDepth), "Depth", pcUndo | pcNotify);
}

void TdtpBevelEffect::SetPreview(bool Value)
{
    if (FPreview == Value) return;
    // The old value must be recorded before the field is overwritten, since it is what undo brings
    // back. SetPropertyByName later reads this text with TextToBoolStrict.
    AddPropertyUndo(QStringLiteral("Preview"), BoolToText(FPreview));
    FPreview = Value;
    PropertyChanged();
}

void TdtpBevelEffect::SetBlur(int32_t Value)
{
    ChangeProperty(FBlur, Bounded(Value, 0, MaxBlur), "Blur", pcInvalidate | pcUndo | pcNotify);
}

void TdtpBevelEffect::SetPropertyByName(const QString& Name, const QString& Value)
{
    // Preview goes through the strict bool reader, so a misspelt word raises EDtpError and does
    // not silently become false.
    if (Name == QLatin1String("Channel"))
        SetChannel(TextToIntStrict(Value));
    else if (Name == QLatin1String("EmbossP"))
        SetEmbossP(TextToIntStrict(Value));
    else if (Name == QLatin1String("Azimuth"))
        SetAzimuth(float(TextToFloatStrict(Value)));
    else if (Name == QLatin1String("Elevation"))
        SetElevation(float(TextToFloatStrict(Value)));
    else if (Name == QLatin1String("Depth"))
        SetDepth(TextToIntStrict(Value));
    else if (Name == QLatin1String("Blur"))
        SetBlur(TextToIntStrict(Value));
    else if (Name == QLatin1String("Preview"))
        SetPreview(TextToBoolStrict(Value));
    else
        TdtpEffect::SetPropertyByName(Name, Value);
}

void TdtpBevelEffect::LoadFromXml(const TXmlNode* ANode)
{
    TdtpEffect::LoadFromXml(ANode);
    if (!ANode) return;
    // Channel and EmbossP are taken as stored, just as their setters accept any integer; the
    // numbers Apply uses are bounded.
    FChannel = ANode->ReadInteger("Channel", 0);
    FEmbossP = ANode->ReadInteger("EmbossP", 0);
    FAzimuth = BoundedEffectValue(ANode->ReadSingle("Azimuth", 0), -MaxAzimuth, MaxAzimuth);
    FElevation = BoundedEffectValue(ANode->ReadSingle("Elevation", 0), 0, MaxElevation);
    FDepth = Bounded(ANode->ReadInteger("Depth", 0), -MaxDepth, MaxDepth);
    FPreview = ANode->ReadBool("Preview", false);
    FBlur = Bounded(ANode->ReadInteger("Blur", 0), 0, MaxBlur);
}

void TdtpBevelEffect::SaveToXml(TXmlNode* ANode) const
{
    TdtpEffect::SaveToXml(ANode);
    if (!ANode) return;
    ANode->WriteInteger("Channel", FChannel);
    ANode->WriteInteger("EmbossP", FEmbossP);
    ANode->WriteFloat("Azimuth", FAzimuth);
    ANode->WriteInteger("Blur", FBlur);
    ANode->WriteFloat("Elevation", FElevation);
    ANode->WriteInteger("Depth", FDepth);
    ANode->WriteBool("Preview", FPreview);
}

// --- white balance -------------------------------------------------------------------------

TdtpWhiteBalanceEffect::TdtpWhiteBalanceEffect() = default;

// FBlur acts as a mode switch here: 1 balances towards FColor as the white, and any other value
// takes the automatic white.
void TdtpWhiteBalanceEffect::Apply(TBitmap32& Bitmap, const TDeviceContext&)
{
    if (Bitmap.Width() == 0 || Bitmap.Height() == 0) return;
    if (FBlur == 1) {
        const TColor32 c = ColorToColor32(FColor);
        // A white with a zero channel cannot be balanced: the image stays.
        imageops::WhiteBalanceWhiteAtColor(Bitmap, imageops::TRGB{uint8_t(RedComponent(c)),
                                                                  uint8_t(GreenComponent(c)),
                                                                  uint8_t(BlueComponent(c))});
    } else {
        imageops::WhiteBalanceAutoWhite(Bitmap);
    }
    Bitmap.Changed();
}

void TdtpWhiteBalanceEffect::SetColor(TColor Value)
{
    ChangeProperty(FColor, Value, "Color", pcUndo | pcNotify);
}

void TdtpWhiteBalanceEffect::SetBlur(int32_t Value)
{
    // Not bounded, because Apply tests the value against 1 and nothing else.
    ChangeProperty(FBlur, Value, "Blur", pcUndo | pcNotify);
}

void TdtpWhiteBalanceEffect::SetPropertyByName(const QString& Name, const QString& Value)
{
    if (Name == QLatin1String("Color"))
        SetColor(TextToIntStrict(Value));
    else if (Name == QLatin1String("Blur"))
        SetBlur(TextToIntStrict(Value));
    else
        TdtpEffect::SetPropertyByName(Name, Value);
}

void TdtpWhiteBalanceEffect::LoadFromXml(const TXmlNode* ANode)
{
    TdtpEffect::LoadFromXml(ANode);
    if (!ANode) return;
    // A missing colour loads as 0, which has zero channels, so with FBlur at 1 the image stays
    // unchanged until a colour is set.
    FColor = TColor(ANode->ReadColor("Color", 0));
    FBlur = ANode->ReadInteger("Blur", 0);
}

void TdtpWhiteBalanceEffect::SaveToXml(TXmlNode* ANode) const
{
    TdtpEffect::SaveToXml(ANode);
    if (!ANode) return;
    ANode->WriteInteger("Blur", FBlur);
    // The colour passes through ColorToRGB first, so the XML gets its RGB value and not the raw
    // TColor.
    ANode->WriteColor("Color", uint32_t(ColorToRGB(FColor)));
}

// --- noise ---------------------------------------------------------------------------------

TdtpNoiseEffect::TdtpNoiseEffect() = default;

// The seed depends on the shape's SessionRef and the effect's place on that shape, so repainting
// gives the same grain while two noise effects on one shape get different seeds. Changing either
// number changes the pattern. An undo that restores the SessionRef keeps its part of the seed.
uint64_t TdtpNoiseEffect::NoiseSeed() const
{
    const uint32_t ref = FParent ? uint32_t(FParent->SessionRef()) : 0u;
    const uint32_t index = FParent ? uint32_t(FParent->EffectIndexOf(this)) : 0u;
    // The reference fills the upper 32 bits and the index the lower ones: 5 and 2 give
    // 0x0000000500000002 before the xor. Without a parent both are 0 and the constant alone is the
    // seed.
    return (uint64_t(ref) << 32 | index) ^ 0x6A09E667F3BCC909ull;
}

void TdtpNoiseEffect::Apply(TBitmap32& Bitmap, const TDeviceContext&)
{
    if (Bitmap.Width() == 0 || Bitmap.Height() == 0) return;
    // The generator is created anew for every call. Keeping it between calls would make the noise
    // change with each repaint.
    TdtpRandom rng(NoiseSeed());
    if (FTypeNoise == 1)
        AddColorNoise(Bitmap, FAmount, rng);
    else
        AddMonoNoise(Bitmap, FAmount, rng);
}

void TdtpNoiseEffect::SetAmount(int32_t Value)
{
    ChangeProperty(FAmount, Bounded(Value, 0, MaxAmount), "Amount",
                   pcInvalidate | pcUndo | pcNotify);
}

void TdtpNoiseEffect::SetTypeNoise(int32_t Value)
{
    // Any integer is accepted; Apply treats 1 as colour noise and everything else as mono.
    ChangeProperty(FTypeNoise, Value, "TypeNoise", pcInvalidate | pcUndo | pcNotify);
}

void TdtpNoiseEffect::SetPropertyByName(const QString& Name, const QString& Value)
{
    if (Name == QLatin1String("TypeNoise"))
        SetTypeNoise(TextToIntStrict(Value));
    else if (Name == QLatin1String("Amount"))
        SetAmount(TextToIntStrict(Value));
    else
        TdtpEffect::SetPropertyByName(Name, Value);
}

void TdtpNoiseEffect::LoadFromXml(const TXmlNode* ANode)
{
    TdtpEffect::LoadFromXml(ANode);
    if (!ANode) return;
    // Written by the float writer: "1", and from other writers perhaps "1.0"; the whole part.
    const double t = ANode->ReadFloat("TypeNoise", 0);
    // Converting a double that is NaN or out of range to int32_t is undefined, so both cases are
    // dealt with before the cast. "1.9" gives 1, 5e12 gives 1000000000 and NaN gives 0.
    FTypeNoise = std::isfinite(t) ? int32_t(std::clamp(std::trunc(t), -1.0e9, 1.0e9)) : 0;
    FAmount = Bounded(ANode->ReadInteger("Amount", 0), 0, MaxAmount);
}

void TdtpNoiseEffect::SaveToXml(TXmlNode* ANode) const
{
    TdtpEffect::SaveToXml(ANode);
    if (!ANode) return;
    // Written as a float to match the ReadFloat in LoadFromXml.
    ANode->WriteFloat("TypeNoise", double(FTypeNoise));
    ANode->WriteInteger("Amount", FAmount);
}

// --- motion blur ---------------------------------------------------------------------------

TdtpMotionBlurEffect::TdtpMotionBlurEffect() = default;

void TdtpMotionBlurEffect::Apply(TBitmap32& Bitmap, const TDeviceContext&)
{
    if (Bitmap.Width() == 0 || Bitmap.Height() == 0) return;
    // Values out of range switch the effect off and are not pulled into range: an azimuth of 120
    // leaves the bitmap unchanged. The setters and the loader let such values through, so this
    // test must stay ahead of the drawing.
    if (FBlur < 0 || FAzimuth < -90 || FAzimuth > 90) return;
    const int32_t length = std::min(FBlur, MaxBlur);
    if (WholeRendering(FParent)) {
        MotionBlurBitmap(Bitmap, Bitmap, length, FAzimuth);
        return;
    }
    // Same box handling as in TdtpBlurEffect, but the alpha is not saved and put back, so the
    // outline is whatever the motion blur leaves.
    const TRect box = EffectShapeBox(*FParent, Bitmap);
    if (box.IsEmpty()) return;
    TBitmap32 work(box.Width(), box.Height());
    BlendBitmapAt(Bitmap, work, -box.Left, -box.Top, 255);
    // Source and target are the same bitmap, as in the call above, so MotionBlurBitmap must go on
    // supporting work in place.
    MotionBlurBitmap(work, work, length, FAzimuth);
    BlendBitmapAt(work, Bitmap, box.Left, box.Top, 255);
}

void TdtpMotionBlurEffect::SetBlur(int32_t Value)
{
    // Just the upper end is limited: -3 is stored as -3, and Apply then skips the effect.
    ChangeProperty(FBlur, std::min(Value, MaxBlur), "Blur", pcInvalidate | pcUndo | pcNotify);
}

void TdtpMotionBlurEffect::SetAzimuth(int32_t Value)
{
    // Stored without bounds, so an angle outside -90 to 90 is kept and saved, though nothing is
    // drawn for it.
    ChangeProperty(FAzimuth, Value, "Azimuth", pcInvalidate | pcUndo | pcNotify);
}

void TdtpMotionBlurEffect::SetAzimuthK(int32_t Value)
{
    ChangeProperty(FAzimuthK, Value, "AzimuthK", pcInvalidate | pcUndo | pcNotify);
}

void TdtpMotionBlurEffect::SetPropertyByName(const QString& Name, const QString& Value)
{
    if (Name == QLatin1String("Azimuth"))
        SetAzimuth(TextToIntStrict(Value));
    else if (Name == QLatin1String("AzimuthK"))
        SetAzimuthK(TextToIntStrict(Value));
    else if (Name == QLatin1String("Blur"))
        SetBlur(TextToIntStrict(Value));
    else
        TdtpEffect::SetPropertyByName(Name, Value);
}

void TdtpMotionBlurEffect::LoadFromXml(const TXmlNode* ANode)
{
    TdtpEffect::LoadFromXml(ANode);
    if (!ANode) return;
    // Follows SetBlur: large values are cut to MaxBlur and negative ones are kept, so a file loads
    // to the same state the setter would give.
    FBlur = std::min(ANode->ReadInteger("Blur", 0), MaxBlur);
    FAzimuth = ANode->ReadInteger("Azimuth", 0);
    FAzimuthK = ANode->ReadInteger("AzimuthK", 0);
}

void TdtpMotionBlurEffect::SaveToXml(TXmlNode* ANode) const
{
    TdtpEffect::SaveToXml(ANode);
    if (!ANode) return;
    ANode->WriteInteger("Blur", FBlur);
    ANode->WriteInteger("Azimuth", FAzimuth);
    ANode->WriteInteger("AzimuthK", FAzimuthK);
}

} // namespace plakora

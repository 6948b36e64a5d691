/*
 * Makes pixels close to a chosen colour fully transparent. Apply passes the stored colour and
 * tolerance to KeyOut, which turns them into one range per channel and then tests the bitmap in
 * place, row by row. The setters go through ChangeProperty, SetPropertyByName reaches them from
 * text, and the XML methods read and write the two fields directly.
 */
#include "engine/effects/dtpTransparentEffect.h"

#include "XmlDocument.h"
#include "engine/edit/dtpUndoText.h"
#include "engine/render/dtpBitmapEffects.h"
#include "engine/render/dtpGraphics.h"

#include <algorithm>

namespace plakora {

DTP_IMPLEMENT_EFFECT_CLASS(TdtpTransparentEffect, TdtpEffect)

TdtpTransparentEffect::TdtpTransparentEffect() = default;

namespace {

// The inclusive range lo..hi of one channel, as lo and the width hi - lo, so that a value v is
// inside when (v - lo), taken unsigned, is at most the width.
struct TChannelRange
{
    uint32_t Lo = 0;
    uint32_t Span = 0;
};

TChannelRange RangeAround(int32_t v, int32_t tolerance)
{
    // The sums are made in 64 bits, so a tolerance near the int32_t limit cannot overflow. With v
    // = 30 and tolerance 50 the range is 0..80: Lo 0, Span 80.
    const int64_t lo = std::max<int64_t>(0, int64_t(v) - tolerance);
    const int64_t hi = std::min<int64_t>(255, int64_t(v) + tolerance);
    return {uint32_t(lo), uint32_t(hi - lo)};
}

} // namespace

void TdtpTransparentEffect::KeyOut(TBitmap32& Bitmap, TColor Color, int32_t Tolerance,
                                   int32_t Workers)
{
    const int32_t w = Bitmap.Width(), h = Bitmap.Height();
    // A negative tolerance gives ranges with lo above hi: nothing matches.
    if (w == 0 || h == 0 || Tolerance < 0) return;
    const TColor rgb = ColorToRGB(Color);
    // TColor keeps red in its lowest byte, while the bitmap's pixels below hold red in bits 16 to
    // 23, so the shifts differ.
    const TChannelRange r = RangeAround(rgb & 0xFF, Tolerance);
    const TChannelRange g = RangeAround((rgb >> 8) & 0xFF, Tolerance);
    const TChannelRange b = RangeAround((rgb >> 16) & 0xFF, Tolerance);
    RunEffectRows(TRect{0, 0, w, h}, Workers, [&](int32_t y) {
        TColor32* p = Bitmap.ScanLine(y);
        for (int32_t x = 0; x < w; ++x) {
            const TColor32 c = p[x];
            // A channel below Lo wraps to a huge unsigned number and fails the one comparison: 10
            // - 50 gives 4294967256. Pixels with alpha 0 are left as they are.
            if ((c >> 24) != 0 && ((c >> 16) & 0xFF) - r.Lo <= r.Span &&
                ((c >> 8) & 0xFF) - g.Lo <= g.Span && (c & 0xFF) - b.Lo <= b.Span)
                p[x] = 0x00FFFFFFu;
        }
    });
}

void TdtpTransparentEffect::Apply(TBitmap32& Bitmap, const TDeviceContext&)
{
    KeyOut(Bitmap, FTransColor, FTolerance);
}

void TdtpTransparentEffect::SetTolerance(int32_t Value)
{
    ChangeProperty(FTolerance, Value, "Tolerance", pcInvalidate | pcUndo | pcNotify);
}

void TdtpTransparentEffect::SetTransColor(TColor Value)
{
    ChangeProperty(FTransColor, Value, "TransColor", pcUndo | pcNotify);
}

void TdtpTransparentEffect::SetPropertyByName(const QString& Name, const QString& Value)
{
    if (Name == QLatin1String("Tolerance"))
        SetTolerance(TextToIntStrict(Value));
    else if (Name == QLatin1String("TransColor"))
        SetTransColor(TextToIntStrict(Value));
    else
        TdtpEffect::SetPropertyByName(Name, Value);
}

void TdtpTransparentEffect::LoadFromXml(const TXmlNode* ANode)
{
    TdtpEffect::LoadFromXml(ANode);
    if (!ANode) return;
    // A missing element reads as 0, not as the 50 a new effect starts with.
    FTolerance = ANode->ReadInteger("Tolerance", 0);
    FTransColor = TColor(ANode->ReadColor("TransColor", 0));
}

void TdtpTransparentEffect::SaveToXml(TXmlNode* ANode) const
{
    TdtpEffect::SaveToXml(ANode);
    if (!ANode) return;
    ANode->WriteInteger("Tolerance", FTolerance);
    ANode->WriteColor("TransColor", uint32_t(FTransColor));
}

} // namespace plakora

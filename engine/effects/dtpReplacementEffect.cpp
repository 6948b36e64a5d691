#include "engine/effects/dtpReplacementEffect.h"

#include "XmlDocument.h"
#include "engine/edit/dtpUndoText.h"

namespace plakora {

DTP_IMPLEMENT_EFFECT_CLASS(TdtpReplacementEffect, TdtpEffect)

TdtpReplacementEffect::TdtpReplacementEffect() = default;

void TdtpReplacementEffect::SetReplace(TdtpReplaceType Value)
{
    ChangeProperty(FReplace, Value, "Replace", pcUndo | pcNotify);
}

void TdtpReplacementEffect::SetPropertyByName(const QString& Name, const QString& Value)
{
    if (Name == QLatin1String("Replace")) {
        // The recorded mode as the file keeps it: outside the byte range, one that paints nothing.
        const int32_t v = TextToIntStrict(Value);
        SetReplace(TdtpReplaceType(v >= 0 && v <= 255 ? v : 255));
    } else {
        TdtpEffect::SetPropertyByName(Name, Value);
    }
}

const TBitmap32* TdtpReplacementEffect::SourceBitmap(const TBitmap32& Bitmap) const
{
    const TBitmap32* src = SourceImage(Bitmap);
    if (!src || src->Width() != Bitmap.Width() || src->Height() != Bitmap.Height()) return nullptr;
    return src;
}

void TdtpReplacementEffect::LoadFromXml(const TXmlNode* ANode)
{
    TdtpEffect::LoadFromXml(ANode);
    if (!ANode) return;
    // A number outside the byte range is kept as a mode that changes nothing.
    const int32_t v = ANode->ReadInteger("Replace", 0);
    FReplace = TdtpReplaceType(v >= 0 && v <= 255 ? v : 255);
}

void TdtpReplacementEffect::SaveToXml(TXmlNode* ANode) const
{
    TdtpEffect::SaveToXml(ANode);
    if (!ANode) return;
    ANode->WriteInteger("Replace", FReplace);
}

} // namespace plakora

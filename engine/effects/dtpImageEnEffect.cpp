/*
 * Keeps a list of image operations as one string and hands it to RunImageOpList at each Apply,
 * writing through a sink on the bitmap.
 */
#include "engine/effects/dtpImageEnEffect.h"

#include "XmlDocument.h"
#include "engine/effects/dtpImageOpList.h"

namespace plakora {

DTP_IMPLEMENT_EFFECT_CLASS(TdtpImageEnEffect, TdtpEffect)

TdtpImageEnEffect::TdtpImageEnEffect() = default;

void TdtpImageEnEffect::Apply(TBitmap32& Bitmap, const TDeviceContext&)
{
    // The operations change red, green and blue in place and keep every alpha value.
    TImageOpBitmapSink sink(Bitmap);
    RunImageOpList(FImageEnEffect, sink);
}

void TdtpImageEnEffect::SetImageEnEffect(const QString& Value)
{
    // pcUndo makes the edit undoable, and SetPropertyByName gets the same by calling this setter.
    // LoadFromXml assigns the field directly and bypasses it.
    ChangeProperty(FImageEnEffect, Value, "ImageEnEffect", pcUndo | pcNotify);
}

void TdtpImageEnEffect::SetPropertyByName(const QString& Name, const QString& Value)
{
    // Other names go on to the base class.
    if (Name == QLatin1String("ImageEnEffect"))
        SetImageEnEffect(Value);
    else
        TdtpEffect::SetPropertyByName(Name, Value);
}

void TdtpImageEnEffect::LoadFromXml(const TXmlNode* ANode)
{
    TdtpEffect::LoadFromXml(ANode);
    if (!ANode) return;
    FImageEnEffect = ANode->ReadString("ImageEnEffect");
}

void TdtpImageEnEffect::SaveToXml(TXmlNode* ANode) const
{
    TdtpEffect::SaveToXml(ANode);
    if (!ANode) return;
    ANode->WriteString("ImageEnEffect", FImageEnEffect);
}

} // namespace plakora

// The image operation list effect: replays a logged list of image operations (the image
// panel's adjustments) on the shape's rendering each time it is rendered. The list's format and
// its replay are in dtpImageOpList.h; this unit holds the property, its undo and its XML.
#pragma once

#include "engine/effects/dtpEffect.h"

namespace plakora {

class TdtpImageEnEffect : public TdtpEffect
{
    DTP_EFFECT_CLASS(TdtpImageEnEffect)

public:
    TdtpImageEnEffect();

    void Apply(TBitmap32& Bitmap, const TDeviceContext& Ctx) override;
    void SetPropertyByName(const QString& Name, const QString& Value) override;
    void LoadFromXml(const TXmlNode* ANode) override;
    void SaveToXml(TXmlNode* ANode) const override;

    // The operation list; a new effect holds "brak", a one-line list that runs nothing.
    const QString& ImageEnEffect() const { return FImageEnEffect; }
    void SetImageEnEffect(const QString& Value);

private:
    QString FImageEnEffect = QStringLiteral("brak");
};

} // namespace plakora

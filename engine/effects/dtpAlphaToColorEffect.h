// Alpha to colour: every pixel of the rendering recoloured between two colours by its own
// alpha (opaque pixels take the foreground colour, clear ones the background). An internal
// effect: its colours are not stored in XML, so an assignment does not copy them either.
#pragma once

#include "engine/effects/dtpEffect.h"

#include "Color32.h"

namespace plakora {

class TdtpAlphaToColorEffect : public TdtpEffect
{
    DTP_EFFECT_CLASS(TdtpAlphaToColorEffect)

public:
    TdtpAlphaToColorEffect();

    void Apply(TBitmap32& Bitmap, const TDeviceContext& Ctx) override;

    TColor32 FgColor() const { return FFgColor; }
    void SetFgColor(TColor32 Value) { FFgColor = Value; }
    TColor32 BgColor() const { return FBgColor; }
    void SetBgColor(TColor32 Value) { FBgColor = Value; }

private:
    TColor32 FFgColor = 0xFF000000u;
    TColor32 FBgColor = 0xFFFFFFFFu;
};

} // namespace plakora

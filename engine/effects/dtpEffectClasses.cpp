// The effect classes the engine registers at start. The order is the order of the effect
// lists (GetEffectClassList), so a new class goes into its place here rather than at the end.
#include "engine/effects/dtpEffect.h"

#include "engine/effects/dtpAlphaToColorEffect.h"
#include "engine/effects/dtpBlurEffects.h"
#include "engine/effects/dtpCMYKEffect.h"
#include "engine/effects/dtpColorEffects.h"
#include "engine/effects/dtpFrameEffect.h"
#include "engine/effects/dtpGradientEffect.h"
#include "engine/effects/dtpImageEnEffect.h"
#include "engine/effects/dtpMaskEffect.h"
#include "engine/effects/dtpReflectionEffect.h"
#include "engine/effects/dtpShadowEffect.h"
#include "engine/effects/dtpTextureEffect.h"
#include "engine/effects/dtpTransparentEffect.h"

namespace plakora {

void RegisterEngineEffectClasses()
{
    // Published classes are offered in the effect lists; the others are added by the panels.
    RegisterEffectClass(TdtpMaskEffect::StaticClass(), false);
    RegisterEffectClass(TdtpImageEnEffect::StaticClass(), false);
    RegisterEffectClass(TdtpTransparentEffect::StaticClass(), false);
    RegisterEffectClass(TdtpBrightContrEffect::StaticClass(), true);
    RegisterEffectClass(TdtpHSLAdjustEffect::StaticClass(), true);
    RegisterEffectClass(TdtpSepiaEffect::StaticClass(), true);
    RegisterEffectClass(TdtpCMYKEffect::StaticClass(), false);
    RegisterEffectClass(TdtpShadowEffect::StaticClass(), true);
    RegisterEffectClass(TdtpFrameEffect::StaticClass(), true);
    RegisterEffectClass(TdtpGradientEffect::StaticClass(), true);
    RegisterEffectClass(TdtpAlphaToColorEffect::StaticClass(), false);
    RegisterEffectClass(TdtpTextureEffect::StaticClass(), true);
    RegisterEffectClass(TdtpReflectionEffect::StaticClass(), true);
    RegisterEffectClass(TdtpBlurEffect::StaticClass(), true);
    RegisterEffectClass(TdtpWhiteBalanceEffect::StaticClass(), true);
    RegisterEffectClass(TdtpNoiseEffect::StaticClass(), true);
    RegisterEffectClass(TdtpBevelEffect::StaticClass(), true);
    RegisterEffectClass(TdtpMotionBlurEffect::StaticClass(), true);
    RegisterEffectClass(TdtpSharpenEffect::StaticClass(), true);
    // The base class last: it stands for effects of classes nobody registered.
    RegisterEffectClass(TdtpEffect::StaticClass(), false);
    // The masks that mask effects read from their XML.
    RegisterEngineMaskClasses();
}

} // namespace plakora

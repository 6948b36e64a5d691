/*
 * Starts and stops the engine: the resource thread can be started again after a stop, while shape
 * classes, raster formats and resource classes are registered on the first start only.
 */
#include "dtpEngine.h"

#include "dtpEffectShape.h"
#include "dtpPage.h"
#include "dtpRasterFormats.h"
#include "dtpResource.h"
#include "dtpResourceThread.h"
#include "dtpShape.h"

namespace plakora {

void RegisterEngineShapeClasses()
{
    RegisterShapeClass(TdtpShape::StaticClass());
    RegisterShapeClass(TdtpPage::StaticClass());
    RegisterEffectShapeClasses();
}

void InitializeEngine()
{
    static bool initialized = false;
    // Does nothing while the thread runs; starts it again after FinalizeEngine.
    StartResourceThread();
    // A restart ends here, so no class is registered twice.
    if (initialized)
        return;
    initialized = true;
    RegisterEngineShapeClasses();
    RegisterRasterFormats();
    RegisterEngineResourceClasses();
}

void FinalizeEngine()
{
    StopResourceThread();
}

} // namespace plakora

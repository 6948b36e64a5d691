#include "dtpEngine.h"

#include "dtpPage.h"
#include "dtpShape.h"

namespace plakora {

void RegisterEngineShapeClasses()
{
    RegisterShapeClass(TdtpShape::StaticClass());
    RegisterShapeClass(TdtpPage::StaticClass());
}

void InitializeEngine()
{
    static bool initialized = false;
    if (initialized)
        return;
    initialized = true;
    RegisterEngineShapeClasses();
}

void FinalizeEngine() {}

} // namespace plakora

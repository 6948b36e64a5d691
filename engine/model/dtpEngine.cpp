#include "engine/model/dtpEngine.h"

#include "engine/effects/dtpEffectShape.h"
#include "engine/model/dtpPage.h"
#include "engine/model/dtpShape.h"
#include "engine/resources/dtpResource.h"
#include "engine/resources/dtpResourceThread.h"
#include "engine/storage/dtpRasterFormats.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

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
    if (initialized)
        return;
    initialized = true;
#if defined(__GLIBC__)
    // Shape caches are short-lived bitmaps of a few hundred kilobytes. Served from fresh
    // mappings, every 4 KB of them costs a page fault each time a cache is rebuilt; from the
    // heap they reuse freed memory. Bitmaps of page size and more still get their own mapping.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 128 << 20);
#endif
    RegisterEngineShapeClasses();
    RegisterRasterFormats();
    RegisterEngineResourceClasses();
}

void FinalizeEngine()
{
    StopResourceThread();
}

} // namespace plakora

#include "engine/text/dtpTextKinds.h"

#include "engine/text/dtpTextShape.h"
#include "platform/fonts/FontLibrary.h"

namespace plakora {

void RegisterTextShapeClasses()
{
    InitializeFonts();
    RegisterShapeClass(TdtpTextShape::StaticClass());
    RegisterShapeClass(TdtpMemoShape::StaticClass());
}

} // namespace plakora

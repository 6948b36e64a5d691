/*
 * Readies the fonts first, then the font manager factory, and last hands the static class objects
 * of the seven text kinds to the shape registry, so fonts are set up before a text class is
 * registered.
 */
#include "engine/text/dtpTextKinds.h"

#include "engine/text/dtpFontManager.h"
#include "engine/text/dtpProjectiveText.h"
#include "engine/text/dtpTextShape.h"
#include "platform/fonts/FontLibrary.h"

namespace plakora {

void RegisterTextShapeClasses()
{
    InitializeFonts();
    InstallFontManagerFactory();
    RegisterShapeClass(TdtpTextShape::StaticClass());
    RegisterShapeClass(TdtpPolygonText::StaticClass());
    RegisterShapeClass(TdtpCurvedText::StaticClass());
    RegisterShapeClass(TdtpWavyText::StaticClass());
    RegisterShapeClass(TdtpMemoShape::StaticClass());
    RegisterShapeClass(TdtpPolygonMemo::StaticClass());
    RegisterShapeClass(TdtpProjectiveText::StaticClass());
}

} // namespace plakora

/*
 * Hands the library's concrete shape classes to the class register in one fixed sequence: the
 * polygon family, then the line, freehand and metafile classes, then the bitmap classes and the
 * crop bitmap.
 */
#include "engine/shapes/dtpShapeKinds.h"

#include "engine/shapes/dtpBitmapShape.h"
#include "engine/shapes/dtpCropBitmap.h"
#include "engine/shapes/dtpExposedMetafile.h"
#include "engine/shapes/dtpFreehandShape.h"
#include "engine/shapes/dtpLineShape.h"
#include "engine/shapes/dtpPolygonShape.h"

namespace plakora {

void RegisterShapeKindClasses()
{
    RegisterPolygonShapeClasses();
    RegisterShapeClass(TdtpLineShape::StaticClass());
    RegisterShapeClass(TdtpFreehandShape::StaticClass());
    RegisterShapeClass(TdtpExposedMetafile::StaticClass());
    RegisterBitmapShapeClasses();
    RegisterCropBitmapClass();
}

} // namespace plakora

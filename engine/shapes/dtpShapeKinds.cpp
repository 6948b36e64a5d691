#include "engine/shapes/dtpShapeKinds.h"

#include "engine/shapes/dtpPolygonShape.h"

namespace plakora {

void RegisterShapeKindClasses()
{
    RegisterPolygonShapeClasses();
}

} // namespace plakora

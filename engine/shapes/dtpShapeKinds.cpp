#include "dtpShapeKinds.h"

#include "dtpPolygonShape.h"

namespace plakora {

void RegisterShapeKindClasses()
{
    RegisterPolygonShapeClasses();
}

} // namespace plakora

// Start-up registration of the concrete shape classes of this library. The program and the
// tests call it once after InitializeEngine().
#pragma once

namespace plakora {

// Registers every shape class of the library (the polygon family first).
void RegisterShapeKindClasses();

} // namespace plakora

// Start-up and shutdown of the engine: what the program does once before any document
// exists (registering the shape classes and, as they join, effect, mask and resource classes,
// raster formats and the background resource thread) and once at the end.
#pragma once

namespace plakora {

// Safe to call more than once.
void InitializeEngine();
void FinalizeEngine();

} // namespace plakora

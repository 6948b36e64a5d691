// The frames of the "Effects" tab as the main window provides them: the effect editor and the
// mirrored/flipped frame, registered as frame classes, with the main window's services for the
// editor (translated texts, its message box, the texture folder, the image open dialog).
#pragma once

namespace plakora {

// Registers "TfrEffectBase" and "TfrEffect" (safe to call more than once).
void RegisterEffectFrames();

} // namespace plakora

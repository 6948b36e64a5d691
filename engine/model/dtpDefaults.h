// Defaults shared by the engine's units.
#pragma once

#include <cstdint>

namespace plakora {

// Where a shape's binary resources are stored.
enum TdtpResourceStorage : uint8_t
{
    rsNone = 0,
    rsExternal = 1,
    rsArchive = 2,
    rsEmbedded = 3
};

// 300 dots per inch as pixels per millimetre: the default screen and render resolution.
inline constexpr float DefaultDpm = 11.811024f;

} // namespace plakora

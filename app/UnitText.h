// Lengths shown in the display unit: the shortest decimal text of up to 15 significant
// digits. Their rounding is RoundShown (platform/core/Rounding.h).
#pragma once

#include "platform/core/Rounding.h"

#include <QString>

namespace plakora {

// "94", "94.5", "0.1181"; always with "." whatever the locale.
QString ShortestText(double Value);

} // namespace plakora

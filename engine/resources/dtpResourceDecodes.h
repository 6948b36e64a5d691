// How many times any resource has made its object from its bytes: every decode is counted,
// one that failed too. For observing what an operation costs (opening a card decodes each
// picture once).
#pragma once

#include <cstdint>

namespace plakora {

uint64_t ResourceDecodeCount();
// Counts one decode made apart from the resource's object (a part of a picture).
void CountResourceDecode();

} // namespace plakora

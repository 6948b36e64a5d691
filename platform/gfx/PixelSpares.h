// The spare pixel blocks of the large-block allocator: a freed block of print size is kept
// and handed to the next block of about its size (see PixelMemory.cpp).
#pragma once

#include <cstddef>

namespace plakora::pixel_memory {

// Frees the spare blocks now (their memory goes back to the system).
void ReleaseSpares();
// The bytes the spares hold.
size_t SpareBytes();

} // namespace plakora::pixel_memory

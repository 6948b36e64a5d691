// Large pixel blocks: 2 MiB aligned through the C allocator (so heap checks still see them),
// their whole 2 MiB pages offered to the kernel for huge pages.
#include "PixelMemory.h"

#include <cstdlib>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace plakora::pixel_memory {

namespace {
constexpr size_t kHugePage = size_t(2) << 20;
}

void* AllocateLarge(size_t bytes)
{
    void* p = nullptr;
    if (posix_memalign(&p, kHugePage, bytes) != 0 || !p) throw std::bad_alloc();
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    // Only advice: without huge pages the block works the same.
    madvise(p, bytes, MADV_HUGEPAGE);
#endif
    return p;
}

void FreeLarge(void* p)
{
    std::free(p);
}

} // namespace plakora::pixel_memory

/*
 * Counts heap bytes through the allocator hooks of AddressSanitizer: one hook adds, the other
 * subtracts, on atomic counters that the whole process shares. A measurement notes the held count
 * as its base, restarts the peak there and reports differences from it. The peak is shared, so a
 * new measurement also restarts it for one still alive.
 */
#include "HeapPeak.h"

#include <algorithm>
#include <atomic>
#include <mutex>

#if defined(__SANITIZE_ADDRESS__)
#define PLAKORA_HEAP_HOOKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PLAKORA_HEAP_HOOKS 1
#endif
#endif

#ifdef PLAKORA_HEAP_HOOKS
#include <cstddef>
// The allocator interface of the sanitizer runtime (not every compiler ships its header).
extern "C" {
int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                              void (*free_hook)(const volatile void*));
size_t __sanitizer_get_allocated_size(const volatile void* p);
}
#endif

namespace plakora::testutil {

namespace {

std::atomic<int64_t> gHeld{0}; // bytes allocated minus freed since the hooks went in
std::atomic<int64_t> gPeak{0};

#ifdef PLAKORA_HEAP_HOOKS
void MallocHook(const volatile void*, size_t size)
{
    const int64_t now = gHeld.fetch_add(int64_t(size), std::memory_order_relaxed) + int64_t(size);
    int64_t peak = gPeak.load(std::memory_order_relaxed);
    // A failed exchange reloads peak, so the loop ends as soon as another thread has stored a
    // higher one.
    while (now > peak && !gPeak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
    }
}

void FreeHook(const volatile void* p)
{
    if (!p) return;
    gHeld.fetch_sub(int64_t(__sanitizer_get_allocated_size(p)), std::memory_order_relaxed);
}
#endif

void InstallHooks()
{
#ifdef PLAKORA_HEAP_HOOKS
    static std::once_flag once;
    // Once per process: a second pair of hooks would count every byte twice.
    std::call_once(once, [] { __sanitizer_install_malloc_and_free_hooks(MallocHook, FreeHook); });
#endif
}

} // namespace

bool THeapPeak::Available()
{
#ifdef PLAKORA_HEAP_HOOKS
    return true;
#else
    return false;
#endif
}

THeapPeak::THeapPeak()
{
    InstallHooks();
    FBase = gHeld.load();
    gPeak.store(FBase);
}

THeapPeak::~THeapPeak() = default;

int64_t THeapPeak::PeakBytes() const
{
    // A later measurement with a lower base can leave the peak below this one's, hence the floor
    // of zero.
    return std::max<int64_t>(0, gPeak.load() - FBase);
}

int64_t THeapPeak::HeldBytes() const
{
    return gHeld.load() - FBase;
}

} // namespace plakora::testutil

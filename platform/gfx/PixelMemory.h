// The allocator of bitmap pixels: large blocks come aligned to 2 MiB and marked for huge
// pages, so a fresh bitmap of print size faults in one page per 2 MiB instead of one per
// 4 KiB; elements are left uninitialised when the vector grows (callers fill or overwrite).
#pragma once

#include <cstddef>
#include <new>

namespace plakora {

namespace pixel_memory {
// Blocks of at least this many bytes take the huge-page path.
constexpr size_t kLargeBlock = size_t(4) << 20;
void* AllocateLarge(size_t bytes);
void FreeLarge(void* p);
} // namespace pixel_memory

template <class T> struct TPixelAllocator
{
    using value_type = T;

    TPixelAllocator() = default;
    template <class U> TPixelAllocator(const TPixelAllocator<U>&) noexcept {}

    T* allocate(size_t n)
    {
        if (n > size_t(-1) / sizeof(T)) throw std::bad_array_new_length();
        const size_t bytes = n * sizeof(T);
        if (bytes >= pixel_memory::kLargeBlock)
            return static_cast<T*>(pixel_memory::AllocateLarge(bytes));
        return static_cast<T*>(::operator new(bytes));
    }
    void deallocate(T* p, size_t n) noexcept
    {
        if (n * sizeof(T) >= pixel_memory::kLargeBlock)
            pixel_memory::FreeLarge(p);
        else
            ::operator delete(p);
    }
    // Growing without a value leaves the new pixels as they come.
    template <class U> void construct(U* p) noexcept { ::new (static_cast<void*>(p)) U; }
    template <class U, class... A> void construct(U* p, A&&... args)
    {
        ::new (static_cast<void*>(p)) U(static_cast<A&&>(args)...);
    }

    friend bool operator==(const TPixelAllocator&, const TPixelAllocator&) { return true; }
};

} // namespace plakora

// Large pixel blocks: 2 MiB aligned through the C allocator (so heap checks still see them),
// their whole 2 MiB pages offered to the kernel for huge pages. A freed block is kept as a spare and handed to the next request of about its size, so that
// a bitmap made again and again (a photo decoded after the last one was dropped, the bands of
// a print) writes into pages already faulted in instead of a fresh block every time. A
// request no spare fits frees the spares first: the memory held never exceeds what was in
// use before.
#include "PixelMemory.h"
#include "PixelSpares.h"

#include <malloc.h>

#include <cstdlib>
#include <mutex>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace plakora::pixel_memory {

namespace {

constexpr size_t kAlignment = size_t(2) << 20;
// At most this many spares, each of at most kMaxSpareBytes.
constexpr int kSpareSlots = 2;
constexpr size_t kMaxSpareBytes = size_t(256) << 20;

struct TSpare
{
    void* P = nullptr;
    size_t Bytes = 0;
};

struct TSpares
{
    std::mutex Lock;
    TSpare Slot[kSpareSlots];
};

TSpares& Spares()
{
    static TSpares* spares = new TSpares; // never destroyed: blocks may be freed at exit
    return *spares;
}

// A spare serves a request of at least three quarters of its size.
bool Fits(const TSpare& s, size_t bytes)
{
    return s.P && s.Bytes >= bytes && bytes >= s.Bytes - s.Bytes / 4;
}

} // namespace

void* AllocateLarge(size_t bytes)
{
    TSpare drop[kSpareSlots];
    {
        TSpares& spares = Spares();
        std::lock_guard<std::mutex> lock(spares.Lock);
        int best = -1;
        for (int i = 0; i < kSpareSlots; ++i)
            if (Fits(spares.Slot[i], bytes) &&
                (best < 0 || spares.Slot[i].Bytes < spares.Slot[best].Bytes))
                best = i;
        if (best >= 0) {
            void* p = spares.Slot[best].P;
            spares.Slot[best] = TSpare{};
            return p;
        }
        for (int i = 0; i < kSpareSlots; ++i) {
            drop[i] = spares.Slot[i];
            spares.Slot[i] = TSpare{};
        }
    }
    for (const TSpare& s : drop)
        std::free(s.P);
    void* p = nullptr;
    if (posix_memalign(&p, kAlignment, bytes) != 0 || !p) throw std::bad_alloc();
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    // Only advice: without huge pages the block works the same.
    madvise(p, bytes, MADV_HUGEPAGE);
#endif
    return p;
}

void FreeLarge(void* p)
{
    if (!p) return;
    // What the block can hold: at least what it was asked for.
    const size_t bytes = malloc_usable_size(p);
    if (bytes > kMaxSpareBytes) {
        std::free(p);
        return;
    }
    void* old = nullptr;
    {
        TSpares& spares = Spares();
        std::lock_guard<std::mutex> lock(spares.Lock);
        // An empty slot, else the oldest spare (slot 0) goes.
        int slot = -1;
        for (int i = 0; i < kSpareSlots && slot < 0; ++i)
            if (!spares.Slot[i].P) slot = i;
        if (slot < 0) {
            old = spares.Slot[0].P;
            for (int i = 0; i + 1 < kSpareSlots; ++i)
                spares.Slot[i] = spares.Slot[i + 1];
            slot = kSpareSlots - 1;
        }
        spares.Slot[slot] = TSpare{p, bytes};
    }
    std::free(old);
}

void ReleaseSpares()
{
    TSpare drop[kSpareSlots];
    {
        TSpares& spares = Spares();
        std::lock_guard<std::mutex> lock(spares.Lock);
        for (int i = 0; i < kSpareSlots; ++i) {
            drop[i] = spares.Slot[i];
            spares.Slot[i] = TSpare{};
        }
    }
    for (const TSpare& s : drop)
        std::free(s.P);
}

size_t SpareBytes()
{
    TSpares& spares = Spares();
    std::lock_guard<std::mutex> lock(spares.Lock);
    size_t n = 0;
    for (const TSpare& s : spares.Slot)
        n += s.P ? s.Bytes : 0;
    return n;
}

} // namespace plakora::pixel_memory

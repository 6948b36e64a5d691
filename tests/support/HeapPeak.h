// The highest amount of heap a piece of work takes, for tests that bound the memory of an
// operation (a bound, not a timing). Exact under AddressSanitizer, whose allocator hooks see
// every allocation, those of the C libraries too; without it nothing is measured (Available()).
#pragma once

#include <cstdint>

namespace plakora::testutil {

class THeapPeak
{
public:
    // Starts measuring: the heap held now is the base.
    THeapPeak();
    ~THeapPeak();
    THeapPeak(const THeapPeak&) = delete;
    THeapPeak& operator=(const THeapPeak&) = delete;

    static bool Available();
    // The most bytes held above the base since the start (all threads).
    int64_t PeakBytes() const;
    // The bytes held now above the base (less than zero when more was freed than allocated).
    int64_t HeldBytes() const;

private:
    int64_t FBase = 0;
};

} // namespace plakora::testutil

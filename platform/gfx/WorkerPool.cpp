#include "WorkerPool.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace plakora {

int32_t ProcessorCount()
{
    const unsigned n = std::thread::hardware_concurrency();
    if (n == 0) return 1;
    return static_cast<int32_t>(std::min(n, 1024u));
}

namespace {
// Set while the current thread runs a row body, so that nested jobs run inline.
thread_local bool tInsideBody = false;

// Painting hands the pool one short job after another (a shape at a time), with some serial
// work in between. Waking a sleeping thread costs tens of microseconds, more than many of
// these jobs, so a thread waits for the next job by spinning before it sleeps: briefly at
// full speed, then for up to a millisecond yielding the processor to any thread that wants it.
template <class TReady> bool SpinFor(TReady ready)
{
    const auto start = std::chrono::steady_clock::now();
    const auto eager = start + std::chrono::microseconds(50);
    const auto until = start + std::chrono::microseconds(1000);
    for (;;) {
        for (int i = 0; i < 64; ++i) {
            if (ready()) return true;
#if defined(__SSE2__)
            __builtin_ia32_pause();
#endif
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= until) return ready();
        if (now >= eager) std::this_thread::yield();
    }
}
} // namespace

struct TWorkerPool::TImpl
{
    std::vector<std::thread> Threads;
    std::mutex RunLock; // one job at a time
    std::mutex Mutex;
    std::condition_variable Wake;
    std::condition_variable Done;
    std::atomic<uint64_t> Generation{0};
    std::atomic<bool> Stop{false};
    std::atomic<int32_t> Limit{0};

    // The current job.
    const TRowBody* Body = nullptr;
    std::atomic<int32_t> Counter{0};
    int32_t Bottom = 0;
    int32_t Participants = 0;        // background workers taking part
    std::atomic<int32_t> Pending{0}; // background workers still running
    std::exception_ptr Error;

    void RunRows(int32_t worker)
    {
        tInsideBody = true;
        try {
            for (;;) {
                // The shared row counter: the incremented value is this worker's row.
                const int32_t row = Counter.fetch_add(1, std::memory_order_relaxed) + 1;
                if (row >= Bottom) break;
                (*Body)(row, worker);
            }
        } catch (...) {
            std::lock_guard<std::mutex> g(Mutex);
            if (!Error) Error = std::current_exception();
            // Let the other workers stop soon.
            Counter.store(Bottom, std::memory_order_relaxed);
        }
        tInsideBody = false;
    }

    void ThreadMain(int32_t index)
    {
        uint64_t seen = 0;
        for (;;) {
            SpinFor([&] {
                return Stop.load(std::memory_order_relaxed) ||
                       Generation.load(std::memory_order_acquire) != seen;
            });
            {
                std::unique_lock<std::mutex> lk(Mutex);
                Wake.wait(lk, [&] { return Stop || Generation != seen; });
                if (Stop) return;
                seen = Generation;
                if (index > Participants) continue;
            }
            RunRows(index);
            if (Pending.fetch_sub(1, std::memory_order_acq_rel) == 1) {
                // The caller may be about to sleep: notify under the lock it checks under.
                std::lock_guard<std::mutex> g(Mutex);
                Done.notify_one();
            }
        }
    }
};

TWorkerPool::TWorkerPool(int32_t threadCount) : FImpl(std::make_unique<TImpl>())
{
    const int32_t n = std::max(threadCount, 1);
    for (int32_t i = 1; i < n; ++i)
        FImpl->Threads.emplace_back([this, i] { FImpl->ThreadMain(i); });
}

TWorkerPool::~TWorkerPool()
{
    {
        std::lock_guard<std::mutex> g(FImpl->Mutex);
        FImpl->Stop = true;
    }
    FImpl->Wake.notify_all();
    for (auto& t : FImpl->Threads)
        t.join();
}

TWorkerPool& TWorkerPool::Global()
{
    static TWorkerPool pool(ProcessorCount());
    return pool;
}

int32_t TWorkerPool::WorkerCount() const
{
    const int32_t all = static_cast<int32_t>(FImpl->Threads.size()) + 1;
    const int32_t limit = FImpl->Limit.load(std::memory_order_relaxed);
    return limit > 0 ? std::min(all, limit) : all;
}

void TWorkerPool::SetWorkerLimit(int32_t count)
{
    FImpl->Limit.store(std::max(count, 0), std::memory_order_relaxed);
}

void TWorkerPool::ForEachRow(int32_t top, int32_t bottom, const TRowBody& body, int32_t maxWorkers)
{
    if (bottom <= top) return;
    int32_t workers = WorkerCount();
    if (maxWorkers > 0) workers = std::min(workers, maxWorkers);
    workers = std::min(workers, bottom - top);
    if (workers <= 1 || tInsideBody) {
        for (int32_t row = top; row < bottom; ++row)
            body(row, 0);
        return;
    }
    std::lock_guard<std::mutex> run(FImpl->RunLock);
    {
        std::lock_guard<std::mutex> g(FImpl->Mutex);
        FImpl->Body = &body;
        FImpl->Counter.store(top - 1, std::memory_order_relaxed);
        FImpl->Bottom = bottom;
        FImpl->Participants = workers - 1;
        FImpl->Pending = workers - 1;
        FImpl->Error = nullptr;
        ++FImpl->Generation;
    }
    FImpl->Wake.notify_all();
    FImpl->RunRows(0);
    SpinFor([&] { return FImpl->Pending.load(std::memory_order_acquire) == 0; });
    std::exception_ptr error;
    {
        std::unique_lock<std::mutex> lk(FImpl->Mutex);
        FImpl->Done.wait(lk, [&] { return FImpl->Pending == 0; });
        FImpl->Body = nullptr;
        error = FImpl->Error;
        FImpl->Error = nullptr;
    }
    if (error) std::rethrow_exception(error);
}

} // namespace plakora

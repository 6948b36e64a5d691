#include "WorkerPool.h"

#include <algorithm>
#include <atomic>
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
} // namespace

// A job is open from its start until the caller has run out of rows. A background worker joins
// it only while it is open and rows are left; the caller then waits for the workers that
// joined, never for one that the system has not run yet (on a busy machine that wait would
// cost more than the rows). Every wait is a sleep on a condition variable, not a spin.
struct TWorkerPool::TImpl
{
    std::vector<std::thread> Threads;
    std::mutex RunLock; // one job at a time
    std::mutex Mutex;
    std::condition_variable Wake;
    std::condition_variable Done;
    uint64_t Generation = 0; // under Mutex
    bool Stop = false;       // under Mutex
    std::atomic<int32_t> Limit{0};

    // The current job; set under Mutex.
    const TRowBody* Body = nullptr;
    std::atomic<int32_t> Counter{0};
    int32_t Bottom = 0;
    bool Open = false;  // background workers may still join
    int32_t Slots = 0;  // background workers the job may use
    int32_t Joined = 0; // of them, the ones that joined
    std::atomic<int32_t> Running{0}; // joined workers still taking rows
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

    void ThreadMain()
    {
        uint64_t seen = 0;
        for (;;) {
            int32_t worker = 0;
            {
                std::unique_lock<std::mutex> lk(Mutex);
                Wake.wait(lk, [&] { return Stop || Generation != seen; });
                if (Stop) return;
                seen = Generation;
                if (!Open || Joined >= Slots ||
                    Counter.load(std::memory_order_relaxed) + 1 >= Bottom)
                    continue;
                worker = ++Joined;
                Running.fetch_add(1, std::memory_order_relaxed);
            }
            RunRows(worker);
            if (Running.fetch_sub(1, std::memory_order_acq_rel) == 1) {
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
        FImpl->Threads.emplace_back([this] { FImpl->ThreadMain(); });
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
    TImpl& m = *FImpl;
    {
        std::lock_guard<std::mutex> g(m.Mutex);
        m.Body = &body;
        m.Counter.store(top - 1, std::memory_order_relaxed);
        m.Bottom = bottom;
        m.Open = true;
        m.Slots = workers - 1;
        m.Joined = 0;
        m.Error = nullptr;
        ++m.Generation;
    }
    // As many wake-ups as the job has places; a thread still busy with the end of the last
    // job sees the new one when it comes back.
    for (int32_t k = 0; k < workers - 1; ++k)
        m.Wake.notify_one();
    m.RunRows(0);
    std::exception_ptr error;
    {
        std::unique_lock<std::mutex> lk(m.Mutex);
        m.Open = false;
        m.Done.wait(lk, [&] { return m.Running.load(std::memory_order_acquire) == 0; });
        m.Body = nullptr;
        error = m.Error;
        m.Error = nullptr;
    }
    if (error) std::rethrow_exception(error);
}

} // namespace plakora

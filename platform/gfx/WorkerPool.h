// A persistent pool of worker threads that share the rows of one job through one atomic row
// counter: each worker takes the next row until none is left, so every row is processed
// exactly once. The calling thread works as worker 0; ForEachRow returns only after every row
// is done. A call made from inside a row body (or while the pool is busy with a nested job of
// the same thread) runs on the calling thread alone.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace plakora {

// The processor count the system reports, 1 when it reports none.
int32_t ProcessorCount();

class TWorkerPool
{
public:
    // ThreadCount workers in all, the caller included (at least 1).
    explicit TWorkerPool(int32_t threadCount);
    ~TWorkerPool();
    TWorkerPool(const TWorkerPool&) = delete;
    TWorkerPool& operator=(const TWorkerPool&) = delete;

    // The pool of the program, sized by ProcessorCount(), created on first use.
    static TWorkerPool& Global();

    // The workers a job may use: every thread of the pool, or fewer while a limit is set.
    int32_t WorkerCount() const;
    // Limits every later job to at most Count workers (0: no limit), so that one-thread and
    // all-thread figures can be taken in one process. A job in progress keeps its workers.
    void SetWorkerLimit(int32_t count);

    using TRowBody = std::function<void(int32_t row, int32_t worker)>;
    // Calls Body(row, worker) for every row in [Top, Bottom) exactly once, over at most
    // MaxWorkers workers (0: all); Worker is 0 .. used workers - 1 and no two running calls
    // share one. The first exception of a body is rethrown after every worker stopped.
    void ForEachRow(int32_t top, int32_t bottom, const TRowBody& body, int32_t maxWorkers = 0);

private:
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
};

} // namespace plakora

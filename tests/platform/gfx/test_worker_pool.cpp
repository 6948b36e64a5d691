#include "platform/gfx/WorkerPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <stdexcept>
#include <vector>

using namespace plakora;

TEST(WorkerPool, EveryRowExactlyOnce)
{
    TWorkerPool pool(4);
    EXPECT_EQ(pool.WorkerCount(), 4);
    for (int32_t rows : {0, 1, 3, 4, 5, 1000}) {
        std::vector<std::atomic<int>> hits(static_cast<size_t>(rows) + 10);
        std::atomic<int> maxWorker{0};
        pool.ForEachRow(10, 10 + rows, [&](int32_t row, int32_t worker) {
            hits[static_cast<size_t>(row - 10)].fetch_add(1);
            int cur = maxWorker.load();
            while (worker > cur && !maxWorker.compare_exchange_weak(cur, worker)) {
            }
        });
        for (int32_t i = 0; i < rows; ++i)
            ASSERT_EQ(hits[static_cast<size_t>(i)].load(), 1) << rows << " rows, row " << i;
        EXPECT_LT(maxWorker.load(), 4);
        EXPECT_LT(maxWorker.load(), std::max(rows, 1));
    }
}

TEST(WorkerPool, ResultEqualsSingleThreaded)
{
    const int32_t w = 517, h = 389;
    auto fill = [&](TWorkerPool& pool, int32_t maxWorkers) {
        std::vector<double> out(static_cast<size_t>(w) * h);
        pool.ForEachRow(
            0, h,
            [&](int32_t y, int32_t) {
                for (int32_t x = 0; x < w; ++x)
                    out[static_cast<size_t>(y) * w + x] = std::sin(x * 0.01 + y) * y + x;
            },
            maxWorkers);
        return out;
    };
    TWorkerPool one(1), many(8);
    const auto a = fill(one, 0);
    EXPECT_EQ(a, fill(many, 0));
    EXPECT_EQ(a, fill(many, 3));
    EXPECT_EQ(a, fill(TWorkerPool::Global(), 0));
}

TEST(WorkerPool, ExceptionReachesCallerAndPoolStaysUsable)
{
    TWorkerPool pool(4);
    EXPECT_THROW(pool.ForEachRow(0, 100,
                                 [](int32_t row, int32_t) {
                                     if (row == 57) throw std::runtime_error("row failed");
                                 }),
                 std::runtime_error);
    std::atomic<int> n{0};
    pool.ForEachRow(0, 100, [&](int32_t, int32_t) { n.fetch_add(1); });
    EXPECT_EQ(n.load(), 100);
}

TEST(WorkerPool, NestedCallRunsInline)
{
    TWorkerPool pool(4);
    std::atomic<int> n{0};
    pool.ForEachRow(0, 8, [&](int32_t, int32_t) {
        pool.ForEachRow(0, 8, [&](int32_t, int32_t worker) {
            EXPECT_EQ(worker, 0);
            n.fetch_add(1);
        });
    });
    EXPECT_EQ(n.load(), 64);
}

TEST(WorkerPool, ProcessorCountIsPositive)
{
    EXPECT_GE(ProcessorCount(), 1);
    EXPECT_EQ(TWorkerPool::Global().WorkerCount(), ProcessorCount());
}

TEST(WorkerPool, WorkerLimitBoundsEveryLaterJob)
{
    TWorkerPool pool(6);
    for (int32_t limit : {1, 2, 4, 0, 9}) {
        pool.SetWorkerLimit(limit);
        const int32_t expected = limit == 0 ? 6 : std::min(limit, 6);
        EXPECT_EQ(pool.WorkerCount(), expected) << limit;
        std::vector<std::atomic<int>> used(6);
        std::vector<std::atomic<int>> hits(400);
        pool.ForEachRow(0, 400, [&](int32_t row, int32_t worker) {
            hits[size_t(row)].fetch_add(1);
            used[size_t(worker)].store(1);
            // Long enough rows that every allowed worker gets some.
            volatile double x = 0;
            for (int i = 0; i < 2000; ++i)
                x = x + std::sqrt(double(i + row));
        });
        for (const auto& h : hits)
            ASSERT_EQ(h.load(), 1);
        for (int32_t w = expected; w < 6; ++w)
            EXPECT_EQ(used[size_t(w)].load(), 0) << "worker " << w << " with limit " << limit;
    }
    pool.SetWorkerLimit(0);
}

// Many short jobs one after another, each with rows and a body of its own on the caller's
// stack: a worker that wakes late for one job either joins the job that is open then, with
// that job's body and rows, or none. Every row of every job is taken exactly once, by a worker
// index inside the job's limit, and no body runs after its call returned (the sanitizers see
// a late one as a use of a dead stack frame).
TEST(WorkerPool, ShortJobsInARowEachGetTheirOwnRowsOnce)
{
    TWorkerPool pool(8);
    for (int32_t job = 0; job < 20000; ++job) {
        const int32_t rows = 1 + job % 5;
        const int32_t limit = 1 + job % 8;
        std::vector<std::atomic<int>> hits(static_cast<size_t>(rows));
        std::atomic<int> badWorker{0};
        pool.ForEachRow(
            job, job + rows,
            [&](int32_t row, int32_t worker) {
                if (worker < 0 || worker >= limit) badWorker.fetch_add(1);
                hits[size_t(row - job)].fetch_add(1);
            },
            limit);
        ASSERT_EQ(badWorker.load(), 0) << "job " << job;
        for (int32_t i = 0; i < rows; ++i)
            ASSERT_EQ(hits[size_t(i)].load(), 1) << "job " << job << ", row " << i;
    }
}

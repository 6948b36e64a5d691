// Memory of the resources: TMapStream keeps a resource's bytes in separate 64 KiB pages, so a
// payload grows without one large block and shrinking returns whole pages; TdtpResourceThread
// is the one background thread that keeps every live resource in most-recently-used order and
// drops the decoded objects and bytes of all but the most recent ones.
#pragma once

#include <QByteArray>
#include <QIODevice>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace plakora {

class TdtpResource;

// A random-access byte stream in pages of PageSize bytes. It is always open for reading and
// writing. Seeking beyond the end grows the stream (the new bytes are zero); a negative target
// is refused. The size is limited to MaxSize.
class TMapStream : public QIODevice
{
public:
    static constexpr int32_t cPageSize = 65536;
    static constexpr int64_t MaxSize = 0x7FFFFFFF;

    TMapStream();
    ~TMapStream() override;

    bool isSequential() const override { return false; }
    qint64 size() const override { return FSize; }
    bool seek(qint64 pos) override;

    // Grows (zero-filled) or shrinks the stream; a position beyond the new size moves to the
    // new end. A size outside 0..MaxSize raises EDtpError; a failed allocation keeps the pages
    // the stream had.
    void SetSize(int64_t NewSize);
    void Clear() { SetSize(0); }
    int32_t PageSize() const { return cPageSize; }
    int32_t PageCount() const { return int32_t(FPages.size()); }

    // Counts every change of the bytes (a write, a new size, a new content): what was made from
    // the bytes is still theirs while it stays the same.
    uint64_t Generation() const { return FGeneration; }

    // All bytes; the position is not changed.
    QByteArray ToByteArray() const;
    // Replaces the content; the position becomes 0.
    void Assign(const QByteArray& Data);

protected:
    qint64 readData(char* data, qint64 maxlen) override;
    qint64 writeData(const char* data, qint64 len) override;

private:
    struct TPageFree
    {
        void operator()(std::byte* p) const;
    };
    using TPage = std::unique_ptr<std::byte[], TPageFree>;
    static TPage NewPage(bool Zeroed);
    // SetSize; the pages added are zero-filled only when ZeroNewPages (the bytes of the old last
    // page behind the old end always are).
    void Resize(int64_t NewSize, bool ZeroNewPages);

    std::vector<TPage> FPages;
    int64_t FSize = 0;
    uint64_t FGeneration = 0;
};

// When the resource thread trims: more than CheckIntervalMs after the last trim and after
// more than MinUpdates use reports; it looks every SleepMs.
struct TResourceThreadTiming
{
    uint32_t CheckIntervalMs = 2000;
    int32_t MinUpdates = 20;
    uint32_t SleepMs = 10;
};

class TdtpResourceThread
{
public:
    // 100 MiB of bytes and objects kept by a trim, and at most ten resources.
    static constexpr int64_t cMemoryBudget = 104857600;
    static constexpr int32_t cKeptResources = 10;

    using TTiming = TResourceThreadTiming;

    // Starts the thread at once.
    explicit TdtpResourceThread(TTiming ATiming = TTiming());
    // Stops the thread and waits for it.
    ~TdtpResourceThread();
    TdtpResourceThread(const TdtpResourceThread&) = delete;
    TdtpResourceThread& operator=(const TdtpResourceThread&) = delete;

    // List operations; each takes the global resource lock.
    void ResourceAdd(TdtpResource* AResource);
    void ResourceRemove(TdtpResource* AResource);
    void ResourceUpdate(TdtpResource* AResource);
    int32_t ResourceCount() const;
    // Position in the most-recently-used list, -1 when not listed.
    int32_t IndexOf(const TdtpResource* AResource) const;

    // The trim, under the global lock. The background thread passes AFromWorker = true and
    // then drops only resources that have nothing to write back (no encoding, no archive or
    // file writes and no owner callbacks on that thread); the others wait for a trim on the
    // thread that owns them (TrimResources).
    void TrimResourceCache(bool AFromWorker = false);

    // Number of trims the background thread has run (for observing it).
    uint64_t WorkerTrimCount() const { return FWorkerTrims.load(); }

    // Tells the thread to stop (prompt: the sleep is a condition wait) and forgets the list.
    void Terminate();
    void WaitFor();

private:
    void Execute();
    static uint32_t TickCount();

    TTiming FTiming;
    std::vector<TdtpResource*> FResources; // most recently used first, under the global lock
    std::atomic<uint32_t> FLastCheck;
    std::atomic<int32_t> FUpdateCount{0};
    std::atomic<uint64_t> FWorkerTrims{0};
    std::atomic<bool> FTerminated{false};
    std::mutex FWaitMutex;
    std::condition_variable FWake;
    std::thread FThread;
};

// The global thread. StartResourceThread creates it when there is none (InitializeEngine calls
// it); StopResourceThread tells it to stop, waits for it and frees it (FinalizeEngine). Without
// the global thread resources are neither listed nor trimmed; the lock works regardless.
void StartResourceThread(TResourceThreadTiming ATiming = TResourceThreadTiming());
void StopResourceThread();
bool ResourceThreadRunning();
// The trims the global thread has run on its own (0 without it).
uint64_t ResourceThreadTrimCount();

// List operations on the global thread; nothing without it.
void ResourceAdd(TdtpResource* AResource);
void ResourceRemove(TdtpResource* AResource);
void ResourceUpdate(TdtpResource* AResource);
int32_t ResourceListCount();
int32_t ResourceListIndexOf(const TdtpResource* AResource);

} // namespace plakora

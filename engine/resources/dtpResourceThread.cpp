/*
 * Holds resource bytes in fixed-size pages and frees the memory of resources that have gone
 * unused. Resources report themselves through the free functions at the end, which take the global
 * resource lock and forward to the one thread object; it reorders its list and counts the reports.
 * The worker loop polls the clock and that count and calls the trim, which walks the list from its
 * newest end. The resource lock guards the list and the global pointer, FWaitMutex guards the
 * worker's sleep, and where both are held the resource lock is taken first.
 */
#include "engine/resources/dtpResourceThread.h"

#include "engine/model/dtpError.h"
#include "engine/resources/dtpResource.h"
#include "engine/resources/dtpResourceLock.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>

namespace plakora {

// --- TMapStream ------------------------------------------------------------------------------

namespace {
constexpr std::align_val_t cPageAlign{4096};
}

// Pages come from the aligned operator new[], so they must go back through the aligned delete[]
// with the same alignment; the default deleter of unique_ptr would not match.
void TMapStream::TPageFree::operator()(std::byte* p) const
{
    ::operator delete[](p, cPageAlign);
}

TMapStream::TPage TMapStream::NewPage(bool Zeroed)
{
    auto* p = static_cast<std::byte*>(::operator new[](size_t(cPageSize), cPageAlign));
    if (Zeroed) std::memset(p, 0, size_t(cPageSize));
    return TPage(p);
}

TMapStream::TMapStream()
{
    static_assert(cPageSize > 0, "Memory map page size is zero");
    QIODevice::open(QIODevice::ReadWrite | QIODevice::Unbuffered);
}

TMapStream::~TMapStream()
{
    QIODevice::close();
}

void TMapStream::SetSize(int64_t NewSize)
{
    Resize(NewSize, true);
}

void TMapStream::Resize(int64_t NewSize, bool ZeroNewPages)
{
    if (NewSize < 0 || NewSize > MaxSize) throw EDtpError("Stream size out of range");
    if (NewSize == FSize) return;
    // Rounds up to whole pages: 140000 bytes need (140000 + 65535) / 65536 = 3 pages, and 0 bytes
    // need none.
    const size_t pages = size_t((NewSize + cPageSize - 1) / cPageSize);
    if (pages > FPages.size()) {
        std::vector<TPage> fresh;
        try {
            // Everything that can throw happens before FPages gains an element: the new pages
            // gather in a separate vector and FPages reserves its room, so the moves below cannot
            // fail and an error leaves the stream as it was.
            fresh.reserve(pages - FPages.size());
            while (FPages.size() + fresh.size() < pages)
                fresh.push_back(NewPage(ZeroNewPages));
            FPages.reserve(pages);
        } catch (const std::bad_alloc&) {
            throw EDtpError("Not enough memory for the resource stream");
        }
        for (auto& p : fresh)
            FPages.push_back(std::move(p));
    } else {
        FPages.resize(pages);
    }
    // Bytes of the last page behind the old end are zero, also after a shrink and regrow.
    if (NewSize > FSize && FSize % cPageSize != 0 && size_t(FSize / cPageSize) < FPages.size()) {
        // Growing from 70000 to 140000 bytes clears page 1 from offset 4464 to its end; growing
        // from 100 to 150 clears only bytes 100 to 149. What lies behind the new end may stay
        // dirty, since the next growth clears it in turn.
        const int64_t off = FSize % cPageSize;
        const int64_t upto = std::min<int64_t>(cPageSize, NewSize - FSize + off);
        std::memset(FPages[size_t(FSize / cPageSize)].get() + off, 0, size_t(upto - off));
    }
    FSize = NewSize;
    ++FGeneration;
    if (pos() > FSize) QIODevice::seek(FSize);
}

// Unlike SetSize, a target outside the range gives false instead of an exception. A seek beyond
// the end changes the size and thereby the generation, even if nothing is written afterwards.
bool TMapStream::seek(qint64 target)
{
    if (target < 0 || target > MaxSize) return false;
    if (target > FSize) SetSize(target);
    return QIODevice::seek(target);
}

// Copies page by page and stops at the end of the stream, so a short count is normal and 0 means
// that nothing is left. The position is not moved here; QIODevice advances it by the returned
// count.
qint64 TMapStream::readData(char* data, qint64 maxlen)
{
    int64_t p = pos();
    if (maxlen <= 0 || p >= FSize) return 0;
    const int64_t count = std::min<int64_t>(maxlen, FSize - p);
    int64_t done = 0;
    while (done < count) {
        const int64_t page = p / cPageSize;
        const int64_t off = p % cPageSize;
        const int64_t step = std::min<int64_t>(count - done, cPageSize - off);
        std::memcpy(data + done, FPages[size_t(page)].get() + off, size_t(step));
        done += step;
        p += step;
    }
    return count;
}

qint64 TMapStream::writeData(const char* data, qint64 len)
{
    int64_t p = pos();
    if (len <= 0) return 0;
    // Refused before anything is touched, so a write that would pass MaxSize stores no part of its
    // data.
    if (p + len > MaxSize) return -1;
    if (p + len > FSize) {
        try {
            // A write from at most the old end covers every byte from there on, so the new
            // pages need no zeros first: a large picture is written once, not twice.
            Resize(p + len, p > FSize);
        } catch (const EDtpError&) {
            return -1;
        }
    }
    int64_t done = 0;
    while (done < len) {
        const int64_t page = p / cPageSize;
        const int64_t off = p % cPageSize;
        // Each step ends at a page border: 10 bytes written at position 65530 go as 6 bytes into
        // page 0 and 4 bytes into page 1.
        const int64_t step = std::min<int64_t>(len - done, cPageSize - off);
        std::memcpy(FPages[size_t(page)].get() + off, data + done, size_t(step));
        done += step;
        p += step;
    }
    // Needed for writes inside the old size, which never reach Resize. A growing write counts
    // twice, which does no harm because only a difference in the number matters.
    ++FGeneration;
    return len;
}

QByteArray TMapStream::ToByteArray() const
{
    QByteArray out;
    out.resize(qsizetype(FSize));
    int64_t done = 0;
    for (size_t i = 0; done < FSize; ++i) {
        const int64_t step = std::min<int64_t>(FSize - done, cPageSize);
        std::memcpy(out.data() + done, FPages[i].get(), size_t(step));
        done += step;
    }
    return out;
}

// The old pages are released before the new ones are made, so both contents are never held at
// once. In return, data over MaxSize or a failed allocation raises EDtpError and leaves the stream
// empty.
void TMapStream::Assign(const QByteArray& Data)
{
    Clear();
    SetSize(Data.size());
    QIODevice::seek(0);
    int64_t done = 0;
    for (size_t i = 0; done < FSize; ++i) {
        const int64_t step = std::min<int64_t>(FSize - done, cPageSize);
        std::memcpy(FPages[i].get(), Data.constData() + done, size_t(step));
        done += step;
    }
    ++FGeneration;
}

// --- TdtpResourceThread ---------------------------------------------------------------------

uint32_t TdtpResourceThread::TickCount()
{
    using namespace std::chrono;
    // The count wraps around after about 49.7 days, so compare two ticks only by unsigned
    // subtraction: from 4294967000 to 1705 is 2001 ms.
    return uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

TdtpResourceThread::TdtpResourceThread(TTiming ATiming) : FTiming(ATiming), FLastCheck(TickCount())
{
    // Started in the body, when every member that Execute uses has been built.
    FThread = std::thread([this] { Execute(); });
}

TdtpResourceThread::~TdtpResourceThread()
{
    Terminate();
    WaitFor();
}

void TdtpResourceThread::Terminate()
{
    {
        TResourceLock lock;
        FResources.clear();
    }
    {
        // The flag is set under the mutex of the wait, so it cannot slip in between the worker's
        // test of it and its falling asleep, where the notification would be lost.
        std::lock_guard<std::mutex> g(FWaitMutex);
        FTerminated = true;
    }
    FWake.notify_all();
}

void TdtpResourceThread::WaitFor()
{
    // A thread cannot join itself, so a call from the worker returns at once.
    if (FThread.joinable() && FThread.get_id() != std::this_thread::get_id()) FThread.join();
}

void TdtpResourceThread::Execute()
{
    // One step below normal priority; failing to lower it changes nothing else.
    const auto tid = id_t(::syscall(SYS_gettid));
    // getpriority may properly return -1, so only errno tells a failure from a value. A higher
    // number means a lower priority, and 19 is the limit.
    errno = 0;
    const int prio = ::getpriority(PRIO_PROCESS, tid);
    if (errno == 0) (void)::setpriority(PRIO_PROCESS, tid, std::min(prio + 1, 19));

    std::unique_lock<std::mutex> wait(FWaitMutex);
    while (!FTerminated) {
        // Released before the trim takes the resource lock: StopResourceThread holds that lock
        // while Terminate asks for FWaitMutex, and the opposite order here could deadlock.
        wait.unlock();
        const uint32_t now = TickCount();
        if (uint32_t(now - FLastCheck.load()) > FTiming.CheckIntervalMs &&
            FUpdateCount.load() > FTiming.MinUpdates) {
            TrimResourceCache(true);
            FLastCheck = TickCount();
            FUpdateCount = 0;
            // Counts passes, including those that found too few resources and dropped nothing.
            ++FWorkerTrims;
        }
        wait.lock();
        FWake.wait_for(wait, std::chrono::milliseconds(FTiming.SleepMs),
                       [this] { return FTerminated.load(); });
    }
}

// A new resource enters at the front as the most recent; one already listed keeps its place. Null,
// and anything after the stop, is ignored.
void TdtpResourceThread::ResourceAdd(TdtpResource* AResource)
{
    TResourceLock lock;
    if (!AResource || FTerminated) return;
    if (std::find(FResources.begin(), FResources.end(), AResource) == FResources.end())
        FResources.insert(FResources.begin(), AResource);
}

// The list holds bare pointers, so a resource must be taken out before it is destroyed, or a later
// trim would call into freed memory.
void TdtpResourceThread::ResourceRemove(TdtpResource* AResource)
{
    TResourceLock lock;
    auto it = std::find(FResources.begin(), FResources.end(), AResource);
    if (it != FResources.end()) FResources.erase(it);
}

void TdtpResourceThread::ResourceUpdate(TdtpResource* AResource)
{
    TResourceLock lock;
    if (FResources.empty()) return;
    if (FResources.front() != AResource) {
        auto it = std::find(FResources.begin(), FResources.end(), AResource);
        if (it != FResources.end()) {
            FResources.erase(it);
            FResources.insert(FResources.begin(), AResource);
        }
    }
    // Reports for the front resource, and for one that is not listed, count towards the next trim
    // too.
    ++FUpdateCount;
}

int32_t TdtpResourceThread::ResourceCount() const
{
    TResourceLock lock;
    return int32_t(FResources.size());
}

int32_t TdtpResourceThread::IndexOf(const TdtpResource* AResource) const
{
    TResourceLock lock;
    auto it = std::find(FResources.begin(), FResources.end(), AResource);
    return it == FResources.end() ? -1 : int32_t(it - FResources.begin());
}

void TdtpResourceThread::TrimResourceCache(bool AFromWorker)
{
    TResourceLock lock;
    // With ten resources or fewer nothing is dropped, however much memory they use.
    if (FTerminated || int32_t(FResources.size()) <= cKeptResources) return;
    // Drop never reorders or removes list entries, so a copy is not needed; it is taken anyway
    // because an owner callback run by a drop on the owner's thread could destroy a resource.
    const std::vector<TdtpResource*> list = FResources;
    int64_t sum = 0;
    for (size_t i = 0; i < list.size(); ++i) {
        TdtpResource* r = list[i];
        // Only the pointer value is compared here, so an entry that was destroyed during an
        // earlier drop is skipped without being touched.
        if (std::find(FResources.begin(), FResources.end(), r) == FResources.end()) continue;
        // The sum is tested before the resource is added, so the one that crosses the budget is
        // still kept: with 60, 50 and 5 MiB the first two stay, and the third and all behind it
        // are dropped.
        if (sum > cMemoryBudget || i >= size_t(cKeptResources)) {
            if (AFromWorker && r->HasUnwrittenChanges()) continue;
            try {
                r->Drop();
            } catch (...) {
                // A resource that cannot write itself back keeps its memory.
            }
        } else {
            sum += r->StreamSize() + int64_t(r->ObjectMemorySize());
        }
    }
}

// --- the global thread ----------------------------------------------------------------------

namespace {
// Read and written under the global resource lock.
TdtpResourceThread* gResourceThread = nullptr;
} // namespace

// A second call keeps the running thread, and its timing is ignored.
void StartResourceThread(TResourceThreadTiming ATiming)
{
    TResourceLock lock;
    if (!gResourceThread) gResourceThread = new TdtpResourceThread(ATiming);
}

// Must not be called with the resource lock held: the final wait would never end if the worker
// were waiting for that lock. The pointer is cleared first, so later list calls find no thread,
// and without one the call does nothing.
void StopResourceThread()
{
    TdtpResourceThread* t = nullptr;
    {
        TResourceLock lock;
        t = gResourceThread;
        gResourceThread = nullptr;
        if (t) t->Terminate();
    }
    // Waited for outside the lock: the thread may be waiting for it in a trim.
    delete t;
}

bool ResourceThreadRunning()
{
    TResourceLock lock;
    return gResourceThread != nullptr;
}

uint64_t ResourceThreadTrimCount()
{
    TResourceLock lock;
    return gResourceThread ? gResourceThread->WorkerTrimCount() : 0;
}

// As in the other forwarding functions, the lock spans both the test and the call, so
// StopResourceThread cannot free the thread object in between.
void ResourceAdd(TdtpResource* AResource)
{
    TResourceLock lock;
    if (gResourceThread) gResourceThread->ResourceAdd(AResource);
}

void ResourceRemove(TdtpResource* AResource)
{
    TResourceLock lock;
    if (gResourceThread) gResourceThread->ResourceRemove(AResource);
}

void ResourceUpdate(TdtpResource* AResource)
{
    TResourceLock lock;
    if (gResourceThread) gResourceThread->ResourceUpdate(AResource);
}

int32_t ResourceListCount()
{
    TResourceLock lock;
    return gResourceThread ? gResourceThread->ResourceCount() : 0;
}

int32_t ResourceListIndexOf(const TdtpResource* AResource)
{
    TResourceLock lock;
    return gResourceThread ? gResourceThread->IndexOf(AResource) : -1;
}

void TrimResources()
{
    TResourceLock lock;
    // Passing false also drops resources with unwritten changes, so their writing back runs on the
    // calling thread.
    if (gResourceThread) gResourceThread->TrimResourceCache(false);
}

} // namespace plakora

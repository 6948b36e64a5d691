// Resource memory: the paged byte stream, the trim policy of the resource thread, and the
// life cycle of resources while the background thread trims.
#include "engine/model/dtpDocument.h"
#include "engine/model/dtpEngine.h"
#include "engine/resources/dtpResource.h"
#include "engine/resources/dtpResourceLock.h"
#include "engine/resources/dtpResourceThread.h"
#include "engine/storage/sdStorage.h"

#include "support/QtPrinters.h"

#include <QBuffer>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <random>
#include <thread>

using namespace plakora;

namespace {

using TBytesObject = TdtpObjectHolder<QByteArray>;

// A resource whose object is a copy of its bytes and that reports a chosen object size.
class TSizedResource : public TdtpResource
{
public:
    explicit TSizedResource(int32_t objectSize = 0) : FObjectSize(objectSize) {}
    ~TSizedResource() override { ResourceRemove(this); }
    void StreamToObject() override
    {
        ++Decodes;
        FObjectRef = std::make_unique<TBytesObject>(Stream()->readAll());
    }
    void ObjectToStream() override
    {
        Stream()->write(static_cast<TBytesObject*>(FObjectRef.get())->Object);
    }
    int32_t ObjectMemorySize() const override { return FObjectRef ? FObjectSize : 0; }
    QByteArray Object()
    {
        TResourceAccess a(*this);
        auto* o = static_cast<TBytesObject*>(GetObjectRef());
        return o ? o->Object : QByteArray();
    }
    int Decodes = 0;

private:
    int32_t FObjectSize;
};

// A thread that never trims by itself: the tests call the trim.
TResourceThreadTiming Manual()
{
    return TResourceThreadTiming{0xFFFFFFFFu, 0x7FFFFFFF, 10};
}

} // namespace

// --- TMapStream ----------------------------------------------------------------------------

TEST(ResourceMapStream, PagesGrowAndShrink)
{
    TMapStream s;
    EXPECT_EQ(s.PageSize(), 65536);
    QByteArray data(70000, 'x');
    EXPECT_EQ(s.write(data), 70000);
    EXPECT_EQ(s.PageCount(), 2);
    EXPECT_EQ(s.pos(), 70000);
    s.SetSize(10);
    EXPECT_EQ(s.PageCount(), 1);
    EXPECT_EQ(s.pos(), 10);
    EXPECT_EQ(s.size(), 10);

    TMapStream e;
    EXPECT_TRUE(e.seek(100000));
    EXPECT_EQ(e.size(), 100000);
    EXPECT_EQ(e.PageCount(), 2);
    char c;
    EXPECT_EQ(e.read(&c, 1), 0);
    EXPECT_FALSE(e.seek(-1));
    EXPECT_EQ(e.pos(), 100000);
    e.seek(99999);
    EXPECT_EQ(e.read(&c, 1), 1);
    EXPECT_EQ(c, 0);
}

TEST(ResourceMapStream, MatchesByteArrayModel)
{
    std::mt19937 rng(12345);
    TMapStream s;
    QByteArray model;
    qint64 pos = 0;
    for (int step = 0; step < 400; ++step) {
        const int op = int(rng() % 4);
        if (op == 0) {
            QByteArray chunk(int(rng() % 140000), Qt::Uninitialized);
            for (auto& ch : chunk)
                ch = char(rng());
            ASSERT_EQ(s.write(chunk), chunk.size());
            if (pos + chunk.size() > model.size()) model.resize(pos + chunk.size(), '\0');
            std::copy(chunk.begin(), chunk.end(), model.begin() + pos);
            pos += chunk.size();
        } else if (op == 1) {
            const int n = int(rng() % 140000);
            const QByteArray got = s.read(n);
            ASSERT_EQ(got, model.mid(pos, n));
            pos += got.size();
        } else if (op == 2) {
            const qint64 target = qint64(rng() % 300000);
            ASSERT_TRUE(s.seek(target));
            if (target > model.size()) model.resize(target, '\0');
            pos = target;
        } else {
            const qint64 n = qint64(rng() % 300000);
            s.SetSize(n);
            model.resize(n, '\0');
            pos = std::min(pos, n);
        }
        ASSERT_EQ(s.size(), model.size());
        ASSERT_EQ(s.pos(), pos);
        ASSERT_EQ(s.PageCount(), (model.size() + 65535) / 65536);
    }
    EXPECT_EQ(s.ToByteArray(), model);
}

// --- trim policy ---------------------------------------------------------------------------

class ResourceTrim : public ::testing::Test
{
protected:
    // Archive resources of Sizes (object sizes), created and used from the first to the last,
    // so the last is the most recently used.
    void Make(const std::vector<int32_t>& sizes)
    {
        for (size_t i = 0; i < sizes.size(); ++i) {
            auto r = std::make_unique<TSizedResource>(sizes[i]);
            r->SetDocument(&FDoc);
            r->SetStorage(rsArchive);
            r->LoadFromBytes(QByteArray(16, char('a' + i)), QStringLiteral(".bin"));
            FThread->ResourceAdd(r.get());
            FRes.push_back(std::move(r));
        }
        for (auto& r : FRes) {
            EXPECT_EQ(r->Object().size(), 16);
            FThread->ResourceUpdate(r.get());
        }
    }
    std::vector<int> Levels() const
    {
        std::vector<int> l;
        for (const auto& r : FRes)
            l.push_back(r->Level());
        return l;
    }
    TdtpDocument FDoc;
    std::vector<std::unique_ptr<TSizedResource>> FRes;
    // Declared last: freed first, so its list never outlives the resources.
    std::unique_ptr<TdtpResourceThread> FThread = std::make_unique<TdtpResourceThread>(Manual());
};

TEST_F(ResourceTrim, ElevenResourcesDropTheOldest)
{
    Make(std::vector<int32_t>(11, 1 << 20));
    EXPECT_EQ(FThread->IndexOf(FRes.back().get()), 0);
    FThread->TrimResourceCache();
    std::vector<int> expected(11, 2);
    expected[0] = 0;
    EXPECT_EQ(Levels(), expected);
    // Read again and decoded again from the archive.
    EXPECT_EQ(FRes[0]->Object(), QByteArray(16, 'a'));
    EXPECT_EQ(FRes[0]->Decodes, 2);
}

TEST_F(ResourceTrim, BudgetKeepsTheOneThatCrossesIt)
{
    std::vector<int32_t> sizes(12, 1000);
    sizes[9] = sizes[10] = sizes[11] = 60 << 20;
    Make(sizes);
    FThread->TrimResourceCache();
    std::vector<int> expected(12, 0);
    expected[11] = expected[10] = 2;
    EXPECT_EQ(Levels(), expected);
}

TEST_F(ResourceTrim, TenOrFewerAreKept)
{
    Make(std::vector<int32_t>(10, 200 << 20));
    FThread->TrimResourceCache();
    EXPECT_EQ(Levels(), std::vector<int>(10, 2));
}

TEST_F(ResourceTrim, ResourceInUseIsNotDropped)
{
    Make(std::vector<int32_t>(12, 1000));
    {
        TResourceAccess a(*FRes[0]);
        FThread->TrimResourceCache();
        EXPECT_EQ(FRes[0]->Level(), 2);
        EXPECT_EQ(FRes[1]->Level(), 0);
    }
    FThread->TrimResourceCache();
    EXPECT_EQ(FRes[0]->Level(), 0);
}

TEST_F(ResourceTrim, WorkerLeavesUnwrittenChangesToTheOwnerThread)
{
    Make(std::vector<int32_t>(12, 1000));
    // An archive resource without an archive cannot write its changed bytes.
    FRes[0]->SetDocument(nullptr);
    FRes[0]->SetObjectRef(std::make_unique<TBytesObject>("changed"));
    FThread->ResourceUpdate(FRes[0].get());
    for (size_t i = 1; i < FRes.size(); ++i)
        FThread->ResourceUpdate(FRes[i].get());
    ASSERT_TRUE(FRes[0]->HasUnwrittenChanges());
    FThread->TrimResourceCache(true);
    EXPECT_EQ(FRes[0]->Level(), 2);
    EXPECT_EQ(FRes[1]->Level(), 0);
    // The owner's trim drops the object; the bytes that could not be written stay.
    FThread->TrimResourceCache(false);
    EXPECT_EQ(FRes[0]->Level(), 1);
    EXPECT_EQ(FRes[0]->Object(), QByteArray("changed"));
}

TEST_F(ResourceTrim, EmbeddedKeepsBytesAndListFollowsLifetime)
{
    Make(std::vector<int32_t>(11, 1000));
    FRes[0]->SetStorage(rsEmbedded);
    FThread->ResourceUpdate(FRes[0].get());
    for (size_t i = 1; i < FRes.size(); ++i)
        FThread->ResourceUpdate(FRes[i].get());
    FThread->TrimResourceCache();
    EXPECT_EQ(FRes[0]->Level(), 1);
    EXPECT_EQ(FThread->ResourceCount(), 11);
    FThread->ResourceRemove(FRes[5].get());
    EXPECT_EQ(FThread->ResourceCount(), 10);
    EXPECT_EQ(FThread->IndexOf(FRes[5].get()), -1);
}

// --- the global thread -----------------------------------------------------------------------

TEST(ResourceGlobalThread, StartStopAndListing)
{
    StopResourceThread();
    EXPECT_FALSE(ResourceThreadRunning());
    {
        TdtpResource unlisted;
        StartResourceThread(Manual());
        StartResourceThread(Manual()); // the second start does nothing
        EXPECT_TRUE(ResourceThreadRunning());
        EXPECT_EQ(ResourceListIndexOf(&unlisted), -1);
        auto listed = std::make_unique<TdtpResource>();
        EXPECT_EQ(ResourceListIndexOf(listed.get()), 0);
        const int32_t count = ResourceListCount();
        listed.reset();
        EXPECT_EQ(ResourceListCount(), count - 1);
        // A resource that outlives the thread leaves quietly.
        auto survivor = std::make_unique<TdtpResource>();
        StopResourceThread();
        EXPECT_FALSE(ResourceThreadRunning());
        TrimResources(); // nothing without the thread
        survivor.reset();
    }
    InitializeEngine();
    InitializeEngine();
    EXPECT_TRUE(ResourceThreadRunning());
    FinalizeEngine();
    EXPECT_FALSE(ResourceThreadRunning());
    InitializeEngine();
    EXPECT_TRUE(ResourceThreadRunning());
    FinalizeEngine();
}

// Many accesses from this (GUI) thread while the background thread trims as often as it can.
TEST(ResourceGlobalThread, StressAccessesWhileTheThreadTrims)
{
    StopResourceThread();
    StartResourceThread(TResourceThreadTiming{0, -1, 1});
    {
        TdtpDocument doc;
        std::vector<std::unique_ptr<TSizedResource>> res;
        for (int i = 0; i < 30; ++i) {
            auto r = std::make_unique<TSizedResource>(4096);
            r->SetDocument(&doc);
            r->SetStorage(i % 3 == 0 ? rsEmbedded : rsArchive);
            r->LoadFromBytes(QByteArray(1000 + i, char('A' + i)), QStringLiteral(".bin"));
            res.push_back(std::move(r));
        }
        std::mt19937 rng(7);
        QElapsedTimer clock;
        clock.start();
        int64_t accesses = 0;
        int dropsSeen = 0;
        const uint64_t trims0 = ResourceThreadTrimCount();
        // Until the thread has trimmed many times between the accesses; a generous cap keeps a
        // broken thread from hanging the test (the trim count below then fails).
        while ((accesses < 20000 || ResourceThreadTrimCount() - trims0 < 200) &&
               clock.elapsed() < 120000) {
            TSizedResource& r = *res[rng() % res.size()];
            r.BeginAccess();
            auto* o = static_cast<TBytesObject*>(r.GetObjectRef());
            ASSERT_NE(o, nullptr);
            const char first = o->Object.at(0);
            std::this_thread::yield();
            // A resource in use is never dropped.
            ASSERT_EQ(r.Level(), 2);
            ASSERT_EQ(o->Object.at(o->Object.size() - 1), first);
            r.EndAccess();
            ++accesses;
            if (accesses % 64 == 0) {
                // Give the thread a chance at the lock, then look at what it dropped.
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                TResourceLock lock;
                for (auto& x : res)
                    dropsSeen += x->Level() == 0 ? 1 : 0;
            }
        }
        EXPECT_GE(ResourceThreadTrimCount() - trims0, 200u);
        EXPECT_GT(dropsSeen, 0);
        int decodes = 0;
        for (size_t k = 0; k < res.size(); ++k) {
            EXPECT_EQ(res[k]->Object(), QByteArray(int(1000 + k), char('A' + k)));
            decodes += res[k]->Decodes;
            EXPECT_EQ(res[k]->AccessCount(), 0);
        }
        EXPECT_GT(decodes, int(res.size()));
    }
    StopResourceThread();
}

// A save lets the trim run after each page, so the memory bound holds while a large document
// is written: the resources used before the save are dropped by the time the second page is
// written.
TEST(ResourceGlobalThread, SavingTrimsAfterEachPage)
{
    StopResourceThread();
    StartResourceThread(Manual());
    {
        TdtpDocument doc;
        doc.SetPageCount(3);
        std::vector<std::unique_ptr<TSizedResource>> res;
        for (int i = 0; i < TdtpResourceThread::cKeptResources + 2; ++i) {
            auto r = std::make_unique<TSizedResource>(1000);
            r->SetDocument(&doc);
            r->SetStorage(rsArchive);
            r->LoadFromBytes(QByteArray(16, char('a' + i)), QStringLiteral(".bin"));
            EXPECT_EQ(r->Object().size(), 16);
            res.push_back(std::move(r));
        }
        for (auto& r : res)
            ResourceUpdate(r.get());
        std::vector<int> levelsAtPage;
        doc.OnProgress = [&](TdtpDocument*, TdtpProgressType t, int32_t k, int32_t, float p) {
            // The first report of page 2 comes after page 1 was written.
            if (t == ptSave && k == 2 && levelsAtPage.empty() && p < 1)
                levelsAtPage = {res[0]->Level(), res[1]->Level(), res.back()->Level()};
        };
        QByteArray bytes;
        QBuffer buf(&bytes);
        buf.open(QIODevice::WriteOnly);
        doc.SaveToStream(buf);
        EXPECT_EQ(levelsAtPage, (std::vector<int>{0, 0, 2}));
        doc.OnProgress = nullptr;
    }
    StopResourceThread();
    InitializeEngine();
}

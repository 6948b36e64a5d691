// Several threads share one container; every operation is serialised by its lock.
#include "engine/model/dtpError.h"
#include "engine/storage/sdStorage.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using plakora::EDtpError;
using plakora::TsdStorage;

namespace {

// Lengths run from 100 to 3099 bytes. Content(2, 3), for example, is 100 + (74 + 303) % 3000 = 477
// bytes of 'R', as (14 + 3) % 26 is 17.
QByteArray Content(int Thread, int Round)
{
    // Size and bytes depend on both, so a mix-up between streams shows.
    return QByteArray(100 + (Thread * 37 + Round * 101) % 3000,
                      char('A' + (Thread * 7 + Round) % 26));
}

// Each thread writes its own stream name, so a stream has one writer and its last content is known
// in advance; the container is what they share.
void Hammer(TsdStorage& S, int Threads, int Rounds)
{
    std::atomic<int> Errors{0};
    std::vector<std::thread> Pool;
    for (int T = 0; T < Threads; ++T)
        Pool.emplace_back([&, T] {
            const QString Name = QString("thread%1.bin").arg(T);
            for (int R = 0; R < Rounds; ++R) {
                try {
                    // A wrong read is only counted here, and the count is checked once after all
                    // threads have joined. The read uses the upper-case name, so lookup without
                    // regard to case is exercised too.
                    S.StreamWrite(Name, Content(T, R));
                    if (S.StreamRead(Name.toUpper()) != Content(T, R)) ++Errors;
                    if (R % 5 == 0) {
                        const QString Tmp = S.GetUniqueStreamName(".tmp");
                        S.StreamWrite(Tmp, QByteArray(10, 't'));
                        S.StreamDelete(Tmp);
                    }
                    if (R % 7 == 0) {
                        QBuffer Out;
                        Out.open(QIODevice::ReadWrite);
                        S.SaveToStream(Out);
                    }
                    (void)S.StreamCount();
                } catch (const EDtpError&) {
                    ++Errors;
                }
            }
        });
    for (std::thread& T : Pool)
        T.join();
    EXPECT_EQ(Errors.load(), 0);
    for (int T = 0; T < Threads; ++T)
        EXPECT_EQ(S.StreamRead(QString("thread%1.bin").arg(T)), Content(T, Rounds - 1));
    // One stream for each thread is left, which also shows that every ".tmp" stream was deleted.
    EXPECT_EQ(S.StreamCount(), Threads);
}

} // namespace

TEST(StorageThreads, MemorySource)
{
    TsdStorage S;
    Hammer(S, 6, 150);
}

TEST(StorageThreads, SpilledSource)
{
    TsdStorage S;
    // Thread 0 alone passes this limit in round 19 with 2019 bytes, so the run cannot stay in
    // memory.
    S.SetMemoryCache(2000);
    Hammer(S, 6, 150);
}

TEST(StorageThreads, WorkingFile)
{
    QTemporaryDir Dir;
    TsdStorage S;
    S.WorkOnFile(Dir.filePath("shared.stor"));
    Hammer(S, 6, 100);
    TsdStorage Check;
    // Nothing was saved explicitly: a second container reads what the operations themselves left
    // in the file.
    Check.LoadCopyFromFile(Dir.filePath("shared.stor"));
    EXPECT_EQ(Check.StreamCount(), 6);
}

// A device that calls back into the container while the container writes into it.
class ReentrantDevice : public QIODevice
{
public:
    explicit ReentrantDevice(TsdStorage& S) : FStorage(S) { open(QIODevice::WriteOnly); }
    bool isSequential() const override { return true; }
    QString FMessage;

protected:
    qint64 readData(char*, qint64) override { return -1; }
    // The refusal is caught here and becomes a failed write, so the outer StreamRead ends with an
    // error of its own. FMessage keeps the inner text for the test to compare.
    qint64 writeData(const char*, qint64 Len) override
    {
        try {
            FStorage.StreamExists("x");
        } catch (const EDtpError& E) {
            FMessage = E.Message();
            return -1;
        }
        return Len;
    }

private:
    TsdStorage& FStorage;
};

TEST(StorageThreads, ReentryOnTheSameThreadIsRefused)
{
    TsdStorage S;
    S.StreamWrite("x", QByteArray("payload"));
    ReentrantDevice Device(S);
    EXPECT_THROW(S.StreamRead("x", Device), EDtpError);
    EXPECT_EQ(Device.FMessage, QString("Warning: recursive call to sdStorage from event"));
    // The outer operation released everything: the container is usable, also from another
    // thread.
    EXPECT_TRUE(S.StreamExists("x"));
    bool Seen = false;
    std::thread([&] { Seen = S.StreamExists("X"); }).join();
    EXPECT_TRUE(Seen);
}

// Starts of the real plakora executable that come together: two cards opened at once (two
// starts a moment apart, as a file manager does it) open in the one window, the second card
// after the first; a start while another process floods the running program with connections
// that send one byte and never end their line still hands its card over, with the running
// program's descriptors as few as `ulimit -n 256` leaves them.
#include "app/DocumentFile.h"
#include "app/SingleInstance.h"

#include "engine/model/dtpDocument.h"
#include "engine/model/dtpEngine.h"
#include "engine/model/dtpPage.h"
#include "engine/shapes/dtpPolygonShape.h"
#include "engine/shapes/dtpShapeKinds.h"
#include "engine/storage/sdStorage.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <thread>
#include <vector>

using plakora::TSingleInstance;

namespace {

template <class F> bool WaitUntil(F Condition, int Ms)
{
    QElapsedTimer t;
    t.start();
    while (!Condition() && t.elapsed() < Ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(20);
    }
    return Condition();
}

// A user of its own: a private runtime folder, fresh settings and databases.
QProcessEnvironment UserEnvironment(const QTemporaryDir& Dir)
{
    QDir().mkpath(Dir.filePath("runtime"));
    QFile::setPermissions(Dir.filePath("runtime"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QDir().mkpath(Dir.filePath("home"));
    QDir().mkpath(Dir.filePath("content"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_RUNTIME_DIR", Dir.filePath("runtime"));
    env.insert("XDG_DATA_HOME", Dir.filePath("data"));
    env.insert("XDG_CONFIG_HOME", Dir.filePath("config"));
    env.insert("HOME", Dir.filePath("home"));
    env.insert("PLAKORA_CONTENT_DIR", Dir.filePath("content"));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("ASAN_OPTIONS", "detect_leaks=0");
    env.remove("PLAKORA_PRINT_TO_PDF");
    return env;
}

// A card with Shapes rectangles on its front.
QString WriteCard(const QTemporaryDir& Dir, const QString& Name, int Shapes = 1)
{
    plakora::InitializeEngine();
    plakora::RegisterShapeKindClasses();
    plakora::TdtpDocument doc;
    doc.SetPageCount(2);
    doc.SetCurrentPageIndex(0);
    for (int i = 0; i < Shapes; ++i) {
        auto r = std::make_unique<plakora::TdtpRectangleShape>();
        r->SetDocBounds(5 + 10 * float(i), 5, 8, 8);
        doc.ShapeAdd(std::move(r));
    }
    plakora::TsdStorage storage;
    const QString path = Dir.filePath(Name);
    plakora::SaveDocumentFile(doc, storage, path);
    return path;
}

// The cards in the recent-files list of the user of Dir, the latest first.
QStringList RecentCards(const QTemporaryDir& Dir)
{
    QFile f(Dir.filePath("data/Quillmar/Plakora/history.ini"));
    if (!f.open(QIODevice::ReadOnly)) return {};
    QStringList cards;
    for (int n = 1;; ++n) {
        const QByteArray key = QByteArray::number(n) + '=';
        bool found = false;
        f.seek(0);
        while (!f.atEnd()) {
            const QByteArray line = f.readLine().trimmed();
            if (line.startsWith(key)) {
                found = line.size() > key.size();
                if (found) cards << QString::fromUtf8(line.mid(key.size()));
                break;
            }
        }
        if (!found) break;
    }
    return cards;
}

// A start of the program with a card. One that hands its card over ends with 0; one that opens
// its own window although another program runs says so on its error output.
struct TStart
{
    QProcess Process;
    QByteArray Errors;

    void Start(const QProcessEnvironment& Env, const QString& Card)
    {
        Process.setProcessEnvironment(Env);
        Process.start(PLAKORA_EXECUTABLE, {Card});
    }
    void Collect() { Errors += Process.readAllStandardError(); }
    bool Ended() const { return Process.state() == QProcess::NotRunning; }
    bool RunsAlone() const { return Errors.contains("did not take the card"); }
    bool HandedOver() const
    {
        return Ended() && Process.exitStatus() == QProcess::NormalExit && Process.exitCode() == 0;
    }
    // Whether it handed its card over within Ms (it ends otherwise).
    bool HandsOver(int Ms)
    {
        WaitUntil(
            [&] {
                Collect();
                return Ended() || RunsAlone();
            },
            Ms);
        Collect();
        if (!Ended()) End();
        return HandedOver();
    }
    void End()
    {
        if (Ended()) return;
        Process.kill();
        Process.waitForFinished(10000);
    }
};

// Whether the program of Probe's folder answers a hand-over (of no card: its window only comes
// forward) within two minutes: it runs then.
bool AnswersHandOvers(const TSingleInstance& Probe, QString& Why)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 120000) {
        if (Probe.HandOver(QString(), 10000, &Why)) return true;
        QThread::msleep(200);
    }
    return false;
}

void EndProgram(QProcess& P)
{
    P.kill();
    P.waitForFinished(10000);
}

} // namespace

TEST(ProgramStarts, TwoCardsOpenedTogetherOpenInOneWindow)
{
    struct Case
    {
        const char* Name;
        int ApartMs; // between the two starts
    };
    const Case cases[] = {{"0.3 s apart", 300}, {"1 s apart", 1000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString cards[2] = {WriteCard(dir, "first card.pkd", 1),
                                  WriteCard(dir, "second card.pkd", 2)};
        const QProcessEnvironment env = UserEnvironment(dir);
        TStart starts[2];
        starts[0].Start(env, cards[0]);
        ASSERT_TRUE(starts[0].Process.waitForStarted(10000));
        // The second card is opened a moment later, while the first start is still coming up.
        QThread::msleep(c.ApartMs);
        QElapsedTimer clock;
        clock.start();
        starts[1].Start(env, cards[1]);
        ASSERT_TRUE(starts[1].Process.waitForStarted(10000));
        // One of them (the later one, unless the first was slower to come up) hands its card
        // to the other and ends; neither opens a window of its own beside the other.
        WaitUntil(
            [&] {
                for (TStart& s : starts)
                    s.Collect();
                return starts[0].Ended() || starts[1].Ended() || starts[0].RunsAlone() ||
                       starts[1].RunsAlone();
            },
            180000);
        const qint64 handOverMs = clock.elapsed();
        const int handing = starts[1].Ended() ? 1 : starts[0].Ended() ? 0 : -1;
        const std::string said = (starts[0].Errors + starts[1].Errors).toStdString();
        ASSERT_NE(handing, -1) << "both run: " << said;
        EXPECT_TRUE(starts[handing].HandedOver()) << said;
        const int window = 1 - handing;
        EXPECT_FALSE(starts[window].Ended()) << said;
        EXPECT_FALSE(starts[window].RunsAlone()) << said;
        // The one window opens its own card, then the handed one over it.
        const QStringList both{cards[handing], cards[window]};
        EXPECT_TRUE(WaitUntil([&] { return RecentCards(dir) == both; }, 180000))
            << RecentCards(dir).join(", ").toStdString();
        EXPECT_FALSE(starts[window].Ended());
        std::cout << c.Name << ": start " << handing + 1 << " handed its card over after "
                  << handOverMs << " ms\n";
        for (TStart& s : starts)
            s.End();
    }
}

namespace {

// Peers that connect to Socket, send one byte each and never end their line: up to Peers of
// them held at once, each one the running side closes made again at once, until Stop.
class TOneByteFlood
{
public:
    TOneByteFlood(const QString& Socket, int Peers) : FSocket(QFile::encodeName(Socket))
    {
        FThread = std::thread([this, Peers] { Run(Peers); });
    }
    ~TOneByteFlood()
    {
        FStop = true;
        FThread.join();
    }
    int64_t Made() const { return FMade; }

private:
    int Connect() const
    {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) return -1;
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, FSocket.constData(), size_t(FSocket.size()));
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
            ::send(fd, "/", 1, MSG_NOSIGNAL) != 1) {
            ::close(fd);
            return -1;
        }
        return fd;
    }
    void Run(int Peers)
    {
        std::vector<pollfd> held;
        while (!FStop) {
            while (int(held.size()) < Peers) {
                const int fd = Connect();
                if (fd < 0) break; // the queue of waiting connections is full for now
                held.push_back(pollfd{fd, POLLIN, 0});
                ++FMade;
            }
            // The ones the running side closed are made again.
            ::poll(held.data(), nfds_t(held.size()), 5);
            for (size_t i = 0; i < held.size();) {
                if (held[i].revents != 0) {
                    ::close(held[i].fd);
                    held[i] = held.back();
                    held.pop_back();
                } else {
                    ++i;
                }
            }
        }
        for (const pollfd& p : held)
            ::close(p.fd);
    }

    QByteArray FSocket;
    std::atomic<bool> FStop{false};
    std::atomic<int64_t> FMade{0};
    std::thread FThread;
};

} // namespace

TEST(ProgramStarts, AStartDuringAFloodOfOneByteConnectionsHandsItsCardOver)
{
    constexpr int Starts = 6;
    constexpr int FloodPeers = 200;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QProcessEnvironment env = UserEnvironment(dir);
    const TSingleInstance probe(dir.filePath("runtime"));
    QProcess program;
    program.setProcessEnvironment(env);
    // As `ulimit -n 256` leaves it: no more descriptors to be raised to.
    program.setChildProcessModifier([] {
        struct rlimit limit = {256, 256};
        ::setrlimit(RLIMIT_NOFILE, &limit);
    });
    program.start(PLAKORA_EXECUTABLE, {});
    ASSERT_TRUE(program.waitForStarted(10000));
    // The program runs once it answers a hand-over (of no card: the window only comes forward).
    QString why;
    ASSERT_TRUE(AnswersHandOvers(probe, why)) << why.toStdString();

    std::vector<QString> cards;
    for (int i = 0; i < Starts; ++i)
        cards.push_back(WriteCard(dir, QStringLiteral("card %1.pkd").arg(i)));
    int handedOver = 0;
    int64_t flooded = 0;
    QElapsedTimer clock;
    clock.start();
    {
        TOneByteFlood flood(probe.SocketPath(), FloodPeers);
        ASSERT_TRUE(WaitUntil([&] { return flood.Made() >= FloodPeers; }, 60000));
        for (int i = 0; i < Starts; ++i) {
            SCOPED_TRACE(i);
            TStart later;
            later.Start(env, cards[size_t(i)]);
            const bool handed = later.HandsOver(180000);
            EXPECT_TRUE(handed) << "the start opened a window of its own: "
                                << later.Errors.toStdString();
            if (!handed) continue;
            ++handedOver;
            // The running program opens the card it was handed.
            EXPECT_TRUE(WaitUntil(
                [&] {
                    const QStringList recent = RecentCards(dir);
                    return !recent.isEmpty() && recent.first() == cards[size_t(i)];
                },
                120000));
        }
        flooded = flood.Made();
    }
    EXPECT_EQ(handedOver, Starts);
    EXPECT_EQ(program.state(), QProcess::Running);
    std::cout << handedOver << " of " << Starts << " starts handed their card over in "
              << clock.elapsed() << " ms while " << flooded << " one-byte connections were made\n";
    EndProgram(program);
}

// One program per user, between real processes: a second start of the plakora executable
// hands its document to the running one (this test process) and ends without creating
// anything; a lock left by a killed program does not block the next start; every line a
// connection brings is answered and the connection closed; a second start whose hand-over
// fails opens its card itself; the lock and socket live only in a folder of the user's own.
// The running side stays reachable under hostile peers: hundreds of held connections, no
// descriptors left, a silent connection, its socket or lock removed or replaced, lines that
// are no path.
#include "app/SingleInstance.h"
#include "app/DocumentFile.h"

#include "engine/model/dtpDocument.h"
#include "engine/model/dtpEngine.h"
#include "engine/model/dtpPage.h"
#include "engine/shapes/dtpShapeKinds.h"
#include "engine/storage/sdStorage.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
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

// Runs the event loop (so that the running side answers) until the process ends.
bool WaitForExit(QProcess& p, int Ms)
{
    QElapsedTimer t;
    t.start();
    while (p.state() != QProcess::NotRunning && t.elapsed() < Ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        p.waitForFinished(5);
    }
    return p.state() == QProcess::NotRunning;
}

template <class F> bool WaitUntil(F Condition, int Ms)
{
    QElapsedTimer t;
    t.start();
    while (!Condition() && t.elapsed() < Ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(10);
    }
    return Condition();
}

// A runtime folder as the desktop makes it: only its owner may enter.
void MakeRuntimeFolder(const QTemporaryDir& Dir)
{
    QDir().mkpath(Dir.filePath("runtime"));
    QDir().mkpath(Dir.filePath("home"));
    QFile::setPermissions(Dir.filePath("runtime"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QProcessEnvironment ProgramEnvironment(const QTemporaryDir& Dir)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_RUNTIME_DIR", Dir.filePath("runtime"));
    env.insert("XDG_DATA_HOME", Dir.filePath("data"));
    env.insert("XDG_CONFIG_HOME", Dir.filePath("config"));
    env.insert("HOME", Dir.filePath("home"));
    env.insert("PLAKORA_CONTENT_DIR", Dir.filePath("content"));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("ASAN_OPTIONS", "detect_leaks=0");
    return env;
}

} // namespace

TEST(SingleInstance, ASecondStartHandsItsDocumentOverAndEnds)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    MakeRuntimeFolder(dir);
    TSingleInstance running(dir.filePath("runtime"));
    ASSERT_TRUE(running.Acquire());
    QStringList received;
    running.OnDocument = [&](const QString& path) {
        received << path;
        return true;
    };

    // A relative path reaches the running program as an absolute one.
    for (const QStringList& args : {QStringList{"card one.pkd"}, QStringList{}}) {
        QProcess second;
        second.setProcessEnvironment(ProgramEnvironment(dir));
        second.setWorkingDirectory(dir.path());
        second.start(PLAKORA_EXECUTABLE, args);
        ASSERT_TRUE(second.waitForStarted(10000));
        ASSERT_TRUE(WaitForExit(second, 20000));
        EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
    }
    ASSERT_EQ(received.size(), 2);
    EXPECT_EQ(received[0], QFileInfo(dir.filePath("card one.pkd")).absoluteFilePath());
    EXPECT_EQ(received[1], QString());
    // The second program created none of its folders: it never got as far as a window.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("data/Quillmar/Plakora")));

    // Within this process too, a second instance sees the lock.
    TSingleInstance other(dir.filePath("runtime"));
    EXPECT_FALSE(other.Acquire());
}

TEST(SingleInstance, ALockLeftByAKilledProgramIsTakenOver)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    MakeRuntimeFolder(dir);
    QDir().mkpath(dir.filePath("content"));
    const TSingleInstance probe(dir.filePath("runtime"));

    QProcess first;
    first.setProcessEnvironment(ProgramEnvironment(dir));
    first.start(PLAKORA_EXECUTABLE, {});
    ASSERT_TRUE(first.waitForStarted(10000));
    // The program runs once its lock and its socket are there.
    ASSERT_TRUE(WaitUntil(
        [&] {
            return QFileInfo::exists(probe.LockPath()) && QFileInfo::exists(probe.SocketPath());
        },
        20000));
    TSingleInstance meanwhile(dir.filePath("runtime"));
    EXPECT_FALSE(meanwhile.Acquire());

    first.kill(); // no chance to clean up
    ASSERT_TRUE(first.waitForFinished(10000));
    EXPECT_TRUE(QFileInfo::exists(probe.LockPath()));

    TSingleInstance next(dir.filePath("runtime"));
    EXPECT_TRUE(next.Acquire());
    EXPECT_TRUE(next.IsPrimary());
    // And it listens: a hand-over reaches it.
    QString got = "none";
    next.OnDocument = [&](const QString& p) {
        got = p;
        return true;
    };
    QProcess second;
    second.setProcessEnvironment(ProgramEnvironment(dir));
    second.start(PLAKORA_EXECUTABLE, {"/tmp/x.pkd"});
    ASSERT_TRUE(second.waitForStarted(10000));
    ASSERT_TRUE(WaitForExit(second, 20000));
    EXPECT_EQ(got, "/tmp/x.pkd");
}

namespace {

// The history file of a program started with ProgramEnvironment(Dir): it lists a card once
// the window has opened it.
QString HistoryOf(const QTemporaryDir& Dir)
{
    QFile f(Dir.filePath("data/Quillmar/Plakora/history.ini"));
    if (!f.open(QIODevice::ReadOnly)) return QString();
    return QString::fromUtf8(f.readAll());
}

QString WriteCard(const QTemporaryDir& Dir)
{
    plakora::InitializeEngine();
    plakora::RegisterShapeKindClasses();
    plakora::TdtpDocument doc;
    doc.SetPageCount(2);
    doc.SetCurrentPageIndex(0);
    plakora::TsdStorage storage;
    const QString path = Dir.filePath("other.pkd");
    plakora::SaveDocumentFile(doc, storage, path);
    return path;
}

// Starts the program with the card and waits until it shows the card in its own window
// (which it then keeps open: it is ended here). Answers what it wrote on its error output.
QString StartsAndOpensItself(const QTemporaryDir& Dir, const QString& Runtime,
                             const QString& Card)
{
    QProcess second;
    QProcessEnvironment env = ProgramEnvironment(Dir);
    env.insert("XDG_RUNTIME_DIR", Runtime);
    second.setProcessEnvironment(env);
    second.start(PLAKORA_EXECUTABLE, {Card});
    EXPECT_TRUE(second.waitForStarted(10000));
    const bool opened = WaitUntil(
        [&] { return second.state() != QProcess::Running || HistoryOf(Dir).contains(Card); },
        60000);
    EXPECT_TRUE(opened);
    EXPECT_EQ(second.state(), QProcess::Running) << "the second start ended without a window";
    EXPECT_TRUE(HistoryOf(Dir).contains(Card));
    second.kill();
    second.waitForFinished(10000);
    return QString::fromLocal8Bit(second.readAllStandardError());
}

mode_t Mode(const QString& Path)
{
    struct stat st{};
    EXPECT_EQ(lstat(QFile::encodeName(Path).constData(), &st), 0) << Path.toStdString();
    return st.st_mode & 07777;
}

} // namespace

TEST(SingleInstance, EveryLineIsAnsweredAndTheConnectionClosed)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    MakeRuntimeFolder(dir);
    TSingleInstance running(dir.filePath("runtime"));
    ASSERT_TRUE(running.Acquire());
    QStringList received;
    running.OnDocument = [&](const QString& path) {
        received << path;
        return path != "/refused";
    };
    // Three lines in one write, then the peer waits: each is answered, then the running
    // side closes the connection.
    std::atomic<bool> done{false};
    QByteArray answers;
    bool closed = false;
    std::thread peer([&] {
        QLocalSocket socket;
        socket.connectToServer(running.SocketPath());
        if (socket.waitForConnected(5000)) {
            socket.write("/a.pkd\n/b.pkd\n/refused\n");
            socket.waitForBytesWritten(5000);
            while (answers.count('\n') < 3 && socket.waitForReadyRead(5000))
                answers += socket.readAll();
            answers += socket.readAll();
            closed = socket.state() == QLocalSocket::UnconnectedState ||
                     socket.waitForDisconnected(5000);
        }
        done = true;
    });
    WaitUntil([&] { return done.load(); }, 20000);
    peer.join();
    EXPECT_EQ(received, (QStringList{"/a.pkd", "/b.pkd", "/refused"}));
    EXPECT_EQ(answers, "ok\nok\nbusy\n");
    EXPECT_TRUE(closed);
}

TEST(SingleInstance, ASecondStartWhoseHandOverFailsOpensTheCardItself)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    MakeRuntimeFolder(dir);
    const QString card = WriteCard(dir);
    {
        // A running program holds the lock but does not listen (it hangs before it could).
        const TSingleInstance probe(dir.filePath("runtime"));
        QLockFile held(probe.LockPath());
        ASSERT_TRUE(held.tryLock(0));
        ASSERT_FALSE(QFileInfo::exists(probe.SocketPath()));
        const QString said = StartsAndOpensItself(dir, dir.filePath("runtime"), card);
        EXPECT_TRUE(said.contains("did not take the card")) << said.toStdString();
    }
    QDir(dir.filePath("data")).removeRecursively();
    {
        // The runtime folder's path is too long for a socket: the running program holds the
        // lock but cannot listen.
        const QString deep = dir.filePath("runtime/" + QString(120, u'r'));
        ASSERT_TRUE(QDir().mkpath(deep));
        QFile::setPermissions(deep, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        TSingleInstance running(deep);
        ASSERT_TRUE(running.Acquire());
        EXPECT_TRUE(QFileInfo::exists(running.LockPath()));
        QString why;
        EXPECT_FALSE(TSingleInstance(deep).HandOver(card, 500, &why));
        EXPECT_TRUE(why.contains("too long")) << why.toStdString();
        const QString said = StartsAndOpensItself(dir, deep, card);
        EXPECT_TRUE(said.contains("did not take the card")) << said.toStdString();
    }
}

TEST(SingleInstance, TheLockAndSocketLiveOnlyInAFolderOfTheUsersOwn)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QDir().mkpath(dir.filePath("private"));
    QFile::setPermissions(dir.filePath("private"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QDir().mkpath(dir.filePath("shared"));
    QFile::setPermissions(dir.filePath("shared"), QFile::ReadOwner | QFile::WriteOwner |
                                                      QFile::ExeOwner | QFile::ReadOther |
                                                      QFile::WriteOther | QFile::ExeOther);
    QFile::link(dir.filePath("private"), dir.filePath("link"));
    {
        QFile f(dir.filePath("file"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    struct Case
    {
        const char* Folder;
        const char* Problem; // part of the reason, empty: usable
    };
    for (const Case& c : {Case{"private", ""}, Case{"shared", "open to other users"},
                          Case{"link", "is a link"}, Case{"file", "not a folder"},
                          Case{"gone", "cannot be read"}}) {
        SCOPED_TRACE(c.Folder);
        const QString why = TSingleInstance::CheckPrivateFolder(dir.filePath(c.Folder));
        if (*c.Problem == 0)
            EXPECT_TRUE(why.isEmpty()) << why.toStdString();
        else
            EXPECT_TRUE(why.contains(c.Problem)) << why.toStdString();
    }
    // A folder that is missing is made for the user alone.
    {
        TSingleInstance made(dir.filePath("made"));
        EXPECT_TRUE(made.Acquire());
        EXPECT_TRUE(made.IsPrimary());
        EXPECT_TRUE(made.Problem().isEmpty());
        EXPECT_EQ(Mode(dir.filePath("made")), mode_t(0700));
    }
    // In a folder others may enter, the program runs on its own: no lock, no socket there.
    for (const char* folder : {"shared", "link"}) {
        TSingleInstance alone(dir.filePath(folder));
        EXPECT_TRUE(alone.Acquire());
        EXPECT_FALSE(alone.IsPrimary());
        EXPECT_FALSE(alone.Problem().isEmpty());
        EXPECT_FALSE(QFileInfo::exists(alone.LockPath()));
    }
    // Without XDG_RUNTIME_DIR the folder is the user's own in the temporary folder, never the
    // temporary folder itself.
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    qunsetenv("XDG_RUNTIME_DIR");
    const QString folder = TSingleInstance::DefaultFolder();
    qputenv("XDG_RUNTIME_DIR", saved);
    EXPECT_NE(QDir::cleanPath(folder), QDir::cleanPath(QDir::tempPath()));
    EXPECT_EQ(folder, QDir::tempPath() + QStringLiteral("/plakora-%1").arg(uint(geteuid())));

    // Someone else's lock and socket in a shared runtime folder get nothing: the program
    // opens the card itself and says once why it runs on its own.
    MakeRuntimeFolder(dir);
    const QString card = WriteCard(dir);
    QLockFile theirs(dir.filePath("shared/Plakora.lock"));
    ASSERT_TRUE(theirs.tryLock(0));
    QLocalServer listener;
    QLocalServer::removeServer(dir.filePath("shared/Plakora.socket"));
    ASSERT_TRUE(listener.listen(dir.filePath("shared/Plakora.socket")));
    QByteArray overheard;
    QObject::connect(&listener, &QLocalServer::newConnection, [&] {
        while (QLocalSocket* s = listener.nextPendingConnection()) {
            QObject::connect(s, &QLocalSocket::readyRead, [&overheard, s] {
                overheard += s->readAll();
                s->write("ok\n");
            });
        }
    });
    const QString said = StartsAndOpensItself(dir, dir.filePath("shared"), card);
    EXPECT_TRUE(overheard.isEmpty()) << overheard.toStdString();
    EXPECT_EQ(said.count("without its single-instance check"), 1) << said.toStdString();
}

namespace {

int OpenDescriptors()
{
    const auto all = QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot;
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(all).size());
}

// A peer of the socket at Path that connects and says nothing; -1 when the connection cannot
// be made now (the system's queue of waiting connections is full).
int ConnectRaw(const QString& Path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path = QFile::encodeName(Path);
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Whether the running side has closed the raw connection (its end reads as the file's end).
bool ClosedByServer(int Fd)
{
    char c = 0;
    const ssize_t n = ::recv(Fd, &c, 1, MSG_DONTWAIT);
    return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
}

// A later start of the real program hands Card over; the running side (this process) runs its
// event loop meanwhile. Answers the program's exit code (-1: it did not end).
int SecondStart(const QTemporaryDir& Dir, const QString& Card)
{
    QProcess second;
    second.setProcessEnvironment(ProgramEnvironment(Dir));
    second.start(PLAKORA_EXECUTABLE, {Card});
    if (!second.waitForStarted(10000)) return -1;
    if (!WaitForExit(second, 30000)) {
        second.kill();
        second.waitForFinished(5000);
        return -1;
    }
    return second.exitStatus() == QProcess::NormalExit ? second.exitCode() : -1;
}

// A hand-over from another thread of this process while this side runs its event loop.
bool HandOverFromThread(const QString& Folder, const QString& Path, QString* Why = nullptr)
{
    std::atomic<bool> done{false};
    bool ok = false;
    QString why;
    std::thread peer([&] {
        ok = TSingleInstance(Folder).HandOver(Path, 5000, &why);
        done = true;
    });
    WaitUntil([&] { return done.load(); }, 20000);
    peer.join();
    if (Why) *Why = why;
    return ok;
}

} // namespace

TEST(SingleInstance, HeldConnectionsBeyondTheBoundLeaveTheServerListening)
{
    constexpr int Held = 300;
    constexpr int Bound = 16;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    MakeRuntimeFolder(dir);
    TSingleInstance running(dir.filePath("runtime"));
    ASSERT_TRUE(running.Acquire());
    EXPECT_LE(running.MaxConnections(), TSingleInstance::DefaultMaxConnections);
    // Connections held long (no timeout meanwhile): only the bound closes them.
    running.SetLimits(Bound, 600000);
    QStringList received;
    running.OnDocument = [&](const QString& path) {
        received << path;
        return true;
    };
    const int before = OpenDescriptors();
    QElapsedTimer clock;
    clock.start();
    std::vector<int> peers;
    while (int(peers.size()) < Held && clock.elapsed() < 60000) {
        const int fd = ConnectRaw(running.SocketPath());
        if (fd >= 0)
            peers.push_back(fd);
        else
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (peers.size() % 8 == 0) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    ASSERT_EQ(int(peers.size()), Held);
    ASSERT_TRUE(WaitUntil([&] { return running.Counts().Accepted == Held; }, 20000))
        << running.Counts().Accepted;
    const qint64 floodMs = clock.elapsed();
    const int during = OpenDescriptors();
    EXPECT_LE(running.Connections(), Bound);
    EXPECT_EQ(running.Counts().Evicted, Held - Bound);
    // The server's side of the connections is bounded: the peers' own descriptors and the
    // bound, nothing more.
    EXPECT_LE(during - before, Held + Bound + 8);
    // The oldest connections were closed by the running side, the newest are still served.
    int closed = 0;
    ASSERT_TRUE(WaitUntil(
        [&] {
            closed = 0;
            for (int fd : peers)
                closed += ClosedByServer(fd);
            return closed >= Held - Bound;
        },
        20000));
    EXPECT_EQ(closed, Held - Bound);
    for (int i = Held - Bound; i < Held; ++i)
        EXPECT_FALSE(ClosedByServer(peers[size_t(i)])) << "peer " << i;

    // With every connection still held, a genuine second start hands its card over.
    clock.restart();
    EXPECT_EQ(SecondStart(dir, "/tmp/after the flood.pkd"), 0);
    const qint64 secondMs = clock.elapsed();
    EXPECT_EQ(received, QStringList{"/tmp/after the flood.pkd"});
    EXPECT_TRUE(running.IsListening());
    EXPECT_TRUE(QFileInfo(running.SocketPath()).exists());
    for (int fd : peers)
        ::close(fd);
    EXPECT_TRUE(WaitUntil([&] { return running.Connections() == 0; }, 20000));
    const int after = OpenDescriptors();
    EXPECT_LE(after, before + 1);
    std::cout << Held << " held connections (bound " << Bound << "): descriptors " << before
              << " before, " << during << " while held (" << Held << " of them the peers'), "
              << after << " after; " << running.Counts().Evicted << " closed for newer ones in "
              << floodMs << " ms; the second start's hand-over took " << secondMs << " ms\n";
}

TEST(SingleInstance, RunningOutOfDescriptorsClosesTheWaitingConnectionNotTheServer)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    MakeRuntimeFolder(dir);
    struct rlimit saved = {};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    // The program asks for descriptors to spare at its start.
    {
        struct rlimit low = saved;
        low.rlim_cur = std::min<rlim_t>(256, saved.rlim_max);
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
        const int64_t raised = TSingleInstance::RaiseDescriptorLimit();
        EXPECT_EQ(raised, int64_t(std::min<rlim_t>(saved.rlim_max, 4096)));
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
    }
    TSingleInstance running(dir.filePath("runtime"));
    ASSERT_TRUE(running.Acquire());
    QStringList received;
    running.OnDocument = [&](const QString& path) {
        received << path;
        return true;
    };
    // The program's own files have taken every descriptor when a peer connects.
    const int peerFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(peerFd, 0);
    struct rlimit tight = saved;
    tight.rlim_cur = rlim_t(OpenDescriptors() + 32);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
    std::vector<int> fillers;
    for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
        fillers.push_back(fd);
    const int fillerError = errno;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path = QFile::encodeName(running.SocketPath());
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int connected =
        ::connect(peerFd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    // The running side takes the connection and closes it at once; it keeps listening.
    const bool refused = WaitUntil([&] { return running.Counts().Refused >= 1; }, 10000);
    const bool stillListening = running.IsListening();
    for (int fd : fillers)
        ::close(fd);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
    EXPECT_EQ(fillerError, EMFILE);
    ASSERT_EQ(connected, 0) << std::strerror(errno);
    EXPECT_TRUE(refused);
    EXPECT_TRUE(ClosedByServer(peerFd));
    ::close(peerFd);
    EXPECT_TRUE(stillListening);
    EXPECT_TRUE(QFileInfo(running.SocketPath()).exists());
    EXPECT_EQ(running.Counts().Relistened, 0);
    // Once descriptors are free again, hand-overs arrive as before.
    EXPECT_TRUE(HandOverFromThread(dir.filePath("runtime"), "/tmp/x.pkd"));
    EXPECT_EQ(received, QStringList{"/tmp/x.pkd"});
    std::cout << fillers.size() << " descriptors filled; " << running.Counts().Refused
              << " connection(s) closed for want of descriptors, the server still listening\n";
}

TEST(SingleInstance, ASilentConnectionIsClosed)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    MakeRuntimeFolder(dir);
    for (const int timeoutMs : {300, TSingleInstance::DefaultConnectionTimeoutMs}) {
        SCOPED_TRACE(timeoutMs);
        TSingleInstance running(dir.filePath("runtime"));
        ASSERT_TRUE(running.Acquire());
        running.SetLimits(0, timeoutMs);
        QElapsedTimer clock;
        clock.start();
        const int fd = ConnectRaw(running.SocketPath());
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(WaitUntil([&] { return running.Connections() == 1; }, 10000));
        EXPECT_TRUE(WaitUntil([&] { return ClosedByServer(fd); }, 60000));
        EXPECT_TRUE(WaitUntil([&] { return running.Connections() == 0; }, 10000));
        std::cout << "a silent connection (time-out " << timeoutMs << " ms) was closed after "
                  << clock.elapsed() << " ms\n";
        ::close(fd);
    }
}

TEST(SingleInstance, TheServerListensAgainAfterItsSocketOrLockWasRemovedOrReplaced)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    MakeRuntimeFolder(dir);
    const QString folder = dir.filePath("runtime");
    const TSingleInstance probe(folder);
    const QString socketPath = probe.SocketPath();
    struct Case
    {
        const char* Name;
        std::function<void()> Before; // before the running side starts
        std::function<void()> After;  // while it runs
        std::function<void()> Mend;   // once it could not listen
    };
    const auto bindDead = [&] {
        // A socket nobody listens on: connections to it are refused.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray path = QFile::encodeName(socketPath);
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        ::close(fd);
    };
    const Case cases[] = {
        {"removed", nullptr, [&] { ASSERT_TRUE(QFile::remove(socketPath)); }, nullptr},
        {"replaced by a file", nullptr,
         [&] {
             ASSERT_TRUE(QFile::remove(socketPath));
             QFile f(socketPath);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             f.write("not a socket");
         },
         nullptr},
        {"replaced by a dead socket", nullptr,
         [&] {
             ASSERT_TRUE(QFile::remove(socketPath));
             bindDead();
         },
         nullptr},
        {"the folder removed", nullptr, [&] { ASSERT_TRUE(QDir(folder).removeRecursively()); },
         nullptr},
        {"an empty folder in the way", [&] { ASSERT_TRUE(QDir().mkdir(socketPath)); }, nullptr,
         nullptr},
        {"a folder with files in the way",
         [&] {
             ASSERT_TRUE(QDir().mkpath(socketPath + "/inner"));
             QFile f(socketPath + "/inner/kept.txt");
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             f.write("kept");
         },
         nullptr, nullptr},
        {"a folder put where the socket was", nullptr,
         [&] {
             ASSERT_TRUE(QFile::remove(socketPath));
             ASSERT_TRUE(QDir().mkpath(socketPath + "/inner"));
         },
         nullptr},
        {"listen failed: the folder opened to others", nullptr,
         [&] {
             ASSERT_TRUE(QFile::remove(socketPath));
             ASSERT_TRUE(QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner |
                                                           QFile::ExeOwner | QFile::ReadOther |
                                                           QFile::ExeOther));
         },
         [&] {
             ASSERT_TRUE(QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner |
                                                           QFile::ExeOwner));
         }},
        {"the lock removed", nullptr, [&] { ASSERT_TRUE(QFile::remove(probe.LockPath())); },
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        MakeRuntimeFolder(dir);
        if (c.Before) c.Before();
        TSingleInstance running(folder);
        ASSERT_TRUE(running.Acquire());
        ASSERT_TRUE(running.IsPrimary());
        running.SetLimits(0, 0, 50);
        QStringList received;
        running.OnDocument = [&](const QString& path) {
            received << path;
            return true;
        };
        if (c.After) c.After();
        if (c.Mend) {
            EXPECT_TRUE(WaitUntil([&] { return !running.IsListening(); }, 10000));
            // It keeps trying, and listens once the way is clear.
            WaitUntil([] { return false; }, 200);
            EXPECT_FALSE(running.IsListening());
            c.Mend();
        }
        EXPECT_TRUE(WaitUntil(
            [&] {
                struct stat st = {};
                return running.IsListening() &&
                       ::lstat(QFile::encodeName(socketPath).constData(), &st) == 0 &&
                       S_ISSOCK(st.st_mode) && QFileInfo::exists(probe.LockPath());
            },
            10000));
        EXPECT_EQ(TSingleInstance::CheckPrivateFolder(folder), QString());
        EXPECT_TRUE(HandOverFromThread(folder, "/tmp/again.pkd"));
        EXPECT_EQ(received, QStringList{"/tmp/again.pkd"});
        // Still the one program: another start finds the lock held.
        TSingleInstance other(folder);
        EXPECT_FALSE(other.Acquire());
        // The socket was made again, except where only the lock had gone or the way was
        // cleared before the first listen.
        if (std::string(c.Name) == "the lock removed" || c.Before) {
            EXPECT_EQ(running.Counts().Relistened, 0);
        } else {
            EXPECT_GE(running.Counts().Relistened, 1);
        }
        // A folder with something in it was moved aside whole, not emptied.
        const bool filled = std::string(c.Name).find("files") != std::string::npos ||
                            std::string(c.Name).find("put where") != std::string::npos;
        EXPECT_EQ(running.Counts().MovedAside, filled ? 1 : 0);
        if (std::string(c.Name) == "a folder with files in the way") {
            QFile kept(socketPath + "~1/inner/kept.txt");
            EXPECT_TRUE(kept.open(QIODevice::ReadOnly));
            EXPECT_EQ(kept.readAll(), "kept");
        }
    }
}

TEST(SingleInstance, OnlyAnAbsolutePathOrNothingIsAHandOver)
{
    struct Case
    {
        QByteArray Line;
        bool IsHandOver;
    };
    const Case cases[] = {
        {"", true},
        {"/a.pkd", true},
        {"/home/u/Karty/zażółć gęślą.pkd", true},
        {"/" + QByteArray(4095, 'a'), true},
        {"/" + QByteArray(4096, 'a'), false},
        {"relative.pkd", false},
        {"/a\tb.pkd", false},
        {"/a\rb.pkd", false},
        {QByteArray("/a\0b", 4), false},
        {"/a\x7f", false},
        {"/\xff\xfe.pkd", false},
        {"/\xc4", false},
        {"/\xed\xa0\x80.pkd", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Line.left(40).toStdString());
        QString path = "untouched";
        EXPECT_EQ(TSingleInstance::ParseHandOver(c.Line, path), c.IsHandOver);
        if (c.IsHandOver) {
            EXPECT_EQ(path.toUtf8(), c.Line);
        }
    }
    // On the socket: a line that is no hand-over closes its connection unanswered, and the
    // lines after it are not served.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    MakeRuntimeFolder(dir);
    TSingleInstance running(dir.filePath("runtime"));
    ASSERT_TRUE(running.Acquire());
    QStringList received;
    running.OnDocument = [&](const QString& path) {
        received << path;
        return true;
    };
    std::atomic<bool> done{false};
    QByteArray answers;
    std::thread peer([&] {
        QLocalSocket socket;
        socket.connectToServer(running.SocketPath());
        if (socket.waitForConnected(5000)) {
            socket.write("/first.pkd\nnot a path\n/third.pkd\n");
            socket.waitForBytesWritten(5000);
            while (socket.waitForReadyRead(5000))
                answers += socket.readAll();
            answers += socket.readAll();
        }
        done = true;
    });
    WaitUntil([&] { return done.load(); }, 20000);
    peer.join();
    EXPECT_EQ(received, QStringList{"/first.pkd"});
    EXPECT_EQ(answers, "ok\n");
    EXPECT_EQ(running.Counts().Malformed, 1);
}

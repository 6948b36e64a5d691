#include "SingleInstance.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QLockFile>
#include <QSocketNotifier>
#include <QStringDecoder>
#include <QThread>
#include <QTimer>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

namespace plakora {

namespace {

// The longest socket path the system takes (its address field less the closing zero).
constexpr qsizetype MaxSocketPath = qsizetype(sizeof(sockaddr_un::sun_path)) - 1;
// Connections the system keeps waiting for the running side to accept them.
constexpr int Backlog = 16;
// Connections taken per wake-up, so that a flood of them does not hold the event loop.
constexpr int AcceptsPerWake = 16;
// How long the listener rests when no descriptor is left even to refuse a connection.
constexpr int RestMs = 100;
// The highest soft limit of open descriptors the program asks for.
constexpr rlim_t WantedDescriptors = 4096;
// How many free names a folder in the socket's way is offered ("Plakora.socket~1", …).
constexpr int AsideNames = 100;

QString ErrnoText(int Error)
{
    return QString::fromLocal8Bit(std::strerror(Error));
}

int OpenReserve()
{
    return ::open("/dev/null", O_RDONLY | O_CLOEXEC);
}

} // namespace

TSingleInstance::TSingleInstance(const QString& Folder) : FFolder(Folder) {}

TSingleInstance::~TSingleInstance()
{
    OnDocument = nullptr;
    // The connections and the notifier go first, then the socket and the lock.
    FConnections.clear();
    FContext.reset();
    FNotifier = nullptr;
    FWatch = nullptr;
    if (FListenFd >= 0) {
        ::close(FListenFd);
        FListenFd = -1;
        if (SocketIsOurs()) ::unlink(QFile::encodeName(SocketPath()).constData());
    }
    if (FReserveFd >= 0) ::close(FReserveFd);
    FLock.reset();
}

QString TSingleInstance::DefaultFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty()) return runtime;
    return QDir::tempPath() + QStringLiteral("/plakora-%1").arg(uint(geteuid()));
}

QString TSingleInstance::CheckPrivateFolder(const QString& Path)
{
    if (Path.isEmpty()) return QStringLiteral("there is no runtime folder");
    struct stat st = {};
    if (lstat(QFile::encodeName(Path).constData(), &st) != 0)
        return QStringLiteral("\"%1\" cannot be read (%2)").arg(Path, ErrnoText(errno));
    if (S_ISLNK(st.st_mode)) return QStringLiteral("\"%1\" is a link").arg(Path);
    if (!S_ISDIR(st.st_mode)) return QStringLiteral("\"%1\" is not a folder").arg(Path);
    if (st.st_uid != geteuid()) return QStringLiteral("\"%1\" belongs to another user").arg(Path);
    if ((st.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        return QStringLiteral("\"%1\" is open to other users").arg(Path);
    return QString();
}

int64_t TSingleInstance::RaiseDescriptorLimit()
{
    struct rlimit limit = {};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return -1;
    const rlim_t wanted = limit.rlim_max == RLIM_INFINITY
                              ? WantedDescriptors
                              : std::min(limit.rlim_max, WantedDescriptors);
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < wanted) {
        const rlim_t before = limit.rlim_cur;
        limit.rlim_cur = wanted;
        if (setrlimit(RLIMIT_NOFILE, &limit) != 0) limit.rlim_cur = before;
    }
    return limit.rlim_cur == RLIM_INFINITY ? int64_t(-1) : int64_t(limit.rlim_cur);
}

bool TSingleInstance::ParseHandOver(const QByteArray& Line, QString& Path)
{
    if (Line.isEmpty()) {
        Path.clear();
        return true;
    }
    if (Line.size() >= MaxLine || Line.front() != '/') return false;
    for (const char c : Line)
        if (uchar(c) < 0x20 || uchar(c) == 0x7f) return false;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString path = decoder.decode(Line);
    if (decoder.hasError()) return false;
    Path = std::move(path);
    return true;
}

QString TSingleInstance::LockPath() const
{
    return FFolder + QStringLiteral("/Plakora.lock");
}

QString TSingleInstance::SocketPath() const
{
    return FFolder + QStringLiteral("/Plakora.socket");
}

void TSingleInstance::SetLimits(int32_t MaxConnections, int ConnectionTimeoutMs, int WatchMs)
{
    if (MaxConnections > 0) FMaxConnections = MaxConnections;
    if (ConnectionTimeoutMs > 0) FConnectionTimeoutMs = ConnectionTimeoutMs;
    if (WatchMs > 0 && FWatch) FWatch->setInterval(WatchMs);
    while (int32_t(FConnections.size()) > FMaxConnections)
        MakeRoom();
}

bool TSingleInstance::Acquire()
{
    if (FLock) return true;
    FProblem.clear();
    // The folder is made for this user alone; one that exists must already be private.
    if (!FFolder.isEmpty() && mkdir(QFile::encodeName(FFolder).constData(), 0700) != 0 &&
        errno != EEXIST) {
        FProblem = QStringLiteral("\"%1\" cannot be made (%2)").arg(FFolder, ErrnoText(errno));
        return true;
    }
    FProblem = CheckPrivateFolder(FFolder);
    if (!FProblem.isEmpty()) return true;
    auto lock = std::make_unique<QLockFile>(LockPath());
    // Only a lock whose process is gone is stale, however old it is.
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0)) {
        if (lock->error() == QLockFile::LockFailedError) return false;
        FProblem = QStringLiteral("the lock \"%1\" cannot be made").arg(LockPath());
        return true;
    }
    FLock = std::move(lock);
    FCounts = TCounts();
    // The connections stay well below the descriptors the program may open, so that its own
    // files always find one.
    struct rlimit limit = {};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        FMaxConnections =
            std::clamp(int32_t(std::min<rlim_t>(limit.rlim_cur / 8, 1 << 20)), 1, FMaxConnections);
    FContext = std::make_unique<QObject>();
    FWatch = new QTimer(FContext.get());
    FWatch->setInterval(DefaultWatchMs);
    QObject::connect(FWatch, &QTimer::timeout, FContext.get(), [this] { Watch(); });
    FWatch->start();
    FReserveFd = OpenReserve();
    // The program still runs when it cannot listen; later starts then cannot hand documents
    // over until the periodic check manages to listen.
    Listen();
    return true;
}

bool TSingleInstance::Listen()
{
    CloseListener();
    const QByteArray path = QFile::encodeName(SocketPath());
    if (path.size() > MaxSocketPath) {
        Warn(QStringLiteral("the path is too long for a socket"));
        return false;
    }
    // The folder may have gone (a clean-up at log-out) or changed hands meanwhile: the socket
    // is made only in a folder of the user's own.
    if (mkdir(QFile::encodeName(FFolder).constData(), 0700) != 0 && errno != EEXIST) {
        Warn(QStringLiteral("the folder cannot be made (%1)").arg(ErrnoText(errno)));
        return false;
    }
    if (const QString why = CheckPrivateFolder(FFolder); !why.isEmpty()) {
        Warn(why);
        return false;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        Warn(ErrnoText(errno));
        return false;
    }
    // We hold the lock and the folder is ours alone, so whatever is at the path is left by
    // an ended program or put there by mistake: it makes way for the socket.
    if (!ClearSocketPath(path)) {
        ::close(fd);
        return false;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    struct stat st = {};
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::chmod(path.constData(), 0600) != 0 || ::listen(fd, Backlog) != 0 ||
        ::lstat(path.constData(), &st) != 0) {
        const int error = errno;
        ::close(fd);
        Warn(ErrnoText(error));
        return false;
    }
    FListenFd = fd;
    FSocketDev = st.st_dev;
    FSocketIno = st.st_ino;
    FNotifier = new QSocketNotifier(qintptr(fd), QSocketNotifier::Read, FContext.get());
    QObject::connect(FNotifier, &QSocketNotifier::activated, FContext.get(),
                     [this] { AcceptPending(); });
    if (FReserveFd < 0) FReserveFd = OpenReserve();
    if (!FLastWarning.isEmpty()) {
        qWarning("Plakora: listens on %s again", qPrintable(SocketPath()));
        FLastWarning.clear();
    }
    return true;
}

bool TSingleInstance::ClearSocketPath(const QByteArray& Path)
{
    const auto inTheWay = [this](int Error) {
        Warn(QStringLiteral("\"%1\" is in the way (%2)").arg(SocketPath(), ErrnoText(Error)));
        return false;
    };
    struct stat st = {};
    if (::lstat(Path.constData(), &st) != 0) return errno == ENOENT || inTheWay(errno);
    if (!S_ISDIR(st.st_mode))
        return ::unlink(Path.constData()) == 0 || errno == ENOENT || inTheWay(errno);
    // A folder: an empty one goes; one with something in it is moved aside under a free name,
    // with all it holds.
    if (::rmdir(Path.constData()) == 0 || errno == ENOENT) return true;
    int error = errno;
    for (int n = 1; n <= AsideNames; ++n) {
        const QByteArray aside = Path + '~' + QByteArray::number(n);
        struct stat taken = {};
        if (::lstat(aside.constData(), &taken) == 0) continue;
        if (errno != ENOENT) break;
        if (::rename(Path.constData(), aside.constData()) != 0) {
            error = errno;
            break;
        }
        ++FCounts.MovedAside;
        qWarning("Plakora: moved the folder in the socket's way to %s", aside.constData());
        return true;
    }
    return inTheWay(error);
}

void TSingleInstance::CloseListener()
{
    if (FNotifier) {
        FNotifier->setEnabled(false);
        FNotifier->deleteLater();
        FNotifier = nullptr;
    }
    if (FListenFd >= 0) {
        ::close(FListenFd);
        FListenFd = -1;
    }
}

void TSingleInstance::Warn(const QString& Why)
{
    // Each reason once, not with every check.
    if (Why == FLastWarning) return;
    FLastWarning = Why;
    qWarning("Plakora: cannot listen on %s: %s", qPrintable(SocketPath()), qPrintable(Why));
}

bool TSingleInstance::SocketIsOurs() const
{
    struct stat st = {};
    return ::lstat(QFile::encodeName(SocketPath()).constData(), &st) == 0 && S_ISSOCK(st.st_mode) &&
           st.st_dev == FSocketDev && st.st_ino == FSocketIno;
}

bool TSingleInstance::KeepLock()
{
    if (FLockLost) return false;
    qint64 pid = 0;
    QString host, app;
    if (FLock->getLockInfo(&pid, &host, &app)) {
        if (pid == qint64(getpid())) return true;
        // Another program holds the lock now (ours was removed and taken): its socket is
        // left alone, and this program goes on on its own. Our lock object would remove the
        // other program's file when it is unlocked, so it is let go of without unlocking.
        FLockLost = true;
        (void)FLock.release();
        qWarning("Plakora: the lock %s was taken by another program", qPrintable(LockPath()));
        return false;
    }
    // The lock file was removed (or spoilt), maybe with its folder: it is taken again, so that
    // a later start still finds this program running. Not in a folder that is no longer the
    // user's own: the next check tries again.
    if (mkdir(QFile::encodeName(FFolder).constData(), 0700) != 0 && errno != EEXIST) return false;
    if (!CheckPrivateFolder(FFolder).isEmpty()) return false;
    FLock.reset();
    auto lock = std::make_unique<QLockFile>(LockPath());
    lock->setStaleLockTime(0);
    if (lock->tryLock(0)) {
        FLock = std::move(lock);
        return true;
    }
    FLock = std::move(lock);
    FLockLost = true;
    qWarning("Plakora: the lock %s cannot be taken again", qPrintable(LockPath()));
    return false;
}

void TSingleInstance::Watch()
{
    if (!FLock || FLockLost || !KeepLock()) return;
    if (FListenFd >= 0 && SocketIsOurs()) return;
    if (Listen()) ++FCounts.Relistened;
}

void TSingleInstance::AcceptPending()
{
    for (int i = 0; i < AcceptsPerWake && FListenFd >= 0; ++i) {
        const int fd = ::accept4(FListenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd >= 0) {
            ServeConnection(fd);
            continue;
        }
        switch (errno) {
        case EINTR:
        case ECONNABORTED:
        case EPROTO:
            continue;
        case EAGAIN:
#if EWOULDBLOCK != EAGAIN
        case EWOULDBLOCK:
#endif
            return;
        case EMFILE:
        case ENFILE:
        case ENOBUFS:
        case ENOMEM:
            OutOfDescriptors();
            return;
        default:
            // The listener itself failed: it is made again by the next check.
            Warn(ErrnoText(errno));
            CloseListener();
            return;
        }
    }
}

void TSingleInstance::OutOfDescriptors()
{
    // The spare descriptor makes room to take the waiting connection and close it at once,
    // so that it neither waits forever nor wakes the listener again and again.
    if (FReserveFd >= 0) {
        ::close(FReserveFd);
        FReserveFd = -1;
        const int fd = ::accept4(FListenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) {
            ::close(fd);
            ++FCounts.Refused;
        }
        FReserveFd = OpenReserve();
        if (FReserveFd >= 0) return;
    }
    // Not even that: the listener rests a moment; the socket stays where it is.
    if (!FNotifier) return;
    FNotifier->setEnabled(false);
    QTimer::singleShot(RestMs, FNotifier, [this] {
        if (FNotifier) FNotifier->setEnabled(true);
        if (FReserveFd < 0) FReserveFd = OpenReserve();
    });
}

TSingleInstance::TConnection* TSingleInstance::Find(QLocalSocket* Socket)
{
    for (TConnection& c : FConnections)
        if (c.Socket == Socket) return &c;
    return nullptr;
}

void TSingleInstance::Drop(QLocalSocket* Socket)
{
    const auto it = std::find_if(FConnections.begin(), FConnections.end(),
                                 [Socket](const TConnection& c) { return c.Socket == Socket; });
    if (it == FConnections.end()) return;
    FConnections.erase(it);
    Socket->abort();
    Socket->deleteLater();
}

bool TSingleInstance::HasWholeLine(const TConnection& Connection)
{
    QLocalSocket* socket = Connection.Socket;
    if (socket->canReadLine()) return true;
    // What the system holds for the socket and has not been read yet: a peer that wrote its
    // line at once has it there even before the socket was read for the first time.
    char waiting[MaxLine + 1];
    const ssize_t n =
        ::recv(int(socket->socketDescriptor()), waiting, sizeof waiting, MSG_PEEK | MSG_DONTWAIT);
    return n > 0 && std::memchr(waiting, '\n', size_t(n)) != nullptr;
}

void TSingleInstance::MakeRoom()
{
    if (FConnections.empty()) return;
    // The connections are in the order they came. The oldest one that is neither answered
    // nor carrying a whole line goes, else the oldest unanswered one, else the oldest. A
    // connection that only sent part of a line is not worth more than a newer one that has
    // not been read yet: a flood of such peers cannot push out the start that is handing over.
    auto victim = std::find_if(FConnections.begin(), FConnections.end(), [](const TConnection& c) {
        return !c.Answered && !HasWholeLine(c);
    });
    if (victim == FConnections.end())
        victim = std::find_if(FConnections.begin(), FConnections.end(),
                              [](const TConnection& c) { return !c.Answered; });
    if (victim == FConnections.end()) victim = FConnections.begin();
    ++FCounts.Evicted;
    Drop(victim->Socket);
}

void TSingleInstance::ServeConnection(int Descriptor)
{
    auto* socket = new QLocalSocket(FContext.get());
    if (!socket->setSocketDescriptor(qintptr(Descriptor), QLocalSocket::ConnectedState,
                                     QIODevice::ReadWrite)) {
        ::close(Descriptor);
        delete socket;
        return;
    }
    ++FCounts.Accepted;
    while (int32_t(FConnections.size()) >= FMaxConnections)
        MakeRoom();
    FConnections.push_back(TConnection{socket, false});
    // No more than one line's worth waits unread: a longer line is no hand-over.
    socket->setReadBufferSize(MaxLine + 1);
    QObject::connect(socket, &QLocalSocket::disconnected, FContext.get(),
                     [this, socket] { Drop(socket); });
    // A peer that says nothing does not keep its connection.
    QTimer::singleShot(FConnectionTimeoutMs, socket, [this, socket] { Drop(socket); });
    QObject::connect(socket, &QLocalSocket::readyRead, FContext.get(),
                     [this, socket] { ReadConnection(socket); });
    if (socket->bytesAvailable() > 0) ReadConnection(socket);
}

void TSingleInstance::ReadConnection(QLocalSocket* Socket)
{
    TConnection* connection = Find(Socket);
    // A connection being closed reads nothing more.
    if (!connection || Socket->state() != QLocalSocket::ConnectedState) return;
    // Every whole line that has come is answered; the queue decides when it is served. A
    // line that is no hand-over is not answered and ends the connection (after the answers
    // given before it), with nothing after it served.
    bool answered = false;
    while (Socket->canReadLine()) {
        const QByteArray line = Socket->readLine(MaxLine + 1);
        QString path;
        if (!line.endsWith('\n') || !ParseHandOver(line.chopped(1), path)) {
            ++FCounts.Malformed;
            if (answered)
                Socket->disconnectFromServer();
            else
                Drop(Socket);
            return;
        }
        const bool taken = OnDocument && OnDocument(path);
        Socket->write(taken ? "ok\n" : "busy\n");
        answered = true;
        // OnDocument does not touch the connections, so the entry is still there.
        connection->Answered = true;
    }
    if (Socket->bytesAvailable() >= MaxLine) {
        ++FCounts.Malformed;
        Drop(Socket);
        return;
    }
    // One connection carries one hand-over: it is closed once answered (after the answer is
    // written).
    if (answered) Socket->disconnectFromServer();
}

namespace {

// A connection to the socket at Path, or -1 with errno saying why: ENOENT or ECONNREFUSED when
// nothing listens there, EAGAIN when a listener's queue of waiting connections is full.
int ConnectTo(const QByteArray& Path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, Path.constData(), size_t(Path.size()));
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

} // namespace

bool TSingleInstance::HandOver(const QString& DocumentPath, int ListenMs, QString* Error,
                               int AnswerMs) const
{
    const auto fail = [Error](const QString& Why) {
        if (Error) *Error = Why;
        return false;
    };
    const QByteArray socketPath = QFile::encodeName(SocketPath());
    if (socketPath.size() > MaxSocketPath)
        return fail(QStringLiteral("the socket path \"%1\" is too long").arg(SocketPath()));
    QDeadlineTimer deadline(ListenMs);
    const auto remaining = [&deadline] {
        return int(std::clamp<qint64>(deadline.remainingTime(), 1, INT_MAX));
    };
    // Once a program is found listening, it runs and has longer to answer.
    bool listens = false;
    const auto found = [&] {
        if (listens) return;
        listens = true;
        if (deadline.remainingTime() < AnswerMs) deadline.setRemainingTime(AnswerMs);
    };
    QByteArray message = DocumentPath.toUtf8();
    message.replace('\n', ' ');
    message += '\n';
    QString last = QStringLiteral("no program listens on \"%1\"").arg(SocketPath());
    // The running program may still be starting: retry until it listens. A connection it
    // closed unanswered (it had to make room for others, or its socket was made again) is
    // made again.
    while (!deadline.hasExpired()) {
        const int fd = ConnectTo(socketPath);
        if (fd < 0) {
            const int error = errno;
            if (error == EAGAIN || error == EWOULDBLOCK) {
                // It listens, but the connections waiting for it fill its queue: a moment on,
                // one of them will have been taken.
                found();
                last = QStringLiteral("the running program takes no more connections now");
                QThread::msleep(5);
            } else {
                last = QStringLiteral("no program listens on \"%1\" (%2)")
                           .arg(SocketPath(), ErrnoText(error));
                QThread::msleep(50);
            }
            continue;
        }
        found();
        QLocalSocket socket;
        if (!socket.setSocketDescriptor(qintptr(fd), QLocalSocket::ConnectedState,
                                        QIODevice::ReadWrite)) {
            ::close(fd);
            return fail(
                QStringLiteral("the connection cannot be used (%1)").arg(socket.errorString()));
        }
        socket.write(message);
        while (socket.bytesToWrite() > 0 && socket.state() == QLocalSocket::ConnectedState &&
               socket.waitForBytesWritten(remaining()))
            ;
        while (!socket.canReadLine() && socket.waitForReadyRead(remaining()))
            ;
        if (socket.canReadLine()) {
            const QByteArray answer = socket.readLine();
            if (answer == "ok\n") return true;
            return fail(answer == "busy\n" ? QStringLiteral("the running program is busy")
                                           : QStringLiteral("the running program gave no answer"));
        }
        if (socket.state() == QLocalSocket::ConnectedState)
            return fail(QStringLiteral("the running program did not answer"));
        last = QStringLiteral("the running program closed the connection without an answer");
        QThread::msleep(50);
    }
    return fail(last);
}

} // namespace plakora

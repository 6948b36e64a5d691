#include "SingleInstance.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QThread>
#include <QTimer>

#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace plakora {

namespace {

// A hand-over is one line of UTF-8; longer lines are not a path and are dropped.
constexpr qint64 MaxMessage = 64 * 1024;
// A connection that sends no whole line in this time is dropped.
constexpr int ConnectionTimeoutMs = 5000;

// The longest socket path the system takes (its address field less the closing zero).
constexpr qsizetype MaxSocketPath = qsizetype(sizeof(sockaddr_un::sun_path)) - 1;

} // namespace

TSingleInstance::TSingleInstance(const QString& Folder) : FFolder(Folder) {}

TSingleInstance::~TSingleInstance()
{
    if (FServer) FServer->close();
    if (FLock) FLock->unlock();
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
    struct stat st{};
    if (lstat(QFile::encodeName(Path).constData(), &st) != 0)
        return QStringLiteral("\"%1\" cannot be read (%2)")
            .arg(Path, QString::fromLocal8Bit(std::strerror(errno)));
    if (S_ISLNK(st.st_mode)) return QStringLiteral("\"%1\" is a link").arg(Path);
    if (!S_ISDIR(st.st_mode)) return QStringLiteral("\"%1\" is not a folder").arg(Path);
    if (st.st_uid != geteuid()) return QStringLiteral("\"%1\" belongs to another user").arg(Path);
    if ((st.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        return QStringLiteral("\"%1\" is open to other users").arg(Path);
    return QString();
}

QString TSingleInstance::LockPath() const
{
    return FFolder + QStringLiteral("/Plakora.lock");
}

QString TSingleInstance::SocketPath() const
{
    return FFolder + QStringLiteral("/Plakora.socket");
}

bool TSingleInstance::Acquire()
{
    if (FServer || FLock) return true;
    FProblem.clear();
    // The folder is made for this user alone; one that exists must already be private.
    if (!FFolder.isEmpty() && mkdir(QFile::encodeName(FFolder).constData(), 0700) != 0 &&
        errno != EEXIST) {
        FProblem = QStringLiteral("\"%1\" cannot be made (%2)")
                       .arg(FFolder, QString::fromLocal8Bit(std::strerror(errno)));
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
    // We hold the lock, so a socket left here belongs to a program that has ended.
    QLocalServer::removeServer(SocketPath());
    FServer = std::make_unique<QLocalServer>();
    FServer->setSocketOptions(QLocalServer::UserAccessOption);
    if (SocketPath().toLocal8Bit().size() > MaxSocketPath || !FServer->listen(SocketPath())) {
        // The program still runs alone; later starts then cannot hand documents over.
        qWarning("Plakora: cannot listen on %s: %s", qPrintable(SocketPath()),
                 SocketPath().toLocal8Bit().size() > MaxSocketPath
                     ? "the path is too long for a socket"
                     : qPrintable(FServer->errorString()));
    }
    QObject::connect(FServer.get(), &QLocalServer::newConnection, FServer.get(), [this] {
        while (QLocalSocket* socket = FServer->nextPendingConnection())
            ServeConnection(socket);
    });
    return true;
}

void TSingleInstance::ServeConnection(QLocalSocket* Socket)
{
    QObject::connect(Socket, &QLocalSocket::disconnected, Socket, &QObject::deleteLater);
    // A peer that says nothing does not keep its connection.
    QTimer::singleShot(ConnectionTimeoutMs, Socket, [Socket] { Socket->abort(); });
    QObject::connect(Socket, &QLocalSocket::readyRead, Socket, [this, Socket] {
        // Every whole line that has come is answered; the queue decides when it is served.
        bool answered = false;
        while (Socket->canReadLine()) {
            const QByteArray line = Socket->readLine(MaxMessage + 1);
            if (!line.endsWith('\n')) {
                Socket->abort();
                return;
            }
            const QString path = QString::fromUtf8(line.chopped(1));
            const bool taken = OnDocument && OnDocument(path);
            Socket->write(taken ? "ok\n" : "busy\n");
            answered = true;
        }
        if (Socket->bytesAvailable() > MaxMessage) {
            Socket->abort();
            return;
        }
        // One connection carries one hand-over: it is closed once answered (after the
        // answer is written).
        if (answered) Socket->disconnectFromServer();
    });
}

bool TSingleInstance::HandOver(const QString& DocumentPath, int TimeoutMs, QString* Error) const
{
    const auto fail = [Error](const QString& Why) {
        if (Error) *Error = Why;
        return false;
    };
    if (SocketPath().toLocal8Bit().size() > MaxSocketPath)
        return fail(QStringLiteral("the socket path \"%1\" is too long").arg(SocketPath()));
    QDeadlineTimer deadline(TimeoutMs);
    QByteArray message = DocumentPath.toUtf8();
    message.replace('\n', ' ');
    message += '\n';
    QString last = QStringLiteral("no program listens on \"%1\"").arg(SocketPath());
    // The running program may still be starting: retry until it listens.
    while (!deadline.hasExpired()) {
        QLocalSocket socket;
        socket.connectToServer(SocketPath());
        if (socket.waitForConnected(int(std::max<qint64>(1, deadline.remainingTime())))) {
            socket.write(message);
            if (!socket.waitForBytesWritten(int(std::max<qint64>(1, deadline.remainingTime()))))
                return fail(QStringLiteral("the running program took no message"));
            while (!socket.canReadLine() &&
                   socket.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime()))))
                ;
            if (!socket.canReadLine())
                return fail(QStringLiteral("the running program did not answer"));
            const QByteArray answer = socket.readLine();
            if (answer == "ok\n") return true;
            return fail(answer == "busy\n" ? QStringLiteral("the running program is busy")
                                           : QStringLiteral("the running program gave no answer"));
        }
        last = QStringLiteral("no program listens on \"%1\" (%2)")
                   .arg(SocketPath(), socket.errorString());
        QThread::msleep(50);
    }
    return fail(last);
}

} // namespace plakora

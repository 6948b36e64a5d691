#include "SingleInstance.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QPointer>
#include <QStandardPaths>
#include <QThread>

namespace plakora {

namespace {

// A hand-over is one line of UTF-8; longer lines are not a path and are dropped.
constexpr qint64 MaxMessage = 64 * 1024;

} // namespace

TSingleInstance::TSingleInstance(const QString& Folder) : FFolder(Folder) {}

TSingleInstance::~TSingleInstance()
{
    if (FServer) FServer->close();
    if (FLock) FLock->unlock();
}

QString TSingleInstance::DefaultFolder()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty()) folder = QDir::tempPath();
    return folder;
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
    if (FServer) return true;
    QDir().mkpath(FFolder);
    auto lock = std::make_unique<QLockFile>(LockPath());
    // Only a lock whose process is gone is stale, however old it is.
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0)) return false;
    FLock = std::move(lock);
    // We hold the lock, so a socket left here belongs to a program that has ended.
    QLocalServer::removeServer(SocketPath());
    FServer = std::make_unique<QLocalServer>();
    FServer->setSocketOptions(QLocalServer::UserAccessOption);
    if (!FServer->listen(SocketPath())) {
        // The program still runs alone; later starts then cannot hand documents over.
        qWarning("Plakora: cannot listen on %s: %s", qPrintable(SocketPath()),
                 qPrintable(FServer->errorString()));
    }
    QObject::connect(FServer.get(), &QLocalServer::newConnection, FServer.get(), [this] {
        while (QLocalSocket* socket = FServer->nextPendingConnection()) {
            QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
                if (!socket->canReadLine()) {
                    if (socket->bytesAvailable() > MaxMessage) socket->abort();
                    return;
                }
                const QByteArray line = socket->readLine(MaxMessage + 1);
                if (!line.endsWith('\n')) {
                    socket->abort();
                    return;
                }
                socket->write("ok\n");
                socket->flush();
                const QString path = QString::fromUtf8(line.chopped(1));
                if (OnDocument) OnDocument(path);
            });
        }
    });
    return true;
}

bool TSingleInstance::HandOver(const QString& DocumentPath, int TimeoutMs) const
{
    QDeadlineTimer deadline(TimeoutMs);
    QByteArray message = DocumentPath.toUtf8();
    message.replace('\n', ' ');
    message += '\n';
    // The running program may still be starting: retry until it listens.
    while (!deadline.hasExpired()) {
        QLocalSocket socket;
        socket.connectToServer(SocketPath());
        if (socket.waitForConnected(int(std::max<qint64>(1, deadline.remainingTime())))) {
            socket.write(message);
            if (!socket.waitForBytesWritten(int(std::max<qint64>(1, deadline.remainingTime()))))
                return false;
            while (!socket.canReadLine() &&
                   socket.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime()))))
                ;
            return socket.canReadLine() && socket.readLine() == "ok\n";
        }
        QThread::msleep(50);
    }
    return false;
}

} // namespace plakora

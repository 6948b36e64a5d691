// One running program per user: the first start holds a lock file in the runtime folder and
// listens on a local socket beside it; a later start finds the lock held, hands its document
// argument to the running program over the socket and ends without a window. A lock left by
// a program that crashed belongs to no running process and is taken over.
#pragma once

#include <QString>

#include <functional>
#include <memory>

class QLocalServer;
class QLockFile;

namespace plakora {

class TSingleInstance
{
public:
    // Folder: where the lock and the socket live (the runtime folder by default).
    explicit TSingleInstance(const QString& Folder = DefaultFolder());
    ~TSingleInstance();
    TSingleInstance(const TSingleInstance&) = delete;
    TSingleInstance& operator=(const TSingleInstance&) = delete;

    static QString DefaultFolder();
    QString LockPath() const;
    QString SocketPath() const;

    // Takes the lock and starts listening; false when another running program holds it.
    bool Acquire();
    bool IsPrimary() const { return FServer != nullptr; }
    // From a later start: sends the document path (an absolute path, or empty for none) to
    // the running program and waits up to TimeoutMs for it to take it. False when no running
    // program took it.
    bool HandOver(const QString& DocumentPath, int TimeoutMs = 3000) const;

    // Called in the running program for every hand-over, with the path (maybe empty).
    std::function<void(const QString&)> OnDocument;

private:
    QString FFolder;
    std::unique_ptr<QLockFile> FLock;
    std::unique_ptr<QLocalServer> FServer;
};

} // namespace plakora

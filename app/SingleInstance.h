// One running program per user: the first start holds a lock file in a private runtime
// folder and listens on a local socket beside it; a later start finds the lock held, hands
// its document argument to the running program over the socket and ends without a window. A
// lock left by a program that crashed belongs to no running process and is taken over.
// The folder must be the user's own (a directory, not a link, owned by the user, closed to
// everyone else); without such a folder the program runs on its own, without single instance.
#pragma once

#include <QString>

#include <functional>
#include <memory>

class QLocalServer;
class QLocalSocket;
class QLockFile;

namespace plakora {

class TSingleInstance
{
public:
    // Folder: where the lock and the socket live (the private runtime folder by default;
    // empty when there is none).
    explicit TSingleInstance(const QString& Folder = DefaultFolder());
    ~TSingleInstance();
    TSingleInstance(const TSingleInstance&) = delete;
    TSingleInstance& operator=(const TSingleInstance&) = delete;

    // $XDG_RUNTIME_DIR when it is set, else a folder of the user's own in the temporary
    // folder ("plakora-<uid>", made when missing). Never a folder others may enter.
    static QString DefaultFolder();
    // Why Path is no private folder of this user (it is missing, a link, not a directory,
    // someone else's, or open to others); empty when it is one.
    static QString CheckPrivateFolder(const QString& Path);
    QString LockPath() const;
    QString SocketPath() const;

    // Takes the lock and starts listening; false when another running program holds it.
    // True too when the folder is not private: the program then runs on its own, and
    // Problem() says why.
    bool Acquire();
    bool IsPrimary() const { return FServer != nullptr; }
    // Why the program runs without single instance (empty when it does not).
    const QString& Problem() const { return FProblem; }
    // From a later start: sends the document path (an absolute path, or empty for none) to
    // the running program and waits up to TimeoutMs for it to take it. False when no running
    // program took it; Error then says why.
    bool HandOver(const QString& DocumentPath, int TimeoutMs = 3000,
                  QString* Error = nullptr) const;

    // Called in the running program for every hand-over, with the path (maybe empty); it
    // only queues the document and answers whether it was taken. It must not run an event
    // loop: the socket it came on is answered and closed after it returns.
    std::function<bool(const QString&)> OnDocument;

private:
    void ServeConnection(QLocalSocket* Socket);

    QString FFolder;
    QString FProblem;
    std::unique_ptr<QLockFile> FLock;
    std::unique_ptr<QLocalServer> FServer;
};

} // namespace plakora

// One running program per user: the first start holds a lock file in a private runtime
// folder and listens on a local socket beside it; a later start finds the lock held, hands
// its document argument to the running program over the socket and ends without a window. A
// lock left by a program that crashed belongs to no running process and is taken over.
// The folder must be the user's own (a directory, not a link, owned by the user, closed to
// everyone else); without such a folder the program runs on its own, without single instance.
//
// The running side stays reachable whatever its peers do: it serves a bounded number of
// connections at once (a new one closes the oldest that has no whole line waiting: a peer that
// sent part of a line is not kept over a newer one that has not been read yet), closes a
// connection that sends no whole line in time, drops a line that is no path with the
// connection it came on, keeps a spare descriptor so that running out of descriptors closes
// the waiting connection instead of the listener, and looks at its socket now and then: a
// socket that was removed or replaced, or a listener that failed, is made again in the private
// folder; whatever is in the socket's way there (a folder too) is moved out of it. A later
// start whose connection was closed unanswered connects again.
#pragma once

#include <QString>

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <list>
#include <memory>

class QLocalSocket;
class QLockFile;
class QObject;
class QSocketNotifier;
class QTimer;

namespace plakora {

class TSingleInstance
{
public:
    // Connections served at once, by default.
    static constexpr int32_t DefaultMaxConnections = 32;
    // A connection that brings no whole line in this time is closed, by default.
    static constexpr int DefaultConnectionTimeoutMs = 5000;
    // How often the running side looks at its lock and socket, by default.
    static constexpr int DefaultWatchMs = 1000;
    // The longest line a hand-over may be: a path of the system's longest, and its newline.
    static constexpr int32_t MaxLine = 4096 + 1;
    // How long a later start waits for a running program to take its connection, by default.
    static constexpr int DefaultListenWaitMs = 3000;
    // How long a later start waits for the answer once a running program took its connection,
    // by default: a program that is still starting answers once its window is being made.
    static constexpr int DefaultAnswerWaitMs = 30000;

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
    // Raises the process's soft limit of open descriptors towards its hard limit (to at most
    // 4096: some libraries still cannot take descriptors above 1023 in select, and more is not
    // needed) and answers the soft limit now in force.
    static int64_t RaiseDescriptorLimit();
    // Whether a received line (without its newline) is a hand-over: empty, or an absolute path
    // of valid UTF-8 without control characters; Path then receives it.
    static bool ParseHandOver(const QByteArray& Line, QString& Path);
    QString LockPath() const;
    QString SocketPath() const;

    // Takes the lock and starts listening; false when another running program holds it.
    // True too when the folder is not private: the program then runs on its own, and
    // Problem() says why.
    bool Acquire();
    bool IsPrimary() const { return FLock && !FLockLost; }
    // Whether the running side listens on its socket now.
    bool IsListening() const { return FListenFd >= 0; }
    // Why the program runs without single instance (empty when it does not).
    const QString& Problem() const { return FProblem; }
    // From a later start: sends the document path (an absolute path, or empty for none) to
    // the running program and waits for it to take it: up to ListenMs for a program to take
    // the connection, and once one has, up to AnswerMs (from then on) for its answer. A
    // connection closed without an answer is made again meanwhile. False when no running
    // program took it; Error then says why.
    bool HandOver(const QString& DocumentPath, int ListenMs = DefaultListenWaitMs,
                  QString* Error = nullptr, int AnswerMs = DefaultAnswerWaitMs) const;

    // The bounds of the running side (for tests; the defaults above otherwise). A value of 0
    // keeps the bound as it is.
    void SetLimits(int32_t MaxConnections, int ConnectionTimeoutMs = 0, int WatchMs = 0);
    int32_t MaxConnections() const { return FMaxConnections; }
    // Connections open now.
    int32_t Connections() const { return int32_t(FConnections.size()); }
    // Counts since Acquire: connections accepted, closed to make room for newer ones, closed
    // at once for want of descriptors, dropped for a line that is no hand-over, the times the
    // socket was made again, and folders moved out of its way.
    struct TCounts
    {
        int64_t Accepted = 0;
        int64_t Evicted = 0;
        int64_t Refused = 0;
        int64_t Malformed = 0;
        int64_t Relistened = 0;
        int64_t MovedAside = 0;
    };
    const TCounts& Counts() const { return FCounts; }
    // Looks at the lock and the socket now, as the periodic check does.
    void Watch();

    // Called in the running program for every hand-over, with the path (maybe empty); it
    // only queues the document and answers whether it was taken. It must not run an event
    // loop: the socket it came on is answered and closed after it returns.
    std::function<bool(const QString&)> OnDocument;

private:
    struct TConnection
    {
        QLocalSocket* Socket = nullptr;
        bool Answered = false; // its hand-over was answered; it closes once the answer is out
    };

    bool Listen();
    void CloseListener();
    bool SocketIsOurs() const;
    bool KeepLock();
    void AcceptPending();
    void OutOfDescriptors();
    void ServeConnection(int Descriptor);
    void ReadConnection(QLocalSocket* Socket);
    void Drop(QLocalSocket* Socket);
    TConnection* Find(QLocalSocket* Socket);
    void MakeRoom();
    static bool HasWholeLine(const TConnection& Connection);
    bool ClearSocketPath(const QByteArray& Path);
    void Warn(const QString& Why);

    QString FFolder;
    QString FProblem;
    QString FLastWarning;
    std::unique_ptr<QLockFile> FLock;
    // Parent of the notifier, the watch timer and the connections.
    std::unique_ptr<QObject> FContext;
    QSocketNotifier* FNotifier = nullptr;
    QTimer* FWatch = nullptr;
    int FListenFd = -1;
    int FReserveFd = -1;
    dev_t FSocketDev = 0;
    ino_t FSocketIno = 0;
    bool FLockLost = false;
    int32_t FMaxConnections = DefaultMaxConnections;
    int FConnectionTimeoutMs = DefaultConnectionTimeoutMs;
    std::list<TConnection> FConnections;
    TCounts FCounts;
};

} // namespace plakora

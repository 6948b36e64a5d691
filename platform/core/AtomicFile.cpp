#include "platform/core/AtomicFile.h"

#include "platform/core/NamedText.h"

#include <QDir>
#include <QFileInfo>
#include <QList>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plakora {

namespace {

QString ErrnoText(int Errno)
{
    return Errno ? QString::fromLocal8Bit(std::strerror(Errno)) : QString();
}

TWriteFailureText& InstalledText()
{
    static TWriteFailureText text;
    return text;
}

QString EnglishText(TWriteFailure Failure, const QString& Target, const QString& Reason)
{
    const QString why = Reason.isEmpty() ? QString() : QStringLiteral(": ") + Reason;
    switch (Failure) {
    case wfNone:
        return QString();
    case wfCreate:
        return QStringLiteral("\"%1\" cannot be created%2").arg(Target, why);
    case wfWrite:
        return QStringLiteral("\"%1\" could not be written%2").arg(Target, why);
    case wfReplace:
        return QStringLiteral("\"%1\" could not be replaced%2").arg(Target, why);
    case wfUnsafeLink:
        return QStringLiteral("\"%1\" leads through a symbolic link that another user made in "
                              "a shared folder; it is not followed")
            .arg(Target);
    case wfNotAFile:
        return QStringLiteral("\"%1\" is a folder or a device, not a file").arg(Target);
    case wfCancelled:
        return QStringLiteral("Writing \"%1\" was cancelled").arg(Target);
    case wfNotOpen:
        return QStringLiteral("\"%1\" is not open for writing").arg(Target);
    case wfChanged:
        return QStringLiteral("\"%1\" was moved, or replaced by a link, while it was written; "
                              "nothing was written there")
            .arg(Target);
    }
    return QString();
}

// A new file in the folder Dir, named Base, Infix and six hexadecimal digits, open for
// reading and writing and readable by its owner only. -1 with errno on failure.
int CreateBeside(int Dir, const QByteArray& Base, QByteArray& Name, const char* Infix = ".")
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        Name = Base + Infix +
               QByteArray::number(QRandomGenerator::global()->generate() & 0xFFFFFF, 16)
                   .rightJustified(6, '0');
        const int fd = ::openat(Dir, Name.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC,
                                S_IRUSR | S_IWUSR);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

// The process's file creation mask, read without changing it (which no other thread could
// then rely on); the usual one where the system does not tell it.
mode_t CurrentUmask()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        while (!status.atEnd()) {
            const QByteArray line = status.readLine(256);
            if (!line.startsWith("Umask:")) continue;
            bool ok = false;
            const uint mask = line.mid(6).trimmed().toUInt(&ok, 8);
            if (ok) return mode_t(mask & 0777);
        }
    }
    return 022;
}

// The permissions a file the user makes gets.
mode_t NewFileMode()
{
    return 0666 & ~CurrentUmask();
}

bool Older(const timespec& A, const timespec& B)
{
    return A.tv_sec < B.tv_sec || (A.tv_sec == B.tv_sec && A.tv_nsec < B.tv_nsec);
}

// Copies the first Count bytes of From over the start of To; 0 or the errno of the failure.
int CopyBytes(int From, int To, qint64 Count)
{
    char buffer[65536];
    off_t at = 0;
    while (at < Count) {
        const size_t want = size_t(std::min<qint64>(qint64(sizeof buffer), Count - at));
        const ssize_t got = ::pread(From, buffer, want, at);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return errno;
        if (got == 0) return EIO; // the source is shorter than it said
        ssize_t put = 0;
        while (put < got) {
            const ssize_t n = ::pwrite(To, buffer + put, size_t(got - put), at + put);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return errno;
            if (n == 0) return EIO;
            put += n;
        }
        at += got;
    }
    return 0;
}

// Makes a rename in the folder Dir durable; a folder that cannot be synced leaves the rename
// as done.
void SyncFolder(int Dir)
{
    const int fd = ::openat(Dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    (void)::fsync(fd);
    ::close(fd);
}

class TFd
{
public:
    explicit TFd(int Fd = -1) : FFd(Fd) {}
    ~TFd() { Reset(); }
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;
    int Get() const { return FFd; }
    void Reset(int Fd = -1)
    {
        if (FFd >= 0) ::close(FFd);
        FFd = Fd;
    }
    int Release()
    {
        const int fd = FFd;
        FFd = -1;
        return fd;
    }

private:
    int FFd;
};

bool SameIdentity(const struct stat& A, const struct stat& B)
{
    return A.st_dev == B.st_dev && A.st_ino == B.st_ino;
}

// Where a write of a path goes: the folder that holds the file, open, and the file's name in
// it (the file may not be there yet).
struct TWritePlace
{
    TFd Dir;
    QString Folder;        // the folder's path, for messages
    QByteArray Base;       // the file's name in the folder
    bool Followed = false; // a symbolic link was followed on the way

    QString Path(const QString& Given) const
    {
        if (!Followed) return Given;
        return (Folder.endsWith(u'/') ? Folder : Folder + u'/') + QFile::decodeName(Base);
    }
};

// Walks Path one name at a time from the root (or the working folder), each folder held open
// as the next is looked up in it, so that no name on the way can be swapped between its check
// and its use. A symbolic link is followed where MayFollowSymlink lets it, its target taking
// its place in the names still to walk. False, with Failure and Errno, when a link may not be
// followed, a folder on the way is missing or no folder, the links do not end, or the path
// names a folder.
bool FindWritePlace(const QString& Path, TWritePlace& P, TWriteFailure& Failure, int& Errno)
{
    const auto fail = [&](TWriteFailure F, int E) {
        Failure = F;
        Errno = E;
        return false;
    };
    // As many links as the kernel follows in one name.
    constexpr int kMaxLinks = 40;
    const QByteArray path = QFile::encodeName(Path);
    if (path.isEmpty()) return fail(wfCreate, ENOENT);
    std::deque<QByteArray> rest;
    const auto walkNext = [&rest](const QByteArray& Names) {
        const QList<QByteArray> parts = Names.split('/');
        rest.insert(rest.begin(), parts.begin(), parts.end());
    };
    const auto startAt = [&P](bool Root) {
        P.Dir.Reset(::open(Root ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
        P.Folder = Root ? QStringLiteral("/") : QDir::currentPath();
        return P.Dir.Get() >= 0;
    };
    if (!startAt(path.startsWith('/'))) return fail(wfCreate, errno);
    walkNext(path);
    const uid_t me = ::geteuid();
    int links = 0;
    while (!rest.empty()) {
        const QByteArray name = rest.front();
        rest.pop_front();
        if (name.isEmpty() || name == ".") continue;
        // The last name is the file's; names after it that are only slashes or dots make the
        // path a folder's.
        const bool last = std::all_of(rest.begin(), rest.end(),
                                      [](const QByteArray& N) { return N.isEmpty() || N == "."; });
        if (last && (!rest.empty() || name == "..")) return fail(wfNotAFile, EISDIR);
        if (name == "..") {
            const int up = ::openat(P.Dir.Get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
            if (up < 0) return fail(wfCreate, errno);
            P.Dir.Reset(up);
            P.Folder = QFileInfo(P.Folder).path();
            continue;
        }
        TFd at(::openat(P.Dir.Get(), name.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        if (at.Get() < 0) {
            // A file not there yet is made; a folder that is not there cannot hold it.
            if (errno == ENOENT && last) {
                P.Base = name;
                return true;
            }
            return fail(wfCreate, errno);
        }
        struct stat st
        {
        };
        if (::fstat(at.Get(), &st) != 0) return fail(wfCreate, errno);
        if (S_ISLNK(st.st_mode)) {
            struct stat dir
            {
            };
            if (::fstat(P.Dir.Get(), &dir) != 0) return fail(wfCreate, errno);
            if (!MayFollowSymlink(dir.st_mode, dir.st_uid, st.st_uid, me))
                return fail(wfUnsafeLink, EACCES);
            if (++links > kMaxLinks) return fail(wfCreate, ELOOP);
            // The link read through the descriptor checked above, not through its name again.
            QByteArray to(4096, Qt::Uninitialized);
            const ssize_t n = ::readlinkat(at.Get(), "", to.data(), size_t(to.size()));
            if (n < 0) return fail(wfCreate, errno);
            if (n >= to.size()) return fail(wfCreate, ENAMETOOLONG);
            if (n == 0) return fail(wfCreate, ENOENT);
            to.truncate(n);
            P.Followed = true;
            if (to.startsWith('/') && !startAt(true)) return fail(wfCreate, errno);
            walkNext(to);
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            if (last) return fail(wfNotAFile, EISDIR);
            P.Dir.Reset(at.Release());
            P.Folder =
                (P.Folder.endsWith(u'/') ? P.Folder : P.Folder + u'/') + QFile::decodeName(name);
            continue;
        }
        if (!last) return fail(wfCreate, ENOTDIR);
        P.Base = name;
        return true;
    }
    // The path was only slashes and dots: a folder.
    return fail(wfNotAFile, EISDIR);
}

} // namespace

TWriteFailureText SetWriteFailureText(TWriteFailureText Text)
{
    TWriteFailureText old = std::move(InstalledText());
    InstalledText() = std::move(Text);
    return old;
}

QString WriteFailureText(TWriteFailure Failure, const QString& Target, const QString& Reason)
{
    if (InstalledText()) {
        QString text = InstalledText()(Failure, Target, Reason);
        if (!text.isEmpty()) return text;
    }
    return EnglishText(Failure, Target, Reason);
}

bool MayFollowSymlink(mode_t DirMode, uid_t DirOwner, uid_t LinkOwner, uid_t Uid)
{
    if ((DirMode & (S_IWGRP | S_IWOTH)) == 0) return true;
    return LinkOwner == DirOwner || LinkOwner == Uid;
}

QString ResolveWriteTarget(const QString& Path, TWriteFailure& Failure, int& Errno)
{
    Failure = wfNone;
    Errno = 0;
    TWritePlace place;
    if (!FindWritePlace(Path, place, Failure, Errno)) return QString();
    return place.Path(Path);
}

bool IsTemporaryNameOf(const QString& Target, const QString& Name)
{
    if (Name.size() != Target.size() + 7 || !Name.startsWith(Target) ||
        Name.at(Target.size()) != u'.')
        return false;
    for (qsizetype i = Target.size() + 1; i < Name.size(); ++i) {
        const QChar c = Name.at(i);
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'))) return false;
    }
    return true;
}

TAtomicFile::TAtomicFile(const QString& FileName) : FName(FileName), FTarget(FileName) {}

TAtomicFile::~TAtomicFile()
{
    Discard();
    CloseFolder();
}

void TAtomicFile::CloseFolder()
{
    if (FFolder >= 0) ::close(FFolder);
    FFolder = -1;
}

bool TAtomicFile::open(OpenMode Mode)
{
    FFailed = false;
    FCancelled = false;
    FFailure = wfNone;
    FErrno = 0;
    if (isOpen() || !(Mode & WriteOnly) || FName.isEmpty()) return Fail(wfCreate, EINVAL);
    CloseFolder();
    FTarget = FName;
    TWritePlace place;
    TWriteFailure failure = wfNone;
    int e = 0;
    if (!FindWritePlace(FName, place, failure, e)) return Fail(failure, e);
    FTarget = place.Path(FName);
    struct stat st = {};
    if (::fstatat(place.Dir.Get(), place.Base.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        !S_ISREG(st.st_mode))
        return Fail(wfNotAFile, S_ISDIR(st.st_mode) ? EISDIR : 0);
    QByteArray temp;
    const int fd = CreateBeside(place.Dir.Get(), place.Base, temp);
    if (fd < 0) return Fail(wfCreate, errno);
    struct stat made = {};
    if (::fstat(fd, &made) == 0)
        FOpened = made.st_mtim;
    else
        (void)::clock_gettime(CLOCK_REALTIME, &FOpened);
    if (!QFile::open(fd, ReadWrite | Unbuffered, AutoCloseHandle)) {
        ::close(fd);
        (void)::unlinkat(place.Dir.Get(), temp.constData(), 0);
        return Fail(wfCreate, EIO);
    }
    FFolder = place.Dir.Release();
    FBase = place.Base;
    FTempBase = temp;
    // A failure of the open itself is not the file's.
    FFailed = false;
    return true;
}

qint64 TAtomicFile::writeData(const char* Data, qint64 Len)
{
    if (FFailed || FCancelled) return -1;
    // Straight to the descriptor, so that the system's reason for a failure is known.
    qint64 done = 0;
    while (done < Len) {
        const ssize_t n = ::write(handle(), Data + done, size_t(Len - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            Fail(wfWrite, n < 0 ? errno : EIO);
            return -1;
        }
        done += n;
    }
    return done;
}

void TAtomicFile::CancelWriting()
{
    FCancelled = true;
}

bool TAtomicFile::Fail(TWriteFailure Failure, int Errno)
{
    FFailed = true;
    FFailure = Failure;
    FErrno = Errno;
    setErrorString(WriteFailureText(Failure, FTarget, ErrnoText(Errno)));
    return false;
}

void TAtomicFile::Discard()
{
    if (!isOpen()) return;
    const QString error = errorString();
    close();
    (void)::unlinkat(FFolder, FTempBase.constData(), 0);
    setErrorString(error); // closing clears it
}

void TAtomicFile::RemoveLeftovers() const
{
    const int fd = ::openat(FFolder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return;
    }
    const QString base = QFile::decodeName(FBase);
    while (const dirent* entry = ::readdir(dir)) {
        const QString name = QFile::decodeName(entry->d_name);
        if (!IsTemporaryNameOf(base, name)) continue;
        struct stat st = {};
        if (::fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        // Only the user's own files, and only those no write still running can be making.
        if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || !Older(st.st_mtim, FOpened))
            continue;
        (void)::unlinkat(fd, entry->d_name, 0);
    }
    ::closedir(dir);
}

bool TAtomicFile::StillLeadsHere()
{
    // The name is walked again: a link put on the way since the file was opened, or a folder
    // moved, would make it lead elsewhere than the file written.
    TWritePlace now;
    TWriteFailure failure = wfNone;
    int e = 0;
    if (!FindWritePlace(FName, now, failure, e)) return Fail(failure, e);
    struct stat was
    {
    }, is{};
    if (::fstat(FFolder, &was) != 0 || ::fstat(now.Dir.Get(), &is) != 0)
        return Fail(wfChanged, errno);
    if (!SameIdentity(was, is) || now.Base != FBase) return Fail(wfChanged, 0);
    return true;
}

bool TAtomicFile::Commit()
{
    if (!isOpen()) {
        Fail(wfNotOpen, 0);
        return false;
    }
    if (FCancelled && !FFailed) Fail(wfCancelled, 0);
    if (!FFailed && ::fsync(handle()) != 0) Fail(wfWrite, errno);
    if (!FFailed) StillLeadsHere();
    if (FFailed) {
        Discard();
        return false;
    }
    const uid_t me = ::geteuid();
    struct stat st{};
    const bool exists = ::fstatat(FFolder, FBase.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (exists && !S_ISREG(st.st_mode)) {
        // Since the file was opened, the name became a link or a folder.
        Fail(S_ISLNK(st.st_mode) ? wfChanged : wfNotAFile, 0);
        Discard();
        return false;
    }
    if (exists && st.st_nlink > 1 && st.st_uid == me) {
        // Renaming would split the link: the user's file takes the bytes where it is. It is
        // opened without following a link and checked to be the file just looked at.
        const TFd out(
            ::openat(FFolder, FBase.constData(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat opened
        {
        };
        bool ok = false;
        if (out.Get() < 0)
            Fail(errno == ELOOP ? wfChanged : wfWrite, errno);
        else if (::fstat(out.Get(), &opened) != 0)
            Fail(wfWrite, errno);
        else if (!SameIdentity(st, opened) || !S_ISREG(opened.st_mode) || opened.st_uid != me)
            Fail(wfChanged, 0);
        else
            ok = ReplaceInPlace(out.Get(), size());
        Discard();
        if (ok) RemoveLeftovers();
        return ok;
    }
    // The new file has the old one's permissions when that was the user's; replacing another
    // user's file (or none) makes a new file of the user's.
    const mode_t mode = exists && st.st_uid == me ? st.st_mode & 07777 : NewFileMode();
    (void)::fchmod(handle(), mode);
    close();
    if (::renameat(FFolder, FTempBase.constData(), FFolder, FBase.constData()) != 0) {
        const int e = errno;
        (void)::unlinkat(FFolder, FTempBase.constData(), 0);
        return Fail(wfReplace, e);
    }
    SyncFolder(FFolder);
    RemoveLeftovers();
    return true;
}

bool TAtomicFile::ReplaceInPlace(int Out, qint64 NewSize)
{
    struct stat st{};
    if (::fstat(Out, &st) != 0) return Fail(wfWrite, errno);
    const qint64 oldSize = st.st_size;
    // The old bytes first go to a copy beside the target.
    QByteArray backupName;
    // Another pattern than the temporary files', so that no later save takes it for one.
    const TFd backup(CreateBeside(FFolder, FBase, backupName, ".old-"));
    if (backup.Get() < 0) return Fail(wfWrite, errno);
    const auto removeBackup = [&] { (void)::unlinkat(FFolder, backupName.constData(), 0); };
    int e = CopyBytes(Out, backup.Get(), oldSize);
    if (!e && ::fsync(backup.Get()) != 0) e = errno;
    if (e) {
        removeBackup();
        return Fail(wfWrite, e);
    }
    // Room for the new bytes before any of them is written.
    if (NewSize > oldSize) {
        e = ::posix_fallocate(Out, 0, NewSize);
        if (e && e != EOPNOTSUPP && e != EINVAL) {
            (void)::ftruncate(Out, oldSize);
            removeBackup();
            return Fail(wfWrite, e);
        }
    }
    e = CopyBytes(handle(), Out, NewSize);
    if (!e && ::ftruncate(Out, NewSize) != 0) e = errno;
    if (!e && ::fsync(Out) != 0) e = errno;
    if (e) {
        // Put the old bytes back; if even that fails, their copy stays beside the target.
        int r = CopyBytes(backup.Get(), Out, oldSize);
        if (!r && ::ftruncate(Out, oldSize) != 0) r = errno;
        if (!r && ::fsync(Out) != 0) r = errno;
        if (r) {
            Fail(wfWrite, e);
            const QString kept = QFileInfo(FTarget).dir().filePath(QFile::decodeName(backupName));
            setErrorString(errorString() + u' ' +
                           NamedText(QStringLiteral("strWriteOldContentKept"),
                                     QStringLiteral("The old content is in \"%s\"."), {kept}));
            return false;
        }
        removeBackup();
        return Fail(wfWrite, e);
    }
    removeBackup();
    return true;
}

} // namespace plakora

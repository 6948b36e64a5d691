#include "platform/core/AtomicFile.h"

#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>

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
        return QStringLiteral("\"%1\" is a symbolic link that another user made in a shared "
                              "folder; it is not followed")
            .arg(Target);
    case wfNotAFile:
        return QStringLiteral("\"%1\" is a folder or a device, not a file").arg(Target);
    case wfCancelled:
        return QStringLiteral("Writing \"%1\" was cancelled").arg(Target);
    case wfNotOpen:
        return QStringLiteral("\"%1\" is not open for writing").arg(Target);
    }
    return QString();
}

// The name of a temporary file beside Target: Target, Infix and six hexadecimal digits.
QString BesideName(const QString& Target, const char* Infix)
{
    return Target + QLatin1String(Infix) +
           QStringLiteral("%1").arg(QRandomGenerator::global()->generate() & 0xFFFFFF, 6, 16,
                                    QLatin1Char('0'));
}

// A new file beside Target (see BesideName), open for reading and writing, with the target's
// permissions when it exists. -1 with errno on failure.
int CreateBeside(const QString& Target, QString& Name, const char* Infix = ".")
{
    struct stat st{};
    const bool exists = ::stat(QFile::encodeName(Target).constData(), &st) == 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        Name = BesideName(Target, Infix);
        const int fd = ::open(QFile::encodeName(Name).constData(),
                              O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return -1;
        }
        if (exists && S_ISREG(st.st_mode)) (void)::fchmod(fd, st.st_mode & 07777);
        return fd;
    }
    errno = EEXIST;
    return -1;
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

// Makes a rename in Folder durable; a folder that cannot be synced leaves the rename as done.
void SyncFolder(const QString& Folder)
{
    const int fd = ::open(QFile::encodeName(Folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    (void)::fsync(fd);
    ::close(fd);
}

class TFd
{
public:
    explicit TFd(int Fd) : FFd(Fd) {}
    ~TFd()
    {
        if (FFd >= 0) ::close(FFd);
    }
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;
    int Get() const { return FFd; }

private:
    int FFd;
};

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
    if ((DirMode & (S_ISVTX | S_IWOTH)) != (S_ISVTX | S_IWOTH)) return true;
    return LinkOwner == DirOwner || LinkOwner == Uid;
}

QString ResolveWriteTarget(const QString& Path, TWriteFailure& Failure, int& Errno)
{
    Failure = wfNone;
    Errno = 0;
    // As many links as the kernel follows in one name.
    constexpr int kMaxLinks = 40;
    QString current = Path;
    for (int hop = 0; hop <= kMaxLinks; ++hop) {
        const QByteArray name = QFile::encodeName(current);
        struct stat link = {};
        // A name that is not there (or cannot be looked at) is written as it is: creating it
        // says why it cannot be.
        if (::lstat(name.constData(), &link) != 0 || !S_ISLNK(link.st_mode)) return current;
        const QString folder = QFileInfo(current).absolutePath();
        struct stat dir = {};
        if (::stat(QFile::encodeName(folder).constData(), &dir) != 0) {
            Failure = wfCreate;
            Errno = errno;
            return QString();
        }
        if (!MayFollowSymlink(dir.st_mode, dir.st_uid, link.st_uid, ::geteuid())) {
            Failure = wfUnsafeLink;
            Errno = EACCES;
            return QString();
        }
        QByteArray to(4096, Qt::Uninitialized);
        const ssize_t n = ::readlink(name.constData(), to.data(), size_t(to.size()));
        if (n < 0 || n >= to.size()) {
            Failure = wfCreate;
            Errno = n < 0 ? errno : ENAMETOOLONG;
            return QString();
        }
        to.truncate(n);
        const QString next = QFile::decodeName(to);
        current = next.startsWith(u'/') ? next : folder + u'/' + next;
    }
    Failure = wfCreate;
    Errno = ELOOP;
    return QString();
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
}

bool TAtomicFile::open(OpenMode Mode)
{
    FFailed = false;
    FCancelled = false;
    FFailure = wfNone;
    FErrno = 0;
    if (isOpen() || !(Mode & WriteOnly) || FName.isEmpty()) return Fail(wfCreate, EINVAL);
    TWriteFailure failure = wfNone;
    int e = 0;
    FTarget = ResolveWriteTarget(FName, failure, e);
    if (FTarget.isEmpty()) {
        FTarget = FName;
        return Fail(failure, e);
    }
    struct stat st = {};
    if (::stat(QFile::encodeName(FTarget).constData(), &st) == 0 && !S_ISREG(st.st_mode))
        return Fail(wfNotAFile, S_ISDIR(st.st_mode) ? EISDIR : 0);
    QString name;
    const int fd = CreateBeside(FTarget, name);
    if (fd < 0) return Fail(wfCreate, errno);
    struct stat made = {};
    if (::fstat(fd, &made) == 0)
        FOpened = made.st_mtim;
    else
        (void)::clock_gettime(CLOCK_REALTIME, &FOpened);
    if (!QFile::open(fd, ReadWrite | Unbuffered, AutoCloseHandle)) {
        ::close(fd);
        QFile::remove(name);
        return Fail(wfCreate, EIO);
    }
    FTemp = name;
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
    QFile::remove(FTemp);
    setErrorString(error); // closing clears it
}

void TAtomicFile::RemoveLeftovers() const
{
    const QFileInfo target(FTarget);
    const QString folder = target.absolutePath(), base = target.fileName();
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir) return;
    const int dirFd = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        const QString name = QFile::decodeName(entry->d_name);
        if (!IsTemporaryNameOf(base, name)) continue;
        struct stat st = {};
        if (::fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        // Only the user's own files, and only those no write still running can be making.
        if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || !Older(st.st_mtim, FOpened))
            continue;
        (void)::unlinkat(dirFd, entry->d_name, 0);
    }
    ::closedir(dir);
}

bool TAtomicFile::Commit()
{
    if (!isOpen()) {
        Fail(wfNotOpen, 0);
        return false;
    }
    if (FCancelled && !FFailed) Fail(wfCancelled, 0);
    if (!FFailed && ::fsync(handle()) != 0) Fail(wfWrite, errno);
    if (FFailed) {
        Discard();
        return false;
    }
    struct stat st{};
    if (::stat(QFile::encodeName(FTarget).constData(), &st) == 0 && S_ISREG(st.st_mode) &&
        st.st_nlink > 1) {
        // Renaming would split the link: the target takes the bytes where it is.
        const bool ok = ReplaceInPlace(size());
        Discard();
        if (ok) RemoveLeftovers();
        return ok;
    }
    close();
    if (::rename(QFile::encodeName(FTemp).constData(), QFile::encodeName(FTarget).constData()) !=
        0) {
        const int e = errno;
        QFile::remove(FTemp);
        return Fail(wfReplace, e);
    }
    SyncFolder(QFileInfo(FTarget).absolutePath());
    RemoveLeftovers();
    return true;
}

bool TAtomicFile::ReplaceInPlace(qint64 NewSize)
{
    const TFd out(::open(QFile::encodeName(FTarget).constData(), O_RDWR | O_CLOEXEC));
    if (out.Get() < 0) return Fail(wfWrite, errno);
    struct stat st{};
    if (::fstat(out.Get(), &st) != 0) return Fail(wfWrite, errno);
    const qint64 oldSize = st.st_size;
    // The old bytes first go to a copy beside the target.
    QString backupName;
    // Another pattern than the temporary files', so that no later save takes it for one.
    const TFd backup(CreateBeside(FTarget, backupName, ".old-"));
    if (backup.Get() < 0) return Fail(wfWrite, errno);
    int e = CopyBytes(out.Get(), backup.Get(), oldSize);
    if (!e && ::fsync(backup.Get()) != 0) e = errno;
    if (e) {
        QFile::remove(backupName);
        return Fail(wfWrite, e);
    }
    // Room for the new bytes before any of them is written.
    if (NewSize > oldSize) {
        e = ::posix_fallocate(out.Get(), 0, NewSize);
        if (e && e != EOPNOTSUPP && e != EINVAL) {
            (void)::ftruncate(out.Get(), oldSize);
            QFile::remove(backupName);
            return Fail(wfWrite, e);
        }
    }
    e = CopyBytes(handle(), out.Get(), NewSize);
    if (!e && ::ftruncate(out.Get(), NewSize) != 0) e = errno;
    if (!e && ::fsync(out.Get()) != 0) e = errno;
    if (e) {
        // Put the old bytes back; if even that fails, their copy stays beside the target.
        int r = CopyBytes(backup.Get(), out.Get(), oldSize);
        if (!r && ::ftruncate(out.Get(), oldSize) != 0) r = errno;
        if (!r && ::fsync(out.Get()) != 0) r = errno;
        if (r) {
            Fail(wfWrite, e);
            setErrorString(errorString() +
                           QStringLiteral(" (the old content is in \"%1\")").arg(backupName));
            return false;
        }
        QFile::remove(backupName);
        return Fail(wfWrite, e);
    }
    QFile::remove(backupName);
    return true;
}

} // namespace plakora

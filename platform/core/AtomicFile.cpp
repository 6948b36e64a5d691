#include "platform/core/AtomicFile.h"

#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plakora {

namespace {

QString ErrnoText(int Errno)
{
    return QString::fromLocal8Bit(std::strerror(Errno));
}

// A new file beside Target (its name and a random suffix), open for reading and writing, with
// the target's permissions when it exists. -1 with errno on failure.
int CreateBeside(const QString& Target, QString& Name)
{
    struct stat st{};
    const bool exists = ::stat(QFile::encodeName(Target).constData(), &st) == 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        Name = Target + QStringLiteral(".%1").arg(QRandomGenerator::global()->generate() & 0xFFFFFF,
                                                   6, 16, QLatin1Char('0'));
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

TAtomicFile::TAtomicFile(const QString& FileName)
{
    const QFileInfo info(FileName);
    FTarget = info.isSymLink() ? info.symLinkTarget() : FileName;
}

TAtomicFile::~TAtomicFile()
{
    Discard();
}

bool TAtomicFile::open(OpenMode Mode)
{
    if (isOpen() || !(Mode & WriteOnly) || FTarget.isEmpty()) {
        setErrorString(QStringLiteral("Cannot write \"%1\"").arg(FTarget));
        return false;
    }
    FFailed = false;
    FCancelled = false;
    QString name;
    const int fd = CreateBeside(FTarget, name);
    if (fd < 0) {
        setErrorString(ErrnoText(errno));
        return false;
    }
    if (!QFile::open(fd, ReadWrite | Unbuffered, AutoCloseHandle)) {
        ::close(fd);
        QFile::remove(name);
        return false;
    }
    FTemp = name;
    return true;
}

qint64 TAtomicFile::writeData(const char* Data, qint64 Len)
{
    if (FFailed || FCancelled) return -1;
    qint64 done = 0;
    while (done < Len) {
        const qint64 n = QFile::writeData(Data + done, Len - done);
        if (n <= 0) {
            const QString why = QFile::errorString();
            Fail(QStringLiteral("Cannot write \"%1\": %2").arg(FTarget, why), 0);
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

bool TAtomicFile::Fail(const QString& What, int Errno)
{
    FFailed = true;
    setErrorString(Errno ? What + QStringLiteral(": ") + ErrnoText(Errno) : What);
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

bool TAtomicFile::Commit()
{
    if (!isOpen()) {
        setErrorString(QStringLiteral("\"%1\" is not open for writing").arg(FTarget));
        return false;
    }
    if (FCancelled && !FFailed)
        Fail(QStringLiteral("Writing \"%1\" was cancelled").arg(FTarget), 0);
    if (!FFailed && ::fsync(handle()) != 0)
        Fail(QStringLiteral("Cannot write \"%1\" to the disk").arg(FTarget), errno);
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
        return ok;
    }
    close();
    if (::rename(QFile::encodeName(FTemp).constData(), QFile::encodeName(FTarget).constData()) !=
        0) {
        const int e = errno;
        QFile::remove(FTemp);
        return Fail(QStringLiteral("Cannot replace \"%1\"").arg(FTarget), e);
    }
    SyncFolder(QFileInfo(FTarget).absolutePath());
    return true;
}

bool TAtomicFile::ReplaceInPlace(qint64 NewSize)
{
    const TFd out(::open(QFile::encodeName(FTarget).constData(), O_RDWR | O_CLOEXEC));
    if (out.Get() < 0) return Fail(QStringLiteral("Cannot open \"%1\"").arg(FTarget), errno);
    struct stat st{};
    if (::fstat(out.Get(), &st) != 0)
        return Fail(QStringLiteral("Cannot read \"%1\"").arg(FTarget), errno);
    const qint64 oldSize = st.st_size;
    // The old bytes first go to a copy beside the target.
    QString backupName;
    const TFd backup(CreateBeside(FTarget, backupName));
    if (backup.Get() < 0)
        return Fail(QStringLiteral("Cannot keep a copy of \"%1\"").arg(FTarget), errno);
    int e = CopyBytes(out.Get(), backup.Get(), oldSize);
    if (!e && ::fsync(backup.Get()) != 0) e = errno;
    if (e) {
        QFile::remove(backupName);
        return Fail(QStringLiteral("Cannot keep a copy of \"%1\"").arg(FTarget), e);
    }
    // Room for the new bytes before any of them is written.
    if (NewSize > oldSize) {
        e = ::posix_fallocate(out.Get(), 0, NewSize);
        if (e && e != EOPNOTSUPP && e != EINVAL) {
            (void)::ftruncate(out.Get(), oldSize);
            QFile::remove(backupName);
            return Fail(QStringLiteral("Cannot write \"%1\"").arg(FTarget), e);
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
        if (r)
            return Fail(QStringLiteral("Cannot write \"%1\"; its old content is in \"%2\"")
                            .arg(FTarget, backupName),
                        e);
        QFile::remove(backupName);
        return Fail(QStringLiteral("Cannot write \"%1\"").arg(FTarget), e);
    }
    QFile::remove(backupName);
    return true;
}

} // namespace plakora

#include "IccProfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <lcms2.h>

#include <algorithm>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace plakora {

namespace {

std::mutex gFoldersLock;
QStringList gFolders; // empty: the default folders

QStringList DefaultFolders()
{
    QString data = qEnvironmentVariable("XDG_DATA_HOME");
    if (data.isEmpty()) data = QDir::homePath() + QStringLiteral("/.local/share");
    return {QStringLiteral("/usr/share/color/icc"), data + QStringLiteral("/icc")};
}

bool IsProfileName(const QString& Name)
{
    return Name.endsWith(QLatin1String(".icc"), Qt::CaseInsensitive) ||
           Name.endsWith(QLatin1String(".icm"), Qt::CaseInsensitive);
}

// Calls Visit for every file below Folder (subfolders first by name, no symbolic links to
// folders, at most MaxIccFolderDepth levels down); stops when Visit returns true.
template <class F> bool WalkFolder(const QString& Folder, int32_t Depth, const F& Visit)
{
    const QDir dir(Folder);
    const QFileInfoList entries = dir.entryInfoList(
        QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Readable, QDir::Name);
    for (const QFileInfo& e : entries) {
        if (e.isDir()) {
            if (!e.isSymLink() && Depth < MaxIccFolderDepth &&
                WalkFolder(e.filePath(), Depth + 1, Visit))
                return true;
        } else if (Visit(e)) {
            return true;
        }
    }
    return false;
}

// An error handler that only keeps the first message.
void KeepMessage(cmsContext ContextID, cmsUInt32Number, const char* Text)
{
    auto* message = static_cast<QString*>(cmsGetContextUserData(ContextID));
    if (message && message->isEmpty()) *message = QString::fromUtf8(Text);
}

} // namespace

QStringList IccProfileFolders()
{
    std::lock_guard<std::mutex> lock(gFoldersLock);
    return gFolders.isEmpty() ? DefaultFolders() : gFolders;
}

void SetIccProfileFolders(const QStringList& Folders)
{
    std::lock_guard<std::mutex> lock(gFoldersLock);
    gFolders = Folders;
}

std::optional<QByteArray> ReadIccProfileFile(const QString& Path, QString* Error)
{
    auto fail = [&](const QString& Why) -> std::optional<QByteArray> {
        if (Error) *Error = QStringLiteral("Cannot read the profile \"%1\": %2").arg(Path, Why);
        return std::nullopt;
    };
    if (Path.isEmpty()) return fail(QStringLiteral("no file name"));
    const QByteArray name = QFile::encodeName(Path);
    // O_NONBLOCK: opening a FIFO or a device must not wait; it is refused below.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return fail(QStringLiteral("the file does not exist or cannot be opened"));
    struct FdCloser
    {
        int Fd;
        ~FdCloser() { ::close(Fd); }
    } closer{fd};
    struct stat st
    {
    };
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return fail(QStringLiteral("not a regular file"));
    if (st.st_size > MaxIccProfileSize) return fail(QStringLiteral("the file is too large"));
    QByteArray bytes;
    bytes.resize(qsizetype(st.st_size));
    qsizetype got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + got, size_t(bytes.size() - got));
        if (n < 0) return fail(QStringLiteral("read error"));
        if (n == 0) break;
        got += n;
    }
    bytes.truncate(got);
    if (bytes.isEmpty()) return fail(QStringLiteral("the file is empty"));
    return bytes;
}

std::vector<TIccProfileInfo> ListIccProfiles(uint32_t ColorSpace)
{
    std::vector<TIccProfileInfo> list;
    QString message;
    cmsContext ctx = cmsCreateContext(nullptr, &message);
    if (!ctx) return list;
    cmsSetLogErrorHandlerTHR(ctx, KeepMessage);
    for (const QString& folder : IccProfileFolders()) {
        WalkFolder(folder, 0, [&](const QFileInfo& f) {
            if (!IsProfileName(f.fileName())) return false;
            const std::optional<QByteArray> bytes = ReadIccProfileFile(f.filePath());
            if (!bytes) return false;
            cmsHPROFILE h =
                cmsOpenProfileFromMemTHR(ctx, bytes->constData(), cmsUInt32Number(bytes->size()));
            if (!h) return false;
            TIccProfileInfo info;
            info.Path = f.filePath();
            info.ColorSpace = uint32_t(cmsGetColorSpace(h));
            info.DeviceClass = uint32_t(cmsGetDeviceClass(h));
            char text[256] = {};
            if (cmsGetProfileInfoASCII(h, cmsInfoDescription, "en", "US", text, sizeof text) > 0)
                info.Description = QString::fromLatin1(text).trimmed();
            if (info.Description.isEmpty()) info.Description = f.fileName();
            cmsCloseProfile(h);
            if (ColorSpace == 0 || info.ColorSpace == ColorSpace) list.push_back(info);
            return false;
        });
    }
    cmsDeleteContext(ctx);
    std::sort(list.begin(), list.end(),
              [](const TIccProfileInfo& a, const TIccProfileInfo& b) { return a.Path < b.Path; });
    return list;
}

QString ResolveIccProfilePath(const QString& Stored)
{
    if (Stored.isEmpty()) return {};
    // A path that names anything here is taken as it is; the reader decides whether it may be
    // read.
    struct stat st
    {
    };
    if (::stat(QFile::encodeName(Stored).constData(), &st) == 0) return Stored;
    const qsizetype cut =
        std::max(Stored.lastIndexOf(QLatin1Char('/')), Stored.lastIndexOf(QLatin1Char('\\')));
    const QString name = Stored.mid(cut + 1);
    if (name.isEmpty()) return {};
    QString found;
    for (const QString& folder : IccProfileFolders()) {
        if (WalkFolder(folder, 0, [&](const QFileInfo& f) {
                if (f.fileName().compare(name, Qt::CaseInsensitive) != 0 || !f.isFile())
                    return false;
                found = f.filePath();
                return true;
            }))
            break;
    }
    return found;
}

} // namespace plakora

/*
 * Finds ICC profiles in the system's folders, reads their bytes under strict limits and describes
 * them. ListIccProfiles walks each folder, reads every candidate through ReadIccProfileFile and
 * lets Little CMS parse its header; InstalledIccProfiles keeps the unfiltered result and filters a
 * copy for each caller. ResolveIccProfilePath uses the same walk to find a file by name. Two locks
 * guard the folder list and the kept profiles. A first listing takes gFoldersLock while it holds
 * gInstalledLock, so no code may take them the other way round.
 */
#include "IccProfiles.h"

#include "platform/core/NamedText.h"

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
// The installed profiles, read on first use.
std::mutex gInstalledLock;
// No value means not read yet; an empty vector means read and nothing found, which is not read
// again.
std::optional<std::vector<TIccProfileInfo>> gInstalled;

QStringList DefaultFolders()
{
    QStringList dirs;
    const QString dataDirs = qEnvironmentVariable("XDG_DATA_DIRS");
    // Relative entries are dropped: "/a:b:/c" gives /a and /c. If none is left, the two standard
    // folders stand in.
    for (const QString& d : dataDirs.split(u':', Qt::SkipEmptyParts))
        if (QDir::isAbsolutePath(d)) dirs << d;
    if (dirs.isEmpty()) dirs = {QStringLiteral("/usr/local/share"), QStringLiteral("/usr/share")};
    QString home = qEnvironmentVariable("XDG_DATA_HOME");
    if (home.isEmpty() || !QDir::isAbsolutePath(home))
        home = QDir::homePath() + QStringLiteral("/.local/share");
    QStringList folders;
    for (const QString& d : dirs)
        folders << d + QStringLiteral("/color/icc");
    folders << home + QStringLiteral("/color/icc") << home + QStringLiteral("/icc")
            << QDir::homePath() + QStringLiteral("/.color/icc");
    // The same folder reached twice (a repeated or linked entry) is read once.
    QStringList unique, seen;
    for (const QString& f : folders) {
        const QString canonical = QFileInfo(f).canonicalFilePath();
        // canonicalFilePath() is empty for a folder that does not exist, so the cleaned path
        // serves as its key. The canonical path is only compared; the list keeps the path as it
        // was named.
        const QString key = canonical.isEmpty() ? QDir::cleanPath(f) : canonical;
        if (seen.contains(key)) continue;
        seen << key;
        unique << QDir::cleanPath(f);
    }
    return unique;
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
            // Skipping linked folders keeps a link to a parent from sending the walk round in
            // circles. The starting folder has depth 0, so folders at depth 8 are still read but
            // theirs are not entered. A true from below is passed up and ends the whole walk.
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
    {
        // The lock is released before the kept list is dropped: ForgetInstalledIccProfiles takes
        // gInstalledLock, and a listing that holds it may be waiting for this one.
        std::lock_guard<std::mutex> lock(gFoldersLock);
        gFolders = Folders;
    }
    ForgetInstalledIccProfiles();
}

uint32_t IccDeviceClassBit(uint32_t DeviceClass)
{
    switch (DeviceClass) {
    case IccClassInput:
        return 1;
    case IccClassDisplay:
        return 2;
    case IccClassColorSpace:
        return 4;
    case IccClassOutput:
        return 8;
    case IccClassAbstract:
        return 16;
    default:
        return 0;
    }
}

std::vector<TIccProfileInfo> InstalledIccProfiles(uint32_t ColorSpace, uint32_t Classes)
{
    std::vector<TIccProfileInfo> all;
    {
        std::lock_guard<std::mutex> lock(gInstalledLock);
        // Read without a filter, so that one scan serves every combination of arguments. The lock
        // is held during the scan, so a second caller waits for the result instead of scanning
        // too.
        if (!gInstalled) gInstalled = ListIccProfiles();
        all = *gInstalled;
    }
    std::vector<TIccProfileInfo> list;
    // Moving the entries out is harmless, as "all" is this call's own copy. For classes 12 (4 + 8)
    // an output profile passes with 8 & 12 = 8, while a display profile fails with 2 & 12 = 0; a
    // class without a bit passes only when Classes is 0.
    for (TIccProfileInfo& i : all)
        if ((ColorSpace == 0 || i.ColorSpace == ColorSpace) &&
            (Classes == 0 || (IccDeviceClassBit(i.DeviceClass) & Classes) != 0))
            list.push_back(std::move(i));
    return list;
}

void ForgetInstalledIccProfiles()
{
    std::lock_guard<std::mutex> lock(gInstalledLock);
    gInstalled.reset();
}

std::optional<QByteArray> ReadIccProfileFile(const QString& Path, QString* Error)
{
    // The reason is worded only when it is asked for: the profile list reads without one.
    auto fail = [&](const char* Name, const char* Why) -> std::optional<QByteArray> {
        if (Error)
            *Error = NamedText(QStringLiteral("strProfileUnreadable"),
                               QStringLiteral("Cannot read the profile \"%s\": %s"),
                               {Path, NamedText(QLatin1String(Name), QLatin1String(Why), {})});
        return std::nullopt;
    };
    if (Path.isEmpty()) return fail("strProfileNoName", "no file name");
    const QByteArray name = QFile::encodeName(Path);
    // O_NONBLOCK: opening a FIFO or a device must not wait; it is refused below.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return fail("strProfileCannotOpen", "the file does not exist or cannot be opened");
    // Closes the descriptor on every return below.
    struct FdCloser
    {
        int Fd;
        ~FdCloser() { ::close(Fd); }
    } closer{fd};
    struct stat st
    {
    };
    // Asks the open descriptor and not the path, so the file that is checked is the one that is
    // read, even if the path is replaced meanwhile.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return fail("strProfileNotAFile", "not a regular file");
    // Tested before the buffer is allocated; a file of exactly 33554432 bytes is still accepted.
    if (st.st_size > MaxIccProfileSize) return fail("strProfileTooLarge", "the file is too large");
    QByteArray bytes;
    bytes.resize(qsizetype(st.st_size));
    qsizetype got = 0;
    // read() may give fewer bytes than asked for, so it is repeated until the size from fstat is
    // reached. A file that shrinks meanwhile ends the loop with n = 0 and is cut to what came;
    // bytes added later are not read.
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + got, size_t(bytes.size() - got));
        if (n < 0) return fail("strProfileReadError", "read error");
        if (n == 0) break;
        got += n;
    }
    bytes.truncate(got);
    if (bytes.isEmpty()) return fail("strProfileEmpty", "the file is empty");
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
            // The visitor returns false in every case, as true would end the walk at the first
            // profile.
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
            // The English description, in full (it may hold any character, "=" too).
            wchar_t text[256] = {};
            // The size is given in bytes, not characters: 1024 where wchar_t has four bytes. The
            // last element is then set to zero so that a cut description still ends.
            if (cmsGetProfileInfo(h, cmsInfoDescription, "en", "US", text, sizeof text) > 0) {
                text[255] = 0;
                info.Description = QString::fromWCharArray(text).trimmed();
            }
            if (info.Description.isEmpty()) info.Description = f.fileName();
            cmsCloseProfile(h);
            if (ColorSpace == 0 || info.ColorSpace == ColorSpace) list.push_back(info);
            return false;
        });
    }
    cmsDeleteContext(ctx);
    // Sorted over all folders together, so the folders' search order does not show in the list.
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
    // Both separators are tried, as a backslash is an ordinary character in paths here. With
    // neither, both searches give -1 and mid(0) takes the whole string; a path that ends in a
    // separator leaves no name and finds nothing.
    const qsizetype cut =
        std::max(Stored.lastIndexOf(QLatin1Char('/')), Stored.lastIndexOf(QLatin1Char('\\')));
    const QString name = Stored.mid(cut + 1);
    if (name.isEmpty()) return {};
    QString found;
    for (const QString& folder : IccProfileFolders()) {
        // The first match ends the walk and the loop, so an earlier folder wins over a later one.
        // The result carries the file's own spelling, which may differ in case from the stored
        // name.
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

/*
 * Works out the folders the program reads and writes, and looks after the user's own.
 * TAppFolders::Resolve gathers the content root and two per-user roots, and FromRoots derives
 * every path from those three as text, without looking at the disk. Making folders, narrowing file
 * modes and copying in the default pictures are separate calls. SeedApplicationData makes no
 * folder, so the application-data folder has to exist before it can copy anything.
 */
#include "AppFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <sys/stat.h>

#include <algorithm>

namespace plakora {

namespace {

// An empty path stays empty, since a lone "/" would name the file system's root.
QString WithSlash(const QString& Path)
{
    if (Path.isEmpty() || Path.endsWith(u'/')) return Path;
    return Path + u'/';
}

} // namespace

QString GetSpecialFolderPath(int32_t Folder)
{
    QStandardPaths::StandardLocation location;
    switch (Folder) {
    case SpecialFolders::Desktop:
        location = QStandardPaths::DesktopLocation;
        break;
    case SpecialFolders::Personal:
        location = QStandardPaths::DocumentsLocation;
        break;
    case SpecialFolders::MyPictures:
        location = QStandardPaths::PicturesLocation;
        break;
    case SpecialFolders::AppData:
    case SpecialFolders::LocalAppData:
        // The generic location carries no application name, so FromRoots can append its own
        // subfolders without doubling one.
        location = QStandardPaths::GenericDataLocation;
        break;
    default:
        return QString();
    }
    return QStandardPaths::writableLocation(location);
}

void FindAllFiles(const QString& Path, int32_t Attr, QStringList& List)
{
    if ((Attr & faDirectory) == 0) return;
    const QFileInfo pattern(Path);
    QDir dir(pattern.path());
    QStringList names = dir.entryList(QStringList{pattern.fileName()},
                                      QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    for (const QString& name : names)
        if (!name.startsWith(u'.')) List << name;
}

QString TAppFolders::ContentRoot()
{
    const QString fromEnv = qEnvironmentVariable("PLAKORA_CONTENT_DIR");
    // The variable wins even when its folder does not exist; the installed and source folders
    // below are taken only if they do.
    if (!fromEnv.isEmpty()) return WithSlash(QDir::cleanPath(fromEnv));
    const QString exeDir = QCoreApplication::applicationDirPath();
    // A program in /usr/bin gives /usr/share/plakora.
    const QString installed = QDir::cleanPath(exeDir + QStringLiteral("/../share/plakora"));
    if (QFileInfo(installed).isDir()) return WithSlash(installed);
#ifdef PLAKORA_SOURCE_CONTENT_DIR
    const QString source = QStringLiteral(PLAKORA_SOURCE_CONTENT_DIR);
    if (QFileInfo(source).isDir()) return WithSlash(QDir::cleanPath(source));
#endif
    return WithSlash(exeDir);
}

TAppFolders TAppFolders::FromRoots(const QString& ContentRoot, const QString& AppDataRoot,
                                   const QString& DocumentsRoot)
{
    TAppFolders f;
    f.ExeDir = WithSlash(ContentRoot);
    // Without this test an empty root would give the relative path "Quillmar/Plakora/", which
    // depends on the working directory.
    if (!AppDataRoot.isEmpty())
        f.AppDataDir =
            WithSlash(QDir::cleanPath(AppDataRoot)) + QStringLiteral("Quillmar/Plakora/");
    if (!f.AppDataDir.isEmpty()) f.DataDir = f.AppDataDir + QStringLiteral("data");
    if (!DocumentsRoot.isEmpty()) {
        f.DocumentsDir = QDir::cleanPath(DocumentsRoot);
        f.TemplatesDir = f.DocumentsDir + QStringLiteral("/Plakora templates/");
    }
    f.BackgroundsDir = f.ExeDir + QStringLiteral("backgrounds");
    f.ClipartsDir = f.ExeDir + QStringLiteral("cliparts");
    return f;
}

bool MakePrivateFolder(const QString& Path)
{
    if (Path.isEmpty()) return false;
    // An absolute path lets the climb below end at an existing folder or at the root, where the
    // parent equals the folder itself.
    const QString clean = QDir::cleanPath(QDir(Path).absolutePath());
    if (QFileInfo(clean).isDir()) return true;
    // The missing folders, from the top down.
    QStringList missing;
    QString at = clean;
    while (!at.isEmpty() && !QFileInfo::exists(at)) {
        // Prepending puts parents first, as mkdir makes one level only: with /a present, /a/b/c
        // gives /a/b, then /a/b/c.
        missing.prepend(at);
        const QString up = QFileInfo(at).absolutePath();
        if (up == at) break;
        at = up;
    }
    for (const QString& folder : missing) {
        if (QDir().mkdir(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
            continue;
        // A failed mkdir is no error if the folder is there by now, for example because another
        // process made it meanwhile.
        if (!QFileInfo(folder).isDir()) return false;
    }
    return QFileInfo(clean).isDir();
}

void MakeOwnerOnly(const QString& File)
{
    struct stat st{};
    const QByteArray name = QFile::encodeName(File);
    // Keeps the owner's bits and drops the rest: 0644 becomes 0600, 0755 becomes 0700. A file that
    // stat cannot find is left alone.
    if (stat(name.constData(), &st) == 0 && (st.st_mode & 077) != 0)
        chmod(name.constData(), st.st_mode & 0700);
}

void SeedApplicationData(const TAppFolders& Folders)
{
    if (Folders.AppDataDir.isEmpty() || Folders.ExeDir.isEmpty()) return;
    for (const char* name : {"noimage.jpg", "face.jpg"}) {
        const QString target = Folders.AppDataDir + QLatin1String(name);
        const QString source = Folders.ExeDir + QLatin1String(name);
        // exists() follows links and is false for a dangling one, so the link test keeps the copy
        // from writing through a link the user placed.
        if (!QFileInfo::exists(target) && !QFileInfo(target).isSymLink() &&
            QFileInfo(source).isFile())
            QFile::copy(source, target);
    }
}

TAppFolders TAppFolders::Resolve()
{
    return FromRoots(ContentRoot(), GetSpecialFolderPath(SpecialFolders::AppData),
                     GetSpecialFolderPath(SpecialFolders::Personal));
}

} // namespace plakora

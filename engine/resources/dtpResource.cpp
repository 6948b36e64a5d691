/*
 * Keeps a resource in up to three forms: the stored one (a file or an archive entry), the encoded
 * bytes in FStream and the decoded object in FObjectRef. Level() tells how far up this chain the
 * resource is (0, 1 or 2) and SetLevel moves it. On the way up LoadStream fetches bytes and
 * DecodeObject turns them into the object; on the way down FlushObject encodes a changed object
 * and WriteThrough passes the bytes to the storage. FObjectModified and FStreamModified mark a
 * form that is newer than the one below it, and such a form must not be discarded or reloaded
 * before it is passed down. The functions before the class map stored paths and read files for it;
 * ImportArchiveEntries after it renames the archive entries of imported shapes.
 */
#include "engine/resources/dtpResource.h"

#include "XmlDocument.h"
#include "engine/model/dtpDocument.h"
#include "engine/model/dtpError.h"
#include "engine/resources/dtpBitmapResource.h"
#include "engine/resources/dtpResourceDecodes.h"
#include "engine/resources/dtpResourceLock.h"
#include "engine/storage/dtpRasterFormats.h"
#include "engine/storage/dtpReadFailure.h"
#include "engine/storage/sdStorage.h"
#include "platform/core/AtomicFile.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <string_view>

namespace plakora {

// --- registry --------------------------------------------------------------------------------

namespace {
std::vector<TResourceClassHolder>& ResourceClassList()
{
    // Built on the first call, so a registration that runs during static initialisation finds a
    // usable list whatever the order of the source files.
    static std::vector<TResourceClassHolder> list;
    return list;
}
} // namespace

// A null class or one already listed is ignored, so registering the engine's classes twice leaves
// one entry for each.
void RegisterResourceClass(TdtpResourceClass AClass)
{
    if (!AClass) return;
    auto& list = ResourceClassList();
    for (const auto& h : list)
        if (h.FClass == AClass) return;
    list.push_back({AClass, QString::fromLatin1(AClass->ClassName)});
}

// The live list, not a copy: a later registration may move its elements, so don't keep iterators
// across one.
const std::vector<TResourceClassHolder>& RegisteredResourceClasses()
{
    return ResourceClassList();
}

// The name must match exactly, including case; an unknown name gives null.
TdtpResourceClass FindResourceClass(const QString& AName)
{
    for (const auto& h : ResourceClassList())
        if (h.FClassName == AName) return h.FClass;
    return nullptr;
}

void RegisterEngineResourceClasses()
{
    RegisterResourceClass(TdtpBitmapResource::StaticClass());
    RegisterResourceClass(TdtpResource::StaticClass());
}

DTP_IMPLEMENT_RESOURCE_CLASS(TdtpResource)

QString ResourceStorageToText(TdtpResourceStorage Value)
{
    switch (Value) {
    case rsNone:
        return QStringLiteral("None");
    case rsExternal:
        return QStringLiteral("External");
    case rsArchive:
        return QStringLiteral("Archive");
    case rsEmbedded:
        return QStringLiteral("Embedded");
    }
    // Reached only by a value outside the enumeration, which is written as the embedded kind.
    return QStringLiteral("Embedded");
}

namespace {

// Compares against the texts ResourceStorageToText writes, so reading and writing cannot drift
// apart. AValue is untouched when nothing matches, which lets LoadFromXML keep the storage it had.
bool StorageFromText(const QString& AText, TdtpResourceStorage& AValue)
{
    for (TdtpResourceStorage s : {rsNone, rsExternal, rsArchive, rsEmbedded})
        if (AText.compare(ResourceStorageToText(s), Qt::CaseInsensitive) == 0) {
            AValue = s;
            return true;
        }
    return false;
}

// The extension of a file name with its dot: the text from the last "." of the last path
// component (both separators count); empty when there is none.
QString ExtractExt(const QString& AName)
{
    const qsizetype sep = std::max(AName.lastIndexOf(u'/'), AName.lastIndexOf(u'\\'));
    const qsizetype dot = AName.lastIndexOf(u'.');
    // The dot must come after the last separator: "a.b/c" has its dot at 1 and its separator at 3
    // and gives an empty text. A bare ".hck" has no separator (-1) and gives ".hck", which
    // SetExtension relies on for resources without a name.
    return dot > sep ? AName.mid(dot) : QString();
}

// An extension fit for an entry name: a dot and 1 to 8 ASCII letters or digits, lower case.
QString EntryExtension(const QString& AExt)
{
    const QString e = AExt.toLower();
    // The limits 2 and 9 include the dot. ".jpeg" passes; an extension with other characters gives
    // an empty text, and the entry is then named without one.
    if (e.size() < 2 || e.size() > 9 || e[0] != u'.') return QString();
    for (qsizetype i = 1; i < e.size(); ++i)
        if (!((e[i] >= u'a' && e[i] <= u'z') || (e[i] >= u'0' && e[i] <= u'9'))) return QString();
    return e;
}

QMutex* ProgramFolderMutex()
{
    static QMutex m;
    return &m;
}

// Returns a reference to shared text, so hold ProgramFolderMutex for as long as it is used.
QString& ProgramFolderOverride()
{
    static QString s;
    return s;
}

// Each prefix ends in its separator, because ReplaceNoCase puts the new folder and a "/" in place
// of the whole prefix.
const char* const cOldInstallFolders[] = {
    "C:\\Program Files\\Quillmar\\Glimmerhall\\",
    "C:\\Program Files (x86)\\Quillmar\\Glimmerhall\\",
};

bool IsWindowsPath(const QString& P)
{
    // One backslash anywhere is enough. The drive letter must be ASCII, since isLetter alone also
    // accepts letters of other scripts.
    return P.contains(u'\\') ||
           (P.size() >= 2 && P[1] == u':' && P[0].isLetter() && P[0].unicode() < 128);
}

// Replaces every occurrence of Prefix (compared without case) by Folder + "/".
QString ReplaceNoCase(const QString& AText, const QString& APrefix, const QString& AFolder)
{
    QString out;
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = AText.indexOf(APrefix, from, Qt::CaseInsensitive);
        if (at < 0) break;
        out += AText.mid(from, at - from);
        out += AFolder + u'/';
        // The search goes on behind the match in the source text, not in the output, so a folder
        // that itself contains the prefix is not replaced again and the loop ends.
        from = at + APrefix.size();
    }
    return out + AText.mid(from);
}

// Backslashes to "/", drive letters and UNC server prefixes removed.
QString ToLocalForm(const QString& APath)
{
    // "C:\Pics\a.png" becomes "/Pics/a.png", while a path without Windows marks is returned
    // unchanged.
    if (!IsWindowsPath(APath)) return APath;
    QString p = APath;
    p.replace(u'\\', u'/');
    if (p.size() >= 2 && p[1] == u':' && p[0].isLetter())
        p = p.mid(2);
    else if (p.startsWith(QStringLiteral("//"))) {
        // //server/share/rest -> /rest
        const qsizetype s1 = p.indexOf(u'/', 2);
        // For "//srv/share/x/a.png" s1 is 5 and s2 is 11, which leaves "/x/a.png". A path that
        // ends at the share has no s2 and becomes empty, so it names no file.
        const qsizetype s2 = s1 < 0 ? -1 : p.indexOf(u'/', s1 + 1);
        p = s2 < 0 ? QString() : p.mid(s2);
    }
    return p;
}

// stat follows symbolic links, so a link to a regular file counts; folders, devices and FIFOs do
// not.
bool IsRegularFile(const QString& APath)
{
    if (APath.isEmpty()) return false;
    struct stat st;
    const QByteArray native = QFile::encodeName(APath);
    return ::stat(native.constData(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace

// The text is copied while the mutex is held, so another thread may set a new folder meanwhile.
QString ResourceProgramFolder()
{
    QMutexLocker l(ProgramFolderMutex());
    if (!ProgramFolderOverride().isEmpty()) return ProgramFolderOverride();
    return QCoreApplication::applicationDirPath();
}

// An empty folder removes the override, and the application's own folder is used again.
void SetResourceProgramFolder(const QString& AFolder)
{
    QMutexLocker l(ProgramFolderMutex());
    ProgramFolderOverride() = AFolder;
}

// The old folders are replaced before the separators are converted, because the prefixes are spelt
// with backslashes. With the program folder /opt/app, an old prefix followed by "Art\a.png" first
// gives "/opt/app/Art\a.png" and then "/opt/app/Art/a.png".
QString MapStoredPath(const QString& APath)
{
    QString p = APath;
    const QString folder = ResourceProgramFolder();
    for (const char* old : cOldInstallFolders)
        p = ReplaceNoCase(p, QString::fromLatin1(old), folder);
    return ToLocalForm(p);
}

// Tries the path as written, then walks it one component at a time and lists a folder only where
// the exact name is missing or of the wrong kind. The first name that matches without case is
// taken and the walk never goes back, so a second folder differing only in case is not tried.
// Empty when nothing is found.
QString FindFileNoCase(const QString& APath)
{
    if (APath.isEmpty()) return QString();
    if (IsRegularFile(APath)) return APath;
    const QString clean = QDir::cleanPath(APath);
    const bool absolute = clean.startsWith(u'/');
    const QStringList parts = clean.split(u'/', Qt::SkipEmptyParts);
    QString cur = absolute ? QStringLiteral("/") : QStringLiteral(".");
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QString& part = parts[i];
        QString next = (cur.endsWith(u'/') ? cur : cur + u'/') + part;
        const bool last = i + 1 == parts.size();
        QFileInfo fi(next);
        if (!fi.exists() || (last && !fi.isFile()) || (!last && !fi.isDir())) {
            // cleanPath leaves ".." only where it cannot be resolved, and a search by name could
            // not find it.
            if (part == QStringLiteral("..")) return QString();
            const QDir dir(cur);
            const QStringList names =
                dir.entryList(last ? QDir::Files | QDir::Hidden | QDir::System
                                   : QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
            QString found;
            for (const QString& n : names)
                if (n.compare(part, Qt::CaseInsensitive) == 0) {
                    found = n;
                    break;
                }
            if (found.isEmpty()) return QString();
            next = (cur.endsWith(u'/') ? cur : cur + u'/') + found;
        }
        cur = next;
    }
    // A relative walk starts at ".", so cleanPath takes the leading "./" off again.
    return IsRegularFile(cur) ? (absolute ? cur : QDir::cleanPath(cur)) : QString();
}

QString FileMissingText(const QString& FileName)
{
    return NamedText(QStringLiteral("strFileMissing"), QStringLiteral("File does not exist: %s"),
                     {FileName});
}

QByteArray ReadRegularFile(const QString& AFileName, int64_t AMaxSize)
{
    const QByteArray native = QFile::encodeName(AFileName);
    // Non-blocking so that a FIFO put in the file's place cannot stall the open; regular files
    // ignore the flag.
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) throw EDtpError(FileMissingText(AFileName));
    // Closes the descriptor on every way out, including the throws below.
    struct Closer
    {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st;
    // The opened descriptor is examined, not the path, so the file that is checked is the one that
    // is read even if the path is replaced in between.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        throw EDtpError(NamedText(QStringLiteral("strFileNotRegular"),
                                  QStringLiteral("Not a regular file: %s"), {AFileName}));
    if (st.st_size > AMaxSize)
        throw EDtpError(NamedText(QStringLiteral("strFileTooLarge"),
                                  QStringLiteral("File is too large: %s"), {AFileName}));
    QByteArray out;
    out.resize(qsizetype(st.st_size));
    int64_t done = 0;
    // read may deliver less than was asked, hence the loop. The size taken at the start is the
    // bound, so a file that grows meanwhile is cut there and never exceeds AMaxSize.
    while (done < int64_t(st.st_size)) {
        const ssize_t n = ::read(fd, out.data() + done, size_t(int64_t(st.st_size) - done));
        if (n < 0) {
            // A signal interrupted the call before any byte arrived; the same read is tried again.
            if (errno == EINTR) continue;
            throw EDtpError(NamedText(QStringLiteral("strFileUnreadable"),
                                      QStringLiteral("Cannot read file %s: %s"),
                                      {AFileName, QString::fromLocal8Bit(std::strerror(errno))}));
        }
        if (n == 0) break; // the file shrank while reading
        done += n;
    }
    out.truncate(qsizetype(done));
    return out;
}

// --- TdtpResource ----------------------------------------------------------------------------

TdtpResource::TdtpResource() : FStream(std::make_unique<TMapStream>())
{
    // Listed last, when the stream already exists, because code that walks the list may ask for
    // its size.
    ResourceAdd(this);
}

TdtpResource::~TdtpResource()
{
    // Leaves the list before anything is freed, so that a walk of the list cannot meet a
    // half-destroyed resource.
    ResourceRemove(this);
    TResourceLock lock;
    FObjectRef.reset();
    FStream.reset();
}

void TdtpResource::BeginAccess() const
{
    // The count goes up before the wait for the lock and EndAccess lowers it after the unlock, so
    // it covers the whole time the lock is held. Drop reads it without the lock and leaves alone a
    // resource that someone is using or waiting for.
    ++FAccessCount;
    LockResources();
}

void TdtpResource::EndAccess() const
{
    // Checked before the lock is released: an unmatched call must not unlock a lock this
    // thread does not hold.
    if (FAccessCount.load() <= 0) throw EDtpError("Access count mismatch");
    UnlockResources();
    --FAccessCount;
}

TsdStorage* TdtpResource::GetArchive() const
{
    // Null without a document; WriteArchive then keeps the bytes marked as modified.
    return FDocument ? FDocument->Archive() : nullptr;
}

void TdtpResource::SetFileName(const QString& v)
{
    FFileName = v;
    // A name set by code lifts the ban on writing that WriteExternal applies to names read from a
    // document.
    FFileNameFromDocument = false;
}

QString TdtpResource::Extension() const
{
    return ExtractExt(FFileName).toLower();
}

void TdtpResource::SetExtension(const QString& Value)
{
    // Without a name the extension alone becomes the name, such as ".hck". WriteExternal
    // recognises it by its leading dot and does not take it for a file. Otherwise only the ending
    // changes: "photo.jpg" with ".png" gives "photo.png".
    if (FFileName.isEmpty()) {
        FFileName = Value;
        return;
    }
    const QString ext = ExtractExt(FFileName);
    FFileName = FFileName.left(FFileName.size() - ext.size()) + Value;
}

namespace {
std::atomic<uint64_t> gDecodeCount{0};

// The object of bytes that did not decode: what their decode raised, raised again by every
// access until the bytes change or the object is dropped, so that damaged bytes are not
// decoded again on every paint.
class TDecodeFailure : public TdtpResourceObject
{
public:
    explicit TDecodeFailure(std::exception_ptr E) : Error(std::move(E)) {}
    std::exception_ptr Error;
};

bool IsDecodeFailure(const TdtpResourceObject* Object)
{
    // A null object gives a null cast, so callers need no check of their own.
    return dynamic_cast<const TDecodeFailure*>(Object) != nullptr;
}
} // namespace

// A modified object counts as level 2 even when it is null, and modified bytes as level 1 even
// when there are none: removing the content is a change too and still has to reach the storage.
int32_t TdtpResource::Level() const
{
    // Bytes that did not decode keep their error, not an object.
    if ((FObjectRef && !IsDecodeFailure(FObjectRef.get())) || FObjectModified) return 2;
    if (FStream->size() > 0 || FStreamModified) return 1;
    return 0;
}

bool TdtpResource::HasUnwrittenChanges() const
{
    // Modified bytes of an embedded resource, or of one without storage, are not reported, as they
    // have no place of their own to be written to.
    if (FObjectModified) return true;
    return FStreamModified && (FStorage == rsExternal || FStorage == rsArchive);
}

// --- internal steps ---

void TdtpResource::FlushObject()
{
    if (!FObjectModified) return;
    // Cleared first, so a removed object, or one whose encoder writes nothing, ends as an empty
    // stream.
    FStream->Clear();
    if (FObjectRef) {
        if (OnObjectToStream)
            OnObjectToStream(this, FObjectRef);
        else
            ObjectToStream();
    }
    // The flags change only after the encoder has returned. One that throws leaves the object
    // marked as modified, and the next flush encodes it again.
    FStreamModified = true;
    FObjectModified = false;
}

void TdtpResource::LoadStream()
{
    // A changed object is newer than anything stored, so the bytes come from it and the storage is
    // not read.
    if (FObjectModified) {
        FlushObject();
        return;
    }
    // Reading again would overwrite changed bytes or repeat finished work. Embedded resources and
    // those without storage have nowhere to read from and keep what the stream holds.
    if (FStreamModified || FStreamLoaded) return;
    if (FStorage == rsExternal)
        ExternalLoad(true);
    else if (FStorage == rsArchive)
        ArchiveLoad();
}

uint64_t ResourceDecodeCount()
{
    return gDecodeCount.load();
}

void CountResourceDecode()
{
    ++gDecodeCount;
}

void TdtpResource::DecodeObject()
{
    TResourceAccess access(*this);
    // Decoding now would replace the newer object by the older bytes.
    if (FObjectModified) return;
    // Must come before LoadStream: a silent file read that fails leaves its error in FObjectRef,
    // and that error has to survive.
    FObjectRef.reset();
    LoadStream();
    if (FStream->size() > 0) {
        ++gDecodeCount;
        FStream->seek(0);
        try {
            if (OnObjectFromStream)
                OnObjectFromStream(this, FObjectRef);
            else
                StreamToObject();
        } catch (const std::exception&) {
            // The error takes the object's place, and GetObjectRef raises it again without another
            // decode.
            FObjectRef = std::make_unique<TDecodeFailure>(std::current_exception());
            throw;
        } catch (...) {
            // An exception of another type is not kept, so the next access decodes again.
            FObjectRef.reset();
            throw;
        }
    }
    FObjectModified = false;
}

// The bytes of an embedded resource stay marked as modified here; SaveToXml writes them.
void TdtpResource::WriteThrough()
{
    FlushObject();
    if (!FStreamModified) return;
    if (FStorage == rsExternal)
        WriteExternal();
    else if (FStorage == rsArchive)
        WriteArchive();
}

void TdtpResource::ObjectChangedStep()
{
    // The handler runs before the encoding, so a change it makes to a modified object is still
    // part of the bytes written.
    if (OnObjectChanged) OnObjectChanged(this);
    WriteThrough();
}

void TdtpResource::AfterLoadSteps()
{
    // Written before the handler runs, so the resource already has its entry name when
    // OnAfterLoadFromFile is called. The write in ObjectChangedStep then finds nothing to do
    // unless something changed.
    if (FStream->size() > 0 && FStreamModified && FStorage == rsArchive) WriteArchive();
    if (OnAfterLoadFromFile) OnAfterLoadFromFile(this);
    ObjectChangedStep();
}

void TdtpResource::WriteArchive()
{
    TsdStorage* archive = GetArchive();
    // Without an archive the flag stays set, which stops SetLevel from discarding the only copy of
    // the bytes.
    if (!FStreamModified || !archive) return;
    if (FStream->size() > 0) {
        // Changed bytes never go into an entry that is not one of our own unique entries: an
        // entry named after a file may be shared by other shapes of an older document.
        if (!FArchiveName.isEmpty() && !TsdStorage::StreamIsUnique(FArchiveName))
            FArchiveName.clear();
        if (FArchiveName.isEmpty())
            FArchiveName = archive->GetUniqueStreamName(EntryExtension(Extension()));
        archive->StreamWrite(FArchiveName, FStream->ToByteArray());
    } else {
        // Only our own unique entries are deleted; others may belong to other shapes too.
        if (!FArchiveName.isEmpty() && TsdStorage::StreamIsUnique(FArchiveName))
            archive->StreamDelete(FArchiveName);
        FArchiveName.clear();
    }
    FStreamModified = false;
}

void TdtpResource::WriteExternal()
{
    // Each early return below leaves FStreamModified set, so bytes that could not be written are
    // kept in memory.
    if (!FStreamModified) return;
    // A file named by a document is read, never written.
    if (FFileNameFromDocument || FFileName.isEmpty() || FFileName.startsWith(u'.') ||
        !IsRegularFile(FFileName) || !FAllowExternalOverwrite)
        return;
    // An emptied resource leaves its file as it is and only counts as written.
    if (FStream->size() > 0) {
        TAtomicFile f(FFileName);
        if (!f.open(QIODevice::WriteOnly)) return;
        const QByteArray bytes = FStream->ToByteArray();
        if (f.write(bytes) != bytes.size() || !f.Commit()) return;
    }
    FStreamModified = false;
}

void TdtpResource::ArchiveLoad()
{
    FStream->Clear();
    FStreamModified = false;
    TsdStorage* archive = GetArchive();
    if (!FArchiveName.isEmpty() && archive) {
        try {
            if (archive->StreamExists(FArchiveName))
                FStream->Assign(archive->StreamRead(FArchiveName));
        } catch (const std::exception&) {
            FStream->Clear();
        }
    }
    // An entry that is missing, unreadable or empty loses its name, so bytes set later go into a
    // new entry.
    if (FStream->size() == 0) FArchiveName.clear();
    // Set even when nothing was read, so the archive is not asked again on every access;
    // SetLevel(0) clears it.
    FStreamLoaded = true;
}

// Silent keeps an error for later accesses, otherwise it goes to the caller. LoadFromFile with a
// name alone uses the raising form; documents and the loads with sizes use the silent one.
void TdtpResource::ExternalLoad(bool Silent)
{
    FStream->Clear();
    FStreamModified = false;
    // FStreamLoaded stays false, so a later access looks for the file again and finds it if it has
    // appeared.
    if (FindExternalFile().isEmpty()) return;
    if (Silent) {
        try {
            LoadFromExternalFile();
        } catch (const std::exception&) {
            // The file that is there but cannot be read (too large, unreadable) is told like
            // bytes that do not decode, by every access until it is read again.
            FStream->Clear();
            FObjectRef = std::make_unique<TDecodeFailure>(std::current_exception());
            return;
        }
    } else {
        LoadFromExternalFile();
    }
    FStreamLoaded = true;
    switch (FStorage) {
    case rsNone:
    case rsEmbedded:
        // The bytes are not yet part of any document, so they must not be discarded as if they
        // could be read again.
        FStreamModified = true;
        break;
    case rsArchive:
        // The bytes get a unique entry of their own when written (not the file's path, which
        // would leak the user's folders and be shared by every shape that loaded that file).
        FStreamModified = true;
        break;
    case rsExternal:
        // Not marked as modified, even when loading reduced or re-encoded the bytes, so reading a
        // picture never rewrites its file.
        break;
    }
}

void TdtpResource::DropObject()
{
    // Encodes a pending change first; without this the reset would lose it.
    FlushObject();
    FObjectRef.reset();
}

void TdtpResource::SetLevel(int32_t L)
{
    TResourceAccess access(*this);
    const int32_t cur = Level();
    // Bytes with a kept error are at level 1, so asking for level 1 leaves the error in place.
    if (cur == L) return;
    // The error of bytes that did not decode goes with them (bytes read again may differ).
    if ((L == 0 || cur == 0) && IsDecodeFailure(FObjectRef.get())) FObjectRef.reset();
    switch (L) {
    case 0:
        // Once the object is gone, the level is taken again to see whether bytes remain.
        if (cur == 2) DropObject();
        if (Level() == 1) {
            WriteThrough();
            // Bytes that could not be written stay, and the resource remains at level 1. Clearing
            // FStreamLoaded lets the next LoadStream read the storage again.
            if (!FStreamModified) {
                FStream->Clear();
                FStreamLoaded = false;
            }
        }
        break;
    case 1:
        if (cur == 0)
            LoadStream();
        else
            DropObject();
        break;
    default:
        if (cur == 0) LoadStream();
        // After a failure the bytes are still at level 1; the second test keeps them from being
        // decoded again.
        if (Level() == 1 && !IsDecodeFailure(FObjectRef.get())) DecodeObject();
        break;
    }
}

// The full name is tried first, then the relative one below the program folder, which still finds
// a picture when both folders have moved together. Both are searched without regard to case.
QString TdtpResource::FindExternalFile() const
{
    const QString folder = ResourceProgramFolder();
    QStringList candidates;
    if (!FFileName.isEmpty()) candidates << MapStoredPath(FFileName);
    if (!FRelativeFileName.isEmpty()) candidates << folder + u'/' + ToLocalForm(FRelativeFileName);
    for (const QString& c : candidates) {
        const QString found = FindFileNoCase(c);
        if (!found.isEmpty()) return found;
    }
    return QString();
}

void TdtpResource::CopyExternalFileToStream(int64_t AMaxSize)
{
    const QString path = FindExternalFile();
    if (path.isEmpty()) throw EDtpError(FileMissingText(FFileName));
    FStream->Assign(ReadRegularFile(path, AMaxSize));
}

// --- virtual operations ---

void TdtpResource::ObjectToStream()
{
    // The base class knows no object format: a subclass overrides this or OnObjectToStream takes
    // its place.
    throw EDtpError("No method for object storing defined");
}

void TdtpResource::StreamToObject()
{
    throw EDtpError("No method for object loading defined");
}

void TdtpResource::LoadFromExternalFile()
{
    FStream->Clear();
    CopyExternalFileToStream(ExternalFileMaxSize());
    // With a resolution limit, an image with more pixels than the document size needs at that
    // resolution is reduced in its own format before it becomes the resource's bytes; an image
    // small enough keeps its bytes. Metafiles and SVG stay as they are, and so do formats we
    // cannot write (they are still reduced while they are decoded).
    if (!(FDocumentDpi > 0)) return;
    const QString ext = Extension().toUpper();
    if (ext == QLatin1String(".WMF") || ext == QLatin1String(".EMF") ||
        ext == QLatin1String(".SVG"))
        return;
    QByteArray source = FStream->ToByteArray();
    if (!CanWriteImageType(SniffImageType(source))) return;
    QBuffer in(&source);
    in.open(QIODevice::ReadOnly);
    QByteArray reduced;
    QBuffer out(&reduced);
    out.open(QIODevice::WriteOnly);
    try {
        ResampleImageStream(in, out, FDocumentWidth, FDocumentHeight, FDocumentDpi);
    } catch (const std::exception&) {
        // Bytes that do not decode are kept: decoding them later reports the fault.
        return;
    }
    // Replaced only after the whole reduction succeeded, so a failure leaves the original bytes.
    FStream->Assign(reduced);
}

int32_t TdtpResource::ObjectMemorySize() const
{
    // An estimate by the size of the encoded bytes; a kept error counts as nothing.
    return FObjectRef && !IsDecodeFailure(FObjectRef.get()) ? int32_t(FStream->size()) : 0;
}

void TdtpResource::AddArchiveResourceNames(QStringList& Names) const
{
    if (FStorage == rsArchive && !FArchiveName.isEmpty()) Names.append(FArchiveName);
}

void TdtpResource::Clear()
{
    TResourceAccess access(*this);
    FStream->Clear();
    FArchiveName.clear();
    FFileName.clear();
    FRelativeFileName.clear();
    FFileNameFromDocument = false;
    FDocumentWidth = FDocumentHeight = FDocumentDpi = 0;
    // The flags are cleared before ObjectChangedStep, which therefore only tells the handler and
    // writes nothing: the file or archive entry stays as it was. FStorage is kept.
    FObjectModified = FStreamModified = FStreamLoaded = false;
    if (FObjectRef) {
        const bool failure = IsDecodeFailure(FObjectRef.get());
        FObjectRef.reset();
        // A kept error was never an object, so its removal is no change to report.
        if (!failure) ObjectChangedStep();
    }
}

void TdtpResource::Drop()
{
    // Tested before the access below, which may itself raise the count.
    if (FAccessCount.load() > 0) return;
    TResourceAccess access(*this);
    // Only these two kinds can read their bytes again. The others go no lower than level 1, as the
    // stream may be their only copy.
    if (FStorage == rsExternal || FStorage == rsArchive)
        SetLevel(0);
    else if (Level() > 1)
        SetLevel(1);
}

// Null when there are no bytes. The resource keeps ownership, and the pointer is good only until
// the object is dropped or replaced.
TdtpResourceObject* TdtpResource::GetObjectRef()
{
    TResourceAccess access(*this);
    ResourceUpdate(this);
    SetLevel(2);
    if (const auto* failure = dynamic_cast<const TDecodeFailure*>(FObjectRef.get()))
        std::rethrow_exception(failure->Error);
    return FObjectRef.get();
}

// Takes ownership of Value. Null removes the content: the flush that follows empties the bytes,
// and WriteThrough passes that on to the storage.
void TdtpResource::SetObjectRef(TdtpObjectRef Value)
{
    TResourceAccess access(*this);
    if (Value && Value.get() == FObjectRef.get()) {
        (void)Value.release(); // the same object again: it stays ours
        return;
    }
    FObjectRef = std::move(Value);
    FObjectModified = true;
    ResourceUpdate(this);
    ObjectChangedStep();
}

void TdtpResource::SetStorage(TdtpResourceStorage Value)
{
    TResourceAccess access(*this);
    if (Value == FStorage) return;
    // LoadStream chooses its source by FStorage, so the bytes must be fetched before it changes.
    LoadStream();
    FStorage = Value;
    FStreamModified = true;
    // The bytes get a unique entry of their own (never the file's path) when written.
    WriteThrough();
}

bool TdtpResource::IsEmpty() const
{
    TResourceAccess access(*this);
    // Neither loads nor decodes: at level 0 it only looks whether the storage has something to
    // read.
    if (Level() > 0) return false;
    switch (FStorage) {
    case rsExternal:
        return !IsRegularFile(MapStoredPath(FFileName));
    case rsArchive: {
        TsdStorage* archive = GetArchive();
        return FArchiveName.isEmpty() || !archive || !archive->StreamExists(FArchiveName);
    }
    default:
        return true;
    }
}

void TdtpResource::LoadFromFile(const QString& AFileName)
{
    TResourceAccess access(*this);
    Clear();
    // Clear has already run, so a missing file leaves the resource empty instead of keeping its
    // old content.
    if (!IsRegularFile(AFileName)) throw EDtpError(FileMissingText(AFileName));
    FFileName = QFileInfo(AFileName).absoluteFilePath();
    ExternalLoad(false);
    AfterLoadSteps();
}

void TdtpResource::LoadFromFile(const QString& AFileName, float ADocumentWidth,
                                float ADocumentHeight, float /*ADocumentDpi*/)
{
    TResourceAccess access(*this);
    Clear();
    FFileName = QFileInfo(AFileName).absoluteFilePath();
    FRelativeFileName = QDir(ResourceProgramFolder()).relativeFilePath(FFileName);
    FDocumentWidth = ADocumentWidth;
    FDocumentHeight = ADocumentHeight;
    FDocumentDpi = 0; // the image keeps its full resolution
    ExternalLoad(true);
    AfterLoadSteps();
}

void TdtpResource::LoadFromStream(QIODevice* S, const QString& AExtension, int64_t Count)
{
    // A positive Count reads from the current position; zero or less reads the whole device from
    // its start. Both stop at TMapStream::MaxSize. A null S leaves an empty resource that has only
    // its extension.
    TResourceAccess access(*this);
    Clear();
    SetExtension(AExtension);
    if (!S) return;
    QByteArray bytes;
    if (Count <= 0) {
        // A sequential device cannot go back, so it is read from where it stands.
        if (!S->isSequential()) S->seek(0);
        bytes = S->read(TMapStream::MaxSize);
    } else {
        bytes = S->read(std::min<int64_t>(Count, TMapStream::MaxSize));
    }
    FStream->Assign(bytes);
    FStreamModified = true;
    AfterLoadSteps();
}

void TdtpResource::LoadFromFileReduced(const QString& AFileName, float ADocumentWidth,
                                       float ADocumentHeight, float ADocumentDpi)
{
    TResourceAccess access(*this);
    Clear();
    FFileName = QFileInfo(AFileName).absoluteFilePath();
    FRelativeFileName = QDir(ResourceProgramFolder()).relativeFilePath(FFileName);
    FDocumentWidth = std::max(0.0f, ADocumentWidth);
    FDocumentHeight = std::max(0.0f, ADocumentHeight);
    // A resolution of 600 becomes 300, and a negative one 0, which means no reduction. The three
    // values must be set before ExternalLoad, because LoadFromExternalFile reads them.
    FDocumentDpi = std::clamp(ADocumentDpi, 0.0f, 300.0f);
    ExternalLoad(true);
    AfterLoadSteps();
}

void TdtpResource::LoadFromBytes(const QByteArray& Data, const QString& AExtension,
                                 float ADocumentWidth, float ADocumentHeight, float ADocumentDpi)
{
    TResourceAccess access(*this);
    Clear();
    FDocumentWidth = std::max(0.0f, ADocumentWidth);
    FDocumentHeight = std::max(0.0f, ADocumentHeight);
    FDocumentDpi = std::clamp(ADocumentDpi, 0.0f, 300.0f);
    SetExtension(AExtension);
    // The bytes are kept exactly as given; the sizes matter only when they are decoded.
    FStream->Assign(Data);
    FStreamModified = true;
    AfterLoadSteps();
}

void TdtpResource::SaveToFile(const QString& AFileName, bool AllowOverwrite)
{
    TResourceAccess access(*this);
    if (!AllowOverwrite && QFileInfo::exists(AFileName))
        throw EDtpError(
            NamedText(QStringLiteral("strFileExists"), QStringLiteral("File already exists"), {}));
    // The flush marks the bytes as modified, so LoadStream keeps them and does not fetch the older
    // stored ones.
    FlushObject();
    LoadStream();
    if (FStream->size() == 0)
        throw EDtpError(
            NamedText(QStringLiteral("strResourceEmpty"), QStringLiteral("Resource is empty"), {}));
    TAtomicFile f(AFileName);
    const QByteArray bytes = FStream->ToByteArray();
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.Commit())
        throw EDtpError(NamedText(QStringLiteral("strFileCannotWrite"),
                                  QStringLiteral("Cannot write file %s: %s"),
                                  {AFileName, f.errorString()}));
}

QByteArray TdtpResource::Bytes()
{
    TResourceAccess access(*this);
    // Also encodes a changed object, so the result reflects the latest content.
    LoadStream();
    return FStream->ToByteArray();
}

void TdtpResource::Assign(TdtpResource* Source)
{
    if (!Source || Source == this) return;
    TResourceAccess access(*this);
    auto doc = CreateXmlDocument("");
    // Copies through an XML document in memory, so the copy takes over what a saved document would
    // hold. Saving also writes the source's pending changes to its storage.
    Source->SaveToXml(doc->Root());
    LoadFromXML(doc->Root());
    // Keeping the source's entry name would let a later write of the copy change the source's
    // bytes.
    FArchiveName.clear();
    // The copy needs bytes of its own: an archive copy gets its own entry on the next write
    // (also within one document, where the bytes were read from the source's entry), and an
    // external copy in another document carries the bytes with it.
    if (FStorage == rsArchive || (FStorage == rsExternal && Source->Document() != FDocument)) {
        FStream->Assign(Source->Bytes());
        FStreamModified = true;
        FStreamLoaded = true;
    }
}

// --- XML ---

namespace {

// Hexadecimal text (blanks ignored) decoded a piece at a time into Sink; false when it is not
// hexadecimal, its digits are odd in number or Sink answers false.
bool HexDecodeTo(std::string_view text,
                 const std::function<bool(const char* Data, size_t Size)>& Sink)
{
    constexpr size_t kPiece = 65536;
    char piece[kPiece];
    size_t n = 0;
    // -1 means that no first digit is waiting. For "4A 6f", 4 waits, A completes 0x4A, the blank
    // is skipped, and 6 and f give 0x6F.
    int hi = -1;
    for (char c : text) {
        int v;
        if (c >= '0' && c <= '9')
            v = c - '0';
        else if (c >= 'a' && c <= 'f')
            v = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            v = c - 'A' + 10;
        else if (c == ' ' || c == '\t' || c == '\r' || c == '\n')
            continue;
        else
            return false;
        if (hi < 0) {
            hi = v;
            continue;
        }
        piece[n++] = char((hi << 4) | v);
        hi = -1;
        if (n == kPiece) {
            // Pieces passed on earlier are not taken back when the text later proves invalid, so
            // the caller must discard them.
            if (!Sink(piece, n)) return false;
            n = 0;
        }
    }
    if (hi >= 0) return false;
    return n == 0 || Sink(piece, n);
}

} // namespace

void TdtpResource::SaveToXml(TXmlNode* ANode)
{
    if (!ANode) return;
    TResourceAccess access(*this);
    // Encoding and writing come before the fields: the encoder may change the extension in
    // FFileName, and WriteArchive may choose a new FArchiveName.
    FlushObject();
    if (FStorage == rsExternal)
        WriteExternal();
    else if (FStorage == rsArchive)
        WriteArchive();
    ANode->WriteString("ClassName", ClassName());
    if (FStorage == rsEmbedded) {
        LoadStream();
        if (FStream->size() > 0) {
            TXmlNode* data = ANode->NodeFindOrCreate("Data");
            data->WriteInteger("Size", FStream->size());
            data->WriteString("Filter", QStringLiteral("Base64"));
            data->WriteBinary("Buffer", FStream->ToByteArray());
            // The bytes are now in the document, which counts as their storage.
            FStreamModified = false;
        }
    }
    ANode->WriteString("ArchiveName", FArchiveName);
    ANode->WriteString("FileName", FFileName);
    ANode->WriteString("Storage", ResourceStorageToText(FStorage));
    ANode->WriteString("RelativeFileName", FRelativeFileName);
    ANode->WriteFloat("BitmapWidth", FDocumentWidth);
    ANode->WriteFloat("BitmapHeight", FDocumentHeight);
    ANode->WriteFloat("BitmapDpi", FDocumentDpi);
}

void TdtpResource::LoadFromXML(const TXmlNode* ANode)
{
    if (!ANode) throw EDtpError("XML node is not assigned");
    TResourceAccess access(*this);
    Clear();
    FArchiveName = ANode->ReadString("ArchiveName");
    FFileName = ANode->ReadString("FileName");
    // From here on WriteExternal refuses this name, so a document cannot make the program
    // overwrite a file it names.
    FFileNameFromDocument = true;
    TdtpResourceStorage storage = FStorage;
    if (StorageFromText(ANode->ReadString("Storage", ResourceStorageToText(FStorage)), storage))
        FStorage = storage;
    FRelativeFileName = ANode->ReadString("RelativeFileName");
    // Sizes only steer a reduction at decoding; negative ones mean none.
    FDocumentWidth = std::max(0.0f, ANode->ReadSingle("BitmapWidth", 0));
    FDocumentHeight = std::max(0.0f, ANode->ReadSingle("BitmapHeight", 0));
    FDocumentDpi = std::clamp(ANode->ReadSingle("BitmapDpi", 0), 0.0f, 300.0f);
    switch (FStorage) {
    case rsExternal:
        ExternalLoad(true);
        break;
    case rsArchive:
        ArchiveLoad();
        break;
    case rsEmbedded:
        if (const TXmlNode* data = ANode->NodeByName("Data")) {
            const QString filter = data->ReadString("Filter");
            // A missing filter is read as Base64, and any other name is refused.
            const bool hex = filter.compare(QStringLiteral("BinHex"), Qt::CaseInsensitive) == 0;
            if (!hex && !filter.isEmpty() &&
                filter.compare(QStringLiteral("Base64"), Qt::CaseInsensitive) != 0)
                throw EDtpError(NamedText(QStringLiteral("strResourceEncoding"),
                                          QStringLiteral("Unsupported binary encoding"), {}));
            const int64_t size = data->ReadInt64("Size", 0);
            const TXmlNode* buffer = data->NodeByName("Buffer");
            if (size > 0 && buffer) {
                // The text as the parse holds it, decoded straight into the stream: a large
                // picture is not copied as text, nor decoded into a buffer of its own first.
                std::string scratch;
                const std::string_view text = buffer->ValueView(scratch);
                // Encoded text is never shorter than the bytes it holds.
                if (size > int64_t(text.size()) || size > TMapStream::MaxSize)
                    throw EDtpError(
                        DamagedDataText("resource", QStringLiteral("size exceeds the buffer")));
                // A buffer longer than Size is cut; a shorter one keeps what it holds.
                int64_t room = size;
                const auto into = [this, &room](const char* Data, size_t Count) {
                    const int64_t n = std::min<int64_t>(int64_t(Count), room);
                    room -= n;
                    // With Size 10 and 12 decoded bytes, 10 are written and room becomes 0. What
                    // follows is dropped but still answered with true, so the decoder goes on and
                    // checks the rest of the text.
                    return n <= 0 || FStream->write(Data, n) == n;
                };
                FStream->Clear();
                if (!(hex ? HexDecodeTo(text, into) : Base64DecodeTo(text, into))) {
                    // Part of the bytes may already be in the stream; they must not pass for a
                    // picture.
                    FStream->Clear();
                    throw EDtpError(
                        DamagedDataText("resource", QStringLiteral("invalid encoding")));
                }
                FStream->seek(0);
            }
        }
        FStreamModified = false;
        break;
    case rsNone:
        break;
    }
}

// --- binary images ---------------------------------------------------------------------------

namespace {

void CollectResourceElements(TXmlNode* ANode, std::vector<TXmlNode*>& AOut, int ADepth)
{
    // Bounds the recursion, so a deeply nested document cannot exhaust the stack; elements below
    // this depth are not collected.
    if (ADepth > 512) return;
    for (TXmlNode* child : ANode->Elements()) {
        // A resource is recognised by having both child nodes, whatever its own name is. Its
        // children are searched as well.
        if (child->NodeByName("ArchiveName") && child->NodeByName("Storage")) AOut.push_back(child);
        CollectResourceElements(child, AOut, ADepth + 1);
    }
}

} // namespace

// Gives every resource of the imported shape an entry of its own in ATarget and returns how many
// were written. Two elements that name the same entry each get a separate copy, so a later change
// to one does not reach the other.
int32_t ImportArchiveEntries(TXmlNode* AShapeXml,
                             const std::vector<std::pair<QString, QByteArray>>& AEntries,
                             TsdStorage& ATarget)
{
    if (!AShapeXml) return 0;
    TResourceLock lock;
    std::vector<TXmlNode*> elements;
    CollectResourceElements(AShapeXml, elements, 0);
    int32_t written = 0;
    for (TXmlNode* e : elements) {
        TXmlNode* nameNode = e->NodeByName("ArchiveName");
        const QString name = nameNode->ValueAsString();
        if (name.isEmpty()) continue;
        const QByteArray* data = nullptr;
        // Entry names are compared without case; an empty entry is passed over as if it were
        // missing.
        for (const auto& [n, d] : AEntries)
            if (!d.isEmpty() && n.compare(name, Qt::CaseInsensitive) == 0) {
                data = &d;
                break;
            }
        if (data) {
            // The extension comes from FileName when it is fit for an entry, else from the old
            // entry name.
            QString ext = EntryExtension(ExtractExt(e->ReadString("FileName")));
            if (ext.isEmpty()) ext = EntryExtension(ExtractExt(name));
            const QString fresh = ATarget.GetUniqueStreamName(ext);
            ATarget.StreamWrite(fresh, *data);
            nameNode->SetValueAsString(fresh);
            ++written;
        } else if (ATarget.StreamExists(name)) {
            // The target's entry merely has the same name and belongs to something else. With the
            // name emptied, the imported resource does not show that content.
            nameNode->SetValueAsString(QString());
        }
    }
    return written;
}

} // namespace plakora

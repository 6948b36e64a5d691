// TdtpResource: a named binary payload that a shape owns (an image file, a metafile, a
// texture). It keeps the bytes, optionally a decoded object made from them, and knows where
// the bytes live when the document is stored: nowhere, in an external file, as an entry of the
// document archive, or embedded in the resource's XML. Bytes and object are loaded on demand
// and may be dropped again by the resource thread; a resource in use is never dropped.
//
// Memory level: 2 = an object exists (or the object is marked modified), 1 = bytes exist (or
// they are marked modified), 0 = nothing in memory.
//
// Every use of the bytes or the object lies between BeginAccess and EndAccess (or inside a
// TResourceAccess guard); the public operations bracket themselves.
#pragma once

#include "engine/model/dtpDefaults.h"
#include "engine/resources/dtpResourceThread.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QIODevice;

namespace plakora {

class TdtpDocument;
class TdtpResource;
class TsdStorage;
class TXmlNode;

// Base of the decoded objects a resource owns.
class TdtpResourceObject
{
public:
    virtual ~TdtpResourceObject() = default;
};

// A decoded object of any type T held by value.
template <class T> class TdtpObjectHolder : public TdtpResourceObject
{
public:
    template <class... A> explicit TdtpObjectHolder(A&&... args) : Object(std::forward<A>(args)...)
    {
    }
    T Object;
};

using TdtpObjectRef = std::unique_ptr<TdtpResourceObject>;
// Makes the object from the bytes (read from the resource's Stream at position 0) or writes
// the object into the (emptied) Stream.
using TdtpObjectStreamEvent = std::function<void(TdtpResource* Sender, TdtpObjectRef& AObjectRef)>;
using TdtpResourceNotifyEvent = std::function<void(TdtpResource* Sender)>;

// A resource class reference: its name and its virtual constructor.
struct TdtpResourceClassRec
{
    const char* ClassName;
    std::unique_ptr<TdtpResource> (*Create)();
};
using TdtpResourceClass = const TdtpResourceClassRec*;

#define DTP_RESOURCE_CLASS(TName)                                                                  \
public:                                                                                            \
    static TdtpResourceClass StaticClass();                                                        \
    TdtpResourceClass ClassType() const override                                                   \
    {                                                                                              \
        return StaticClass();                                                                      \
    }                                                                                              \
                                                                                                   \
private:

#define DTP_IMPLEMENT_RESOURCE_CLASS(TName)                                                        \
    TdtpResourceClass TName::StaticClass()                                                         \
    {                                                                                              \
        static const TdtpResourceClassRec rec{                                                     \
            #TName, []() -> std::unique_ptr<TdtpResource> { return std::make_unique<TName>(); }};  \
        return &rec;                                                                               \
    }

// Registry entry.
struct TResourceClassHolder
{
    TdtpResourceClass FClass = nullptr;
    QString FClassName;
};

// Appends the class once; a second registration changes nothing.
void RegisterResourceClass(TdtpResourceClass AClass);
// The registered classes in registration order.
const std::vector<TResourceClassHolder>& RegisteredResourceClasses();
// The registered class of that exact name, or nullptr.
TdtpResourceClass FindResourceClass(const QString& AName);
// Registers the engine's resource classes: TdtpBitmapResource, then TdtpResource.
void RegisterEngineResourceClasses();

// The XML words of the storage kinds: "None", "External", "Archive", "Embedded".
QString ResourceStorageToText(TdtpResourceStorage Value);

// A subclass that overrides ObjectMemorySize or Drop calls ResourceRemove(this) first in its
// destructor, so that a trim never reaches a half-destroyed object.
class TdtpResource
{
public:
    TdtpResource();
    virtual ~TdtpResource();
    TdtpResource(const TdtpResource&) = delete;
    TdtpResource& operator=(const TdtpResource&) = delete;

    static TdtpResourceClass StaticClass();
    virtual TdtpResourceClass ClassType() const { return StaticClass(); }
    QString ClassName() const { return QString::fromLatin1(ClassType()->ClassName); }

    // --- virtual operations, in slot order -------------------------------------------------
    // Copies a resource through its XML (Source's stored place is brought up to date first).
    virtual void Assign(TdtpResource* Source);
    // Writes the object into the emptied Stream; the base raises.
    virtual void ObjectToStream();
    // Makes the object from Stream (at position 0); the base raises.
    virtual void StreamToObject();
    // Fills Stream from the external file, searched as FindExternalFile does.
    virtual void LoadFromExternalFile();
    // Bytes the object occupies in memory.
    virtual int32_t ObjectMemorySize() const;
    virtual void AddArchiveResourceNames(QStringList& Names) const;
    virtual void Clear();
    // Releases memory unless the resource is in use: external and archive resources go to
    // level 0, the others to level 1.
    virtual void Drop();
    virtual void LoadFromXML(const TXmlNode* ANode);
    virtual void SaveToXml(TXmlNode* ANode);

    // --- access ----------------------------------------------------------------------------
    void BeginAccess() const;
    // Raises "Access count mismatch" without touching the lock when no access is open.
    void EndAccess() const;
    int32_t AccessCount() const { return FAccessCount.load(); }

    // --- properties ------------------------------------------------------------------------
    bool AllowExternalOverwrite() const { return FAllowExternalOverwrite; }
    void SetAllowExternalOverwrite(bool v) { FAllowExternalOverwrite = v; }
    QString ArchiveName() const { return FArchiveName; }
    void SetArchiveName(const QString& v) { FArchiveName = v; }
    TdtpDocument* Document() const { return FDocument; }
    void SetDocument(TdtpDocument* v) { FDocument = v; }
    QString FileName() const { return FFileName; }
    void SetFileName(const QString& v);
    QString RelativeFileName() const { return FRelativeFileName; }
    void SetRelativeFileName(const QString& v) { FRelativeFileName = v; }
    float DocumentWidth() const { return FDocumentWidth; }
    void SetDocumentWidth(float v) { FDocumentWidth = v; }
    float DocumentHeight() const { return FDocumentHeight; }
    void SetDocumentHeight(float v) { FDocumentHeight = v; }
    float DocumentDpi() const { return FDocumentDpi; }
    void SetDocumentDpi(float v) { FDocumentDpi = v; }
    // The largest external file the resource reads; a larger one is refused before it is read
    // (its owner knows the bound for its kind of file).
    int64_t ExternalFileMaxSize() const { return FExternalFileMaxSize; }
    void SetExternalFileMaxSize(int64_t v)
    {
        FExternalFileMaxSize = std::clamp<int64_t>(v, 0, TMapStream::MaxSize);
    }
    // The extension of FileName with its dot, lower case; setting it replaces the extension
    // (or becomes FileName when that is empty).
    QString Extension() const;
    void SetExtension(const QString& Value);
    TdtpResourceObject* ObjectRef() { return GetObjectRef(); }
    TdtpResourceObject* GetObjectRef();
    // Takes ownership; marks the object modified and runs the object-changed step.
    void SetObjectRef(TdtpObjectRef Value);
    TdtpResourceStorage Storage() const { return FStorage; }
    void SetStorage(TdtpResourceStorage Value);
    // The bytes. Use them inside an access only.
    TMapStream* Stream() const { return FStream.get(); }

    TdtpObjectStreamEvent OnObjectFromStream;
    TdtpObjectStreamEvent OnObjectToStream;
    TdtpResourceNotifyEvent OnAfterLoadFromFile;
    TdtpResourceNotifyEvent OnObjectChanged;

    // --- operations ------------------------------------------------------------------------
    int32_t Level() const;
    bool IsEmpty() const;
    bool ObjectModified() const { return FObjectModified; }
    bool StreamModified() const { return FStreamModified; }
    bool StreamLoaded() const { return FStreamLoaded; }
    // Loads a file the user chose; "File does not exist: %s" when it is missing.
    void LoadFromFile(const QString& AFileName);
    // Loads a file shown at the given size; a missing file leaves the resource empty.
    void LoadFromFile(const QString& AFileName, float ADocumentWidth, float ADocumentHeight,
                      float ADocumentDpi);
    // Count bytes from S's position, or all of S when Count is 0; a null S only clears.
    void LoadFromStream(QIODevice* S, const QString& AExtension, int64_t Count = 0);
    // Sizes other than 0 steer the reduction at every decode as LoadFromFileReduced sets them.
    void LoadFromBytes(const QByteArray& Data, const QString& AExtension, float ADocumentWidth = 0,
                       float ADocumentHeight = 0, float ADocumentDpi = 0);
    // As LoadFromFile with a size, but every decode reduces the picture to what a page of that
    // size needs at ADocumentDpi (at most 300 dpi), as every import does.
    void LoadFromFileReduced(const QString& AFileName, float ADocumentWidth, float ADocumentHeight,
                             float ADocumentDpi);
    // Writes the bytes to a file the user chose (through a temporary file).
    void SaveToFile(const QString& AFileName, bool AllowOverwrite);
    // A copy of the bytes, made present first (inside its own access).
    QByteArray Bytes();

    // The existing regular file the external bytes come from, searched in the order FileName,
    // RelativeFileName under the program folder, then FileName with the old install folders
    // replaced by the program folder; empty when none exists.
    QString FindExternalFile() const;

    // --- used by the resource thread (under the lock) --------------------------------------
    int64_t StreamSize() const { return FStream->size(); }
    // True when a drop would have to encode the object or write bytes to their place.
    bool HasUnwrittenChanges() const;

protected:
    TsdStorage* GetArchive() const;
    void FlushObject();
    void LoadStream();
    void DecodeObject();
    void WriteThrough();
    void ObjectChangedStep();
    void AfterLoadSteps();
    void WriteArchive();
    void WriteExternal();
    void ArchiveLoad();
    // Silent: a file that is gone or unreadable leaves no bytes instead of raising.
    void ExternalLoad(bool Silent);
    void SetLevel(int32_t L);
    void DropObject();
    // Reads the file FindExternalFile names into Stream, unchanged; a file larger than
    // AMaxSize is refused before it is read.
    void CopyExternalFileToStream(int64_t AMaxSize = TMapStream::MaxSize);

    // Marks the object changed since it was made from the bytes.
    void SetObjectModifiedForChange() { FObjectModified = true; }

    TdtpObjectRef FObjectRef;

private:
    mutable std::atomic<int32_t> FAccessCount{0};
    bool FAllowExternalOverwrite = false;
    QString FArchiveName;
    QString FFileName;
    QString FRelativeFileName;
    float FDocumentWidth = 0;
    float FDocumentHeight = 0;
    float FDocumentDpi = 0;
    int64_t FExternalFileMaxSize = TMapStream::MaxSize;
    bool FObjectModified = false;
    std::unique_ptr<TMapStream> FStream;
    bool FStreamModified = false;
    bool FStreamLoaded = false;
    // FileName came from a document (XML): that file is read, never written.
    bool FFileNameFromDocument = false;
    TdtpResourceStorage FStorage = rsEmbedded;
    TdtpDocument* FDocument = nullptr;
};

// Holds one access of a resource for the guard's lifetime.
class TResourceAccess
{
public:
    explicit TResourceAccess(const TdtpResource& AResource) : FResource(AResource)
    {
        FResource.BeginAccess();
    }
    ~TResourceAccess() { FResource.EndAccess(); }
    TResourceAccess(const TResourceAccess&) = delete;
    TResourceAccess& operator=(const TResourceAccess&) = delete;

private:
    const TdtpResource& FResource;
};

// --- external files ------------------------------------------------------------------------

// The folder that stands in for the program folder of stored paths
// (QCoreApplication::applicationDirPath() unless set).
QString ResourceProgramFolder();
// Tests and hosts may point it elsewhere; an empty text restores the default.
void SetResourceProgramFolder(const QString& AFolder);
// A stored path in this system's form: backslashes become "/", a drive letter or a UNC
// server prefix is removed, the old install folders become the program folder.
QString MapStoredPath(const QString& APath);
// APath when it is an existing regular file; else the same path with each missing component
// matched without regard to letter case in its folder; empty when nothing matches.
QString FindFileNoCase(const QString& APath);
// Reads a regular file read-only, refusing devices, FIFOs, folders and files larger than
// AMaxSize; raises EDtpError.
QByteArray ReadRegularFile(const QString& AFileName, int64_t AMaxSize = TMapStream::MaxSize);
// The refusal of a linked file that is not there.
QString FileMissingText(const QString& FileName);

// --- binary images -------------------------------------------------------------------------

// Brings the archive entries of a shape's binary image into ATarget without sharing a name:
// every resource element below AShapeXml (an element with "ArchiveName" and "Storage"
// children) that names one of the entries gets its own new unique entry holding that entry's
// data, and its "ArchiveName" is rewritten to the new name. A resource element whose name the
// image does not bring but the target already holds is cut loose (its "ArchiveName" is
// emptied), so that it never reads or overwrites another shape's entry. Entries that no
// resource element names are not written. Entries are matched by name without regard to
// letter case; entries with empty data or empty names are ignored. Returns the number of
// entries written.
int32_t ImportArchiveEntries(TXmlNode* AShapeXml,
                             const std::vector<std::pair<QString, QByteArray>>& AEntries,
                             TsdStorage& ATarget);

} // namespace plakora

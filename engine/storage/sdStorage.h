// TsdStorage: a multi-stream container ("STOR"). A set of named binary streams kept in memory,
// in a temporary spill file or directly in a working file, with an index of names, offsets and
// sizes. Names are UTF-8 in the file and compared without regard to letter case.
//
// File layout (little-endian, offsets absolute from the container's first byte):
//   0  "STOR"   4  version (1)   5  one byte (1)   6  Int64 index offset
//   index: Int32 count, then per entry Int64 start, Int64 size, Int32 name length L, L bytes.
// Working form: index at 14, blocks anywhere behind the index region, gaps allowed.
// Compact form (SaveToFile/SaveToStream): a 67-byte banner at 14, index at 81, the streams
// back to back behind the index in index order.
//
// All public operations are serialised by a recursive mutex; a re-entry on the same thread
// while an operation runs is refused.
//
// A spill file goes into the temporary folder; where that has no room (or takes no file), into
// the folder a TsdSpillFolder names, and one that cannot grow where it is moves there.
#pragma once

#include "engine/model/dtpError.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class QIODevice;

namespace plakora {

class TsdSource;

// No spill file could be made, or grown, in any place for one: the message names each folder
// tried with the system's reason. The container is as it was before the change that needed it.
class EStorageSpillError : public EDtpError
{
public:
    using EDtpError::EDtpError;
};

// While it lives, the containers of this thread spill into Folder when the temporary folder
// takes no spill file (the folder of a card while the card is read or saved). Scopes nest; the
// latest is tried first after the temporary folder.
class TsdSpillFolder
{
public:
    explicit TsdSpillFolder(const QString& Folder);
    ~TsdSpillFolder();
    TsdSpillFolder(const TsdSpillFolder&) = delete;
    TsdSpillFolder& operator=(const TsdSpillFolder&) = delete;
};

// One stream of the container.
struct TsdIndexItem
{
    QByteArray FName;       // the name as stored, UTF-8
    QString FText;          // the decoded name, for lookups
    bool FExternal = false; // bytes lie in the external file (LoadFromFile), not in the source
    int64_t FStart = 0;
    int64_t FSize = 0;
    bool FCut = false; // the file ends inside this stream: FSize counts what is there
};

class TsdStorage
{
public:
    static constexpr int32_t cDefaultMemoryCache = 10485760;
    static constexpr int64_t cCopyBufferSize = 0xF000;
    static constexpr int64_t cHeaderSize = 14;
    static constexpr int64_t cWorkIndexOffset = 14;
    static constexpr int64_t cCompactIndexOffset = 81;
    static constexpr int64_t cBannerSize = 67;
    static constexpr int64_t cEntryFixedSize = 20;

    TsdStorage();
    ~TsdStorage();
    TsdStorage(const TsdStorage&) = delete;
    TsdStorage& operator=(const TsdStorage&) = delete;

    // When set, a FileName change works on the file; else the file is read.
    bool AutoSave() const;
    void SetAutoSave(bool Value);
    // The working file, the loaded file or empty (copies, memory).
    QString FileName() const;
    void SetFileName(const QString& Value);
    // The largest size of a memory source before it spills into a temporary file.
    int32_t MemoryCache() const;
    void SetMemoryCache(int32_t Value);

    int32_t StreamCount() const;
    // Name of entry Index, empty outside 0..StreamCount()-1.
    QString StreamNames(int32_t Index) const;

    void Clear();
    // Reads the index of the file and keeps it open read-only; streams are read on demand.
    // A missing file gives an empty container.
    void LoadFromFile(const QString& FileName);
    // Copies the whole file into the container's own source. A missing file gives an empty
    // container.
    void LoadCopyFromFile(const QString& FileName);
    // Copies the whole stream S (from its first byte) into the container's own source.
    void LoadCopyFromStream(QIODevice& S);
    void LoadFromStream(QIODevice& S) { LoadCopyFromStream(S); }
    // Works directly on the file: every change goes into it. A missing file is created.
    void WorkOnFile(const QString& FileName);
    // Writes the compact form to a temporary file beside FileName and renames it over
    // FileName. Saving onto the file one works on (same device and inode) writes nothing.
    void SaveToFile(const QString& FileName);
    // Writes the compact form to S from its current position on.
    void SaveToStream(QIODevice& S);
    void Defragment();

    // Replaces the content of S with the stream's bytes; S is left at position 0.
    void StreamRead(const QString& AName, QIODevice& S);
    QByteArray StreamRead(const QString& AName);
    // Reads the stream's bytes into AData, which has room for ASize bytes: the stream's size
    // (StreamSize), else nothing is read and the read fails.
    void StreamRead(const QString& AName, char* AData, int64_t ASize);
    // A device that reads the stream from the container's file or source as it is read, so
    // that a large entry is never held whole; it must not outlive the container's content
    // (no Clear or load meanwhile). Raises when there is no such stream.
    std::unique_ptr<QIODevice> StreamReader(const QString& AName);
    // Stores all of S (from its first byte) under AName; S is left at its end.
    void StreamWrite(const QString& AName, QIODevice& S);
    void StreamWrite(const QString& AName, const QByteArray& AData);
    void StreamDelete(const QString& AName);
    bool StreamExists(const QString& AName) const;
    // The bytes of an entry (what the file really holds of it); -1 when there is none.
    int64_t StreamSize(const QString& AName) const;
    // Renames an entry; an other entry that already bears NewName is replaced.
    void StreamRename(const QString& OldName, const QString& NewName);
    // "TMP", seven random decimal digits and Extension, a name no entry uses.
    QString GetUniqueStreamName(const QString& Extension);
    // True when AName begins with "TMP" (case-sensitive).
    static bool StreamIsUnique(const QString& AName);

private:
    class TAccess;

    void BeginAccess() const;
    void EndAccess() const;

    std::vector<TsdIndexItem> ReadIndex(TsdSource& AStream, bool AExternal);
    void WriteHeader();
    void WriteIndex();
    void WriteCompact(QIODevice& Dest);
    int64_t FindFreeSpace(int64_t Size) const;
    int FindLowestBlock() const;
    int64_t GetUsedSize() const;
    int64_t GetIndexSize() const;
    int64_t WorkIndexEnd() const;
    void SetSourceSize(int64_t NewSize);
    void SpillSource(int64_t NewSize, int FailedErrno);
    void GrowSource(int64_t NewSize);
    void TrimSource();
    void InternalizeExternal();
    void CopyBlock(int64_t Src, int64_t Dst, int64_t Size);
    void ResetSource();
    int IndexOfStream(const QString& AName) const;
    void WriteBytes(const QString& AName, QIODevice* S, const QByteArray* AData, int64_t ASize);

    bool FAutoSave = false;
    mutable std::recursive_mutex FLock;
    mutable bool FIsBusy = false;
    int32_t FMemoryCache = cDefaultMemoryCache;
    std::unique_ptr<TsdSource> FSource;
    QString FSourceFileName;
    bool FSourceIsTemp = true;
    std::unique_ptr<TsdSource> FExtern;
    QString FExternFileName;
    std::vector<TsdIndexItem> FItems;
    std::unique_ptr<char[]> FBuffer;
};

} // namespace plakora

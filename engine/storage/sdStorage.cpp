#include "engine/storage/sdStorage.h"

#include "engine/model/dtpError.h"
#include "engine/storage/dtpRasterFormats.h"
#include "platform/core/AtomicFile.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileDevice>
#include <QFileInfo>
#include <QIODevice>
#include <QRandomGenerator>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <limits>
#include <utility>

namespace plakora {

namespace {

// The container's refusals, each a named text for the user.
struct TStorageText
{
    const char* Name;
    const char* English;
};
constexpr TStorageText kNotStorage{"strStorageNotStorage", "File is not a storage file"};
constexpr TStorageText kFutureVersion{"strStorageFutureVersion", "File is wrong (future) version"};
constexpr TStorageText kOverlap{"strStorageOverlap", "Blocks overlap in copying action"};
constexpr TStorageText kRecursive{"strStorageRecursive",
                                  "Warning: recursive call to sdStorage from event"};
constexpr TStorageText kReadError{"strStreamReadError", "Stream read error"};
constexpr TStorageText kNoUniqueName{"strStorageNoUniqueName",
                                     "Unable to create a unique stream name"};

EDtpError StorageError(const TStorageText& Text)
{
    return EDtpError(NamedText(QLatin1String(Text.Name), QLatin1String(Text.English), {}));
}

// The product's address in the compact form's banner; readers never look at it.
const char* const kBannerAddress = "www.quillmar.example";

EDtpError Damaged(const char* ADetail)
{
    // The detail is the container's own, in the engine's text only; the user's says that the
    // container is damaged.
    return EDtpError(NamedText(QStringLiteral("strStorageDamaged"),
                               QStringLiteral("Storage file is damaged (%s)"),
                               {QLatin1String(ADetail)}));
}

EDtpError NotFound(const QString& AName)
{
    return EDtpError(NamedText(QStringLiteral("strStreamMissing"),
                               QStringLiteral("Stream \"%s\" not found in the storage"), {AName}));
}

void PutInt32(QByteArray& A, int32_t V)
{
    const auto U = static_cast<uint32_t>(V);
    for (int I = 0; I < 4; ++I)
        A.append(static_cast<char>((U >> (8 * I)) & 0xFF));
}

void PutInt64(QByteArray& A, int64_t V)
{
    const auto U = static_cast<uint64_t>(V);
    for (int I = 0; I < 8; ++I)
        A.append(static_cast<char>((U >> (8 * I)) & 0xFF));
}

int64_t GetInt64(const unsigned char* P)
{
    uint64_t U = 0;
    for (int I = 7; I >= 0; --I)
        U = (U << 8) | P[I];
    return static_cast<int64_t>(U);
}

int32_t GetInt32(const unsigned char* P)
{
    const uint32_t U =
        uint32_t(P[0]) | (uint32_t(P[1]) << 8) | (uint32_t(P[2]) << 16) | (uint32_t(P[3]) << 24);
    return static_cast<int32_t>(U);
}

// Reads exactly ACount bytes from a device at its current position.
void ReadDevice(QIODevice& S, char* AData, int64_t ACount)
{
    while (ACount > 0) {
        const qint64 N = S.read(AData, ACount);
        if (N <= 0) throw StorageError(kReadError);
        AData += N;
        ACount -= N;
    }
}

// Writes exactly ACount bytes to a device at its current position.
void WriteDevice(QIODevice& S, const char* AData, int64_t ACount)
{
    while (ACount > 0) {
        const qint64 N = S.write(AData, ACount);
        if (N <= 0) throw StreamWriteError(&S);
        AData += N;
        ACount -= N;
    }
}

// True when the open descriptor and the path name the same file (device and inode).
bool SameFile(int AHandle, const QString& APath)
{
    if (AHandle < 0 || APath.isEmpty()) return false;
    struct stat A
    {
    };
    struct stat B
    {
    };
    if (::fstat(AHandle, &A) != 0) return false;
    if (::stat(QFile::encodeName(APath).constData(), &B) != 0) return false;
    return A.st_dev == B.st_dev && A.st_ino == B.st_ino;
}

QByteArray Banner()
{
    QByteArray B("\r\nCreated with Plakora - Info: ");
    B.append(kBannerAddress);
    B.append("\r\n");
    B.append(QByteArray(TsdStorage::cBannerSize - B.size(), '\0'));
    return B;
}

} // namespace

// The byte store behind the container: its own source (memory, spill or working file) or the
// external file of LoadFromFile. All positions are 64-bit.
class TsdSource
{
public:
    virtual ~TsdSource() = default;
    virtual int64_t Size() const = 0;
    virtual void Resize(int64_t ANewSize) = 0;
    virtual void ReadAt(int64_t APos, char* AData, int64_t ACount) = 0;
    // Writing behind the end extends the store.
    virtual void WriteAt(int64_t APos, const char* AData, int64_t ACount) = 0;
    virtual bool IsMemory() const { return false; }
    virtual const QByteArray* Memory() const { return nullptr; }
    // The file descriptor, for identity checks; -1 for memory.
    virtual int Handle() const { return -1; }
};

namespace {

class TsdMemorySource : public TsdSource
{
public:
    int64_t Size() const override { return FData.size(); }
    void Resize(int64_t ANewSize) override
    {
        const int64_t Old = FData.size();
        FData.resize(ANewSize);
        if (ANewSize > Old) std::memset(FData.data() + Old, 0, size_t(ANewSize - Old));
    }
    void ReadAt(int64_t APos, char* AData, int64_t ACount) override
    {
        if (APos < 0 || ACount < 0 || APos > Size() - ACount) throw StorageError(kReadError);
        std::memcpy(AData, FData.constData() + APos, size_t(ACount));
    }
    void WriteAt(int64_t APos, const char* AData, int64_t ACount) override
    {
        if (APos < 0 || ACount < 0) throw StreamWriteError();
        if (APos + ACount > Size()) Resize(APos + ACount);
        std::memcpy(FData.data() + APos, AData, size_t(ACount));
    }
    bool IsMemory() const override { return true; }
    const QByteArray* Memory() const override { return &FData; }

private:
    QByteArray FData;
};

class TsdFileSource : public TsdSource
{
public:
    explicit TsdFileSource(std::unique_ptr<QFile> AFile) : FFile(std::move(AFile)) {}
    int64_t Size() const override { return FFile->size(); }
    void Resize(int64_t ANewSize) override
    {
        if (!FFile->resize(ANewSize)) throw StreamWriteError(FFile.get());
    }
    void ReadAt(int64_t APos, char* AData, int64_t ACount) override
    {
        if (APos < 0 || ACount < 0 || !FFile->seek(APos)) throw StorageError(kReadError);
        ReadDevice(*FFile, AData, ACount);
    }
    void WriteAt(int64_t APos, const char* AData, int64_t ACount) override
    {
        if (APos < 0 || ACount < 0 || !FFile->seek(APos)) throw StreamWriteError(FFile.get());
        WriteDevice(*FFile, AData, ACount);
    }
    int Handle() const override { return FFile->handle(); }

private:
    std::unique_ptr<QFile> FFile;
};

// The folders a spill file may go into, in order: the temporary folder (TMPDIR, else /tmp),
// then those of the living TsdSpillFolder scopes, the latest first.
thread_local std::vector<QString> tSpillFolders;

QString TemporaryFolder()
{
    const QString set = qEnvironmentVariable("TMPDIR");
    return QDir::cleanPath(set.isEmpty() ? QStringLiteral("/tmp") : set);
}

QStringList SpillPlaces()
{
    QStringList places{TemporaryFolder()};
    for (auto it = tSpillFolders.rbegin(); it != tSpillFolders.rend(); ++it) {
        const QString folder = QDir::cleanPath(*it);
        if (!folder.isEmpty() && !places.contains(folder)) places << folder;
    }
    return places;
}

// A place that took no spill file, and why.
struct TSpillFailure
{
    QString Folder;
    int Errno = 0;
};

QString ErrnoText(int Errno)
{
    return QString::fromLocal8Bit(std::strerror(Errno));
}

// Why no place took the spill file: the temporary folder is full (or takes no file), and each
// later place with its own reason.
EStorageSpillError SpillError(const std::vector<TSpillFailure>& Failures)
{
    QString text;
    for (size_t i = 0; i < Failures.size(); ++i) {
        const TSpillFailure& f = Failures[i];
        const QStringList args{QDir::toNativeSeparators(f.Folder), ErrnoText(f.Errno)};
        const bool full = f.Errno == ENOSPC || f.Errno == EDQUOT;
        QString part;
        if (i > 0)
            part = NamedText(QStringLiteral("strStorageSpillAlso"),
                             QStringLiteral("Nor can it be kept in \"%s\": %s."), args);
        else if (full)
            part = NamedText(QStringLiteral("strStorageSpillFull"),
                             QStringLiteral("The temporary folder \"%s\" is full: %s."), args);
        else
            part = NamedText(QStringLiteral("strStorageSpillFailed"),
                             QStringLiteral("No temporary file can be made in the folder "
                                            "\"%s\": %s."),
                             args);
        text += (text.isEmpty() ? QString() : QStringLiteral(" ")) + part;
    }
    return EStorageSpillError(text);
}

} // namespace

// A spill file: a file of the user's alone in one of the spill places, removed when freed.
// One in a folder of the user's (not the temporary folder, which the system clears) loses its
// name as soon as it is made, so that a program that is killed leaves nothing there. Room is
// reserved as it grows, so that a full disk is met when it grows, where the container can
// still move it, rather than by a later write.
class TsdSpillFile : public TsdSource
{
public:
    ~TsdSpillFile() override
    {
        ::close(FFd);
        if (!FName.isEmpty()) (void)::unlink(FName.constData());
    }
    TsdSpillFile(const TsdSpillFile&) = delete;
    TsdSpillFile& operator=(const TsdSpillFile&) = delete;

    // A new, empty spill file in Folder, unnamed when Unnamed; null with Errno set when none
    // can be made.
    static std::unique_ptr<TsdSpillFile> Create(const QString& Folder, bool Unnamed, int& Errno)
    {
        QByteArray name = QFile::encodeName(Folder) + "/~TMPXXXXXX.tmp";
        const int fd = ::mkostemps(name.data(), 4, O_CLOEXEC);
        if (fd < 0) {
            Errno = errno;
            return nullptr;
        }
        if (Unnamed && ::unlink(name.constData()) == 0) name.clear();
        return std::unique_ptr<TsdSpillFile>(new TsdSpillFile(fd, name, Folder));
    }

    const QString& Folder() const { return FFolder; }
    QString FileName() const { return QFile::decodeName(FName); }

    // Makes the file NewSize bytes long, the room for them reserved; 0 or the errno of the
    // failure (the size then as it was).
    int Grow(int64_t NewSize)
    {
        if (NewSize <= FSize) return Truncate(NewSize);
        int e = ::posix_fallocate(FFd, FSize, NewSize - FSize);
        if (e == EOPNOTSUPP || e == EINVAL) e = Truncate(NewSize);
        if (e) {
            (void)::ftruncate(FFd, FSize);
            return e;
        }
        FSize = NewSize;
        return 0;
    }
    // Writes Count bytes at Pos; 0 or the errno of the failure.
    int Put(int64_t Pos, const char* Data, int64_t Count)
    {
        while (Count > 0) {
            const ssize_t n = ::pwrite(FFd, Data, size_t(std::min<int64_t>(Count, 1 << 30)), Pos);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return n < 0 ? errno : EIO;
            Data += n;
            Pos += n;
            Count -= n;
        }
        return 0;
    }

    int64_t Size() const override { return FSize; }
    void Resize(int64_t ANewSize) override
    {
        if (const int e = Grow(ANewSize)) throw SpillError({{FFolder, e}});
    }
    void ReadAt(int64_t APos, char* AData, int64_t ACount) override
    {
        if (APos < 0 || ACount < 0 || APos > FSize - ACount) throw StorageError(kReadError);
        while (ACount > 0) {
            const ssize_t n = ::pread(FFd, AData, size_t(std::min<int64_t>(ACount, 1 << 30)), APos);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) throw StorageError(kReadError);
            AData += n;
            APos += n;
            ACount -= n;
        }
    }
    void WriteAt(int64_t APos, const char* AData, int64_t ACount) override
    {
        if (APos < 0 || ACount < 0) throw StreamWriteError();
        if (APos + ACount > FSize) Resize(APos + ACount);
        if (const int e = Put(APos, AData, ACount)) throw SpillError({{FFolder, e}});
    }
    int Handle() const override { return FFd; }

private:
    TsdSpillFile(int Fd, QByteArray Name, QString Folder)
        : FFd(Fd), FName(std::move(Name)), FFolder(std::move(Folder))
    {
    }
    int Truncate(int64_t NewSize)
    {
        if (::ftruncate(FFd, NewSize) != 0) return errno;
        FSize = NewSize;
        return 0;
    }

    int FFd;
    QByteArray FName;
    QString FFolder;
    int64_t FSize = 0;
};

TsdSpillFolder::TsdSpillFolder(const QString& Folder)
{
    tSpillFolders.push_back(Folder);
}

TsdSpillFolder::~TsdSpillFolder()
{
    tSpillFolders.pop_back();
}

namespace {

// Reads the index sequentially through a small window, so a damaged count or name length
// never sizes a buffer beyond the bytes that are there.
class TIndexReader
{
public:
    TIndexReader(TsdSource& ASource, int64_t APos) : FSource(ASource), FPos(APos)
    {
        FLength = ASource.Size();
    }
    int64_t Pos() const { return FPos; }
    int64_t Remaining() const { return FLength - FPos; }
    void Read(char* AData, int64_t ACount)
    {
        if (ACount > Remaining()) throw Damaged("index is truncated");
        while (ACount > 0) {
            if (FPos < FWindowStart || FPos >= FWindowStart + FWindow.size()) {
                const int64_t N = std::min<int64_t>(65536, FLength - FPos);
                FWindow.resize(N);
                FSource.ReadAt(FPos, FWindow.data(), N);
                FWindowStart = FPos;
            }
            const int64_t Off = FPos - FWindowStart;
            const int64_t N = std::min<int64_t>(ACount, FWindow.size() - Off);
            std::memcpy(AData, FWindow.constData() + Off, size_t(N));
            AData += N;
            ACount -= N;
            FPos += N;
        }
    }

private:
    TsdSource& FSource;
    int64_t FPos;
    int64_t FLength = 0;
    QByteArray FWindow;
    int64_t FWindowStart = 0;
};

} // namespace

// Holds the container's access for the lifetime of one public operation.
class TsdStorage::TAccess
{
public:
    explicit TAccess(const TsdStorage& AStorage) : FStorage(AStorage) { FStorage.BeginAccess(); }
    ~TAccess() { FStorage.EndAccess(); }
    TAccess(const TAccess&) = delete;
    TAccess& operator=(const TAccess&) = delete;

private:
    const TsdStorage& FStorage;
};

TsdStorage::TsdStorage()
{
    FBuffer = std::make_unique<char[]>(size_t(cCopyBufferSize));
    ResetSource();
}

TsdStorage::~TsdStorage()
{
    FSource.reset();
    FExtern.reset();
}

void TsdStorage::BeginAccess() const
{
    FLock.lock();
    if (FIsBusy) {
        // A re-entry on the thread that holds the lock: give back only this level.
        FLock.unlock();
        throw StorageError(kRecursive);
    }
    FIsBusy = true;
}

void TsdStorage::EndAccess() const
{
    FIsBusy = false;
    FLock.unlock();
}

// ---- properties

bool TsdStorage::AutoSave() const
{
    std::lock_guard<std::recursive_mutex> Guard(FLock);
    return FAutoSave;
}

void TsdStorage::SetAutoSave(bool Value)
{
    {
        std::lock_guard<std::recursive_mutex> Guard(FLock);
        if (Value == FAutoSave) return;
        FAutoSave = Value;
    }
    const QString Name = FileName();
    if (Name.isEmpty()) return;
    if (Value)
        WorkOnFile(Name);
    else
        LoadFromFile(Name);
}

QString TsdStorage::FileName() const
{
    std::lock_guard<std::recursive_mutex> Guard(FLock);
    return FSourceIsTemp ? FExternFileName : FSourceFileName;
}

void TsdStorage::SetFileName(const QString& Value)
{
    if (Value == FileName()) return;
    if (AutoSave())
        WorkOnFile(Value);
    else
        LoadFromFile(Value);
}

int32_t TsdStorage::MemoryCache() const
{
    std::lock_guard<std::recursive_mutex> Guard(FLock);
    return FMemoryCache;
}

void TsdStorage::SetMemoryCache(int32_t Value)
{
    TAccess Access(*this);
    if (Value == FMemoryCache) return;
    FMemoryCache = Value;
    TrimSource();
}

int32_t TsdStorage::StreamCount() const
{
    std::lock_guard<std::recursive_mutex> Guard(FLock);
    return int32_t(FItems.size());
}

QString TsdStorage::StreamNames(int32_t Index) const
{
    TAccess Access(*this);
    if (Index < 0 || size_t(Index) >= FItems.size()) return QString();
    return FItems[size_t(Index)].FText;
}

// ---- sizes and placement

int64_t TsdStorage::GetIndexSize() const
{
    int64_t Size = 12;
    for (const TsdIndexItem& It : FItems)
        Size += cEntryFixedSize + It.FName.size();
    return Size;
}

// End of the index as WriteIndex lays it into the source (internal entries only).
int64_t TsdStorage::WorkIndexEnd() const
{
    int64_t End = cWorkIndexOffset + 4;
    for (const TsdIndexItem& It : FItems)
        if (!It.FExternal) End += cEntryFixedSize + It.FName.size();
    return End;
}

// Empty streams occupy no bytes; they take no part in placement.
int64_t TsdStorage::GetUsedSize() const
{
    int64_t Used = 6;
    for (const TsdIndexItem& It : FItems)
        if (!It.FExternal && It.FSize > 0) Used = std::max(Used, It.FStart + It.FSize);
    return Used;
}

int TsdStorage::FindLowestBlock() const
{
    int Result = -1;
    for (size_t I = 0; I < FItems.size(); ++I) {
        const TsdIndexItem& It = FItems[I];
        if (It.FExternal || It.FSize <= 0) continue;
        if (Result < 0 || It.FStart < FItems[size_t(Result)].FStart) Result = int(I);
    }
    return Result;
}

// First fit: the end of the first block followed by a gap of at least Size, else the end of
// the last block. The room between the index and the first block is never used.
int64_t TsdStorage::FindFreeSpace(int64_t Size) const
{
    std::vector<std::pair<int64_t, int64_t>> Blocks;
    for (const TsdIndexItem& It : FItems)
        if (!It.FExternal && It.FSize > 0) Blocks.emplace_back(It.FStart, It.FSize);
    if (Blocks.empty()) return GetIndexSize() + 512;
    std::stable_sort(Blocks.begin(), Blocks.end(),
                     [](const auto& A, const auto& B) { return A.first < B.first; });
    for (size_t I = 0; I + 1 < Blocks.size(); ++I) {
        const int64_t End = Blocks[I].first + Blocks[I].second;
        if (Blocks[I + 1].first - End >= Size) return End;
    }
    return Blocks.back().first + Blocks.back().second;
}

void TsdStorage::SetSourceSize(int64_t NewSize)
{
    const int64_t Current = FSource->Size();
    if (NewSize == Current) return;
    if (NewSize > Current && FSource->IsMemory() && NewSize > FMemoryCache) {
        SpillSource(NewSize, 0);
        return;
    }
    if (auto* Spill = dynamic_cast<TsdSpillFile*>(FSource.get()); Spill && NewSize > Current) {
        // A spill file that cannot grow where it is moves to the next place with room.
        if (const int E = Spill->Grow(NewSize)) SpillSource(NewSize, E);
        return;
    }
    FSource->Resize(NewSize);
}

// Puts the source's bytes into a new spill file of NewSize bytes in the first place that takes
// it (after the folder of the current spill file, which could not grow by FailedErrno). On
// failure the source stays as it was and the error names every place tried.
void TsdStorage::SpillSource(int64_t NewSize, int FailedErrno)
{
    std::vector<TSpillFailure> Failures;
    const auto* Old = dynamic_cast<TsdSpillFile*>(FSource.get());
    if (Old) Failures.push_back({Old->Folder(), FailedErrno});
    const int64_t Keep = std::min(FSource->Size(), NewSize);
    for (const QString& Folder : SpillPlaces()) {
        if (Old && Folder == Old->Folder()) continue;
        int E = 0;
        std::unique_ptr<TsdSpillFile> Spill =
            TsdSpillFile::Create(Folder, Folder != TemporaryFolder(), E);
        if (Spill) E = Spill->Grow(NewSize);
        if (Spill && !E) {
            if (const QByteArray* Data = FSource->Memory()) {
                E = Spill->Put(0, Data->constData(), Keep);
            } else {
                char* Buf = FBuffer.get();
                for (int64_t Done = 0; Done < Keep && !E;) {
                    const int64_t N = std::min(cCopyBufferSize, Keep - Done);
                    FSource->ReadAt(Done, Buf, N);
                    E = Spill->Put(Done, Buf, N);
                    Done += N;
                }
            }
        }
        if (Spill && !E) {
            FSourceFileName = Spill->FileName();
            FSource = std::move(Spill);
            return;
        }
        Failures.push_back({Folder, E});
    }
    throw SpillError(Failures);
}

void TsdStorage::GrowSource(int64_t NewSize)
{
    if (NewSize > FSource->Size()) SetSourceSize(NewSize);
}

// Cuts stale bytes behind the last block, never the index region.
void TsdStorage::TrimSource()
{
    const int64_t Target = std::max(GetUsedSize(), WorkIndexEnd());
    if (Target < FSource->Size()) SetSourceSize(Target);
}

void TsdStorage::CopyBlock(int64_t Src, int64_t Dst, int64_t Size)
{
    if (Src < Dst && Src + Size > Dst) throw StorageError(kOverlap);
    char* Buf = FBuffer.get();
    for (int64_t Done = 0; Done < Size;) {
        const int64_t N = std::min(cCopyBufferSize, Size - Done);
        FSource->ReadAt(Src + Done, Buf, N);
        FSource->WriteAt(Dst + Done, Buf, N);
        Done += N;
    }
}

int TsdStorage::IndexOfStream(const QString& AName) const
{
    for (size_t I = 0; I < FItems.size(); ++I)
        if (FItems[I].FText.compare(AName, Qt::CaseInsensitive) == 0) return int(I);
    return -1;
}

// ---- index and header

std::vector<TsdIndexItem> TsdStorage::ReadIndex(TsdSource& AStream, bool AExternal)
{
    const int64_t Length = AStream.Size();
    unsigned char Head[cHeaderSize];
    if (Length < 4) throw StorageError(kNotStorage);
    AStream.ReadAt(0, reinterpret_cast<char*>(Head), 4);
    if (std::memcmp(Head, "STOR", 4) != 0) throw StorageError(kNotStorage);
    if (Length < cHeaderSize) throw Damaged("header is truncated");
    AStream.ReadAt(0, reinterpret_cast<char*>(Head), cHeaderSize);
    if (Head[4] > 1) throw StorageError(kFutureVersion);
    const int64_t IndexOffset = GetInt64(Head + 6);
    if (IndexOffset < cHeaderSize || IndexOffset > Length - 4)
        throw Damaged("index offset out of range");

    TIndexReader Reader(AStream, IndexOffset);
    unsigned char Fixed[cEntryFixedSize];
    Reader.Read(reinterpret_cast<char*>(Fixed), 4);
    const int32_t Count = GetInt32(Fixed);
    if (Count < 0) throw Damaged("negative entry count");
    if (Count > Reader.Remaining() / cEntryFixedSize)
        throw Damaged("entry count exceeds the file size");

    std::vector<TsdIndexItem> Items;
    Items.reserve(size_t(Count));
    for (int32_t I = 0; I < Count; ++I) {
        Reader.Read(reinterpret_cast<char*>(Fixed), cEntryFixedSize);
        TsdIndexItem It;
        It.FExternal = AExternal;
        It.FStart = GetInt64(Fixed);
        It.FSize = GetInt64(Fixed + 8);
        const int32_t NameLength = GetInt32(Fixed + 16);
        if (NameLength < 0) throw Damaged("negative name length");
        if (NameLength > Reader.Remaining()) throw Damaged("index is truncated");
        It.FName.resize(NameLength);
        Reader.Read(It.FName.data(), NameLength);
        It.FText = QString::fromUtf8(It.FName);
        Items.push_back(std::move(It));
    }
    const int64_t IndexEnd = Reader.Pos();

    // A file cut short keeps what is there: a stream the end cuts through (or that starts
    // behind it) stays listed, so its owner knows it is missing, but fails when it is read.
    // Empty streams lose nothing.
    for (TsdIndexItem& It : Items) {
        if (It.FStart < 0 || It.FSize < 0) throw Damaged("negative offset or size");
        if (It.FSize > 0 && It.FStart >= Length) {
            It.FStart = 0;
            It.FSize = 0;
            It.FCut = true;
        } else if (It.FSize > 0 && It.FSize > Length - It.FStart) {
            It.FSize = Length - It.FStart;
            It.FCut = true;
        }
    }

    // Every block lies inside the file, behind the header and outside the index; blocks do
    // not overlap. Empty streams may point at 0.
    std::vector<std::pair<int64_t, int64_t>> Blocks;
    for (const TsdIndexItem& It : Items) {
        if (It.FSize == 0 && It.FStart == 0) continue;
        if (It.FSize == 0 && It.FStart > Length) continue;
        if (It.FStart < cHeaderSize || (It.FStart + It.FSize > IndexOffset && It.FStart < IndexEnd))
            throw Damaged("stream lies inside the header or the index");
        if (It.FSize > 0) Blocks.emplace_back(It.FStart, It.FSize);
    }
    // An empty stream needs no place; pointing it at 0 keeps it valid when the file shrinks.
    for (TsdIndexItem& It : Items)
        if (It.FSize == 0) It.FStart = 0;
    std::sort(Blocks.begin(), Blocks.end());
    for (size_t I = 1; I < Blocks.size(); ++I)
        if (Blocks[I].first < Blocks[I - 1].first + Blocks[I - 1].second)
            throw Damaged("streams overlap");
    return Items;
}

void TsdStorage::WriteHeader()
{
    const char Head[6] = {'S', 'T', 'O', 'R', 1, 1};
    FSource->WriteAt(0, Head, 6);
}

void TsdStorage::WriteIndex()
{
    // Move blocks out of the way of the index region first.
    const int64_t Region = 6 + GetIndexSize();
    for (;;) {
        const int Lowest = FindLowestBlock();
        if (Lowest < 0) break;
        TsdIndexItem& It = FItems[size_t(Lowest)];
        if (!(It.FStart > 0 && It.FStart < Region)) break;
        const int64_t Place = FindFreeSpace(It.FSize);
        if (Place <= It.FStart)
            throw StorageError(kOverlap); // cannot happen for valid blocks; never loop
        GrowSource(Place + It.FSize);
        CopyBlock(It.FStart, Place, It.FSize);
        It.FStart = Place;
    }

    QByteArray Index;
    PutInt64(Index, cWorkIndexOffset);
    int32_t Count = 0;
    for (const TsdIndexItem& It : FItems)
        if (!It.FExternal) ++Count;
    PutInt32(Index, Count);
    for (const TsdIndexItem& It : FItems) {
        if (It.FExternal) continue;
        PutInt64(Index, It.FStart);
        PutInt64(Index, It.FSize);
        PutInt32(Index, int32_t(It.FName.size()));
        Index.append(It.FName);
    }
    FSource->WriteAt(6, Index.constData(), Index.size());
}

// Writes header, banner, index and the streams back to back, sequentially from the current
// position of Dest; offsets count from the container's first byte.
void TsdStorage::WriteCompact(QIODevice& Dest)
{
    if (FItems.size() > size_t(std::numeric_limits<int32_t>::max())) throw StreamWriteError();
    QByteArray Head("STOR\x01\x01", 6);
    PutInt64(Head, cCompactIndexOffset);
    Head.append(Banner());
    PutInt32(Head, int32_t(FItems.size()));
    int64_t Start = GetIndexSize() + 73;
    for (const TsdIndexItem& It : FItems) {
        PutInt64(Head, Start);
        PutInt64(Head, It.FSize);
        PutInt32(Head, int32_t(It.FName.size()));
        Head.append(It.FName);
        Start += It.FSize;
    }
    WriteDevice(Dest, Head.constData(), Head.size());
    char* Buf = FBuffer.get();
    for (const TsdIndexItem& It : FItems) {
        TsdSource& From = It.FExternal ? *FExtern : *FSource;
        for (int64_t Done = 0; Done < It.FSize;) {
            const int64_t N = std::min(cCopyBufferSize, It.FSize - Done);
            From.ReadAt(It.FStart + Done, Buf, N);
            WriteDevice(Dest, Buf, N);
            Done += N;
        }
    }
}

void TsdStorage::InternalizeExternal()
{
    char* Buf = FBuffer.get();
    for (TsdIndexItem& It : FItems) {
        if (!It.FExternal) continue;
        if (It.FSize == 0) {
            It.FExternal = false;
            It.FStart = 0;
            continue;
        }
        const int64_t Place = FindFreeSpace(It.FSize);
        GrowSource(Place + It.FSize);
        for (int64_t Done = 0; Done < It.FSize;) {
            const int64_t N = std::min(cCopyBufferSize, It.FSize - Done);
            FExtern->ReadAt(It.FStart + Done, Buf, N);
            FSource->WriteAt(Place + Done, Buf, N);
            Done += N;
        }
        It.FExternal = false;
        It.FStart = Place;
    }
    WriteIndex();
    FExtern.reset();
    FExternFileName.clear();
}

void TsdStorage::ResetSource()
{
    FSource.reset(); // a spill file is removed when freed
    FSourceFileName.clear();
    FSourceIsTemp = true;
    FExtern.reset();
    FExternFileName.clear();
    FItems.clear();
    FSource = std::make_unique<TsdMemorySource>();
}

// ---- loading and saving

void TsdStorage::Clear()
{
    TAccess Access(*this);
    ResetSource();
}

void TsdStorage::LoadFromFile(const QString& FileName)
{
    TAccess Access(*this);
    ResetSource();
    if (FileName.isEmpty() || !QFileInfo::exists(FileName)) return;
    try {
        auto File = std::make_unique<QFile>(FileName);
        if (!File->open(QIODevice::ReadOnly))
            throw EDtpError(QStringLiteral("Cannot open file \"%1\"").arg(FileName));
        FExtern = std::make_unique<TsdFileSource>(std::move(File));
        FExternFileName = FileName;
        FItems = ReadIndex(*FExtern, true);
        WriteHeader();
        WriteIndex();
    } catch (...) {
        ResetSource();
        throw;
    }
}

void TsdStorage::LoadCopyFromFile(const QString& FileName)
{
    TAccess Access(*this);
    ResetSource();
    if (FileName.isEmpty() || !QFileInfo::exists(FileName)) return;
    try {
        auto File = std::make_unique<QFile>(FileName);
        if (!File->open(QIODevice::ReadOnly))
            throw EDtpError(QStringLiteral("Cannot open file \"%1\"").arg(FileName));
        TsdFileSource From(std::move(File));
        const int64_t Size = From.Size();
        SetSourceSize(Size);
        char* Buf = FBuffer.get();
        for (int64_t Done = 0; Done < Size;) {
            const int64_t N = std::min(cCopyBufferSize, Size - Done);
            From.ReadAt(Done, Buf, N);
            FSource->WriteAt(Done, Buf, N);
            Done += N;
        }
        FItems = ReadIndex(*FSource, false);
    } catch (...) {
        ResetSource();
        throw;
    }
}

void TsdStorage::LoadCopyFromStream(QIODevice& S)
{
    TAccess Access(*this);
    ResetSource();
    try {
        char* Buf = FBuffer.get();
        if (!S.isSequential()) {
            if (!S.seek(0)) throw StorageError(kReadError);
            const int64_t Size = S.size();
            SetSourceSize(Size);
            for (int64_t Done = 0; Done < Size;) {
                const int64_t N = std::min(cCopyBufferSize, Size - Done);
                ReadDevice(S, Buf, N);
                FSource->WriteAt(Done, Buf, N);
                Done += N;
            }
        } else {
            for (int64_t Done = 0;;) {
                const qint64 N = S.read(Buf, cCopyBufferSize);
                if (N < 0) throw StorageError(kReadError);
                if (N == 0) break;
                GrowSource(Done + N);
                FSource->WriteAt(Done, Buf, N);
                Done += N;
            }
        }
        FItems = ReadIndex(*FSource, false);
    } catch (...) {
        ResetSource();
        throw;
    }
}

void TsdStorage::WorkOnFile(const QString& FileName)
{
    TAccess Access(*this);
    ResetSource();
    try {
        FSource.reset();
        FSourceIsTemp = false;
        FSourceFileName = FileName;
        auto File = std::make_unique<QFile>(FileName);
        if (QFileInfo::exists(FileName)) {
            if (!File->open(QIODevice::ReadWrite | QIODevice::Unbuffered))
                throw EDtpError(QStringLiteral("Cannot open file \"%1\"").arg(FileName));
            FSource = std::make_unique<TsdFileSource>(std::move(File));
            FItems = ReadIndex(*FSource, false);
        } else {
            if (FileName.isEmpty() ||
                !File->open(QIODevice::ReadWrite | QIODevice::Unbuffered | QIODevice::NewOnly))
                throw EDtpError(QStringLiteral("Cannot create file \"%1\"").arg(FileName));
            FSource = std::make_unique<TsdFileSource>(std::move(File));
            WriteHeader();
            WriteIndex();
        }
    } catch (...) {
        ResetSource();
        throw;
    }
}

void TsdStorage::SaveToFile(const QString& FileName)
{
    TAccess Access(*this);
    // The working file is always up to date.
    if (!FSourceIsTemp && SameFile(FSource->Handle(), FileName)) return;
    // The file being read is about to be replaced: take its streams in first.
    if (FExtern && SameFile(FExtern->Handle(), FileName)) InternalizeExternal();
    // Write beside the target and rename over it, so a failure leaves the old file intact.
    TAtomicFile Out(FileName);
    if (!Out.open(QIODevice::WriteOnly))
        throw EDtpError(QStringLiteral("Cannot create file \"%1\"").arg(FileName));
    WriteCompact(Out);
    if (!Out.Commit())
        throw EDtpError(
            QStringLiteral("Cannot save file \"%1\": %2").arg(FileName, Out.errorString()));
}

void TsdStorage::SaveToStream(QIODevice& S)
{
    TAccess Access(*this);
    WriteCompact(S);
}

void TsdStorage::Defragment()
{
    TAccess Access(*this);
}

// ---- streams

void TsdStorage::StreamRead(const QString& AName, QIODevice& S)
{
    TAccess Access(*this);
    const int Index = IndexOfStream(AName);
    if (Index < 0) throw NotFound(AName);
    const TsdIndexItem& It = FItems[size_t(Index)];
    if (It.FCut) throw StorageError(kReadError);
    TsdSource& From = It.FExternal ? *FExtern : *FSource;
    const bool Random = !S.isSequential();
    if (Random && !S.seek(0)) throw StreamWriteError(&S);
    char* Buf = FBuffer.get();
    for (int64_t Done = 0; Done < It.FSize;) {
        const int64_t N = std::min(cCopyBufferSize, It.FSize - Done);
        From.ReadAt(It.FStart + Done, Buf, N);
        WriteDevice(S, Buf, N);
        Done += N;
    }
    if (!Random) return;
    // Drop what the target held behind the new content.
    if (auto* Buffer = qobject_cast<QBuffer*>(&S)) {
        if (Buffer->buffer().size() > It.FSize) Buffer->buffer().truncate(It.FSize);
    } else if (auto* File = qobject_cast<QFileDevice*>(&S)) {
        if (File->size() > It.FSize && !File->resize(It.FSize)) throw StreamWriteError(File);
    }
    S.seek(0);
}

QByteArray TsdStorage::StreamRead(const QString& AName)
{
    TAccess Access(*this);
    const int Index = IndexOfStream(AName);
    if (Index < 0) throw NotFound(AName);
    const TsdIndexItem& It = FItems[size_t(Index)];
    if (It.FCut) throw StorageError(kReadError);
    TsdSource& From = It.FExternal ? *FExtern : *FSource;
    QByteArray Result(It.FSize, Qt::Uninitialized);
    From.ReadAt(It.FStart, Result.data(), It.FSize);
    return Result;
}

void TsdStorage::StreamRead(const QString& AName, char* AData, int64_t ASize)
{
    TAccess Access(*this);
    const int Index = IndexOfStream(AName);
    if (Index < 0) throw NotFound(AName);
    const TsdIndexItem& It = FItems[size_t(Index)];
    if (It.FCut || It.FSize != ASize) throw StorageError(kReadError);
    TsdSource& From = It.FExternal ? *FExtern : *FSource;
    From.ReadAt(It.FStart, AData, It.FSize);
}

namespace {

// Reads one stream's range of a container's byte store, a window at a time.
class TsdStreamReader : public QIODevice
{
public:
    TsdStreamReader(std::function<void(int64_t, char*, int64_t)> AReadAt, int64_t ASize)
        : FReadAt(std::move(AReadAt)), FSize(ASize)
    {
        open(QIODevice::ReadOnly);
    }
    bool isSequential() const override { return false; }
    qint64 size() const override { return FSize; }

protected:
    qint64 readData(char* AData, qint64 AMax) override
    {
        const int64_t N = std::min<int64_t>(AMax, FSize - pos());
        if (N <= 0) return 0;
        try {
            FReadAt(pos(), AData, N);
        } catch (const EDtpError&) {
            setErrorString(QString::fromLatin1(kReadError.English));
            return -1;
        }
        return N;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    std::function<void(int64_t, char*, int64_t)> FReadAt;
    int64_t FSize;
};

} // namespace

std::unique_ptr<QIODevice> TsdStorage::StreamReader(const QString& AName)
{
    TAccess Access(*this);
    const int Index = IndexOfStream(AName);
    if (Index < 0) throw NotFound(AName);
    const TsdIndexItem& It = FItems[size_t(Index)];
    if (It.FCut) throw StorageError(kReadError);
    const bool External = It.FExternal;
    const int64_t Start = It.FStart;
    return std::make_unique<TsdStreamReader>(
        [this, External, Start](int64_t APos, char* AData, int64_t ACount) {
            TAccess Access(*this);
            (External ? *FExtern : *FSource).ReadAt(Start + APos, AData, ACount);
        },
        It.FSize);
}

void TsdStorage::StreamWrite(const QString& AName, QIODevice& S)
{
    TAccess Access(*this);
    if (S.isSequential()) {
        const QByteArray Data = S.readAll();
        WriteBytes(AName, nullptr, &Data, Data.size());
        return;
    }
    if (!S.seek(0)) throw StorageError(kReadError);
    WriteBytes(AName, &S, nullptr, S.size());
}

void TsdStorage::StreamWrite(const QString& AName, const QByteArray& AData)
{
    TAccess Access(*this);
    WriteBytes(AName, nullptr, &AData, AData.size());
}

// Stores ASize bytes from S (at its position) or from AData under AName.
void TsdStorage::WriteBytes(const QString& AName, QIODevice* S, const QByteArray* AData,
                            int64_t ASize)
{
    auto CopyIn = [&](int64_t APos) {
        if (AData) {
            FSource->WriteAt(APos, AData->constData(), ASize);
            return;
        }
        char* Buf = FBuffer.get();
        for (int64_t Done = 0; Done < ASize;) {
            const int64_t N = std::min(cCopyBufferSize, ASize - Done);
            ReadDevice(*S, Buf, N);
            FSource->WriteAt(APos + Done, Buf, N);
            Done += N;
        }
    };
    auto Entry = [&](int AIndex) -> TsdIndexItem& {
        if (AIndex >= 0) return FItems[size_t(AIndex)];
        if (FItems.size() >= size_t(std::numeric_limits<int32_t>::max())) throw StreamWriteError();
        FItems.emplace_back();
        return FItems.back();
    };
    const QByteArray Name = AName.toUtf8();
    const int Index = IndexOfStream(AName);

    if (ASize == 0) {
        // An empty stream needs no block; it points at 0.
        TsdIndexItem& It = Entry(Index);
        It.FName = Name;
        It.FText = QString::fromUtf8(Name);
        It.FExternal = false;
        It.FStart = 0;
        It.FSize = 0;
        It.FCut = false;
    } else if (Index < 0 || FItems[size_t(Index)].FExternal ||
               ASize > FItems[size_t(Index)].FSize) {
        // A new block (the old one, if any, still counts as occupied and becomes a gap).
        const int64_t Place = FindFreeSpace(ASize);
        const int64_t OldSize = FSource->Size();
        GrowSource(Place + ASize);
        try {
            CopyIn(Place);
        } catch (...) {
            if (FSource->Size() > OldSize) {
                try {
                    SetSourceSize(OldSize);
                } catch (...) {
                }
            }
            throw;
        }
        TsdIndexItem& It = Entry(Index);
        It.FName = Name;
        It.FText = QString::fromUtf8(Name);
        It.FExternal = false;
        It.FStart = Place;
        It.FSize = ASize;
        It.FCut = false;
    } else {
        // Fits: overwrite in place; the source does not shrink.
        TsdIndexItem& It = FItems[size_t(Index)];
        CopyIn(It.FStart);
        It.FSize = ASize;
        It.FCut = false;
        It.FName = Name;
        It.FText = QString::fromUtf8(Name);
    }
    WriteIndex();
}

void TsdStorage::StreamDelete(const QString& AName)
{
    TAccess Access(*this);
    const int Index = IndexOfStream(AName);
    if (Index < 0) return;
    FItems.erase(FItems.begin() + Index);
    TrimSource();
    WriteIndex();
}

bool TsdStorage::StreamExists(const QString& AName) const
{
    TAccess Access(*this);
    return IndexOfStream(AName) >= 0;
}

int64_t TsdStorage::StreamSize(const QString& AName) const
{
    TAccess Access(*this);
    const int Index = IndexOfStream(AName);
    return Index < 0 ? -1 : FItems[size_t(Index)].FSize;
}

void TsdStorage::StreamRename(const QString& OldName, const QString& NewName)
{
    TAccess Access(*this);
    int Index = IndexOfStream(OldName);
    if (Index < 0) return;
    // Another entry of the new name would hide the renamed one: it is replaced.
    int Other = -1;
    for (size_t I = 0; I < FItems.size(); ++I)
        if (int(I) != Index && FItems[I].FText.compare(NewName, Qt::CaseInsensitive) == 0) {
            Other = int(I);
            break;
        }
    TsdIndexItem& It = FItems[size_t(Index)];
    It.FName = NewName.toUtf8();
    It.FText = QString::fromUtf8(It.FName);
    if (Other >= 0) {
        FItems.erase(FItems.begin() + Other);
        TrimSource();
    }
    WriteIndex();
}

QString TsdStorage::GetUniqueStreamName(const QString& Extension)
{
    TAccess Access(*this);
    QRandomGenerator* Random = QRandomGenerator::global();
    for (int Attempt = 0; Attempt < 100000; ++Attempt) {
        QString Name = QStringLiteral("TMP");
        for (int I = 0; I < 7; ++I)
            Name.append(QChar(u'0' + Random->bounded(10)));
        Name.append(Extension);
        if (IndexOfStream(Name) < 0) return Name;
    }
    throw StorageError(kNoUniqueName);
}

bool TsdStorage::StreamIsUnique(const QString& AName)
{
    return AName.startsWith(QLatin1String("TMP"), Qt::CaseSensitive);
}

} // namespace plakora

// A file that is either wholly replaced or left as it was. The bytes go unbuffered to a
// temporary file beside the target, every write checked; the first failed write makes every
// later one fail too, so a writer that does not look at results still cannot commit a short
// file. Commit syncs the bytes to the disk before they take the target's name. A target with
// other hard links keeps its identity: its bytes are rewritten in place, with a copy of the old
// ones kept beside it until the new ones are on the disk, and put back when writing fails.
// A symbolic link is followed (through a chain of them) only where the kernel's protection of
// links in shared sticky folders would follow it; the links stay links. A successful commit
// removes the temporary files that earlier, killed writes of the same target left behind.
#pragma once

#include <QFile>
#include <QString>

#include <cstdint>
#include <ctime>
#include <functional>

#include <sys/types.h>

namespace plakora {

// Why a write failed; errorString() says it in words, with the system's reason.
enum TWriteFailure : uint8_t
{
    wfNone = 0,
    wfCreate = 1,     // the file (its temporary file) cannot be made in the target's folder
    wfWrite = 2,      // writing or syncing the bytes failed (a full disk, a size limit)
    wfReplace = 3,    // the complete file could not take the target's name
    wfUnsafeLink = 4, // a symbolic link another user planted in a shared sticky folder
    wfNotAFile = 5,   // the name is a folder, a device or a pipe
    wfCancelled = 6,  // the writer dropped what it wrote
    wfNotOpen = 7     // committed without being opened
};

// The text of a failure: the name written and the system's reason (empty when there is none).
// The program installs its translated texts here; without them the texts are English.
using TWriteFailureText =
    std::function<QString(TWriteFailure Failure, const QString& Target, const QString& Reason)>;
// Installs the texts (an empty function: the English ones); answers the previous ones.
TWriteFailureText SetWriteFailureText(TWriteFailureText Text);
// The text of a failure as the installed texts say it.
QString WriteFailureText(TWriteFailure Failure, const QString& Target, const QString& Reason);

// Whether the kernel's protection of symbolic links (fs.protected_symlinks) lets a process of
// user Uid follow a link owned by LinkOwner in a folder of DirMode owned by DirOwner: always
// outside a sticky world-writable folder, there only the user's own links and the folder
// owner's.
bool MayFollowSymlink(mode_t DirMode, uid_t DirOwner, uid_t LinkOwner, uid_t Uid);

// The file that writing Path reaches: Path itself, or the end of the chain of symbolic links
// it starts (each step checked with MayFollowSymlink for the calling user). Empty, with
// Failure and Errno set, when a link may not be followed or the chain does not end.
QString ResolveWriteTarget(const QString& Path, TWriteFailure& Failure, int& Errno);

// Whether Name is a temporary file of a write of Target: the target's name, a dot and six
// lower-case hexadecimal digits.
bool IsTemporaryNameOf(const QString& Target, const QString& Name);

class TAtomicFile : public QFile
{
public:
    explicit TAtomicFile(const QString& FileName);
    ~TAtomicFile() override; // not committed: the temporary file goes, the target stays
    TAtomicFile(const TAtomicFile&) = delete;
    TAtomicFile& operator=(const TAtomicFile&) = delete;

    // Creates the temporary file (any write mode gives a new, empty file); false with
    // errorString() and Failure() when it cannot be made.
    bool open(OpenMode Mode) override;
    // Makes the written bytes the target's. False, with errorString() and Failure(), when any
    // write failed, the bytes could not be synced or the target could not take them; the
    // target is then as it was. The file is closed either way.
    bool Commit();
    // Drops what was written (a writer's own failure); Commit then fails.
    void CancelWriting();
    // The file being written (a link's target when the name is a symbolic link); the name
    // given until the file is opened.
    const QString& TargetName() const { return FTarget; }
    // Why the last open, write or commit failed (wfNone while none did), and the system's
    // error number of it (0 when there is none).
    TWriteFailure Failure() const { return FFailure; }
    int FailureErrno() const { return FErrno; }

protected:
    qint64 writeData(const char* Data, qint64 Len) override;

private:
    bool Fail(TWriteFailure Failure, int Errno);
    bool ReplaceInPlace(qint64 NewSize);
    void Discard();
    void RemoveLeftovers() const;

    QString FName;   // as given
    QString FTarget; // the file written
    QString FTemp;   // the file written before Commit
    timespec FOpened{};
    TWriteFailure FFailure = wfNone;
    int FErrno = 0;
    bool FFailed = false;
    bool FCancelled = false;
};

} // namespace plakora

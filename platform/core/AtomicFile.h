// A file that is either wholly replaced or left as it was. The bytes go unbuffered to a
// temporary file beside the target, every write checked; the first failed write makes every
// later one fail too, so a writer that does not look at results still cannot commit a short
// file. Commit syncs the bytes to the disk before they take the target's name. The temporary
// file is the user's alone (mode 0600) until Commit gives it the mode the file gets: the old
// file's when it is the user's, else that of a new file. A file of the user's with other hard
// links keeps its identity: its bytes are rewritten in place, with a copy of the old ones kept
// beside it until the new ones are on the disk, and put back when writing fails; a file of
// another user is never written in place. The path is walked one name at a time: a symbolic
// link anywhere in it (a folder's or the file's, through a chain of them) is followed only
// where no other user could have put it there (see MayFollowSymlink); the links stay links.
// The folder found is held open, so the file goes where the path led when the file was opened,
// and Commit refuses when the path leads elsewhere by then. A successful commit removes the
// temporary files that earlier, killed writes of the same target left behind.
#pragma once

#include <QByteArray>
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
    wfUnsafeLink = 4, // a symbolic link another user planted in a folder others may write to
    wfNotAFile = 5,   // the name is a folder, a device or a pipe
    wfCancelled = 6,  // the writer dropped what it wrote
    wfNotOpen = 7,    // committed without being opened
    wfChanged = 8     // by commit the name led elsewhere than when the file was opened
};

// The text of a failure: the name written and the system's reason (empty when there is none).
// The program installs its translated texts here; without them the texts are English.
using TWriteFailureText =
    std::function<QString(TWriteFailure Failure, const QString& Target, const QString& Reason)>;
// Installs the texts (an empty function: the English ones); answers the previous ones.
TWriteFailureText SetWriteFailureText(TWriteFailureText Text);
// The text of a failure as the installed texts say it.
QString WriteFailureText(TWriteFailure Failure, const QString& Target, const QString& Reason);

// Whether a writer of user Uid follows a link owned by LinkOwner in a folder of DirMode owned by
// DirOwner: always in a folder only its owner may write to; in a folder others may write to
// (group or world, sticky or not) only the user's own links and the folder owner's, since
// anyone else's may have been put there to turn the write onto a file of the user's.
bool MayFollowSymlink(mode_t DirMode, uid_t DirOwner, uid_t LinkOwner, uid_t Uid);

// The file that writing Path reaches: Path itself when no name on the way is a symbolic link,
// else the file's folder with every link resolved and the file's name (each link checked with
// MayFollowSymlink for the calling user). Empty, with Failure and Errno set, when a link may
// not be followed, a folder on the way is missing or the chain of links does not end.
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
    bool StillLeadsHere();
    bool ReplaceInPlace(int Out, qint64 NewSize);
    void Discard();
    void CloseFolder();
    void RemoveLeftovers() const;

    QString FName;        // as given
    QString FTarget;      // the file written
    int FFolder = -1;     // the folder of the target, held open while the file is
    QByteArray FBase;     // the target's name in it
    QByteArray FTempBase; // the name of the file written before Commit
    timespec FOpened{};
    TWriteFailure FFailure = wfNone;
    int FErrno = 0;
    bool FFailed = false;
    bool FCancelled = false;
};

} // namespace plakora

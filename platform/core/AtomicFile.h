// A file that is either wholly replaced or left as it was. The bytes go unbuffered to a
// temporary file beside the target, every write checked; the first failed write makes every
// later one fail too, so a writer that does not look at results still cannot commit a short
// file. Commit syncs the bytes to the disk before they take the target's name. A target with
// other hard links keeps its identity: its bytes are rewritten in place, with a copy of the old
// ones kept beside it until the new ones are on the disk, and put back when writing fails.
#pragma once

#include <QFile>
#include <QString>

namespace plakora {

class TAtomicFile : public QFile
{
public:
    explicit TAtomicFile(const QString& FileName);
    ~TAtomicFile() override; // not committed: the temporary file goes, the target stays
    TAtomicFile(const TAtomicFile&) = delete;
    TAtomicFile& operator=(const TAtomicFile&) = delete;

    // Creates the temporary file (any write mode gives a new, empty file); false with
    // errorString() when it cannot be made.
    bool open(OpenMode Mode) override;
    // Makes the written bytes the target's. False, with errorString(), when any write failed,
    // the bytes could not be synced or the target could not take them; the target is then as
    // it was. The file is closed either way.
    bool Commit();
    // Drops what was written (a writer's own failure); Commit then fails.
    void CancelWriting();
    // The file being written (a link's target when the name is a symbolic link).
    const QString& TargetName() const { return FTarget; }

protected:
    qint64 writeData(const char* Data, qint64 Len) override;

private:
    bool Fail(const QString& What, int Errno);
    bool ReplaceInPlace(qint64 NewSize);
    void Discard();

    QString FTarget;
    QString FTemp; // the file written before Commit
    bool FFailed = false;
    bool FCancelled = false;
};

} // namespace plakora

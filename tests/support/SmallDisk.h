// A small disk for tests of full disks: a tmpfs of a given size mounted on a folder (in a
// mount namespace of the test's own where the system allows one, so that it goes away with the
// process whatever happens), which can be filled to the byte. Only the superuser can mount it.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace plakora::testutil {

// Unmounted on destruction.
class TSmallDisk
{
public:
    TSmallDisk(const QString& Folder, int64_t Bytes) : FFolder(QFile::encodeName(Folder))
    {
        static const bool ownNamespace = [] {
            if (::unshare(CLONE_NEWNS) != 0) return false;
            return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
        }();
        (void)ownNamespace;
        const QByteArray options = "size=" + QByteArray::number(qint64(Bytes)) + ",mode=0700";
        if (::mount("plakora-test", FFolder.constData(), "tmpfs", 0, options.constData()) != 0)
            FWhy = std::strerror(errno);
        else
            FMounted = true;
    }
    ~TSmallDisk()
    {
        if (FFiller >= 0) ::close(FFiller);
        if (FMounted) ::umount2(FFolder.constData(), MNT_DETACH);
    }
    TSmallDisk(const TSmallDisk&) = delete;
    TSmallDisk& operator=(const TSmallDisk&) = delete;

    bool Mounted() const { return FMounted; }
    const std::string& Why() const { return FWhy; }

    // Fills the disk to the last byte, then frees Bytes of it (whole pages).
    bool FillLeaving(int64_t Bytes)
    {
        FFiller = ::open((FFolder + "/filler").constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (FFiller < 0) return false;
        static char block[65536];
        off_t size = 0;
        for (const size_t chunk : {sizeof block, size_t(4096), size_t(1)})
            for (;;) {
                const ssize_t n = ::write(FFiller, block, chunk);
                if (n <= 0) break;
                size += n;
            }
        if (::ftruncate(FFiller, size - Bytes) != 0) return false;
        return true;
    }

    int64_t FreeBytes() const
    {
        struct statvfs s
        {
        };
        if (::statvfs(FFolder.constData(), &s) != 0) return -1;
        return int64_t(s.f_bavail) * int64_t(s.f_frsize);
    }

private:
    QByteArray FFolder;
    std::string FWhy;
    bool FMounted = false;
    int FFiller = -1;
};

} // namespace plakora::testutil

#pragma once

// Shared by the tests that make files fail under the program: files written and read back,
// write-protection the owner can't lift, file systems of our own that are full or read-only.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <fcntl.h>
#include <linux/fs.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <functional>

namespace filefaults {

// The file's bytes, or "<missing>" where it can't be read.
inline QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Writes the bytes as the whole file or, with `at`, over the file's own bytes from there on.
inline bool writeFile(const QString& path, const QByteArray& bytes, qint64 at = -1)
{
    QFile f(path);
    if (!f.open(at < 0 ? QIODevice::WriteOnly : QIODevice::ReadWrite))
        return false;
    return (at < 0 || f.seek(at)) && f.write(bytes) == bytes.size() && f.flush();
}

// Sets or clears the immutable attribute; false where the file system or the user can't.
inline bool setImmutable(const QString& path, bool on)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
        flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return ok;
}

// Fills the file system that holds the folder to its last byte.
inline void fillUp(const QString& folder)
{
    QFile filler(folder + QStringLiteral("/filler"));
    if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return;
    const QByteArray block(512, 'x');
    while (filler.write(block) == block.size()) {
    }
    // Whatever is left, smaller than a block, goes byte by byte.
    while (filler.write("x", 1) == 1) {
    }
}

// Undoes a condition when the test ends, however it ends, or earlier with now().
struct Undo {
    std::function<void()> step;
    void now()
    {
        if (step)
            step();
        step = nullptr;
    }
    ~Undo() { now(); }
};

// Makes the folder (or file) refuse changes until `undo` runs: immutable for root, whom
// permissions don't stop, else without write permission. Returns why not where it can't, for
// the test to skip with; nullptr once done.
inline const char* lockAgainstWrites(const QString& path, Undo& undo)
{
    if (::geteuid() == 0) {
        if (!setImmutable(path, true))
            return "The immutable attribute can't be set here (file system or capability)";
        undo.step = [path] { setImmutable(path, false); };
        return nullptr;
    }
    const QFile::Permissions before = QFile::permissions(path);
    if (!QFile::setPermissions(path, before & ~(QFile::WriteOwner | QFile::WriteUser |
                                                QFile::WriteGroup | QFile::WriteOther)))
        return "The write permission can't be taken away here";
    undo.step = [path, before] { QFile::setPermissions(path, before); };
    return nullptr;
}

// Whether takeOwnMounts() gave the process a mount namespace of its own.
inline bool g_ownMounts = false;

// File systems of our own (a full one, a read-only one) need a mount namespace of our own, taken
// before any thread starts (from the test's initMain), whose mounts never reach the rest of the
// machine.
inline void takeOwnMounts()
{
    g_ownMounts = ::unshare(CLONE_NEWNS) == 0 &&
                  ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

// Mounts a small tmpfs ("size=64k" and the like) on the folder until `unmount` runs. Returns why
// not where it can't, for the test to skip with; nullptr once mounted.
inline const char* mountSmallTmpfs(const QString& folder, const char* options, Undo& unmount)
{
    if (!g_ownMounts)
        return "No mount namespace of our own here (needs CAP_SYS_ADMIN): no file system "
               "to fill up or make read-only";
    const QByteArray target = QFile::encodeName(folder);
    if (::mount("tmpfs", target.constData(), "tmpfs", MS_NOSUID | MS_NODEV, options) != 0)
        return "A small tmpfs can't be mounted here";
    unmount.step = [target] { ::umount2(target.constData(), MNT_DETACH); };
    return nullptr;
}

// Makes the tmpfs mounted on the folder read-only, keeping its options.
inline bool remountReadOnly(const QString& folder, const char* options)
{
    return ::mount(nullptr, QFile::encodeName(folder).constData(), nullptr, MS_REMOUNT | MS_RDONLY,
                   options) == 0;
}

} // namespace filefaults

// Reading, writing and renaming files for the list, without blocking and without half files.
#include "list/listfiledisk.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

namespace searchlistfile {

namespace {

// For example, 2 s and 5 ns give 2000000005.
qint64 nanoseconds(const struct timespec& t)
{
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

} // namespace

std::optional<QByteArray> readRegularFile(int fd, const struct stat& st)
{
    // Anything but a regular file, or one already over the limit, is refused before reading.
    if (!S_ISREG(st.st_mode) || st.st_size > kMaxFileSize)
        return std::nullopt;
    // One byte more than the file had, to see it grow while being read.
    QByteArray bytes(qsizetype(st.st_size) + 1, Qt::Uninitialized);
    qsizetype got = 0;
    // pread reads at explicit offsets and leaves the descriptor's position alone. When the buffer
    // fills, the file grew, so the buffer doubles, capped at one byte past the limit. For example,
    // st_size 100 gives a 101-byte buffer; a 101st byte grows it to 202. Reads interrupted by
    // EINTR are retried.
    for (;;) {
        if (got == bytes.size()) {
            // A full buffer past the limit means at least kMaxFileSize + 1 bytes were read, so the
            // file is too large.
            if (got > kMaxFileSize)
                break;
            bytes.resize(qMin(2 * got, qsizetype(kMaxFileSize) + 1));
        }
        const ssize_t n = ::pread(fd, bytes.data() + got, size_t(bytes.size() - got), off_t(got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            break;
        got += n;
    }
    if (got > kMaxFileSize)
        return std::nullopt;
    // A file that shrank while being read keeps just the bytes that arrived.
    bytes.truncate(got);
    return bytes;
}

size_t hashOf(QByteArrayView bytes)
{
    // Any seed but 0 takes the processor's fast hash where it has one. The values are compared
    // within one run of the program only.
    return qHash(bytes, 1);
}

FileVersion versionOf(const struct stat& st, size_t hash)
{
    return {true,
            quint64(st.st_dev),
            quint64(st.st_ino),
            qint64(st.st_size),
            nanoseconds(st.st_mtim),
            nanoseconds(st.st_ctim),
            hash};
}

// Without a stat, only exists and hash are set; every other field keeps FileVersion's defaults.
FileVersion writtenVersion(const struct stat* st, QByteArrayView bytes)
{
    if (st)
        return versionOf(*st, hashOf(bytes));
    FileVersion version;
    version.exists = true;
    version.hash = hashOf(bytes);
    return version;
}

bool looksUnchanged(const struct stat& st, const FileVersion& seen)
{
    // The hash is not compared. A difference in device, inode, size, mtime or ctime, or a seen
    // version that never existed, means the bytes must be read.
    return seen.exists && quint64(st.st_dev) == seen.device && quint64(st.st_ino) == seen.inode &&
           qint64(st.st_size) == seen.size && nanoseconds(st.st_mtim) == seen.modifiedNs &&
           nanoseconds(st.st_ctim) == seen.changedNs;
}

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QString timeText(const QDateTime& now)
{
    return now.toString(QStringLiteral("yyyyMMdd-HHmmss"));
}

int renameNoReplace(const QByteArray& from, const QByteArray& to)
{
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    // EINVAL means the file system lacks RENAME_NOREPLACE; any other failure, EEXIST included, is
    // returned as is.
    if (errno != EINVAL)
        return errno;
    struct stat st;
    // lstat does not follow links, so a dangling symlink also counts as a taken name.
    if (::lstat(to.constData(), &st) == 0)
        return EEXIST;
    return ::rename(from.constData(), to.constData()) == 0 ? 0 : errno;
}

int writeAt(int fd, QByteArrayView bytes, qint64 at, qsizetype* done)
{
    // Short writes are continued from where they stopped. A write of zero bytes becomes EIO
    // instead of looping forever. done is updated after each chunk, so after a failure it tells
    // how much of the prefix was written.
    for (qsizetype written = 0; written < bytes.size();) {
        const ssize_t n = ::pwrite(fd, bytes.data() + written, size_t(bytes.size() - written),
                                   off_t(at + written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n == 0 ? EIO : errno;
        written += n;
        if (done)
            *done = written;
    }
    return 0;
}

int writeNewFile(const QString& path, QByteArrayView bytes, mode_t mode)
{
    const QByteArray name = QFile::encodeName(path);
    // O_EXCL makes an existing name fail with EEXIST, so nothing is written over.
    const int fd =
        ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, mode);
    if (fd < 0)
        return errno;
    int error = writeAt(fd, bytes, 0);
    if (!error && ::fsync(fd) != 0)
        error = errno;
    // A close interrupted by EINTR is not counted as an error; an earlier error is kept over any
    // from close.
    if (::close(fd) != 0 && !error && errno != EINTR)
        error = errno;
    if (error) {
        ::unlink(name.constData());
        return error;
    }
    // Its name too, so a power cut can't take the copy away again.
    const int folder = ::open(QFile::encodeName(QFileInfo(path).path()).constData(),
                              O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A folder that can't be opened or synced does not fail the write; the file itself is already
    // synced.
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return 0;
}

} // namespace searchlistfile

// Writing the list over where it stands, with the old one written back when that fails.
#include "list/listfileinplace.h"

#include "list/listfiledisk.h"
#include "list/listfilekeep.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace searchlistfile {

namespace {

// Whether the file holds exactly the bytes.
bool holds(int fd, const QByteArray& bytes)
{
    struct stat st;
    if (::fstat(fd, &st) != 0 || st.st_size != bytes.size())
        return false;
    const std::optional<QByteArray> now = readRegularFile(fd, st);
    return now && *now == bytes;
}

// Writes the old list back over a failed write: the bytes written over, then the old length.
// Whether the file holds the old list again, on the disk.
bool restore(int fd, const QByteArray& old, qsizetype writtenOver)
{
    // Only what was written over: past a file-size limit not even the old bytes may be written.
    writeAt(fd, QByteArrayView(old).first(writtenOver), 0);
    struct stat st;
    if (::fstat(fd, &st) != 0 || st.st_size != old.size())
        ::ftruncate(fd, off_t(old.size()));
    if (::fsync(fd) == 0 && holds(fd, old))
        return true;
    return writeAt(fd, old, 0) == 0 && ::ftruncate(fd, off_t(old.size())) == 0 &&
           ::fsync(fd) == 0 && holds(fd, old);
}

} // namespace

QString writeInPlace(const QString& path, const QByteArray& bytes, const SaveOptions& options,
                     FileVersion& written)
{
    const Descriptor file{
        ::open(QFile::encodeName(path).constData(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)};
    if (file.fd < 0)
        return systemError(errno);
    const int fd = file.fd;
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return systemError(errno);
    if (!S_ISREG(st.st_mode))
        return QStringLiteral("What stands there is not a file Tavrin can write over");
    if (st.st_size > kMaxFileSize)
        return QStringLiteral("The file there is larger than 64 MiB, and is left as it is");
    const std::optional<QByteArray> old = readRegularFile(fd, st);
    if (!old)
        return QStringLiteral("The list there could not be read before being written over");

    QString kept;
    if (const int error =
            copyToStateFolder(options, path, QStringLiteral("before-save"), *old, kept))
        return QStringLiteral("A copy of the old list could not be kept in %1 before writing over "
                              "it: %2")
            .arg(QDir::toNativeSeparators(options.stateFolder), systemError(error));
    const QByteArray keptName = QFile::encodeName(kept);

    // Where the file system can't reserve room, growing the file below takes it instead.
    int error = 0;
    if (!bytes.isEmpty() && ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, off_t(bytes.size())) != 0 &&
        (errno == ENOSPC || errno == EDQUOT || errno == EFBIG)) {
        error = errno;
        ::unlink(keptName.constData());
        return systemError(error);
    }
    if (options.beforeWriteInPlace)
        options.beforeWriteInPlace(kept);

    const qsizetype oldSize = old->size();
    qsizetype writtenOver = 0;
    if (bytes.size() > oldSize)
        error = writeAt(fd, QByteArrayView(bytes).sliced(oldSize), oldSize);
    if (!error)
        error =
            writeAt(fd, QByteArrayView(bytes).first(qMin(oldSize, bytes.size())), 0, &writtenOver);
    if (!error && bytes.size() < oldSize && ::ftruncate(fd, off_t(bytes.size())) != 0)
        error = errno;
    if (!error && ::fsync(fd) != 0)
        error = errno;
    if (error) {
        if (!restore(fd, *old, writtenOver))
            return QStringLiteral("%1; the old list could not be written back either, and a copy "
                                  "of it is kept as %2")
                .arg(systemError(error), QDir::toNativeSeparators(kept));
        ::unlink(keptName.constData());
        return systemError(error);
    }
    written = writtenVersion(::fstat(fd, &st) == 0 ? &st : nullptr, bytes);
    ::unlink(keptName.constData());
    return {};
}

} // namespace searchlistfile

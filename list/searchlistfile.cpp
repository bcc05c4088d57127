// Loading the list, and saving it: atomically where the folder takes new files, else in place.
#include "list/searchlistfile.h"

#include "list/listfiledisk.h"
#include "list/listfileinplace.h"
#include "list/listfilekeep.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace searchlistfile {

namespace {

QString tooLarge()
{
    return QStringLiteral("the list would be larger than 64 MiB");
}

// Whether a save would put the new list in place of what stands at the path: anything but a
// folder, which a save can't replace and so needs no keeping.
bool saveWouldReplace(const QByteArray& name)
{
    struct stat st;
    if (::stat(name.constData(), &st) == 0)
        return !S_ISDIR(st.st_mode);
    // A link that leads nowhere it can be followed.
    return ::lstat(name.constData(), &st) == 0;
}

// Whether the folder that holds the path refuses new files: without write permission, or
// locked (immutable), which says "not permitted" rather than "denied".
bool folderRefusesNewFiles(const QString& path)
{
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    return ::access(folder.constData(), W_OK) != 0 && (errno == EACCES || errno == EPERM);
}

// Writes the bytes as the file, atomically where the folder allows.
QString writeFile(const QString& path, const QByteArray& bytes, const SaveOptions& options,
                  FileVersion& written)
{
    QSaveFile file(path);
    // Unbuffered, and written to the last byte here: the commit would put in place a file whose
    // write stopped short (a file-size limit, a disk that fills up) as if it were whole.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        const QString reason = file.errorString();
        if (!folderRefusesNewFiles(path))
            return reason;
        return writeInPlace(path, bytes, options, written);
    }
    for (qsizetype done = 0; done < bytes.size();) {
        // After a short write, the next one says why.
        const qint64 n = file.write(bytes.constData() + done, bytes.size() - done);
        if (n <= 0) {
            const QString reason = file.errorString();
            file.cancelWriting();
            return reason;
        }
        done += n;
    }
    if (!file.commit())
        return file.errorString();
    struct stat st;
    written = writtenVersion(::stat(QFile::encodeName(path).constData(), &st) == 0 ? &st : nullptr,
                             bytes);
    return {};
}

} // namespace

std::optional<QList<SavedSearch>> load(const QString& path, FileState& state)
{
    state = FileState();
    const QByteArray name = QFile::encodeName(path);
    // Without blocking: a pipe in the file's place has no writer, and would wait for one.
    const Descriptor file{::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)};
    if (file.fd < 0) {
        const int error = errno;
        // No file, or a link to none: nothing to keep.
        if (error == ENOENT)
            state.seen = FileVersion();
        else
            state.setAsideFirst = saveWouldReplace(name);
        return std::nullopt;
    }
    struct stat st;
    std::optional<QByteArray> bytes;
    if (::fstat(file.fd, &st) == 0)
        bytes = readRegularFile(file.fd, st);
    if (!bytes) {
        state.setAsideFirst = saveWouldReplace(name);
        return std::nullopt;
    }
    state.seen = versionOf(st, hashOf(*bytes));
    return parse(*bytes, &state.encoding);
}

std::optional<QList<SavedSearch>> load(const QString& path)
{
    FileState state;
    return load(path, state);
}

QString save(const QString& path, const QList<SavedSearch>& rows, FileState& state,
             const SaveOptions& options)
{
    // Every character takes a byte at least: a list that can't fit needn't be built first.
    qsizetype least = 8 * rows.size();
    for (const SavedSearch& row : rows)
        least += row.name.size() + row.lastRun.size() + row.result.size() + row.address.size();
    if (least > kMaxFileSize)
        return tooLarge();
    const QByteArray bytes = serialize(rows, state.encoding);
    // The next start couldn't read it.
    if (bytes.size() > kMaxFileSize)
        return tooLarge();

    KeptVersion kept;
    if (state.setAsideFirst) {
        const QString error = setAside(path, options.now);
        if (!error.isEmpty())
            return error;
        state.setAsideFirst = false;
    } else if (state.seen) {
        const QString error = keepChangedVersion(path, *state.seen, options, kept);
        if (!error.isEmpty())
            return error;
    }

    FileVersion written;
    const QString error = writeFile(path, bytes, options, written);
    if (!error.isEmpty()) {
        kept.undo();
        return error;
    }
    state.seen = written;
    return {};
}

QString save(const QString& path, const QList<SavedSearch>& rows)
{
    FileState state;
    return save(path, rows, state);
}

} // namespace searchlistfile

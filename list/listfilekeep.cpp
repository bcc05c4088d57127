// Copies kept aside by a save: an unreadable file, another program's version, the old list.
#include "list/listfilekeep.h"

#include "list/listfiledisk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace searchlistfile {

namespace {

// The names a kept file may take, the first one free: `base`, then `base-2`, `base-3` and on.
template <typename Try> int tryNames(const QString& base, QString& name, Try attempt)
{
    int error = EEXIST;
    for (int n = 1; n <= 100 && error == EEXIST; ++n) {
        name = n == 1 ? base : base + QStringLiteral("-%1").arg(n);
        error = attempt(name);
    }
    return error;
}

// A name in the state folder that shows the list's path and what the file is:
// "%home%ann%Tavrin%search.txt.<kind>-<time>".
QString stateFolderName(const QString& stateFolder, const QString& path, const QString& kind,
                        const QDateTime& now)
{
    QString flat = QFileInfo(path).absoluteFilePath().replace(u'/', u'%');
    const QString suffix = u'.' + kind + u'-' + timeText(now);
    // A name takes at most 255 bytes: a long path keeps its end, which tells the most.
    while (flat.size() > 1 &&
           QFile::encodeName(flat + suffix + QStringLiteral("-100")).size() > 255)
        flat.remove(0, 1);
    return QDir(stateFolder).filePath(flat + suffix);
}

} // namespace

QString setAside(const QString& path, const QDateTime& now)
{
    const QString aside = path + QStringLiteral(".unreadable-") + timeText(now);
    // Renamed, never copied: what stands there may be a pipe or an endless device.
    const int error = renameNoReplace(QFile::encodeName(path), QFile::encodeName(aside));
    // Gone meanwhile: there is nothing left to keep.
    if (error != 0 && error != ENOENT)
        return QStringLiteral("The unreadable file there could not be set aside as %1: %2")
            .arg(QFileInfo(aside).fileName(), systemError(error));
    return {};
}

int copyToStateFolder(const SaveOptions& options, const QString& path, const QString& kind,
                      QByteArrayView bytes, QString& copy)
{
    // Made at its first use; where it can't be, writing the copy says why.
    QDir().mkpath(options.stateFolder);
    const QString base = stateFolderName(options.stateFolder, path, kind, options.now);
    return tryNames(base, copy,
                    [&](const QString& name) { return writeNewFile(name, bytes, 0600); });
}

void KeptVersion::undo()
{
    if (kind == Linked || kind == Copied)
        ::unlink(aside.constData());
    else if (kind == Renamed)
        renameNoReplace(aside, original);
    kind = Nothing;
}

QString keepChangedVersion(const QString& path, FileVersion& seen, const SaveOptions& options,
                           KeptVersion& kept)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat st;
    std::optional<QByteArray> bytes;
    mode_t mode = 0600;
    {
        const Descriptor file{
            ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)};
        if (file.fd < 0 ? ::stat(name.constData(), &st) != 0 : ::fstat(file.fd, &st) != 0) {
            // Removed since: the save simply writes the list again.
            if (errno == ENOENT)
                return {};
            return systemError(errno);
        }
        // A folder can't be replaced, and the save fails on it.
        if (S_ISDIR(st.st_mode) || looksUnchanged(st, seen))
            return {};
        if (file.fd >= 0)
            bytes = readRegularFile(file.fd, st);
        mode = st.st_mode & 0666;
        if (bytes && seen.exists && hashOf(*bytes) == seen.hash) {
            // Touched, or written again with the same bytes: nothing to keep.
            seen = versionOf(st, seen.hash);
            return {};
        }
    }

    const QString base = path + QStringLiteral(".changed-") + timeText(options.now);
    QString aside;
    kept.original = name;
    // Followed, a link's target is what the save replaces.
    int error = tryNames(base, aside, [&](const QString& n) {
        return ::linkat(AT_FDCWD, name.constData(), AT_FDCWD, QFile::encodeName(n).constData(),
                        AT_SYMLINK_FOLLOW) == 0
                   ? 0
                   : errno;
    });
    KeptVersion::Kind kind = KeptVersion::Linked;
    if (error && bytes) {
        error =
            tryNames(base, aside, [&](const QString& n) { return writeNewFile(n, *bytes, mode); });
        kind = KeptVersion::Copied;
    }
    if (error) {
        error = tryNames(base, aside, [&](const QString& n) {
            return renameNoReplace(name, QFile::encodeName(n));
        });
        kind = KeptVersion::Renamed;
    }
    if (error && bytes) {
        error = copyToStateFolder(options, path, QStringLiteral("changed"), *bytes, aside);
        kind = KeptVersion::Copied;
    }
    if (error)
        return QStringLiteral("Another program has changed the list since Tavrin last read or "
                              "saved it, and its version could not be kept aside: %1")
            .arg(systemError(error));
    kept.kind = kind;
    kept.aside = QFile::encodeName(aside);
    return {};
}

} // namespace searchlistfile

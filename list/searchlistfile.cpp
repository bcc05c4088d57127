#include "list/searchlistfile.h"

#include "platform/codepage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QStringEncoder>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace searchlistfile {

namespace {

using codepage::decodeWindows1252;
using codepage::toWindows1252;

// What a line of the file held, two bits a field of a row.
enum LineKind : quint8 { AsciiLine = 0, Utf8Line = 1, Windows1252Line = 2 };

QString tooLarge()
{
    return QStringLiteral("the list would be larger than 64 MiB");
}

// A field's line breaks would end its line early and shift every later field.
bool hasLineBreak(const QString& field)
{
    return field.contains(u'\r') || field.contains(u'\n');
}

QString withoutLineBreaks(QString field)
{
    return field.replace(u'\r', u' ').replace(u'\n', u' ');
}

// Writes the field's line at `out` in the encoding, or in UTF-8 where Windows-1252 can't keep it;
// returns the end.
char* writeLine(char* out, const QString& field, Encoding encoding, QStringEncoder& utf8)
{
    if (encoding == Encoding::Windows1252) {
        char* const start = out;
        bool fits = true;
        bool ascii = true;
        for (const QChar c : field) {
            const int byte = c == u'\r' || c == u'\n' ? ' ' : toWindows1252(c.unicode());
            if (byte < 0) {
                fits = false;
                break;
            }
            ascii = ascii && byte < 0x80;
            *out++ = char(byte);
        }
        // Bytes that would read back as UTF-8 would change their characters on the next load.
        if (fits && (ascii || !codepage::isUtf8(QByteArrayView(start, out - start))))
            return out;
        out = start;
    }
    return utf8.appendToBuffer(out, hasLineBreak(field) ? withoutLineBreaks(field) : field);
}

// Reads the whole of a regular file of at most kMaxFileSize bytes from its start; nothing for
// anything else, or when it can't be read.
std::optional<QByteArray> readRegularFile(int fd, const struct stat& st)
{
    if (!S_ISREG(st.st_mode) || st.st_size > kMaxFileSize)
        return std::nullopt;
    // One byte more than the file had, to see it grow while being read.
    QByteArray bytes(qsizetype(st.st_size) + 1, Qt::Uninitialized);
    qsizetype got = 0;
    for (;;) {
        if (got == bytes.size()) {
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
    bytes.truncate(got);
    return bytes;
}

size_t hashOf(QByteArrayView bytes)
{
    // Any seed but 0 takes the processor's fast hash where it has one. The values are compared
    // within one run of the program only.
    return qHash(bytes, 1);
}

qint64 nanoseconds(const struct timespec& t)
{
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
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

// The version of the file just written with the bytes. Where the file can't be looked at, the
// next save reads it to tell.
FileVersion writtenVersion(const struct stat* st, QByteArrayView bytes)
{
    if (st)
        return versionOf(*st, hashOf(bytes));
    FileVersion version;
    version.exists = true;
    version.hash = hashOf(bytes);
    return version;
}

// Whether nothing shows the file has changed since that version, so its bytes needn't be read.
bool looksUnchanged(const struct stat& st, const FileVersion& seen)
{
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

// Closes a descriptor when it goes out of scope.
struct Descriptor {
    int fd;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// Moves whatever stands at the path aside, never over something of the new name.
// Renames, never over a file that has the new name; 0, or the errno. Where the file system
// can't promise that, a name that is taken is looked for first.
int renameNoReplace(const QByteArray& from, const QByteArray& to)
{
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL)
        return errno;
    struct stat st;
    if (::lstat(to.constData(), &st) == 0)
        return EEXIST;
    return ::rename(from.constData(), to.constData()) == 0 ? 0 : errno;
}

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

// Writes all the bytes at the offset; 0, or the error. `done` counts the bytes written.
int writeAt(int fd, QByteArrayView bytes, qint64 at, qsizetype* done = nullptr)
{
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

// Makes a new file of the bytes, never over one of the same name, and puts it on the disk;
// 0, or the error. Nothing is left of it when it fails.
int writeNewFile(const QString& path, QByteArrayView bytes, mode_t mode)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd =
        ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, mode);
    if (fd < 0)
        return errno;
    int error = writeAt(fd, bytes, 0);
    if (!error && ::fsync(fd) != 0)
        error = errno;
    if (::close(fd) != 0 && !error && errno != EINTR)
        error = errno;
    if (error) {
        ::unlink(name.constData());
        return error;
    }
    // Its name too, so a power cut can't take the copy away again.
    const int folder = ::open(QFile::encodeName(QFileInfo(path).path()).constData(),
                              O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return 0;
}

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

// Writes a copy of the bytes into the state folder; 0, or the error, with the copy's path.
int copyToStateFolder(const SaveOptions& options, const QString& path, const QString& kind,
                      QByteArrayView bytes, QString& copy)
{
    // Made at its first use; where it can't be, writing the copy says why.
    QDir().mkpath(options.stateFolder);
    const QString base = stateFolderName(options.stateFolder, path, kind, options.now);
    return tryNames(base, copy,
                    [&](const QString& name) { return writeNewFile(name, bytes, 0600); });
}

// How another program's version of the list was kept, so that a failed save can take it back
// and leave everything as it found it.
struct KeptVersion {
    enum Kind { Nothing, Linked, Copied, Renamed };
    Kind kind = Nothing;
    QByteArray aside;
    QByteArray original;

    void undo()
    {
        if (kind == Linked || kind == Copied)
            ::unlink(aside.constData());
        else if (kind == Renamed)
            renameNoReplace(aside, original);
        kind = Nothing;
    }
};

// When the file isn't what this session last read or wrote, keeps that version aside before
// the save writes over it: a second name for it beside the list where the file system allows
// (the file stays in place until the new list takes its name), else a copy beside it, else the
// file renamed, else, when the folder takes no new file, a copy in the state folder.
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

// Overwrites the file where it stands, for a folder that takes no new file beside it. The old
// list is kept first, in memory and as a copy in the state folder that outlives a crash. Room
// for the new list is reserved, and the file grown to its new length, before an old byte is
// touched, so a full disk or a file-size limit fails with the old list whole; any later failure
// writes the old bytes back.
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

QList<SavedSearch> parse(QByteArrayView bytes, Encoding* mostly)
{
    // A byte order mark is a character of the first name like any other: dropped, it would be
    // missing from the next save, and a second one would then shift into its place. Each line
    // is decoded alone (a line end never falls inside a UTF-8 sequence), so the whole text is
    // never held at once beside the rows.
    const QLocale locale;

    QList<SavedSearch> rows;
    rows.reserve(bytes.size() / 64);
    // What each row's lines held, for the rows to remember the lines in the less common
    // encoding once it is known.
    std::vector<quint8> kinds;
    kinds.reserve(size_t(rows.capacity()));
    qsizetype utf8Lines = 0;
    qsizetype windows1252Lines = 0;
    SavedSearch row;
    QString* const fields[4] = {&row.name, &row.lastRun, &row.result, &row.address};
    int field = 0;
    quint8 rowKinds = 0;
    auto finishRow = [&] {
        row.icon = iconOnLoad(row.result, locale);
        rows.append(std::move(row));
        row = SavedSearch();
        kinds.push_back(rowKinds);
        rowKinds = 0;
        field = 0;
    };

    const qsizetype size = bytes.size();
    // The next CR and LF at or after the line's start; the size when there is none.
    qsizetype cr = -1;
    qsizetype lf = -1;
    auto next = [&](qsizetype& at, char c, qsizetype from) {
        if (at < from) {
            at = bytes.indexOf(c, from);
            if (at < 0)
                at = size;
        }
    };
    qsizetype start = 0;
    while (start < size) {
        next(cr, '\r', start);
        next(lf, '\n', start);
        const qsizetype end = qMin(cr, lf);
        const QByteArrayView line = bytes.sliced(start, end - start);
        if (std::optional<QString> text = codepage::decodeUtf8(line)) {
            *fields[field] = *std::move(text);
            // Fewer characters than bytes: some were more than one byte.
            if (fields[field]->size() != line.size()) {
                rowKinds |= Utf8Line << (2 * field);
                ++utf8Lines;
            }
        } else {
            *fields[field] = decodeWindows1252(line);
            rowKinds |= Windows1252Line << (2 * field);
            ++windows1252Lines;
        }
        start = end == cr && lf == cr + 1 ? end + 2 : end + 1;
        if (++field == 4)
            finishRow();
    }
    if (field > 0)
        finishRow();

    const Encoding main = windows1252Lines > utf8Lines ? Encoding::Windows1252 : Encoding::Utf8;
    if (mostly)
        *mostly = main;
    const quint8 other = main == Encoding::Utf8 ? Windows1252Line : Utf8Line;
    if ((main == Encoding::Utf8 ? windows1252Lines : utf8Lines) == 0)
        return rows;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const quint8 k = kinds[size_t(i)];
        if (!(k & 0x55 * other))
            continue;
        SavedSearch& r = rows[i];
        auto lines = std::make_shared<LinesAsRead>();
        lines->windows1252 = other == Windows1252Line;
        const QString* const texts[4] = {&r.name, &r.lastRun, &r.result, &r.address};
        for (int f = 0; f < 4; ++f) {
            if (((k >> (2 * f)) & 3) == other)
                lines->texts[f] = *texts[f];
        }
        r.asRead = std::move(lines);
    }
    return rows;
}

QByteArray serialize(const QList<SavedSearch>& rows, Encoding mostly)
{
    QStringEncoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    qsizetype chars = 0;
    for (const SavedSearch& row : rows)
        chars += row.name.size() + row.lastRun.size() + row.result.size() + row.address.size();
    QByteArray bytes(utf8.requiredSpace(chars) + 8 * rows.size(), Qt::Uninitialized);
    char* out = bytes.data();
    for (const SavedSearch& row : rows) {
        const QString* const fields[4] = {&row.name, &row.lastRun, &row.result, &row.address};
        for (int f = 0; f < 4; ++f) {
            Encoding encoding = mostly;
            if (row.asRead && !row.asRead->texts[f].isNull() && row.asRead->texts[f] == *fields[f])
                encoding = row.asRead->windows1252 ? Encoding::Windows1252 : Encoding::Utf8;
            out = writeLine(out, *fields[f], encoding, utf8);
            *out++ = '\r';
            *out++ = '\n';
        }
    }
    bytes.truncate(out - bytes.constData());
    return bytes;
}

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

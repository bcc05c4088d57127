#include "list/searchlistfile.h"

#include "platform/codepage.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace searchlistfile {

namespace {

using codepage::decodeWindows1252;
using codepage::toWindows1252;

// A field's line breaks would end its line early and shift every later field.
bool hasLineBreak(const QString& field)
{
    return field.contains(u'\r') || field.contains(u'\n');
}

QString withoutLineBreaks(QString field)
{
    return field.replace(u'\r', u' ').replace(u'\n', u' ');
}

QByteArray serializeUtf8(const QList<SavedSearch>& rows)
{
    QStringEncoder encode(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    qsizetype chars = 0;
    for (const SavedSearch& row : rows)
        chars += row.name.size() + row.lastRun.size() + row.result.size() + row.address.size();
    QByteArray bytes(encode.requiredSpace(chars) + 8 * rows.size(), Qt::Uninitialized);
    char* out = bytes.data();
    for (const SavedSearch& row : rows) {
        for (const QString* f : {&row.name, &row.lastRun, &row.result, &row.address}) {
            out = encode.appendToBuffer(out, hasLineBreak(*f) ? withoutLineBreaks(*f) : *f);
            *out++ = '\r';
            *out++ = '\n';
        }
    }
    bytes.truncate(out - bytes.constData());
    return bytes;
}

// Nothing when a character has no byte in Windows-1252.
std::optional<QByteArray> serializeWindows1252(const QList<SavedSearch>& rows)
{
    qsizetype size = 8 * rows.size();
    for (const SavedSearch& row : rows)
        size += row.name.size() + row.lastRun.size() + row.result.size() + row.address.size();
    QByteArray bytes(size, Qt::Uninitialized);
    char* out = bytes.data();
    for (const SavedSearch& row : rows) {
        for (const QString* f : {&row.name, &row.lastRun, &row.result, &row.address}) {
            for (const QChar c : *f) {
                const int byte = c == u'\r' || c == u'\n' ? ' ' : toWindows1252(c.unicode());
                if (byte < 0)
                    return std::nullopt;
                *out++ = char(byte);
            }
            *out++ = '\r';
            *out++ = '\n';
        }
    }
    return bytes;
}

bool isAscii(QByteArrayView bytes)
{
    for (const char b : bytes) {
        if (uchar(b) >= 0x80)
            return false;
    }
    return true;
}

// The whole of a regular file of at most kMaxFileSize bytes behind the descriptor, which this
// closes; nothing for anything else.
std::optional<QByteArray> readRegularFile(int fd)
{
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxFileSize) {
        ::close(fd);
        return std::nullopt;
    }
    // One byte more than the file had, to see it grow while being read.
    QByteArray bytes(qsizetype(st.st_size) + 1, Qt::Uninitialized);
    qsizetype got = 0;
    for (;;) {
        if (got == bytes.size()) {
            if (got > kMaxFileSize)
                break;
            bytes.resize(qMin(2 * got, qsizetype(kMaxFileSize) + 1));
        }
        const ssize_t n = ::read(fd, bytes.data() + got, size_t(bytes.size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            got = kMaxFileSize + 1;
            break;
        }
        if (n == 0)
            break;
        got += n;
    }
    ::close(fd);
    if (got > kMaxFileSize)
        return std::nullopt;
    bytes.truncate(got);
    return bytes;
}

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Moves whatever stands at the path aside, never over something of the new name.
QString setAside(const QString& path, const QDateTime& now)
{
    const QString aside =
        path + QStringLiteral(".unreadable-") + now.toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QByteArray from = QFile::encodeName(path);
    const QByteArray to = QFile::encodeName(aside);
    // Renamed, never copied: what stands there may be a pipe or an endless device.
    int result =
        ::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE);
    if (result != 0 && errno == EINVAL) {
        struct stat st;
        if (::lstat(to.constData(), &st) == 0)
            errno = EEXIST;
        else
            result = ::rename(from.constData(), to.constData());
    }
    // Gone meanwhile: there is nothing left to keep.
    if (result != 0 && errno != ENOENT)
        return QStringLiteral("The unreadable file there could not be set aside as %1: %2")
            .arg(QFileInfo(aside).fileName(), systemError(errno));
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

// Overwrites the file where it stands, for a folder that takes no new file beside it. Room for
// the new list is taken first, so a full disk fails before the old list is touched.
QString writeInPlace(const QString& path, const QByteArray& bytes)
{
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return systemError(errno);
    int error = 0;
    struct stat st;
    if (::fstat(fd, &st) != 0)
        error = errno;
    else if (!S_ISREG(st.st_mode))
        error = EINVAL;
    if (!error && !bytes.isEmpty()) {
        // Where the file system can't reserve room, the write goes ahead regardless.
        if (::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, off_t(bytes.size())) != 0 &&
            (errno == ENOSPC || errno == EDQUOT || errno == EFBIG))
            error = errno;
    }
    for (qsizetype done = 0; !error && done < bytes.size();) {
        const ssize_t n =
            ::pwrite(fd, bytes.constData() + done, size_t(bytes.size() - done), off_t(done));
        if (n > 0)
            done += n;
        else if (n == 0 || errno != EINTR)
            error = n == 0 ? EIO : errno;
    }
    if (!error && ::ftruncate(fd, off_t(bytes.size())) != 0)
        error = errno;
    if (!error && ::fsync(fd) != 0)
        error = errno;
    if (::close(fd) != 0 && !error && errno != EINTR)
        error = errno;
    return error ? systemError(error) : QString();
}

// Whether the folder that holds the path refuses new files: without write permission, or
// locked (immutable), which says "not permitted" rather than "denied".
bool folderRefusesNewFiles(const QString& path)
{
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    return ::access(folder.constData(), W_OK) != 0 && (errno == EACCES || errno == EPERM);
}

} // namespace

Encoding encodingOf(QByteArrayView bytes)
{
    return codepage::isUtf8(bytes) ? Encoding::Utf8 : Encoding::Windows1252;
}

QList<SavedSearch> parse(const QByteArray& bytes)
{
    return parse(bytes, encodingOf(bytes));
}

QList<SavedSearch> parse(QByteArrayView bytes, Encoding encoding)
{
    // A byte order mark is a character of the first name like any other: dropped, it would be
    // missing from the next save, and a second one would then shift into its place. Each line
    // is decoded alone (a line end never falls inside a UTF-8 sequence), so the whole text is
    // never held at once beside the rows.
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom |
                                                    QStringConverter::Flag::Stateless);
    auto decode = [&](QByteArrayView line) -> QString {
        if (encoding == Encoding::Windows1252)
            return decodeWindows1252(line);
        return utf8.decode(line);
    };
    const QLocale locale;

    QList<SavedSearch> rows;
    rows.reserve(bytes.size() / 64);
    SavedSearch row;
    QString* const fields[4] = {&row.name, &row.lastRun, &row.result, &row.address};
    int field = 0;
    auto finishRow = [&] {
        row.icon = iconOnLoad(row.result, locale);
        rows.append(std::move(row));
        row = SavedSearch();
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
        *fields[field] = decode(bytes.sliced(start, end - start));
        start = end == cr && lf == cr + 1 ? end + 2 : end + 1;
        if (++field == 4)
            finishRow();
    }
    if (field > 0)
        finishRow();
    return rows;
}

QByteArray serialize(const QList<SavedSearch>& rows, Encoding& encoding)
{
    if (encoding == Encoding::Windows1252) {
        // Bytes that would read back as UTF-8 would change their characters on the next load.
        std::optional<QByteArray> bytes = serializeWindows1252(rows);
        if (bytes && (isAscii(*bytes) || encodingOf(*bytes) == Encoding::Windows1252))
            return *std::move(bytes);
    }
    encoding = Encoding::Utf8;
    return serializeUtf8(rows);
}

QByteArray serialize(const QList<SavedSearch>& rows)
{
    Encoding encoding = Encoding::Utf8;
    return serialize(rows, encoding);
}

std::optional<QList<SavedSearch>> load(const QString& path, FileState& state)
{
    state = FileState();
    const QByteArray name = QFile::encodeName(path);
    // Without blocking: a pipe in the file's place has no writer, and would wait for one.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        // No file, or a link to none: nothing to keep.
        state.setAsideFirst = errno != ENOENT && saveWouldReplace(name);
        return std::nullopt;
    }
    const std::optional<QByteArray> bytes = readRegularFile(fd);
    if (!bytes) {
        state.setAsideFirst = saveWouldReplace(name);
        return std::nullopt;
    }
    state.encoding = encodingOf(*bytes);
    return parse(*bytes, state.encoding);
}

std::optional<QList<SavedSearch>> load(const QString& path)
{
    FileState state;
    return load(path, state);
}

QString save(const QString& path, const QList<SavedSearch>& rows, FileState& state,
             const QDateTime& now)
{
    if (state.setAsideFirst) {
        const QString error = setAside(path, now);
        if (!error.isEmpty())
            return error;
        state.setAsideFirst = false;
    }

    Encoding encoding = state.encoding;
    const QByteArray bytes = serialize(rows, encoding);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        const QString reason = file.errorString();
        if (!folderRefusesNewFiles(path))
            return reason;
        const QString error = writeInPlace(path, bytes);
        if (!error.isEmpty())
            return error;
        state.encoding = encoding;
        return {};
    }
    if (file.write(bytes) != bytes.size()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return reason;
    }
    if (!file.commit())
        return file.errorString();
    state.encoding = encoding;
    return {};
}

QString save(const QString& path, const QList<SavedSearch>& rows)
{
    FileState state;
    return save(path, rows, state);
}

} // namespace searchlistfile

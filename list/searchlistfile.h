#pragma once

#include "list/savedsearch.h"
#include "platform/locations.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

// search.txt: four lines a search (name, last run, result, address), every line ending in CR LF,
// fields written character for character. Each line is read as UTF-8 when it is valid UTF-8, else
// as Windows-1252, and a line that hasn't changed goes back as the bytes it was read from.
namespace searchlistfile {

enum class Encoding { Utf8, Windows1252 };

// The largest list file: a bigger one is unreadable, and a save never writes one.
inline constexpr qint64 kMaxFileSize = qint64(64) << 20;

// One version of the file on the disk, as this program read or wrote it. The bytes decide
// whether it is still the same; the rest only whether they need reading to tell.
struct FileVersion {
    bool exists = false;
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 modifiedNs = 0;
    qint64 changedNs = 0;
    size_t hash = 0;
};

// What a load learnt about the file that the saves after it need.
struct FileState {
    // The encoding most of the file's lines that hold non-ASCII bytes were in (UTF-8 when there
    // are none, or as many of each): new and changed lines are written in it.
    Encoding encoding = Encoding::Utf8;
    // Something that couldn't be read stood in the file's place, and a save would replace it:
    // the next save sets it aside first, so nothing the user had is lost.
    bool setAsideFirst = false;
    // The file as this session last read or wrote it. A save that finds something else there
    // keeps that aside first. Nothing before a load: a save then replaces whatever is there.
    std::optional<FileVersion> seen = {};
};

// Rows of the file's bytes. A line ends at CR LF, CR or LF; a last group of fewer than four
// lines still gives a row, its missing fields empty. Icons come from the result texts. The
// rows remember the lines that weren't in the file's main encoding, which `mostly` receives.
QList<SavedSearch> parse(QByteArrayView bytes, Encoding* mostly = nullptr);

// The file's bytes for the rows. A line whose text is as it was read goes back as the bytes it
// was read from; any other goes in `mostly`, but in UTF-8 where Windows-1252 has no byte for
// one of its characters or its Windows-1252 bytes would read back as UTF-8. A line break inside
// a field is written as a blank, one for each CR and each LF, so every row stays four lines.
QByteArray serialize(const QList<SavedSearch>& rows, Encoding mostly = Encoding::Utf8);

// The rows of the file; nothing when there is no file, or it isn't a regular file of at most
// kMaxFileSize bytes that can be read. Never blocks on a pipe or a device.
std::optional<QList<SavedSearch>> load(const QString& path, FileState& state);
std::optional<QList<SavedSearch>> load(const QString& path);

struct SaveOptions {
    // The time that names the files a save keeps.
    QDateTime now = QDateTime::currentDateTime();
    // Where the old list is kept while it is written over in place, and another program's
    // version of it when the list's folder takes no new file.
    QString stateFolder = locations::stateFolder();
    // Called in a save in place once the old list is kept and room for the new one is taken,
    // before a byte of the file is written, with the kept copy's path.
    std::function<void(const QString& keptCopy)> beforeWriteInPlace = {};
};

// Replaces the file with the rows, atomically: the old file stays whole when the new one can't
// be written completely. Where the folder refuses new files but the file itself may be written,
// the file is written in place instead, its old bytes kept until the new ones are on the disk
// and written back when that fails. Before it writes:
// - a list bigger than kMaxFileSize is refused;
// - a file that couldn't be read is renamed aside as "<name>.unreadable-yyyyMMdd-HHmmss"; a
//   folder in its place is left alone, and the save fails;
// - a file that isn't what `state` last saw (another program wrote it) is kept as
//   "<name>.changed-yyyyMMdd-HHmmss" beside it, or in the state folder when the folder takes no
//   new file.
// The empty text on success, else the reason.
QString save(const QString& path, const QList<SavedSearch>& rows, FileState& state,
             const SaveOptions& options = {});
QString save(const QString& path, const QList<SavedSearch>& rows);

} // namespace searchlistfile

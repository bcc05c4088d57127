#pragma once

#include "list/savedsearch.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

// search.txt: four lines a search (name, last run, result, address), every line ending in CR LF,
// fields written character for character. Bytes that are valid UTF-8 are read as UTF-8, any others
// as Windows-1252, and the list goes back in the encoding it came in.
namespace searchlistfile {

enum class Encoding { Utf8, Windows1252 };

// The largest list file read; anything bigger counts as unreadable.
inline constexpr qint64 kMaxFileSize = qint64(64) << 20;

// What a load learnt about the file that the saves after it need.
struct FileState {
    // The encoding the next save writes in.
    Encoding encoding = Encoding::Utf8;
    // Something that couldn't be read stood in the file's place, and a save would replace it:
    // the next save sets it aside first, so nothing the user had is lost.
    bool setAsideFirst = false;
};

// UTF-8 when the bytes are valid UTF-8 (a byte order mark included), else Windows-1252.
Encoding encodingOf(QByteArrayView bytes);

// Rows of the file's bytes. A line ends at CR LF, CR or LF; a last group of fewer than four
// lines still gives a row, its missing fields empty. Icons come from the result texts.
QList<SavedSearch> parse(const QByteArray& bytes);
QList<SavedSearch> parse(QByteArrayView bytes, Encoding encoding);

// The file's bytes for the rows, in `encoding`. A list asked for in Windows-1252 goes in UTF-8
// when one of its characters has no byte there, or when its bytes would read back as UTF-8;
// `encoding` then says so. A line break inside a field is written as a blank, one for each CR
// and each LF, so every row stays four lines.
QByteArray serialize(const QList<SavedSearch>& rows, Encoding& encoding);
QByteArray serialize(const QList<SavedSearch>& rows);

// The rows of the file; nothing when there is no file, or it isn't a regular file of at most
// kMaxFileSize bytes that can be read. Never blocks on a pipe or a device.
std::optional<QList<SavedSearch>> load(const QString& path, FileState& state);
std::optional<QList<SavedSearch>> load(const QString& path);

// Replaces the file with the rows, atomically: the old file stays whole when the new one can't
// be written completely. Where the folder refuses new files but the file itself may be written,
// the file is written in place instead. A file that couldn't be read is first renamed aside as
// "<name>.unreadable-yyyyMMdd-HHmmss" (at `now`); a folder in its place is left alone, and the
// save fails. The empty text on success, else the reason.
QString save(const QString& path, const QList<SavedSearch>& rows, FileState& state,
             const QDateTime& now = QDateTime::currentDateTime());
QString save(const QString& path, const QList<SavedSearch>& rows);

} // namespace searchlistfile

#pragma once

#include "app/savedsearch.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

// search.txt: four lines a search (name, last run, result, address), every line ending in CR LF,
// in the system's locale encoding, fields written character for character.
namespace searchlistfile {

// Rows of the file's bytes. A line ends at CR LF, CR or LF; a last group of fewer than four
// lines still gives a row, its missing fields empty. Icons come from the result texts.
QList<SavedSearch> parse(const QByteArray& bytes);
QByteArray serialize(const QList<SavedSearch>& rows);

// The rows of the file; nothing when it cannot be opened.
std::optional<QList<SavedSearch>> load(const QString& path);

// Replaces the file with the rows, atomically: the old file stays whole when the new one can't
// be written completely. The empty text on success, else the reason.
QString save(const QString& path, const QList<SavedSearch>& rows);

} // namespace searchlistfile

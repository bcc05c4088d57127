#pragma once

#include "list/searchlistfile.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QString>

// What a save keeps before it writes: an unreadable file set aside, another program's version of
// the list, a copy of the old list in the state folder. Only list/'s own files include this.
namespace searchlistfile {

// Renames what stands at the path to "<name>.unreadable-<time>"; the empty text, else why not.
QString setAside(const QString& path, const QDateTime& now);

// Writes a copy of the bytes into the state folder; 0, or the error, with the copy's path.
int copyToStateFolder(const SaveOptions& options, const QString& path, const QString& kind,
                      QByteArrayView bytes, QString& copy);

// How another program's version of the list was kept, so that a failed save can take it back
// and leave everything as it found it.
struct KeptVersion {
    enum Kind { Nothing, Linked, Copied, Renamed };
    Kind kind = Nothing;
    QByteArray aside;
    QByteArray original;

    void undo();
};

// When the file isn't what this session last read or wrote, keeps that version aside before
// the save writes over it: a second name for it beside the list where the file system allows
// (the file stays in place until the new list takes its name), else a copy beside it, else the
// file renamed, else, when the folder takes no new file, a copy in the state folder.
QString keepChangedVersion(const QString& path, FileVersion& seen, const SaveOptions& options,
                           KeptVersion& kept);

} // namespace searchlistfile

#pragma once

#include "list/searchlistfile.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QString>
#include <optional>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

// The list file's ways with the disk, shared by reading, saving and keeping copies: reads that
// never block, writes that never leave half a file, renames that never replace. Only list/'s own
// files include this.
namespace searchlistfile {

// Reads the whole of a regular file of at most kMaxFileSize bytes from its start; nothing for
// anything else, or when it can't be read.
std::optional<QByteArray> readRegularFile(int fd, const struct stat& st);

size_t hashOf(QByteArrayView bytes);
FileVersion versionOf(const struct stat& st, size_t hash);
// The version of the file just written with the bytes. Where the file can't be looked at, the
// next save reads it to tell.
FileVersion writtenVersion(const struct stat* st, QByteArrayView bytes);
// Whether nothing shows the file has changed since that version, so its bytes needn't be read.
bool looksUnchanged(const struct stat& st, const FileVersion& seen);

QString systemError(int error);
// The time in the names of the files a save keeps.
QString timeText(const QDateTime& now);

// Closes a descriptor when it goes out of scope.
struct Descriptor {
    int fd;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// Renames, never over a file that has the new name; 0, or the errno. Where the file system
// can't promise that, a name that is taken is looked for first.
int renameNoReplace(const QByteArray& from, const QByteArray& to);

// Writes all the bytes at the offset; 0, or the error. `done` counts the bytes written.
int writeAt(int fd, QByteArrayView bytes, qint64 at, qsizetype* done = nullptr);

// Makes a new file of the bytes, never over one of the same name, and puts it on the disk;
// 0, or the error. Nothing is left of it when it fails.
int writeNewFile(const QString& path, QByteArrayView bytes, mode_t mode);

} // namespace searchlistfile

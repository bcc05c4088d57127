#pragma once

#include "list/searchlistfile.h"

#include <QByteArray>
#include <QString>

// Only list/'s own files include this.
namespace searchlistfile {

// Overwrites the file where it stands, for a folder that takes no new file beside it. The old
// list is kept first, in memory and as a copy in the state folder that outlives a crash. Room
// for the new list is reserved, and the file grown to its new length, before an old byte is
// touched, so a full disk or a file-size limit fails with the old list whole; any later failure
// writes the old bytes back. The empty text on success, else the reason.
QString writeInPlace(const QString& path, const QByteArray& bytes, const SaveOptions& options,
                     FileVersion& written);

} // namespace searchlistfile

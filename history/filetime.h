#pragma once

#include <QDateTime>
#include <QString>
#include <QStringView>
#include <optional>

// Times as history.sqlite keeps them: UTC text to the second, "2026-12-13T01:15:17Z".
namespace history {

QString isoUtc(const QDateTime& t);
// Seconds since the epoch of a time in the file's form; nothing for any other text.
std::optional<qint64> secondsOfIso(QStringView t);
// A time of the file, in UTC; any other ISO 8601 text is read too.
QDateTime fromIsoUtc(const QString& text);

} // namespace history

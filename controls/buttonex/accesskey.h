#pragma once

#include <QString>
#include <optional>

// The access key a caption marks: the character after its first "&" that is not half of an "&&"
// (a literal ampersand); the empty text when that "&" ends the caption; nothing when the caption
// marks no key, so the key set earlier stays.
std::optional<QString> accessKeyOf(const QString& caption);

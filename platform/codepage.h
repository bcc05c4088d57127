#pragma once

#include <QByteArrayView>
#include <QString>

#include <optional>

// The program's 8-bit code page, Windows-1252, and the one conversion from outside bytes that
// the list file and the result pages share.
namespace codepage {

// The character for each byte: the five bytes that Windows-1252 leaves undefined stand for the
// control characters of the same number, so every byte has a character and comes back as itself.
char16_t fromWindows1252(uchar byte);
// The byte for the character, or -1 when Windows-1252 has none.
int toWindows1252(char16_t c);
QString decodeWindows1252(QByteArrayView bytes);

// Whether the bytes are valid UTF-8 (a sequence cut short at the end is not).
bool isUtf8(QByteArrayView bytes);
// The text of bytes that are valid UTF-8, as isUtf8 says (a byte order mark stays a character);
// nothing when they aren't.
std::optional<QString> decodeUtf8(QByteArrayView bytes);
// UTF-8 when the bytes are valid UTF-8, else Windows-1252: never a replacement character.
QString decodeUtf8OrWindows1252(QByteArrayView bytes);

} // namespace codepage

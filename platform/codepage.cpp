#include "platform/codepage.h"

#include <QStringDecoder>

#include <vector>

namespace codepage {

namespace {
// Windows-1252 at 0x80 to 0x9F.
constexpr char16_t kHighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
} // namespace

char16_t fromWindows1252(uchar byte)
{
    return byte >= 0x80 && byte < 0xA0 ? kHighControls[byte - 0x80] : char16_t(byte);
}

int toWindows1252(char16_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return c;
    for (int i = 0; i < 32; ++i) {
        if (kHighControls[i] == c)
            return 0x80 + i;
    }
    return -1;
}

QString decodeWindows1252(QByteArrayView bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    QChar* out = text.data();
    for (const char b : bytes)
        *out++ = QChar(fromWindows1252(uchar(b)));
    return text;
}

bool isUtf8(QByteArrayView bytes)
{
    // Checked a piece at a time, so no copy of the whole text is made.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    const qsizetype piece = qMin(bytes.size(), qsizetype(64 * 1024));
    std::vector<QChar> scratch(size_t(decoder.requiredSpace(piece + 1)) + 8);
    for (qsizetype at = 0; at < bytes.size() && !decoder.hasError(); at += piece)
        decoder.appendToBuffer(scratch.data(), bytes.sliced(at, qMin(piece, bytes.size() - at)));
    // A sequence cut short at the very end shows as a fault only once something follows it.
    decoder.appendToBuffer(scratch.data(), "\n");
    return !decoder.hasError();
}

std::optional<QString> decodeUtf8(QByteArrayView bytes)
{
    // Stateless: a sequence cut short at the end is a fault, as in isUtf8.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom |
                                                       QStringConverter::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

QString decodeUtf8OrWindows1252(QByteArrayView bytes)
{
    return isUtf8(bytes) ? QString::fromUtf8(bytes) : decodeWindows1252(bytes);
}

} // namespace codepage

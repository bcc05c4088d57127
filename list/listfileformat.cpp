// The list file's bytes and its rows: each line decoded alone as UTF-8 or Windows-1252, and
// written back in the encoding it came in.
#include "list/searchlistfile.h"

#include "platform/codepage.h"

#include <QLocale>
#include <QStringEncoder>
#include <memory>
#include <vector>

namespace searchlistfile {

namespace {

using codepage::decodeWindows1252;
using codepage::toWindows1252;

// What a line of the file held, two bits a field of a row.
enum LineKind : quint8 { AsciiLine = 0, Utf8Line = 1, Windows1252Line = 2 };

// A field's line breaks would end its line early and shift every later field.
bool hasLineBreak(const QString& field)
{
    return field.contains(u'\r') || field.contains(u'\n');
}

QString withoutLineBreaks(QString field)
{
    return field.replace(u'\r', u' ').replace(u'\n', u' ');
}

// Writes the field's line at `out` in the encoding, or in UTF-8 where Windows-1252 can't keep it;
// returns the end.
char* writeLine(char* out, const QString& field, Encoding encoding, QStringEncoder& utf8)
{
    if (encoding == Encoding::Windows1252) {
        char* const start = out;
        bool fits = true;
        bool ascii = true;
        for (const QChar c : field) {
            const int byte = c == u'\r' || c == u'\n' ? ' ' : toWindows1252(c.unicode());
            if (byte < 0) {
                fits = false;
                break;
            }
            ascii = ascii && byte < 0x80;
            *out++ = char(byte);
        }
        // Bytes that would read back as UTF-8 would change their characters on the next load.
        if (fits && (ascii || !codepage::isUtf8(QByteArrayView(start, out - start))))
            return out;
        out = start;
    }
    return utf8.appendToBuffer(out, hasLineBreak(field) ? withoutLineBreaks(field) : field);
}

} // namespace

QList<SavedSearch> parse(QByteArrayView bytes, Encoding* mostly)
{
    // A byte order mark is a character of the first name like any other: dropped, it would be
    // missing from the next save, and a second one would then shift into its place. Each line
    // is decoded alone (a line end never falls inside a UTF-8 sequence), so the whole text is
    // never held at once beside the rows.
    const QLocale locale;

    QList<SavedSearch> rows;
    rows.reserve(bytes.size() / 64);
    // What each row's lines held, for the rows to remember the lines in the less common
    // encoding once it is known.
    std::vector<quint8> kinds;
    kinds.reserve(size_t(rows.capacity()));
    qsizetype utf8Lines = 0;
    qsizetype windows1252Lines = 0;
    SavedSearch row;
    QString* const fields[4] = {&row.name, &row.lastRun, &row.result, &row.address};
    int field = 0;
    quint8 rowKinds = 0;
    auto finishRow = [&] {
        row.icon = iconOnLoad(row.result, locale);
        rows.append(std::move(row));
        row = SavedSearch();
        kinds.push_back(rowKinds);
        rowKinds = 0;
        field = 0;
    };

    const qsizetype size = bytes.size();
    // The next CR and LF at or after the line's start; the size when there is none.
    qsizetype cr = -1;
    qsizetype lf = -1;
    auto next = [&](qsizetype& at, char c, qsizetype from) {
        if (at < from) {
            at = bytes.indexOf(c, from);
            if (at < 0)
                at = size;
        }
    };
    qsizetype start = 0;
    while (start < size) {
        next(cr, '\r', start);
        next(lf, '\n', start);
        const qsizetype end = qMin(cr, lf);
        const QByteArrayView line = bytes.sliced(start, end - start);
        if (std::optional<QString> text = codepage::decodeUtf8(line)) {
            *fields[field] = *std::move(text);
            // Fewer characters than bytes: some were more than one byte.
            if (fields[field]->size() != line.size()) {
                rowKinds |= Utf8Line << (2 * field);
                ++utf8Lines;
            }
        } else {
            *fields[field] = decodeWindows1252(line);
            rowKinds |= Windows1252Line << (2 * field);
            ++windows1252Lines;
        }
        start = end == cr && lf == cr + 1 ? end + 2 : end + 1;
        if (++field == 4)
            finishRow();
    }
    if (field > 0)
        finishRow();

    const Encoding main = windows1252Lines > utf8Lines ? Encoding::Windows1252 : Encoding::Utf8;
    if (mostly)
        *mostly = main;
    const quint8 other = main == Encoding::Utf8 ? Windows1252Line : Utf8Line;
    if ((main == Encoding::Utf8 ? windows1252Lines : utf8Lines) == 0)
        return rows;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const quint8 k = kinds[size_t(i)];
        if (!(k & 0x55 * other))
            continue;
        SavedSearch& r = rows[i];
        auto lines = std::make_shared<LinesAsRead>();
        lines->windows1252 = other == Windows1252Line;
        const QString* const texts[4] = {&r.name, &r.lastRun, &r.result, &r.address};
        for (int f = 0; f < 4; ++f) {
            if (((k >> (2 * f)) & 3) == other)
                lines->texts[f] = *texts[f];
        }
        r.asRead = std::move(lines);
    }
    return rows;
}

QByteArray serialize(const QList<SavedSearch>& rows, Encoding mostly)
{
    QStringEncoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    qsizetype chars = 0;
    for (const SavedSearch& row : rows)
        chars += row.name.size() + row.lastRun.size() + row.result.size() + row.address.size();
    QByteArray bytes(utf8.requiredSpace(chars) + 8 * rows.size(), Qt::Uninitialized);
    char* out = bytes.data();
    for (const SavedSearch& row : rows) {
        const QString* const fields[4] = {&row.name, &row.lastRun, &row.result, &row.address};
        for (int f = 0; f < 4; ++f) {
            Encoding encoding = mostly;
            if (row.asRead && !row.asRead->texts[f].isNull() && row.asRead->texts[f] == *fields[f])
                encoding = row.asRead->windows1252 ? Encoding::Windows1252 : Encoding::Utf8;
            out = writeLine(out, *fields[f], encoding, utf8);
            *out++ = '\r';
            *out++ = '\n';
        }
    }
    bytes.truncate(out - bytes.constData());
    return bytes;
}

} // namespace searchlistfile

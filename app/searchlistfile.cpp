/*
 * Reads and writes the search list as bytes in the system encoding: parse splits the decoded text
 * into lines and groups each four into a SavedSearch, and serialize writes the four fields back,
 * each followed by CR LF. load and save wrap these around the file, with save going through
 * QSaveFile so that a failed write leaves the earlier file in place.
 */
#include "app/searchlistfile.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>

namespace searchlistfile {

QList<SavedSearch> parse(const QByteArray& bytes)
{
    // A byte order mark is a character of the first name like any other: dropped, it would be
    // missing from the next save, and a second one would then shift into its place.
    QStringDecoder decode(QStringConverter::System, QStringConverter::Flag::ConvertInitialBom);
    const QString text = decode(bytes);
    const QStringView all(text);
    const QLocale locale;

    QList<SavedSearch> rows;
    rows.reserve(bytes.size() / 64);
    SavedSearch row;
    // The pointers aim at the members of the one row object, which finishRow resets in place, so
    // they stay valid for every row.
    QString* const fields[4] = {&row.name, &row.lastRun, &row.result, &row.address};
    int field = 0;
    auto finishRow = [&] {
        row.icon = iconOnLoad(row.result, locale);
        rows.append(std::move(row));
        row = SavedSearch();
        field = 0;
    };

    qsizetype start = 0;
    const qsizetype size = all.size();
    while (start < size) {
        qsizetype cr = all.indexOf(u'\r', start);
        if (cr < 0)
            cr = size;
        // Only the text before the next CR is searched for LF, so whichever line end comes first
        // wins. For "a\r\nb", cr is 1, no LF lies before it, end is 1 and the field is "a"; the LF
        // after that CR is then skipped, and start becomes 3.
        qsizetype end = all.first(cr).indexOf(u'\n', start);
        if (end < 0)
            end = cr;
        *fields[field] = all.sliced(start, end - start).toString();
        if (end < size && all[end] == u'\r' && end + 1 < size && all[end + 1] == u'\n')
            ++end;
        start = end + 1;
        if (++field == 4)
            finishRow();
    }
    // A text ending in a line end leaves start at size, so it adds no empty field; only a group
    // left short by the text gives this last row.
    if (field > 0)
        finishRow();
    return rows;
}

QByteArray serialize(const QList<SavedSearch>& rows)
{
    QStringEncoder encode(QStringConverter::System);
    qsizetype chars = 0;
    for (const SavedSearch& row : rows)
        chars += row.name.size() + row.lastRun.size() + row.result.size() + row.address.size();
    // Each row adds four CR LF pairs, that is 8 bytes, beyond its encoded characters; the buffer
    // is cut to what was written afterwards.
    QByteArray bytes(encode.requiredSpace(chars) + 8 * rows.size(), Qt::Uninitialized);
    char* out = bytes.data();
    for (const SavedSearch& row : rows) {
        for (const QString* f : {&row.name, &row.lastRun, &row.result, &row.address}) {
            out = encode.appendToBuffer(out, *f);
            *out++ = '\r';
            *out++ = '\n';
        }
    }
    bytes.truncate(out - bytes.constData());
    return bytes;
}

std::optional<QList<SavedSearch>> load(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return parse(file.readAll());
}

QString save(const QString& path, const QList<SavedSearch>& rows)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    const QByteArray bytes = serialize(rows);
    if (file.write(bytes) != bytes.size()) {
        const QString reason = file.errorString();
        // Drops the partial temporary file, so the existing list stays as it was.
        file.cancelWriting();
        return reason;
    }
    if (!file.commit())
        return file.errorString();
    return {};
}

} // namespace searchlistfile

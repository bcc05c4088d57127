#include "searchlistfile.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>

namespace searchlistfile {

QList<SavedSearch> parse(const QByteArray& bytes)
{
    QStringDecoder decode(QStringConverter::System);
    const QString text = decode(bytes);

    QList<SavedSearch> rows;
    rows.reserve(text.size() / 64);
    QString fields[4];
    int field = 0;
    auto finishRow = [&] {
        SavedSearch row{fields[0], fields[1], fields[2], fields[3]};
        row.icon = iconOnLoad(row.result);
        rows.append(std::move(row));
        for (QString& f : fields)
            f.clear();
        field = 0;
    };

    const QChar* data = text.constData();
    const qsizetype size = text.size();
    qsizetype start = 0;
    while (start < size) {
        qsizetype end = start;
        while (end < size && data[end] != u'\r' && data[end] != u'\n')
            ++end;
        fields[field] = QString(data + start, end - start);
        if (end < size && data[end] == u'\r' && end + 1 < size && data[end + 1] == u'\n')
            ++end;
        start = end + 1;
        if (++field == 4)
            finishRow();
    }
    if (field > 0)
        finishRow();
    return rows;
}

QByteArray serialize(const QList<SavedSearch>& rows)
{
    QString text;
    qsizetype size = 0;
    for (const SavedSearch& row : rows)
        size += row.name.size() + row.lastRun.size() + row.result.size() + row.address.size() + 8;
    text.reserve(size);
    for (const SavedSearch& row : rows) {
        for (const QString* f : {&row.name, &row.lastRun, &row.result, &row.address}) {
            text += *f;
            text += QLatin1String("\r\n");
        }
    }
    QStringEncoder encode(QStringConverter::System);
    return encode(text);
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
        file.cancelWriting();
        return reason;
    }
    if (!file.commit())
        return file.errorString();
    return {};
}

} // namespace searchlistfile

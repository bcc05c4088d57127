/*
 * Tells whether a table in an SQLite file can serve the program, and makes it when it is absent.
 * unusable reads every column, computed ones included, keyed by case-folded name. It then checks
 * each needed column in shape.columns order: present, not computed, and taking NULL where the
 * program writes NULL. After that it checks the key the writes rely on. A failed read returns the
 * same empty text as a usable table, so callers must look at *error to tell them apart.
 */
#include "history/tableshape.h"

#include <QHash>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace {

struct Column {
    QString type;
    bool notNull = false;
    int pk = 0;
    // 0 for an ordinary column; above for one the table computes.
    int hidden = 0;
};

// Column names are case-blind in SQLite.
QString fold(const QString& name)
{
    return name.toCaseFolded();
}

// Set form, so that key comparisons ignore both case and order, and duplicates collapse.
QSet<QString> folded(const QStringList& names)
{
    QSet<QString> set;
    for (const QString& n : names)
        set.insert(fold(n));
    return set;
}

bool readColumns(const QSqlDatabase& db, const QString& table, QHash<QString, Column>* columns,
                 QSqlError* error)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.prepare(QStringLiteral(
            "SELECT name, type, \"notnull\", pk, hidden FROM pragma_table_xinfo(?)"))) {
        *error = q.lastError();
        return false;
    }
    q.addBindValue(table);
    if (!q.exec()) {
        *error = q.lastError();
        return false;
    }
    while (q.next())
        columns->insert(fold(q.value(0).toString()),
                        {q.value(1).toString(), q.value(2).toInt() != 0, q.value(3).toInt(),
                         q.value(4).toInt()});
    if (q.lastError().isValid()) {
        *error = q.lastError();
        return false;
    }
    return true;
}

// Whether a unique index that covers all rows has exactly these columns.
bool hasUniqueIndex(const QSqlDatabase& db, const QString& table, const QSet<QString>& key,
                    QSqlError* error)
{
    // Set comparison: an index on (b, a) matches key {a, b}, but one on (a, b, c) does not. When
    // no index matches, it returns false with *error untouched.
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.prepare(QStringLiteral("SELECT name FROM pragma_index_list(?) "
                                  "WHERE \"unique\" = 1 AND partial = 0"))) {
        *error = q.lastError();
        return false;
    }
    q.addBindValue(table);
    if (!q.exec()) {
        *error = q.lastError();
        return false;
    }
    QStringList indexes;
    while (q.next())
        indexes << q.value(0).toString();
    QSqlQuery info(db);
    info.setForwardOnly(true);
    if (!info.prepare(QStringLiteral("SELECT name FROM pragma_index_info(?)"))) {
        *error = info.lastError();
        return false;
    }
    // The one prepared info query is bound afresh for each index name.
    for (const QString& index : std::as_const(indexes)) {
        info.addBindValue(index);
        if (!info.exec()) {
            *error = info.lastError();
            return false;
        }
        QSet<QString> columns;
        while (info.next())
            columns.insert(fold(info.value(0).toString()));
        if (columns == key)
            return true;
    }
    return false;
}

// A failed prepare, exec or lookup gives false, so the table counts as having row ids; *error is
// never set here.
bool withoutRowId(const QSqlDatabase& db, const QString& table)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    // An SQLite older than the pragma can't say; such a table is rare enough to take as it is.
    if (!q.prepare(QStringLiteral("SELECT wr FROM pragma_table_list(?)")))
        return false;
    q.addBindValue(table);
    return q.exec() && q.next() && q.value(0).toInt() != 0;
}

} // namespace

QString unusable(const QSqlDatabase& db, const TableShape& shape, QSqlError* error)
{
    QHash<QString, Column> columns;
    if (!readColumns(db, shape.name, &columns, error))
        return {};
    // The first failing column is the one reported. nullable is matched by exact name, not folded.
    for (const QString& name : shape.columns) {
        const auto column = columns.constFind(fold(name));
        if (column == columns.constEnd())
            return QStringLiteral("the table %1 without the column %2").arg(shape.name, name);
        if (column->hidden != 0)
            return QStringLiteral("the table %1 whose column %2 is computed").arg(shape.name, name);
        if (column->notNull && shape.nullable.contains(name))
            return QStringLiteral("the table %1 whose column %2 can't be left empty")
                .arg(shape.name, name);
    }
    // With no key, the columns alone decide.
    if (shape.key.isEmpty())
        return {};
    const QSet<QString> key = folded(shape.key);
    bool keyed = false;
    // Only a lone primary key column declared INTEGER on a rowid table qualifies. PRIMARY KEY(id,
    // x) gives pkColumns 2, and type INT fails the compare. A key column absent from the table
    // comes back as a default Column with pk 0, so keyed stays false.
    if (shape.rowKey) {
        // The row number itself: only then does a new row get one of its own.
        int pkColumns = 0;
        for (const Column& c : std::as_const(columns))
            pkColumns += c.pk > 0 ? 1 : 0;
        const Column& c = columns.value(fold(shape.key.first()));
        keyed = pkColumns == 1 && c.pk == 1 &&
                c.type.compare(QLatin1String("INTEGER"), Qt::CaseInsensitive) == 0 &&
                !withoutRowId(db, shape.name);
    } else {
        QSet<QString> pk;
        for (auto c = columns.constBegin(); c != columns.constEnd(); ++c) {
            if (c->pk > 0)
                pk.insert(c.key());
        }
        // The index lookup runs only when the primary key's column set differs from the key.
        keyed = pk == key || hasUniqueIndex(db, shape.name, key, error);
        // A false from a failed index read is told apart from "no such index" here.
        if (error->isValid())
            return {};
    }
    if (!keyed)
        return QStringLiteral("the table %1 without its key on %2")
            .arg(shape.name, shape.key.join(QStringLiteral(", ")));
    return {};
}

// present is matched exactly and case-sensitively against "table " plus the name. When it holds
// the entry, nothing runs.
bool makeIfMissing(QSqlDatabase& db, const QSet<QString>& present, const TableShape& shape,
                   QSqlError* error)
{
    if (present.contains(QStringLiteral("table ") + shape.name))
        return true;
    QSqlQuery make(db);
    if (make.exec(shape.create))
        return true;
    *error = make.lastError();
    return false;
}

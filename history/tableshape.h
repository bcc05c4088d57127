#pragma once

#include <QSet>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

class QSqlError;

// What the program needs of one of its tables in history.sqlite. A later version may add columns,
// and a user may; a table is only unusable when a column the program reads or writes is missing
// or can't take what it writes, or when the key its writes rely on is gone.
struct TableShape {
    QString name;
    // The statement that makes it.
    QString create;
    // Every column the program reads or writes.
    QStringList columns;
    // Those it writes NULL into at times.
    QStringList nullable;
    // The columns of the unique key that its writes name on conflict; with rowKey, the one
    // column that is the table's INTEGER PRIMARY KEY.
    QStringList key;
    bool rowKey = false;
};

// Why the table in the file can't serve the program ("the table seen without the column at");
// empty when it can, or when the file could not be read (then *error is set).
QString unusable(const QSqlDatabase& db, const TableShape& shape, QSqlError* error);
// Makes the table in the file unless present (the file's "table <name>" entries) holds it; false,
// with *error set, when it could not be made.
bool makeIfMissing(QSqlDatabase& db, const QSet<QString>& present, const TableShape& shape,
                   QSqlError* error);

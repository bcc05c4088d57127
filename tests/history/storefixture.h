#pragma once

// A history store over a file of a temporary folder whose clock moves a minute at every run, and
// the texts the store tests compare.

#include "history/historystore.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringList>
#include <QTemporaryDir>

namespace storefixture {

inline const QDateTime kStart(QDate(2026, 12, 13), QTime(1, 15, 17), Qt::UTC);

// "17", "Error|429|HTTP 429 Too Many Requests", "|none|connection refused": result, status
// ("none" or empty for no response) and reason.
inline FetchOutcome outcome(const QString& text)
{
    const QStringList parts = text.split(u'|');
    FetchOutcome o;
    o.result = parts.value(0);
    const QString status = parts.value(1);
    if (!status.isEmpty() && status != u"none")
        o.httpStatus = status.toInt();
    o.reason = parts.value(2);
    return o;
}

// "17|200|×3", the stretches as the store gives them back, latest first.
inline QStringList describe(const QList<Stretch>& stretches)
{
    QStringList lines;
    for (const Stretch& s : stretches)
        lines << QStringLiteral("%1|%2|%3×%4")
                     .arg(s.outcome.result,
                          s.outcome.httpStatus ? QString::number(*s.outcome.httpStatus) : "",
                          s.outcome.reason)
                     .arg(s.runs);
    return lines;
}

struct Store {
    QTemporaryDir dir;
    QDateTime now = kStart;
    HistoryStore store{dir.filePath("history.sqlite"), [this] { return now; }};

    QString path() const { return dir.filePath("history.sqlite"); }
    bool run(const QString& address, const QString& name, const QString& outcomeText)
    {
        const bool written = store.record(address, name, outcome(outcomeText));
        now = now.addSecs(60);
        return written;
    }
};

// How many rows another connection sees in the file: what has been committed.
inline int committedRows(const QString& path)
{
    int rows = -1;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "reader");
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery q("SELECT COUNT(*) FROM outcomes", db);
            if (q.next())
                rows = q.value(0).toInt();
        }
    }
    QSqlDatabase::removeDatabase("reader");
    return rows;
}

} // namespace storefixture

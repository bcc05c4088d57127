#pragma once

// Another program's connection to a history file, as the sqlite3 shell or a second copy of the
// program would hold it: statements run on it, locks taken and let go.

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QTest>

class OtherProgram {
public:
    explicit OtherProgram(const QString& path)
        : m_name(QStringLiteral("other-program-%1").arg(++s_count))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=0"));
        db.open();
    }
    ~OtherProgram()
    {
        {
            QSqlDatabase db = QSqlDatabase::database(m_name, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(m_name);
    }
    OtherProgram(const OtherProgram&) = delete;
    OtherProgram& operator=(const OtherProgram&) = delete;

    // Runs the statements in order; false, with the failure printed, at the first that fails.
    bool run(const QStringList& statements)
    {
        QSqlQuery q(QSqlDatabase::database(m_name, false));
        for (const QString& s : statements) {
            if (!q.exec(s)) {
                qWarning().noquote() << "other program:" << s << "->" << q.lastError().text();
                return false;
            }
        }
        return true;
    }
    // The first column of every row of a query, as text.
    QStringList column(const QString& query)
    {
        QStringList values;
        QSqlQuery q(QSqlDatabase::database(m_name, false));
        if (!q.exec(query))
            return {QStringLiteral("<%1>").arg(q.lastError().text())};
        while (q.next())
            values << q.value(0).toString();
        return values;
    }
    // A write lock, as a transaction that has written and not yet committed holds it.
    bool holdWriteLock() { return run({"BEGIN IMMEDIATE"}); }
    // Every lock there is, readers kept out too: the file's sole user.
    bool holdExclusiveLock()
    {
        return run({"PRAGMA locking_mode=EXCLUSIVE", "BEGIN EXCLUSIVE", "COMMIT"});
    }
    bool release() { return run({"COMMIT"}); }

private:
    static inline int s_count = 0;
    QString m_name;
};

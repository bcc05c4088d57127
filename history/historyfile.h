#pragma once

#include "history/tableshape.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QSqlDatabase>
#include <QString>
#include <functional>
#include <memory>

class QSqlError;
class QSqlQuery;

// One of the file's tables and the statements that the program runs on it.
class HistoryTable {
public:
    virtual ~HistoryTable() = default;
    virtual const TableShape& shape() const = 0;
    // The file was opened, or its tables were changed: makes what the table needs and the file
    // lacks, and prepares the statements. present holds "table outcomes", "index
    // outcomes_address" and the like for everything the file has.
    virtual bool attach(QSqlDatabase& db, const QSet<QString>& present, QSqlError* error) = 0;
    // The file is let go: the statements go first.
    virtual void detach() = 0;
};

// The one connection to history.sqlite that the history's stores share, and what can go wrong
// with the file: another program holding it (busy), damage, a file that holds what is none of
// Tavrin's (foreign) and every other failure. A damaged or foreign file is set aside under a name
// of its own and a new one is started; every trouble costs one line in the log, the same trouble
// again nothing, and the troubles that keep runs from being written are kept for the windows to
// show. The file is opened when first needed; reading never creates it. Nothing here waits on a
// lock: the user-interface thread runs it.
class HistoryFile {
public:
    enum class Trouble { None, Busy, Damaged, Foreign, Failed };
    using Clock = std::function<QDateTime()>;

    // now gives the time that names a file set aside.
    HistoryFile(QString path, Clock now);
    ~HistoryFile();
    HistoryFile(const HistoryFile&) = delete;
    HistoryFile& operator=(const HistoryFile&) = delete;

    // The tables, in the order they are made.
    void addTable(HistoryTable& table);
    void removeTable(HistoryTable& table);
    const QString& path() const { return m_path; }
    QSqlDatabase& db() { return m_db; }
    bool isOpen() const { return m_db.isOpen(); }
    // A file switched off is never opened.
    void setEnabled(bool on);
    bool isEnabled() const { return m_enabled; }

    // Opens the file for writing, making what it lacks.
    Trouble open();
    // Opens the file for reading: false when there is none or it can't be read now.
    bool readable();
    void close();
    // Whether the file still holds what the program can use, as another program may have changed
    // it since it was opened; cheap while nothing changed. A change of tables attaches them anew.
    Trouble check(QSqlError* error);
    // The same after a change of this program's own, outside a write.
    void recheck();
    // Called as the file is let go, before anything else.
    void setOnClose(std::function<void()> closing) { m_onClose = std::move(closing); }

    // One transaction at a time; false with the error when it can't be had.
    bool begin(QSqlError* error);
    bool commit(QSqlError* error);
    void rollback();
    bool inTransaction() const { return m_inTransaction; }

    // What an error means for the file, kept in *error.
    static Trouble troubleOf(const QSqlError& e, QSqlError* error);
    // Closes the file, puts it aside under a name of its own and says so; false when it stays.
    bool moveAside(Trouble why, const QSqlError& error);
    // One line in the log for each trouble; the same trouble again adds nothing.
    void fail(const QString& what, const QSqlError& error);
    // The same for a trouble that keeps runs from being written, which the windows show too.
    void failWrite(const QString& what, const QSqlError& error);
    // Another program holds the file: runs wait for it.
    void tellBusy(const QSqlError& error);
    // A read that failed: a damaged file goes aside; the rest is told once. The query is let go
    // first.
    void readFailed(QSqlQuery& q);
    // A file removed while open is let go, so that the next run starts a new one.
    void noticeRemoval();

    // What the windows should say of the history: a file set aside in this session, and why runs
    // are not being written now; empty while all is well.
    QString notice() const;
    // Runs reached the file: whatever kept them out has gone.
    void written();
    void setOnNoticeChange(std::function<void()> changed) { m_onNoticeChange = std::move(changed); }

private:
    Trouble setUp(QSqlError* error);
    Trouble attachTables(const QSet<QString>& present, QSqlError* error);
    void setNotWritten(const QString& why);

    QString m_path;
    QString m_connection;
    Clock m_now;
    QSqlDatabase m_db;
    QList<HistoryTable*> m_tables;
    std::unique_ptr<QSqlQuery> m_schemaVersion;
    qint64 m_knownSchema = -1;
    bool m_enabled = true;
    bool m_inTransaction = false;
    QSet<QString> m_told;
    QString m_setAside;
    QString m_notWritten;
    std::function<void()> m_onClose;
    std::function<void()> m_onNoticeChange;
};

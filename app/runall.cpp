#include "app/runall.h"

#include "app/listplace.h"
#include "app/singleinstance.h"
#include "history/historystore.h"
#include "list/searchlistfile.h"
#include "list/searchlistmodel.h"
#include "platform/desktopservices.h"
#include "watch/watcher.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <csignal>

namespace runall {

namespace {

void tell(std::FILE* err, const QString& text)
{
    std::fprintf(err, "Tavrin: %s\n", qPrintable(text));
    std::fflush(err);
}

void print(std::FILE* out, const QByteArray& bytes)
{
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), out);
    std::fflush(out);
}

QString countText(double count)
{
    return QString::number(count, 'g', 15);
}

// "Radios: 17 (3 new)", "Lamps: Error, no count on the page (0 new)", "Dead: no result,
// connection refused (0 new)".
QString lineOf(const SavedSearch& row, const FetchOutcome& fetched, double fresh)
{
    QString line = row.name + QStringLiteral(": ") +
                   (row.result.isEmpty() ? QStringLiteral("no result") : row.result);
    if (!fetched.reason.isEmpty())
        line += QStringLiteral(", ") + fetched.reason;
    return line + QStringLiteral(" (%1 new)\n").arg(countText(fresh));
}

QJsonObject jsonOf(const SavedSearch& row, const FetchOutcome& fetched, double fresh,
                   const QDateTime& at)
{
    return {
        {QStringLiteral("name"), row.name},
        {QStringLiteral("address"), row.address},
        {QStringLiteral("result"), row.result},
        {QStringLiteral("reason"), fetched.reason},
        {QStringLiteral("http_status"),
         fetched.httpStatus ? QJsonValue(*fetched.httpStatus) : QJsonValue()},
        {QStringLiteral("new"), fresh},
        {QStringLiteral("last_run"), at.toString(Qt::ISODate)},
    };
}

// While it lives, a reader of the output that goes away (`| head`) doesn't end the program before
// the list is saved: the writes fail instead.
class OutputMayClose {
public:
    OutputMayClose()
    {
        struct sigaction ignore = {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        m_set = ::sigaction(SIGPIPE, &ignore, &m_before) == 0;
    }
    ~OutputMayClose()
    {
        if (m_set)
            ::sigaction(SIGPIPE, &m_before, nullptr);
    }
    OutputMayClose(const OutputMayClose&) = delete;
    OutputMayClose& operator=(const OutputMayClose&) = delete;

private:
    struct sigaction m_before = {};
    bool m_set = false;
};

} // namespace

int run(DesktopServices& services, HttpClient& client, Output output, std::FILE* out,
        std::FILE* err)
{
    using singleinstance::ListLock;
    const ListPlace place = ListPlace::decide(services);
    const QString list = QDir::toNativeSeparators(place.listFile);
    ListLock lock(place.listFile);
    switch (lock.tryLock(singleinstance::HolderKind::RunWithoutWindow)) {
    case ListLock::Claim::Taken:
        break;
    case ListLock::Claim::Held:
        tell(err, QStringLiteral("%1 is in use by %2; no search was run")
                      .arg(list, lock.holder().describe()));
        return ListHeld;
    case ListLock::Claim::Unavailable:
        // The lock only keeps two writers apart; a save still keeps aside a list that another
        // program changed meanwhile.
        tell(err, QStringLiteral("another Tavrin could open %1 too: %2").arg(list, lock.problem()));
        break;
    }
    const OutputMayClose outputMayClose;

    searchlistfile::FileState fileState;
    QList<SavedSearch> rows =
        searchlistfile::load(place.listFile, fileState).value_or(QList<SavedSearch>());
    if (fileState.setAsideFirst)
        tell(err, QStringLiteral("%1 can't be read; it is set aside and a new list is saved in "
                                 "its place")
                      .arg(list));
    else if (rows.isEmpty())
        tell(err, QStringLiteral("no searches in %1").arg(list));

    bool failed = false;
    QJsonArray array;
    {
        HistoryStore history(place.historyFile);
        SearchListModel model;
        model.appendRows(std::move(rows));
        Watcher watcher(services, client, history, model);
        watcher.runAll([&](const QPersistentModelIndex& row) {
            const std::optional<RowRun> run = watcher.runRow(row);
            if (!run)
                return;
            const QDateTime at = QDateTime::currentDateTimeUtc();
            const auto fresh = history.newSince(run->row.address);
            const double count = fresh ? fresh->count : 0;
            if (output == Output::Json)
                array.append(jsonOf(run->row, run->fetched, count, at));
            else
                print(out, lineOf(run->row, run->fetched, count).toUtf8());
            failed = failed || run->fetched.result.isEmpty() || run->fetched.result == u"Error";
        });
        rows = model.rows();
    }
    if (output == Output::Json)
        print(out, QJsonDocument(array).toJson(QJsonDocument::Indented));

    // The user's data folder of an installed program comes with the first save.
    QDir().mkpath(QFileInfo(place.listFile).path());
    const QString error = searchlistfile::save(place.listFile, rows, fileState);
    if (!error.isEmpty()) {
        tell(err, QStringLiteral("the search list could not be saved to %1: %2").arg(list, error));
        return ListNotSaved;
    }
    return failed ? SomeSearchFailed : EverySearchRan;
}

} // namespace runall

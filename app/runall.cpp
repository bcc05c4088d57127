#include "app/runall.h"

#include "app/endsignals.h"
#include "app/listplace.h"
#include "app/singleinstance.h"
#include "history/historystore.h"
#include "history/stopped.h"
#include "list/searchlistfile.h"
#include "list/searchlistmodel.h"
#include "platform/desktopservices.h"
#include "runs/counttext.h"
#include "watch/watcher.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <csignal>
#include <cstring>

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

// The text with each control character as \xNN: a name or a page's count text would otherwise
// reach the terminal as escape sequences, which act there.
QString forTerminal(const QString& text)
{
    QString shown;
    shown.reserve(text.size());
    for (const QChar c : text) {
        if (c.category() == QChar::Other_Control)
            shown += QStringLiteral("\\x%1").arg(uint(c.unicode()), 2, 16, QLatin1Char('0'));
        else
            shown += c;
    }
    return shown;
}

// "Radios: 17 (3 new)", "Lamps: Error, no count on the page (0 new)", "Dead: no result,
// connection refused (0 new)".
QString lineOf(const SavedSearch& row, const FetchOutcome& fetched, double fresh)
{
    QString line = forTerminal(row.name) + QStringLiteral(": ") +
                   (row.result.isEmpty() ? QStringLiteral("no result") : forTerminal(row.result));
    if (!fetched.reason.isEmpty())
        line += QStringLiteral(", ") + forTerminal(fetched.reason);
    return line + QStringLiteral(" (%1 new)\n").arg(countText(fresh));
}

QJsonObject jsonOf(const RowRun& run, double fresh, const QDateTime& at)
{
    return {
        {QStringLiteral("name"), run.row.name},
        {QStringLiteral("address"), run.row.address},
        {QStringLiteral("result"), run.row.result},
        {QStringLiteral("reason"), run.fetched.reason},
        {QStringLiteral("http_status"),
         run.fetched.httpStatus ? QJsonValue(*run.fetched.httpStatus) : QJsonValue()},
        {QStringLiteral("new"), fresh},
        {QStringLiteral("last_run"), at.toString(Qt::ISODate)},
        {QStringLiteral("alert"), run.alert},
        {QStringLiteral("stopped_working"), run.stopped.has_value()},
    };
}

// A paused search, which the run passes over and which keeps what it had: "Lamps: paused (0 new)",
// or its object with every field of a run's and "paused", no reason, status or run time.
QString pausedLineOf(const SavedSearch& row, double fresh)
{
    return forTerminal(row.name) + QStringLiteral(": paused (%1 new)\n").arg(countText(fresh));
}

QJsonObject pausedJsonOf(const SavedSearch& row, double fresh, bool stopped)
{
    return {
        {QStringLiteral("name"), row.name},
        {QStringLiteral("address"), row.address},
        {QStringLiteral("result"), row.result},
        {QStringLiteral("reason"), QString()},
        {QStringLiteral("http_status"), QJsonValue()},
        {QStringLiteral("new"), fresh},
        {QStringLiteral("last_run"), QJsonValue()},
        {QStringLiteral("alert"), false},
        {QStringLiteral("stopped_working"), stopped},
        {QStringLiteral("paused"), true},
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

// The run once the list is ours (or can't be locked); a signal from endSignals stops it.
int runHeld(DesktopServices& services, HttpClient& client, Output output, std::FILE* out,
            std::FILE* err, EndSignals& endSignals)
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
    // The names of the searches run that have stopped working, in the list's order.
    QStringList stopped;
    qsizetype ran = 0;
    qsizetype notRecorded = 0;
    QJsonArray array;
    {
        HistoryStore history(place.historyFile);
        SearchListModel model;
        model.appendRows(std::move(rows));
        Watcher watcher(services, client, history, model);
        // The fetch under way ends at once, as when the window closes; the rows run so far are
        // written all the same.
        QObject::connect(&endSignals, &EndSignals::received, &watcher, &Watcher::close);
        if (endSignals.signal() != 0)
            watcher.close();
        const auto newOf = [&](const QString& address) {
            const auto fresh = history.newSince(address);
            return fresh ? fresh->count : 0.0;
        };
        watcher.runAll(
            [&](const QPersistentModelIndex& row) {
                const std::optional<RowRun> run = watcher.runRow(row);
                if (!run)
                    return;
                ++ran;
                const QDateTime at = QDateTime::currentDateTimeUtc();
                const double count = newOf(run->row.address);
                if (output == Output::Json)
                    array.append(jsonOf(*run, count, at));
                else
                    print(out, lineOf(run->row, run->fetched, count).toUtf8());
                // A search told before to have stopped working fails every run until it is
                // mended; it fails the run no more.
                failed = failed || (history::failed(run->fetched) && !run->stoppedBefore);
                if (run->stopped)
                    stopped << forTerminal(run->row.name);
            },
            [&](const QPersistentModelIndex& row) {
                const SavedSearch& search = model.row(row.row());
                if (output == Output::Json)
                    array.append(pausedJsonOf(search, newOf(search.address),
                                              history.stopped(search.address).has_value()));
                else
                    print(out, pausedLineOf(search, newOf(search.address)).toUtf8());
            });
        rows = model.rows();
        if (const int signal = endSignals.signal())
            tell(err, QStringLiteral("stopped by SIG%1 after %2 of %3")
                          .arg(QLatin1String(sigabbrev_np(signal)), QString::number(ran),
                               counttext::counted(double(rows.size()), QStringLiteral("%1 search"),
                                                  QStringLiteral("%1 searches"))));
        // The store says how many when it closes.
        history.commit();
        notRecorded = history.waiting();
    }
    if (output == Output::Json)
        print(out, QJsonDocument(array).toJson(QJsonDocument::Indented));
    // The array is all that goes out with --json; the line is a message then.
    if (const QString line = history::stoppedLine(stopped); !line.isEmpty()) {
        if (output == Output::Json)
            tell(err, line);
        else
            print(out, (line + u'\n').toUtf8());
    }

    // The user's data folder of an installed program comes with the first save.
    QDir().mkpath(QFileInfo(place.listFile).path());
    const QString error = searchlistfile::save(place.listFile, rows, fileState);
    if (!error.isEmpty()) {
        tell(err, QStringLiteral("the search list could not be saved to %1: %2").arg(list, error));
        return ListNotSaved;
    }
    if (notRecorded > 0)
        return RunsNotRecorded;
    return failed ? SomeSearchFailed : EverySearchRan;
}

} // namespace

int run(DesktopServices& services, HttpClient& client, Output output, std::FILE* out,
        std::FILE* err)
{
    EndSignals endSignals;
    const int status = runHeld(services, client, output, out, err, endSignals);
    // Once the list is written and let go: whoever sent the signal sees it end the program.
    if (const int signal = endSignals.signal()) {
        EndSignals::raiseAgain(signal);
        return 128 + signal;
    }
    return status;
}

} // namespace runall

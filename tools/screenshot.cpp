// Renders the main window, with a few sample searches, and the History window of one of them,
// with some sample runs, into PNGs for the README.
#include "app/frmmain.h"
#include "app/historywindow.h"
#include "history/historystore.h"
#include "list/searchlistmodel.h"
#include "platform/qtdesktopservices.h"
#include "runs/fetchoutcome.h"
#include "runs/lazyhttpclient.h"

#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <QTreeView>

namespace {

// The real services, over a folder of sample searches and an interval of 15 minutes.
class SampleServices : public QtDesktopServices {
public:
    explicit SampleServices(QString directory) : m_directory(std::move(directory)) {}
    QString ReadSetting(const QString&, const QString&, const QString&, const QString&) override
    {
        return QStringLiteral("15");
    }
    AppIdentity Identity() override
    {
        AppIdentity id = tavrinIdentity();
        id.directory = m_directory;
        return id;
    }

private:
    QString m_directory;
};

const char kSamples[] = "Pocket watches\r\n12/12/26 9:41:07 PM\r\n38\r\nhttp://example/1\r\n"
                        "Fountain pen, gold nib\r\n12/12/26 9:41:09 PM\r\n0\r\nhttp://example/2\r\n"
                        "Vintage camera lens\r\n12/12/26 9:41:12 PM\r\n7\r\nhttp://example/3 \r\n"
                        "Stamps of Iceland\r\nNew\r\nNew\r\nhttp://example/4\r\n";

// The first search's runs of one evening, a quarter of an hour apart: its count as it grew, and
// one run that the site refused.
void recordSampleRuns(HistoryStore& store)
{
    const QDateTime start(QDate(2026, 12, 12), QTime(18, 0), Qt::UTC);
    const char* counts[] = {"31", "31", "31", "33", "33", "", "35", "36", "36", "38", "38", "38"};
    int run = 0;
    QDateTime at;
    store.setClock([&at] { return at; });
    for (const char* count : counts) {
        at = start.addSecs(15 * 60 * run++);
        const FetchOutcome outcome =
            *count ? FetchOutcome{QString::fromLatin1(count), 200, QString()}
                   : FetchOutcome{QStringLiteral("Error"), 503,
                                  QStringLiteral("HTTP 503 Service Unavailable")};
        store.record(QStringLiteral("http://example/1"), QStringLiteral("Pocket watches"), outcome);
    }
    store.commit();
    // The picture is taken just after the last run.
    store.setClock([end = at.addSecs(60)] { return end; });
}

// The History window of the first search, as its public face shows it.
bool saveHistoryWindow(const QString& folder, const QString& output)
{
    HistoryStore store(folder + QStringLiteral("/history.sqlite"));
    recordSampleRuns(store);
    HistoryWindow window(store, QStringLiteral("http://example/1"),
                         QStringLiteral("Pocket watches"));
    window.show();
    QApplication::processEvents();
    return window.grab().save(output);
}

} // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The sample runs' times read the same wherever the picture is made.
    qputenv("TZ", "UTC");
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    if (argc != 2 && argc != 3) {
        qWarning("usage: tavrin-screenshot MAIN.png [HISTORY.png]");
        return 2;
    }
    QTemporaryDir dir;
    QFile list(dir.filePath(QStringLiteral("search.txt")));
    if (!list.open(QIODevice::WriteOnly) || list.write(kSamples) < 0)
        return 1;
    list.close();
    SampleServices services(dir.path());
    LazyHttpClient client;
    frmMain window(services, client);
    // The third search asks for an alert and has found items.
    SavedSearch alert = window.model()->row(2);
    alert.icon = RowIcon::Alert;
    window.model()->replaceRow(2, alert);
    window.list()->setCurrentIndex(window.model()->index(1, 0));
    window.show();
    app.processEvents();
    if (!window.grab().save(QString::fromLocal8Bit(argv[1])))
        return 1;
    QTemporaryDir historyDir;
    if (argc == 3 && !saveHistoryWindow(historyDir.path(), QString::fromLocal8Bit(argv[2])))
        return 1;
    return 0;
}

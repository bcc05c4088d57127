// Renders the main window, with a few sample searches, into a PNG for the README.
#include "app/frmmain.h"
#include "list/searchlistmodel.h"
#include "platform/qtdesktopservices.h"
#include "runs/lazyhttpclient.h"

#include <QApplication>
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

} // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc != 2) {
        qWarning("usage: tavrin-screenshot OUTPUT.png");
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
    return window.grab().save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
}

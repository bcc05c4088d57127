#include "tests/e2e/virtualdisplay.h"

#include <QDeadlineTimer>
#include <QTest>
#include <QThread>
#include <csignal>
#include <sys/prctl.h>

namespace {

constexpr int kPollMs = 100;
// Each xdotool call is short; a hung one must not hold the test for long.
constexpr int kToolTimeoutMs = 10000;

QStringList firstWindows(const std::optional<QString>& output)
{
    return output ? output->split(u'\n', Qt::SkipEmptyParts) : QStringList();
}

} // namespace

void dieWithTest(QProcess& process)
{
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
}

VirtualDisplay::~VirtualDisplay()
{
    stop();
}

QString VirtualDisplay::start()
{
    // -displayfd: the server takes the first free number itself and writes it to our pipe once it
    // accepts clients, so neither a guessed number nor a sleep is needed. -noreset: by default the
    // server resets when its last client leaves, and a client that comes during the reset (the
    // program, just after the readiness check below) is turned away.
    m_server.setProgram(QStringLiteral("Xvfb"));
    m_server.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"),
                           QStringLiteral("-screen"), QStringLiteral("0"),
                           QStringLiteral("1024x768x24"), QStringLiteral("-nolisten"),
                           QStringLiteral("tcp"), QStringLiteral("-noreset")});
    m_server.setProcessChannelMode(QProcess::SeparateChannels);
    dieWithTest(m_server);
    m_server.start();
    if (!m_server.waitForStarted(10000))
        return QStringLiteral("Xvfb could not be started (%1)").arg(m_server.errorString());

    QByteArray output;
    const QDeadlineTimer deadline(20000);
    while (!output.contains('\n')) {
        if (m_server.state() != QProcess::Running || deadline.hasExpired()) {
            const QString why = QString::fromLocal8Bit(m_server.readAllStandardError()).trimmed();
            stop();
            return QStringLiteral("Xvfb gave no display: %1").arg(why);
        }
        m_server.waitForReadyRead(kPollMs);
        output += m_server.readAllStandardOutput();
    }
    bool ok = false;
    const int number = output.left(output.indexOf('\n')).trimmed().toInt(&ok);
    if (!ok) {
        stop();
        return QStringLiteral("Xvfb wrote no display number: %1").arg(QString::fromLatin1(output));
    }
    m_name = QStringLiteral(":%1").arg(number);
    // Under load the first clients have been seen turned away all the same: wait until one is
    // served before handing the display out.
    const QDeadlineTimer ready(20000);
    while (!xdotool({QStringLiteral("getdisplaygeometry")})) {
        if (m_server.state() != QProcess::Running || ready.hasExpired()) {
            const QString why = QString::fromLocal8Bit(m_server.readAllStandardError()).trimmed();
            stop();
            return QStringLiteral("Xvfb on %1 took no clients: %2").arg(m_name, why);
        }
        QThread::msleep(kPollMs);
    }
    return QString();
}

void VirtualDisplay::stop()
{
    if (m_server.state() == QProcess::NotRunning)
        return;
    m_server.terminate();
    if (!m_server.waitForFinished(5000)) {
        m_server.kill();
        m_server.waitForFinished(5000);
    }
}

std::optional<QString> VirtualDisplay::xdotool(const QStringList& args) const
{
    QProcess tool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), m_name);
    tool.setProcessEnvironment(env);
    tool.start(QStringLiteral("xdotool"), args);
    if (!tool.waitForFinished(kToolTimeoutMs)) {
        tool.kill();
        tool.waitForFinished(1000);
        return std::nullopt;
    }
    if (tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0)
        return std::nullopt;
    return QString::fromLocal8Bit(tool.readAllStandardOutput()).trimmed();
}

qulonglong VirtualDisplay::waitForWindow(const QString& pattern, int timeoutMs) const
{
    const QDeadlineTimer deadline(timeoutMs);
    do {
        const QStringList found =
            firstWindows(xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                  QStringLiteral("--name"), pattern}));
        if (!found.isEmpty())
            return found.first().toULongLong();
        // The test's own D-Bus objects answer the program meanwhile.
        QTest::qWait(kPollMs);
    } while (!deadline.hasExpired());
    return 0;
}

bool VirtualDisplay::waitForNoWindow(const QString& pattern, int timeoutMs) const
{
    const QDeadlineTimer deadline(timeoutMs);
    do {
        // xdotool fails a search that finds nothing.
        if (firstWindows(xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                  QStringLiteral("--name"), pattern}))
                .isEmpty())
            return true;
        // The test's own D-Bus objects answer the program meanwhile.
        QTest::qWait(kPollMs);
    } while (!deadline.hasExpired());
    return false;
}

bool VirtualDisplay::waitForFocus(qulonglong window, int timeoutMs) const
{
    const QDeadlineTimer deadline(timeoutMs);
    do {
        if (xdotool({QStringLiteral("getwindowfocus")}) == QString::number(window))
            return true;
        // The test's own D-Bus objects answer the program meanwhile.
        QTest::qWait(kPollMs);
    } while (!deadline.hasExpired());
    return false;
}

bool VirtualDisplay::click(qulonglong window, QPoint at) const
{
    // --sync waits for the pointer to move, so it starts from a corner away from every button.
    return xdotool({QStringLiteral("mousemove"), QStringLiteral("1023"), QStringLiteral("767"),
                    QStringLiteral("mousemove"), QStringLiteral("--window"),
                    QString::number(window), QStringLiteral("--sync"), QString::number(at.x()),
                    QString::number(at.y()), QStringLiteral("click"), QStringLiteral("1")})
        .has_value();
}

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// Alerts sound every minute in a program left watching, and each may come while the sound
// service is still busy with the one before. They are played here in a process of their own on a
// real sound output: ALSA's null device, which every machine has, with or without a sound card.
class TestSoundAlerts : public QObject {
    Q_OBJECT

private slots:
    void manyAlertsInARowLeaveTheProgramAlive();
};

void TestSoundAlerts::manyAlertsInARowLeaveTheProgramAlive()
{
    QTemporaryDir home;
    QVERIFY(home.isValid());
    {
        QFile config(home.filePath(QStringLiteral(".asoundrc")));
        QVERIFY(config.open(QIODevice::WriteOnly));
        config.write("pcm.!default { type null }\n");
    }

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "ALSA_CONFIG_PATH"})
        env.remove(QString::fromLatin1(name));
    // ALSA itself, not a sound server that may be running on the machine.
    env.insert(QStringLiteral("CANBERRA_DRIVER"), QStringLiteral("alsa"));

    // The sound service's threads race with the program, so a fault there shows in some runs
    // only: a few fresh processes make it nearly certain to show.
    for (int run = 1; run <= 8; ++run) {
        QProcess alerts;
        alerts.setProcessEnvironment(env);
        alerts.setWorkingDirectory(home.path());
        alerts.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        alerts.start(QStringLiteral(SOUND_ALERTS),
                     {"50", "file", QStringLiteral(SHIPPED_SOUND), "50", "theme", "bell"});
        QVERIFY2(alerts.waitForStarted(), qPrintable(alerts.errorString()));
        QVERIFY(alerts.waitForFinished(-1));
        const QByteArray said = alerts.readAllStandardOutput();
        QVERIFY2(alerts.exitStatus() == QProcess::NormalExit && alerts.exitCode() == 0,
                 qPrintable(QStringLiteral("run %1 died after: %2").arg(run).arg(said)));
        // Every sound played, so the output really was there and the test means something.
        QCOMPARE(said, QByteArray("file " SHIPPED_SOUND ": 50 of 50 played\n"
                                  "theme bell: 50 of 50 played\n"));
    }
}

QTEST_MAIN(TestSoundAlerts)
#include "tst_soundalerts.moc"

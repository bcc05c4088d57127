/*
 * Tests the platform helpers: half-to-even rounding, date-time text for a locale, twips to pixels,
 * WAV length and playback that gives up, the settings store, the message box and text prompt, and
 * decoding outside bytes as UTF-8 or Windows-1252. Each data-driven slot has a *_data twin that
 * fills named rows, which the test reads back with QFETCH, one run per row. The dialog tests start
 * a zero-delay timer before the blocking call, so the lambda runs inside the dialog's modal loop,
 * checks the active modal widget and closes it. wav and writeFile build the sound files the WAV
 * tests read from temporary directories.
 */
#include "platform/codepage.h"
#include "platform/qtdesktopservices.h"
#include "platform/rounding.h"
#include "platform/soundplayer.h"
#include "platform/timetext.h"
#include "platform/twips.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QtEndian>

namespace {

// A PCM WAV file of the given length in milliseconds, 8 kHz, 16-bit mono, silent.
QByteArray wav(int ms)
{
    // 8000 samples a second at 2 bytes each (16-bit mono) give 16000 bytes a second; block align
    // and bits per sample below follow from the same format.
    const quint32 rate = 8000, bytesPerSecond = rate * 2;
    // Multiplying before dividing keeps part-second lengths exact: 600 ms gives 16000 * 600 / 1000
    // = 9600 bytes. The product must fit in 32 bits, which holds for lengths up to about 268
    // seconds.
    const quint32 data = bytesPerSecond * quint32(ms) / 1000;
    QByteArray b;
    // RIFF stores every number little-endian, so each value is converted before its raw bytes are
    // appended.
    auto u32 = [&b](quint32 v) {
        v = qToLittleEndian(v);
        b.append(reinterpret_cast<const char*>(&v), 4);
    };
    auto u16 = [&b](quint16 v) {
        v = qToLittleEndian(v);
        b.append(reinterpret_cast<const char*>(&v), 2);
    };
    b += "RIFF";
    // The RIFF size counts everything after this field: "WAVE" (4), the fmt chunk (8 + 16) and the
    // data header (8), which is 36, plus the samples.
    u32(36 + data);
    b += "WAVEfmt ";
    u32(16);
    // Format tag 1 is uncompressed PCM; the next value is one channel.
    u16(1);
    u16(1);
    u32(rate);
    u32(bytesPerSecond);
    u16(2);
    u16(16);
    // After this header the file is exactly 44 bytes plus the samples, which the "cut short" row
    // relies on.
    b += "data";
    u32(data);
    // Zero samples are silence in 16-bit PCM.
    b += QByteArray(int(data), '\0');
    return b;
}

// Returns the file's full path, so a row can hand it straight to the code under test.
QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    QFile f(dir.filePath(name));
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return f.fileName();
}

} // namespace

class TestPlatform : public QObject {
    Q_OBJECT

private slots:
    void roundsHalfToEven_data();
    void roundsHalfToEven();
    void dateTimeText_data();
    void dateTimeText();
    void twipsBecomePixels();
    void wavLength_data();
    void wavLength();
    void soundsThatCannotPlayReturn();
    void settingsRoundTrip();
    void messageBoxHasTitleOkAndNoIcon();
    void askTextGivesTheAnswerOrEmptyOnCancel_data();
    void askTextGivesTheAnswerOrEmptyOnCancel();
    void outsideBytesDecode_data();
    void outsideBytesDecode();
};

void TestPlatform::roundsHalfToEven_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("expected");
    QTest::newRow("2.5 down") << 2.5 << 2.0;
    QTest::newRow("3.5 up") << 3.5 << 4.0;
    // A negative tie also goes to its even neighbour, -2, not away from zero.
    QTest::newRow("-2.5") << -2.5 << -2.0;
    QTest::newRow("0.5") << 0.5 << 0.0;
    QTest::newRow("1.5") << 1.5 << 2.0;
    // Just below a tie rounds to the nearest as usual.
    QTest::newRow("2.4999") << 2.4999 << 2.0;
}

void TestPlatform::roundsHalfToEven()
{
    QFETCH(double, value);
    QFETCH(double, expected);
    QCOMPARE(roundHalfEven(value), expected);
}

// en_US expects month/day/two-digit year and a 12-hour clock, de_DE dots and a 24-hour clock;
// exactly midnight leaves out the time, while one second past shows it in full.
void TestPlatform::dateTimeText_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QDateTime>("when");
    QTest::addColumn<QString>("expected");
    const QDate day(2026, 12, 12);
    QTest::newRow("en_US afternoon")
        << "en_US" << QDateTime(day, QTime(15, 4, 5)) << "12/12/26 3:04:05 PM";
    QTest::newRow("de_DE evening")
        << "de_DE" << QDateTime(day, QTime(21, 0, 7)) << "12.12.26 21:00:07";
    QTest::newRow("midnight is the date alone")
        << "en_US" << QDateTime(day, QTime(0, 0, 0)) << "12/12/26";
    QTest::newRow("a second past midnight")
        << "de_DE" << QDateTime(day, QTime(0, 0, 1)) << "12.12.26 00:00:01";
}

void TestPlatform::dateTimeText()
{
    QFETCH(QString, locale);
    QFETCH(QDateTime, when);
    QFETCH(QString, expected);
    QCOMPARE(localDateTimeText(when, QLocale(locale)), expected);
}

void TestPlatform::twipsBecomePixels()
{
    // Every argument is divided by 15 twips a pixel: 240 / 15 = 16, 7935 / 15 = 529, 5535 / 15 =
    // 369, and 8325 / 15 = 555 below.
    QCOMPARE(twipsRect(240, 480, 7935, 5535), QRect(16, 32, 529, 369));
    QCOMPARE(twipsToPixels(8325), 555);
}

void TestPlatform::wavLength_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("ms"); // -1: not a playable WAV file
    QTest::newRow("600 ms") << wav(600) << 600;
    QTest::newRow("empty sound") << wav(0) << 0;
    // The header still claims 16000 bytes, but only 8000 follow it; at 16000 bytes a second that
    // is 500 ms, so the length comes from the bytes present.
    QTest::newRow("cut short: what is there") << wav(1000).left(44 + 8000) << 500;
    QTest::newRow("not RIFF") << QByteArray("OggS and more bytes than a header") << -1;
    // The first 36 bytes hold the RIFF header and the fmt chunk and stop before the "data" chunk.
    QTest::newRow("no data chunk") << wav(100).left(36) << -1;
    QTest::newRow("empty file") << QByteArray() << -1;
}

void TestPlatform::wavLength()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, ms);
    QTemporaryDir dir;
    const auto length = soundplayer::wavDuration(writeFile(dir, "s.wav", bytes));
    // A duration must come back exactly for the rows with a length, and none for the -1 rows.
    QCOMPARE(length.has_value(), ms >= 0);
    if (length)
        QCOMPARE(int(length->count()), ms);
}

void TestPlatform::soundsThatCannotPlayReturn()
{
    QTemporaryDir dir;
    QVERIFY(!soundplayer::playFile(dir.filePath("missing.wav")));
    // A RIFF tag without a valid fmt chunk fails to play, just as a missing file does.
    QVERIFY(!soundplayer::playFile(writeFile(dir, "broken.wav", "RIFF....WAVEjunk")));
    // With or without a sound device, a short sound comes back (the test's time limit is the
    // judge); the fallbacks behind it come back too.
    soundplayer::playFile(writeFile(dir, "short.wav", wav(200)));
    QtDesktopServices services;
    // The relative name below resolves against this empty directory, so the sound is never found.
    QVERIFY(QDir::setCurrent(dir.path()));
    services.PlaySound(QStringLiteral("NOSUCH.WAV"));
}

void TestPlatform::settingsRoundTrip()
{
    // Test mode moves standard locations away from the user's own, so the values written below do
    // not touch real settings.
    QStandardPaths::setTestModeEnabled(true);
    QtDesktopServices services;
    services.WriteSetting("Tavrin", "Misc", "Timer", "15");
    QCOMPARE(services.ReadSetting("Tavrin", "Misc", "Timer", "0"), QStringLiteral("15"));
    // A key never written reads back as the default passed in.
    QCOMPARE(services.ReadSetting("Tavrin", "Misc", "Absent", "0"), QStringLiteral("0"));
    // Clears the store under organization and application "Tavrin", so later runs start empty.
    QSettings("Tavrin", "Tavrin").clear();
}

void TestPlatform::messageBoxHasTitleOkAndNoIcon()
{
    QtDesktopServices services;
    bool seen = false;
    // The timer fires only once an event loop runs, which is the modal loop inside ShowMessage. A
    // failing check returns from the lambda alone, and clicking the button ends the dialog so the
    // call below returns.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        QVERIFY(box);
        seen = true;
        QCOMPARE(box->windowTitle(), QStringLiteral("Tavrin"));
        QCOMPARE(box->text(), QStringLiteral("Please enter a title."));
        QCOMPARE(box->icon(), QMessageBox::NoIcon);
        QCOMPARE(box->buttons().size(), 1);
        QCOMPARE(box->standardButton(box->buttons().first()), QMessageBox::Ok);
        box->buttons().first()->click();
    });
    services.ShowMessage(nullptr, QStringLiteral("Please enter a title."));
    // Stays false if no message box was ever active while the timer ran.
    QVERIFY(seen);
}

void TestPlatform::askTextGivesTheAnswerOrEmptyOnCancel_data()
{
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("answer");
    // Accepting returns the edited text "15", not the initial "10"; cancelling returns an empty
    // string.
    QTest::newRow("OK") << true << "15";
    QTest::newRow("Cancel") << false << "";
}

void TestPlatform::askTextGivesTheAnswerOrEmptyOnCancel()
{
    QFETCH(bool, ok);
    QFETCH(QString, answer);
    QtDesktopServices services;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Enter Auto-Run Timer"));
        QCOMPARE(dialog->labelText(), QStringLiteral("Minutes:"));
        // The default passed to AskText is already filled in.
        QCOMPARE(dialog->textValue(), QStringLiteral("10"));
        dialog->setTextValue("15");
        ok ? dialog->accept() : dialog->reject();
    });
    QCOMPARE(services.AskText(nullptr, "Minutes:", "Enter Auto-Run Timer", "10"), answer);
}

void TestPlatform::outsideBytesDecode_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("ASCII") << QByteArray("1,234") << "1,234";
    QTest::newRow("valid UTF-8") << QByteArray("Caf\xc3\xa9") << u"Caf\u00e9"_qs;
    // The literal is split so that "234" is not read as part of the \xa0 hex escape, which would
    // otherwise take every hex digit after it.
    QTest::newRow("a stray byte: Windows-1252") << QByteArray("1\xa0"
                                                              "234")
                                                << u"1\u00a0"
                                                   "234"_qs;
    // In Windows-1252, 0x80, 0x8C and 0x9F are the euro sign, Œ and Ÿ, not C1 control codes.
    QTest::newRow("Windows-1252 high range")
        << QByteArray("\x80\x8c\x9f") << u"\u20ac\u0152\u0178"_qs;
    // These five bytes have no Windows-1252 character, and each decodes to the code point of the
    // same value.
    QTest::newRow("undefined bytes stand for themselves")
        << QByteArray("\x81\x8d\x8f\x90\x9d") << u"\u0081\u008d\u008f\u0090\u009d"_qs;
    // A lead byte with no continuation makes the whole text invalid UTF-8, so it falls back to
    // Windows-1252, where 0xC3 is U+00C3.
    QTest::newRow("UTF-8 cut short at the end") << QByteArray("ab\xc3") << u"ab\u00c3"_qs;
}

void TestPlatform::outsideBytesDecode()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    const QString decoded = codepage::decodeUtf8OrWindows1252(bytes);
    QCOMPARE(decoded, text);
    // Neither path may turn an unreadable byte into U+FFFD.
    QVERIFY(!decoded.contains(QChar::ReplacementCharacter));
    // The two UTF-8 checks agree.
    QCOMPARE(codepage::decodeUtf8(bytes).has_value(), codepage::isUtf8(bytes));
    // Only the fallback path is checked for a round trip; valid UTF-8 has multibyte characters
    // that do not map back one byte each.
    if (!codepage::isUtf8(bytes)) {
        // Every byte comes back as itself.
        QByteArray back;
        for (const QChar c : decoded)
            back.append(char(codepage::toWindows1252(c.unicode())));
        QCOMPARE(back, bytes);
    }
}

QTEST_MAIN(TestPlatform)
#include "tst_platform.moc"

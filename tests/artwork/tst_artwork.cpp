#include "artwork/artwork.h"
#include "platform/soundplayer.h"

#include <QFile>
#include <QImage>
#include <QSet>
#include <QStandardPaths>
#include <QTest>
#include <QtEndian>

using namespace std::chrono_literals;

class TestArtwork : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void pictures_data();
    void pictures();
    void iconsHoldEverySize();
    void alertSoundIsShortPcm();
};

void TestArtwork::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
}

void TestArtwork::pictures_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("size");
    QTest::newRow("binoculars 32") << ":/artwork/icons/binoculars-32.png" << 32;
    QTest::newRow("binoculars 16") << ":/artwork/icons/binoculars-16.png" << 16;
    QTest::newRow("plain") << ":/artwork/rows/plain.png" << 32;
    QTest::newRow("matches") << ":/artwork/rows/matches.png" << 32;
    QTest::newRow("alert") << ":/artwork/rows/alert.png" << 32;
}

// Each picture is a mask over at most 16 solid colours: every pixel is either fully
// transparent or fully opaque, and there are some of both.
void TestArtwork::pictures()
{
    QFETCH(QString, path);
    QFETCH(int, size);
    const QImage image(path);
    QVERIFY2(!image.isNull(), qPrintable(path));
    QCOMPARE(image.size(), QSize(size, size));
    QVERIFY(image.hasAlphaChannel());

    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    QSet<QRgb> colours;
    int clear = 0;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const QRgb pixel = argb.pixel(x, y);
            if (qAlpha(pixel) == 0) {
                ++clear;
                continue;
            }
            QCOMPARE(qAlpha(pixel), 255);
            colours.insert(pixel);
        }
    }
    QVERIFY(clear > 0);
    QVERIFY(!colours.isEmpty());
    QVERIFY2(colours.size() <= 16, qPrintable(QString::number(colours.size())));
}

void TestArtwork::iconsHoldEverySize()
{
    const QList<QSize> sizes = artwork::windowIcon().availableSizes();
    QVERIFY(sizes.contains(QSize(16, 16)));
    QVERIFY(sizes.contains(QSize(32, 32)));

    const QList<QIcon> rows = artwork::rowImages();
    QCOMPARE(rows.size(), 3);
    QList<QImage> images;
    for (const QIcon& icon : rows) {
        // The list shows them reduced to 16 x 16.
        QVERIFY(!icon.pixmap(16, 16).isNull());
        images.append(icon.pixmap(32, 32).toImage());
    }
    QVERIFY(images[0] != images[1]);
    QVERIFY(images[1] != images[2]);
    QVERIFY(images[0] != images[2]);
}

void TestArtwork::alertSoundIsShortPcm()
{
    const QString path = QStringLiteral(TAVRIN_SOUND_WAV);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray wav = file.readAll();
    QVERIFY(wav.size() > 44);
    QCOMPARE(wav.left(4), QByteArray("RIFF"));
    QCOMPARE(wav.mid(8, 8), QByteArray("WAVEfmt "));
    const auto* fmt = reinterpret_cast<const uchar*>(wav.constData() + 20);
    QCOMPARE(qFromLittleEndian<quint16>(fmt), quint16(1));     // PCM
    QCOMPARE(qFromLittleEndian<quint16>(fmt + 2), quint16(1)); // mono
    QCOMPARE(qFromLittleEndian<quint32>(fmt + 4), quint32(22050));
    QCOMPARE(qFromLittleEndian<quint16>(fmt + 14), quint16(16));

    const auto length = soundplayer::wavDuration(path);
    QVERIFY(length.has_value());
    QVERIFY(*length > 0ms);
    QVERIFY(*length < 2s);

    // Starting and ending near silence keeps the speaker from clicking.
    const int dataStart = wav.indexOf("data") + 8;
    QVERIFY(dataStart >= 8);
    const auto sample = [&](qsizetype at) {
        return qAbs(qFromLittleEndian<qint16>(wav.constData() + at));
    };
    QVERIFY(sample(dataStart) < 1000);
    QVERIFY(sample(wav.size() - 2) < 1000);
}

QTEST_MAIN(TestArtwork)
#include "tst_artwork.moc"

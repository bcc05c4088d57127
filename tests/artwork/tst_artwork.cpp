#include "artwork/artwork.h"
#include "platform/soundplayer.h"

#include <QFile>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QSet>
#include <QStandardPaths>
#include <QSvgRenderer>
#include <QTest>
#include <QtEndian>
#include <algorithm>

using namespace std::chrono_literals;

namespace {

const QString kDesktopIcons = QStringLiteral(TAVRIN_DESKTOP_ICONS);
const int kDesktopSizes[] = {16, 32, 48, 64, 128, 256};
const QString kTrayIcons = QStringLiteral(TAVRIN_TRAY_ICONS);

QImage argb(const QImage& image)
{
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// The largest difference of any channel of any pixel between two pictures of one size.
int largestDifference(const QImage& a, const QImage& b)
{
    const QImage x = argb(a), y = argb(b);
    int most = 0;
    for (int row = 0; row < x.height(); ++row) {
        for (int col = 0; col < x.width(); ++col) {
            const QRgb p = x.pixel(col, row), q = y.pixel(col, row);
            most = std::max({most, qAbs(qRed(p) - qRed(q)), qAbs(qGreen(p) - qGreen(q)),
                             qAbs(qBlue(p) - qBlue(q)), qAbs(qAlpha(p) - qAlpha(q))});
        }
    }
    return most;
}

// The picture laid on a panel of one colour.
QImage onPanel(const QImage& picture, const QColor& panel)
{
    QImage out(picture.size(), QImage::Format_RGB32);
    out.fill(panel);
    QPainter p(&out);
    p.drawImage(0, 0, picture);
    return out;
}

} // namespace

class TestArtwork : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void pictures_data();
    void pictures();
    void rowPicturesAtOneScaleAreTheListsReduction_data();
    void rowPicturesAtOneScaleAreTheListsReduction();
    void iconsPickTheirScale_data();
    void iconsPickTheirScale();
    void desktopIconIsTheScalableOne_data();
    void desktopIconIsTheScalableOne();
    void desktopIconReadsOnAnyPanel_data();
    void desktopIconReadsOnAnyPanel();
    void trayDotIsInTheCorner_data();
    void trayDotIsInTheCorner();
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
    for (int size : {16, 32, 64})
        QTest::addRow("binoculars %d", size)
            << QStringLiteral(":/artwork/window/binoculars-%1.png").arg(size) << size;
    for (const char* row : {"plain", "matches", "alert"})
        QTest::newRow(row) << QStringLiteral(":/artwork/rows/%1-32.png").arg(row) << 32;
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

void TestArtwork::rowPicturesAtOneScaleAreTheListsReduction_data()
{
    QTest::addColumn<QString>("row");
    for (const char* row : {"plain", "matches", "alert"})
        QTest::newRow(row) << row;
}

// At a scale of 1 the list shows the 32-pixel row picture reduced to 16, as it always has: the
// 16-pixel file is that reduction, up to rounding.
void TestArtwork::rowPicturesAtOneScaleAreTheListsReduction()
{
    QFETCH(QString, row);
    const QImage large(QStringLiteral(":/artwork/rows/%1-32.png").arg(row));
    const QImage small(QStringLiteral(":/artwork/rows/%1-16.png").arg(row));
    QCOMPARE(small.size(), QSize(16, 16));
    const QImage reduced = large.scaled(16, 16, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QVERIFY2(largestDifference(small, reduced) <= 2,
             qPrintable(QString::number(largestDifference(small, reduced))));
}

void TestArtwork::iconsPickTheirScale_data()
{
    QTest::addColumn<QIcon>("icon");
    QTest::addColumn<int>("size");
    QTest::addColumn<qreal>("scale");
    QTest::addColumn<QString>("file");

    const QList<QIcon> rows = artwork::rowImages();
    QCOMPARE(rows.size(), 3);
    const char* names[] = {"plain", "matches", "alert"};
    for (int i = 0; i < 3; ++i) {
        for (qreal scale : {1.0, 2.0}) {
            QTest::addRow("%s at %g", names[i], scale)
                << rows[i] << 16 << scale
                << QStringLiteral(":/artwork/rows/%1-%2.png").arg(names[i]).arg(16 * scale);
        }
    }
    for (int size : {16, 32}) {
        for (qreal scale : {1.0, 2.0}) {
            QTest::addRow("window icon %d at %g", size, scale)
                << artwork::windowIcon() << size << scale
                << QStringLiteral(":/artwork/window/binoculars-%1.png").arg(size * scale);
        }
    }
}

// Each size is a picture of its own: a scale of 2 draws the larger one, not the smaller one
// blown up.
void TestArtwork::iconsPickTheirScale()
{
    QFETCH(QIcon, icon);
    QFETCH(int, size);
    QFETCH(qreal, scale);
    QFETCH(QString, file);
    const QPixmap pixmap = icon.pixmap(QSize(size, size), scale);
    QCOMPARE(pixmap.devicePixelRatio(), scale);
    QCOMPARE(pixmap.size(), QSize(size, size) * scale);
    QImage expected = argb(QImage(file));
    expected.setDevicePixelRatio(scale);
    QCOMPARE(argb(pixmap.toImage()), expected);
}

void TestArtwork::desktopIconIsTheScalableOne_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<int>("size");
    for (int size : kDesktopSizes)
        QTest::addRow("desktop %d", size) << kDesktopIcons + QStringLiteral("/binoculars") << size;
    // The tray's, plain and with the dot for new items, at the sizes that trays ask for.
    for (const char* variant : {"tray", "tray-new"}) {
        for (int size : {16, 22, 24, 32, 48})
            QTest::addRow("%s %d", variant, size)
                << kTrayIcons + QStringLiteral("/%1").arg(QLatin1String(variant)) << size;
    }
}

// The desktop's PNG at each size is the scalable icon drawn at that size: the two renderers
// differ only in how they smooth the edges.
void TestArtwork::desktopIconIsTheScalableOne()
{
    QFETCH(QString, base);
    QFETCH(int, size);
    QSvgRenderer svg(base + QStringLiteral(".svg"));
    QVERIFY(svg.isValid());
    QCOMPARE(svg.viewBoxF(), QRectF(0, 0, 32, 32));
    QImage drawn(size, size, QImage::Format_ARGB32_Premultiplied);
    drawn.fill(Qt::transparent);
    QPainter painter(&drawn);
    svg.render(&painter);
    painter.end();

    const QImage png = argb(QImage(base + QStringLiteral("-%1.png").arg(size)));
    QCOMPARE(png.size(), drawn.size());
    // Edges may differ a little, a pixel here and there more; shapes may not.
    qint64 total = 0;
    int far = 0;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const QRgb p = png.pixel(x, y), q = drawn.pixel(x, y);
            const int d = std::max({qAbs(qRed(p) - qRed(q)), qAbs(qGreen(p) - qGreen(q)),
                                    qAbs(qBlue(p) - qBlue(q)), qAbs(qAlpha(p) - qAlpha(q))});
            total += d;
            if (d > 128)
                ++far;
        }
    }
    const double mean = double(total) / (size * size);
    QVERIFY2(mean < 6, qPrintable(QString::number(mean)));
    QVERIFY2(far <= size / 8, qPrintable(QString::number(far)));
}

void TestArtwork::desktopIconReadsOnAnyPanel_data()
{
    QTest::addColumn<int>("size");
    for (int size : kDesktopSizes)
        QTest::addRow("%d", size) << size;
}

// Black binoculars in a light outline: on a dark panel the outline stands out around them, on a
// light one the binoculars do.
void TestArtwork::desktopIconReadsOnAnyPanel()
{
    QFETCH(int, size);
    const QImage icon(kDesktopIcons + QStringLiteral("/binoculars-%1.png").arg(size));
    const auto share = [&](const QColor& panel, auto test) {
        const QImage shown = onPanel(icon, panel);
        int count = 0;
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x)
                count += test(qGray(shown.pixel(x, y)));
        }
        return double(count) / (size * size);
    };
    // Without the outline only the highlights would be light: under 3 % of the picture.
    const double lightOnDark = share(QColor(0x20, 0x20, 0x24), [](int grey) { return grey > 128; });
    const double darkOnLight = share(QColor(0xF0, 0xF0, 0xF0), [](int grey) { return grey < 40; });
    QVERIFY2(lightOnDark > 0.15, qPrintable(QString::number(lightOnDark)));
    QVERIFY2(darkOnLight > 0.25, qPrintable(QString::number(darkOnLight)));
}

void TestArtwork::trayDotIsInTheCorner_data()
{
    QTest::addColumn<int>("size");
    for (int size : {16, 22, 24, 32, 48})
        QTest::addRow("%d", size) << size;
}

// The icon for new items is the plain one with a dot at the top right: the binoculars stay as
// they are, so the two read as one program's.
void TestArtwork::trayDotIsInTheCorner()
{
    QFETCH(int, size);
    const QSize box(size, size);
    for (bool fresh : {false, true})
        QVERIFY(artwork::trayIcon(fresh).availableSizes().contains(box));
    const QImage plain = argb(artwork::trayIcon(false).pixmap(box, 1.0).toImage());
    const QImage dotted = argb(artwork::trayIcon(true).pixmap(box, 1.0).toImage());
    QCOMPARE(plain.size(), box);
    QCOMPARE(dotted.size(), box);
    int changed = 0, red = 0;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const QRgb p = plain.pixel(x, y), q = dotted.pixel(x, y);
            if (p == q)
                continue;
            ++changed;
            QVERIFY2(x >= size / 2 && y < size / 2,
                     qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
            red += qAlpha(q) == 255 && qRed(q) > 200 && qGreen(q) < 100 && qBlue(q) < 100;
        }
    }
    // The dot covers a good part of its corner, in a colour that stands out of the black.
    QVERIFY2(red >= size * size / 16, qPrintable(QString::number(red)));
    QVERIFY(changed >= red);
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

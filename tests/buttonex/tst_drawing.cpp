/*
 * Checks ButtonEx drawing pixel by pixel: captions on skins against text drawn by hand, edge rings
 * read from two-letter colour codes, the dotted focus rectangle, where pictures and silhouettes
 * land, right-to-left captions, and the size and mask a skin gives the control. The keyboard-focus
 * tests build real windows, send Tab, Backtab and clicks, and compare grabs taken before and
 * after. The last two tests start the SCALED_CHILD program with QT_SCALE_FACTOR set. They read
 * back the PNGs it writes into a temporary folder and the "name ratio" lines it prints. The
 * helpers in the anonymous namespace are shared by several tests, and none of them keeps state
 * between tests.
 */
#include "controls/buttonex/buttondesign.h"
#include "tests/buttonex/buttonextest.h"

#include "tests/buttonex/scaledbuttons.h"

#include <QApplication>
#include <QFocusEvent>
#include <QHash>
#include <QLineEdit>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace ButtonExTest;

namespace {

// Used as SaveButton's fore and highlight colours, so the caption ink in its images can be told
// apart by inkIn.
constexpr HostColor kRed = 0x000000FF;
constexpr HostColor kGreen = 0x0000FF00;

// The counts of pixels in a region whose colour leans clearly to red or to green.
struct Ink {
    int red = 0;   // pixels where red clearly dominates
    int green = 0; // pixels where green clearly dominates
};

// Walks the box with both edges included and counts a pixel only when one channel beats the other
// by more than 60. For example (200, 100, 100) counts as red, but (120, 100, 100) counts as
// neither, so grey or blended edge pixels add nothing.
Ink inkIn(const QImage& image, const QRect& box)
{
    Ink ink;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x) {
            const QRgb v = image.pixel(x, y);
            ink.red += qRed(v) > qGreen(v) + 60 ? 1 : 0;
            ink.green += qGreen(v) > qRed(v) + 60 ? 1 : 0;
        }
    return ink;
}

// The eBay window's "Save" button, read from its stored design.
struct SaveButton {
    // Parent of the button, so the button dies with it.
    QWidget window;
    ButtonEx* button;
    SaveButton()
    {
        button = new ButtonEx(&window);
        // The name is set before readButtonDesign runs, the same order every design-reading setup
        // in these files keeps.
        button->setObjectName(QStringLiteral("Command1"));
        readButtonDesign(&window, QStringLiteral(":/design/eBay"));
        // Set after the design is read, so these colours are the ones in force when the tests
        // draw.
        button->setForeColor(kRed);
        button->setHighlightColor(kGreen);
    }
};

// Maps the ring codes to palette roles. An unknown code gives QPalette::NoRole.
QPalette::ColorRole roleOf(const QString& code)
{
    static const QHash<QString, QPalette::ColorRole> roles{{"Li", QPalette::Light},
                                                           {"Ml", QPalette::Midlight},
                                                           {"Dk", QPalette::Dark},
                                                           {"Sh", QPalette::Shadow},
                                                           {"Bg", QPalette::Button}};
    return roles.value(code, QPalette::NoRole);
}

// "Bk" and "Gy" are handled before the role table: black, and the palette's disabled text colour.
QColor ringColour(const QString& code, const QPalette& p)
{
    if (code == QLatin1String("Bk"))
        return Qt::black;
    if (code == QLatin1String("Gy"))
        return p.color(QPalette::Disabled, QPalette::Text);
    return p.color(roleOf(code));
}

// Checks the rings "TL/BR TL/BR ..." from the outside in on the middles of the four sides and
// on the two corners that belong to the bottom-right colour.
void verifyRings(const QImage& image, const QString& rings, const QPalette& p)
{
    // Ring i is checked i pixels in from each edge. For "Ml/Sh Li/Dk", ring 0 is Midlight at top
    // and left and Shadow at bottom and right; ring 1 is Light and Dark. The loop then makes one
    // extra pass with "Bg/Bg", which checks that the face colour starts right inside the last
    // ring.
    const int W = image.width();
    const int H = image.height();
    const QStringList parts = rings.split(u' ');
    for (int i = 0; i <= parts.size(); ++i) {
        const QStringList tlbr = i < parts.size() ? parts[i].split(u'/') : QStringList{"Bg", "Bg"};
        const QRgb tl = ringColour(tlbr[0], p).rgb();
        const QRgb br = ringColour(tlbr[1], p).rgb();
        const QString where = QStringLiteral("ring %1 of '%2'").arg(i).arg(rings);
        // The middles of the sides are used so that corner pixels, which belong to only one of the
        // two colours, don't mix up the checks.
        QVERIFY2(image.pixel(W / 2, i) == tl, qPrintable(where + " top"));
        QVERIFY2(image.pixel(i, H / 2) == tl, qPrintable(where + " left"));
        QVERIFY2(image.pixel(W / 2, H - 1 - i) == br, qPrintable(where + " bottom"));
        QVERIFY2(image.pixel(W - 1 - i, H / 2) == br, qPrintable(where + " right"));
        // The top-right and bottom-left corners must carry the bottom-right colour of the ring.
        QVERIFY2(image.pixel(W - 1 - i, i) == br, qPrintable(where + " top-right"));
        QVERIFY2(image.pixel(i, H - 1 - i) == br, qPrintable(where + " bottom-left"));
    }
}

// Delivers a focus event directly, without showing or activating a window, so hidden buttons can
// be tested in a focused state.
void sendFocus(QWidget* w, QEvent::Type type)
{
    QFocusEvent e(type, Qt::OtherFocusReason);
    QCoreApplication::sendEvent(w, &e);
}

} // namespace

// Each slot with a _data twin runs once for every row that twin adds.
class DrawingTest : public QObject {
    Q_OBJECT

public:
    // QTEST_MAIN calls this before it creates the application, so standard paths point at test
    // locations from the start.
    static void initMain() { QStandardPaths::setTestModeEnabled(true); }

private slots:
    void skinnedStates_data();
    void skinnedStates();
    void edgeRings_data();
    void edgeRings();
    void focusedUnskinned_data();
    void focusedUnskinned();
    void picturePositions_data();
    void picturePositions();
    void silhouette_data();
    void silhouette();
    void highlightThenClear();
    void rightToLeft_data();
    void rightToLeft();
    void skinShapeAndSize_data();
    void skinShapeAndSize();
    void keyboardFocusOutline_data();
    void keyboardFocusOutline();
    void outlineFollowsTheFocusReason_data();
    void outlineFollowsTheFocusReason();
    void outlineClearsTheCaption_data();
    void outlineClearsTheCaption();
    void drawnAtTheDevicePixelRatio();
};

// The columns are: how to put the button into a state, the skin expected behind the caption, the
// pixel shift of a pressed caption, and the caption's colour ("grey" means embossed and is not
// redrawn by hand). Value 1 is rest, 2 is over and 0 is pressed.
void DrawingTest::skinnedStates_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("skinName");
    QTest::addColumn<int>("shift");
    QTest::addColumn<QString>("ink");
    QTest::newRow("rest") << "value 1"
                          << "skin55-up.bmp" << 0 << "red";
    QTest::newRow("over") << "value 2"
                          << "skin55-over.bmp" << 0 << "green";
    QTest::newRow("pressed") << "value 0"
                             << "skin55-down.bmp" << 1 << "green";
    QTest::newRow("disabled: up skin, embossed") << "disable"
                                                 << "skin55-up.bmp" << 0 << "grey";
    QTest::newRow("focused without SkinFocus") << "focus"
                                               << "skin55-up.bmp" << 0 << "red";
    QTest::newRow("focused with SkinFocus") << "focus+skin"
                                            << "skin55-over.bmp" << 0 << "red";
}

// The worked example: "Save" on the 55 x 31 skins, caption at 27 - w \ 2 - 3, 15 - h \ 2 - 1.
void DrawingTest::skinnedStates()
{
    QFETCH(QString, action);
    QFETCH(QString, skinName);
    QFETCH(int, shift);
    QFETCH(QString, ink);

    // A fresh button for each row, so no state carries over from an earlier row.
    SaveButton save;
    ButtonEx* b = save.button;
    if (action == QLatin1String("value 1"))
        b->setValue(1);
    else if (action == QLatin1String("value 2"))
        b->setValue(2);
    else if (action == QLatin1String("value 0"))
        b->setValue(0);
    else if (action == QLatin1String("disable"))
        b->setEnabled(false);
    else if (action.startsWith(QLatin1String("focus"))) {
        // Only with "focus+skin" does the button get a SkinFocus. The row expects that picture
        // behind the caption, while the ink stays the fore colour.
        if (action.endsWith(QLatin1String("skin")))
            b->setSkinFocus(skinPicture(QStringLiteral("skin55-over.bmp")));
        sendFocus(b, QEvent::FocusIn);
    }

    const QImage background = skin(skinName);
    // Converted to one 32-bit format so pixels can be compared with the skin bitmap and with the
    // image drawn by hand.
    const QImage shown = b->image().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(shown.size(), QSize(55, 31));
    // No pixel of these skins may be cut away: the mask is either absent or the whole control.
    QVERIFY(b->mask().isEmpty() || b->mask() == QRegion(0, 0, 55, 31));

    // Where the caption must be: the same text drawn by hand at the expected place.
    const QFontMetrics fm(b->Font());
    // 27 and 15 are the middle of the 55 x 31 skin. For a caption 24 wide and 16 high, x = 27 - 12
    // - 3 = 12 and y = 15 - 8 - 1 = 6; pressed adds 1 to both, giving (13, 7).
    const int x = 27 - fm.horizontalAdvance(QStringLiteral("Save")) / 2 - 3 + shift;
    const int y = 15 - fm.height() / 2 - 1 + shift;
    QImage expected = background;
    if (ink != QLatin1String("grey")) {
        QPainter p(&expected);
        p.setFont(b->Font());
        p.setPen(ink == QLatin1String("red") ? Qt::red : Qt::green);
        // A 100-wide box aligned top-left, so only the position and the font decide where the
        // glyphs fall.
        p.drawText(QRect(x, y, 100, fm.height()), Qt::AlignLeft | Qt::AlignTop, "Save");
    }
    // The caption's box is found as the area where the drawing differs from the bare skin. It must
    // match the box of the drawing made by hand, and then the whole image must match too.
    const QRect captionBox = differenceBox(shown, background);
    QVERIFY(!captionBox.isNull());
    if (ink != QLatin1String("grey")) {
        QCOMPARE(captionBox, differenceBox(expected, background));
        QCOMPARE(shown, expected);
    } else {
        // The embossed drawing is not reproduced. It only has to start no earlier than the
        // caption's place at rest.
        QVERIFY(captionBox.left() >= x && captionBox.top() >= y);
    }
    // Red ink must appear only in red rows and green ink only in green rows, so a grey caption
    // must contain neither.
    const Ink found = inkIn(shown, captionBox);
    QCOMPARE(found.red > 0, ink == QLatin1String("red"));
    QCOMPARE(found.green > 0, ink == QLatin1String("green"));
}

void DrawingTest::edgeRings_data()
{
    // Appearance 0 is flat, 1 is 3-D and 2 is skinned, going by the row names. State is the Value:
    // 1 rest, 2 over, 0 pressed.
    QTest::addColumn<int>("appearance");
    QTest::addColumn<int>("borderStyle");
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("rings");
    // Each string lists rings from the outside in as top-left/bottom-right pairs, as verifyRings
    // reads them.
    const QString none = QStringLiteral("Bg/Bg");
    const QString raised = QStringLiteral("Ml/Sh Li/Dk");
    const QString sunken = QStringLiteral("Dk/Li Sh/Ml");
    const QString bump = QStringLiteral("Ml/Sh Sh/Ml");
    const QString etched = QStringLiteral("Dk/Li Li/Dk");
    const QString thinUp = QStringLiteral("Bg/Bg Li/Dk");
    const QString thinDown = QStringLiteral("Dk/Li");
    struct Row {
        int bs;
        QString rest, over, pressed;
    };
    // Per border style: the rings at rest, when over and when pressed.
    const Row rows3d[] = {{0, none, raised, none},
                          {1, raised, raised, sunken},
                          {2, bump, bump, etched},
                          {3, thinUp, thinUp, thinDown},
                          {4, thinUp, thinUp, thinDown}};
    for (const Row& r : rows3d) {
        QTest::addRow("3-D, border %d, rest", r.bs) << 1 << r.bs << 1 << r.rest;
        QTest::addRow("3-D, border %d, over", r.bs) << 1 << r.bs << 2 << r.over;
        QTest::addRow("3-D, border %d, pressed", r.bs) << 1 << r.bs << 0 << r.pressed;
    }
    QTest::newRow("flat, border 1, rest") << 0 << 1 << 1 << none;
    QTest::newRow("flat, border 1, over") << 0 << 1 << 2 << raised;
    QTest::newRow("flat, border 1, pressed") << 0 << 1 << 0 << sunken;
    // Flat with border style 4 shows a single grey ring at rest.
    QTest::newRow("flat, border 4, rest: grey outline") << 0 << 4 << 1 << "Gy/Gy";
    // A skinned button with no skin pictures draws like the flat rows for border 1, but with
    // border 4 it shows no outline at rest.
    QTest::newRow("skinned without skin, rest") << 2 << 1 << 1 << none;
    QTest::newRow("skinned without skin, over") << 2 << 1 << 2 << raised;
    QTest::newRow("skinned without skin, border 4, rest") << 2 << 4 << 1 << none;
}

void DrawingTest::edgeRings()
{
    QFETCH(int, appearance);
    QFETCH(int, borderStyle);
    QFETCH(int, state);
    QFETCH(QString, rings);

    // Starts from the ring palette and an empty property bag so that every colour is known.
    ButtonEx b;
    b.setPalette(ringPalette());
    b.ReadProperties(PropertyBag());
    // Without a caption, the middles of the sides hold only ring and face colours.
    b.setCaption(QString());
    b.setAppearance(appearance);
    b.setBorderStyle(borderStyle);
    b.setValue(state);
    verifyRings(b.image(), rings, b.palette());
}

void DrawingTest::focusedUnskinned_data()
{
    QTest::addColumn<bool>("running");
    QTest::addColumn<QString>("rings");
    QTest::addColumn<bool>("dotted");
    QTest::newRow("run time") << true << "Bk/Bk Ml/Sh Li/Dk" << true;
    QTest::newRow("design time") << false << "Ml/Sh Li/Dk" << false;
}

// At run time a focused button at rest shows the default outline, the raised edge inside it
// and the dotted rectangle four pixels in; at design time only the raised edge.
void DrawingTest::focusedUnskinned()
{
    QFETCH(bool, running);
    QFETCH(QString, rings);
    QFETCH(bool, dotted);

    // Pixel positions below assume the default 80 x 24 size: (79, 12) is the right edge at mid
    // height.
    ButtonEx b;
    b.setPalette(ringPalette());
    b.setCaption(QString());
    // Picks run time (true) or design time (false).
    b.setUserMode(running);
    sendFocus(&b, QEvent::FocusIn);
    QVERIFY(b.FocusShown());
    const QImage img = b.image();
    if (running) {
        // The rings stop at the dotted rectangle, so check the three outer ones by hand.
        const QPalette p = b.palette();
        // Rows 0 to 3 at x = 40 are black, Midlight, Light and then face; columns 79 to 77 at y =
        // 12 are black, Shadow and Dark.
        QCOMPARE(img.pixel(40, 0), qRgb(0, 0, 0));
        QCOMPARE(img.pixel(79, 12), qRgb(0, 0, 0));
        QCOMPARE(img.pixel(40, 1), p.color(QPalette::Midlight).rgb());
        QCOMPARE(img.pixel(78, 12), p.color(QPalette::Shadow).rgb());
        QCOMPARE(img.pixel(40, 2), p.color(QPalette::Light).rgb());
        QCOMPARE(img.pixel(77, 12), p.color(QPalette::Dark).rgb());
        QCOMPARE(img.pixel(40, 3), p.color(QPalette::Button).rgb());
    } else {
        verifyRings(img, rings, b.palette());
    }
    const QRgb face = b.palette().color(QPalette::Button).rgb();
    // Each channel is flipped, e.g. a face of (240, 240, 240) becomes (15, 15, 15).
    const QRgb inverted = qRgb(255 - qRed(face), 255 - qGreen(face), 255 - qBlue(face));
    // Every other pixel of the rectangle (4, 4) - (75, 19) is inverted.
    QCOMPARE(img.pixel(4, 4) == inverted, dotted);
    QCOMPARE(img.pixel(75, 19) == inverted, dotted);
    QCOMPARE(img.pixel(41, 19) == inverted, dotted);
    QCOMPARE(img.pixel(5, 4), face);
    QCOMPARE(img.pixel(40, 19), face);

    // Losing the focus takes the rectangle away again.
    sendFocus(&b, QEvent::FocusOut);
    QCOMPARE(b.image().pixel(4, 4), face);
}

void DrawingTest::picturePositions_data()
{
    QTest::addColumn<int>("appearance");
    QTest::addColumn<int>("state");
    QTest::addColumn<QPoint>("at");
    // 3-D places the picture at (6, 6), skinned at (0, 4), and pressing moves both one pixel right
    // and down.
    QTest::newRow("3-D at rest") << 1 << 1 << QPoint(6, 6);
    QTest::newRow("3-D pressed") << 1 << 0 << QPoint(7, 7);
    QTest::newRow("skinned at rest") << 2 << 1 << QPoint(0, 4);
    QTest::newRow("skinned pressed") << 2 << 0 << QPoint(1, 5);
}

// A 16 x 16 picture on an 80 x 24 button, its blue pixels (the key colour) left transparent.
void DrawingTest::picturePositions()
{
    QFETCH(int, appearance);
    QFETCH(int, state);
    QFETCH(QPoint, at);

    QImage pic(16, 16, QImage::Format_RGB32);
    // A magenta picture with a blue 4 x 4 hole at (6, 6) to (9, 9).
    pic.fill(qRgb(255, 0, 255));
    for (int y = 6; y < 10; ++y)
        for (int x = 6; x < 10; ++x)
            pic.setPixel(x, y, qRgb(0, 0, 255));

    ButtonEx b;
    b.ReadProperties(PropertyBag());
    b.setCaption(QString());
    b.setAppearance(appearance);
    b.setPicture(PictureRef::fromImage(pic));
    b.setValue(state);
    const QImage img = b.image();
    // The magenta box still spans all 16 x 16 because the blue hole is inside it. The hole shows
    // the face: at + (7, 7) falls in it.
    QCOMPARE(colourBox(img, qRgb(255, 0, 255)), QRect(at, QSize(16, 16)));
    QVERIFY(colourBox(img, qRgb(0, 0, 255)).isNull());
    QCOMPARE(img.pixel(at + QPoint(7, 7)), b.palette().color(QPalette::Button).rgb());
}

void DrawingTest::silhouette_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("silhouette");
    QTest::addColumn<QPoint>("at");
    QTest::newRow("rest: own colours") << 1 << false << QPoint(6, 6);
    QTest::newRow("over: silhouette") << 2 << true << QPoint(6, 6);
    QTest::newRow("pressed: silhouette moved") << 0 << true << QPoint(7, 7);
}

// The silhouette takes the picture's top-left pixel as its key, never TransparentColor.
void DrawingTest::silhouette()
{
    QFETCH(int, state);
    QFETCH(bool, silhouette);
    QFETCH(QPoint, at);

    QImage pic(16, 16, QImage::Format_RGB32);
    // A yellow border around an 8 x 8 magenta body at (4, 4), whose top-left 2 x 2 is blue.
    pic.fill(Qt::yellow);
    for (int y = 4; y < 12; ++y)
        for (int x = 4; x < 12; ++x)
            pic.setPixel(x, y, x < 6 && y < 6 ? qRgb(0, 0, 255) : qRgb(255, 0, 255));

    ButtonEx b;
    b.ReadProperties(PropertyBag());
    b.setCaption(QString());
    // With the highlight on, over and pressed draw the picture as a silhouette in the highlight
    // colour.
    b.setHighlightPicture(true);
    b.setHighlightColor(kGreen);
    b.setPicture(PictureRef::fromImage(pic));
    b.setValue(state);
    const QImage img = b.image();
    const QRect body(at + QPoint(4, 4), QSize(8, 8));
    if (silhouette) {
        // Yellow, the top-left pixel, is the key, so the whole 8 x 8 body, blue included, turns
        // green and yellow becomes face.
        QCOMPARE(colourBox(img, qRgb(0, 255, 0)), body);
        QCOMPARE(colourBox(img, qRgb(0, 0, 255)), QRect()); // painted over, not cut out
        QCOMPARE(colourBox(img, qRgb(255, 255, 0)), QRect());
        QCOMPARE(img.pixel(at + QPoint(1, 1)), b.palette().color(QPalette::Button).rgb());
    } else {
        QCOMPARE(colourBox(img, qRgb(255, 0, 255)), body);
        QCOMPARE(colourBox(img, qRgb(255, 255, 0)), QRect(at, QSize(16, 16)));
        QCOMPARE(colourBox(img, qRgb(0, 255, 0)), QRect());
    }
}

void DrawingTest::highlightThenClear()
{
    // One skinned button from a design and one default button, both run through the same steps.
    SaveButton save;
    ButtonEx plain;
    for (ButtonEx* b : {save.button, &plain}) {
        const QImage before = b->image();
        b->DrawHighlight();
        QVERIFY(b->image() != before);
        // The highlight changes the corner pixel (0, 0) but not its neighbour (1, 0), and
        // ClearHighlight must bring back the exact earlier image.
        QVERIFY(b->image().pixel(0, 0) != before.pixel(0, 0));
        QCOMPARE(b->image().pixel(1, 0), before.pixel(1, 0));
        b->ClearHighlight();
        QCOMPARE(b->image(), before);
    }
}

void DrawingTest::rightToLeft_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("shown"); // what the caption shows: "&" marks the key, "&&" is "&"
    QTest::newRow("punctuation stays at the end") << "Save!"
                                                  << "Save!";
    QTest::newRow("brackets keep their order and look") << "(Save)!"
                                                        << "(Save)!";
    QTest::newRow("access key") << "&Save"
                                << "Save";
    QTest::newRow("literal ampersand") << "A&&B!"
                                       << "A&B!";
}

// Right to left keeps the caption's characters in their order and only right-aligns it in the
// box its whole text measures, "&"s included: the same glyphs, moved right by what the "&"s take.
void DrawingTest::rightToLeft()
{
    QFETCH(QString, caption);
    QFETCH(QString, shown);

    ButtonEx ltr;
    ButtonEx rtl;
    for (ButtonEx* b : {&ltr, &rtl}) {
        b->ReadProperties(PropertyBag());
        b->setAppearance(0); // flat: no edge at rest, only the caption on the face
        b->setCaption(caption);
    }
    rtl.setRightToLeft(true);
    const QFontMetrics fm(ltr.Font());
    // The advance of the "&"s that are not shown. If "&" is 7 pixels wide, every glyph pixel of
    // "&Save" moves 7 pixels right in the right-to-left image.
    const int dx = fm.horizontalAdvance(caption) - fm.horizontalAdvance(shown);

    const QImage left = ltr.image();
    // Flat at rest has no edge, so the corner pixel is the face.
    const QRgb face = left.pixel(0, 0);
    QImage expected = left;
    expected.fill(face);
    int glyphPixels = 0;
    for (int y = 0; y < left.height(); ++y)
        for (int x = 0; x < left.width(); ++x)
            if (left.pixel(x, y) != face) {
                // The shifted glyph must still fit inside the control.
                QVERIFY(x + dx < left.width());
                expected.setPixel(x + dx, y, left.pixel(x, y));
                ++glyphPixels;
            }
    // Makes sure a caption was drawn at all, so the comparison can't pass on two blank faces.
    QVERIFY(glyphPixels > 0);
    QCOMPARE(rtl.image(), expected);
}

void DrawingTest::skinShapeAndSize_data()
{
    QTest::addColumn<QSize>("skin");
    QTest::addColumn<QSize>("control");
    QTest::newRow("55 x 31") << QSize(55, 31) << QSize(55, 31);
    QTest::newRow("110 x 31") << QSize(110, 31) << QSize(110, 31);
    QTest::newRow("300 wide: 7938 / 1.76 twips rounds up") << QSize(300, 20) << QSize(301, 20);
}

// The control takes the skin's size by HIMETRIC / 1.76, and the key colour cuts its shape.
void DrawingTest::skinShapeAndSize()
{
    QFETCH(QSize, skin);
    QFETCH(QSize, control);

    // The skin is filled with one colour, and only its first two top pixels get a second colour.
    QImage img(skin, QImage::Format_RGB32);
    img.fill(qRgb(0xAA, 0xAA, 0xCC));
    img.setPixel(0, 0, qRgb(0xC0, 0xC0, 0xFF));
    img.setPixel(1, 0, qRgb(0xC0, 0xC0, 0xFF));

    QWidget window;
    window.resize(400, 100);
    auto* b = new ButtonEx(&window);
    EventLog log(b);
    // The mask checks below expect exactly those two pixels to be cut out, so the test depends on
    // this value matching them.
    b->setTransparentColor(16761024);
    b->setSkinUp(PictureRef::fromImage(img));
    b->setAppearance(2);
    // The control takes the skin's size. The 300-wide skin gives a control one pixel wider, as its
    // row says.
    QCOMPARE(b->size(), control);
    // The size change must be reported as a Resize event in the log.
    QVERIFY(log.names.contains(QStringLiteral("Resize")));
    QVERIFY(!b->mask().contains(QPoint(0, 0)));
    QVERIFY(!b->mask().contains(QPoint(1, 0)));
    QVERIFY(b->mask().contains(QPoint(2, 0)));
    QVERIFY(b->mask().contains(QPoint(skin.width() - 1, skin.height() - 1)));

    // Back to the frame: the whole rectangle again.
    b->setAppearance(1);
    // A 3-D button has no mask.
    QVERIFY(b->mask().isEmpty());
}

void DrawingTest::keyboardFocusOutline_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("55-pixel skins") << "bAdd";
    QTest::newRow("110-pixel skins") << "ButtonEx5";
}

// A skinned button with no focus look of its own shows a dotted outline inside its face when the
// focus came by the keyboard; focused by a mouse click it looks exactly as at rest.
void DrawingTest::keyboardFocusOutline()
{
    QFETCH(QString, name);
    // The focus must move from the edit to the button on Tab, as checked below.
    QWidget window;
    window.resize(200, 100);
    auto* edit = new QLineEdit(&window);
    edit->setGeometry(0, 60, 100, 20);
    auto* b = new ButtonEx(&window);
    b->setObjectName(name);
    b->move(10, 10);
    readButtonDesign(&window, QStringLiteral(":/design/frmMain"));
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    // The cursor is moved to a far corner so that hovering can't change the grabbed images.
    QCursor::setPos(window.mapToGlobal(QPoint(190, 95)));
    edit->setFocus();
    // Grabbed while the edit holds the focus.
    const QImage rest = b->grab().toImage();

    QTest::keyClick(edit, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), b);
    const QImage tabbed = b->grab().toImage();
    const QRect box = differenceBox(rest, tabbed);
    QVERIFY(!box.isEmpty());
    // Every changed pixel lies on the skin's face (brighter than the window colour baked into its
    // corners), never on its rounded ends, its shadow or the corners; and the line is dotted.
    const QImage skinUp = b->SkinUp().image().convertToFormat(QImage::Format_RGB32);
    const QRgb corner = skinUp.pixel(0, 0);
    const auto brightness = [](QRgb v) { return qRed(v) + qGreen(v) + qBlue(v); };
    int changed = 0;
    for (int y = 0; y < rest.height(); ++y)
        for (int x = 0; x < rest.width(); ++x) {
            if (rest.pixel(x, y) == tabbed.pixel(x, y))
                continue;
            ++changed;
            QVERIFY2(brightness(skinUp.pixel(x, y)) > brightness(corner),
                     qPrintable(QStringLiteral("(%1, %2) is off the face").arg(x).arg(y)));
            // A changed pixel's right neighbour must be unchanged, except on the top and bottom
            // rows of the box, where a solid run is allowed.
            QVERIFY2(x + 1 >= rest.width() || rest.pixel(x + 1, y) == tabbed.pixel(x + 1, y) ||
                         y == box.top() || y == box.bottom(),
                     "a solid line");
        }
    // More changed pixels than the box is wide means a line around the face, not a single row.
    QVERIFY(changed > box.width()); // around the face, not a line across it
    // The outline keeps at least two pixels in from every edge.
    QVERIFY(box.left() >= 2 && box.top() >= 2);
    QVERIFY(box.right() <= b->width() - 3 && box.bottom() <= b->height() - 3);

    // Backtab and Tab back: the outline again.
    QTest::keyClick(b, Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget(), edit);
    QCOMPARE(b->grab().toImage(), rest);
    QTest::keyClick(edit, Qt::Key_Tab);
    QCOMPARE(b->grab().toImage(), tabbed);

    // A window where the focus has only moved by the mouse: no outline.
    QWidget other;
    other.resize(200, 100);
    auto* b2 = new ButtonEx(&other);
    b2->setObjectName(name);
    b2->move(10, 10);
    readButtonDesign(&other, QStringLiteral(":/design/frmMain"));
    auto* edit2 = new QLineEdit(&other);
    edit2->setGeometry(0, 60, 100, 20);
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    edit2->setFocus();
    const QImage otherRest = b2->grab().toImage();
    // A second window with the same design must draw the same rest image.
    QCOMPARE(otherRest, rest);
    QTest::mouseClick(b2, Qt::LeftButton, {}, QPoint(20, 10));
    QCOMPARE(QApplication::focusWidget(), b2);
    // The click left the button hovered or pressed. The cursor moves away and the test waits for
    // state 1 before comparing, so the outline is the only possible difference.
    QCursor::setPos(other.mapToGlobal(QPoint(190, 95)));
    QTRY_COMPARE(b2->CurrentState(), 1);
    QCOMPARE(b2->grab().toImage(), otherRest);
}

void DrawingTest::outlineFollowsTheFocusReason_data()
{
    // Steps: "tab" and "backtab" from the focused widget, "click <b>" on a button, "right <b>" a
    // right click, "away": another window comes to the front and goes; after each, the button
    // that shows the outline ("-": none).
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("outlined");
    // The entries of outlined pair with the steps by index: after step i, only outlined[i] may
    // differ from its rest image.
    QTest::newRow("Tab") << QStringList{"tab", "tab"} << QStringList{"b1", "b2"};
    QTest::newRow("Tab, then a click on another button")
        << QStringList{"tab", "click b2"} << QStringList{"b1", "-"};
    QTest::newRow("a click on the button clears it")
        << QStringList{"tab", "click b1"} << QStringList{"b1", "-"};
    QTest::newRow("a right click too") << QStringList{"tab", "right b1"} << QStringList{"b1", "-"};
    QTest::newRow("Tab after a click")
        << QStringList{"click b1", "tab", "click b1", "tab"} << QStringList{"-", "b2", "-", "b2"};
    QTest::newRow("Backtab after a click")
        << QStringList{"click b2", "backtab", "click b2", "backtab"}
        << QStringList{"-", "b1", "-", "b1"};
    // Leaving the window and coming back keeps an outline that came from the keyboard, but brings
    // none back after a click.
    QTest::newRow("back to the window after Tab")
        << QStringList{"tab", "away"} << QStringList{"b1", "b1"};
    QTest::newRow("back to the window after a click")
        << QStringList{"tab", "click b2", "away"} << QStringList{"b1", "-", "-"};
}

// The outline is each button's own: it shows while the focus came to that button by the keyboard,
// whatever happened in the window before, and a click takes it away.
void DrawingTest::outlineFollowsTheFocusReason()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, outlined);
    QWidget window;
    window.resize(300, 100);
    auto* edit = new QLineEdit(&window);
    edit->setGeometry(0, 60, 100, 20);
    QHash<QString, ButtonEx*> buttons;
    buttons["b1"] = new ButtonEx(&window);
    buttons["b1"]->setObjectName(QStringLiteral("bAdd"));
    buttons["b2"] = new ButtonEx(&window);
    buttons["b2"]->setObjectName(QStringLiteral("ButtonEx2"));
    // The buttons are moved after the design is read, so these positions are the final ones.
    readButtonDesign(&window, QStringLiteral(":/design/frmMain"));
    buttons["b1"]->move(10, 10);
    buttons["b2"]->move(150, 10);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    // A point off both buttons and the edit, used to end any hover.
    const QPoint away = window.mapToGlobal(QPoint(290, 95));
    QCursor::setPos(away);
    edit->setFocus();
    // The look of each at rest and focused without the outline.
    QHash<QString, QImage> rest;
    // Taken with the edit focused, so neither button is focused or outlined.
    for (auto it = buttons.cbegin(); it != buttons.cend(); ++it)
        rest[it.key()] = it.value()->grab().toImage();

    for (qsizetype i = 0; i < steps.size(); ++i) {
        const QStringList step = steps[i].split(u' ');
        // Tab and Backtab go to whatever widget holds the focus now.
        QWidget* focused = QApplication::focusWidget();
        QVERIFY(focused);
        if (step[0] == u"tab") {
            QTest::keyClick(focused, Qt::Key_Tab);
        } else if (step[0] == u"backtab") {
            QTest::keyClick(focused, Qt::Key_Backtab);
        } else if (step[0] == u"click" || step[0] == u"right") {
            ButtonEx* b = buttons.value(step[1]);
            QTest::mouseClick(b, step[0] == u"click" ? Qt::LeftButton : Qt::RightButton, {},
                              QPoint(20, 10));
            QCOMPARE(QApplication::focusWidget(), b);
            // Moves the cursor away and waits for the button to go back to rest, so that hover or
            // press state is not read as an outline.
            QCursor::setPos(away);
            QTRY_COMPARE(b->CurrentState(), 1);
        } else if (step[0] == u"away") {
            // Another window takes the front and closes. The focus must come back to the same
            // widget.
            QWidget other;
            other.resize(50, 50);
            other.show();
            other.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&other));
            other.close();
            window.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&window));
            QCOMPARE(QApplication::focusWidget(), focused);
        }
        for (auto it = buttons.cbegin(); it != buttons.cend(); ++it) {
            // Any difference from the rest image counts as the outline. KeyboardFocus() must agree
            // with what is seen.
            const bool shows = it.value()->grab().toImage() != rest[it.key()];
            QVERIFY2(shows == (outlined[i] == it.key()),
                     qPrintable(QStringLiteral("after %1: %2 %3")
                                    .arg(steps[i], it.key(), shows ? "shows it" : "not")));
            QCOMPARE(it.value()->KeyboardFocus(), shows);
        }
    }
}

void DrawingTest::outlineClearsTheCaption_data()
{
    // Compared as text with the ratio the child prints with %g, so "1" and "1.5" match exactly.
    QTest::addColumn<QString>("scale");
    QTest::newRow("1") << "1";
    QTest::newRow("1.5") << "1.5";
}

// Drawn by a program at the pixel ratio: on every button of the main window the outline stays off
// the caption's box ("Execute" is about as wide as its face) and still runs around the face.
void DrawingTest::outlineClearsTheCaption()
{
    QFETCH(QString, scale);
    // The folder and its PNGs are removed when dir goes out of scope.
    QTemporaryDir dir;
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_SCALE_FACTOR"), scale);
    child.setProcessEnvironment(env);
    // The child draws MainButtons and writes the -rest, -bare and -tabbed images for each of them.
    child.start(QStringLiteral(SCALED_CHILD), {dir.path(), QStringLiteral("outline")});
    QVERIFY(child.waitForFinished(60000));
    QCOMPARE(child.exitCode(), 0);
    const QStringList lines =
        QString::fromLatin1(child.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    // One line per button of the main window's design: seven.
    QCOMPARE(lines.size(), 7);
    for (const QString& line : lines) {
        const QString name = line.section(u' ', 0, 0);
        // Everything after the name must be the ratio, e.g. "bAdd 1.5" gives "1.5".
        QCOMPARE(line.section(u' ', 1), scale);
        const auto load = [&](const char* kind) {
            // Loaded into one format so pixel comparisons don't depend on how the PNG was stored.
            return QImage(dir.filePath(name + u'-' + QLatin1String(kind) + QStringLiteral(".png")))
                .convertToFormat(QImage::Format_ARGB32);
        };
        const QImage rest = load("rest");
        const QImage tabbed = load("tabbed");
        // The caption's box is where the image with the caption differs from the one without it.
        const QRect caption = differenceBox(rest, load("bare"));
        QVERIFY2(!caption.isEmpty(), qPrintable(name));
        const QRect outline = differenceBox(rest, tabbed);
        const auto text = [](const QRect& r) {
            return QStringLiteral("%1,%2 %3x%4")
                .arg(r.x())
                .arg(r.y())
                .arg(r.width())
                .arg(r.height());
        };
        // The outline must be wider than half the caption and taller than it, so it surrounds the
        // face instead of marking a small spot.
        QVERIFY2(outline.width() > caption.width() / 2 && outline.height() > caption.height(),
                 qPrintable(name + QStringLiteral(": caption ") + text(caption) +
                            QStringLiteral(", outline ") + text(outline)));
        // No pixel that the outline changed may lie inside the caption's box.
        for (int y = 0; y < rest.height(); ++y)
            for (int x = 0; x < rest.width(); ++x)
                QVERIFY2(
                    rest.pixel(x, y) == tabbed.pixel(x, y) || !caption.contains(x, y),
                    qPrintable(QStringLiteral("%1: the outline at (%2, %3) crosses the caption")
                                   .arg(name)
                                   .arg(x)
                                   .arg(y)));
    }
}

// At a pixel ratio of 2 the caption is drawn at the screen's full resolution, not enlarged from
// the 1x drawing; lengths stay the control's own pixels, so a 3-D edge is two pixels wide there
// and everything off the caption is the 1x drawing's enlargement.
void DrawingTest::drawnAtTheDevicePixelRatio()
{
    QTemporaryDir dir;
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("2"));
    child.setProcessEnvironment(env);
    child.start(QStringLiteral(SCALED_CHILD), {dir.path()});
    QVERIFY(child.waitForFinished(60000));
    QCOMPARE(child.exitCode(), 0);
    // Both buttons must report a ratio of 2, one line each, in ScaledButtons order.
    QCOMPARE(QString::fromLatin1(child.readAllStandardOutput()),
             QStringLiteral("bAdd 2\nedged 2\n"));

    // Drawn in this process, which has a ratio of 1, as checked below.
    ScaledButtons at1;
    for (ButtonEx* b : at1.all()) {
        const QImage one = b->image();
        QCOMPARE(one.devicePixelRatio(), 1.0);
        const QImage two(dir.filePath(b->objectName() + QStringLiteral(".png")));
        QCOMPARE(two.size(), one.size() * 2);
        // Fast scaling copies each pixel into a 2 x 2 block without blending, which is the exact
        // enlargement.
        const QImage enlarged =
            one.scaled(one.size() * 2, Qt::IgnoreAspectRatio, Qt::FastTransformation);

        // The caption's box at 1x: where the drawing with the caption differs from one without.
        const QString caption = b->Caption();
        b->setCaption(QString());
        const QImage bare = b->image();
        b->setCaption(caption);
        const QRect text = differenceBox(one, bare);
        QVERIFY(!text.isEmpty());
        // The caption's box moved to the 2x coordinates.
        const QRect text2(text.topLeft() * 2, text.size() * 2);
        const QRect differs = differenceBox(two, enlarged);
        // Inside the caption's box the 2x drawing must differ from the enlargement, because the
        // text is drawn at full resolution. The message is shown when it doesn't differ.
        QVERIFY2(!differenceBox(two.copy(text2), enlarged.copy(text2)).isEmpty(),
                 "the caption is an enlargement");
        // For the edged button every difference must lie within the caption's box grown by two
        // pixels, so its one-pixel edges match their enlargement.
        if (b == at1.edged)
            QVERIFY2(text2.adjusted(-2, -2, 2, 2).contains(differs),
                     "the edges are not two pixels wide");
    }
}

// Generates this test program's main, which calls initMain before the application starts.
QTEST_MAIN(DrawingTest)

#include "tst_drawing.moc"

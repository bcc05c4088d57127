/*
 * Checks how ButtonEx stores and restores its properties. It covers defaults read from an empty
 * PropertyBag, a write and read-back round trip, access keys taken from captions, setters with
 * their PropertyChanged signals and descriptions, and designs parsed from text and applied by
 * object name. It also covers values of the wrong type that fall back to defaults, and the skin
 * bitmaps in the resources. Each slot builds its own buttons, so slots share no state. QTEST_MAIN
 * runs initMain before the application object exists.
 */
#include "controls/buttonex/buttondesign.h"
#include "tests/buttonex/buttonextest.h"

#include <QApplication>
#include <QBuffer>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <limits>

using namespace ButtonExTest;

namespace {
// The eleven picture-valued properties, read by name through the Qt property system so one loop
// can check them all.
const char* const kPictureProperties[] = {
    "MouseIcon",    "Picture",  "PictureDisabled", "PictureDown", "PictureFocus", "PictureOver",
    "SkinDisabled", "SkinDown", "SkinFocus",       "SkinOver",    "SkinUp",
};

// Goes through QObject::property, so only a name declared as a property yields a picture; any
// other name converts to a default-constructed PictureRef.
PictureRef pictureOf(const ButtonEx& b, const char* name)
{
    return b.property(name).value<PictureRef>();
}
} // namespace

class StoreTest : public QObject {
    Q_OBJECT

public:
    // Runs before the application exists, so every later standard-path lookup is already
    // redirected to test locations.
    static void initMain() { QStandardPaths::setTestModeEnabled(true); }

private slots:
    void newControlAndEmptyStore();
    void writeThenReadBack();
    void accessKey_data();
    void accessKey();
    void settersAndDescriptions();
    void designData_data();
    void designData();
    void designTextErrors();
    void badlyTypedValues_data();
    void badlyTypedValues();
    void skinFiles_data();
    void skinFiles();
};

// A new control holds empty picture objects; one read from an empty store holds no pictures.
// The difference decides the skin test: only the new control composes as skinned.
void StoreTest::newControlAndEmptyStore()
{
    QWidget host;
    ButtonEx fresh(&host);
    ButtonEx read(&host);
    // Reading an empty bag sets each property to its stored default, and for pictures that means
    // no object at all, unlike the constructor's empty objects.
    read.ReadProperties(PropertyBag());

    // 80 by 24 pixels is the constructor's extent.
    QCOMPARE(fresh.size(), QSize(80, 24));
    for (const char* name : kPictureProperties) {
        // An empty object has an object but a zero handle; none has neither.
        QVERIFY2(pictureOf(fresh, name).hasObject(), name);
        QVERIFY2(pictureOf(fresh, name).handle() == 0, name);
        QVERIFY2(pictureOf(read, name).isNone(), name);
    }
    QCOMPARE(read.Value(), 1);
    QCOMPARE(read.Caption(), QStringLiteral("ButtonEx1"));
    QCOMPARE(read.TransparentColor(), HostColor(0x00FF0000));
    QCOMPARE(read.CurrentState(), 1);

    // Appearance 2: the fresh control takes the skin path with an empty skin (nothing opaque
    // drawn but the caption), the read one the frame path (filled with its BackColor).
    fresh.setCaption(QString());
    read.setCaption(QString());
    fresh.setAppearance(2);
    read.setAppearance(2);
    // (40, 12) is the middle of the 80 by 24 control, so the two alphas of 0 and 255 tell the skin
    // path from the frame path.
    QCOMPARE(qAlpha(fresh.image().pixel(40, 12)), 0);
    QCOMPARE(qAlpha(read.image().pixel(40, 12)), 255);

    // Nothing stored for a control at its defaults.
    PropertyBag out;
    // Read from an empty store first, so every property already equals what an empty store gives,
    // and WriteProperties writes nothing back.
    ButtonEx again(&host);
    again.ReadProperties(PropertyBag());
    again.WriteProperties(out);
    QVERIFY(out.isEmpty());
}

void StoreTest::writeThenReadBack()
{
    QWidget host;
    ButtonEx b(&host);
    b.ReadProperties(PropertyBag());
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPointSizeF(8.25);
    QImage img(4, 3, QImage::Format_RGB32);
    img.fill(Qt::red);
    const PictureRef pic = PictureRef::fromImage(img);
    b.setCaption(QStringLiteral("&Save"));
    b.setAppearance(2);
    b.setCaptionOffsetX(-3);
    b.setCaptionOffsetY(-1);
    b.setFont(font);
    b.setTransparentColor(16761024);
    b.setSkinUp(pic);
    b.setAllowFocus(false);
    b.setForeColor(0x000000FF);
    b.setHighlightColor(HostColors::GrayText);
    // An empty picture object differs from a default one: it is written as picturedown and reads
    // back with an object.
    b.setPictureDown(PictureRef::emptyObject());

    PropertyBag bag;
    b.WriteProperties(bag);
    QStringList names;
    for (const PropertyBag::Entry& e : bag.entries())
        names << e.name;
    // Names are written lowercase in a fixed order, and transparentcolor appears twice, before and
    // after skinup.
    QCOMPARE(names, QStringList({"allowfocus", "appearance", "caption", "captionoffsetx",
                                 "captionoffsety", "forecolor", "font", "highlightcolor",
                                 "picturedown", "transparentcolor", "skinup", "transparentcolor"}));
    // Mixed-case lookups find the lowercase entries, so matching ignores case; 99 is what read
    // returns only when the name is absent.
    QCOMPARE(bag.count(QStringLiteral("TransparentColor")), 2);
    QCOMPARE(bag.read(QStringLiteral("ALLOWFOCUS"), 99).toInt(), 0);

    ButtonEx back(&host);
    // The bag holds transparentcolor twice, and reading it still yields the one value that was
    // set.
    back.ReadProperties(bag);
    QCOMPARE(back.Caption(), QStringLiteral("&Save"));
    QCOMPARE(back.Appearance(), 2);
    QCOMPARE(back.CaptionOffsetX(), -3);
    QCOMPARE(back.CaptionOffsetY(), -1);
    QCOMPARE(back.Font(), font);
    QCOMPARE(back.TransparentColor(), HostColor(16761024));
    QCOMPARE(back.AllowFocus(), false);
    QCOMPARE(back.ForeColor(), HostColor(0x000000FF));
    QCOMPARE(back.HighlightColor(), HostColors::GrayText);
    QVERIFY(back.SkinUp() == pic); // shared, the same object
    QVERIFY(back.PictureDown().hasObject());
    QVERIFY(back.Picture().isNone());
    // The single ampersand in "&Save" makes S the access key.
    QCOMPARE(back.accessKey(), QStringLiteral("S"));

    // The saved form of a picture is a bitmap file that reads back to the same pixels.
    QCOMPARE(PictureRef::fromData(pic.data()).image().convertToFormat(QImage::Format_RGB32), img);
}

void StoreTest::accessKey_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("key");
    // Each row starts from "&Quit", which sets Q.
    QTest::newRow("no ampersand keeps the earlier key") << "Save"
                                                        << "Q";
    QTest::newRow("leading") << "&Save"
                             << "S";
    // A doubled ampersand is a literal character, so no key is set and Q from "&Quit" stays.
    QTest::newRow("double is a literal") << "A&&B"
                                         << "Q";
    // The first two ampersands form a literal, and the third marks B.
    QTest::newRow("double then single") << "A&&&B"
                                        << "B";
    // A single ampersand with nothing after it clears the key to empty.
    QTest::newRow("single at the end clears") << "Save&"
                                              << "";
    // Only the first single ampersand counts, and the key keeps the case written after it: "a",
    // not "N".
    QTest::newRow("first single wins") << "S&ave &Now"
                                       << "a";
}

void StoreTest::accessKey()
{
    QFETCH(QString, caption);
    QFETCH(QString, key);
    ButtonEx b;
    // Setting "&Quit" first gives every row a prior key, so a row can show whether its caption
    // keeps that key or replaces it.
    b.setCaption(QStringLiteral("&Quit"));
    b.setCaption(caption);
    QCOMPARE(b.accessKey(), key);
}

void StoreTest::settersAndDescriptions()
{
    ButtonEx b;
    // Each PropertyChanged emission is recorded with the property name as its first argument.
    QSignalSpy changed(&b, &ButtonEx::PropertyChanged);

    b.setEnabled(false);
    QVERIFY(!b.isEnabled());
    b.setValue(0);
    QCOMPARE(b.CurrentState(), 0);
    b.setEnabled(true);
    // Re-enabling sets CurrentState back to 1 even though Value was just set to 0.
    QCOMPARE(b.CurrentState(), 1);
    QVERIFY(b.isEnabled());
    // A plain QWidget::setEnabled reaches the property too.
    static_cast<QWidget&>(b).setEnabled(false);
    QCOMPARE(b.Enabled(), false);

    // The per-state pictures only take effect at the next composition.
    const QImage before = b.image();
    QImage red(16, 16, QImage::Format_RGB32);
    red.fill(Qt::red);
    b.setPictureOver(PictureRef::fromImage(red));
    b.setPictureDisabled(PictureRef::fromImage(red));
    QCOMPARE(b.image(), before);

    // Six emissions come from the two enables, the value, the plain QWidget disable and the two
    // pictures, in that order.
    QCOMPARE(changed.size(), 6);
    QCOMPARE(changed.first().first().toString(), QStringLiteral("Enabled"));
    QCOMPARE(changed.last().first().toString(), QStringLiteral("PictureDisabled"));

    // Read through the property system, the colour comes back as a plain unsigned number.
    QCOMPARE(b.property("TransparentColor").toUInt(), 0x00FF0000u);
    // setProperty returns true only for a declared property, so Caption must be one.
    QVERIFY(b.setProperty("Caption", QStringLiteral("Go")));
    QCOMPARE(b.Caption(), QStringLiteral("Go"));

    QCOMPARE(ButtonEx::description("ProgID"), QStringLiteral("Project1.ButtonEx"));
    QCOMPARE(ButtonEx::description("SkinFocus"),
             QStringLiteral("Returns/sets a graphic to be displayed for the control when it "
                            "default."));
    QCOMPARE(ButtonEx::description("Click"),
             QStringLiteral("Occurs when the user presses and then releases a mouse button "
                            "over the control."));
    // A name with no description gives an empty string.
    QCOMPARE(ButtonEx::description("AllowDefault"), QString());
}

void StoreTest::designData_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("captions");
    // Names and captions pair up by position; each name must match an objectName on the window.
    QTest::newRow("frmMain") << ":/design/frmMain"
                             << QStringList{"bAdd",      "ButtonEx2", "ButtonEx3", "ButtonEx6",
                                            "ButtonEx5", "bAuto",     "ButtonEx4"}
                             << QStringList{"Add",         "Edit", "Delete", "Execute",
                                            "Execute All", "Auto", "Exit"};
    QTest::newRow("eBay") << ":/design/eBay" << QStringList{"ButtonEx1", "Command1"}
                          << QStringList{"Cancel", "Save"};
}

// A window's stored design gives each named button its caption, skins and extent.
void StoreTest::designData()
{
    QFETCH(QString, path);
    QFETCH(QStringList, names);
    QFETCH(QStringList, captions);

    QWidget window;
    QList<ButtonEx*> buttons;
    for (const QString& name : names) {
        auto* b = new ButtonEx(&window);
        b->setObjectName(name);
        buttons << b;
    }
    // This button's name is not in the design, so it must keep its default caption and stay out of
    // the count.
    auto* stranger = new ButtonEx(&window);
    stranger->setObjectName(QStringLiteral("NotInDesign"));

    // The return value is the number of buttons the design was applied to, which here is every
    // named one.
    QCOMPARE(readButtonDesign(&window, path), names.size());
    for (int i = 0; i < names.size(); ++i) {
        ButtonEx* b = buttons[i];
        // ButtonEx5 is the one double-width button, 110 pixels against 55, in both its extent and
        // its SkinUp.
        const bool wide = names[i] == QLatin1String("ButtonEx5");
        QCOMPARE(b->Caption(), captions[i]);
        QCOMPARE(b->size(), QSize(wide ? 110 : 55, 31));
        QCOMPARE(b->Appearance(), 2);
        QCOMPARE(b->CaptionOffsetX(), -3);
        QCOMPARE(b->CaptionOffsetY(), -1);
        QCOMPARE(b->TransparentColor(), HostColor(16761024));
        QCOMPARE(b->Font().family(), QStringLiteral("MS Sans Serif"));
        QCOMPARE(b->Font().pointSizeF(), 8.25);
        QCOMPARE(b->Font().weight(), QFont::Normal);
        QCOMPARE(b->SkinUp().widthPixels(), wide ? 110 : 55);
        QCOMPARE(b->SkinOver().heightPixels(), 31);
        QVERIFY(b->SkinDown().handle() != 0);
        QVERIFY(b->SkinFocus().isNone());
        QCOMPARE(b->Value(), 1);
        // Either no mask is set or it covers the whole rectangle, so the skins cut nothing out.
        QVERIFY(b->mask().isEmpty() || b->mask() == QRegion(b->rect()));
    }
    QCOMPARE(stranger->Caption(), QStringLiteral("ButtonEx1"));
    // A design resource that doesn't exist applies to no buttons.
    QCOMPARE(readButtonDesign(&window, QStringLiteral(":/design/NoSuchWindow")), 0);
}

void StoreTest::designTextErrors()
{
    // A section header names a button, and each following line sets one lowercase property;
    // strings escape quotes with backslashes, and picture and font values take arguments.
    QByteArray text = "[b1]\n"
                      "caption = \"Say \\\"hi\\\"\"\n"
                      "appearance = two\n"
                      "backcolor = 2147483663\n"
                      "skinup = picture(\"missing.bmp\")\n"
                      "picture = picture(\"\")\n"
                      "font = font(\"Arial\", 9.75, 700, 1, 0, 0, 0)\n";
    QBuffer buffer(&text);
    buffer.open(QIODevice::ReadOnly);
    QStringList errors;
    // The loader returns no bytes for every file name, so skinup's picture can't be decoded.
    const auto designs = parseButtonDesign(
        buffer, [](const QString&) { return QByteArray(); }, &errors);
    QCOMPARE(designs.size(), 1);
    QCOMPARE(errors.size(), 1);
    QVERIFY(errors.first().startsWith(QStringLiteral("line 3:")));

    ButtonEx b;
    b.ReadProperties(designs.first().bag);
    QCOMPARE(b.Caption(), QStringLiteral("Say \"hi\""));
    QCOMPARE(b.Appearance(), 1);
    QCOMPARE(b.BackColor(), HostColors::ButtonFace);
    // An undecodable picture is an empty object; an empty name means an empty object too.
    QVERIFY(b.SkinUp().hasObject() && b.SkinUp().handle() == 0);
    QVERIFY(b.Picture().hasObject() && b.Picture().handle() == 0);
    QVERIFY(b.Font().bold() && b.Font().italic());
}

void StoreTest::badlyTypedValues_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("property");
    QTest::addColumn<QVariant>("expected");
    // Each row is one line after a [b1] header, the property to read back and the value expected.
    const auto row = [](const char* name, const char* line, const char* property,
                        const QVariant& expected) {
        QTest::newRow(name) << QByteArray(line) << QString::fromLatin1(property) << expected;
    };
    // What doesn't convert to the property's type reads as the property's default.
    row("a word for an integer", "appearance = \"x\"", "Appearance", 1);
    row("a word for a colour", "backcolor = \"red\"", "BackColor", QVariant(quint32(0x8000000F)));
    row("a number for a font", "font = 5", "Font", QApplication::font());
    row("a text for a font", "font = \"Arial\"", "Font", QApplication::font());
    row("a font for an integer", "style = font(\"Arial\", 9, 400, 0, 0, 0, 0)", "Style", 0);
    row("a picture for a colour", "forecolor = picture(\"\")", "ForeColor",
        QVariant(quint32(0x80000012)));
    row("a picture for a text", "caption = picture(\"\")", "Caption", "ButtonEx1");
    row("a word for a boolean", "enabled = \"maybe\"", "Enabled", true);
    row("a number for a picture", "skinup = 5", "SkinUp", QVariant::fromValue(PictureRef()));
    // Beyond the type's range is refused the same way, never wrapped.
    row("beyond an integer's 32 bits", "captionoffsetx = 3000000000", "CaptionOffsetX", 0);
    // One below the int minimum of -2147483648.
    row("below an integer's 32 bits", "captionoffsety = -2147483649", "CaptionOffsetY", 0);
    // 65537 does not fit in 16 bits.
    row("beyond a boolean's 16 bits", "highlightpicture = 65537", "HighlightPicture", false);
    // 4294967296 is 2^32, one past the largest 32-bit unsigned value.
    row("beyond a colour's 32 bits", "highlightcolor = 4294967296", "HighlightColor",
        QVariant(quint32(0x80000012)));
    // What converts is taken.
    row("digits for an integer", "appearance = \"2\"", "Appearance", 2);
    row("a number for a text", "caption = 5", "Caption", "5");
    // 2147483665 is 0x80000000 plus 0x11, so it fits unsigned and is taken.
    row("a colour with its top bit", "forecolor = 2147483665", "ForeColor",
        QVariant(quint32(0x80000011)));
    // The signed form: 2^32 - 2147483631 = 2147483665, the same bits as the row above.
    row("a colour written signed", "forecolor = -2147483631", "ForeColor",
        QVariant(quint32(0x80000011)));
    row("the lowest integer", "captionoffsetx = -2147483648", "CaptionOffsetX",
        std::numeric_limits<int>::min());
    row("a boolean written as a word", "highlightpicture = \"True\"", "HighlightPicture", true);
}

void StoreTest::badlyTypedValues()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, property);
    QFETCH(QVariant, expected);
    QByteArray text = "[b1]\n" + line + "\n";
    QBuffer buffer(&text);
    buffer.open(QIODevice::ReadOnly);
    const auto designs = parseButtonDesign(buffer, [](const QString&) { return QByteArray(); });
    QCOMPARE(designs.size(), 1);

    ButtonEx b;
    // Non-default values set before reading show that a refused value resets to the default
    // instead of leaving the earlier value.
    b.setAppearance(0);
    b.setCaptionOffsetX(7);
    b.ReadProperties(designs.first().bag);
    const QVariant got = b.property(qPrintable(property));
    // Picture rows are checked for having no picture instead of being compared as variants.
    if (expected.typeId() == qMetaTypeId<PictureRef>())
        QVERIFY(got.value<PictureRef>().isNone());
    else
        QCOMPARE(got, expected);
}

void StoreTest::skinFiles_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("width");
    // Six rows: widths 55 and 110, each with up, over and down, giving names such as
    // skin55-up.bmp.
    for (int w : {55, 110})
        for (const char* look : {"up", "over", "down"}) {
            const QString name = QStringLiteral("skin%1-%2.bmp").arg(w).arg(QLatin1String(look));
            QTest::newRow(qPrintable(name)) << name << w;
        }
}

// The skins are 24-bit bitmaps with the window colour in the corners and no pixel of the key.
void StoreTest::skinFiles()
{
    QFETCH(QString, name);
    QFETCH(int, width);
    QFile f(QStringLiteral(":/design/frmMain/") + name);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray data = f.readAll();
    // A BMP file starts with "BM"; offset 28 holds the bit-count field of the standard info
    // header.
    QCOMPARE(data.left(2), QByteArray("BM"));
    QCOMPARE(int(quint8(data[28])), 24); // bits per pixel

    const QImage img = QImage::fromData(data).convertToFormat(QImage::Format_RGB32);
    QCOMPARE(img.size(), QSize(width, 31));
    const QRgb window = qRgb(0xAA, 0xAA, 0xCC);
    // The four corners of the width by 31 image.
    for (QPoint corner : {QPoint(0, 0), QPoint(width - 1, 0), QPoint(0, 30), QPoint(width - 1, 30)})
        QCOMPARE(img.pixel(corner), window);
    // A null box means the key colour occurs nowhere in the skin.
    QVERIFY(colourBox(img, qRgb(0xC0, 0xC0, 0xFF)).isNull());
    // A face lighter than the window behind it, in the middle.
    QVERIFY(qGray(img.pixel(width / 2, 13)) > qGray(window));
}

// Creates the QApplication after calling initMain, then runs the slots in declaration order.
QTEST_MAIN(StoreTest)

#include "tst_store.moc"

// The stored settings: a new control's initial values, and the read and write of a window's
// stored design, each in its fixed order.
#include "controls/buttonex/buttonex.h"

#include <cmath>
#include <limits>
#include <optional>

// Gives a new control the same defaults that ReadProperties falls back on and WriteProperties
// passes with each value, so a new control and a read store start from matching values.
void ButtonEx::InitProperties()
{
    // One empty picture object goes to every picture, skin and mouse-icon setter below.
    const PictureRef empty = PictureRef::emptyObject();
    setAllowDefault(true);
    setAllowFocus(true);
    setAppearance(1);
    setBackColor(HostColors::ButtonFace);
    setBorderStyle(1);
    setCaption(QStringLiteral("ButtonEx1"));
    setCaptionOffsetX(0);
    setCaptionOffsetY(0);
    setEnabled(true);
    setForeColor(HostColors::ButtonText);
    setFont(ambientFont());
    setHighlightColor(HostColors::ButtonText);
    setHighlightPicture(false);
    setMouseIcon(empty);
    setMousePointer(0);
    setOLEDropMode(0);
    setPicture(empty);
    setPictureDisabled(empty);
    setPictureDown(empty);
    setPictureFocus(empty);
    setPictureOffsetX(0);
    setPictureOffsetY(0);
    setPictureOver(empty);
    setRightToLeft(false);
    setSkinDisabled(empty);
    setSkinDown(empty);
    setSkinFocus(empty);
    setSkinOver(empty);
    setSkinUp(empty);
    setStyle(0);
    setToolTipText(QString());
    setTransparentColor(0x00FF0000);
    // Value starts at 1, the same default ReadProperties and WriteProperties use for it.
    setValue(1);
    setWhatsThisHelpID(0);
}

namespace {

// Booleans are stored as the host keeps them: -1 for true, 0 for false.
QVariant storedBool(bool b)
{
    // The value is held as a 32-bit integer, so wholeNumber takes it through its Int branch when
    // it is read back.
    return QVariant(qint32(b ? -1 : 0));
}

QVariant storedColor(HostColor c)
{
    // A colour with the top bit set becomes a negative qint32 here; readColor accepts the signed
    // range too, so the same 32-bit pattern comes back.
    return QVariant(qint32(c));
}

// A stored value as a whole number, when it is one or reads as one; nothing for a value of
// another kind (a font, a picture, a word).
std::optional<qint64> wholeNumber(const QVariant& v)
{
    // The branch depends on the stored type alone, so a font, a picture or any other kind never
    // goes through a QVariant conversion that could turn it into a number.
    switch (v.typeId()) {
    case QMetaType::Bool:
        // A real bool maps to -1 or 0, the same as storedBool, so readBool gives the same result
        // for either form.
        return v.toBool() ? -1 : 0;
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
        return v.toLongLong();
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
        // Unsigned values above the qint64 maximum give nothing rather than wrapping negative; for
        // example, 2^63 is refused.
        const qulonglong n = v.toULongLong();
        return n <= qulonglong(std::numeric_limits<qint64>::max())
                   ? std::optional<qint64>(qint64(n))
                   : std::nullopt;
    }
    case QMetaType::Float:
    case QMetaType::Double: {
        const double d = v.toDouble();
        // Fractions, magnitudes of 9e18 or more and NaN (the comparison fails) give nothing, which
        // keeps the cast below within qint64. For example, 3.0 gives 3 and 3.5 gives nothing.
        if (d != std::floor(d) || !(std::fabs(d) < 9.0e18))
            return std::nullopt;
        return qint64(d);
    }
    case QMetaType::QString: {
        // The text is trimmed first; "TRUE" or " false " give -1 or 0, " 42 " gives 42, and "4.2"
        // or "abc" fail the conversion and give nothing.
        const QString t = v.toString().trimmed();
        if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            return -1;
        if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
            return 0;
        bool ok = false;
        const qint64 n = t.toLongLong(&ok);
        return ok ? std::optional<qint64>(n) : std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

// Each reader takes the stored value when it converts to the property's type and fits its range,
// else the property's default: a stored value never wraps or turns into 0 or black.
bool readBool(const PropertyBag& bag, const char* name, bool def)
{
    // The default goes to the bag in its stored form as the fallback. Any whole number within 16
    // bits counts: 2 reads as true, 0 as false, and 70000 falls back to def.
    const auto n = wholeNumber(bag.read(QLatin1String(name), storedBool(def)));
    if (!n || *n < std::numeric_limits<qint16>::min() || *n > std::numeric_limits<qint16>::max())
        return def;
    return *n != 0;
}

int readInt(const PropertyBag& bag, const char* name, int def)
{
    // For example, 3000000000 is outside the 32-bit signed range, so the default is returned
    // rather than a wrapped value.
    const auto n = wholeNumber(bag.read(QLatin1String(name), QVariant(qint32(def))));
    if (!n || *n < std::numeric_limits<qint32>::min() || *n > std::numeric_limits<qint32>::max())
        return def;
    return int(*n);
}

// A colour is any 32-bit pattern, written signed or unsigned.
HostColor readColor(const PropertyBag& bag, const char* name, HostColor def)
{
    const auto n = wholeNumber(bag.read(QLatin1String(name), storedColor(def)));
    // The range runs from the qint32 minimum to the quint32 maximum, so -1 and 4294967295 both
    // read as the pattern 0xFFFFFFFF.
    if (!n || *n < std::numeric_limits<qint32>::min() || *n > std::numeric_limits<quint32>::max())
        return def;
    return HostColor(quint32(*n));
}

QString readText(const PropertyBag& bag, const char* name, const QString& def)
{
    const QVariant v = bag.read(QLatin1String(name), def);
    if (v.typeId() == QMetaType::QString)
        return v.toString();
    // A number reads as its digits; a font or a picture is no text.
    if (const auto n = wholeNumber(v); n && v.typeId() != QMetaType::Bool)
        return QString::number(*n);
    return def;
}

QFont readFont(const PropertyBag& bag, const char* name, const QFont& def)
{
    const QVariant v = bag.read(QLatin1String(name), def);
    return v.typeId() == QMetaType::QFont ? v.value<QFont>() : def;
}

PictureRef readPicture(const PropertyBag& bag, const char* name)
{
    const QVariant v = bag.read(QLatin1String(name), QVariant::fromValue(PictureRef()));
    // Anything that is not a PictureRef falls back to a default-constructed PictureRef.
    return v.typeId() == qMetaTypeId<PictureRef>() ? v.value<PictureRef>() : PictureRef();
}

} // namespace

void ButtonEx::ReadProperties(const PropertyBag& bag)
{
    // Value is set directly before any setter runs, so every setter called ahead of setValue sees
    // 1 rather than the control's earlier value.
    m_value = 1;
    setAllowDefault(readBool(bag, "AllowDefault", true));
    setAllowFocus(readBool(bag, "AllowFocus", true));
    setAppearance(readInt(bag, "Appearance", 1));
    setBackColor(readColor(bag, "BackColor", HostColors::ButtonFace));
    setBorderStyle(readInt(bag, "BorderStyle", 1));
    setCaption(readText(bag, "Caption", QStringLiteral("ButtonEx1")));
    setCaptionOffsetX(readInt(bag, "CaptionOffsetX", 0));
    setCaptionOffsetY(readInt(bag, "CaptionOffsetY", 0));
    setEnabled(readBool(bag, "Enabled", true));
    setForeColor(readColor(bag, "ForeColor", HostColors::ButtonText));
    setFont(readFont(bag, "Font", ambientFont()));
    setHighlightColor(readColor(bag, "HighlightColor", HostColors::ButtonText));
    setHighlightPicture(readBool(bag, "HighlightPicture", false));
    setMouseIcon(readPicture(bag, "MouseIcon"));
    setMousePointer(readInt(bag, "MousePointer", 0));
    setOLEDropMode(readInt(bag, "OLEDropMode", 0));
    setPicture(readPicture(bag, "Picture"));
    setPictureDisabled(readPicture(bag, "PictureDisabled"));
    setPictureDown(readPicture(bag, "PictureDown"));
    setPictureFocus(readPicture(bag, "PictureFocus"));
    setPictureOffsetX(readInt(bag, "PictureOffsetX", 0));
    setPictureOffsetY(readInt(bag, "PictureOffsetY", 0));
    setPictureOver(readPicture(bag, "PictureOver"));
    setRightToLeft(readBool(bag, "RightToLeft", false));
    setSkinDisabled(readPicture(bag, "SkinDisabled"));
    setSkinDown(readPicture(bag, "SkinDown"));
    setSkinFocus(readPicture(bag, "SkinFocus"));
    setSkinOver(readPicture(bag, "SkinOver"));
    setSkinUp(readPicture(bag, "SkinUp"));
    // setValue runs after setStyle and after every picture and skin setter, so those already hold
    // their stored values when it runs.
    setStyle(readInt(bag, "Style", 0));
    setToolTipText(readText(bag, "ToolTipText", QString()));
    setTransparentColor(readColor(bag, "TransparentColor", 0x00FF0000));
    setValue(readInt(bag, "Value", 1));
    setWhatsThisHelpID(readInt(bag, "WhatsThisHelpID", 0));
}

void ButtonEx::WriteProperties(PropertyBag& bag) const
{
    // Every picture property is written against this empty default.
    const QVariant none = QVariant::fromValue(PictureRef());
    auto pic = [&](const char* name, const PictureRef& p) {
        bag.write(QLatin1String(name), QVariant::fromValue(p), none);
    };
    // Each helper passes the value and its default in the same stored form the readers use as
    // their fallback, so the bag compares like types.
    auto num = [&](const char* name, int v, int def) {
        bag.write(QLatin1String(name), QVariant(qint32(v)), QVariant(qint32(def)));
    };
    auto flag = [&](const char* name, bool v, bool def) {
        bag.write(QLatin1String(name), storedBool(v), storedBool(def));
    };
    auto col = [&](const char* name, HostColor v, HostColor def) {
        bag.write(QLatin1String(name), storedColor(v), storedColor(def));
    };
    // The write order differs from the read order. Enabled comes fourth, and TransparentColor,
    // MouseIcon and MousePointer come later than they are read.
    flag("AllowDefault", m_allowDefault, true);
    flag("AllowFocus", m_allowFocus, true);
    num("Appearance", m_appearance, 1);
    flag("Enabled", m_enabled, true);
    col("BackColor", m_backColor, HostColors::ButtonFace);
    num("BorderStyle", m_borderStyle, 1);
    // Caption and ToolTipText go in as plain strings, which readText returns unchanged.
    bag.write(QStringLiteral("Caption"), m_caption, QStringLiteral("ButtonEx1"));
    num("CaptionOffsetX", m_captionOffsetX, 0);
    num("CaptionOffsetY", m_captionOffsetY, 0);
    col("ForeColor", m_foreColor, HostColors::ButtonText);
    // The font default is the ambient font, the same one InitProperties and ReadProperties use.
    bag.write(QStringLiteral("Font"), m_font, ambientFont());
    col("HighlightColor", m_highlightColor, HostColors::ButtonText);
    flag("HighlightPicture", m_highlightPicture, false);
    num("OLEDropMode", m_oleDropMode, 0);
    pic("Picture", m_picture);
    pic("PictureDisabled", m_pictureDisabled);
    pic("PictureDown", m_pictureDown);
    pic("PictureFocus", m_pictureFocus);
    num("PictureOffsetX", m_pictureOffsetX, 0);
    num("PictureOffsetY", m_pictureOffsetY, 0);
    pic("PictureOver", m_pictureOver);
    flag("RightToLeft", m_rightToLeft, false);
    col("TransparentColor", m_transparentColor, 0x00FF0000);
    pic("MouseIcon", m_mouseIcon);
    num("MousePointer", m_mousePointer, 0);
    pic("SkinDisabled", m_skinDisabled);
    pic("SkinDown", m_skinDown);
    pic("SkinFocus", m_skinFocus);
    pic("SkinOver", m_skinOver);
    pic("SkinUp", m_skinUp);
    num("Style", m_style, 0);
    bag.write(QStringLiteral("ToolTipText"), m_toolTipText, QString());
    // Written a second time; readers take the first and older stores hold both.
    col("TransparentColor", m_transparentColor, 0x00FF0000);
    // Value is written near the end, matching its late place in the read.
    num("Value", m_value, 1);
    num("WhatsThisHelpID", m_whatsThisHelpID, 0);
}

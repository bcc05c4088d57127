/*
 * Turns a line-based design text into one property bag per bracketed section, then applies those
 * bags to a window's ButtonEx children. parseButtonDesign reads lines in order and passes each
 * key's right-hand side to parseValue. parseValue uses ValueReader to recognise a quoted text, a
 * picture(...), a font(...) or a whole number. readButtonDesign supplies a loader for pictures
 * beside the design file and gives each matching button its extent before its bag.
 */
#include "controls/buttonex/buttondesign.h"

#include "controls/buttonex/buttonex.h"
#include "controls/buttonex/picture.h"

#include <QFile>
#include <QFont>
#include <QHash>
#include <QTextStream>
#include <cmath>

namespace {

// A small cursor over one value's text.
class ValueReader {
public:
    explicit ValueReader(QStringView s) : m_s(s) {}

    void skipSpace()
    {
        while (m_i < m_s.size() && m_s[m_i].isSpace())
            ++m_i;
    }
    bool atEnd()
    {
        skipSpace();
        return m_i >= m_s.size();
    }
    bool eat(QChar c)
    {
        skipSpace();
        if (m_i < m_s.size() && m_s[m_i] == c) {
            ++m_i;
            return true;
        }
        return false;
    }
    bool word(QString* out)
    {
        skipSpace();
        const qsizetype start = m_i;
        while (m_i < m_s.size() && m_s[m_i].isLetter())
            ++m_i;
        *out = m_s.mid(start, m_i - start).toString();
        return !out->isEmpty();
    }
    bool number(double* out)
    {
        skipSpace();
        const qsizetype start = m_i;
        if (m_i < m_s.size() && (m_s[m_i] == u'-' || m_s[m_i] == u'+'))
            ++m_i;
        while (m_i < m_s.size() && (m_s[m_i].isDigit() || m_s[m_i] == u'.'))
            ++m_i;
        bool ok = false;
        *out = m_s.mid(start, m_i - start).toDouble(&ok);
        return ok;
    }
    // A backslash copies the next character as it is; if no closing quote is found it returns
    // false, with out holding what was read so far.
    bool text(QString* out)
    {
        if (!eat(u'"'))
            return false;
        out->clear();
        while (m_i < m_s.size()) {
            const QChar c = m_s[m_i++];
            if (c == u'"')
                return true;
            if (c == u'\\' && m_i < m_s.size())
                out->append(m_s[m_i++]);
            else
                out->append(c);
        }
        return false;
    }

private:
    QStringView m_s;
    qsizetype m_i = 0;
};

// A design's pictures by file name: buttons that name the same file share one picture object,
// read once.
using PictureCache = QHash<QString, PictureRef>;

// The first non-space character picks the kind: a quote means text, a letter means a function-like
// value, anything else a number; each kind must use up the whole value.
bool parseValue(QStringView s, const std::function<QByteArray(const QString&)>& loadPicture,
                PictureCache& pictures, QVariant* out)
{
    ValueReader r(s);
    r.skipSpace();
    if (s.trimmed().startsWith(u'"')) {
        QString t;
        if (!r.text(&t) || !r.atEnd())
            return false;
        *out = t;
        return true;
    }
    QString kind;
    if (r.word(&kind)) {
        if (!r.eat(u'('))
            return false;
        if (kind == QLatin1String("picture")) {
            QString file;
            if (!r.text(&file) || !r.eat(u')') || !r.atEnd())
                return false;
            // An empty file name gives the empty picture without calling the loader.
            if (file.isEmpty()) {
                *out = QVariant::fromValue(PictureRef::emptyObject());
                return true;
            }
            auto cached = pictures.find(file);
            if (cached == pictures.end())
                cached = pictures.insert(file, PictureRef::fromData(loadPicture(file)));
            *out = QVariant::fromValue(*cached);
            return true;
        }
        if (kind == QLatin1String("font")) {
            QString face;
            // Exactly six comma-led numbers must follow the face before the ')'; fewer or more
            // make the value fail, so these starting values never reach the font.
            double v[6] = {8.25, 400, 0, 0, 0, 0};
            if (!r.text(&face))
                return false;
            for (double& x : v) {
                if (!r.eat(u',') || !r.number(&x))
                    return false;
            }
            if (!r.eat(u')') || !r.atEnd())
                return false;
            QFont f(face);
            f.setPointSizeF(v[0]);
            // The weight is truncated and clamped into 1..1000: 400 stays 400, and 0 becomes 1.
            f.setWeight(QFont::Weight(std::clamp(int(v[1]), 1, 1000)));
            f.setItalic(v[2] != 0);
            f.setUnderline(v[3] != 0);
            f.setStrikeOut(v[4] != 0);
            *out = f;
            return true;
        }
        return false;
    }
    double n = 0;
    // Only whole numbers from -2147483648 to 4294967295 pass: 2.5 and 4294967296 fail.
    if (!r.number(&n) || !r.atEnd() || n != std::floor(n) || n < -2147483648.0 || n > 4294967295.0)
        return false;
    // Kept whole: colours above 0x7FFFFFFF are 32-bit patterns, while an integer property refuses
    // what its 32 bits can't hold instead of wrapping it.
    if (n >= -2147483648.0 && n <= 2147483647.0)
        *out = qint32(n);
    else
        *out = qint64(n);
    return true;
}

} // namespace

// Sections keep their file order; the picture cache lives only for this call, so a file named by
// several buttons is loaded once per parse.
QList<ButtonDesign> parseButtonDesign(QIODevice& in,
                                      const std::function<QByteArray(const QString&)>& loadPicture,
                                      QStringList* errors)
{
    QList<ButtonDesign> out;
    PictureCache pictures;
    QTextStream ts(&in);
    ts.setEncoding(QStringConverter::Utf8);
    int lineNo = 0;
    while (!ts.atEnd()) {
        const QString line = ts.readLine();
        ++lineNo;
        const QString t = line.trimmed();
        if (t.isEmpty() || t.startsWith(u'#'))
            continue;
        // A bracketed line opens a new design named by the trimmed text between the brackets, and
        // the keys below it go into its bag.
        if (t.startsWith(u'[') && t.endsWith(u']')) {
            out.append({t.mid(1, t.size() - 2).trimmed(), {}});
            continue;
        }
        const qsizetype eq = t.indexOf(u'=');
        QVariant value;
        // A key line fails when it comes before any section, has no '=' or starts with '=', or has
        // a value that does not parse; it is reported with its 1-based number and its untrimmed
        // text.
        if (out.isEmpty() || eq <= 0 ||
            !parseValue(QStringView(t).mid(eq + 1), loadPicture, pictures, &value)) {
            if (errors)
                errors->append(QStringLiteral("line %1: %2").arg(lineNo).arg(line));
            continue;
        }
        out.last().bag.append(t.left(eq).trimmed(), value);
    }
    return out;
}

// Returns 0 for a null window or a design file that cannot be opened; designs naming no child
// ButtonEx are skipped and not counted.
int readButtonDesign(QWidget* window, const QString& resourcePath)
{
    if (!window)
        return 0;
    QFile file(resourcePath + QStringLiteral("/buttons"));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    // A picture file that cannot be opened loads as empty bytes rather than failing its line.
    const auto load = [&](const QString& name) {
        QFile f(resourcePath + u'/' + name);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    int read = 0;
    for (const ButtonDesign& d : parseButtonDesign(file, load)) {
        auto* button = window->findChild<ButtonEx*>(d.name);
        if (!button)
            continue;
        // The host keeps the extent in HIMETRIC beside the control's own entries.
        const auto toPixels = [](int himetric) {
            // HIMETRIC is hundredths of a millimetre, 2540 to the inch: 1455 gives 1455 * 96 /
            // 2540 = 54.99, rounded to 55 pixels.
            return int(std::lround(himetric * 96.0 / 2540.0));
        };
        QSize extent = button->size();
        if (d.bag.contains(QStringLiteral("_extentx")))
            extent.setWidth(toPixels(d.bag.read(QStringLiteral("_extentx"), 0).toInt()));
        if (d.bag.contains(QStringLiteral("_extenty")))
            extent.setHeight(toPixels(d.bag.read(QStringLiteral("_extenty"), 0).toInt()));
        // A missing extent key keeps that side of the button's current size; the resize comes
        // before ReadProperties, so the bag is applied at the stored size.
        button->resize(extent);
        button->ReadProperties(d.bag);
        ++read;
    }
    return read;
}

#include "platform/timetext.h"

namespace {

// The long time format with every time-zone field ('t', 'tt', 'ttt', 'tttt') and the blanks next
// to it removed; quoted literal text is left alone.
QString longTimeFormatWithoutZone(const QLocale& locale)
{
    const QString format = locale.timeFormat(QLocale::LongFormat);
    QString out;
    bool quoted = false;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        if (c == u'\'') {
            quoted = !quoted;
            out += c;
        } else if (!quoted && c == u't') {
            while (i + 1 < format.size() && format.at(i + 1) == u't')
                ++i;
        } else {
            out += c;
        }
    }
    return out.simplified();
}

} // namespace

QString localDateTimeText(const QDateTime& when, const QLocale& locale)
{
    const QString date = locale.toString(when.date(), QLocale::ShortFormat);
    const QTime t = when.time();
    if (t.hour() == 0 && t.minute() == 0 && t.second() == 0)
        return date;
    return date + u' ' + locale.toString(when.time(), longTimeFormatWithoutZone(locale));
}

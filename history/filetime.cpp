/*
 * Converts between the file's UTC time text and seconds or QDateTime; secondsOfIso reads the exact
 * twenty-character form by hand, and fromIsoUtc tries it before Qt's slower ISO parser.
 */
#include "history/filetime.h"

namespace history {

namespace {

// Days since 1970-01-01, with years counted from March so a leap day ends one, in 400-year eras of
// 146097 days. For 1970-01-01: y 1969, era 4, yoe 369, doy 306, doe 135080, and 4 × 146097 +
// 135080 − 719468 is 0.
qint64 daysFromCivil(int y, int m, int d)
{
    y -= m <= 2;
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return qint64(era) * 146097 + doe - 719468;
}

} // namespace

QString isoUtc(const QDateTime& t)
{
    return t.toUTC().toString(Qt::ISODate);
}

// Read by hand, quickly: a chart or a summary reads thousands or millions of them.
std::optional<qint64> secondsOfIso(QStringView t)
{
    if (t.size() != 20 || t[4] != u'-' || t[7] != u'-' || t[10] != u'T' || t[13] != u':' ||
        t[16] != u':' || t[19] != u'Z')
        return std::nullopt;
    const auto number = [&](int at, int digits, int* out) {
        int v = 0;
        for (int i = at; i < at + digits; ++i) {
            if (t[i] < u'0' || t[i] > u'9')
                return false;
            v = v * 10 + (t[i].unicode() - u'0');
        }
        *out = v;
        return true;
    };
    int y, mo, d, h, mi, s;
    if (!number(0, 4, &y) || !number(5, 2, &mo) || !number(8, 2, &d) || !number(11, 2, &h) ||
        !number(14, 2, &mi) || !number(17, 2, &s) || mo < 1 || mo > 12 || d < 1 || d > 31)
        return std::nullopt;
    return daysFromCivil(y, mo, d) * 86400 + h * 3600 + mi * 60 + s;
}

QDateTime fromIsoUtc(const QString& text)
{
    if (const std::optional<qint64> seconds = secondsOfIso(text))
        return QDateTime::fromSecsSinceEpoch(*seconds, Qt::UTC);
    // Other ISO 8601 text, such as text with an offset or fractions of a second, goes through Qt.
    return QDateTime::fromString(text, Qt::ISODate).toUTC();
}

} // namespace history

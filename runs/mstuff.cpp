/*
 * Turns a stored search address into the one to fetch, trimming spaces at both ends and escaping
 * what is left in a single pass.
 */
#include "runs/mstuff.h"

QString PrepareAddress(const QString& address)
{
    qsizetype first = 0;
    qsizetype last = address.size();
    while (first < last && address.at(first) == u' ')
        ++first;
    while (last > first && address.at(last - 1) == u' ')
        --last;

    // One pass, so nothing inserted is looked at again.
    QString prepared;
    // Each character grows to at most three, as with %27, so one reserve covers the whole result.
    prepared.reserve((last - first) * 3);
    for (qsizetype i = first; i < last; ++i) {
        const QChar c = address.at(i);
        if (c == u' ')
            prepared += u'+';
        else if (c == u'\'')
            prepared += QLatin1String("%27");
        else if (c == u'"')
            prepared += QLatin1String("%22");
        else
            prepared += c;
    }
    return prepared;
}

/*
 * Walks the caption once, stepping over each "&&" pair, so "A&&B&C" yields "C" and "A&&B" yields
 * nothing.
 */
#include "controls/buttonex/accesskey.h"

std::optional<QString> accessKeyOf(const QString& caption)
{
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption[i] != u'&')
            continue;
        if (i + 1 < caption.size() && caption[i + 1] == u'&') {
            ++i;
            continue;
        }
        return i + 1 < caption.size() ? QString(caption[i + 1]) : QString();
    }
    return std::nullopt;
}

/*
 * Gives QTest a printable form of SearchCriteria, so that a failed QCOMPARE of two criteria shows
 * every field of both on one line.
 */
#pragma once

#include "editor/searchcriteria.h"

#include <QTest>

// Failed comparisons of criteria print every field.
inline char* toString(const SearchCriteria& c)
{
    // Each arg call fills the lowest-numbered placeholders still left, so the calls must keep the
    // order of the names in the text; a field put in between would shift every later one.
    const QString text =
        QStringLiteral("name=%1 title=%2 mode=%3 desc=%4 exclude=%5 category=%6 number=%7 "
                       "country=%8 currency=%9 sort=%10 min=%11 max=%12 kind=%13 alert=%14 "
                       "distance=%15 miles=%16 zip=%17")
            .arg(c.name, c.title)
            .arg(c.matchMode)
            .arg(c.searchDescriptions)
            .arg(c.excludedWords)
            .arg(c.category)
            .arg(c.categoryNumber)
            .arg(c.country)
            .arg(c.currency)
            .arg(c.sortOrder)
            .arg(c.lowestPrice, c.highestPrice)
            .arg(c.listingKind)
            .arg(c.soundAlert)
            .arg(c.byDistance)
            .arg(c.distance, c.postalCode);
    // QTest takes the returned heap copy and frees it after printing; the local text cannot be
    // handed out itself.
    return QTest::toString(text);
}

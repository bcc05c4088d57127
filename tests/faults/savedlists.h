#pragma once

#include "list/savedsearch.h"

#include <QList>
#include <QString>

// The two versions of a large list that the saver writes in turn. They differ in every row and
// in length, so a file that mixes them, or is cut short, parses to neither.
namespace savedlists {

inline QList<SavedSearch> version(int which, int rows = 3000)
{
    QList<SavedSearch> list;
    list.reserve(rows);
    const QString tag = which == 0 ? QStringLiteral("old") : QStringLiteral("new version");
    for (int i = 0; i < rows; ++i)
        list.append({QStringLiteral("%1 search %2").arg(tag).arg(i),
                     QStringLiteral("1/2/26 3:04 PM"), QString::number(i + which),
                     QStringLiteral("http://127.0.0.1/search?q=%1+%2&frpp=200 ").arg(tag).arg(i),
                     RowIcon::Plain});
    return list;
}

} // namespace savedlists

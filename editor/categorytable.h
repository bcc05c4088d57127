#pragma once

#include <QList>
#include <QString>

// One row of the category list: the text the list shows and the marketplace's category number.
struct CategoryRow {
    QString text;
    QString number;
};

// The 27 categories in list order; every number is distinct.
const QList<CategoryRow>& categoryTable();

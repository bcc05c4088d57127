#pragma once

#include "runs/fetchoutcome.h"

#include <QMetaType>
#include <QTest>

// Outcomes as data-table columns, and as QCOMPARE prints them on a mismatch.
Q_DECLARE_METATYPE(FetchOutcome)

inline char* toString(const FetchOutcome& outcome)
{
    return QTest::toString(QStringLiteral("{\"%1\", %2, \"%3\"}")
                               .arg(outcome.result,
                                    outcome.httpStatus ? QString::number(*outcome.httpStatus)
                                                       : QStringLiteral("no status"),
                                    outcome.reason));
}

#pragma once

#include <QString>
#include <QStringList>

class QLabel;

// The promotional texts of the link at the bottom of the main window, indexed 0 to 9.
extern const QStringList PromoTexts;

// The index that a draw r from [0, 1) picks: r × 9 rounded half to even, so 0 and 9 come half
// as often as the others.
int promoIndex(double r);

// Sets the label's text and tooltip to one of PromoTexts, picked at random.
void GetRandomLabel(QLabel* label);

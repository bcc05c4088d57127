#include "mgetrandomlabel.h"

#include "rounding.h"

#include <QLabel>
#include <chrono>
#include <random>

const QStringList PromoTexts = {
    QStringLiteral("Quillstone - the notebook that files itself"),
    QStringLiteral("Try Harbourmaster: every download in its berth"),
    QStringLiteral("Tavrin keeps an eye on your eBay searches"),
    QStringLiteral("Pennywise Ledger - household accounts made painless"),
    QStringLiteral("Get Snapfold: screenshots, folded neatly"),
    QStringLiteral("Lanternfish - find any file in the dark"),
    QStringLiteral("Metronome Clock: the desktop clock that keeps the beat"),
    QStringLiteral("Try Gazetteer - your own offline atlas"),
    QStringLiteral("Wordloom - the thesaurus that sits in your tray"),
    QStringLiteral("Click this link!"),
};

int promoIndex(double r)
{
    return int(roundHalfEven(r * 9));
}

void GetRandomLabel(QLabel* label)
{
    // Seeded afresh from the clock on every call.
    std::mt19937_64 generator(
        std::uint64_t(std::chrono::system_clock::now().time_since_epoch().count()));
    const double r = std::uniform_real_distribution<double>(0.0, 1.0)(generator);
    const QString& text = PromoTexts.at(promoIndex(r));
    label->setText(text);
    label->setToolTip(text);
}

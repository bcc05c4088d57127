#include "app/mgetrandomlabel.h"

#include "platform/rounding.h"

#include <QLabel>
#include <chrono>
#include <random>

// Other programs of the publisher, and one line about this one. Short enough to end before the
// Execute All button.
const QStringList PromoTexts = {
    QStringLiteral("Quillstone: notes that file themselves"),
    QStringLiteral("Try Harbourmaster downloads"),
    QStringLiteral("Tavrin watches eBay for you"),
    QStringLiteral("Pennywise household ledger"),
    QStringLiteral("Snapfold: tidy screenshots"),
    QStringLiteral("Lanternfish finds any file"),
    QStringLiteral("Metronome desktop clock"),
    QStringLiteral("Gazetteer: your offline atlas"),
    QStringLiteral("Wordloom thesaurus in your tray"),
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

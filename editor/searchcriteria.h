#pragma once

#include <QString>
#include <QStringList>

// The criteria of one search as the editor's controls hold them: texts as typed, lists by item
// index, check boxes as ticked or not. The defaults are the editor's starting values.
struct SearchCriteria {
    QString name{};                               // Text5
    QString title{};                              // Text1
    int matchMode = 0;                            // Combo1
    bool searchDescriptions = true;               // Check1
    QString excludedWords{};                      // Text2
    int category = 0;                             // Combo2
    QString categoryNumber = QStringLiteral("0"); // Text6
    int country = 2;                              // Combo3
    int currency = 2;                             // Combo5
    int sortOrder = 0;                            // Combo6
    QString lowestPrice{};                        // Text3
    QString highestPrice{};                       // Text4
    int listingKind = 0;                          // Combo4
    bool soundAlert = false;                      // Check2
    bool byDistance = false;                      // CheckDis
    QString distance{};                           // txtDisMiles
    QString postalCode{};                         // txtZip

    bool operator==(const SearchCriteria&) const = default;
};

// The list items that the address tells apart, in list order, as the address writes them.
// Germany, the last country, has no code: it chooses the German site instead.
const QStringList& matchModeCodes();   // Combo1
const QStringList& countryCodes();     // Combo3
const QStringList& currencyCodes();    // Combo5
const QStringList& sortValues();       // Combo6
const QStringList& listingKindCodes(); // Combo4

constexpr int kCountryGermany = 3;

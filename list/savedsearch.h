#pragma once

#include "runs/outcome.h"

#include <QString>

#include <memory>

// The lines of a row that the list file held in its less common encoding, with their texts as
// they were read. While a field keeps that text, a save writes its line back in that encoding,
// byte for byte; a changed field goes in the file's main encoding.
struct LinesAsRead {
    // Windows-1252, else UTF-8.
    bool windows1252 = false;
    // Name, last run, result and address; null for a line not kept this way.
    QString texts[4];
};

// One row of the search list. The four texts are the four lines of its group in search.txt; the
// icon is not stored.
struct SavedSearch {
    QString name;
    QString lastRun;
    QString result;
    QString address;
    RowIcon icon = RowIcon::Plain;
    // How the row's lines stood in the file it was read from; not part of the row's value.
    std::shared_ptr<const LinesAsRead> asRead = {};

    friend bool operator==(const SavedSearch& a, const SavedSearch& b)
    {
        return a.name == b.name && a.lastRun == b.lastRun && a.result == b.result &&
               a.address == b.address && a.icon == b.icon;
    }
};

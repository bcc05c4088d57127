#pragma once

#include "runs/fetchahead.h"

#include <QPersistentModelIndex>
#include <functional>
#include <vector>

class DesktopServices;
class HostPauses;
class HttpClient;
class SearchListModel;
struct SavedSearch;

// The fetches ahead of one run of all searches: every row's page is planned at the start, in the
// list's order, but those of the rows left out; a row deleted meanwhile, or whose address changed,
// drops its fetch; each row's turn takes what its own fetch gave.
class Pass {
public:
    // userAgent: the user's own for today's form; empty for the program's. leftOut: rows the pass
    // fetches nothing for.
    Pass(SearchListModel& model, HttpClient& client, HostPauses& pauses,
         const QString& userAgent = {},
         const std::function<bool(const SavedSearch&)>& leftOut = {});
    Pass(const Pass&) = delete;
    Pass& operator=(const Pass&) = delete;

    // The row's turn: the outcome of its fetch ahead when that one fetched this very address,
    // else of a fetch made now.
    FetchOutcome take(const QPersistentModelIndex& row, const QByteArray& address,
                      DesktopServices& services);
    // Stops the fetches ahead of rows that went, or whose address changed, in the rows given.
    void dropStale(int first, int last);
    // Stops the row's fetch ahead: its turn fetches again.
    void drop(const QPersistentModelIndex& row);

private:
    struct Planned {
        QPersistentModelIndex row;
        FetchAhead::Id id;
        QByteArray address;
    };

    SearchListModel& m_model;
    FetchAhead m_ahead;
    std::vector<Planned> m_planned;
};

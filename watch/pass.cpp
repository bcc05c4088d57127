/*
 * Plans one fetch ahead for each row not left out and hands the whole list to FetchAhead at once.
 * Later calls find a row's entry by its persistent index, so rows that move keep their fetch while
 * deleted or re-addressed ones lose it.
 */
#include "watch/pass.h"

#include "list/searchlistmodel.h"
#include "runs/mstuff.h"

#include <algorithm>

Pass::Pass(SearchListModel& model, HttpClient& client, HostPauses& pauses, const QString& userAgent,
           const std::function<bool(const SavedSearch&)>& leftOut)
    : m_model(model), m_ahead(client, pauses, userAgent)
{
    QList<FetchAhead::Search> searches;
    for (int i = 0; i < m_model.rowCount(); ++i) {
        // With no leftOut given, every row is planned.
        if (leftOut && leftOut(m_model.row(i)))
            continue;
        const QByteArray address = PrepareAddress(m_model.row(i).address).toLocal8Bit();
        // The id is the row's position at planning and never changes; the persistent index is what
        // follows the row afterwards.
        m_planned.push_back({m_model.index(i, 0), FetchAhead::Id(i), address});
        searches.append({FetchAhead::Id(i), address});
    }
    m_ahead.plan(searches);
}

FetchOutcome Pass::take(const QPersistentModelIndex& row, const QByteArray& address,
                        DesktopServices& services)
{
    const auto planned = std::find_if(m_planned.begin(), m_planned.end(),
                                      [&](const Planned& p) { return p.row == row; });
    // A row with no entry, left out or dropped, passes the all-ones id, which no planned row was
    // given.
    return m_ahead.take(planned == m_planned.end() ? ~FetchAhead::Id(0) : planned->id, address,
                        services);
}

void Pass::dropStale(int first, int last)
{
    for (auto planned = m_planned.begin(); planned != m_planned.end();) {
        const int at = planned->row.row();
        // A deleted row's row() is -1, below any first, so gone must be tested apart or it would
        // be skipped.
        const bool gone = !planned->row.isValid();
        if (!gone && (at < first || at > last)) {
            ++planned;
            continue;
        }
        // Compared after the same preparation as at planning, so only a change that prepares to
        // different bytes drops the fetch.
        if (gone || PrepareAddress(m_model.row(at).address).toLocal8Bit() != planned->address) {
            m_ahead.drop(planned->id);
            // erase gives the next entry, so the loop does not step again.
            planned = m_planned.erase(planned);
        } else {
            ++planned;
        }
    }
}

void Pass::drop(const QPersistentModelIndex& row)
{
    const auto planned = std::find_if(m_planned.begin(), m_planned.end(),
                                      [&](const Planned& p) { return p.row == row; });
    // Unplanned or already dropped rows are ignored, so a second drop does nothing.
    if (planned == m_planned.end())
        return;
    m_ahead.drop(planned->id);
    m_planned.erase(planned);
}

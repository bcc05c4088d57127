#include "app/rundisplay.h"

#include "list/searchlistmodel.h"
#include "platform/desktopservices.h"

#include <QRegion>
#include <QTimer>
#include <QTreeView>

namespace {

// A display frame: rows that finish within one are shown together.
constexpr int kFrameMs = 16;

} // namespace

RunDisplay::RunDisplay(DesktopServices& services, QTreeView& list)
    : m_services(services), m_list(list), m_follow(new QTimer(this))
{
    // A row still waiting for its page a frame after it was selected is brought into view then.
    m_follow->setSingleShot(true);
    m_follow->setInterval(kFrameMs);
    connect(m_follow, &QTimer::timeout, this, &RunDisplay::followCurrent);
}

void RunDisplay::followCurrent()
{
    if (m_list.currentIndex().isValid())
        m_list.scrollTo(m_list.currentIndex());
}

void RunDisplay::showRows(const QModelIndex& row, bool paced)
{
    if (row.isValid())
        m_unpainted.append(row);
    // Rows that finish faster than the display shows them are painted together: a click still
    // acts within a frame.
    if (paced && m_sincePaint.isValid() && m_sincePaint.elapsed() < kFrameMs)
        return;
    // A run of all searches moves the list to the selected row here, once a frame: each move
    // shifts the picture of the whole list.
    if (!m_list.hasAutoScroll())
        followCurrent();
    // Only the rows' new texts: the rest of the window has not changed, and painting all of it
    // after every row would cost a run more than its fetches.
    QRegion region;
    for (const QPersistentModelIndex& done : std::as_const(m_unpainted)) {
        if (done.isValid())
            region |= m_list.visualRect(done) |
                      m_list.visualRect(done.sibling(done.row(), SearchListModel::ColumnCount - 1));
    }
    m_unpainted.clear();
    if (!region.isEmpty())
        m_list.viewport()->repaint(region);
    m_services.PumpEvents();
    m_sincePaint.start();
}

void RunDisplay::beginPass()
{
    // The list follows the selected row when the rows are shown (showRows), not at every row.
    m_autoScroll = m_list.hasAutoScroll();
    m_list.setAutoScroll(false);
}

void RunDisplay::select(const QPersistentModelIndex& row)
{
    m_list.setCurrentIndex(row);
    m_follow->start();
}

void RunDisplay::endPass(bool windowClosed)
{
    if (!m_unpainted.isEmpty() && !windowClosed)
        showRows(QModelIndex(), false);
    m_follow->stop();
    m_list.setAutoScroll(m_autoScroll);
    if (!windowClosed)
        followCurrent();
}

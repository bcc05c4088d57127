#pragma once

#include "history/historyseries.h"
#include "history/seen.h"

#include <QString>
#include <QTimer>
#include <QWidget>
#include <optional>

class ButtonEx;
class HistoryStore;
class HistoryTableModel;
class QChartView;
class QDateTimeAxis;
class QLabel;
class QLineSeries;
class QScatterSeries;
class QStackedWidget;
class QTableView;
class QValueAxis;

// The history of one search address: its counts over time as a step chart with the runs that
// gave no count marked on the time axis and the count the user last saw marked on the line, and
// the table of its stretches, latest first. Modeless and resizable. The table reads its rows as
// they scroll into view; the chart draws at most about two points per pixel of its width, so any
// length of history opens at once. A run while it is open is added to what it shows.
class HistoryWindow : public QWidget {
    Q_OBJECT

public:
    HistoryWindow(HistoryStore& store, const QString& address, const QString& name,
                  QWidget* parent = nullptr);

    QString address() const { return m_address; }
    void setSearchName(const QString& name);

    QLineSeries* countSeries() const { return m_counts; }
    QScatterSeries* failureSeries() const { return m_failures; }
    QScatterSeries* seenSeries() const { return m_seen; }
    QDateTimeAxis* timeAxis() const { return m_timeAxis; }
    QValueAxis* countAxis() const { return m_countAxis; }
    HistoryTableModel* table() const { return m_model; }
    QChartView* chartView() const { return m_chartView; }
    // Whether the chart waits for the history's sums, which are being built.
    bool chartComing() const { return m_chartComing; }
    // The chart's time per bucket in milliseconds; 0 while it draws every stretch as it is.
    qint64 bucketMs() const { return m_builder.bucketMs(); }

    // How long "Copied 12 rows" stays.
    static constexpr int CopiedNoticeMs = 4000;

public slots:
    // Reads the search's history again and shows it.
    void refresh();
    // Adds what the runs since the last look added to the history.
    void appendRuns();
    // Marks the seen count afresh, after it was set.
    void refreshSeen();
    // Puts every stretch of the search on the clipboard as CSV.
    void CopyTable();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildControls();
    void readChart();
    void showChart();
    void showWhetherEmpty();
    // What the store tells of the history.
    void showNotice();
    // Whether the search has stopped working.
    void showStopped();
    // How many buckets the chart's width has room for.
    int bucketsForWidth();

    HistoryStore& m_store;
    QString m_address;
    QString m_name;
    HistoryTableModel* m_model = nullptr;
    QChartView* m_chartView = nullptr;
    QLineSeries* m_counts = nullptr;
    QScatterSeries* m_failures = nullptr;
    QScatterSeries* m_seen = nullptr;
    QDateTimeAxis* m_timeAxis = nullptr;
    QValueAxis* m_countAxis = nullptr;
    QTableView* m_table = nullptr;
    QStackedWidget* m_chartPlace = nullptr;
    QLabel* lChartComing = nullptr;
    QLabel* lNotice = nullptr;
    QLabel* lStopped = nullptr;
    QLabel* lEmpty = nullptr;
    QLabel* lCopied = nullptr;
    ButtonEx* bCopy = nullptr;

    history::ChartBuilder m_builder;
    std::optional<history::Seen> m_seenCount;
    bool m_chartComing = false;
    // The id of the latest stretch the chart holds, and the buckets it was read for.
    qint64 m_latestId = 0;
    int m_buckets = 0;
    QTimer m_copiedTimer;
    QTimer m_rebucketTimer;
};

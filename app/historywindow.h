#pragma once

#include <QString>
#include <QWidget>

class ButtonEx;
class HistoryStore;
class HistoryTableModel;
class QChartView;
class QDateTimeAxis;
class QLabel;
class QLineSeries;
class QScatterSeries;
class QTableView;
class QValueAxis;

// The history of one search address: its counts over time as a step chart with the runs that
// gave no count marked on the time axis, and the table of its stretches, latest first. Modeless;
// it reads the store afresh whenever refresh() is called.
class HistoryWindow : public QWidget {
    Q_OBJECT

public:
    HistoryWindow(HistoryStore& store, const QString& address, const QString& name,
                  QWidget* parent = nullptr);

    QString address() const { return m_address; }
    void setSearchName(const QString& name);

    QLineSeries* countSeries() const { return m_counts; }
    QScatterSeries* failureSeries() const { return m_failures; }
    HistoryTableModel* table() const { return m_model; }
    QChartView* chartView() const { return m_chartView; }

public slots:
    // Reads the search's history again and shows it.
    void refresh();
    // Puts the table on the clipboard as CSV.
    void CopyTable();

private:
    void buildControls();

    HistoryStore& m_store;
    QString m_address;
    HistoryTableModel* m_model = nullptr;
    QChartView* m_chartView = nullptr;
    QLineSeries* m_counts = nullptr;
    QScatterSeries* m_failures = nullptr;
    QDateTimeAxis* m_timeAxis = nullptr;
    QValueAxis* m_countAxis = nullptr;
    QTableView* m_table = nullptr;
    QLabel* lEmpty = nullptr;
    ButtonEx* bCopy = nullptr;
};

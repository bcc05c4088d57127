#include "app/historywindow.h"

#include "app/historytablemodel.h"
#include "controls/buttonex/buttondesign.h"
#include "controls/buttonex/buttonex.h"
#include "history/historyseries.h"
#include "history/historystore.h"
#include "history/historytext.h"
#include "platform/twips.h"

#include <QChart>
#include <QChartView>
#include <QClipboard>
#include <QDateTimeAxis>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineSeries>
#include <QScatterSeries>
#include <QTableView>
#include <QValueAxis>

namespace {

// The main window's colours: the list's pale blue as the background, its link red for failures.
const QColor kBackColour(0xEE, 0xEE, 0xFF);
const QColor kCountColour(0x00, 0x00, 0x80);
const QColor kFailureColour(0xFF, 0x00, 0x00);
const QColor kGridColour(0xAA, 0xAA, 0xCC);

QFont windowFont()
{
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPointSizeF(8.25);
    return font;
}

// A history of a single moment still gets an axis an hour wide.
constexpr qint64 kShortestSpanMs = 60 * 60 * 1000;

} // namespace

HistoryWindow::HistoryWindow(HistoryStore& store, const QString& address, const QString& name,
                             QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      m_store(store), m_address(address)
{
    setObjectName(QStringLiteral("HistoryWindow"));
    setAttribute(Qt::WA_DeleteOnClose);
    buildControls();
    setSearchName(name);
    refresh();
}

void HistoryWindow::buildControls()
{
    setFixedSize(twipsToPixels(9000), twipsToPixels(7755));
    setFont(windowFont());
    QPalette p = palette();
    p.setColor(QPalette::Window, kBackColour);
    setPalette(p);
    setAutoFillBackground(true);

    auto* chart = new QChart;
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->legend()->hide();
    chart->setBackgroundBrush(kBackColour);
    chart->setBackgroundRoundness(0);
    chart->setPlotAreaBackgroundBrush(Qt::white);
    chart->setPlotAreaBackgroundVisible(true);
    chart->setMargins(QMargins(2, 2, 2, 2));

    m_counts = new QLineSeries(chart);
    m_counts->setObjectName(QStringLiteral("counts"));
    m_counts->setName(tr("Count"));
    m_counts->setPen(QPen(kCountColour, 2));
    m_failures = new QScatterSeries(chart);
    m_failures->setObjectName(QStringLiteral("failures"));
    m_failures->setName(tr("No count"));
    m_failures->setColor(kFailureColour);
    m_failures->setBorderColor(kFailureColour);
    m_failures->setMarkerSize(7);
    chart->addSeries(m_counts);
    chart->addSeries(m_failures);

    const QFont axisFont = windowFont();
    m_timeAxis = new QDateTimeAxis(chart);
    QString dateFormat = QLocale().dateFormat(QLocale::ShortFormat);
    dateFormat.replace(QLatin1String("yyyy"), QLatin1String("yy"));
    // The date above the time: both on one line leave no room between the ticks.
    m_timeAxis->setFormat(dateFormat + QStringLiteral("'<br>'") +
                          QLocale().timeFormat(QLocale::ShortFormat));
    m_timeAxis->setTickCount(5);
    m_countAxis = new QValueAxis(chart);
    m_countAxis->setLabelFormat(QStringLiteral("%.0f"));
    for (QAbstractAxis* axis :
         {static_cast<QAbstractAxis*>(m_timeAxis), static_cast<QAbstractAxis*>(m_countAxis)}) {
        axis->setLabelsFont(axisFont);
        axis->setGridLineColor(kGridColour);
    }
    chart->addAxis(m_timeAxis, Qt::AlignBottom);
    chart->addAxis(m_countAxis, Qt::AlignLeft);
    for (QAbstractSeries* series :
         {static_cast<QAbstractSeries*>(m_counts), static_cast<QAbstractSeries*>(m_failures)}) {
        series->attachAxis(m_timeAxis);
        series->attachAxis(m_countAxis);
    }

    m_chartView = new QChartView(chart, this);
    m_chartView->setObjectName(QStringLiteral("chartView"));
    m_chartView->setGeometry(twipsRect(120, 120, 8760, 3900));
    m_chartView->setRenderHint(QPainter::Antialiasing);
    m_chartView->setFrameShape(QFrame::NoFrame);

    m_model = new HistoryTableModel(this);
    m_table = new QTableView(this);
    m_table->setObjectName(QStringLiteral("tableView"));
    m_table->setGeometry(twipsRect(120, 4140, 8760, 2880));
    m_table->setModel(m_model);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setWordWrap(false);
    m_table->verticalHeader()->hide();
    // Fixed row heights: a long history opens without measuring every row.
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->verticalHeader()->setDefaultSectionSize(m_table->fontMetrics().height() + 4);
    m_table->horizontalHeader()->setStretchLastSection(true);
    const int widths[] = {1950, 1950, 600, 1200};
    for (int column = 0; column < int(std::size(widths)); ++column)
        m_table->setColumnWidth(column, twipsToPixels(widths[column]));
    QPalette tablePalette = m_table->palette();
    tablePalette.setColor(QPalette::Base, kBackColour);
    m_table->setPalette(tablePalette);

    lEmpty = new QLabel(tr("No runs of this search have been recorded yet."), this);
    lEmpty->setObjectName(QStringLiteral("lEmpty"));
    lEmpty->setGeometry(twipsRect(120, 120, 8760, 6900));
    lEmpty->setAlignment(Qt::AlignCenter);

    bCopy = new ButtonEx(this);
    bCopy->setObjectName(QStringLiteral("bCopy"));
    bCopy->setCaption(tr("Copy as CSV"));
    bCopy->setGeometry(twipsRect(7230, 7140, 1650, 465));
    readButtonDesign(this, QStringLiteral(":/design/HistoryWindow"));
    connect(bCopy, &ButtonEx::Click, this, &HistoryWindow::CopyTable);
}

void HistoryWindow::setSearchName(const QString& name)
{
    setWindowTitle(tr("History of %1").arg(name));
}

void HistoryWindow::refresh()
{
    const QList<Stretch> stretches = m_store.stretches(m_address);
    const history::ChartPoints points = history::chartPoints(stretches);
    m_model->setStretches(stretches);
    m_counts->replace(points.steps);
    m_failures->replace(points.failures);
    qint64 from = points.earliest;
    qint64 to = points.latest;
    if (to - from < kShortestSpanMs) {
        const qint64 middle = from + (to - from) / 2;
        from = middle - kShortestSpanMs / 2;
        to = middle + kShortestSpanMs / 2;
    }
    m_timeAxis->setRange(QDateTime::fromMSecsSinceEpoch(from), QDateTime::fromMSecsSinceEpoch(to));
    m_countAxis->setRange(0, points.highest > 0 ? points.highest * 1.1 : 1);
    m_countAxis->applyNiceNumbers();

    const bool empty = stretches.isEmpty();
    lEmpty->setVisible(empty);
    m_chartView->setVisible(!empty);
    m_table->setVisible(!empty);
    bCopy->setEnabled(!empty);
}

void HistoryWindow::CopyTable()
{
    QGuiApplication::clipboard()->setText(history::csv(m_model->stretches()));
}

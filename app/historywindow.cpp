#include "app/historywindow.h"

#include "app/historytablemodel.h"
#include "app/windowaccessible.h"
#include "artwork/artwork.h"
#include "controls/buttonex/buttondesign.h"
#include "controls/buttonex/buttonex.h"
#include "history/historystore.h"
#include "history/historytext.h"
#include "history/stopped.h"
#include "platform/twips.h"
#include "platform/windowstyle.h"
#include "runs/counttext.h"

#include <QChart>
#include <QChartView>
#include <QClipboard>
#include <QDateTimeAxis>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineSeries>
#include <QScatterSeries>
#include <QShortcut>
#include <QStackedWidget>
#include <QTableView>
#include <QVBoxLayout>
#include <QValueAxis>

namespace {

// Counts in navy, failures in the links' red, the seen count in green; the grid in the windows'
// colour.
const QColor kCountColour(0x00, 0x00, 0x80);
const QColor kFailureColour(0xFF, 0x00, 0x00);
const QColor kSeenColour(0x00, 0x80, 0x00);
const QColor kGridColour(0xAA, 0xAA, 0xCC);
// What keeps the history from being written stands out in dark red.
const QColor kNoticeColour(0x80, 0x00, 0x00);

// Room the count axis and the chart's margins take from the chart's width.
constexpr int kAxisRoom = 80;
// Stretches read at a time for a copy of the whole history.
constexpr int kCopyPage = 10000;

} // namespace

HistoryWindow::HistoryWindow(HistoryStore& store, const QString& address, const QString& name,
                             QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint),
      m_store(store), m_address(address)
{
    setObjectName(QStringLiteral("HistoryWindow"));
    windowaccessible::install();
    setAttribute(Qt::WA_DeleteOnClose);
    buildControls();
    setSearchName(name);
    refresh();
}

void HistoryWindow::buildControls()
{
    windowstyle::useStandInFaces();
    resize(twipsToPixels(9000), twipsToPixels(7755));
    setMinimumSize(twipsToPixels(6000), twipsToPixels(5000));
    setFont(windowstyle::windowFont());
    setWindowIcon(artwork::windowIcon());
    QPalette p = palette();
    p.setColor(QPalette::Window, windowstyle::boxColour());
    windowstyle::useReadableDisabledText(p);
    setPalette(p);
    setAutoFillBackground(true);

    auto* chart = new QChart;
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->legend()->hide();
    chart->setBackgroundBrush(windowstyle::boxColour());
    chart->setBackgroundRoundness(0);
    chart->setPlotAreaBackgroundBrush(Qt::white);
    chart->setPlotAreaBackgroundVisible(true);
    chart->setMargins(QMargins(2, 2, 2, 2));
    // 12,000 rather than 12000.
    chart->setLocalizeNumbers(true);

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
    m_seen = new QScatterSeries(chart);
    m_seen->setObjectName(QStringLiteral("seen"));
    m_seen->setName(tr("Seen"));
    m_seen->setMarkerShape(QScatterSeries::MarkerShapeRotatedRectangle);
    m_seen->setColor(kSeenColour);
    m_seen->setBorderColor(Qt::white);
    m_seen->setMarkerSize(11);
    chart->addSeries(m_counts);
    chart->addSeries(m_failures);
    chart->addSeries(m_seen);

    const QFont axisFont = windowstyle::windowFont();
    m_timeAxis = new QDateTimeAxis(chart);
    QString dateFormat = QLocale().dateFormat(QLocale::ShortFormat);
    dateFormat.replace(QLatin1String("yyyy"), QLatin1String("yy"));
    // The date above the time: both on one line leave no room between the ticks.
    m_timeAxis->setFormat(dateFormat + QStringLiteral("'<br>'") +
                          QLocale().timeFormat(QLocale::ShortFormat));
    m_timeAxis->setTickCount(5);
    m_countAxis = new QValueAxis(chart);
    m_countAxis->setLabelFormat(QStringLiteral("%.0f"));
    m_countAxis->setTickType(QValueAxis::TicksDynamic);
    m_countAxis->setTickAnchor(0);
    m_countAxis->setMinorTickCount(0);
    for (QAbstractAxis* axis :
         {static_cast<QAbstractAxis*>(m_timeAxis), static_cast<QAbstractAxis*>(m_countAxis)}) {
        axis->setLabelsFont(axisFont);
        axis->setGridLineColor(kGridColour);
    }
    chart->addAxis(m_timeAxis, Qt::AlignBottom);
    chart->addAxis(m_countAxis, Qt::AlignLeft);
    for (QAbstractSeries* series :
         {static_cast<QAbstractSeries*>(m_counts), static_cast<QAbstractSeries*>(m_failures),
          static_cast<QAbstractSeries*>(m_seen)}) {
        series->attachAxis(m_timeAxis);
        series->attachAxis(m_countAxis);
    }

    m_chartView = new QChartView(chart, this);
    m_chartView->setObjectName(QStringLiteral("chartView"));
    m_chartView->setAccessibleName(tr("Counts over time"));
    m_chartView->setRenderHint(QPainter::Antialiasing);
    m_chartView->setFrameShape(QFrame::NoFrame);
    m_chartView->setMinimumHeight(twipsToPixels(2000));
    // The chart is only looked at: the keyboard goes from the table to the button and back,
    // and no unnamed part of the chart stands in the way.
    m_chartView->setFocusPolicy(Qt::NoFocus);
    m_chartView->viewport()->setFocusPolicy(Qt::NoFocus);
    m_chartView->viewport()->setAccessibleName(m_chartView->accessibleName());

    m_model = new HistoryTableModel(m_store, m_address, this);
    m_table = new QTableView(this);
    m_table->setObjectName(QStringLiteral("tableView"));
    m_table->setAccessibleName(tr("Runs"));
    m_table->setModel(m_model);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The arrow keys move between the cells; Tab, with or without Ctrl, leaves the table.
    m_table->setTabKeyNavigation(false);
    m_table->installEventFilter(this);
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
    tablePalette.setColor(QPalette::Base, windowstyle::boxColour());
    m_table->setPalette(tablePalette);

    // Where a history of an earlier version is being summed up, its place until it is ready.
    lChartComing = new QLabel(tr("The chart is being prepared from the whole history; it shows "
                                 "here once it is ready. The runs are below."),
                              this);
    lChartComing->setObjectName(QStringLiteral("lChartComing"));
    lChartComing->setAlignment(Qt::AlignCenter);
    lChartComing->setWordWrap(true);
    // A stack gives the hidden chart its size too, which its buckets are read for.
    m_chartPlace = new QStackedWidget(this);
    m_chartPlace->addWidget(m_chartView);
    m_chartPlace->addWidget(lChartComing);

    // What keeps the history from being written, or a file set aside, in the window's words.
    lNotice = new QLabel(this);
    lNotice->setObjectName(QStringLiteral("lNotice"));
    lNotice->setWordWrap(true);
    lNotice->setTextFormat(Qt::PlainText);
    QPalette noticePalette = lNotice->palette();
    noticePalette.setColor(QPalette::WindowText, kNoticeColour);
    lNotice->setPalette(noticePalette);
    lNotice->hide();

    // A search that has stopped working says so above its history.
    lStopped = new QLabel(this);
    lStopped->setObjectName(QStringLiteral("lStopped"));
    lStopped->setWordWrap(true);
    lStopped->setTextFormat(Qt::PlainText);
    lStopped->setPalette(noticePalette);
    lStopped->hide();

    lEmpty = new QLabel(tr("No runs of this search have been recorded yet."), this);
    lEmpty->setObjectName(QStringLiteral("lEmpty"));
    lEmpty->setAlignment(Qt::AlignCenter);

    lCopied = new QLabel(this);
    lCopied->setObjectName(QStringLiteral("lCopied"));
    m_copiedTimer.setSingleShot(true);
    m_copiedTimer.setInterval(CopiedNoticeMs);
    connect(&m_copiedTimer, &QTimer::timeout, lCopied, &QLabel::clear);

    bCopy = new ButtonEx(this);
    bCopy->setObjectName(QStringLiteral("bCopy"));
    bCopy->setCaption(tr("Copy as CSV"));
    bCopy->resize(twipsToPixels(1650), twipsToPixels(465));
    readButtonDesign(this, QStringLiteral(":/design/HistoryWindow"));
    bCopy->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(bCopy, &ButtonEx::Click, this, &HistoryWindow::CopyTable);

    // The chart and the table share the room, the chart a little more of it.
    const int margin = twipsToPixels(120);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(margin, margin, margin, margin);
    layout->setSpacing(twipsToPixels(120));
    layout->addWidget(lNotice);
    layout->addWidget(lStopped);
    layout->addWidget(m_chartPlace, 4);
    layout->addWidget(m_table, 3);
    layout->addWidget(lEmpty, 7);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(lCopied, 1);
    bottom->addWidget(bCopy);
    layout->addLayout(bottom);

    for (const QKeySequence& keys :
         {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)})
        new QShortcut(keys, this, this, &QWidget::close);
    new QShortcut(QKeySequence::Copy, this, this, &HistoryWindow::CopyTable);

    connect(&m_store, &HistoryStore::noticeChanged, this, &HistoryWindow::showNotice);
    connect(&m_store, &HistoryStore::chartReady, this, [this] {
        if (!m_chartComing)
            return;
        readChart();
        showChart();
    });

    m_rebucketTimer.setSingleShot(true);
    m_rebucketTimer.setInterval(100);
    connect(&m_rebucketTimer, &QTimer::timeout, this, [this] {
        const int buckets = bucketsForWidth();
        if (std::abs(buckets - m_buckets) * 4 > m_buckets) {
            readChart();
            showChart();
        }
    });
}

void HistoryWindow::setSearchName(const QString& name)
{
    setWindowTitle(tr("History of %1").arg(name));
    m_name = name;
    showStopped();
}

int HistoryWindow::bucketsForWidth()
{
    if (QLayout* l = layout())
        l->activate();
    // Two pixels a bucket, each bucket at most four points: at most two points a pixel.
    // The chart's place, not the chart: while a note stands in its place the chart keeps the
    // size it last showed at.
    return std::max(64, (m_chartPlace->width() - kAxisRoom) / 2);
}

void HistoryWindow::refresh()
{
    showNotice();
    showStopped();
    m_model->reload();
    readChart();
    showChart();
}

void HistoryWindow::readChart()
{
    m_chartComing = false;
    m_buckets = bucketsForWidth();
    m_builder = history::ChartBuilder();
    m_latestId = 0;
    m_seenCount = m_store.seen(m_address);
    const std::optional<HistoryStore::Extent> extent = m_store.extent(m_address);
    if (!extent)
        return;
    const history::TimeSpan span = history::timeSpan(extent->earliest.toMSecsSinceEpoch(),
                                                     extent->latest.lastRun.toMSecsSinceEpoch());
    const qint64 bucketMs = std::max<qint64>(1, (span.to - span.from) / m_buckets);
    bool summarised = false;
    const QList<history::ChartPiece> pieces = m_store.chartPieces(m_address, bucketMs, &summarised);
    m_chartComing = pieces.isEmpty() && m_store.chartComing();
    if (m_chartComing)
        return;
    if (!summarised && pieces.size() <= 2 * m_buckets)
        m_builder = history::ChartBuilder();
    else
        m_builder = history::ChartBuilder(span.from, bucketMs);
    for (const history::ChartPiece& piece : pieces)
        m_builder.add(piece);
    // The slots know when counts began, not how long the latest one has held.
    if (summarised)
        m_builder.add(history::chartPiece(extent->latest));
    m_latestId = extent->latest.id;
}

void HistoryWindow::appendRuns()
{
    showNotice();
    showStopped();
    const HistoryTableModel::Update update = m_model->takeNewRuns();
    // The chart comes whole, the new runs with it.
    if (m_chartComing) {
        showWhetherEmpty();
        return;
    }
    if (update.reloaded) {
        readChart();
        showChart();
        return;
    }
    if (update.changed.isEmpty())
        return;
    for (const Stretch& s : update.changed) {
        const history::ChartPiece piece = history::chartPiece(s);
        if (s.id == m_latestId)
            m_builder.replaceLast(piece);
        else
            m_builder.add(piece);
        m_latestId = s.id;
    }
    // Read afresh when the runs have outgrown the buckets: every stretch as it is for too many,
    // or far more buckets than the chart has room for.
    const history::ChartPoints points = m_builder.points();
    const history::TimeSpan span = history::timeSpan(points.earliest, points.latest);
    const bool outgrown =
        m_builder.exact()
            ? m_builder.pieces() > 2 * m_buckets
            : (span.to - m_builder.origin()) / m_builder.bucketMs() > 3 * qint64(m_buckets) / 2;
    if (outgrown)
        readChart();
    m_seenCount = m_store.seen(m_address);
    showChart();
}

void HistoryWindow::refreshSeen()
{
    m_seenCount = m_store.seen(m_address);
    showChart();
}

void HistoryWindow::showChart()
{
    const history::ChartPoints points = m_builder.points();
    // Each change redraws a series whole; a run changes one of them at most.
    if (m_counts->points() != points.steps)
        m_counts->replace(points.steps);
    if (m_failures->points() != points.failures)
        m_failures->replace(points.failures);
    // A single moment draws no line: its count shows as a point.
    const bool oneMoment =
        !points.steps.isEmpty() && points.steps.first().x() == points.steps.last().x();
    m_counts->setPointsVisible(oneMoment);

    double highest = points.highest;
    if (m_seenCount && m_builder.pieces() > 0) {
        // Marked on the line where the user saw it; a look after the latest run saw the latest.
        const qint64 at =
            std::clamp(m_seenCount->at.toMSecsSinceEpoch(), points.earliest, points.latest);
        m_seen->replace({QPointF(at, m_seenCount->count)});
        highest = std::max(highest, m_seenCount->count);
    } else {
        m_seen->clear();
    }

    const history::TimeSpan span = history::timeSpan(points.earliest, points.latest);
    m_timeAxis->setRange(QDateTime::fromMSecsSinceEpoch(span.from),
                         QDateTime::fromMSecsSinceEpoch(span.to));
    const history::CountAxis axis = history::countAxis(highest);
    m_countAxis->setRange(axis.min, axis.max);
    m_countAxis->setTickInterval(axis.step);
    showWhetherEmpty();
}

void HistoryWindow::showWhetherEmpty()
{
    const bool empty = m_model->rowCount() == 0;
    lEmpty->setVisible(empty);
    m_chartPlace->setVisible(!empty);
    m_chartPlace->setCurrentWidget(m_chartComing ? static_cast<QWidget*>(lChartComing)
                                                 : m_chartView);
    m_table->setVisible(!empty);
    bCopy->setEnabled(!empty);
}

void HistoryWindow::showNotice()
{
    const QString notice = m_store.notice();
    lNotice->setText(notice);
    lNotice->setVisible(!notice.isEmpty());
}

void HistoryWindow::showStopped()
{
    const std::optional<history::Stopped> stopped = m_store.stopped(m_address);
    lStopped->setText(stopped ? history::stoppedText(m_name, *stopped, m_store.now()) : QString());
    lStopped->setVisible(stopped.has_value());
}

bool HistoryWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_table && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool tab = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
        if (tab && (key->modifiers() & Qt::ControlModifier)) {
            focusNextPrevChild(key->key() == Qt::Key_Tab &&
                               !(key->modifiers() & Qt::ShiftModifier));
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void HistoryWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A chart made for a narrow window would look coarse maximised; after the resize settles.
    if (m_buckets > 0)
        m_rebucketTimer.start();
}

void HistoryWindow::CopyTable()
{
    QString text = history::csvHeader();
    qsizetype rows = 0;
    qint64 before = 0;
    for (;;) {
        const QList<Stretch> page = m_store.stretches(m_address, kCopyPage, before);
        if (page.isEmpty())
            break;
        text += history::csvLines(page);
        rows += page.size();
        before = page.last().id;
        if (page.size() < kCopyPage)
            break;
    }
    // A store that can't be read now: what the table holds.
    if (rows < m_model->rowCount()) {
        text = history::csv(m_model->stretches());
        rows = m_model->rowCount();
    }
    QGuiApplication::clipboard()->setText(text);
    lCopied->setText(
        counttext::counted(rows, tr("Copied %1 row"), tr("Copied %1 rows"), QLocale()));
    m_copiedTimer.start();
}

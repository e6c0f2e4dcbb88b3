/*
 * Builds the reports page once, as a day panel over a search panel, and from then on only
 * refreshes it. The day picker, the search field and the results list call the state, whose
 * changed() runs rebuild(), and that writes the state back into the widgets. Such writes could
 * come back as input, so they are compared with what is shown, made with signals blocked, or
 * stopped by the receiving handler. The buttons go to RecordsActions instead, whose changed()
 * refreshes only the buttons and the note through showActions().
 */
#include "pages/reports/reports_page.h"

#include "common/async.h"
#include "pages/orders/components/order_details.h"
#include "pages/orders/components/orders_style.h"
#include "pages/reports/records_actions.h"
#include "services/printer_service.h"
#include "widgets/filled_button.h"
#include "widgets/text_button.h"
#include "widgets/touch.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QCalendarWidget>
#include <QChart>
#include <QChartView>
#include <QDateEdit>
#include <QFileDialog>
#include <QFrame>
#include <QGraphicsLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>
#include <array>

namespace {

// Four tiles with three gaps of 12 take 4 * 200 + 3 * 12 = 836 pixels, and the panel's margins add
// 32.
constexpr int tileWidth = 200;
constexpr int tileColumns = 4;
constexpr int chartHeight = 320;
constexpr int resultsWidth = 560;
// The results and the details panel give way to the window down to these widths.
constexpr int narrowestResults = 280;
// With the gap of 24 between them the two columns need at least 280 + 24 + 360 = 664 pixels,
// before the panel's margins of 16 on each side.
constexpr int narrowestHistoryDetails = 360;
// Calendar cells a finger can hit: 7 rows (the weekdays and six weeks) under the month bar.
constexpr QSize calendarSize(420, 400);
// The details panel shows a whole usual order without scrolling.
constexpr int detailsHeight = 760;

QLabel* heading(const QString& text) {
    auto* label = new QLabel(text);
    label->setFont(OrdersStyle::font(22, 600));
    return label;
}

QFrame* card(const QString& name) {
    auto* frame = new QFrame;
    frame->setObjectName(name);
    // The selector names this frame alone, so the white background and round corners do not pass
    // to the widgets inside it.
    frame->setStyleSheet(
        QStringLiteral("#%1 { background: white; border-radius: 8px; }").arg(name));
    return frame;
}

QString shareText(const DayReport::Share& share) {
    return QStringLiteral("%1 (%2)").arg(penceText(share.pence)).arg(share.orders);
}

QString placedText(const HistoryEntry& entry) {
    const QDateTime when = (entry.placedAt.isValid() ? entry.placedAt : entry.firstSeenAt);
    if (!when.isValid())
        return OrdersStyle::placeholder;
    return QLocale(QLocale::English)
        .toString(when.toLocalTime(), QStringLiteral("ddd d MMM yyyy, h:mm AP"));
}

QString resultText(const HistoryEntry& entry) {
    const OrderPtr order = entry.order();
    const QString name =
        order && order->customer_name ? *order->customer_name : OrdersStyle::placeholder;
    const QString tel =
        order && order->customer_tel ? *order->customer_tel : OrdersStyle::placeholder;
    // One arg() call fills all four places at once, so a customer name holding %3 is not filled in
    // again.
    return QStringLiteral("#%1   %2   %3   %4").arg(entry.orderId, name, tel, placedText(entry));
}

// What the note over the results says of them.
QString resultsNote(const ReportsPageState& state, qsizetype shown) {
    // The order of the tests matters: a blank search says nothing even while one runs, and a
    // running search is told before an empty list, so "No order found." does not stand for a
    // search not yet finished. With 350 found and 200 rows held the note reads "350 orders found;
    // the newest 200 shown".
    if (state.searchText().trimmed().isEmpty())
        return QString();
    if (state.searching())
        return QStringLiteral("Searching…");
    if (shown == 0)
        return QStringLiteral("No order found.");
    if (state.foundCount() > shown)
        return QStringLiteral("%1 orders found; the newest %2 shown")
            .arg(state.foundCount())
            .arg(shown);
    return QStringLiteral("%1 order(s) found.").arg(shown);
}

} // namespace

ReportsPage::ReportsPage(OrderHistory* history, PrinterService* printer,
                         std::shared_ptr<NoticeSink> notices, QWidget* parent)
    : ReportsPage(new ReportsPageState(Clock::system(), history), printer, std::move(notices),
                  parent) {}

ReportsPage::ReportsPage(ReportsPageState* state, PrinterService* printer,
                         std::shared_ptr<NoticeSink> notices, QWidget* parent)
    : QWidget(parent), m_state(state), m_printer(printer) {
    setObjectName(QStringLiteral("reportsPage"));
    // The page owns the state from here, also one passed in by the caller, who need not delete it.
    m_state->setParent(this);
    // Without a printer the tickets are null, and printDayReport() answers with a notice instead
    // of printing.
    m_actions = new RecordsActions(m_state->history(), m_printer ? &m_printer->tickets() : nullptr,
                                   std::move(notices), this);
    connect(m_actions, &RecordsActions::changed, this, &ReportsPage::showActions);
    // The erased details must leave the list at once.
    connect(m_actions, &RecordsActions::erased, this,
            [this] { m_state->search(m_state->searchText()); });

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    // Both panels must exist before the first rebuild(), which writes to widgets of each. The
    // state's changed() is connected after them for the same reason, so nothing that happens
    // during building can refresh a half-made page.
    column->addWidget(dayPanel());
    column->addWidget(searchPanel());
    column->addStretch(1);

    connect(m_state, &ReportsPageState::changed, this, &ReportsPage::rebuild);
    rebuild();
}

// The key names the tile, its value label and the entry in m_figures. showFigures() looks the
// labels up by the same keys, so a key changed in only one of the two places would give it a null
// label.
QWidget* ReportsPage::figureTile(const QString& key, const QString& caption) {
    auto* tile = new QFrame;
    tile->setObjectName(QStringLiteral("tile_") + key);
    tile->setFixedWidth(tileWidth);
    tile->setStyleSheet(
        QStringLiteral("#tile_%1 { background: #fff3e0; border-radius: 6px; }").arg(key));
    auto* layout = new QVBoxLayout(tile);
    layout->setContentsMargins(12, 8, 12, 8);
    auto* title = new QLabel(caption);
    title->setFont(OrdersStyle::font(14));
    auto* value = new QLabel(OrdersStyle::placeholder);
    value->setObjectName(QStringLiteral("figure_") + key);
    value->setFont(OrdersStyle::font(22, 600));
    layout->addWidget(title);
    layout->addWidget(value);
    m_figures.insert(key, value);
    return tile;
}

QWidget* ReportsPage::dayPanel() {
    QFrame* panel = card(QStringLiteral("reportDayPanel"));
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);

    auto* top = new QHBoxLayout;
    top->addWidget(heading(QStringLiteral("Reports")));
    top->addSpacing(24);
    m_dayPicker = new QDateEdit;
    m_dayPicker->setObjectName(QStringLiteral("reportDayPicker"));
    m_dayPicker->setCalendarPopup(true);
    m_dayPicker->setDisplayFormat(QStringLiteral("ddd d MMM yyyy"));
    m_dayPicker->setLocale(QLocale(QLocale::English));
    m_dayPicker->setFont(OrdersStyle::font(16));
    m_dayPicker->setMinimumWidth(200);
    Touch::fitForFinger(m_dayPicker);
    m_dayPicker->calendarWidget()->setMinimumSize(calendarSize);
    // No future days: they have no orders.
    m_dayPicker->setMaximumDate(m_state->today());
    // Set after the maximum, as a date edit keeps its date within its range, and before the
    // connection below, so filling the picker does not count as a choice of day.
    m_dayPicker->setDate(m_state->day());
    connect(m_dayPicker, &QDateEdit::dateChanged, this, [this](QDate day) {
        // showDay() also sets the picker, which fires this signal; the comparison ends the round
        // there.
        if (day != m_state->day())
            m_state->setDay(day);
    });
    top->addWidget(m_dayPicker);
    m_notice = new QLabel;
    m_notice->setObjectName(QStringLiteral("reportNotice"));
    m_notice->setFont(OrdersStyle::font(14));
    top->addSpacing(16);
    top->addWidget(m_notice);
    top->addStretch(1);
    column->addLayout(top);
    column->addLayout(actionsRow());

    auto* tiles = new QGridLayout;
    tiles->setHorizontalSpacing(12);
    tiles->setVerticalSpacing(12);
    // Four to a row, so that the tiles fit a 1024 pixels wide screen.
    const std::array<std::pair<const char*, const char*>, 8> figures = {{
        {"orders", "Orders"},
        {"total", "Takings"},
        {"cash", "Cash"},
        {"card", "Card"},
        {"otherPayment", "Other payment"},
        {"averageAccept", "Placed to accepted"},
        {"delivery", "Delivery"},
        {"collection", "Collection"},
    }};
    for (size_t i = 0; i < figures.size(); ++i) {
        const int place = static_cast<int>(i);
        // Filled row by row: index 5 goes to 5 / 4 = row 1 and 5 % 4 = column 1, under the second
        // tile.
        tiles->addWidget(
            figureTile(QLatin1String(figures.at(i).first), QLatin1String(figures.at(i).second)),
            place / tileColumns, place % tileColumns);
    }
    // The column after the last tile is empty and takes the spare width, so the tiles stay
    // together on the left.
    tiles->setColumnStretch(tileColumns, 1);
    column->addLayout(tiles);

    m_hours = new QBarSet(QStringLiteral("Orders"));
    m_hours->setColor(OrdersStyle::orange);
    // All 24 bars exist from the start, so showFigures() can replace a bar by its hour as index.
    for (int hour = 0; hour < 24; ++hour)
        m_hours->append(0);
    auto* series = new QBarSeries;
    series->append(m_hours);
    m_chart = new QChart;
    // The chart takes over the series, the series its bar set, and the chart view below the chart,
    // so deleting the view deletes them all.
    m_chart->addSeries(series);
    m_chart->setTitle(QStringLiteral("Orders per hour"));
    m_chart->setAnimationOptions(QChart::NoAnimation);
    m_chart->legend()->hide();
    auto* hourAxis = new QBarCategoryAxis;
    QStringList hours;
    // Two digits each, 00 to 23: 7 becomes 07. Bar and label are matched by position, so both
    // loops must run over the same hours.
    for (int hour = 0; hour < 24; ++hour)
        hours.append(QStringLiteral("%1").arg(hour, 2, 10, QLatin1Char('0')));
    hourAxis->append(hours);
    m_chart->addAxis(hourAxis, Qt::AlignBottom);
    series->attachAxis(hourAxis);
    m_countAxis = new QValueAxis;
    m_countAxis->setLabelFormat(QStringLiteral("%d"));
    // Ticks stand at multiples of the interval counted from the anchor 0; showFigures() sets the
    // interval along with the range.
    m_countAxis->setTickType(QValueAxis::TicksDynamic);
    m_countAxis->setTickAnchor(0);
    m_chart->addAxis(m_countAxis, Qt::AlignLeft);
    series->attachAxis(m_countAxis);
    m_chartView = new QChartView(m_chart);
    m_chartView->setObjectName(QStringLiteral("ordersPerHourChart"));
    m_chartView->setRenderHint(QPainter::Antialiasing);
    m_chartView->setMinimumHeight(chartHeight);
    column->addWidget(m_chartView);
    return panel;
}

QLayout* ReportsPage::actionsRow() {
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    m_printReport = new FilledButton(QStringLiteral("Print day report"));
    m_printReport->setObjectName(QStringLiteral("printDayReportButton"));
    Touch::fitForFinger(m_printReport);
    connect(m_printReport, &QPushButton::clicked, this, [this] {
        startDetached(m_actions->printDayReport(m_state->day()),
                      QStringLiteral("Printing the day report"));
    });
    row->addWidget(m_printReport);
    row->addSpacing(12);
    auto* until = new QLabel(QStringLiteral("Export until"));
    until->setFont(OrdersStyle::font(15));
    row->addWidget(until);
    // No dates are set here: showDay() gives this picker its range and its date on the first
    // rebuild().
    m_exportUntil = new QDateEdit;
    m_exportUntil->setObjectName(QStringLiteral("exportUntilPicker"));
    m_exportUntil->setCalendarPopup(true);
    m_exportUntil->setDisplayFormat(QStringLiteral("d MMM yyyy"));
    m_exportUntil->setLocale(QLocale(QLocale::English));
    m_exportUntil->setFont(OrdersStyle::font(15));
    m_exportUntil->calendarWidget()->setMinimumSize(calendarSize);
    Touch::fitForFinger(m_exportUntil);
    row->addWidget(m_exportUntil);
    m_export = new FilledButton(QStringLiteral("Export"));
    m_export->setObjectName(QStringLiteral("exportButton"));
    Touch::fitForFinger(m_export);
    connect(m_export, &QPushButton::clicked, this, &ReportsPage::chooseExportFolder);
    row->addWidget(m_export);
    m_actionNote = new QLabel;
    m_actionNote->setObjectName(QStringLiteral("reportActionNote"));
    m_actionNote->setFont(OrdersStyle::font(14));
    m_actionNote->setWordWrap(true);
    row->addSpacing(12);
    row->addWidget(m_actionNote, 1);
    return row;
}

void ReportsPage::chooseExportFolder() {
    if (m_exportDialog)
        return;
    // Opened, never run: the page goes on while it is up.
    m_exportDialog =
        new QFileDialog(window(), QStringLiteral("Export to folder"), m_actions->exportFolder());
    m_exportDialog->setObjectName(QStringLiteral("exportFolderDialog"));
    m_exportDialog->setFileMode(QFileDialog::Directory);
    m_exportDialog->setOption(QFileDialog::ShowDirsOnly);
    m_exportDialog->setOption(QFileDialog::DontUseNativeDialog);
    m_exportDialog->setAcceptMode(QFileDialog::AcceptOpen);
    m_exportDialog->setLabelText(QFileDialog::Accept, QStringLiteral("Export here"));
    m_exportDialog->setAttribute(Qt::WA_DeleteOnClose);
    // The days are fixed as the dialog opens and captured by value, so a later change of either
    // picker does not alter this export. The later of the two dates is taken as the end, so that
    // the range cannot run backwards.
    const QDate first = m_state->day();
    const QDate last = std::max(first, m_exportUntil->date());
    connect(m_exportDialog, &QFileDialog::fileSelected, this,
            [this, first, last](const QString& folder) {
                // Set first, since exportDays() takes the folder from the actions and not as an
                // argument. It also becomes the folder the next dialog opens on.
                m_actions->setExportFolder(folder);
                startDetached(m_actions->exportDays(first, last),
                              QStringLiteral("Exporting the orders"));
            });
    m_exportDialog->open();
}

// Runs on changed() of the actions and at the end of each rebuild(), because the erase button
// depends on both: the selected order decides whether it is seen, a running action whether it can
// be pressed.
void ReportsPage::showActions() {
    // The actions share one busy flag and one message, so all three buttons are off while the flag
    // is set.
    m_printReport->setEnabled(!m_actions->busy());
    m_export->setEnabled(!m_actions->busy());
    m_actionNote->setText(m_actions->message());
    const OrderPtr order = m_state->selectedOrder();
    // The same test as in eraseCustomerOf(), which would do nothing for an order whose name and
    // phone are both blank; the button is not offered then.
    const bool named =
        order && ((order->customer_name && !order->customer_name->trimmed().isEmpty()) ||
                  (order->customer_tel && !order->customer_tel->trimmed().isEmpty()));
    m_erase->setVisible(named);
    m_erase->setEnabled(!m_actions->busy());
}

QWidget* ReportsPage::searchPanel() {
    QFrame* panel = card(QStringLiteral("historySearchPanel"));
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    column->addWidget(heading(QStringLiteral("Find an order")));

    m_search = new QLineEdit;
    m_search->setObjectName(QStringLiteral("historySearch"));
    m_search->setPlaceholderText(QStringLiteral("Customer name, phone or order id"));
    m_search->setFont(OrdersStyle::font(16));
    m_search->setMaximumWidth(resultsWidth);
    m_search->setClearButtonEnabled(true);
    Touch::fitForFinger(m_search);
    connect(m_search, &QLineEdit::textChanged, m_state, &ReportsPageState::search);
    column->addWidget(m_search);

    auto* row = new QHBoxLayout;
    row->setSpacing(24);
    auto* left = new QVBoxLayout;
    m_resultsNote = new QLabel;
    m_resultsNote->setObjectName(QStringLiteral("historyResultsNote"));
    m_resultsNote->setFont(OrdersStyle::font(14));
    // As tall empty as with a text: a note that comes and goes never moves the page below it.
    m_resultsNote->setMinimumHeight(m_resultsNote->fontMetrics().height());
    left->addWidget(m_resultsNote);
    m_results = new QListWidget;
    m_results->setObjectName(QStringLiteral("historyResults"));
    m_results->setMinimumWidth(narrowestResults);
    m_results->setMaximumWidth(resultsWidth);
    m_results->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_results->setMinimumHeight(300);
    m_results->setFont(OrdersStyle::font(15));
    // Long rows are cut at the edge (the details show them whole), and every row is a finger's
    // height.
    m_results->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_results->setTextElideMode(Qt::ElideRight);
    // One line each: the list lays out 200 rows without measuring every one.
    m_results->setUniformItemSizes(true);
    m_results->setStyleSheet(
        QStringLiteral("QListWidget::item { min-height: %1px; }").arg(Touch::targetHeight));
    Touch::scrollByDragging(m_results);
    // The row is an index into the state's results, so rows and results must keep the same order;
    // -1 means no row.
    connect(m_results, &QListWidget::currentRowChanged, m_state, &ReportsPageState::select);
    left->addWidget(m_results, 1);
    m_erase = new TextButton(QStringLiteral("Erase this customer's details"));
    m_erase->setObjectName(QStringLiteral("eraseCustomerButton"));
    Touch::fitForFinger(m_erase);
    connect(m_erase, &QPushButton::clicked, this, [this] {
        // Passing the page as the screen puts the question over its window. The order is the one
        // selected at the click, and a later selection does not change it.
        startDetached(m_actions->eraseCustomerOf(m_state->selectedOrder(), this),
                      QStringLiteral("Erasing a customer's details"));
    });
    m_erase->hide();
    left->addWidget(m_erase, 0, Qt::AlignLeft);
    row->addLayout(left, 1);

    m_detailsColumn = new QVBoxLayout;
    m_detailsPlaceholder = new QLabel(QStringLiteral("Select an order to see its details."));
    m_detailsPlaceholder->setObjectName(QStringLiteral("historyDetailsPlaceholder"));
    m_detailsPlaceholder->setFont(OrdersStyle::font(15));
    m_detailsColumn->addWidget(m_detailsPlaceholder, 0, Qt::AlignTop);
    row->addLayout(m_detailsColumn, 1);
    // Room beyond the widest results and details; the two take what they can first.
    row->addSpacerItem(new QSpacerItem(0, 0, QSizePolicy::Preferred, QSizePolicy::Minimum));
    column->addLayout(row);
    return panel;
}

// Runs at every changed() of the state, so also for changes that touch one part only. The costly
// parts compare with what they last drew and leave unchanged widgets alone.
void ReportsPage::rebuild() {
    showDay();
    showResults();
    showDetails();
    showActions();
}

void ReportsPage::showDay() {
    const DayReport& report = m_state->report();
    // The page may stay open past midnight. (A date edit given the range it has already still
    // lays the day panel out again.)
    const QDate today = m_state->today();
    if (m_dayPicker->maximumDate() != today)
        m_dayPicker->setMaximumDate(today);
    if (m_dayPicker->date() != m_state->day())
        m_dayPicker->setDate(m_state->day());

    // One notice at a time: a missing history hides the loading text, and loading hides the count
    // of unreadable totals.
    QString notice;
    if (!m_state->historyAvailable())
        notice = QStringLiteral("The order history is not available.");
    else if (m_state->loadingNoticed())
        notice = QStringLiteral("Loading…");
    else if (report.unreadableTotals > 0)
        notice = QStringLiteral("%1 order(s) without a readable total are not in the takings.")
                     .arg(report.unreadableTotals);
    // (setText leaves a label alone when the text is the same; clear() lays the panel out.)
    m_notice->setText(notice);
    // Only new figures are drawn again, all in one pass.
    if (report != m_shownReport) {
        showFigures(report);
        m_shownReport = report;
    }

    // "until" never before the chosen day, and no later than today.
    if (m_exportUntil->maximumDate() != today)
        m_exportUntil->setMaximumDate(today);
    // The minimum doubles as a record of the day this picker last followed. A rebuild for the same
    // day finds them equal and leaves a date set by hand.
    if (m_exportUntil->minimumDate() != m_state->day()) {
        // Another day chosen: the export is of that day alone until "until" is moved.
        m_exportUntil->setMinimumDate(m_state->day());
        // Raising the minimum would lift an earlier date by itself, but going back from Friday to
        // Monday would leave "until" on Friday, and the export would cover five days.
        m_exportUntil->setDate(m_state->day());
    }
}

void ReportsPage::showFigures(const DayReport& report) {
    m_figures.value(QStringLiteral("orders"))->setText(QString::number(report.orders));
    m_figures.value(QStringLiteral("total"))->setText(penceText(report.totalPence));
    m_figures.value(QStringLiteral("cash"))->setText(shareText(report.cash));
    m_figures.value(QStringLiteral("card"))->setText(shareText(report.card));
    m_figures.value(QStringLiteral("otherPayment"))->setText(shareText(report.otherPayment));
    m_figures.value(QStringLiteral("delivery"))->setText(shareText(report.delivery));
    m_figures.value(QStringLiteral("collection"))->setText(shareText(report.collection));
    m_figures.value(QStringLiteral("averageAccept"))
        ->setText(durationText(report.averageAcceptSeconds));

    int most = 0;
    for (int hour = 0; hour < 24; ++hour) {
        const int count = report.ordersPerHour[static_cast<size_t>(hour)];
        if (m_hours->at(hour) != count)
            m_hours->replace(hour, count);
        most = std::max(most, count);
    }
    // Whole-number ticks, at most about six of them.
    const int step = std::max(1, (most + 4) / 5);
    // The top is the highest bar rounded up to a whole step: (13 + 2) / 3 * 3 = 15. A day without
    // orders would give 0, so the step is the least and the axis then runs from 0 to 1.
    m_countAxis->setRange(0, std::max(step, (most + step - 1) / step * step));
    m_countAxis->setTickInterval(step);
    // Laid out now rather than after the next paint, which would then be followed by another.
    m_chart->layout()->activate();
}

void ReportsPage::showResults() {
    // Rows are made again only for new results, not at every key.
    if (m_state->results() != m_shownResults) {
        QStringList rows;
        for (const HistoryEntry& entry : m_state->results())
            rows.append(resultText(entry));
        // clear() drops the current row, which through currentRowChanged would reach the state as
        // a selection made by hand.
        const QSignalBlocker quiet(m_results);
        m_results->clear();
        m_results->addItems(rows);
        m_shownResults = m_state->results();
    }
    // Also puts the mark back on the selected order after a refill; blocked for the same reason,
    // as the state already knows its own selection.
    if (m_results->currentRow() != m_state->selectedIndex()) {
        const QSignalBlocker quiet(m_results);
        m_results->setCurrentRow(m_state->selectedIndex());
    }
    m_resultsNote->setText(resultsNote(*m_state, m_shownResults.size()));
}

void ReportsPage::showDetails() {
    const OrderPtr order = m_state->selectedOrder();
    if (!order) {
        if (m_details) {
            m_detailsColumn->removeWidget(m_details);
            // Deleted at once; the null pointer makes the next selection build a new panel.
            delete m_details;
            m_details = nullptr;
        }
        m_detailsPlaceholder->show();
        return;
    }
    m_detailsPlaceholder->hide();
    // The panel is made for the first selected order and then kept, with setOrder() changing what
    // it shows, until nothing is selected.
    if (!m_details) {
        m_details = new OrderDetails(order);
        m_details->setPrinter(m_printer);
        m_details->setObjectName(QStringLiteral("historyDetails"));
        m_details->setFixedHeight(detailsHeight);
        m_details->setMinimumWidth(narrowestHistoryDetails);
        m_details->setMaximumWidth(OrderDetails::panelWidth());
        m_details->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        m_detailsColumn->addWidget(m_details, 0, Qt::AlignTop);
    } else {
        m_details->setOrder(order);
    }
}

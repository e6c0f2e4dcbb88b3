#pragma once

#include "pages/reports/reports_page_state.h"

#include <QFileDialog>
#include <QHash>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>

class NoticeSink;
class OrderDetails;
class PrinterService;
class QPushButton;
class RecordsActions;
class QBarSet;
class QChart;
class QChartView;
class QDateEdit;
class QLabel;
class QLineEdit;
class QListWidget;
class QValueAxis;
class QVBoxLayout;

// The Reports screen: a day picker with the day's figures (orders, takings in total, by payment
// and by delivery or collection, the mean time to accept) and a bar chart of orders per hour;
// below, a search over the whole history whose selected order shows in the details panel of
// the orders screen, with its "Print" button. "Print day report" prints the chosen day's report;
// "Export" writes the days from the chosen one to "until" into a folder; a selected order's
// customer can have their details erased (RecordsActions).
class ReportsPage : public QWidget {
    Q_OBJECT

public:
    // Reads `history`; a chosen order's "Print" goes to `printer` (neither owned; either may be
    // null). Notices go to `notices` (noticesOrOwn).
    ReportsPage(OrderHistory* history, PrinterService* printer,
                std::shared_ptr<NoticeSink> notices = nullptr, QWidget* parent = nullptr);
    // For tests: a state of their own (owned by the page).
    explicit ReportsPage(ReportsPageState* state, PrinterService* printer = nullptr,
                         std::shared_ptr<NoticeSink> notices = nullptr, QWidget* parent = nullptr);

    ReportsPageState* state() const { return m_state; }
    // The value label of a figure: "orders", "total", "cash", "card", "otherPayment",
    // "delivery", "collection", "averageAccept"; null for any other key.
    QLabel* figure(const QString& key) const { return m_figures.value(key); }
    QChartView* chartView() const { return m_chartView; }
    OrderDetails* details() const { return m_details; }
    RecordsActions* actions() const { return m_actions; }
    // The folder chooser of "Export" while it is open; null otherwise.
    QFileDialog* exportDialog() const { return m_exportDialog; }

private:
    QWidget* dayPanel();
    QWidget* searchPanel();
    QWidget* figureTile(const QString& key, const QString& caption);
    QLayout* actionsRow();
    void chooseExportFolder();
    void showActions();
    void rebuild();
    void showDay();
    void showFigures(const DayReport& report);
    void showResults();
    void showDetails();

    ReportsPageState* m_state;
    PrinterService* m_printer;
    QDateEdit* m_dayPicker = nullptr;
    QLabel* m_notice = nullptr;
    QHash<QString, QLabel*> m_figures;
    QChart* m_chart = nullptr;
    QChartView* m_chartView = nullptr;
    QBarSet* m_hours = nullptr;
    QValueAxis* m_countAxis = nullptr;
    QLineEdit* m_search = nullptr;
    QListWidget* m_results = nullptr;
    QLabel* m_resultsNote = nullptr;
    QVBoxLayout* m_detailsColumn = nullptr;
    QLabel* m_detailsPlaceholder = nullptr;
    OrderDetails* m_details = nullptr;
    std::optional<DayReport> m_shownReport;
    QList<HistoryEntry> m_shownResults;
    RecordsActions* m_actions = nullptr;
    QPushButton* m_printReport = nullptr;
    QPushButton* m_export = nullptr;
    QDateEdit* m_exportUntil = nullptr;
    QLabel* m_actionNote = nullptr;
    QPushButton* m_erase = nullptr;
    // Deleted when it closes.
    QPointer<QFileDialog> m_exportDialog;
};

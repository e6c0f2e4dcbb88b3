#pragma once

#include "pages/reports/reports_page_state.h"

#include <QHash>
#include <QWidget>

class OrderDetails;
class PrinterService;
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
// the orders screen, with its "Print" button.
class ReportsPage : public QWidget {
    Q_OBJECT

public:
    // Reads `history`; a chosen order's "Print" goes to `printer` (neither owned; either may be
    // null).
    ReportsPage(OrderHistory* history, PrinterService* printer, QWidget* parent = nullptr);
    // For tests: a state of their own (owned by the page).
    explicit ReportsPage(ReportsPageState* state, PrinterService* printer = nullptr,
                         QWidget* parent = nullptr);

    ReportsPageState* state() const { return m_state; }
    // The value label of a figure: "orders", "total", "cash", "card", "otherPayment",
    // "delivery", "collection", "averageAccept"; null for any other key.
    QLabel* figure(const QString& key) const { return m_figures.value(key); }
    QChartView* chartView() const { return m_chartView; }
    OrderDetails* details() const { return m_details; }

private:
    QWidget* dayPanel();
    QWidget* searchPanel();
    QWidget* figureTile(const QString& key, const QString& caption);
    void rebuild();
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
    QStringList m_shownResults;
};

#pragma once

#include "models/order_model.h"

#include <QWidget>

class PrinterService;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

// The selected order in full: a print button, placed and due times, customer and address, the
// note, the items (scrolling in a 250-high area) and the amounts in red. A missing or unreadable
// value shows as a dash; the panel never fails on an odd order.
class OrderDetails : public QWidget {
    Q_OBJECT

public:
    explicit OrderDetails(OrderPtr order, QWidget* parent = nullptr);

    OrderPtr order() const { return m_order; }
    // Where "Print" sends the order (not owned; it outlives the panel). Without one, "Print"
    // only says that nothing can print.
    void setPrinter(PrinterService* printer) { m_printer = printer; }
    // Shows `order`; rebuilds the content only when its values differ from those shown (a poll
    // brings new records with the same values; a chosen due time changes the record in place),
    // so that a rebuild of the page keeps the panel and the items' scroll position.
    void setOrder(OrderPtr order);

    QPushButton* printButton() const { return m_printButton; }
    QScrollArea* itemsArea() const { return m_itemsArea; }

    // The width of the column's rows and rules, and of the whole panel.
    static constexpr int columnWidth = 500;
    static int panelWidth();

private:
    void build();
    void clear();
    void print();

    static int scrollBarWidth();

    OrderPtr m_order;
    PrinterService* m_printer = nullptr;
    OrderModel m_shown; // the values the content was built from
    QWidget* m_content;
    QVBoxLayout* m_column;
    QPushButton* m_printButton = nullptr;
    QScrollArea* m_itemsArea = nullptr;
};

#pragma once

#include "models/order_model.h"

#include <QWidget>

class PrinterService;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

// The selected order in full: a print button, placed and due times, customer and address, the
// note, the items (scrolling in a 250-high area) and the amounts in red. A missing or unreadable
// value shows as a dash; the panel never fails on an odd order.
//
// The column is at most columnWidth wide and narrows with the panel; long texts wrap. "Print"
// stays at the top and the amounts right under the middle part, which is as high as its content
// whenever the panel has the room: only when it has not does the middle scroll (dragged by a
// finger, or by a finger-wide scroll bar), the amounts then at the panel's bottom. The middle is
// fitted again whenever its content, the order shown or the panel's size changes.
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
    // The times, customer, address, note and items.
    QScrollArea* middleArea() const { return m_scroll; }

    // The widest column of rows and rules, and the panel's width with it.
    static constexpr int columnWidth = 500;
    static int panelWidth();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;
    // A key held down on "Print" prints once.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    void clear();
    void print();
    void fitToSize();

    static int scrollBarWidth();

    OrderPtr m_order;
    PrinterService* m_printer = nullptr;
    OrderModel m_shown; // the values the content was built from
    QVBoxLayout* m_header;
    QScrollArea* m_scroll;
    QWidget* m_content;
    QVBoxLayout* m_column;
    QVBoxLayout* m_footer;
    QPushButton* m_printButton = nullptr;
    QScrollArea* m_itemsArea = nullptr;
    QLabel* m_note = nullptr;
    QString m_noteText;
    int m_noteWidth = 0;
};

/*
 * Lays out a fixed notice: title and message centred vertically in a column 510 wide, with the
 * ring to their right. Everything is built once in the constructor, and the ring starts and stops
 * its own animation as the notice is shown and hidden.
 */
#include "pages/orders/components/waiting_for_order.h"

#include "pages/orders/components/orders_style.h"
#include "pages/orders/components/pulsing_ring.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

WaitingForOrder::WaitingForOrder(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("waitingForOrder"));
    setFixedSize(600, 100);
    setAutoFillBackground(true);
    // Background and text colour are set together, so the text stays readable when the system
    // theme is dark.
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    white.setColor(QPalette::WindowText, Qt::black);
    setPalette(white);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(20, 0, 0, 0);
    row->setSpacing(0);

    auto* column = new QWidget(this);
    column->setFixedWidth(510);
    auto* lines = new QVBoxLayout(column);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(0);
    lines->addStretch();
    auto* title = new QLabel(QStringLiteral("Waiting for Orders"), column);
    title->setObjectName(QStringLiteral("title"));
    title->setFont(OrdersStyle::font(22, 700));
    lines->addWidget(title);
    lines->addSpacing(15);
    auto* message = new QLabel(
        QStringLiteral("Screen will update automatically when a new orders arrives"), column);
    message->setObjectName(QStringLiteral("message"));
    // One line where the system's font allows it at 18 pixels, smaller otherwise.
    message->setFont(OrdersStyle::fittedFont(OrdersStyle::font(18, 400), message->text(), 510));
    lines->addWidget(message);
    lines->addStretch();
    row->addWidget(column);

    m_ring = new PulsingRing(OrdersStyle::accentGreen, this);
    // The margin of 20 and the column of 510 leave 70 of the 600 pixels, in which the ring, 35
    // wide, is centred.
    row->addWidget(m_ring, 0, Qt::AlignCenter);
}

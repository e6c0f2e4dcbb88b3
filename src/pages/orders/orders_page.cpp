#include "pages/orders/orders_page.h"

#include <QLabel>
#include <QVBoxLayout>

OrdersPage::OrdersPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ordersPage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(QStringLiteral("Orders screen (placeholder)"), this), 0,
                      Qt::AlignLeft | Qt::AlignTop);
}

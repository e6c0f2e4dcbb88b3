#pragma once

#include <QWidget>

// Placeholder until the Orders screen is built: a plainly labelled page.
class OrdersPage : public QWidget {
    Q_OBJECT

public:
    explicit OrdersPage(QWidget* parent = nullptr);
};

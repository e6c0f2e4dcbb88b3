#pragma once

#include <QWidget>

// Placeholder until the Add URL screen is built: a plainly labelled page.
class AddUrl : public QWidget {
    Q_OBJECT

public:
    explicit AddUrl(QWidget* parent = nullptr);
};

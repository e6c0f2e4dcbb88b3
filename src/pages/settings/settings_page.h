#pragma once

#include <QWidget>

// Placeholder until the Settings screen is built: a plainly labelled page.
class SettingsPage : public QWidget {
    Q_OBJECT

public:
    explicit SettingsPage(QWidget* parent = nullptr);
};

#pragma once

#include <QPushButton>

// The emphasised button: dark text on the orange primary colour, grey while disabled.
class FilledButton : public QPushButton {
    Q_OBJECT

public:
    explicit FilledButton(const QString& text, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
};

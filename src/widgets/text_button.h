#pragma once

#include <QPushButton>

// The plain button of dialogs: deep orange text without a frame, a light tint under the pointer.
class TextButton : public QPushButton {
    Q_OBJECT

public:
    explicit TextButton(const QString& text, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
};

#pragma once

#include <QColor>
#include <QTimer>
#include <QWidget>

// A spinning arc that shows work under way. It turns only while it is visible.
class CircularProgress : public QWidget {
    Q_OBJECT

public:
    explicit CircularProgress(int diameter = 36, QWidget* parent = nullptr);

    void setColor(const QColor& color);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    int m_diameter;
    int m_angle = 0;
    QColor m_color;
    QTimer m_timer;
};

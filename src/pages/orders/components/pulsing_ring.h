#pragma once

#include <QColor>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

// A busy indicator: a ring that swells from the centre and fades, about once a second. It
// repaints only itself, at a modest frame rate, and only while it is visible.
class PulsingRing : public QWidget {
    Q_OBJECT

public:
    explicit PulsingRing(QColor color, QWidget* parent = nullptr);

    bool isAnimating() const { return m_frames.isActive(); }
    // The current point of the beat, 0 to 1.
    double phase() const;

    // Calm enough for a ring 35 pixels wide; every frame costs the idle station CPU time.
    static constexpr int framesPerSecond = 15;
    static constexpr int periodMs = 1000;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QColor m_color;
    QTimer m_frames;
    QElapsedTimer m_clock;
};

/*
 * A view of one span that holds its own copy of the value. A tap is only reported by signal and
 * does not select the row; the owner answers with setSelected(), which lets it keep the marks of
 * several rows in step.
 */
#pragma once

#include "models/time_span_model.h"

#include <QWidget>

// One row of the time-span picker: history icon, label, and a check mark when selected.
class TimeSpanRow : public QWidget {
    Q_OBJECT

public:
    explicit TimeSpanRow(TimeSpanModel span, QWidget* parent = nullptr);

    const TimeSpanModel& span() const { return m_span; }
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    bool isHovered() const { return m_hovered; }

    QSize sizeHint() const override;

signals:
    void tapped();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    TimeSpanModel m_span;
    bool m_selected = false;
    bool m_hovered = false;
};

#pragma once

#include "models/time_span_model.h"

#include <QList>
#include <QWidget>
#include <chrono>
#include <functional>

class TimeSpanRow;

// The picker of the seven due-time spans, 300 x 200, scrolling. It reports the first span at
// once when made, and every tapped span before marking it selected.
class TimeSpans : public QWidget {
    Q_OBJECT

public:
    using SpanSelected = std::function<void(std::chrono::seconds)>;
    explicit TimeSpans(SpanSelected onSpanSelected, QWidget* parent = nullptr);

    const TimeSpanModel& selectedSpan() const { return m_selectedSpan; }
    const QList<TimeSpanRow*>& rows() const { return m_rows; }

private:
    void select(const TimeSpanModel& span);

    SpanSelected m_onSpanSelected;
    TimeSpanModel m_selectedSpan;
    QList<TimeSpanRow*> m_rows;
};

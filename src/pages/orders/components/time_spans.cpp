/*
 * Fills a scrolling list with one row per span and keeps the chosen span. A tap runs select(),
 * which calls the callback, stores the span and then marks each row by comparing its span with the
 * stored one.
 */
#include "pages/orders/components/time_spans.h"

#include "pages/orders/components/time_span_row.h"

#include <QScrollArea>
#include <QVBoxLayout>

// spans() must not be empty, as its first entry becomes the initial selection.
TimeSpans::TimeSpans(SpanSelected onSpanSelected, QWidget* parent)
    : QWidget(parent), m_onSpanSelected(std::move(onSpanSelected)),
      m_selectedSpan(spans().first()) {
    setObjectName(QStringLiteral("timeSpans"));
    setFixedSize(300, 200);

    auto* scroll = new QScrollArea(this);
    scroll->setGeometry(rect());
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);

    auto* list = new QWidget;
    list->setAutoFillBackground(true);
    list->setPalette(QPalette(Qt::white));
    auto* layout = new QVBoxLayout(list);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (const TimeSpanModel& span : spans()) {
        auto* row = new TimeSpanRow(span, list);
        row->setSelected(span == m_selectedSpan);
        // The span is captured by copy, so a later tap does not depend on the loop's reference.
        connect(row, &TimeSpanRow::tapped, this, [this, span] { select(span); });
        layout->addWidget(row);
        m_rows.append(row);
    }
    scroll->setWidget(list);

    // This runs inside the constructor, so the callback must not rely on the caller already
    // holding the new picker.
    if (m_onSpanSelected)
        m_onSpanSelected(m_selectedSpan.duration);
}

void TimeSpans::select(const TimeSpanModel& span) {
    if (m_onSpanSelected)
        m_onSpanSelected(span.duration);
    m_selectedSpan = span;
    for (TimeSpanRow* row : m_rows)
        row->setSelected(row->span() == m_selectedSpan);
}

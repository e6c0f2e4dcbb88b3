/*
 * Supplies the fixed list of time spans and a hash that uses the label alone, to agree with
 * operator==.
 */
#include "models/time_span_model.h"

#include <QHash>

using namespace std::chrono_literals;

size_t qHash(const TimeSpanModel& span, size_t seed) noexcept {
    return qHash(span.label, seed);
}

const QList<TimeSpanModel>& spans() {
    // Built on the first call and kept until the program ends; labels must stay distinct, since
    // they alone decide equality.
    static const QList<TimeSpanModel> list{
        {QStringLiteral("15 minutes"), 900s},
        {QStringLiteral("30 minutes"), 1800s},
        {QStringLiteral("45 minutes"), 2700s},
        {QStringLiteral("1 hour 15 minutes"), 4500s},
        {QStringLiteral("1 hour 30 minutes"), 5400s},
        {QStringLiteral("1 hour 45 minutes"), 6300s},
        {QStringLiteral("2 hour"), 7200s},
    };
    return list;
}

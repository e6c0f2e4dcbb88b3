#pragma once

#include <QHash>
#include <QMutex>
#include <QString>
#include <optional>

// The instants of date-time texts (instantOf of common/date_time.h), remembered per text: each
// conversion of a local time asks the system's time zone file. Holds up to a few thousand texts,
// then starts again. Any thread.
class InstantCache {
public:
    std::optional<qint64> instantOf(const QString& text);

private:
    QMutex m_mutex;
    QHash<QString, std::optional<qint64>> m_known;
};

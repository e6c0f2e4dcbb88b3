/*
 * Looks a text up under the lock, converts it unlocked on a miss, and remembers the result,
 * refusals included.
 */
#include "common/instant_cache.h"

#include "common/date_time.h"

std::optional<qint64> InstantCache::instantOf(const QString& text) {
    constexpr qsizetype remembered = 4096;
    {
        const QMutexLocker lock(&m_mutex);
        const auto found = m_known.constFind(text);
        if (found != m_known.cend())
            return *found;
    }
    // Two threads may convert the same text at once; the later insert replaces the earlier.
    const std::optional<qint64> instant = ::instantOf(text);
    const QMutexLocker lock(&m_mutex);
    if (m_known.size() >= remembered)
        m_known.clear();
    m_known.insert(text, instant);
    return instant;
}

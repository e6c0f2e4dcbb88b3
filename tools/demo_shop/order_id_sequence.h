#pragma once

#include <QString>

// Order ids counting up from 1001. With a file, the next id survives a restart, so a restarted
// shop never hands out an id again (the station remembers which order ids it has printed).
class OrderIdSequence {
public:
    // `path` empty: the ids live in memory only.
    explicit OrderIdSequence(const QString& path = {});

    QString take();

private:
    void save();

    QString m_path;
    qint64 m_next = 1001;
    bool m_saveFailed = false;
};

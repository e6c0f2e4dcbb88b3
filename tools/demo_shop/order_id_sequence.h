#pragma once

#include <QString>
#include <optional>

// Order ids counting up from 1001. With a file, the next id survives a restart, so a restarted
// shop never hands out an id again (the station remembers which order ids it has printed).
class OrderIdSequence {
public:
    // `path` empty: the ids live in memory only. `first` given: the ids start there, whatever
    // the file says (two shops can so hand out the same ids); they are saved from then on.
    explicit OrderIdSequence(const QString& path = {}, std::optional<qint64> first = {});

    QString take();

private:
    void save();

    QString m_path;
    qint64 m_next = 1001;
    bool m_saveFailed = false;
};

/*
 * Hands out order ids as decimal text and writes the following number to a file after each one, so
 * that a later run can go on from there.
 */
#include "order_id_sequence.h"

#include <QFile>
#include <QSaveFile>
#include <cstdio>

OrderIdSequence::OrderIdSequence(const QString& path, std::optional<qint64> first) : m_path(path) {
    if (first) {
        m_next = *first;
        return;
    }
    if (m_path.isEmpty())
        return;
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    bool ok = false;
    const qint64 stored = file.readAll().trimmed().toLongLong(&ok);
    // Only a larger number counts: a file with 900, or with text that is no number, leaves the
    // start at 1001.
    if (ok && stored > m_next)
        m_next = stored;
}

QString OrderIdSequence::take() {
    const QString id = QString::number(m_next++);
    // Saved after the increment: once 1001 is handed out, the file holds 1002.
    save();
    return id;
}

void OrderIdSequence::save() {
    if (m_path.isEmpty())
        return;
    // QSaveFile replaces the old file only on commit(), so a failed write leaves the previous
    // number in place.
    QSaveFile file(m_path);
    const QByteArray text = QByteArray::number(m_next) + '\n';
    if (file.open(QIODevice::WriteOnly) && file.write(text) == text.size() && file.commit())
        return;
    if (!m_saveFailed) {
        // Said once; the shop goes on with ids in memory.
        std::fprintf(stderr, "orvak-demo-shop: cannot save the next order id in %s: %s\n",
                     qPrintable(m_path), qPrintable(file.errorString()));
        m_saveFailed = true;
    }
}

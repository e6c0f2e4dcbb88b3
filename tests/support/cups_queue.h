#pragma once

// Reading a real CUPS scheduler back in the printing integration tests (not on Windows).

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

struct CupsJob {
    int id = 0;
    QString title;
    QString format; // document format, e.g. "application/pdf"
    int state = 0;  // ipp_jstate_t
    bool completed = false;
};

// True when a CUPS scheduler answers on this machine.
bool cupsSchedulerAnswers();
// The highest job id the queue has had (0 when none), completed jobs included.
int lastCupsJobId(const QString& queue);
// Waits until a job newer than `afterId` with that title has ended (completed, cancelled or
// aborted) and hands it back; nullopt when none has after `timeoutMs`.
std::optional<CupsJob> waitForCupsJob(const QString& queue, int afterId, const QString& title,
                                      int timeoutMs);
// The PDF files the cups-pdf queue wrote for this user (~/PDF) since `since`, newest first.
QStringList cupsPdfOutputsSince(const QDateTime& since);

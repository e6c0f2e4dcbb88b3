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

// A raw queue of the scheduler that sends to `deviceUri` (e.g. a SocketPrinter's), deleted with
// its jobs when this goes.
class TestCupsQueue {
public:
    TestCupsQueue(const QString& name, const QString& deviceUri);
    ~TestCupsQueue();
    TestCupsQueue(const TestCupsQueue&) = delete;
    TestCupsQueue& operator=(const TestCupsQueue&) = delete;

    bool isReady() const { return m_ready; }
    const QString& name() const { return m_name; }
    // cupsdisable / cupsenable: the queue is paused (jobs wait) or printing.
    bool pause() const;
    bool resume() const;
    // The ids of this queue's jobs that have not ended.
    QList<int> activeJobs() const;
    // The state (ipp_jstate_t) of one of its jobs; 0 when it is not known.
    int jobState(int jobId) const;

private:
    QString m_name;
    bool m_ready = false;
};

// Runs a CUPS command-line tool; true when it exits with 0.
bool runCupsTool(const QString& program, const QStringList& arguments);

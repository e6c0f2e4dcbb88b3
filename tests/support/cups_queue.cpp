/*
 * Gives tests a view of a CUPS scheduler and a queue of their own on it. Jobs are read through
 * libcups, each query starting from a fresh jobsOf() snapshot, while queues are created, paused,
 * resumed and deleted by running the command-line tools. A TestCupsQueue adds its queue in the
 * constructor and removes it in the destructor.
 */
#include "support/cups_queue.h"

#ifndef Q_OS_WIN

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTest>
#include <algorithm>
#include <cups/cups.h>

namespace {

// Copies the strings before cupsFreeJobs() releases them. The 0 asks for the jobs of all users. A
// failed query returns a negative count, which skips the loop, so it looks the same as a queue
// without jobs.
QList<CupsJob> jobsOf(const QString& queue) {
    cups_job_t* jobs = nullptr;
    const QByteArray name = queue.toUtf8();
    const int count =
        cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, name.constData(), 0, CUPS_WHICHJOBS_ALL);
    QList<CupsJob> result;
    for (int i = 0; i < count; ++i) {
        const cups_job_t& job = jobs[i];
        result.append(CupsJob{job.id, QString::fromUtf8(job.title ? job.title : ""),
                              QString::fromUtf8(job.format ? job.format : ""), job.state,
                              job.state == IPP_JSTATE_COMPLETED});
    }
    cupsFreeJobs(count, jobs);
    return result;
}

} // namespace

bool cupsSchedulerAnswers() {
    http_t* http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                                5000, nullptr);
    if (!http)
        return false;
    httpClose(http);
    return true;
}

int lastCupsJobId(const QString& queue) {
    int last = 0;
    for (const CupsJob& job : jobsOf(queue))
        last = std::max(last, job.id);
    return last;
}

std::optional<CupsJob> waitForCupsJob(const QString& queue, int afterId, const QString& title,
                                      int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        for (const CupsJob& job : jobsOf(queue)) {
            // Job states are ordered: canceled, aborted and completed are 7, 8 and 9, so one
            // comparison catches each way to end.
            if (job.id > afterId && job.title == title && job.state >= IPP_JSTATE_CANCELED)
                return job;
        }
        // Waiting with qWait() keeps the event loop running, so a printer emulated in this process
        // can take the job meanwhile.
        QTest::qWait(200);
    }
    return std::nullopt;
}

QStringList cupsPdfOutputsSince(const QDateTime& since) {
    QFileInfoList files = QDir(QDir::homePath() + QStringLiteral("/PDF"))
                              .entryInfoList({QStringLiteral("*.pdf")}, QDir::Files, QDir::Time);
    QStringList paths;
    for (const QFileInfo& file : files) {
        // The second of slack admits files whose timestamps are cut to whole seconds: with since
        // at 5.7 s, a file stamped 5.0 s passes the bound of 4.7 s.
        if (file.lastModified() >= since.addSecs(-1))
            paths.append(file.absoluteFilePath());
    }
    return paths;
}

bool runCupsTool(const QString& program, const QStringList& arguments) {
    QProcess tool;
    tool.start(program, arguments);
    // Also false when the program could not be started at all.
    if (!tool.waitForFinished(30000)) {
        qWarning("%s did not finish", qPrintable(program));
        return false;
    }
    if (tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0) {
        qWarning("%s %s failed: %s", qPrintable(program), qPrintable(arguments.join(' ')),
                 tool.readAllStandardError().constData());
        return false;
    }
    return true;
}

// After -p, the -E option enables the queue and makes it accept jobs; before it, the same letter
// would ask for encryption.
TestCupsQueue::TestCupsQueue(const QString& name, const QString& deviceUri) : m_name(name) {
    // Raw queues are deprecated in CUPS 2.4 but still work; lpadmin says so on stderr. A job
    // that fails is tried again, whatever the scheduler's own default policy.
    m_ready = runCupsTool(QStringLiteral("lpadmin"),
                          {QStringLiteral("-p"), name, QStringLiteral("-E"), QStringLiteral("-v"),
                           deviceUri, QStringLiteral("-m"), QStringLiteral("raw"),
                           QStringLiteral("-o"), QStringLiteral("printer-error-policy=retry-job")});
}

TestCupsQueue::~TestCupsQueue() {
    runCupsTool(QStringLiteral("lpadmin"), {QStringLiteral("-x"), m_name});
}

bool TestCupsQueue::pause() const {
    return runCupsTool(QStringLiteral("cupsdisable"), {m_name});
}

bool TestCupsQueue::resume() const {
    return runCupsTool(QStringLiteral("cupsenable"), {m_name});
}

QList<int> TestCupsQueue::activeJobs() const {
    QList<int> ids;
    for (const CupsJob& job : jobsOf(m_name)) {
        // Pending, held, processing and stopped are 3 to 6.
        if (job.state < IPP_JSTATE_CANCELED)
            ids.append(job.id);
    }
    return ids;
}

int TestCupsQueue::jobState(int jobId) const {
    for (const CupsJob& job : jobsOf(m_name)) {
        if (job.id == jobId)
            return job.state;
    }
    // No ipp_jstate_t value is 0, so it cannot be mistaken for a real state.
    return 0;
}

#endif

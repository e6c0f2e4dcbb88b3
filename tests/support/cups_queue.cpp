#include "support/cups_queue.h"

#ifndef Q_OS_WIN

#include <QDir>
#include <QFileInfo>
#include <QTest>
#include <algorithm>
#include <cups/cups.h>

namespace {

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
            if (job.id > afterId && job.title == title && job.state >= IPP_JSTATE_CANCELED)
                return job;
        }
        QTest::qWait(200);
    }
    return std::nullopt;
}

QStringList cupsPdfOutputsSince(const QDateTime& since) {
    QFileInfoList files = QDir(QDir::homePath() + QStringLiteral("/PDF"))
                              .entryInfoList({QStringLiteral("*.pdf")}, QDir::Files, QDir::Time);
    QStringList paths;
    for (const QFileInfo& file : files) {
        if (file.lastModified() >= since.addSecs(-1))
            paths.append(file.absoluteFilePath());
    }
    return paths;
}

#endif

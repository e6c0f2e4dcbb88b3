#include "platform/escpos_printing_service.h"

#include "common/async.h"
#include "common/errors.h"
#include "helpers/receipt_document.h"
#include "platform/escpos_address.h"
#include "platform/escpos_link.h"
#include "platform/pdf_pages.h"
#include "platform/print_worker.h"

#include "common/diagnostics.h"

#include <QCoroFuture>
#include <QCoroTimer>
#include <QDataStream>
#include <QDir>
#include <QSaveFile>
#include <QtConcurrent/QtConcurrentRun>
#include <cmath>

namespace {

// Writing a whole receipt may take the printer a while: it prints as it reads.
constexpr std::chrono::seconds writeDeadline{20};
constexpr std::chrono::milliseconds cancelCheckEvery{100};

EscPosAddress addressOf(const QString& printerId) {
    const std::optional<EscPosAddress> address = EscPosAddress::parse(printerId);
    if (!address)
        throw PrintError(QStringLiteral("'%1' is not a receipt printer's address").arg(printerId));
    return *address;
}

// The job's bytes: each page drawn at the printer's width, as raster graphics, then cut.
PrintOutcome<QByteArray> encodePdf(const QByteArray& pdf, int widthDots) {
    PrintOutcome<QByteArray> outcome;
    try {
        const EscPos::RasterEncoder encoder(widthDots);
        for (const QImage& page : EscPosPrintingService::renderPages(pdf, widthDots))
            outcome.value += encoder.encode(page);
    } catch (const std::exception& error) {
        outcome.error = errorText(error);
    }
    return outcome;
}

struct Sent {
    bool onPaper = false;
    EscPos::PrinterState state;
    QString why;
};

// Asks the printer how it is, sends the job when it is ready, and asks again.
Sent sendJob(const EscPosAddress& address, const QByteArray& bytes,
             std::chrono::milliseconds deadline) {
    Sent sent;
    try {
        const std::unique_ptr<EscPosLink> link = EscPosLink::open(address, deadline);
        sent.state = link->queryState(deadline);
        if (!sent.state.ready()) {
            sent.why = sent.state.problem();
            return sent;
        }
        link->write(bytes, writeDeadline);
        sent.state = link->queryState(deadline);
        sent.onPaper = sent.state.ready();
        if (!sent.onPaper)
            sent.why = sent.state.problem();
    } catch (const std::exception& error) {
        sent.state = EscPos::PrinterState{};
        sent.why = errorText(error);
    }
    return sent;
}

// Writes a job into the spool folder; the problem, or empty once written.
QString spoolJob(const QString& path, const QString& printerId, const QString& name,
                 const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    QDataStream out(&file);
    out << printerId << name << bytes;
    return file.commit() ? QString() : file.errorString();
}

EscPos::PrinterState askState(const EscPosAddress& address, std::chrono::milliseconds deadline) {
    try {
        return EscPosLink::open(address, deadline)->queryState(deadline);
    } catch (const std::exception&) {
        return EscPos::PrinterState{};
    }
}

} // namespace

EscPosPrintingService::EscPosPrintingService(QString spoolDir, std::chrono::milliseconds deadline)
    : m_spoolDir(std::move(spoolDir)), m_deadline(deadline) {
    m_thread.setMaxThreadCount(1);
    loadSpool();
}

QString EscPosPrintingService::spoolFile(int id) const {
    return QDir(m_spoolDir).filePath(QStringLiteral("%1.escpos").arg(id));
}

void EscPosPrintingService::loadSpool() {
    if (m_spoolDir.isEmpty())
        return;
    const QDir dir(m_spoolDir);
    for (const QFileInfo& entry :
         dir.entryInfoList({QStringLiteral("*.escpos")}, QDir::Files, QDir::Name)) {
        QFile file(entry.filePath());
        bool numbered = false;
        const int id = entry.completeBaseName().toInt(&numbered);
        if (!numbered || !file.open(QIODevice::ReadOnly))
            continue;
        QDataStream in(&file);
        Job job;
        job.id = id;
        in >> job.printerId >> job.name >> job.bytes;
        if (in.status() != QDataStream::Ok || !EscPosAddress::isEscPos(job.printerId)) {
            printDiagnostic(
                QStringLiteral("A waiting receipt in %1 cannot be read; it is left there")
                    .arg(entry.filePath()));
            continue;
        }
        m_jobs.append(job);
        m_nextId = std::max(m_nextId, id + 1);
    }
    std::sort(m_jobs.begin(), m_jobs.end(), [](const Job& a, const Job& b) { return a.id < b.id; });
}

void EscPosPrintingService::unspool(Job& job) {
    job.bytes.clear();
    if (!m_spoolDir.isEmpty())
        QFile::remove(spoolFile(job.id));
}

EscPosPrintingService::~EscPosPrintingService() {
    *m_alive = false;
    m_thread.waitForDone();
}

QList<QImage> EscPosPrintingService::renderPages(const QByteArray& pdf, int widthDots) {
    PdfPages document(pdf);
    QList<QImage> pages;
    for (int page = 0; page < document.count(); ++page) {
        // The column between the roll's margins fills the printer's width.
        const QSizeF points = document.pointSize(page);
        const double column = points.width() - 2 * ReceiptDocument::rollMargin;
        const double scale = widthDots / std::max(column, 1.0);
        const QImage rendered =
            document.render(page, QSize(static_cast<int>(std::lround(points.width() * scale)),
                                        static_cast<int>(std::lround(points.height() * scale))));
        const int left = static_cast<int>(std::lround(ReceiptDocument::rollMargin * scale));
        pages.append(rendered.copy(left, 0, widthDots, rendered.height()));
    }
    return pages;
}

PrinterStatus EscPosPrintingService::statusOf(const EscPos::PrinterState& state, bool printing) {
    PrinterStatus status;
    status.state = printing ? PrinterStatus::State::Printing : PrinterStatus::State::Idle;
    if (!state.answered) {
        status.reasons.append(QStringLiteral("not-answering-error"));
        status.message = state.problem();
        return status;
    }
    if (state.paperOut)
        status.reasons.append(QStringLiteral("media-empty-error"));
    if (state.coverOpen)
        status.reasons.append(QStringLiteral("cover-open-error"));
    if (state.offline && !state.paperOut && !state.coverOpen)
        status.reasons.append(QStringLiteral("offline-report"));
    if (state.paperLow)
        status.reasons.append(QStringLiteral("media-low-report"));
    return status;
}

QCoro::Task<QList<PrinterInfo>> EscPosPrintingService::listPrinters() {
    co_return QList<PrinterInfo>{};
}

QCoro::Task<bool> EscPosPrintingService::printPdf(PrinterInfo printer, QByteArray pdf,
                                                  QString jobName) {
    co_await submitPdf(std::move(printer), std::move(pdf), std::move(jobName));
    co_return true;
}

QCoro::Task<int> EscPosPrintingService::submitPdf(PrinterInfo printer, QByteArray pdf,
                                                  QString jobName) {
    const EscPosAddress address = addressOf(printer.id);
    const std::shared_ptr<bool> alive = m_alive;
    PrintOutcome<QByteArray> encoded =
        co_await QtConcurrent::run(&m_thread, encodePdf, pdf, address.widthDots());
    if (!*alive)
        throw PrintError(QStringLiteral("The station is closing"));
    if (!encoded.error.isEmpty())
        throw PrintError(encoded.error);
    Job job;
    job.id = m_nextId++;
    job.printerId = printer.id;
    job.name = jobName;
    job.bytes = std::move(encoded.value);
    if (!m_spoolDir.isEmpty()) {
        // Kept before it is handed over: a restart finds it again.
        const QString spooled = co_await QtConcurrent::run(&m_thread, spoolJob, spoolFile(job.id),
                                                           job.printerId, job.name, job.bytes);
        if (!*alive)
            throw PrintError(QStringLiteral("The station is closing"));
        if (!spooled.isEmpty())
            throw PrintError(
                QStringLiteral("The receipt cannot be kept for the printer: %1").arg(spooled));
    }
    m_jobs.append(job);
    startSending(printer.id);
    co_return job.id;
}

EscPosPrintingService::Job* EscPosPrintingService::findJob(int id) {
    for (Job& job : m_jobs) {
        if (job.id == id)
            return &job;
    }
    return nullptr;
}

bool EscPosPrintingService::hasWaiting(const QString& printerId) const {
    return std::any_of(m_jobs.cbegin(), m_jobs.cend(), [&](const Job& job) {
        return job.printerId == printerId && job.state == JobState::Waiting;
    });
}

void EscPosPrintingService::startSending(const QString& printerId) {
    if (!m_sending.contains(printerId) && hasWaiting(printerId))
        startDetached(sendWaiting(printerId), QStringLiteral("Sending receipts to the printer"));
}

QCoro::Task<void> EscPosPrintingService::sendWaiting(QString printerId) {
    const std::shared_ptr<bool> alive = m_alive;
    const EscPosAddress address = addressOf(printerId);
    m_sending.insert(printerId);
    while (true) {
        const auto next = std::find_if(m_jobs.begin(), m_jobs.end(), [&](const Job& job) {
            return job.printerId == printerId && job.state == JobState::Waiting;
        });
        if (next == m_jobs.end())
            break;
        const int id = next->id;
        next->state = JobState::Printing;
        const Sent sent =
            co_await QtConcurrent::run(&m_thread, sendJob, address, next->bytes, m_deadline);
        if (!*alive)
            co_return;
        m_lastState.insert(printerId, sent.state);
        Job* job = findJob(id);
        if (!job)
            continue;
        if (sent.onPaper) {
            job->state = JobState::OnPaper;
            job->why.clear();
            unspool(*job);
            continue;
        }
        // Sent again, whole, once the printer answers ready.
        job->state = JobState::Waiting;
        job->why = sent.why;
        break;
    }
    m_sending.remove(printerId);
}

QCoro::Task<QList<JobStatus>> EscPosPrintingService::jobStatuses(QString printerId,
                                                                 QList<int> jobIds) {
    startSending(printerId);
    QList<JobStatus> statuses;
    for (const int id : std::as_const(jobIds)) {
        const Job* job = findJob(id);
        // A job this run does not know ended before it (the station was restarted).
        statuses.append(job ? JobStatus{id, job->state, job->why}
                            : JobStatus{id, JobState::Failed, QStringLiteral("unknown job")});
    }
    co_return statuses;
}

QCoro::Task<PrinterStatus> EscPosPrintingService::printerStatus(QString printerId) {
    const EscPosAddress address = addressOf(printerId);
    // One connection at a time: while jobs go out, their answers tell the state.
    if (m_sending.contains(printerId)) {
        const auto last = m_lastState.constFind(printerId);
        co_return last == m_lastState.cend() ? statusOf(EscPos::readState(0x16, 0x12, 0x12), true)
                                             : statusOf(*last, true);
    }
    const std::shared_ptr<bool> alive = m_alive;
    const EscPos::PrinterState state =
        co_await QtConcurrent::run(&m_thread, askState, address, m_deadline);
    if (!*alive)
        co_return PrinterStatus{};
    m_lastState.insert(printerId, state);
    if (state.ready())
        startSending(printerId);
    co_return statusOf(state, m_sending.contains(printerId));
}

QCoro::Task<QList<UnfinishedJob>> EscPosPrintingService::unfinishedJobs(QString printerId) {
    QList<UnfinishedJob> jobs;
    for (const Job& job : std::as_const(m_jobs)) {
        if (job.printerId == printerId &&
            (job.state == JobState::Waiting || job.state == JobState::Printing))
            jobs.append({job.id, job.name});
    }
    co_return jobs;
}

QCoro::Task<JobState> EscPosPrintingService::cancelJob(QString printerId, int jobId) {
    Q_UNUSED(printerId)
    const std::shared_ptr<bool> alive = m_alive;
    // A job on its way to the printer ends first: it may reach paper yet.
    while (true) {
        Job* job = findJob(jobId);
        if (!job)
            co_return JobState::Failed;
        if (job->state != JobState::Printing)
            break;
        co_await QCoro::sleepFor(cancelCheckEvery);
        if (!*alive)
            co_return JobState::Failed;
    }
    Job* job = findJob(jobId);
    if (job->state == JobState::Waiting) {
        job->state = JobState::Failed;
        job->why = QStringLiteral("cancelled");
        unspool(*job);
    }
    co_return job->state;
}

QCoro::Task<void> EscPosPrintingService::resumePrinter(QString printerId) {
    startSending(printerId);
    co_return;
}

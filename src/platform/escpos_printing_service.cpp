/*
 * Turns PDF receipts into printer bytes, delivers them to network or USB receipt printers and
 * keeps track of what became of each job. submitPdf() encodes and spools on m_thread, then
 * startSending() launches sendWaiting(), which runs deliver() on the m_links pool, one connection
 * at a time per printer. Pool functions work on copies and hand back results, while the coroutines
 * update the job and printer tables. The spool file's suffix records how far a job got: .escpos
 * may be sent after a restart, .sent may not. Coroutines check m_alive after a wait before they
 * touch members again.
 */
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
#include <functional>

namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds cancelCheckEvery{100};
// Short reads bring deliver() back to its loop in time to ask about paper and cover and to notice
// the stop flag.
constexpr std::chrono::milliseconds readSlice{100};

EscPosAddress addressOf(const QString& printerId) {
    const std::optional<EscPosAddress> address = EscPosAddress::parse(printerId);
    if (!address)
        throw PrintError(QStringLiteral("'%1' is not a receipt printer's address").arg(printerId));
    return *address;
}

// The job's bytes: each page drawn at the printer's width, as raster graphics, then cut.
PrintOutcome<QByteArray> encodePdf(const QByteArray& pdf, int widthDots) {
    PrintOutcome<QByteArray> outcome;
    // Failures travel back from the pool thread as text. The caller has to look at `error` first,
    // since `value` may already hold some of the pages.
    try {
        const EscPos::RasterEncoder encoder(widthDots);
        for (const QImage& page : EscPosPrintingService::renderPages(pdf, widthDots))
            outcome.value += encoder.encode(page);
    } catch (const std::exception& error) {
        outcome.error = errorText(error);
    }
    return outcome;
}

// Why a job may not have printed, as staff read it after "may not have printed: ".
QString mayNotHavePrinted(const QString& reason) {
    return QStringLiteral("%1; check the receipt, Print again if it is missing").arg(reason);
}

// What became of one job handed to a printer.
struct JobDelivery {
    enum class Outcome {
        NotSent, // none of its bytes left: the printer certainly does not hold it
        OnPaper, // the printer answered the in-order request behind it
        Unknown, // some or all of it left, and no answer confirmed it
    };
    // NotSent from the start, so the returns ahead of the first byte report a job that can be sent
    // again.
    Outcome outcome = Outcome::NotSent;
    EscPos::PrinterState state; // the printer as last read
    QString why;
};

// Reads the answers to the real-time requests sent while a job prints (DLE EOT 2 and 4): the
// printer's state, when it stopped part way.
std::optional<EscPos::PrinterState> stoppedPartWay(quint8 offlineCause, quint8 paper) {
    // DLE EOT 1 is not asked while a job prints. The fixed byte 0x1E has bit 3 set, which
    // readState() takes as offline.
    const EscPos::PrinterState state = EscPos::readState(0x1E, offlineCause, paper);
    if (state.paperOut || state.coverOpen)
        return state;
    return std::nullopt;
}

// Asks the printer how it is; when it is ready, sends the job with the in-order status request
// behind it and waits for that answer, watching paper and cover meanwhile.
// `beforeSending` runs once the printer answered ready, just before the first byte goes out.
JobDelivery deliver(const EscPosAddress& address, const QByteArray& job,
                    const EscPosTimings& timings, const EscPosLink::StopFlag& stop,
                    const std::function<void()>& beforeSending) {
    JobDelivery delivery;
    std::unique_ptr<EscPosLink> link;
    try {
        link = EscPosLink::open(address, timings.answer, stop);
        delivery.state = link->queryState(timings.answer);
    } catch (const std::exception& error) {
        // The outcome is still NotSent here: a failed connection or query sends none of the job.
        delivery.state = EscPos::PrinterState{};
        delivery.why = errorText(error);
        return delivery;
    }
    if (!delivery.state.ready()) {
        delivery.why = delivery.state.problem();
        return delivery;
    }
    // One limit covers sending and confirming. `until` is fixed before send(), so the time spent
    // sending is taken off the wait for the answer.
    const std::chrono::milliseconds limit = timings.confirmDeadline(job.size());
    const SteadyClock::time_point until = SteadyClock::now() + limit;
    const QByteArray out = job + EscPos::inOrderStatusRequest();
    if (beforeSending)
        beforeSending();
    const qsizetype sent = link->send(out, limit);
    // beforeSending() has already run at this point, so the caller has to undo its flag and file
    // rename when it sees NotSent.
    if (sent == 0) {
        delivery.why = link->error();
        return delivery;
    }
    // From here on the printer may hold part of the job. The outcome stays Unknown unless the
    // in-order answer reports paper.
    delivery.outcome = JobDelivery::Outcome::Unknown;
    const QString unconfirmed =
        mayNotHavePrinted(QStringLiteral("the printer did not confirm it within %1 s")
                              .arg(std::chrono::ceil<std::chrono::seconds>(limit).count()));
    // An incomplete send with the link still up means that time ran out or the station is
    // stopping; otherwise the connection broke.
    if (sent < out.size()) {
        delivery.why = link->connected()
                           ? unconfirmed
                           : mayNotHavePrinted(QStringLiteral("the connection broke part way"));
        return delivery;
    }
    QByteArray realTime;
    // Real-time answers still to come. A new pair of requests goes out just at 0, so the answers
    // can be matched to the requests by position.
    int awaited = 0;
    SteadyClock::time_point nextAsk = SteadyClock::now() + timings.watchEvery;
    while (true) {
        const SteadyClock::time_point now = SteadyClock::now();
        if (now >= until || (stop && stop->load())) {
            delivery.why = unconfirmed;
            return delivery;
        }
        if (awaited == 0 && now >= nextAsk) {
            const QByteArray ask = EscPos::statusRequest(2) + EscPos::statusRequest(4);
            if (link->send(ask, timings.answer) != ask.size()) {
                delivery.why = mayNotHavePrinted(QStringLiteral("the connection broke part way"));
                return delivery;
            }
            awaited = 2;
            realTime.clear();
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - now);
        // Capped by what is left of the limit, so the last read does not run past it.
        const std::optional<quint8> byte = link->readByte(std::min(left, readSlice));
        if (!byte) {
            if (!link->connected()) {
                delivery.why = mayNotHavePrinted(
                    QStringLiteral("the connection broke before the printer confirmed it"));
                return delivery;
            }
            continue;
        }
        // Bit 4 separates the two kinds of answer, which can arrive mixed. A byte that fits
        // neither kind, or a real-time answer nobody awaits, is dropped and the loop goes on.
        if (EscPos::isInOrderAnswer(*byte)) {
            const EscPos::PrinterState paper = EscPos::readPaperAnswer(*byte);
            if (paper.paperOut) {
                // The answer to GS r 1 tells about paper alone, so the rest of the state comes
                // from fixed bytes: 0x1E gives offline, 0x32 a closed cover and no paper, 0x72 no
                // paper. The outcome stays Unknown because the end of the receipt may be missing.
                delivery.state = EscPos::readState(0x1E, 0x32, 0x72);
                delivery.why = mayNotHavePrinted(QStringLiteral("out of paper at its end"));
                return delivery;
            }
            // The other fields keep what queryState() read before the job; it was ready then.
            delivery.state.paperLow = paper.paperLow;
            delivery.outcome = JobDelivery::Outcome::OnPaper;
            return delivery;
        }
        if (awaited > 0 && EscPos::isRealTimeAnswer(*byte)) {
            realTime.append(static_cast<char>(*byte));
            if (--awaited > 0)
                continue;
            // Same order as the requests: the first byte answers DLE EOT 2 (offline cause), the
            // second DLE EOT 4 (paper).
            const std::optional<EscPos::PrinterState> stopped = stoppedPartWay(
                static_cast<quint8>(realTime.at(0)), static_cast<quint8>(realTime.at(1)));
            if (stopped) {
                delivery.state = *stopped;
                delivery.why =
                    mayNotHavePrinted(stopped->paperOut ? QStringLiteral("out of paper part way")
                                                        : QStringLiteral("cover opened part way"));
                return delivery;
            }
            // The pause counts from the answers, not from the request, so a slow printer is not
            // asked more densely.
            nextAsk = SteadyClock::now() + timings.watchEvery;
        }
    }
}

// Writes a job into the spool folder; the problem, or empty once written.
QString spoolJob(const QString& path, const QString& printerId, const QString& name,
                 const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    // QSaveFile writes to a temporary file and renames it in commit(), so a crash or a full disk
    // leaves no half-written job under the final name. A failed write also makes commit() fail,
    // which is why the stream is not checked separately.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    QDataStream out(&file);
    // loadSpool() reads the fields back in this order; both places have to change together.
    out << printerId << name << bytes;
    return file.commit() ? QString() : file.errorString();
}

// Renames a spool file (when it is there), replacing `to`.
void moveSpoolFile(const QString& from, const QString& to) {
    if (!QFile::exists(from))
        return;
    // QFile::rename() refuses to overwrite, so an existing target has to go first.
    QFile::remove(to);
    QFile::rename(from, to);
}

struct StatusAnswer {
    EscPos::PrinterState state;
    QString error; // why there was no answer, when known
};

StatusAnswer askState(const EscPosAddress& address, std::chrono::milliseconds deadline,
                      const EscPosLink::StopFlag& stop) {
    try {
        // The link is a temporary: it is closed before the answer is handed back, leaving the
        // printer free for the next connection.
        return {EscPosLink::open(address, deadline, stop)->queryState(deadline), QString()};
    } catch (const std::exception& error) {
        return {EscPos::PrinterState{}, errorText(error)};
    }
}

} // namespace

std::chrono::milliseconds EscPosTimings::confirmDeadline(qsizetype jobBytes) const {
    // The base time plus the time the job takes at the slowest speed: 50,000 bytes at 10,000 bytes
    // per second add 5,000 ms. The lower bound of 1 prevents a division by zero.
    return confirmBase +
           std::chrono::milliseconds(jobBytes * 1000 / std::max(slowestBytesPerSecond, 1));
}

// The deadline sets the answer time; the other timings keep their defaults.
EscPosPrintingService::EscPosPrintingService(QString spoolDir, std::chrono::milliseconds deadline)
    : EscPosPrintingService(std::move(spoolDir), EscPosTimings{.answer = deadline}) {}

EscPosPrintingService::EscPosPrintingService(QString spoolDir, const EscPosTimings& timings)
    : m_spoolDir(std::move(spoolDir)), m_timings(timings) {
    // A single thread runs the queued spool work in order. unspool() relies on this to remove a
    // file after a write that is still under way.
    m_thread.setMaxThreadCount(1);
    // Up to four printers can be talked to at once, so a slow one need not hold up the others.
    m_links.setMaxThreadCount(4);
    loadSpool();
}

// m_alive is cleared first, so a coroutine that resumes later returns without touching the
// destroyed service. The stop flag then cuts the link waits short, and both pools are drained
// while the members still exist.
EscPosPrintingService::~EscPosPrintingService() {
    *m_alive = false;
    m_stop->store(true);
    m_links.waitForDone();
    m_thread.waitForDone();
}

// A job that is still waiting: loadSpool() queues it for sending again.
QString EscPosPrintingService::spoolFile(int id) const {
    return QDir(m_spoolDir).filePath(QStringLiteral("%1.escpos").arg(id));
}

// A job whose bytes may have reached the printer.
QString EscPosPrintingService::sentFile(int id) const {
    return QDir(m_spoolDir).filePath(QStringLiteral("%1.sent").arg(id));
}

// Rebuilds the job list from the spool folder, taking the id from the file name. Nothing is sent
// yet: the next submitPdf(), jobStatuses(), printerStatus() or resumePrinter() call for the
// printer starts that.
void EscPosPrintingService::loadSpool() {
    if (m_spoolDir.isEmpty())
        return;
    const QDir dir(m_spoolDir);
    for (const QFileInfo& entry : dir.entryInfoList(
             {QStringLiteral("*.escpos"), QStringLiteral("*.sent")}, QDir::Files, QDir::Name)) {
        QFile file(entry.filePath());
        bool numbered = false;
        const int id = entry.completeBaseName().toInt(&numbered);
        // A file whose base name is not a number is no job of this service and is passed over.
        if (!numbered || !file.open(QIODevice::ReadOnly))
            continue;
        QDataStream in(&file);
        Job job;
        job.id = id;
        job.spooled = true;
        in >> job.printerId >> job.name >> job.bytes;
        if (in.status() != QDataStream::Ok || !EscPosAddress::isEscPos(job.printerId)) {
            printDiagnostic(
                QStringLiteral("A waiting receipt in %1 cannot be read; it is left there")
                    .arg(entry.filePath()));
            continue;
        }
        if (entry.suffix() == QLatin1String("sent")) {
            // On its way to the printer when the station stopped: never sent again by itself.
            job.state = JobState::Unknown;
            job.why = mayNotHavePrinted(QStringLiteral("the station stopped while sending it"));
            // An Unknown job is not sent again, so its bytes need not stay in memory.
            job.bytes.clear();
        }
        m_jobs.append(job);
        // New ids start above the loaded ones: after 3 and 7 the next is at least 8, so a new job
        // does not overwrite a loaded job's file.
        m_nextId = std::max(m_nextId, id + 1);
    }
    // The folder listing is sorted by name, which puts 10 ahead of 9. Jobs are sent in list order,
    // so they are sorted by number here.
    std::sort(m_jobs.begin(), m_jobs.end(), [](const Job& a, const Job& b) { return a.id < b.id; });
}

// Callers have already moved the job out of Waiting, so keepUnspooled() does not write it again.
void EscPosPrintingService::unspool(Job& job) {
    job.bytes.clear();
    job.spooled = false;
    if (m_spoolDir.isEmpty())
        return;
    const QString spool = spoolFile(job.id);
    const QString sent = sentFile(job.id);
    // Both names are removed, since the file may be at either stage.
    QFile::remove(spool);
    QFile::remove(sent);
    // A write of it still under way on the spool thread is undone after it.
    if (job.spooling)
        m_thread.start([spool, sent] {
            QFile::remove(spool);
            QFile::remove(sent);
        });
}

// Writes one waiting job's file on the spool thread. The job has to exist; `spooling` is set
// before the first wait so that others see the write under way.
QCoro::Task<void> EscPosPrintingService::spool(int id) {
    const std::shared_ptr<bool> alive = m_alive;
    Job* job = findJob(id);
    job->spooling = true;
    const QString problem = co_await QtConcurrent::run(&m_thread, spoolJob, spoolFile(id),
                                                       job->printerId, job->name, job->bytes);
    if (!*alive)
        co_return;
    // Looked up again because an append to m_jobs during the wait may have moved the entries. Jobs
    // are not taken off the list, so it is still found.
    job = findJob(id);
    job->spooling = false;
    // Unless it went to paper or was cancelled meanwhile (its file is removed then).
    if (problem.isEmpty() && !job->cancelled && job->state != JobState::OnPaper) {
        job->spooled = true;
        printDiagnostic(QStringLiteral("Receipt job '%1' is kept in %2 now")
                            .arg(job->name, QDir::toNativeSeparators(m_spoolDir)));
    }
}

// Writes the files of waiting jobs that could not be kept when they came (a full disk).
void EscPosPrintingService::keepUnspooled(const QString& printerId) {
    if (m_spoolDir.isEmpty())
        return;
    // `spooling` keeps a repeated call from starting a second write of the same job.
    for (const Job& job : std::as_const(m_jobs)) {
        if (job.printerId == printerId && job.state == JobState::Waiting && !job.spooled &&
            !job.spooling)
            startDetached(spool(job.id), QStringLiteral("Keeping a waiting receipt"));
    }
}

QList<QImage> EscPosPrintingService::renderPages(const QByteArray& pdf, int widthDots) {
    PdfPages document(pdf);
    QList<QImage> pages;
    for (int page = 0; page < document.count(); ++page) {
        // The column between the roll's margins fills the printer's width.
        const QSizeF points = document.pointSize(page);
        const double column = points.width() - 2 * ReceiptDocument::rollMargin;
        // If the margin were 10 points, a 212-point page would have a 192-point column: at 576
        // dots the scale is 3, the page is drawn 636 dots wide and the copy starts at 30. The
        // lower bound of 1 covers a page no wider than its margins.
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
    // Without an answer the other flags are just defaults, so none of them is reported.
    if (!state.answered) {
        status.reasons.append(QStringLiteral("not-answering-error"));
        status.message = state.problem();
        return status;
    }
    if (state.paperOut)
        status.reasons.append(QStringLiteral("media-empty-error"));
    if (state.coverOpen)
        status.reasons.append(QStringLiteral("cover-open-error"));
    // Reported on its own just when neither paper nor cover explains it, as in
    // PrinterState::problem().
    if (state.offline && !state.paperOut && !state.coverOpen)
        status.reasons.append(QStringLiteral("offline-report"));
    if (state.paperLow)
        status.reasons.append(QStringLiteral("media-low-report"));
    return status;
}

// There is no discovery here: the list is empty, and callers name a printer by the address in its
// id.
QCoro::Task<QList<PrinterInfo>> EscPosPrintingService::listPrinters() {
    co_return QList<PrinterInfo>{};
}

// True means that the job was queued, not that it printed. Failures to encode or a bad address
// arrive as exceptions from submitPdf().
QCoro::Task<bool> EscPosPrintingService::printPdf(PrinterInfo printer, QByteArray pdf,
                                                  QString jobName) {
    co_await submitPdf(std::move(printer), std::move(pdf), std::move(jobName));
    co_return true;
}

// Returns the job's id once it is queued; delivery goes on in the background and is followed with
// jobStatuses(). A bad address or an unreadable PDF throws before a job or a file exists.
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
    // Taken before the next wait, so another submitPdf() running meanwhile gets a different id and
    // spool file.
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
        // A failed write does not stop the receipt: it is sent from memory, and keepUnspooled()
        // tries the file again while the job waits.
        job.spooled = spooled.isEmpty();
        if (!job.spooled)
            printDiagnostic(QStringLiteral("Receipt job '%1' cannot be kept in %2 (%3): it goes to "
                                           "the printer from memory, and is kept there once there "
                                           "is room if it still waits")
                                .arg(job.name, QDir::toNativeSeparators(m_spoolDir), spooled));
    }
    // Queued after the spool write has ended, so deliver() finds the file in place when it renames
    // it.
    m_jobs.append(job);
    startSending(printer.id);
    co_return job.id;
}

// The pointer holds until m_jobs grows, so callers look the job up again after a co_await.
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

// Can be called at any time and as often as wanted: it starts sending when there is a waiting job,
// no connection to the printer and no retry pause running. `now` cancels the pause.
void EscPosPrintingService::startSending(const QString& printerId, bool now) {
    Printer& printer = m_printers[printerId];
    if (now)
        printer.notBefore = {};
    // The printer is busy, so the wish is noted and idle() or printerStatus() picks it up
    // afterwards.
    if (printer.sending || printer.asking) {
        printer.wanted = true;
        return;
    }
    if (hasWaiting(printerId) && SteadyClock::now() >= printer.notBefore)
        startDetached(sendWaiting(printerId), QStringLiteral("Sending receipts to the printer"));
}

// The wish is cleared before startSending() runs, because that call may set it again.
void EscPosPrintingService::idle(const QString& printerId) {
    if (std::exchange(m_printers[printerId].wanted, false))
        startSending(printerId);
}

// Sends the printer's waiting jobs in list order over a new connection per job, until none waits
// or a failed try starts the retry pause.
QCoro::Task<void> EscPosPrintingService::sendWaiting(QString printerId) {
    const std::shared_ptr<bool> alive = m_alive;
    // Parsed before `sending` is set: a throw after that would leave the printer marked busy.
    const EscPosAddress address = addressOf(printerId);
    const EscPosLink::StopFlag stop = m_stop;
    m_printers[printerId].sending = true;
    while (SteadyClock::now() >= m_printers[printerId].notBefore) {
        const auto next = std::find_if(m_jobs.begin(), m_jobs.end(), [&](const Job& job) {
            return job.printerId == printerId && job.state == JobState::Waiting;
        });
        if (next == m_jobs.end())
            break;
        // Id and bytes are copied out, since `next` may be invalid after the wait below.
        const int id = next->id;
        next->state = JobState::Printing;
        const QByteArray bytes = next->bytes;
        // Once the printer is ready and before a byte goes out: from then on a restart must not
        // send it again by itself.
        const QString spool = m_spoolDir.isEmpty() ? QString() : spoolFile(id);
        const QString sent = m_spoolDir.isEmpty() ? QString() : sentFile(id);
        // Runs on a pool thread, so it captures the shared flag and the two paths instead of the
        // job, which may move in memory meanwhile.
        std::function<void()> beforeSending = [begun = next->begun, spool, sent] {
            begun->store(true);
            if (!spool.isEmpty())
                moveSpoolFile(spool, sent);
        };
        const JobDelivery delivery = co_await QtConcurrent::run(
            &m_links, deliver, address, bytes, m_timings, stop, std::move(beforeSending));
        if (!*alive)
            co_return;
        Printer& printer = m_printers[printerId];
        printer.known = true;
        // Kept for printerStatus(), which answers from it while a job is being sent.
        printer.last = delivery.state;
        Job* job = findJob(id);
        if (delivery.outcome == JobDelivery::Outcome::OnPaper) {
            job->state = JobState::OnPaper;
            job->why.clear();
            unspool(*job);
            continue;
        }
        // The .sent file stays in place, so the job is still reported as Unknown after a restart,
        // until cancelJob() removes it. The next job is tried at once; its own status query finds
        // out whether the printer has stopped.
        if (delivery.outcome == JobDelivery::Outcome::Unknown) {
            job->state = JobState::Unknown;
            job->why = delivery.why;
            job->bytes.clear();
            printDiagnostic(QStringLiteral("Receipt job '%1' on %2 may not have printed: %3")
                                .arg(job->name, address.displayName(), job->why));
            continue;
        }
        // Certainly not held by the printer: it waits, and is tried again later.
        job->state = JobState::Waiting;
        // Reset so that the next try shows as waiting again until the printer has answered ready.
        job->begun->store(false);
        job->why = delivery.why;
        // A pause in the future ends the loop, so a printer that is off is not asked without a
        // break.
        printer.notBefore = SteadyClock::now() + m_timings.retryPause;
        // Takes back the rename made before sending, so that a restart sends the job. When the
        // printer was not ready there is no .sent file and nothing happens.
        if (!m_spoolDir.isEmpty())
            m_thread.start(
                [spool = spoolFile(id), sent = sentFile(id)] { moveSpoolFile(sent, spool); });
    }
    // Cleared before idle(), since startSending() would otherwise find the printer busy and just
    // note the wish again.
    m_printers[printerId].sending = false;
    idle(printerId);
}

QCoro::Task<QList<JobStatus>> EscPosPrintingService::jobStatuses(QString printerId,
                                                                 QList<int> jobIds) {
    // Asking for statuses also drives the queue: it retries files that could not be written and
    // restarts sending once the retry pause is over.
    keepUnspooled(printerId);
    startSending(printerId);
    QList<JobStatus> statuses;
    for (const int id : std::as_const(jobIds)) {
        const Job* job = findJob(id);
        // A job this run does not know ended before it (the station was restarted).
        // On its way but not a byte sent yet (the printer is being asked how it is): waiting.
        const JobState state = job && job->state == JobState::Printing && !job->begun->load()
                                   ? JobState::Waiting
                                   : (job ? job->state : JobState::Failed);
        statuses.append(job ? JobStatus{id, state, job->why}
                            : JobStatus{id, JobState::Failed, QStringLiteral("unknown job")});
    }
    co_return statuses;
}

// Connects to the printer unless it is busy; then the last known state is returned. Before there
// is one, the fixed bytes 0x16, 0x12 and 0x12 decode to a printer that answered and has no
// problem.
QCoro::Task<PrinterStatus> EscPosPrintingService::printerStatus(QString printerId) {
    const EscPosAddress address = addressOf(printerId);
    // One connection at a time: while jobs go out, their answers tell the state.
    if (const Printer& printer = m_printers[printerId]; printer.sending || printer.asking)
        co_return statusOf(printer.known ? printer.last : EscPos::readState(0x16, 0x12, 0x12),
                           printer.sending);
    const std::shared_ptr<bool> alive = m_alive;
    const EscPosLink::StopFlag stop = m_stop;
    // Set before the wait, so startSending() does not open a second connection meanwhile.
    // askState() turns link failures into a result, so the flag is cleared again below.
    m_printers[printerId].asking = true;
    const StatusAnswer answer =
        co_await QtConcurrent::run(&m_links, askState, address, m_timings.answer, stop);
    if (!*alive)
        co_return PrinterStatus{};
    Printer& printer = m_printers[printerId];
    printer.asking = false;
    printer.known = true;
    printer.last = answer.state;
    // A printer that is ready again ends the retry pause, and its waiting jobs can go out at once.
    if (answer.state.ready())
        printer.notBefore = {};
    // The noted wish is dropped because startSending() follows right here.
    printer.wanted = false;
    startSending(printerId);
    // `sending` is read after startSending(), which may have just set it; the status then says
    // Printing.
    PrinterStatus status = statusOf(answer.state, m_printers[printerId].sending);
    // The caught error says more than the general text statusOf() put there.
    if (!answer.error.isEmpty())
        status.message = answer.error;
    co_return status;
}

// Unknown jobs stay listed, so staff can deal with them, until cancelJob() marks them cancelled.
QCoro::Task<QList<UnfinishedJob>> EscPosPrintingService::unfinishedJobs(QString printerId) {
    QList<UnfinishedJob> jobs;
    for (const Job& job : std::as_const(m_jobs)) {
        if (job.printerId == printerId && !job.cancelled &&
            (job.state == JobState::Waiting || job.state == JobState::Printing ||
             job.state == JobState::Unknown))
            jobs.append({job.id, job.name});
    }
    co_return jobs;
}

// Returns the state the job ended in: OnPaper if it printed after all, Failed for a waiting job
// that was withdrawn, and Unknown for one that may have printed, which is then off the unfinished
// list. An id not in the list gives Failed.
QCoro::Task<JobState> EscPosPrintingService::cancelJob(QString printerId, int jobId) {
    Q_UNUSED(printerId)
    const std::shared_ptr<bool> alive = m_alive;
    // A job on its way to the printer ends first: it may reach paper yet.
    while (true) {
        // Looked up in each round, since the list may have grown during the sleep.
        Job* job = findJob(jobId);
        if (!job)
            co_return JobState::Failed;
        if (job->state != JobState::Printing)
            break;
        co_await QCoro::sleepFor(cancelCheckEvery);
        if (!*alive)
            co_return JobState::Failed;
    }
    // Found for certain: nothing has waited since the loop saw it.
    Job* job = findJob(jobId);
    if (job->state == JobState::Waiting) {
        job->state = JobState::Failed;
        job->why = QStringLiteral("cancelled");
    }
    // The job is marked first and its files go next, so a spool write that ends later does not
    // count it as kept.
    if (job->state == JobState::Failed || job->state == JobState::Unknown) {
        job->cancelled = true;
        unspool(*job);
    }
    co_return job->state;
}

// Sends without waiting for the retry pause to end. On a busy printer the pause is cleared and the
// wish noted. It returns without waiting for delivery.
QCoro::Task<void> EscPosPrintingService::resumePrinter(QString printerId) {
    startSending(printerId, true);
    co_return;
}

/*
 * Prints PDFs and follows jobs and printers through CUPS. The blocking CUPS calls run on the
 * thread pool m_worker, and each operation opens a connection of its own there. An operation hands
 * back a PrintOutcome whose error text is empty on success; the awaiting coroutine turns any other
 * text into a PrintError for its caller. Submitting gives a job id, which the status and cancel
 * calls take later. Cancelling goes on to poll the job until it has ended or the deadline has
 * passed.
 */
#include "platform/cups_printing_service.h"

#include "common/errors.h"
#include "platform/print_worker.h"

#include <QCoroFuture>
#include <QCoroTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <chrono>
#include <cups/cups.h>

namespace {

// How long a connection to the scheduler may take to open.
constexpr int connectTimeoutMs = 30000;
// How long a cancelled job may take to end, and how often it is asked meanwhile.
constexpr std::chrono::milliseconds cancelDeadline{15000};
constexpr std::chrono::milliseconds cancelCheckEvery{250};

const QString noScheduler = QStringLiteral("The printing system (CUPS) does not answer");

// CUPS keeps its last error per thread and replaces it with later calls, so this has to be read on
// the thread that made the failing call, before another request.
QString lastCupsError() {
    return QString::fromUtf8(cupsLastErrorString());
}

// The successful IPP codes run up to this one, so an answer that succeeded with remarks, such as
// ignored attributes, does not count as a failure.
bool failed(ipp_status_t status) {
    return status > IPP_STATUS_OK_EVENTS_COMPLETE;
}

// The id used throughout this service: queue "office" with instance "draft" becomes
// "office/draft", and without an instance it is just "office". Destinations::find builds the same
// text to compare, and queueName cuts the instance off again.
QString destinationId(const cups_dest_t& dest) {
    QString id = QString::fromUtf8(dest.name);
    if (dest.instance)
        id += QLatin1Char('/') + QString::fromUtf8(dest.instance);
    return id;
}

// A connection of its own to the scheduler for one operation, so that no state is shared
// with other users of the library and a scheduler that is down is found at once.
class Connection {
public:
    // The 1 asks for a blocking connection. When the scheduler cannot be reached the handle is
    // null, which the callers check before they go on.
    Connection()
        : m_http(httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                              connectTimeoutMs, nullptr)) {}
    ~Connection() {
        if (m_http)
            httpClose(m_http);
    }
    // A copy would close the same handle a second time.
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    http_t* http() const { return m_http; }

private:
    http_t* m_http;
};

// The destinations of the scheduler, freed when done.
class Destinations {
public:
    // cupsGetDests2 allocates the array and stores it in m_dests; the destructor needs the
    // matching count to free it.
    explicit Destinations(http_t* http) { m_count = cupsGetDests2(http, &m_dests); }
    ~Destinations() { cupsFreeDests(m_count, m_dests); }
    Destinations(const Destinations&) = delete;
    Destinations& operator=(const Destinations&) = delete;

    int count() const { return m_count; }
    cups_dest_t& at(int index) const { return m_dests[index]; }
    // The pointer leads into the array owned by this object, so it must not be used after the
    // object is gone. Null means that no destination has this id.
    cups_dest_t* find(const QString& id) const {
        for (int i = 0; i < m_count; ++i) {
            if (destinationId(m_dests[i]) == id)
                return &m_dests[i];
        }
        return nullptr;
    }

private:
    cups_dest_t* m_dests = nullptr;
    int m_count = 0;
};

PrintOutcome<QList<PrinterInfo>> listNow() {
    PrintOutcome<QList<PrinterInfo>> outcome;
    const Connection connection;
    if (!connection.http()) {
        outcome.error = noScheduler;
        return outcome;
    }
    const Destinations dests(connection.http());
    // An empty list may mean a failure or simply no printers. "Not found" is the scheduler's way
    // of saying that there are none, so it gives an empty list without an error.
    if (dests.count() == 0 && failed(cupsLastError()) &&
        cupsLastError() != IPP_STATUS_ERROR_NOT_FOUND) {
        outcome.error = QStringLiteral("The printers cannot be listed: %1").arg(lastCupsError());
        return outcome;
    }
    for (int i = 0; i < dests.count(); ++i) {
        const cups_dest_t& dest = dests.at(i);
        const char* info = cupsGetOption("printer-info", dest.num_options, dest.options);
        const QString id = destinationId(dest);
        // A printer without a description, or with an empty one, is shown under its id.
        outcome.value.append(
            PrinterInfo{id, info && *info ? QString::fromUtf8(info) : id, dest.is_default != 0});
    }
    return outcome;
}

// Creates a job, sends the PDF as its one document and returns the job id. The steps build on each
// other: the destination gives the info, the info is needed to create the job, and the job id to
// send the document. Once info exists, each way out has to free it.
PrintOutcome<int> printNow(const QString& printerId, const QByteArray& pdf,
                           const QString& jobName) {
    PrintOutcome<int> outcome;
    const Connection connection;
    http_t* http = connection.http();
    if (!http) {
        outcome.error = noScheduler;
        return outcome;
    }
    const Destinations dests(http);
    cups_dest_t* dest = dests.find(printerId);
    if (!dest) {
        outcome.error = QStringLiteral("The printer %1 is not available").arg(printerId);
        return outcome;
    }
    cups_dinfo_t* info = cupsCopyDestInfo(http, dest);
    if (!info) {
        outcome.error =
            QStringLiteral("The printer %1 does not answer: %2").arg(printerId, lastCupsError());
        return outcome;
    }
    const QByteArray title = jobName.toUtf8();
    int jobId = 0;
    // The destination's own options (its instance and saved defaults) apply to the job.
    if (failed(cupsCreateDestJob(http, dest, info, &jobId, title.constData(), dest->num_options,
                                 dest->options))) {
        outcome.error =
            QStringLiteral("The printer %1 refused the job: %2").arg(printerId, lastCupsError());
        cupsFreeDestInfo(info);
        return outcome;
    }
    // The final 1 marks this as the job's last document, so the scheduler does not wait for more.
    // The destination's options went in with the job, so none are given here.
    bool sent = cupsStartDestDocument(http, dest, info, jobId, title.constData(), CUPS_FORMAT_PDF,
                                      0, nullptr, 1) == HTTP_STATUS_CONTINUE;
    if (sent) {
        sent = cupsWriteRequestData(http, pdf.constData(), static_cast<size_t>(pdf.size())) ==
               HTTP_STATUS_CONTINUE;
        // Finishing reads the scheduler's answer, which is needed after a failed write too.
        sent = !failed(cupsFinishDestDocument(http, dest, info)) && sent;
    }
    // True here means that starting, writing and finishing all worked; a good finish does not make
    // up for a failed write.
    if (sent) {
        outcome.value = jobId;
    } else {
        // The error text is taken before the cancel request, which would replace it. The job
        // already exists at this point, so it is cancelled rather than left in the queue without
        // its document.
        outcome.error = QStringLiteral("The receipt could not be sent to the printer %1: %2")
                            .arg(printerId, lastCupsError());
        cupsCancelDestJob(http, dest, jobId);
    }
    cupsFreeDestInfo(info);
    return outcome;
}

// The queue's name of a destination id ("name/instance" names the queue "name").
QByteArray queueName(const QString& printerId) {
    // Requests about a queue know nothing of instances: "office/draft" gives "office", and an id
    // without a slash comes back whole.
    return printerId.section(QLatin1Char('/'), 0, 0).toUtf8();
}

// A request about one printer queue, made by this user.
ipp_t* printerRequest(ipp_op_t operation, const QString& printerId) {
    char uri[HTTP_MAX_URI];
    // The call escapes characters in the queue name that a URI cannot hold, and port 0 leaves the
    // port out. The URI only names the printer; the connection decides which scheduler is asked.
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof(uri), "ipp", nullptr, "localhost", 0,
                     "/printers/%s", queueName(printerId).constData());
    ipp_t* request = ippNewRequest(operation);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                 cupsUser());
    // The caller passes the request to cupsDoRequest, which frees it, so it must not be used or
    // freed afterwards.
    return request;
}

// A request's answer, freed when done.
class Response {
public:
    explicit Response(ipp_t* response) : m_response(response) {}
    // ippDelete accepts null, so a request that got no answer needs no special case.
    ~Response() { ippDelete(m_response); }
    Response(const Response&) = delete;
    Response& operator=(const Response&) = delete;

    ipp_t* get() const { return m_response; }
    // Gives all values of an attribute; no answer or a missing attribute gives an empty list.
    QStringList keywords(const char* name) const {
        QStringList values;
        ipp_attribute_t* attribute =
            m_response ? ippFindAttribute(m_response, name, IPP_TAG_ZERO) : nullptr;
        for (int i = 0; attribute && i < ippGetCount(attribute); ++i)
            values.append(QString::fromUtf8(ippGetString(attribute, i, nullptr)));
        return values;
    }
    QString text(const char* name) const {
        ipp_attribute_t* attribute =
            m_response ? ippFindAttribute(m_response, name, IPP_TAG_ZERO) : nullptr;
        const char* value = attribute ? ippGetString(attribute, 0, nullptr) : nullptr;
        return value ? QString::fromUtf8(value) : QString();
    }
    // The fallback stands in for a missing attribute as well as for a missing answer, so callers
    // that must tell these apart check get() first.
    int integer(const char* name, int fallback) const {
        ipp_attribute_t* attribute =
            m_response ? ippFindAttribute(m_response, name, IPP_TAG_ZERO) : nullptr;
        return attribute ? ippGetInteger(attribute, 0) : fallback;
    }
    bool boolean(const char* name, bool fallback) const {
        ipp_attribute_t* attribute =
            m_response ? ippFindAttribute(m_response, name, IPP_TAG_BOOLEAN) : nullptr;
        return attribute ? ippGetBoolean(attribute, 0) != 0 : fallback;
    }

private:
    ipp_t* m_response;
};

// Plain words for the reasons a job ended without printing. A job cancelled with `cancel` may
// only say "processing-to-stop-point": a cancelled job was cancelled by someone.
QString jobEndWords(ipp_jstate_t state, const QStringList& reasons, const QString& message) {
    // The reasons are looked at before the state: a job cancelled at the printer can be in the
    // cancelled state too, and would otherwise get the more general words.
    if (reasons.contains(QLatin1String("job-canceled-at-device")))
        return QStringLiteral("Cancelled at the printer");
    if (reasons.contains(QLatin1String("document-format-error")) ||
        reasons.contains(QLatin1String("document-unprintable-error")))
        return QStringLiteral("The printer cannot print the receipt");
    if (state == IPP_JSTATE_CANCELED)
        return QStringLiteral("Cancelled in the printing system");
    // What is left is a job the system gave up. With the message "Filter failed" the text reads
    // "Stopped by the printing system: Filter failed"; without a message the first part stands
    // alone.
    QString words = QStringLiteral("Stopped by the printing system");
    if (!message.isEmpty())
        words += QStringLiteral(": ") + message;
    return words;
}

// `begun` (when given) says whether the scheduler began sending the job to the printer.
JobStatus jobStatusNow(http_t* http, int jobId, bool* begun = nullptr) {
    ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    char uri[HTTP_MAX_URI];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof(uri), "ipp", nullptr, "localhost", 0,
                     "/jobs/%d", jobId);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                 cupsUser());
    // Naming the attributes keeps the answer small. One that is read below has to be listed here,
    // or its fallback would be used.
    static const char* const wanted[] = {"job-state", "job-state-reasons",
                                         "job-printer-state-message", "time-at-processing"};
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                  std::size(wanted), nullptr, wanted);
    const Response response(cupsDoRequest(http, request, "/"));
    // This comes before the general check, which would throw. A job the scheduler no longer knows
    // counts as Failed, and begun keeps the value the caller gave it.
    if (cupsLastError() == IPP_STATUS_ERROR_NOT_FOUND)
        return JobStatus{jobId, JobState::Failed,
                         QStringLiteral("The job is no longer in the printer's queue")};
    if (!response.get() || failed(cupsLastError()))
        throw PrintError(QStringLiteral("The state of print job %1 cannot be read: %2")
                             .arg(jobId)
                             .arg(lastCupsError()));
    // A missing state becomes 0, which matches none of the cases and ends in the exception after
    // the switch.
    const auto state = static_cast<ipp_jstate_t>(response.integer("job-state", 0));
    // The time is above 0 once processing has begun; a job that never got that far has no such
    // time and gives 0.
    if (begun)
        *begun = response.integer("time-at-processing", 0) > 0;
    switch (state) {
    // Held and stopped jobs count as waiting because they have not ended and can still go on.
    case IPP_JSTATE_PENDING:
    case IPP_JSTATE_HELD:
    case IPP_JSTATE_STOPPED:
        return JobStatus{jobId, JobState::Waiting, {}};
    case IPP_JSTATE_PROCESSING:
        return JobStatus{jobId, JobState::Printing, {}};
    case IPP_JSTATE_COMPLETED:
        return JobStatus{jobId, JobState::OnPaper, {}};
    case IPP_JSTATE_CANCELED:
    case IPP_JSTATE_ABORTED:
        return JobStatus{jobId, JobState::Failed,
                         jobEndWords(state, response.keywords("job-state-reasons"),
                                     response.text("job-printer-state-message"))};
    }
    throw PrintError(QStringLiteral("Print job %1 is in an unknown state").arg(jobId));
}

PrintOutcome<QList<JobStatus>> jobStatusesNow(const QList<int>& jobIds) {
    PrintOutcome<QList<JobStatus>> outcome;
    const Connection connection;
    if (!connection.http()) {
        outcome.error = noScheduler;
        return outcome;
    }
    // One connection serves the whole list, and the first state that cannot be read ends the loop.
    // The error then set makes jobStatuses throw, so a partial list does not reach its caller. A
    // job that has vanished is no such failure: it gets a Failed entry.
    try {
        for (const int id : jobIds)
            outcome.value.append(jobStatusNow(connection.http(), id));
    } catch (const PrintError& error) {
        outcome.error = error.text();
    }
    return outcome;
}

// How a cancelled job ended: Failed only when the scheduler never began sending it, Unknown when
// part of it may have reached the printer.
PrintOutcome<JobStatus> cancelledStatusNow(int jobId) {
    PrintOutcome<JobStatus> outcome;
    const Connection connection;
    if (!connection.http()) {
        outcome.error = noScheduler;
        return outcome;
    }
    try {
        bool begun = false;
        outcome.value = jobStatusNow(connection.http(), jobId, &begun);
        // A job cancelled before processing began stays Failed, so nothing of it was printed. Had
        // it begun, Failed would claim too much, and it becomes Unknown. A job that finished
        // before the cancel took effect stays OnPaper.
        if (outcome.value.state == JobState::Failed && begun) {
            outcome.value.state = JobState::Unknown;
            outcome.value.why = QStringLiteral("the printer may have received part of it before "
                                               "it was cancelled");
        }
    } catch (const PrintError& error) {
        outcome.error = error.text();
    }
    return outcome;
}

PrintOutcome<PrinterStatus> printerStatusNow(const QString& printerId) {
    PrintOutcome<PrinterStatus> outcome;
    const Connection connection;
    if (!connection.http()) {
        outcome.error = noScheduler;
        return outcome;
    }
    ipp_t* request = printerRequest(IPP_OP_GET_PRINTER_ATTRIBUTES, printerId);
    static const char* const wanted[] = {"printer-state", "printer-state-reasons",
                                         "printer-state-message", "printer-is-accepting-jobs"};
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                  std::size(wanted), nullptr, wanted);
    const Response response(cupsDoRequest(connection.http(), request, "/"));
    // An unknown queue gets words of its own, so this has to come before the general failure
    // check.
    if (cupsLastError() == IPP_STATUS_ERROR_NOT_FOUND) {
        outcome.error = QStringLiteral("The printer %1 is not available").arg(printerId);
        return outcome;
    }
    if (!response.get() || failed(cupsLastError())) {
        outcome.error = QStringLiteral("The state of the printer %1 cannot be read: %2")
                            .arg(printerId, lastCupsError());
        return outcome;
    }
    PrinterStatus& status = outcome.value;
    // A missing or unfamiliar state is taken as idle.
    switch (response.integer("printer-state", IPP_PSTATE_IDLE)) {
    case IPP_PSTATE_PROCESSING:
        status.state = PrinterStatus::State::Printing;
        break;
    case IPP_PSTATE_STOPPED:
        status.state = PrinterStatus::State::Stopped;
        break;
    default:
        status.state = PrinterStatus::State::Idle;
    }
    status.acceptingJobs = response.boolean("printer-is-accepting-jobs", true);
    status.reasons = response.keywords("printer-state-reasons");
    // "none" is the keyword a printer sends when it has nothing to report; without it an empty
    // list means no reasons.
    status.reasons.removeAll(QStringLiteral("none"));
    status.message = response.text("printer-state-message");
    return outcome;
}

PrintOutcome<QList<UnfinishedJob>> unfinishedJobsNow(const QString& printerId) {
    PrintOutcome<QList<UnfinishedJob>> outcome;
    const Connection connection;
    if (!connection.http()) {
        outcome.error = noScheduler;
        return outcome;
    }
    cups_job_t* jobs = nullptr;
    const QByteArray queue = queueName(printerId);
    // The 1 limits the list to this user's own jobs, and the last argument to jobs that have not
    // ended.
    const int count =
        cupsGetJobs2(connection.http(), &jobs, queue.constData(), 1, CUPS_WHICHJOBS_ACTIVE);
    // A negative count is a failure. Zero is ambiguous, so the last error decides, and "not found"
    // passes as an empty list.
    if (count < 0 ||
        (count == 0 && failed(cupsLastError()) && cupsLastError() != IPP_STATUS_ERROR_NOT_FOUND)) {
        outcome.error = QStringLiteral("The print jobs of the printer %1 cannot be listed: %2")
                            .arg(printerId, lastCupsError());
        return outcome;
    }
    for (int i = 0; i < count; ++i)
        outcome.value.append(
            UnfinishedJob{jobs[i].id, QString::fromUtf8(jobs[i].title ? jobs[i].title : "")});
    // The ids and titles have been copied by now, so the array can go.
    cupsFreeJobs(count, jobs);
    return outcome;
}

PrintOutcome<bool> cancelNow(const QString& printerId, int jobId) {
    PrintOutcome<bool> outcome;
    const Connection connection;
    if (!connection.http()) {
        outcome.error = noScheduler;
        return outcome;
    }
    const QByteArray queue = queueName(printerId);
    // The 0 cancels without purging, so the job's record is kept and can still be asked how it
    // ended.
    const ipp_status_t status = cupsCancelJob2(connection.http(), queue.constData(), jobId, 0);
    // A job that has ended already cannot be cancelled: its state says how it ended.
    if (failed(status) && status != IPP_STATUS_ERROR_NOT_POSSIBLE &&
        status != IPP_STATUS_ERROR_NOT_FOUND)
        outcome.error = QStringLiteral("Print job %1 on the printer %2 cannot be cancelled: %3")
                            .arg(QString::number(jobId), printerId, lastCupsError());
    // True means that the request was accepted or that the job was already over or gone, not that
    // the job was cancelled; cancelJob finds that out from its state.
    outcome.value = outcome.error.isEmpty();
    return outcome;
}

PrintOutcome<bool> resumeNow(const QString& printerId) {
    PrintOutcome<bool> outcome;
    const Connection connection;
    if (!connection.http()) {
        outcome.error = noScheduler;
        return outcome;
    }
    ipp_t* request = printerRequest(IPP_OP_RESUME_PRINTER, printerId);
    // Resuming a printer is an administrative operation and goes to the scheduler's /admin/ path.
    // The answer is held just to be freed; the status alone decides.
    const Response response(cupsDoRequest(connection.http(), request, "/admin/"));
    const ipp_status_t status = cupsLastError();
    if (!failed(status)) {
        outcome.value = true;
        return outcome;
    }
    // The command names the queue without its instance: for "office/draft" it is "cupsenable
    // office".
    const QString command =
        QStringLiteral("cupsenable %1").arg(QString::fromUtf8(queueName(printerId)));
    if (status == IPP_STATUS_ERROR_FORBIDDEN || status == IPP_STATUS_ERROR_NOT_AUTHORIZED ||
        status == IPP_STATUS_ERROR_NOT_AUTHENTICATED)
        outcome.error = QStringLiteral("The printing system did not let the station resume the "
                                       "printer %1 (%2). An administrator can resume it with: %3")
                            .arg(printerId, lastCupsError(), command);
    else
        outcome.error = QStringLiteral("The printer %1 cannot be resumed: %2. An administrator "
                                       "can try: %3")
                            .arg(printerId, lastCupsError(), command);
    return outcome;
}

QString notCancelledText(const QString& printerId, int jobId) {
    return QStringLiteral("The printer %1 did not confirm that print job %2 was cancelled")
        .arg(printerId)
        .arg(jobId);
}

// Plain functions returning futures: lambdas are never handed to a coroutine.
QFuture<PrintOutcome<bool>> startCancelling(QThreadPool* worker, const QString& printerId,
                                            int jobId) {
    // QtConcurrent::run copies its arguments, so the references need not outlive this call.
    return QtConcurrent::run(worker, cancelNow, printerId, jobId);
}

QFuture<PrintOutcome<QList<PrinterInfo>>> startListing(QThreadPool* worker) {
    return QtConcurrent::run(worker, listNow);
}

QFuture<PrintOutcome<int>> startPrinting(QThreadPool* worker, const QString& printerId,
                                         const QByteArray& pdf, const QString& jobName) {
    return QtConcurrent::run(worker, printNow, printerId, pdf, jobName);
}

} // namespace

QCoro::Task<QList<PrinterInfo>> CupsPrintingService::listPrinters() {
    // The text is turned into an exception here, on the awaiting side, so the worker does not have
    // to carry one across threads.
    PrintOutcome<QList<PrinterInfo>> outcome = co_await startListing(m_worker.get());
    if (!outcome.error.isEmpty())
        throw PrintError(outcome.error);
    co_return std::move(outcome.value);
}

QCoro::Task<bool> CupsPrintingService::printPdf(PrinterInfo printer, QByteArray pdf,
                                                QString jobName) {
    // submitPdf throws on failure, so reaching the return means the scheduler took the job.
    co_await submitPdf(std::move(printer), std::move(pdf), std::move(jobName));
    co_return true;
}

// The id says that the scheduler has the whole PDF, not that it is on paper; jobStatuses tells how
// the job goes on.
QCoro::Task<int> CupsPrintingService::submitPdf(PrinterInfo printer, QByteArray pdf,
                                                QString jobName) {
    const PrintOutcome<int> outcome =
        co_await startPrinting(m_worker.get(), printer.id, pdf, jobName);
    if (!outcome.error.isEmpty())
        throw PrintError(outcome.error);
    co_return outcome.value;
}

// The printer's id is not used, because a job id is unique within the scheduler and the request
// addresses the job by it alone.
QCoro::Task<QList<JobStatus>> CupsPrintingService::jobStatuses(QString, QList<int> jobIds) {
    PrintOutcome<QList<JobStatus>> outcome =
        co_await QtConcurrent::run(m_worker.get(), jobStatusesNow, jobIds);
    if (!outcome.error.isEmpty())
        throw PrintError(outcome.error);
    co_return std::move(outcome.value);
}

QCoro::Task<PrinterStatus> CupsPrintingService::printerStatus(QString printerId) {
    PrintOutcome<PrinterStatus> outcome =
        co_await QtConcurrent::run(m_worker.get(), printerStatusNow, printerId);
    if (!outcome.error.isEmpty())
        throw PrintError(outcome.error);
    co_return std::move(outcome.value);
}

QCoro::Task<QList<UnfinishedJob>> CupsPrintingService::unfinishedJobs(QString printerId) {
    PrintOutcome<QList<UnfinishedJob>> outcome =
        co_await QtConcurrent::run(m_worker.get(), unfinishedJobsNow, printerId);
    if (!outcome.error.isEmpty())
        throw PrintError(outcome.error);
    co_return std::move(outcome.value);
}

// Asks for the cancellation, then polls until the job has ended, and returns how: Failed when it
// never began, Unknown when part of it may have been printed, OnPaper when it finished first. A
// request or a state query that fails throws.
QCoro::Task<JobState> CupsPrintingService::cancelJob(QString printerId, int jobId) {
    // Kept by this call: the service may be gone before the job has ended.
    const std::shared_ptr<QThreadPool> worker = m_worker;
    const PrintOutcome<bool> cancelled = co_await startCancelling(worker.get(), printerId, jobId);
    if (!cancelled.error.isEmpty())
        throw PrintError(cancelled.error);
    // The scheduler ends a job that is being sent only once its backend has stopped.
    for (auto waited = std::chrono::milliseconds(0); waited < cancelDeadline;
         waited += cancelCheckEvery) {
        const PrintOutcome<JobStatus> status =
            co_await QtConcurrent::run(worker.get(), cancelledStatusNow, jobId);
        if (!status.error.isEmpty())
            throw PrintError(status.error);
        // Waiting and Printing mean that the job has not ended yet, so the loop goes on.
        if (status.value.state == JobState::Failed || status.value.state == JobState::OnPaper ||
            status.value.state == JobState::Unknown)
            co_return status.value.state;
        // waited adds up the pauses but not the time the queries take: 15000 / 250 allows 60
        // checks, and the whole wait can last longer than 15 seconds.
        co_await QCoro::sleepFor(cancelCheckEvery);
    }
    // The deadline has passed with the job still unfinished, so it may yet end either way; the
    // caller gets an exception instead of a state.
    throw PrintError(notCancelledText(printerId, jobId));
}

QCoro::Task<void> CupsPrintingService::resumePrinter(QString printerId) {
    const PrintOutcome<bool> outcome =
        co_await QtConcurrent::run(m_worker.get(), resumeNow, printerId);
    if (!outcome.error.isEmpty())
        throw PrintError(outcome.error);
}

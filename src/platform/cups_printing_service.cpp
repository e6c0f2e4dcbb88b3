#include "platform/cups_printing_service.h"

#include "common/errors.h"
#include "platform/print_worker.h"

#include <QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>
#include <cups/cups.h>

namespace {

// How long a connection to the scheduler may take to open.
constexpr int connectTimeoutMs = 30000;

const QString noScheduler = QStringLiteral("The printing system (CUPS) does not answer");

QString lastCupsError() {
    return QString::fromUtf8(cupsLastErrorString());
}

bool failed(ipp_status_t status) {
    return status > IPP_STATUS_OK_EVENTS_COMPLETE;
}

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
    Connection()
        : m_http(httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                              connectTimeoutMs, nullptr)) {}
    ~Connection() {
        if (m_http)
            httpClose(m_http);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    http_t* http() const { return m_http; }

private:
    http_t* m_http;
};

// The destinations of the scheduler, freed when done.
class Destinations {
public:
    explicit Destinations(http_t* http) { m_count = cupsGetDests2(http, &m_dests); }
    ~Destinations() { cupsFreeDests(m_count, m_dests); }
    Destinations(const Destinations&) = delete;
    Destinations& operator=(const Destinations&) = delete;

    int count() const { return m_count; }
    cups_dest_t& at(int index) const { return m_dests[index]; }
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
    if (dests.count() == 0 && failed(cupsLastError()) &&
        cupsLastError() != IPP_STATUS_ERROR_NOT_FOUND) {
        outcome.error = QStringLiteral("The printers cannot be listed: %1").arg(lastCupsError());
        return outcome;
    }
    for (int i = 0; i < dests.count(); ++i) {
        const cups_dest_t& dest = dests.at(i);
        const char* info = cupsGetOption("printer-info", dest.num_options, dest.options);
        const QString id = destinationId(dest);
        outcome.value.append(
            PrinterInfo{id, info && *info ? QString::fromUtf8(info) : id, dest.is_default != 0});
    }
    return outcome;
}

PrintOutcome<bool> printNow(const QString& printerId, const QByteArray& pdf,
                            const QString& jobName) {
    PrintOutcome<bool> outcome;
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
    bool sent = cupsStartDestDocument(http, dest, info, jobId, title.constData(), CUPS_FORMAT_PDF,
                                      0, nullptr, 1) == HTTP_STATUS_CONTINUE;
    if (sent) {
        sent = cupsWriteRequestData(http, pdf.constData(), static_cast<size_t>(pdf.size())) ==
               HTTP_STATUS_CONTINUE;
        // Finishing reads the scheduler's answer, which is needed after a failed write too.
        sent = !failed(cupsFinishDestDocument(http, dest, info)) && sent;
    }
    if (sent) {
        outcome.value = true;
    } else {
        outcome.error = QStringLiteral("The receipt could not be sent to the printer %1: %2")
                            .arg(printerId, lastCupsError());
        cupsCancelDestJob(http, dest, jobId);
    }
    cupsFreeDestInfo(info);
    return outcome;
}

// Plain functions returning futures: lambdas are never handed to a coroutine.
QFuture<PrintOutcome<QList<PrinterInfo>>> startListing() {
    return QtConcurrent::run(printWorker(), listNow);
}

QFuture<PrintOutcome<bool>> startPrinting(const QString& printerId, const QByteArray& pdf,
                                          const QString& jobName) {
    return QtConcurrent::run(printWorker(), printNow, printerId, pdf, jobName);
}

} // namespace

QCoro::Task<QList<PrinterInfo>> CupsPrintingService::listPrinters() {
    PrintOutcome<QList<PrinterInfo>> outcome = co_await startListing();
    if (!outcome.error.isEmpty())
        throw PrintError(outcome.error);
    co_return std::move(outcome.value);
}

QCoro::Task<bool> CupsPrintingService::printPdf(PrinterInfo printer, QByteArray pdf,
                                                QString jobName) {
    const PrintOutcome<bool> outcome = co_await startPrinting(printer.id, pdf, jobName);
    if (!outcome.error.isEmpty())
        throw PrintError(outcome.error);
    co_return outcome.value;
}

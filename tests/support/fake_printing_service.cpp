#include "support/fake_printing_service.h"

#include "common/errors.h"

#include <QCoroTimer>
#include <algorithm>
#include <chrono>

FakePrintingService::FakePrintingService() {
    printers.append(PrinterInfo{QStringLiteral("receipts"), QStringLiteral("Receipts"), true});
}

FakePrintingService::FakePrintingService(QList<PrinterInfo> printers)
    : printers(std::move(printers)) {}

QCoro::Task<QList<PrinterInfo>> FakePrintingService::listPrinters() {
    ++listCalls;
    // A copy: QCoro 0.8 moves from a non-const lvalue given to co_return.
    co_return QList<PrinterInfo>(printers);
}

QCoro::Task<bool> FakePrintingService::printPdf(PrinterInfo printer, QByteArray pdf,
                                                QString jobName) {
    const int index = m_requests++;
    ++running;
    mostRunning = std::max(mostRunning, running);
    if (delayMs > 0)
        co_await QCoro::sleepFor(std::chrono::milliseconds(delayMs));
    --running;
    if (failAt == index)
        throw PrintError(QStringLiteral("the fake printer failed request %1").arg(index));
    if (refuseAt == index)
        co_return false;
    jobs.append(Job{printer.id, pdf, jobName});
    co_return true;
}

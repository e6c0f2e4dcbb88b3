#pragma once

#include "common/serial_worker.h"
#include "platform/printing_service.h"

#include <memory>

// A printer that is a folder: it is the one (default) printer, and every job becomes a new PDF
// file there, numbered in order ("000001-Document.pdf", "000002-Document.pdf", ...). An existing
// file is never overwritten. Used for demonstrations, archives and stations without a printer.
// The files are written on the service's print worker.
class FolderPrintingService : public PrintingService {
public:
    explicit FolderPrintingService(QString folder);

    QString folder() const { return m_folder; }

    QCoro::Task<QList<PrinterInfo>> listPrinters() override;
    // Creates the folder when it is missing.
    QCoro::Task<bool> printPdf(PrinterInfo printer, QByteArray pdf, QString jobName) override;

private:
    QString m_folder;
    // Receipts reach the printer in order; the UI thread never waits for it.
    std::shared_ptr<QThreadPool> m_worker = makeSerialWorker();
};

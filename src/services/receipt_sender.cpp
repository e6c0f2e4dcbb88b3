/*
 * Turns an order into a receipt PDF and submits it to a printer, one request for each copy. Both
 * generatePDF and sendReceipt reject a null order, read the layout and then run sendCopies; they
 * differ in who chooses the printer and in whether the job ids come back. receiptPrinter fetches
 * the printer list and leaves the choice to pickPrinter.
 */
#include "services/receipt_sender.h"

#include "common/errors.h"
#include "helpers/pdf_generator.h"
#include "platform/escpos_address.h"
#include "services/setting_service.h"
#include "services/station_setting_service.h"

#include <algorithm>

namespace {

const QString jobName = QStringLiteral("Document");

} // namespace

PrinterInfo pickPrinter(const QList<PrinterInfo>& printers, const QString& wantedId) {
    // A receipt printer reached directly is not listed by the system: its id says where it is.
    if (const std::optional<EscPosAddress> address = EscPosAddress::parse(wantedId))
        return PrinterInfo{wantedId, address->displayName(), false};
    // An empty id takes the first printer flagged as default, any other id must match exactly:
    // with printers "a" and "b" (default), "" gives "b" and "c" gives none.
    const auto chosen =
        std::find_if(printers.cbegin(), printers.cend(), [&wantedId](const PrinterInfo& printer) {
            return wantedId.isEmpty() ? printer.isDefault : printer.id == wantedId;
        });
    if (chosen == printers.cend()) {
        if (wantedId.isEmpty())
            throw PrintError(QStringLiteral("No printer is set as the default printer"));
        throw PrintError(QStringLiteral("The printer %1 is not available").arg(wantedId));
    }
    return *chosen;
}

QCoro::Task<PrinterInfo> receiptPrinter(PrintingService& printing, QString wantedId) {
    // A direct printer is found from its id alone, so the system's list is not fetched; if the id
    // does not parse, the empty list makes pickPrinter throw.
    if (EscPosAddress::isEscPos(wantedId))
        co_return pickPrinter({}, wantedId);
    co_return pickPrinter(co_await printing.listPrinters(), wantedId);
}

namespace {

// What shapes a receipt: the stored receipt settings and the station's paper.
struct ReceiptLayout {
    PrinterSetting setting;
    ReceiptPaper paper = ReceiptPaper::A4;
};

QCoro::Task<ReceiptLayout> readReceiptLayout() {
    const SettingService settings;
    ReceiptLayout layout;
    layout.setting = (co_await settings.get()).printerSetting();
    layout.paper = (co_await stationSettingsOrDefaults()).receiptPaper;
    co_return layout;
}

QCoro::Task<QList<int>> sendCopies(OrderPtr order, PrintingService& printing, PrinterInfo printer,
                                   QString jobName, ReceiptLayout layout,
                                   std::shared_ptr<QList<int>> handedOver = {}) {
    QByteArray pdf;
    QList<int> jobs;
    // A fractional count rounds up: 2.5 would give the passes n = 0, 1 and 2. Zero or less gives
    // none.
    for (double n = 0; n < layout.setting.receiptCount(); n += 1) {
        // Laid out on the first pass and reused, so a layout failure comes before anything is
        // submitted.
        if (pdf.isEmpty())
            pdf = buildReceiptPdf(*order, layout.setting, layout.paper);
        jobs.append(co_await printing.submitPdf(printer, pdf, jobName));
        // The list is shared with the caller because the returned one is lost when a later copy
        // throws.
        if (handedOver)
            handedOver->append(jobs.last());
    }
    co_return jobs;
}

} // namespace

QCoro::Task<QList<int>> sendReceipt(OrderPtr order, PrintingService& printing, PrinterInfo printer,
                                    QString jobName, std::shared_ptr<QList<int>> handedOver) {
    if (!order)
        throw MissingValueError(QStringLiteral("order"));
    const ReceiptLayout layout = co_await readReceiptLayout();
    co_return co_await sendCopies(std::move(order), printing, std::move(printer),
                                  std::move(jobName), layout, std::move(handedOver));
}

QCoro::Task<void> generatePDF(OrderPtr order, PrintingService& printing) {
    if (!order)
        throw MissingValueError(QStringLiteral("order"));
    // Settings that cannot be read fail the receipt before the printers are listed.
    const ReceiptLayout layout = co_await readReceiptLayout();
    const PrinterInfo printer = co_await receiptPrinter(printing, QString());
    co_await sendCopies(std::move(order), printing, printer, jobName, layout);
}

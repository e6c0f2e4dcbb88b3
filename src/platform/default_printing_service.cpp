/*
 * Hands a PrinterRouter two services: the one systemPrinting() picks for this system, and an
 * ESC/POS one given the receipt spool folder.
 */
#include "platform/default_printing_service.h"

#include "config/app_config.h"
#include "config/data_paths.h"
#include "platform/escpos_printing_service.h"
#include "platform/folder_printing_service.h"
#include "platform/printer_router.h"

#ifdef Q_OS_WIN
#include "platform/qt_printing_service.h"
#else
#include "platform/cups_printing_service.h"
#endif

namespace {

std::shared_ptr<PrintingService> systemPrinting(const AppConfig& config) {
    // Tested ahead of the platform branch, so with printerDir set neither the Qt nor the CUPS
    // service is constructed.
    if (config.printerDir)
        return std::make_shared<FolderPrintingService>(*config.printerDir);
#ifdef Q_OS_WIN
    return std::make_shared<QtPrintingService>();
#else
    return std::make_shared<CupsPrintingService>();
#endif
}

} // namespace

std::shared_ptr<PrintingService> createPrintingService(const AppConfig& config) {
    return std::make_shared<PrinterRouter>(
        systemPrinting(config),
        std::make_shared<EscPosPrintingService>(DataPaths::receiptSpoolDir()));
}

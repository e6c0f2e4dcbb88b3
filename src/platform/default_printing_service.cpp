#include "platform/default_printing_service.h"

#include "config/app_config.h"
#include "platform/qt_printing_service.h"
#include "services/printer_service.h"

#include <memory>

void installPlatformPrintingService() {
#ifdef Q_OS_WIN
    if (!AppConfig::load().printerDir)
        PrinterService::setPrintingService(std::make_shared<QtPrintingService>());
#endif
}

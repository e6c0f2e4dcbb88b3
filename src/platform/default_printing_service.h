#pragma once

#include <memory>

struct AppConfig;
class PrintingService;

// The one place that chooses where receipts go on this system: receipt printers that speak
// ESC/POS by their own ids, and for every other printer the folder printer when the
// configuration names a printer folder (ORVAK_PRINTER_DIR / printer_dir), else the Qt printers
// on Windows and the CUPS printers elsewhere. Needs the application object (Qt printers).
std::shared_ptr<PrintingService> createPrintingService(const AppConfig& config);

#pragma once

// Chooses the printers of this system for the receipts; call once at start-up, after the
// application object exists. On Windows this installs the Qt printers unless a printer folder
// is configured; elsewhere the receipts keep going to CUPS (or the printer folder).
void installPlatformPrintingService();

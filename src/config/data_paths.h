#pragma once

#include <QString>

// The data folder and its files. Read afresh on every call, so a test may point
// ORVAK_DATA_DIR at a folder of its own.
namespace DataPaths {
// ORVAK_DATA_DIR when set; "C:/orvak_oms/" on Windows; $XDG_DATA_HOME/orvak_oms/ elsewhere
// (default ~/.local/share/orvak_oms/). Always ends in "/".
QString dataDir();
QString urlsFile();
QString settingsFile();
QString printedIdsFile();
// The order history database (SQLite).
QString historyFile();
// The station's own settings (alert, receipt paper, start at login, automatic accept).
QString stationFile();
// The receipts waiting for a receipt printer reached directly, one file each.
QString receiptSpoolDir();
} // namespace DataPaths

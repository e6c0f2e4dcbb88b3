#pragma once

#include <QString>

// Writes one line to standard output, the only diagnostics channel of the station.
void printDiagnostic(const QString& line);

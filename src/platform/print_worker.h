#pragma once

#include <QString>

// What a blocking printing call hands back to the UI thread from the adapter's print worker (a
// serial worker, common/serial_worker.h): its value, or the text of its failure (empty on
// success).
template <typename T> struct PrintOutcome {
    T value{};
    QString error;
};

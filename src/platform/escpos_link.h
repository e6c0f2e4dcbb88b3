#pragma once

#include "platform/escpos_address.h"
#include "platform/escpos_commands.h"

#include <QByteArray>
#include <chrono>
#include <memory>
#include <optional>

// A blocking connection to one receipt printer, for a worker thread (never the UI thread): the
// job's bytes go out and status answers come back, each within a deadline. Over TCP for a
// network printer, through the device file for a USB printer. Failures throw PrintError.
class EscPosLink {
public:
    static std::unique_ptr<EscPosLink> open(const EscPosAddress& address,
                                            std::chrono::milliseconds deadline);
    virtual ~EscPosLink() = default;

    virtual void write(const QByteArray& bytes, std::chrono::milliseconds deadline) = 0;
    // One byte, or nullopt when none came within the deadline or the printer hung up.
    virtual std::optional<quint8> readByte(std::chrono::milliseconds deadline) = 0;
    // Drops what the printer sent unasked.
    virtual void discardInput() = 0;

    // Asks DLE EOT 1, 2 and 4; `answered` is false when one answer did not come in time.
    EscPos::PrinterState queryState(std::chrono::milliseconds deadline);
};

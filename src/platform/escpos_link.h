#pragma once

#include "platform/escpos_address.h"
#include "platform/escpos_commands.h"

#include <QByteArray>
#include <QString>
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>

// A blocking connection to one receipt printer, for a worker thread (never the UI thread): the
// job's bytes go out and status answers come back, each within a deadline. Over TCP for a
// network printer, through the device file for a USB printer (which must be a character device:
// anything else is refused before it is opened, so nothing is ever written into a regular file).
// Every wait gives up early once `stop` is raised (the station is closing). Failures to connect
// throw PrintError.
class EscPosLink {
public:
    using StopFlag = std::shared_ptr<const std::atomic<bool>>;

    static std::unique_ptr<EscPosLink> open(const EscPosAddress& address,
                                            std::chrono::milliseconds deadline, StopFlag stop = {});
    virtual ~EscPosLink() = default;

    // Hands `bytes` to the printer until all are taken, the deadline passes or the connection
    // breaks; how many left the station (taken by the system's network stack or the device).
    // error() says why fewer.
    virtual qsizetype send(const QByteArray& bytes, std::chrono::milliseconds deadline) = 0;
    // send() of all the bytes, or PrintError.
    void write(const QByteArray& bytes, std::chrono::milliseconds deadline);
    // One byte, or nullopt when none came within the deadline or the printer hung up.
    virtual std::optional<quint8> readByte(std::chrono::milliseconds deadline) = 0;
    // Drops what the printer sent unasked.
    virtual void discardInput() = 0;
    // False once the printer hung up or the connection broke.
    virtual bool connected() const = 0;
    // Why the last send() or readByte() fell short; empty when nothing went wrong.
    virtual QString error() const = 0;

    // Asks DLE EOT 1, 2 and 4; `answered` is false when one answer did not come in time.
    EscPos::PrinterState queryState(std::chrono::milliseconds deadline);

protected:
    explicit EscPosLink(StopFlag stop) : m_stop(std::move(stop)) {}
    bool stopped() const { return m_stop && m_stop->load(); }

    // Waits are cut into slices this long so that a raised stop flag is seen.
    static constexpr std::chrono::milliseconds slice{100};

private:
    StopFlag m_stop;
};

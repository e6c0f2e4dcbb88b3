/*
 * Implements the blocking printer connection over a TCP socket and, on Unix, over a character
 * device file; EscPosLink::open() picks between them. In both, send() and readByte() fix an end
 * time, wait in short slices and look at the stop flag between slices. They clear the error text
 * when they start, so error() speaks of the latest call. write() and queryState() are built on
 * these virtual calls and work alike over either link.
 */
#include "platform/escpos_link.h"

#include "common/errors.h"

#include <QTcpSocket>
#include <algorithm>
#include <array>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

using Steady = std::chrono::steady_clock;

// What is left of a deadline that ends at `until`, at most `most`.
int msLeft(Steady::time_point until, std::chrono::milliseconds most) {
    // Clamped to 0 once the deadline has passed, because a negative time would make poll() and the
    // Qt waits block without limit. With 250 ms left and a 100 ms slice the result is 100.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Steady::now());
    return static_cast<int>(std::clamp(left, std::chrono::milliseconds(0), most).count());
}

class TcpLink : public EscPosLink {
public:
    TcpLink(const EscPosAddress& address, std::chrono::milliseconds deadline, StopFlag stop)
        : EscPosLink(std::move(stop)) {
        // One wait: a connection attempt that times out is dropped by QAbstractSocket.
        m_socket.connectToHost(address.host, address.port);
        if (!m_socket.waitForConnected(static_cast<int>(deadline.count())))
            throw PrintError(QStringLiteral("does not answer: %1").arg(m_socket.errorString()));
    }

    ~TcpLink() override {
        // Closed in order: what was sent still reaches the printer. Unread answers are dropped
        // first, since closing with them unread resets the connection.
        discardInput();
        m_socket.disconnectFromHost();
    }
    TcpLink(const TcpLink&) = delete;
    TcpLink& operator=(const TcpLink&) = delete;

    qsizetype send(const QByteArray& bytes, std::chrono::milliseconds deadline) override {
        const Steady::time_point until = Steady::now() + deadline;
        m_error.clear();
        const qsizetype before = m_socket.bytesToWrite();
        if (m_socket.write(bytes) != bytes.size()) {
            m_error = QStringLiteral("the connection broke: %1").arg(m_socket.errorString());
            return 0;
        }
        const auto sent = [&] {
            return std::max<qsizetype>(0, bytes.size() + before - m_socket.bytesToWrite());
        };
        // write() has just queued the bytes in the socket's own buffer; the waits in this loop
        // push them out to the network stack.
        while (m_socket.bytesToWrite() > 0) {
            if (m_socket.state() != QAbstractSocket::ConnectedState) {
                m_error = QStringLiteral("the connection broke: %1").arg(m_socket.errorString());
                return sent();
            }
            // A raised stop flag ends the call with the same text as a passed deadline.
            if (stopped() || Steady::now() >= until) {
                m_error = QStringLiteral("the printer took no more data in time");
                return sent();
            }
            m_socket.waitForBytesWritten(msLeft(until, slice));
        }
        return bytes.size();
    }

    std::optional<quint8> readByte(std::chrono::milliseconds deadline) override {
        const Steady::time_point until = Steady::now() + deadline;
        m_error.clear();
        // The buffer is looked at before the connection state, so an answer that came in ahead of
        // a hang-up is still delivered.
        while (m_socket.bytesAvailable() == 0) {
            if (m_socket.state() != QAbstractSocket::ConnectedState) {
                m_error = QStringLiteral("the printer hung up");
                return std::nullopt;
            }
            // Running out of time leaves the error empty. Callers tell it from a hang-up by
            // connected().
            if (stopped() || Steady::now() >= until)
                return std::nullopt;
            m_socket.waitForReadyRead(msLeft(until, slice));
        }
        char byte = 0;
        if (!m_socket.getChar(&byte))
            return std::nullopt;
        return static_cast<quint8>(byte);
    }

    void discardInput() override {
        // A wait of 0 ms takes in what the network stack already holds; readAll() alone would see
        // just Qt's buffer.
        m_socket.waitForReadyRead(0);
        m_socket.readAll();
    }

    bool connected() const override { return m_socket.state() == QAbstractSocket::ConnectedState; }
    QString error() const override { return m_error; }

private:
    QTcpSocket m_socket;
    QString m_error;
};

#ifdef Q_OS_UNIX
// Text for the current errno, so it has to be called before another system call overwrites that
// value.
QString systemError() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Owns the file descriptor from a successful open until destruction. Once m_connected turns false
// it stays false: a device that went away needs a new link.
class DeviceLink : public EscPosLink {
public:
    DeviceLink(const EscPosAddress& address, StopFlag stop)
        : EscPosLink(std::move(stop)), m_device(address.device) {
        const QString problem = EscPosAddress::usbDeviceProblem(m_device);
        if (!problem.isEmpty())
            throw PrintError(problem);
        // O_NONBLOCK leaves the waiting to wait(), where deadline and stop flag are respected.
        // O_NOCTTY keeps a terminal device from becoming the process's controlling terminal, and
        // O_CLOEXEC keeps child processes from inheriting the descriptor.
        m_fd =
            ::open(m_device.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
        if (m_fd < 0)
            throw PrintError(
                QStringLiteral("%1 cannot be opened: %2").arg(m_device, systemError()));
        // Checked again on what was opened: the path may have changed in between.
        struct stat opened {};
        // The destructor does not run when a constructor throws, so the descriptor is closed by
        // hand here.
        if (::fstat(m_fd, &opened) != 0 || !S_ISCHR(opened.st_mode)) {
            ::close(m_fd);
            m_fd = -1;
            throw PrintError(EscPosAddress::usbDeviceProblem(m_device));
        }
    }
    ~DeviceLink() override {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    DeviceLink(const DeviceLink&) = delete;
    DeviceLink& operator=(const DeviceLink&) = delete;

    qsizetype send(const QByteArray& bytes, std::chrono::milliseconds deadline) override {
        const Steady::time_point until = Steady::now() + deadline;
        m_error.clear();
        qsizetype sent = 0;
        while (sent < bytes.size()) {
            if (stopped() || Steady::now() >= until) {
                m_error = QStringLiteral("%1 took no more data in time").arg(m_device);
                return sent;
            }
            // A false result with the device still there means that the slice ran out; the loop
            // then checks stop flag and deadline again.
            if (!wait(POLLOUT, msLeft(until, slice))) {
                if (!m_connected)
                    return sent;
                continue;
            }
            // The device may take just a part, so the next round goes on at `sent`.
            const ssize_t written =
                ::write(m_fd, bytes.constData() + sent, static_cast<size_t>(bytes.size() - sent));
            if (written < 0 && errno != EINTR && errno != EAGAIN) {
                m_error = QStringLiteral("%1 cannot be written: %2").arg(m_device, systemError());
                m_connected = false;
                return sent;
            }
            if (written > 0)
                sent += written;
        }
        return sent;
    }

    std::optional<quint8> readByte(std::chrono::milliseconds deadline) override {
        const Steady::time_point until = Steady::now() + deadline;
        m_error.clear();
        while (!stopped()) {
            // The wait comes before the deadline check, so even a deadline of 0 picks up a byte
            // that is already there.
            if (wait(POLLIN, msLeft(until, slice))) {
                quint8 byte = 0;
                const ssize_t got = ::read(m_fd, &byte, 1);
                if (got == 1)
                    return byte;
                // A read of 0 bytes is the end of the stream and sets no errno, so it is tested
                // first.
                if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
                    m_error = QStringLiteral("%1 cannot be read").arg(m_device);
                    m_connected = false;
                }
            }
            if (!m_connected || Steady::now() >= until)
                break;
        }
        return std::nullopt;
    }

    void discardInput() override {
        quint8 byte = 0;
        while (wait(POLLIN, 0) && ::read(m_fd, &byte, 1) == 1) {
        }
    }

    bool connected() const override { return m_connected; }
    QString error() const override { return m_error; }

private:
    // True when `events` can be done now; a hang-up or error marks the device gone.
    bool wait(short events, int ms) {
        pollfd watched{m_fd, events, 0};
        int ready = 0;
        // An interrupted poll starts over with the full `ms`, which is at most one slice.
        do {
            ready = ::poll(&watched, 1, ms);
        } while (ready < 0 && errno == EINTR);
        // A hang-up counts just when the wanted event is not reported with it, so bytes a
        // departing device left behind are still read.
        if (ready > 0 && (watched.revents & (POLLHUP | POLLERR | POLLNVAL)) &&
            !(watched.revents & events)) {
            m_error = QStringLiteral("%1 went away").arg(m_device);
            m_connected = false;
        }
        return ready > 0 && (watched.revents & events);
    }

    QString m_device;
    int m_fd = -1;
    bool m_connected = true;
    QString m_error;
};
#endif

} // namespace

// The caller owns the link. The deadline bounds the network connection attempt; a device file is
// opened without waiting and does not use it.
std::unique_ptr<EscPosLink> EscPosLink::open(const EscPosAddress& address,
                                             std::chrono::milliseconds deadline, StopFlag stop) {
    if (address.link == EscPosAddress::Link::Network)
        return std::make_unique<TcpLink>(address, deadline, std::move(stop));
#ifdef Q_OS_UNIX
    return std::make_unique<DeviceLink>(address, std::move(stop));
#else
    throw PrintError(QStringLiteral("USB receipt printers are not supported on this system"));
#endif
}

// Throws on a partial send too, so some of the bytes may be out when PrintError arrives.
void EscPosLink::write(const QByteArray& bytes, std::chrono::milliseconds deadline) {
    if (send(bytes, deadline) != bytes.size())
        throw PrintError(error());
}

// Old input is dropped first, so a late byte is not taken for an answer. The requests go one at a
// time, each awaiting its answer, which ties an answer to its request by position. The deadline
// applies to each send and each read separately, so the whole query can take up to six times as
// long. A failed send throws; a missing answer gives a state with `answered` false.
EscPos::PrinterState EscPosLink::queryState(std::chrono::milliseconds deadline) {
    discardInput();
    std::array<quint8, 3> answers{};
    const std::array<int, 3> requests{1, 2, 4};
    for (size_t i = 0; i < requests.size(); ++i) {
        write(EscPos::statusRequest(requests.at(i)), deadline);
        const std::optional<quint8> answer = readByte(deadline);
        if (!answer)
            return EscPos::PrinterState{};
        answers.at(i) = *answer;
    }
    return EscPos::readState(answers.at(0), answers.at(1), answers.at(2));
}

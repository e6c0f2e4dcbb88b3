#include "platform/escpos_link.h"

#include "common/errors.h"

#include <QTcpSocket>
#include <array>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#endif

namespace {

class TcpLink : public EscPosLink {
public:
    TcpLink(const EscPosAddress& address, std::chrono::milliseconds deadline) {
        m_socket.connectToHost(address.host, address.port);
        if (!m_socket.waitForConnected(static_cast<int>(deadline.count())))
            throw PrintError(QStringLiteral("does not answer: %1").arg(m_socket.errorString()));
    }

    void write(const QByteArray& bytes, std::chrono::milliseconds deadline) override {
        if (m_socket.write(bytes) != bytes.size())
            throw PrintError(
                QStringLiteral("the connection broke: %1").arg(m_socket.errorString()));
        while (m_socket.bytesToWrite() > 0) {
            if (!m_socket.waitForBytesWritten(static_cast<int>(deadline.count())))
                throw PrintError(
                    QStringLiteral("the connection broke: %1").arg(m_socket.errorString()));
        }
    }

    std::optional<quint8> readByte(std::chrono::milliseconds deadline) override {
        if (m_socket.bytesAvailable() == 0 &&
            !m_socket.waitForReadyRead(static_cast<int>(deadline.count())))
            return std::nullopt;
        char byte = 0;
        if (!m_socket.getChar(&byte))
            return std::nullopt;
        return static_cast<quint8>(byte);
    }

    void discardInput() override {
        m_socket.waitForReadyRead(0);
        m_socket.readAll();
    }

private:
    QTcpSocket m_socket;
};

#ifdef Q_OS_UNIX
class DeviceLink : public EscPosLink {
public:
    explicit DeviceLink(const EscPosAddress& address) : m_device(address.device) {
        m_fd = ::open(m_device.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (m_fd < 0)
            throw PrintError(QStringLiteral("%1 cannot be opened: %2")
                                 .arg(m_device, QString::fromLocal8Bit(std::strerror(errno))));
    }
    ~DeviceLink() override { ::close(m_fd); }
    DeviceLink(const DeviceLink&) = delete;
    DeviceLink& operator=(const DeviceLink&) = delete;

    void write(const QByteArray& bytes, std::chrono::milliseconds deadline) override {
        qsizetype sent = 0;
        while (sent < bytes.size()) {
            if (!wait(POLLOUT, deadline))
                throw PrintError(QStringLiteral("%1 takes no more data").arg(m_device));
            const ssize_t written =
                ::write(m_fd, bytes.constData() + sent, static_cast<size_t>(bytes.size() - sent));
            if (written < 0 && errno != EINTR && errno != EAGAIN)
                throw PrintError(QStringLiteral("%1 cannot be written: %2")
                                     .arg(m_device, QString::fromLocal8Bit(std::strerror(errno))));
            if (written > 0)
                sent += written;
        }
    }

    std::optional<quint8> readByte(std::chrono::milliseconds deadline) override {
        if (!wait(POLLIN, deadline))
            return std::nullopt;
        quint8 byte = 0;
        if (::read(m_fd, &byte, 1) != 1)
            return std::nullopt;
        return byte;
    }

    void discardInput() override {
        quint8 byte = 0;
        while (wait(POLLIN, std::chrono::milliseconds(0)) && ::read(m_fd, &byte, 1) == 1) {
        }
    }

private:
    bool wait(short events, std::chrono::milliseconds deadline) const {
        pollfd watched{m_fd, events, 0};
        int ready = 0;
        do {
            ready = ::poll(&watched, 1, static_cast<int>(deadline.count()));
        } while (ready < 0 && errno == EINTR);
        return ready > 0 && (watched.revents & events);
    }

    QString m_device;
    int m_fd = -1;
};
#endif

} // namespace

std::unique_ptr<EscPosLink> EscPosLink::open(const EscPosAddress& address,
                                             std::chrono::milliseconds deadline) {
    if (address.link == EscPosAddress::Link::Network)
        return std::make_unique<TcpLink>(address, deadline);
#ifdef Q_OS_UNIX
    return std::make_unique<DeviceLink>(address);
#else
    throw PrintError(QStringLiteral("USB receipt printers are not supported on this system"));
#endif
}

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

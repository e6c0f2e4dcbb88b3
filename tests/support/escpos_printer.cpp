#include "support/escpos_printer.h"

#include <QPainter>
#include <QSocketNotifier>
#include <QTcpSocket>
#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Appends `rows` below `picture` (white when empty).
QImage stacked(const QImage& picture, const QImage& rows) {
    if (picture.isNull())
        return rows;
    QImage both(std::max(picture.width(), rows.width()), picture.height() + rows.height(),
                QImage::Format_Grayscale8);
    both.fill(255);
    QPainter painter(&both);
    painter.drawImage(0, 0, picture);
    painter.drawImage(0, picture.height(), rows);
    return both;
}

} // namespace

EscPosTestPrinter::EscPosTestPrinter() {
    connect(&m_server, &QTcpServer::newConnection, this, &EscPosTestPrinter::accept);
}

EscPosTestPrinter::~EscPosTestPrinter() {
    m_notifier.reset();
    if (m_master >= 0)
        ::close(m_master);
    if (m_slave >= 0)
        ::close(m_slave);
}

QString EscPosTestPrinter::listen(int paperMm) {
    m_server.listen(QHostAddress::LocalHost);
    return QStringLiteral("escpos://127.0.0.1:%1?paper=%2").arg(m_server.serverPort()).arg(paperMm);
}

QString EscPosTestPrinter::openDevice(int paperMm) {
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0)
        return {};
    const QString device = QString::fromLocal8Bit(::ptsname(m_master));
    m_slave = ::open(device.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios raw{};
    ::tcgetattr(m_slave, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(m_slave, TCSANOW, &raw);
    m_notifier = std::make_unique<QSocketNotifier>(m_master, QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, [this] {
        char chunk[4096];
        const ssize_t got = ::read(m_master, chunk, sizeof chunk);
        if (got > 0)
            received(QByteArray(chunk, static_cast<qsizetype>(got)));
    });
    ++m_connections;
    return QStringLiteral("escpos:%1?paper=%2").arg(device).arg(paperMm);
}

void EscPosTestPrinter::accept() {
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        if (m_socket)
            m_socket->deleteLater();
        m_socket = socket;
        ++m_connections;
        m_buffer.clear();
        m_rasterThisConnection = 0;
        connect(socket, &QTcpSocket::readyRead, this,
                [this, socket] { received(socket->readAll()); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}

void EscPosTestPrinter::received(const QByteArray& bytes) {
    m_buffer += bytes;
    parse();
}

void EscPosTestPrinter::answer(char byte) {
    if (m_socket)
        m_socket->write(&byte, 1);
    else if (m_master >= 0) [[maybe_unused]]
        const ssize_t written = ::write(m_master, &byte, 1);
}

void EscPosTestPrinter::hangUp() {
    m_buffer.clear();
    if (m_socket)
        m_socket->abort();
}

void EscPosTestPrinter::parse() {
    while (!m_buffer.isEmpty()) {
        const auto at = [this](int i) { return static_cast<quint8>(m_buffer.at(i)); };
        const quint8 first = at(0);
        if (first == 0x10) { // DLE EOT n
            if (m_buffer.size() < 3)
                return;
            const quint8 n = at(2);
            m_buffer.remove(0, 3);
            if (m_state == State::NoAnswer)
                continue;
            quint8 reply = 0x12;
            if (n == 1 && m_state != State::Ready && m_state != State::PaperLow)
                reply |= 0x08;
            if (n == 1)
                reply |= 0x04;
            if (n == 2 && m_state == State::CoverOpen)
                reply |= 0x04;
            if (n == 2 && m_state == State::PaperOut)
                reply |= 0x20;
            if (n == 4 && m_state == State::PaperOut)
                reply |= 0x60;
            if (n == 4 && m_state == State::PaperLow)
                reply |= 0x0C;
            answer(static_cast<char>(reply));
        } else if (first == 0x1B) { // ESC @, ESC d n
            if (m_buffer.size() < 2 || (at(1) == 'd' && m_buffer.size() < 3))
                return;
            m_buffer.remove(0, at(1) == 'd' ? 3 : 2);
        } else if (first == 0x1D && m_buffer.size() >= 2 && at(1) == 'V') { // GS V m [n]
            if (m_buffer.size() < 3)
                return;
            const int length = at(2) >= 65 ? 4 : 3;
            if (m_buffer.size() < length)
                return;
            m_buffer.remove(0, length);
            m_receipts.append(m_picture);
            m_picture = QImage();
        } else if (first == 0x1D && m_buffer.size() >= 2 && at(1) == 'v') { // GS v 0
            if (m_buffer.size() < 8)
                return;
            const int rowBytes = at(4) | (at(5) << 8);
            const int rows = at(6) | (at(7) << 8);
            const int length = 8 + rowBytes * rows;
            if (m_closeAfterRaster >= 0 && m_socket &&
                m_rasterThisConnection + m_buffer.size() - 8 >= m_closeAfterRaster) {
                // Broken off in the middle of the job: what came so far is printed, uncut.
                m_closeAfterRaster = -1;
                hangUp();
                return;
            }
            if (m_buffer.size() < length)
                return;
            m_picture =
                stacked(m_picture, decodeRaster(m_buffer.mid(8, length - 8), rowBytes, rows));
            m_rasterThisConnection += length - 8;
            m_buffer.remove(0, length);
        } else if (first == 0x1D) {
            if (m_buffer.size() < 2)
                return;
            m_buffer.remove(0, 2);
        } else {
            m_buffer.remove(0, 1);
        }
    }
}

QImage EscPosTestPrinter::decodeRaster(const QByteArray& data, int rowBytes, int rows) {
    QImage picture(rowBytes * 8, rows, QImage::Format_Grayscale8);
    picture.fill(255);
    for (int y = 0; y < rows; ++y) {
        uchar* line = picture.scanLine(y);
        for (int byte = 0; byte < rowBytes; ++byte) {
            const auto bits = static_cast<quint8>(data.at(y * rowBytes + byte));
            for (int bit = 0; bit < 8; ++bit) {
                if (bits & (0x80 >> bit))
                    line[byte * 8 + bit] = 0;
            }
        }
    }
    return picture;
}

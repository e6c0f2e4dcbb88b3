/*
 * Emulates a receipt printer in two stages, receiving and printing. readConnections() and
 * readDevice() take in no more than room() allows; ingest() cuts the bytes into whole commands,
 * answers real-time requests at once and queues the rest in m_held; print() executes from there as
 * speed, state and paper permit. A 10 ms clock drives both stages, so data left waiting by a full
 * buffer is picked up once printing has freed space.
 */
#include "support/escpos_printer.h"

#include <QPainter>
#include <QSocketNotifier>
#include <QTcpSocket>
#include <algorithm>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Appends `rows` below `picture` (white when empty).
QImage stacked(const QImage& picture, const QImage& rows) {
    if (picture.isNull())
        return rows;
    // The wider of the two sets the width, and the narrower one is padded with white on its right.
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
    // The printer's own clock: it reads and prints as time goes by, whatever the load.
    m_clock.setInterval(10);
    connect(&m_clock, &QTimer::timeout, this, &EscPosTestPrinter::tick);
    m_clock.start();
    m_sincePrint.start();
}

EscPosTestPrinter::~EscPosTestPrinter() {
    // The notifier watches m_master, so it has to go before that descriptor is closed.
    m_notifier.reset();
    if (m_master >= 0)
        ::close(m_master);
    if (m_slave >= 0)
        ::close(m_slave);
}

QString EscPosTestPrinter::listen(int paperMm) {
    m_server.listen(QHostAddress::LocalHost);
    // Connections inherit a small kernel buffer: what the printer holds is mostly its own.
    const int kernelBuffer = 16 * 1024;
    ::setsockopt(static_cast<int>(m_server.socketDescriptor()), SOL_SOCKET, SO_RCVBUF,
                 &kernelBuffer, sizeof kernelBuffer);
    return QStringLiteral("escpos://127.0.0.1:%1?paper=%2").arg(m_server.serverPort()).arg(paperMm);
}

QString EscPosTestPrinter::openDevice(int paperMm) {
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0)
        return {};
    ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
    const QString device = QString::fromLocal8Bit(::ptsname(m_master));
    m_slave = ::open(device.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    // Raw mode keeps the terminal from echoing, translating or acting on bytes: raster data may
    // hold any value, including those of control characters.
    termios raw{};
    ::tcgetattr(m_slave, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(m_slave, TCSANOW, &raw);
    m_notifier = std::make_unique<QSocketNotifier>(m_master, QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &EscPosTestPrinter::readDevice);
    ++m_connections;
    return QStringLiteral("escpos:%1?paper=%2").arg(device).arg(paperMm);
}

void EscPosTestPrinter::switchOff() {
    // The port is saved first because a closed server reports 0. Connections already accepted stay
    // in m_queue and are still served.
    m_port = m_server.serverPort();
    m_server.close();
}

void EscPosTestPrinter::switchOn() {
    m_server.listen(QHostAddress::LocalHost, m_port);
}

// The buffer must hold the largest command whole: an incomplete one counts against room(), so with
// less space its end would never be read and the printer would stall.
void EscPosTestPrinter::setSpeed(int bytesPerSecond, int bufferBytes) {
    m_speed = bytesPerSecond;
    m_capacity = bufferBytes;
}

void EscPosTestPrinter::accept() {
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        socket->setParent(this);
        // Qt reads no more than this ahead of the printer: the rest stays with the sender.
        socket->setReadBufferSize(8 * 1024);
        m_queue.append(socket);
        ++m_connections;
        connect(socket, &QTcpSocket::readyRead, this, &EscPosTestPrinter::readConnections);
        // Queued because hangUp() aborts a socket from within readConnections(); a direct call
        // would enter that loop again while it is running.
        connect(socket, &QTcpSocket::disconnected, this, &EscPosTestPrinter::readConnections,
                Qt::QueuedConnection);
    }
    // Data may have arrived before readyRead was connected, and no further signal would announce
    // it.
    readConnections();
}

void EscPosTestPrinter::tick() {
    // Printing first frees space that the two reads can use in the same tick.
    print();
    readConnections();
    readDevice();
}

qsizetype EscPosTestPrinter::room() const {
    // Clamped at 0, since setSpeed() can lower the capacity below what is already held.
    return std::max<qsizetype>(0, m_capacity - m_held.size() - m_incoming.size());
}

bool EscPosTestPrinter::printing() const {
    return m_state == State::Ready || m_state == State::PaperLow || m_state == State::NoAnswer;
}

void EscPosTestPrinter::readConnections() {
    while (!m_queue.isEmpty()) {
        QTcpSocket* socket = m_queue.first();
        if (socket && socket->bytesAvailable() > 0) {
            const qsizetype count = std::min(room(), socket->bytesAvailable());
            // The buffer is full. The socket stays first in the queue and a later tick() tries
            // again.
            if (count == 0)
                return;
            ingest(socket->read(count), socket);
            continue;
        }
        if (socket && socket->state() != QAbstractSocket::UnconnectedState)
            return;
        // Closed and read to its end: the next connection is served, from a command's start.
        m_queue.removeFirst();
        if (socket)
            socket->deleteLater();
        // Only the unfinished command is dropped; whole commands in m_held are still printed after
        // the connection has gone.
        m_incoming.clear();
        m_rasterThisConnection = 0;
        m_inJob = false;
    }
}

void EscPosTestPrinter::readDevice() {
    if (m_master < 0)
        return;
    char chunk[4096];
    while (room() > 0) {
        const ssize_t got =
            ::read(m_master, chunk, std::min<size_t>(sizeof chunk, static_cast<size_t>(room())));
        // The master is non-blocking, so an empty terminal gives -1 here instead of stopping the
        // test.
        if (got <= 0)
            break;
        ingest(QByteArray(chunk, static_cast<qsizetype>(got)), nullptr);
    }
    // Unread data keeps the notifier firing, which would spin the event loop while the buffer is
    // full. tick() calls this again and turns it back on once there is room.
    m_notifier->setEnabled(room() > 0);
}

qsizetype EscPosTestPrinter::commandLength(const QByteArray& bytes) {
    const qsizetype size = bytes.size();
    if (size == 0)
        return 0;
    const auto at = [&bytes](int i) { return static_cast<quint8>(bytes.at(i)); };
    const auto complete = [size](qsizetype length) { return size >= length ? length : 0; };
    switch (at(0)) {
    case 0x10: // DLE EOT n
        return complete(3);
    case 0x1B: // ESC @, ESC d n, others of two bytes
        if (size < 2)
            return 0;
        return complete(at(1) == 'd' ? 3 : 2);
    case 0x1D:
        if (size < 2)
            return 0;
        if (at(1) == 'V') // GS V m [n]
            return size < 3 ? 0 : complete(at(2) >= 65 ? 4 : 3);
        // Both sizes are little-endian: 72 bytes a row and 128 rows make 8 + 72 * 128 = 9224
        // bytes.
        if (at(1) == 'v') // GS v 0 m xL xH yL yH d...
            return size < 8 ? 0 : complete(8 + (at(4) | (at(5) << 8)) * (at(6) | (at(7) << 8)));
        if (at(1) == 'r') // GS r n
            return complete(3);
        return 2;
    // Text and line feeds count as commands of one byte, so they use up buffer, time and paper,
    // though execute() draws nothing for them.
    default:
        return 1;
    }
}

void EscPosTestPrinter::ingest(const QByteArray& bytes, QTcpSocket* from) {
    m_incoming += bytes;
    while (!m_incoming.isEmpty()) {
        const bool raster =
            m_incoming.size() >= 2 && m_incoming.at(0) == 0x1D && m_incoming.at(1) == 'v';
        // Data of a band still coming in counts as well, less its 8 header bytes. With a limit of
        // 10000 and 9216 bytes already counted, the break comes once 784 data bytes of the next
        // band are here.
        if (raster && from && m_closeAfterRaster >= 0 &&
            m_rasterThisConnection + std::max<qsizetype>(0, m_incoming.size() - 8) >=
                m_closeAfterRaster) {
            // Broken off in the middle of the job: what came whole so far is printed, uncut.
            m_closeAfterRaster = -1;
            m_incoming.clear();
            hangUp(from);
            return;
        }
        const qsizetype length = commandLength(m_incoming);
        if (length == 0)
            break;
        const QByteArray command = m_incoming.left(length);
        m_incoming.remove(0, length);
        const auto second = static_cast<quint8>(length > 1 ? command.at(1) : 0);
        switch (static_cast<quint8>(command.at(0))) {
        case 0x10:
            if (second == 0x04 && m_state != State::NoAnswer) {
                answer(from, realTimeAnswer(static_cast<quint8>(command.at(2))));
                ++m_realTimeAnswers;
            }
            continue; // real-time: never held
        case 0x1B:
            // Each ESC @ is a page, but only the first one since the connection began or since the
            // last GS r is a job: two pages followed by one GS r count as 2 pages and 1 job.
            if (second == '@') {
                ++m_pagesReceived;
                m_jobsReceived += m_inJob ? 0 : 1;
                m_inJob = true;
            }
            break;
        case 0x1D:
            if (second == 'r') {
                // One entry for each GS r put into m_held, null for the device, in the same order;
                // execute() relies on this pairing.
                m_askers.append(from);
                m_inJob = false;
            }
            if (second == 'v')
                m_rasterThisConnection += static_cast<int>(length - 8);
            break;
        default:
            break;
        }
        m_held += command;
    }
    if (m_speed == 0)
        print();
}

void EscPosTestPrinter::print() {
    // Restarted even when nothing can be printed, so time spent idle or stopped earns no budget.
    const qint64 elapsedMs = m_sincePrint.restart();
    if (!printing() || m_held.isEmpty()) {
        m_budget = 0;
        return;
    }
    if (m_speed > 0)
        m_budget += double(elapsedMs) * m_speed / 1000.0;
    while (!m_held.isEmpty() && printing()) {
        const qsizetype length = commandLength(m_held);
        // A command is printed only when the budget covers all of it: at 20000 bytes a second, a
        // band of 9224 bytes takes about 461 ms, or 47 ticks.
        if (m_speed > 0 && m_budget < double(length))
            break;
        if (m_speed > 0)
            m_budget -= double(length);
        const QByteArray command = m_held.left(length);
        m_held.remove(0, length);
        execute(command);
        // Checked after the command was executed, so the one that uses up the paper is still
        // printed whole. The counter then goes back to -1, its idle value, and the new state ends
        // the loop.
        if (m_paperLeft >= 0) {
            m_paperLeft -= length;
            if (m_paperLeft <= 0) {
                m_paperLeft = -1;
                m_state = State::PaperOut;
            }
        }
    }
    // Leftover budget is not saved up for a burst when the next job arrives.
    if (m_held.isEmpty())
        m_budget = 0;
}

void EscPosTestPrinter::execute(const QByteArray& command) {
    if (command.size() < 2 || static_cast<quint8>(command.at(0)) != 0x1D)
        return;
    if (command.at(1) == 'V') {
        // A cut without raster rows appends a null image, so cuts() still counts it.
        m_receipts.append(m_picture);
        m_picture = QImage();
    } else if (command.at(1) == 'v') {
        const auto at = [&command](int i) { return static_cast<quint8>(command.at(i)); };
        const int rowBytes = at(4) | (at(5) << 8);
        const int rows = at(6) | (at(7) << 8);
        m_picture = stacked(m_picture, decodeRaster(command.mid(8), rowBytes, rows));
    } else if (command.at(1) == 'r') {
        // Taken off before the early return, or later answers would go to the wrong connection.
        const QPointer<QTcpSocket> asker = m_askers.takeFirst();
        if (!m_answersInOrder || m_state == State::NoAnswer)
            return;
        // Paper sensor: near end in bits 0 and 1 (it prints, so the paper is there).
        answer(asker, m_state == State::PaperLow ? '\x03' : '\x00');
        ++m_inOrderAnswers;
    }
}

char EscPosTestPrinter::realTimeAnswer(quint8 n) const {
    // Bits 1 and 4 are set in every answer. Out of paper, for example, gives 0x1E for n = 1, 0x32
    // for n = 2 and 0x72 for n = 4.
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
    return static_cast<char>(reply);
}

void EscPosTestPrinter::answer(QTcpSocket* to, char byte) {
    // Once a device is open, answers go to the terminal, whatever connection is given. An asker
    // that has disconnected gets nothing.
    if (m_master >= 0) {
        [[maybe_unused]] const ssize_t written = ::write(m_master, &byte, 1);
    } else if (to && to->state() == QAbstractSocket::ConnectedState) {
        to->write(&byte, 1);
    }
}

void EscPosTestPrinter::hangUp(QTcpSocket* socket) {
    // Aborting leaves the socket unconnected at once, so the loop in readConnections() drops it
    // and moves on to the next connection.
    socket->abort();
}

QImage EscPosTestPrinter::decodeRaster(const QByteArray& data, int rowBytes, int rows) {
    QImage picture(rowBytes * 8, rows, QImage::Format_Grayscale8);
    picture.fill(255);
    for (int y = 0; y < rows; ++y) {
        // Rows are fetched one by one because QImage pads each to a multiple of four bytes.
        uchar* line = picture.scanLine(y);
        for (int byte = 0; byte < rowBytes; ++byte) {
            const auto bits = static_cast<quint8>(data.at(y * rowBytes + byte));
            for (int bit = 0; bit < 8; ++bit) {
                // A set bit is a black dot: 0x80 in the second byte of a row blackens x = 8, and
                // 0x01 blackens x = 15.
                if (bits & (0x80 >> bit))
                    line[byte * 8 + bit] = 0;
            }
        }
    }
    return picture;
}

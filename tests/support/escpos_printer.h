#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <memory>

class QSocketNotifier;
class QTcpSocket;

// A receipt printer of the tests' own that speaks ESC/POS: on a loopback TCP port, or behind a
// pseudo terminal standing in for a USB printer device. It parses what it receives: GS v 0
// raster bands become the picture of the receipt under way, a cut (GS V) ends it, and DLE EOT 1,
// 2 and 4 are answered at once with the state the test sets (or not at all).
class EscPosTestPrinter : public QObject {
    Q_OBJECT

public:
    enum class State { Ready, PaperOut, CoverOpen, Offline, PaperLow, NoAnswer };

    EscPosTestPrinter();
    ~EscPosTestPrinter() override;

    // Listens on 127.0.0.1; the printer id for it.
    QString listen(int paperMm = 80);
    // Opens a pseudo terminal in raw mode; the printer id naming its device.
    QString openDevice(int paperMm = 80);

    void setState(State state) { m_state = state; }
    // The connection of the next job is closed once this many bytes of raster data came in.
    void closeMidJob(int bytes) { m_closeAfterRaster = bytes; }

    // The receipts cut so far, as printed (black dots on white).
    QList<QImage> receipts() const { return m_receipts; }
    int cuts() const { return static_cast<int>(m_receipts.size()); }
    // Raster rows received that no cut ended (a job broken off).
    int loosePictureRows() const { return m_picture.height(); }
    int connections() const { return m_connections; }

    // The picture of GS v 0 raster data: `rowBytes` bytes a row, top bit leftmost.
    static QImage decodeRaster(const QByteArray& data, int rowBytes, int rows);

private:
    void accept();
    void received(const QByteArray& bytes);
    void parse();
    void answer(char byte);
    void hangUp();

    QTcpServer m_server;
    QPointer<QTcpSocket> m_socket;
    int m_master = -1;
    int m_slave = -1; // kept open so the terminal stays raw
    std::unique_ptr<QSocketNotifier> m_notifier;
    State m_state = State::Ready;
    QByteArray m_buffer;
    QImage m_picture; // rows of the receipt under way
    QList<QImage> m_receipts;
    int m_closeAfterRaster = -1;
    int m_rasterThisConnection = 0;
    int m_connections = 0;
};

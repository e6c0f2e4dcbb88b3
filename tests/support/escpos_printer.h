#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTimer>
#include <memory>

class QSocketNotifier;
class QTcpSocket;

// A receipt printer of the tests' own that speaks ESC/POS, on a loopback TCP port or behind a
// pseudo terminal standing in for a USB printer device, and behaves as real ones do:
// - It reads into a receive buffer of bounded size and reads no more while it is full (TCP flow
//   control then holds the sender), and prints from it at a set speed (at once by default).
// - Real-time status requests (DLE EOT 1, 2 and 4) are answered when they are read, that is
//   once the data ahead of them went into the buffer; the in-order status request (GS r 1) is
//   answered only once everything before it was printed.
// - Out of paper, cover open or offline it stops printing and keeps what it holds; it prints the
//   rest once it is ready again. It can run out of paper part way through a job.
// - It serves one connection at a time, in the order they came; a connection is served once
//   the one before it closed and was read to its end.
// GS v 0 raster bands become the picture of the receipt under way; a cut (GS V) ends it.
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

    // Nothing listens on its port (connections are refused) until switchOn(), on the same port.
    void switchOff();
    void switchOn();

    // NoAnswer: no status request of either kind is answered (it still prints).
    void setState(State state) { m_state = state; }
    State state() const { return m_state; }
    // The connection of the next job is closed once this many bytes of raster data came in.
    void closeMidJob(int bytes) { m_closeAfterRaster = bytes; }
    // Prints `bytesPerSecond` (0: at once) out of a receive buffer of `bufferBytes` (at least
    // one raster band, 9224 bytes at 80 mm).
    void setSpeed(int bytesPerSecond, int bufferBytes = 64 * 1024);
    // Runs out of paper once this many more bytes were printed.
    void runOutOfPaperAfter(qint64 bytes) { m_paperLeft = bytes; }
    // False: GS r is never answered (a printer that takes jobs and confirms none).
    void setAnswersInOrder(bool answers) { m_answersInOrder = answers; }

    // The receipts cut so far, as printed (black dots on white).
    QList<QImage> receipts() const { return m_receipts; }
    int cuts() const { return static_cast<int>(m_receipts.size()); }
    // Raster rows printed that no cut ended (a job broken off, or not printed to its end yet).
    int loosePictureRows() const { return m_picture.height(); }
    int connections() const { return m_connections; }
    // Jobs received, printed or not: a job starts with the first ESC @ of a connection or after
    // a GS r (the station ends each job with one).
    int jobsReceived() const { return m_jobsReceived; }
    // Pages received (each starts with ESC @ and ends with a cut).
    int pagesReceived() const { return m_pagesReceived; }
    // Bytes received and not printed yet.
    qsizetype held() const { return m_held.size() + m_incoming.size(); }
    // GS r requests answered so far.
    int inOrderAnswers() const { return m_inOrderAnswers; }
    // DLE EOT requests answered so far.
    int realTimeAnswers() const { return m_realTimeAnswers; }

    // The picture of GS v 0 raster data: `rowBytes` bytes a row, top bit leftmost.
    static QImage decodeRaster(const QByteArray& data, int rowBytes, int rows);
    // The length of the command at the start of `bytes`; 0 while it is incomplete.
    static qsizetype commandLength(const QByteArray& bytes);

private:
    void accept();
    void tick();
    void readConnections();
    void readDevice();
    // Splits what was read into commands: real-time requests are answered now, the rest is
    // held for printing. `from`: the connection it came on (null for the device).
    void ingest(const QByteArray& bytes, QTcpSocket* from);
    void print();
    void execute(const QByteArray& command);
    void answer(QTcpSocket* to, char byte);
    char realTimeAnswer(quint8 n) const;
    bool printing() const;
    qsizetype room() const;
    void hangUp(QTcpSocket* socket);

    QTcpServer m_server;
    quint16 m_port = 0;
    QList<QPointer<QTcpSocket>> m_queue; // served in order: the first one is read
    int m_master = -1;
    int m_slave = -1; // kept open so the terminal stays raw
    std::unique_ptr<QSocketNotifier> m_notifier;
    QTimer m_clock;
    QElapsedTimer m_sincePrint;
    double m_budget = 0; // bytes it may print now
    int m_speed = 0;
    qsizetype m_capacity = 64 * 1024;
    State m_state = State::Ready;
    qint64 m_paperLeft = -1;
    bool m_answersInOrder = true;
    QByteArray m_incoming;                // read, not a whole command yet
    QByteArray m_held;                    // whole commands waiting to be printed
    QList<QPointer<QTcpSocket>> m_askers; // where each GS r in m_held came from
    QImage m_picture;                     // rows of the receipt under way
    QList<QImage> m_receipts;
    int m_closeAfterRaster = -1;
    int m_rasterThisConnection = 0;
    int m_connections = 0;
    int m_jobsReceived = 0;
    int m_pagesReceived = 0;
    bool m_inJob = false; // an ESC @ came on this connection since its start or the last GS r
    int m_inOrderAnswers = 0;
    int m_realTimeAnswers = 0;
};

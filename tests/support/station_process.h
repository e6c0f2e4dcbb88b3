#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QProcess>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class DemoShopProcess;

// An order a test placed at a shop, and what became of it at one station.
struct PlacedOrder {
    QString id;
    QString customer; // unique per order, printed on its receipt
    QDateTime created;
    int prints = 0;
    QDateTime firstPrinted;
};

// The real orvak program for one test, on the test's platform (offscreen unless the test's
// environment names another), started as a user would (through its crash supervisor) unless
// `supervised` is false (ORVAK_NO_SUPERVISOR=1). It polls every `pollIntervalMs`, prints on a
// folder printer (or through CUPS) and logs into `stateHome`/orvak/orvak.log (a temporary folder of
// its own when empty).
class StationProcess {
public:
    struct Setup {
        QString dataDir;
        QString printerDir;
        QString stateHome; // XDG_STATE_HOME (the log) and XDG_CONFIG_HOME (no machine orvak.ini)
        QString caFile;    // the demo shop's CA, or empty
        bool supervised = true;
        int pollIntervalMs = 300;
        // Prints through the CUPS scheduler (the printer station.json chooses) instead of on a
        // folder printer; receipts are still read from printerDir (where a SocketPrinter saves
        // what it receives).
        bool cupsPrinting = false;
    };

    explicit StationProcess(Setup setup);
    // Ends the process (SIGTERM, then SIGKILL) if it still runs.
    ~StationProcess();
    StationProcess(const StationProcess&) = delete;
    StationProcess& operator=(const StationProcess&) = delete;

    static QString programPath();
    // Ends it as a logout does (SIGTERM), then kills it if it does not end.
    void stop();
    // A urls.json in `dataDir` with one source: `shop`, logged in already.
    static bool writeSource(const QString& dataDir, DemoShopProcess& shop);
    // The same with one source per shop, in this order.
    static bool writeSources(const QString& dataDir, const QList<DemoShopProcess*>& shops);

    bool start();
    QProcess& process() { return m_process; }
    bool running() const { return m_process.state() == QProcess::Running; }
    // The started process: the supervisor, or the station itself when unsupervised.
    qint64 pid() const { return m_process.processId(); }
    // The station: the supervisor's child (0 while there is none), or the process itself.
    qint64 stationPid() const;

    // Standard output and error so far (read while the event loop runs or on waitForFinished).
    QByteArray output();
    int successfulPolls() { return int(output().count("Success\n")); }
    bool waitForFinished(int timeoutMs);

    QString logPath() const;
    QByteArray log() const;

    // Reads the receipts that appeared since the last call and counts them against `placed`
    // (by the customer's name on the receipt). Returns false, naming the file in `stranger`,
    // on a receipt of no placed order.
    bool readReceipts(QList<PlacedOrder>& placed, QString* stranger);

private:
    QTemporaryDir m_ownStateHome;
    Setup m_setup;
    QProcess m_process;
    QByteArray m_output;
    QSet<QString> m_read;
};

// Whether process `pid` has ended (gone, or a zombie nobody has reaped yet).
bool processEnded(qint64 pid);
// The processes whose parent is `pid` (Linux /proc).
QList<qint64> childrenOf(qint64 pid);

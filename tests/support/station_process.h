#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

class DemoShopProcess;

// The real orvak program for one test, offscreen, started as a user would (through its crash
// supervisor) unless `supervised` is false (ORVAK_NO_SUPERVISOR=1). It polls every
// `pollIntervalMs`, prints on a folder printer and logs into `stateHome`/orvak/orvak.log.
class StationProcess {
public:
    struct Setup {
        QString dataDir;
        QString printerDir;
        QString stateHome; // XDG_STATE_HOME (the log) and XDG_CONFIG_HOME (no machine orvak.ini)
        QString caFile;    // the demo shop's CA, or empty
        bool supervised = true;
        int pollIntervalMs = 300;
    };

    explicit StationProcess(Setup setup);
    // Ends the process (SIGTERM, then SIGKILL) if it still runs.
    ~StationProcess();
    StationProcess(const StationProcess&) = delete;
    StationProcess& operator=(const StationProcess&) = delete;

    static QString programPath();
    // A urls.json in `dataDir` with one source: `shop`, logged in already.
    static bool writeSource(const QString& dataDir, DemoShopProcess& shop);

    bool start();
    QProcess& process() { return m_process; }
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

private:
    Setup m_setup;
    QProcess m_process;
    QByteArray m_output;
};

// Whether process `pid` has ended (gone, or a zombie nobody has reaped yet).
bool processEnded(qint64 pid);
// The processes whose parent is `pid` (Linux /proc).
QList<qint64> childrenOf(qint64 pid);

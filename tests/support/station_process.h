#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// An order a test placed at a shop, and what became of it at one station.
struct PlacedOrder {
    QString id;
    QString customer; // unique per order, printed on its receipt
    QDateTime created;
    int prints = 0;
    QDateTime firstPrinted;
};

// The real station program with its own data and printer folders (receipts as PDF files), the
// demo shops' client credentials, a short poll interval, no orvak.ini of the machine and a log
// of its own. On the test's platform (offscreen unless its environment names another).
class StationProcess {
public:
    StationProcess(const QString& dataDir, const QString& printerDir, const QString& caFile,
                   int pollIntervalMs);
    ~StationProcess();
    StationProcess(const StationProcess&) = delete;
    StationProcess& operator=(const StationProcess&) = delete;

    QProcessEnvironment& environment() { return m_environment; }
    bool start();
    bool running() const { return m_process.state() == QProcess::Running; }
    // Ends it as a logout does (SIGTERM), then kills it if it does not end.
    void stop();
    QByteArray output() const { return m_output; }
    int successfulPolls() const;

    // Reads the receipts that appeared since the last call and counts them against `placed`
    // (by the customer's name on the receipt). Returns false, naming the file in `stranger`,
    // on a receipt of no placed order.
    bool readReceipts(QList<PlacedOrder>& placed, QString* stranger);

private:
    QString m_printerDir;
    QTemporaryDir m_home;
    QProcessEnvironment m_environment;
    QProcess m_process;
    QByteArray m_output;
    QSet<QString> m_read;
};

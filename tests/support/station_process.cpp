#include "support/station_process.h"

#include "support/demo_shop_process.h"

#include <QDir>
#include <QFileInfo>

StationProcess::StationProcess(const QString& dataDir, const QString& printerDir,
                               const QString& caFile, int pollIntervalMs)
    : m_printerDir(printerDir), m_environment(QProcessEnvironment::systemEnvironment()) {
    if (!m_environment.contains(QStringLiteral("QT_QPA_PLATFORM")))
        m_environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    m_environment.insert(QStringLiteral("ORVAK_DATA_DIR"), dataDir);
    m_environment.insert(QStringLiteral("ORVAK_PRINTER_DIR"), printerDir);
    m_environment.insert(QStringLiteral("ORVAK_CA_FILE"), caFile);
    m_environment.insert(QStringLiteral("ORVAK_CLIENT_USERNAME"), DemoShopProcess::username());
    m_environment.insert(QStringLiteral("ORVAK_CLIENT_SECRET"), DemoShopProcess::secret());
    m_environment.insert(QStringLiteral("ORVAK_POLL_INTERVAL_MS"), QString::number(pollIntervalMs));
    // No orvak.ini of the machine, and a log of its own.
    m_environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath("config"));
    m_environment.insert(QStringLiteral("XDG_STATE_HOME"), m_home.filePath("state"));
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    QObject::connect(&m_process, &QProcess::readyRead,
                     [this] { m_output += m_process.readAll(); });
}

StationProcess::~StationProcess() {
    stop();
}

bool StationProcess::start() {
    m_process.setProcessEnvironment(m_environment);
    m_process.start(qEnvironmentVariable("ORVAK_TEST_BINARY_DIR") + QStringLiteral("/orvak"),
                    {QStringLiteral("--no-start-at-login")});
    return m_process.waitForStarted();
}

void StationProcess::stop() {
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(10000)) {
        m_process.kill();
        m_process.waitForFinished();
    }
    m_output += m_process.readAll();
}

int StationProcess::successfulPolls() const {
    return int(m_output.count("Success\n"));
}

bool StationProcess::readReceipts(QList<PlacedOrder>& placed, QString* stranger) {
    const QStringList files =
        QDir(m_printerDir).entryList({QStringLiteral("*.pdf")}, QDir::Files, QDir::Name);
    for (const QString& name : files) {
        if (m_read.contains(name))
            continue;
        const QString path = QDir(m_printerDir).filePath(name);
        QProcess pdftotext;
        pdftotext.start(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
        if (!pdftotext.waitForFinished(30000) || pdftotext.exitCode() != 0)
            continue; // still being written; read it next time
        m_read.insert(name);
        const QString receipt = QString::fromUtf8(pdftotext.readAllStandardOutput());
        bool known = false;
        for (PlacedOrder& order : placed) {
            if (!receipt.contains(order.customer))
                continue;
            known = true;
            if (order.prints++ == 0)
                order.firstPrinted = QFileInfo(path).lastModified();
        }
        if (!known) {
            *stranger = name;
            return false;
        }
    }
    return true;
}

/*
 * Runs the orvak program as a child process and watches it from outside through its output, its
 * log, /proc and the PDF receipts it prints. The constructor fixes the whole environment, so Setup
 * has no effect on the child after that; writeSource() or writeSources() prepares the shops it
 * will poll, and start() launches it. Output gathers in m_output and receipts already counted in
 * m_read, so both output() and readReceipts() can be called again and again while a test waits.
 */
#include "support/station_process.h"

#include "support/demo_shop_process.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <csignal>
#include <nlohmann/json.hpp>

StationProcess::StationProcess(Setup setup) : m_setup(std::move(setup)) {
    if (m_setup.stateHome.isEmpty())
        m_setup.stateHome = m_ownStateHome.path();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (!environment.contains(QStringLiteral("QT_QPA_PLATFORM")))
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("ORVAK_DATA_DIR"), m_setup.dataDir);
    // Removed rather than left alone, because the test's own environment may have it set; the same
    // goes for ORVAK_NO_SUPERVISOR below.
    if (m_setup.cupsPrinting)
        environment.remove(QStringLiteral("ORVAK_PRINTER_DIR"));
    else
        environment.insert(QStringLiteral("ORVAK_PRINTER_DIR"), m_setup.printerDir);
    environment.insert(QStringLiteral("XDG_STATE_HOME"), m_setup.stateHome);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_setup.stateHome + "/config");
    environment.insert(QStringLiteral("ORVAK_POLL_INTERVAL_MS"),
                       QString::number(m_setup.pollIntervalMs));
    environment.insert(QStringLiteral("ORVAK_CLIENT_USERNAME"), DemoShopProcess::username());
    environment.insert(QStringLiteral("ORVAK_CLIENT_SECRET"), DemoShopProcess::secret());
    if (!m_setup.caFile.isEmpty())
        environment.insert(QStringLiteral("ORVAK_CA_FILE"), m_setup.caFile);
    if (m_setup.supervised)
        environment.remove(QStringLiteral("ORVAK_NO_SUPERVISOR"));
    else
        environment.insert(QStringLiteral("ORVAK_NO_SUPERVISOR"), QStringLiteral("1"));
    // In a sanitized build the crash signals stay fatal, as in the real program (the sanitizer
    // would report them and exit with status 1).
    const QString sanitizer = environment.value(QStringLiteral("ASAN_OPTIONS"));
    // Added after any options already given, as the later of two equal options wins.
    environment.insert(QStringLiteral("ASAN_OPTIONS"),
                       (sanitizer.isEmpty() ? QString() : sanitizer + QLatin1Char(':')) +
                           QStringLiteral("handle_segv=0:handle_sigbus=0:handle_sigfpe=0:"
                                          "handle_sigill=0:handle_abort=0"));
    m_process.setProcessEnvironment(environment);
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    // As from a desktop: the closing signals not ignored, whoever started the test.
    m_process.setChildProcessModifier([] {
        // Runs in the child between fork and exec. An ignored signal would stay ignored across
        // exec, and terminate() would then have no effect.
        for (int signal : {SIGTERM, SIGINT, SIGHUP})
            ::signal(signal, SIG_DFL);
    });
}

StationProcess::~StationProcess() {
    stop();
}

// Waits up to ten seconds for a normal end before killing. Does nothing when the process is not
// running, so the destructor may follow an explicit call.
void StationProcess::stop() {
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(10000)) {
        m_process.kill();
        m_process.waitForFinished();
    }
    output();
}

QString StationProcess::programPath() {
    return qEnvironmentVariable("ORVAK_TEST_BINARY_DIR") + QStringLiteral("/orvak");
}

bool StationProcess::writeSource(const QString& dataDir, DemoShopProcess& shop) {
    return writeSources(dataDir, {&shop});
}

// Logs in to each shop first and writes the file last, so a failed login answers false and leaves
// an existing urls.json as it was.
bool StationProcess::writeSources(const QString& dataDir, const QList<DemoShopProcess*>& shops) {
    if (!QDir().mkpath(dataDir))
        return false;
    nlohmann::ordered_json sources = nlohmann::ordered_json::array();
    for (DemoShopProcess* shop : shops) {
        const QByteArray token = shop->login();
        if (token.isEmpty())
            return false;
        // The size is read before the entry is added, so the ids run 1, 2, 3 in the order of
        // `shops`. Each token is marked as expiring one hour from now, in seconds.
        sources.push_back({{"id", sources.size() + 1},
                           {"baseUrl", shop->baseUrl().toStdString()},
                           {"jwt", token.toStdString()},
                           {"expireAt", QDateTime::currentSecsSinceEpoch() + 3600}});
    }
    QFile file(dataDir + QStringLiteral("/urls.json"));
    const QByteArray bytes = QByteArray::fromStdString(sources.dump());
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size() && file.flush();
}

bool StationProcess::start() {
    m_process.start(programPath(), {QStringLiteral("--no-start-at-login")});
    return m_process.waitForStarted();
}

// Can be 0 while the supervisor runs, namely when it has no live child at that moment. A crashed
// child that is still a zombie does not count.
qint64 StationProcess::stationPid() const {
    if (m_process.state() == QProcess::NotRunning)
        return 0;
    if (!m_setup.supervised)
        return pid();
    const QList<qint64> children = childrenOf(pid());
    return children.isEmpty() ? 0 : children.first();
}

// readAll() empties the process's buffer, so the bytes are added to m_output and the whole text is
// returned each time.
QByteArray StationProcess::output() {
    m_output += m_process.readAll();
    return m_output;
}

// Collects the output on a timeout too, so a test can show what the program said so far.
bool StationProcess::waitForFinished(int timeoutMs) {
    const bool finished = m_process.waitForFinished(timeoutMs);
    output();
    return finished;
}

QString StationProcess::logPath() const {
    return m_setup.stateHome + QStringLiteral("/orvak/orvak.log");
}

QByteArray StationProcess::log() const {
    QFile file(logPath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A missing /proc entry means the process is gone and its parent has reaped it.
bool processEnded(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray text = stat.readAll();
    // "<pid> (<name>) <state> ...": the name may hold spaces and parentheses.
    const qsizetype end = text.lastIndexOf(')');
    // For "12 (a) b) Z 1" the last ')' is the one after "b"; two characters further is the state,
    // here "Z" for a zombie. Text without a ')' counts as ended.
    return end < 0 || text.mid(end + 2, 1) == "Z";
}

// The kernel gives the child numbers on one line divided by spaces, here for the process's main
// thread. An unreadable file gives an empty list.
QList<qint64> childrenOf(qint64 pid) {
    QFile file(QStringLiteral("/proc/%1/task/%1/children").arg(pid));
    QList<qint64> children;
    if (!file.open(QIODevice::ReadOnly))
        return children;
    for (const QByteArray& word : file.readAll().split(' ')) {
        bool ok = false;
        const qint64 child = word.trimmed().toLongLong(&ok);
        // The empty word after the trailing space fails to parse and is skipped, as are zombies.
        if (ok && !processEnded(child))
            children.append(child);
    }
    return children;
}

// Each PDF is turned into text by the pdftotext tool, which must be installed, and searched for
// the customers' names. Files are taken in name order.
bool StationProcess::readReceipts(QList<PlacedOrder>& placed, QString* stranger) {
    const QStringList files =
        QDir(m_setup.printerDir).entryList({QStringLiteral("*.pdf")}, QDir::Files, QDir::Name);
    for (const QString& name : files) {
        if (m_read.contains(name))
            continue;
        const QString path = QDir(m_setup.printerDir).filePath(name);
        QProcess pdftotext;
        pdftotext.start(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
        if (!pdftotext.waitForFinished(30000) || pdftotext.exitCode() != 0)
            continue; // still being written; read it next time
        // Marked once its text could be read, before any match, so each receipt is counted once
        // and a stranger is reported by one call only.
        m_read.insert(name);
        const QString receipt = QString::fromUtf8(pdftotext.readAllStandardOutput());
        bool known = false;
        for (PlacedOrder& order : placed) {
            if (!receipt.contains(order.customer))
                continue;
            known = true;
            // Only the first receipt sets the time, taken from the file's own date and not from
            // when the test looked. A reprint just raises the count, so duplicates show as prints
            // above 1.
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

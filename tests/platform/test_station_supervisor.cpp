// The crash supervisor: which endings are crashes, the count of crashes over ten minutes, and the
// real orvak program crashed, closed and crashed again and again.
#include "platform/crash_window.h"
#include "platform/run_marker.h"
#include "platform/station_supervisor.h"
#include "services/owner_alert_store.h"
#include "support/demo_shop_process.h"
#include "support/smtp_test_server.h"
#include "support/station_process.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace std::chrono_literals;

class TestStationSupervisor : public QObject {
    Q_OBJECT

    QTemporaryDir m_root;
    std::unique_ptr<DemoShopProcess> m_shop;
    int m_stations = 0;

    // A station of its own (data folder, printer, log) polling the demo shop.
    StationProcess::Setup setup() {
        const QString folder = m_root.filePath(QStringLiteral("station-%1").arg(++m_stations));
        StationProcess::Setup setup;
        setup.dataDir = folder + QStringLiteral("/data");
        setup.printerDir = folder + QStringLiteral("/printer");
        setup.stateHome = folder + QStringLiteral("/state");
        setup.caFile = m_shop->caFile();
        QDir().mkpath(setup.printerDir);
        StationProcess::writeSource(setup.dataDir, *m_shop);
        return setup;
    }

    // Waits for the first station to poll.
    static bool waitForPolls(StationProcess& station, int timeoutMs) {
        return QTest::qWaitFor([&] { return station.successfulPolls() > 0; }, timeoutMs);
    }

    // Waits for a station other than `previous` that has polled since the supervisor said it
    // restarted it.
    static bool waitForRestartedPolls(StationProcess& station, qint64 previous, int timeoutMs) {
        return QTest::qWaitFor(
            [&] {
                const QByteArray output = station.output();
                const qsizetype restarted = output.lastIndexOf("Orvak restarted after a crash");
                const qint64 pid = station.stationPid();
                return pid > 0 && pid != previous && restarted >= 0 &&
                       output.indexOf("Success\n", restarted) > restarted;
            },
            timeoutMs);
    }

    // How many of the log's lines say `text` (after their time) from their start: the
    // supervisor's own lines, not the owner alerts that repeat them.
    static int logLinesSaying(const StationProcess& station, const QByteArray& text) {
        int count = 0;
        for (const QByteArray& line : station.log().split('\n')) {
            const qsizetype space = line.indexOf(' ');
            count += space >= 0 && line.mid(space + 1).startsWith(text) ? 1 : 0;
        }
        return count;
    }

    // The text of the log's last line (after its time).
    static QString lastLogLine(const StationProcess& station) {
        return QString::fromUtf8(station.log().trimmed())
            .section(QLatin1Char('\n'), -1)
            .section(QLatin1Char(' '), 1);
    }

private slots:
    void initTestCase() {
        QVERIFY(m_root.isValid());
        m_shop = std::make_unique<DemoShopProcess>(
            QStringList{QStringLiteral("--initial-orders"), QStringLiteral("0"),
                        QStringLiteral("--new-order-every"), QStringLiteral("0")});
        QVERIFY2(m_shop->start(), qPrintable(m_shop->failure()));
    }

    void crashSignals_data() {
        QTest::addColumn<int>("signal");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("crash");
        QTest::newRow("SIGSEGV") << SIGSEGV << "SIGSEGV" << true;
        QTest::newRow("SIGABRT") << SIGABRT << "SIGABRT" << true;
        QTest::newRow("SIGBUS") << SIGBUS << "SIGBUS" << true;
        QTest::newRow("SIGFPE") << SIGFPE << "SIGFPE" << true;
        QTest::newRow("SIGILL") << SIGILL << "SIGILL" << true;
        QTest::newRow("SIGTERM") << SIGTERM << "SIGTERM" << false;
        QTest::newRow("SIGINT") << SIGINT << "SIGINT" << false;
        QTest::newRow("SIGHUP") << SIGHUP << "SIGHUP" << false;
        // What the out-of-memory killer sends: nobody asked for that stop.
        QTest::newRow("SIGKILL") << SIGKILL << "SIGKILL" << true;
        QTest::newRow("unnamed") << 63 << "signal 63" << false;
    }
    void crashSignals() {
        QFETCH(int, signal);
        QFETCH(QString, name);
        QFETCH(bool, crash);
        QCOMPARE(StationSupervisor::signalName(signal), name);
        QCOMPARE(StationSupervisor::isCrash(signal), crash);
    }

    // Crashes at the given seconds; whether a restart follows each of them.
    void crashWindow_data() {
        QTest::addColumn<QList<int>>("crashAt");
        QTest::addColumn<QList<bool>>("restarts");
        QTest::newRow("four quick crashes")
            << QList<int>{0, 1, 2, 3} << QList<bool>{true, true, true, true};
        QTest::newRow("the fifth within ten minutes stops")
            << QList<int>{0, 10, 20, 30, 599} << QList<bool>{true, true, true, true, false};
        QTest::newRow("the first has left the window")
            << QList<int>{0, 10, 20, 30, 600} << QList<bool>{true, true, true, true, true};
        QTest::newRow("a crash every three minutes, for an hour")
            << QList<int>{0, 180, 360, 540, 720, 900, 1080}
            << QList<bool>{true, true, true, true, true, true, true};
        QTest::newRow("a burst after a quiet hour")
            << QList<int>{0, 1, 2, 3, 3600, 3601, 3602, 3603, 3604}
            << QList<bool>{true, true, true, true, true, true, true, true, false};
    }
    void crashWindow() {
        QFETCH(QList<int>, crashAt);
        QFETCH(QList<bool>, restarts);
        CrashWindow window;
        QCOMPARE(window.limit(), 5);
        QCOMPARE(window.window(), CrashWindow::Clock::duration(10min));
        const CrashWindow::Clock::time_point start = CrashWindow::Clock::now();
        QList<bool> decided;
        for (int second : std::as_const(crashAt))
            decided.append(window.recordAndMayRestart(start + std::chrono::seconds(second)));
        QCOMPARE(decided, restarts);
    }

    // The supervisor itself, forked from the test: each station it starts appends a byte to a
    // file (its start number is the file's size) and ends as the row says. A station that ends
    // with an exit status is not restarted, and the supervisor exits with that status.
    void supervisorEndsAsTheStation_data() {
        QTest::addColumn<int>("firstStart");  // exit status, or -1 for a SIGSEGV
        QTest::addColumn<int>("secondStart"); // the same, for a restart
        QTest::addColumn<int>("starts");
        QTest::addColumn<int>("supervisorStatus");
        QTest::newRow("window closed") << 0 << 0 << 1 << 0;
        QTest::newRow("an exit status") << 3 << 0 << 1 << 3;
        QTest::newRow("a crash, then closed") << -1 << 0 << 2 << 0;
        QTest::newRow("a crash, then an exit status") << -1 << 4 << 2 << 4;
    }
    void supervisorEndsAsTheStation() {
        QFETCH(int, firstStart);
        QFETCH(int, secondStart);
        QFETCH(int, starts);
        QFETCH(int, supervisorStatus);
        const QByteArray startsFile =
            QFile::encodeName(m_root.filePath(QStringLiteral("starts-%1").arg(++m_stations)));

        const pid_t supervisor = ::fork();
        if (supervisor == 0) {
            const std::optional<int> status = StationSupervisor::run([](const QString&) {});
            if (status)
                ::_exit(*status);
            const int file = ::open(startsFile.constData(), O_WRONLY | O_APPEND | O_CREAT, 0600);
            struct stat info = {};
            if (file < 0 || ::write(file, "s", 1) != 1 || ::fstat(file, &info) != 0)
                ::_exit(99);
            const int end = info.st_size == 1 ? firstStart : secondStart;
            if (end < 0) {
                ::signal(SIGSEGV, SIG_DFL); // not the test library's handler
                ::raise(SIGSEGV);
            }
            ::_exit(end);
        }
        QVERIFY(supervisor > 0);
        int status = 0;
        const bool ended = QTest::qWaitFor(
            [&] { return ::waitpid(supervisor, &status, WNOHANG) == supervisor; }, 20000);
        if (!ended) {
            ::kill(supervisor, SIGKILL);
            ::waitpid(supervisor, &status, 0);
            QFAIL("the supervisor did not end");
        }
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), supervisorStatus);
        QCOMPARE(QFileInfo(QFile::decodeName(startsFile)).size(), qint64(starts));
    }

    // A crashed station is back and polling within 10 s, the log says why, and it still holds
    // the data folder: a later start finds it.
    void crashedStationIsRestarted_data() {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGSEGV") << SIGSEGV;
        QTest::newRow("SIGABRT") << SIGABRT;
        QTest::newRow("SIGBUS") << SIGBUS;
        QTest::newRow("SIGFPE") << SIGFPE;
        QTest::newRow("SIGILL") << SIGILL;
        QTest::newRow("SIGKILL") << SIGKILL;
    }
    void crashedStationIsRestarted() {
        QFETCH(int, signal);
        const StationProcess::Setup crashing = setup();
        // The owner is told by e-mail, through an SMTP server the station trusts (the demo
        // shop's CA signs its certificate).
        SmtpTestServer smtp(QFileInfo(m_shop->caFile()).absolutePath() + QStringLiteral("/ca"));
        OwnerAlertSettings alerts;
        alerts.recipients = {QStringLiteral("owner@example.test")};
        alerts.smtpHost = QStringLiteral("localhost");
        alerts.smtpPort = smtp.port();
        QCOMPARE(OwnerAlertStore::save(crashing.dataDir, alerts), QString());
        StationProcess station(crashing);
        QVERIFY(station.start());
        QVERIFY2(waitForPolls(station, 30000), station.output().constData());
        const qint64 first = station.stationPid();
        QVERIFY(first > 0 && first != station.pid());

        QElapsedTimer back;
        back.start();
        QCOMPARE(::kill(pid_t(first), signal), 0);
        QVERIFY2(waitForRestartedPolls(station, first, 10000), station.output().constData());
        qInfo("polling again %lld ms after the crash", back.elapsed());
        const QByteArray line = "Orvak restarted after a crash (" +
                                StationSupervisor::signalName(signal).toUtf8() + ")\n";
        QVERIFY2(station.log().contains(line), station.log().constData());
        QVERIFY(station.output().contains(line));
        QCOMPARE(logLinesSaying(station, "Orvak restarted after a crash"), 1);
        QTRY_COMPARE_WITH_TIMEOUT(smtp.mails().size(), 1, 30000);
        QVERIFY2(smtp.mails()[0].text.contains("Subject: Orvak: " + line.trimmed() + "\r\n"),
                 smtp.mails()[0].text.constData());
        // The supervisor said it: the restarted station adds no unclean-end line.
        QVERIFY(!station.log().contains(RunMarker::uncleanEndText.toUtf8()));

        StationProcess later(crashing);
        QVERIFY(later.start());
        QVERIFY(later.waitForFinished(5000));
        QCOMPARE(later.process().exitCode(), 0);
        QVERIFY(later.output().contains("Orvak is already running"));
    }

    // A close stays closed: the supervisor passes the signal on, or sees the station end by it,
    // and ends by the same signal, as the station would on its own.
    void closedStationStaysClosed_data() {
        QTest::addColumn<int>("signal");
        QTest::addColumn<bool>("toStation");
        QTest::newRow("SIGTERM to the supervisor") << SIGTERM << false;
        QTest::newRow("SIGINT to the supervisor") << SIGINT << false;
        QTest::newRow("SIGHUP to the supervisor") << SIGHUP << false;
        QTest::newRow("SIGTERM to the station") << SIGTERM << true;
        QTest::newRow("SIGHUP to the station") << SIGHUP << true;
    }
    void closedStationStaysClosed() {
        QFETCH(int, signal);
        QFETCH(bool, toStation);
        const StationProcess::Setup closing = setup();
        StationProcess station(closing);
        QVERIFY(station.start());
        QVERIFY2(waitForPolls(station, 30000), station.output().constData());
        const qint64 pid = station.stationPid();

        QCOMPARE(::kill(pid_t(toStation ? pid : station.pid()), signal), 0);
        QVERIFY(station.waitForFinished(10000));
        QCOMPARE(station.process().exitStatus(), QProcess::CrashExit);
        QCOMPARE(station.process().exitCode(), signal);
        QTRY_VERIFY_WITH_TIMEOUT(processEnded(pid), 5000);
        QVERIFY(!station.log().contains("restarted"));
        QVERIFY(!QFile::exists(RunMarker::path(closing.dataDir)));
    }

    // A station killed together with its supervisor (power lost): the next start says so in
    // the log; a start after a close does not.
    void uncleanEndIsLogged() {
        const StationProcess::Setup killed = setup();
        {
            StationProcess station(killed);
            QVERIFY(station.start());
            QVERIFY2(waitForPolls(station, 30000), station.output().constData());
            QVERIFY(!station.log().contains(RunMarker::uncleanEndText.toUtf8()));
            const qint64 pid = station.stationPid();
            QCOMPARE(::kill(pid_t(station.pid()), SIGKILL), 0);
            QCOMPARE(::kill(pid_t(pid), SIGKILL), 0);
            QVERIFY(station.waitForFinished(10000));
            QTRY_VERIFY_WITH_TIMEOUT(processEnded(pid), 5000);
        }
        StationProcess again(killed);
        QVERIFY(again.start());
        QVERIFY2(waitForPolls(again, 30000), again.output().constData());
        QCOMPARE(again.log().count(RunMarker::uncleanEndText.toUtf8()), 1);
        // Standard output keeps its own lines.
        QVERIFY(!again.output().contains(RunMarker::uncleanEndText.toUtf8()));
        again.stop();
        StationProcess third(killed);
        QVERIFY(third.start());
        QVERIFY2(waitForPolls(third, 30000), third.output().constData());
        QCOMPARE(third.log().count(RunMarker::uncleanEndText.toUtf8()), 1);
    }

    // The fifth crash within ten minutes is not restarted; the last log line says so and the
    // supervisor ends with 128 + the signal's number.
    void fifthCrashEndsTheRestarts() {
        const StationProcess::Setup crashing = setup();
        // No station is left to tell the owner: the supervisor mails it itself.
        SmtpTestServer smtp(QFileInfo(m_shop->caFile()).absolutePath() + QStringLiteral("/ca"));
        OwnerAlertSettings alerts;
        alerts.recipients = {QStringLiteral("owner@example.test")};
        alerts.smtpHost = QStringLiteral("localhost");
        alerts.smtpPort = smtp.port();
        QCOMPARE(OwnerAlertStore::save(crashing.dataDir, alerts), QString());
        StationProcess station(crashing);
        QVERIFY(station.start());
        qint64 previous = 0;
        for (int crash = 1; crash <= 5; ++crash) {
            QVERIFY2(QTest::qWaitFor(
                         [&] {
                             const qint64 pid = station.stationPid();
                             return pid > 0 && pid != previous;
                         },
                         30000),
                     qPrintable(QStringLiteral("no station before crash %1").arg(crash)));
            previous = station.stationPid();
            QCOMPARE(::kill(pid_t(previous), SIGSEGV), 0);
        }
        // The event loop runs meanwhile: the test's SMTP server answers the supervisor.
        QTRY_VERIFY_WITH_TIMEOUT(!station.running(), 40000);
        station.output();
        QCOMPARE(station.process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(station.process().exitCode(), 128 + SIGSEGV);
        QTRY_VERIFY_WITH_TIMEOUT(processEnded(previous), 5000);
        QCOMPARE(logLinesSaying(station, "Orvak restarted after a crash (SIGSEGV)"), 4);
        QCOMPARE(lastLogLine(station),
                 "Orvak crashed 5 times within 10 minutes (last: SIGSEGV); it is not restarted "
                 "again");
        const auto stoppedMails = [&smtp] {
            int count = 0;
            for (const SmtpTestServer::Mail& mail : smtp.mails())
                count += mail.text.contains("Subject: Orvak: Orvak crashed 5 times within 10 "
                                            "minutes (last: SIGSEGV); it is not restarted again")
                             ? 1
                             : 0;
            return count;
        };
        QTRY_COMPARE_WITH_TIMEOUT(stoppedMails(), 1, 10000);
    }
};

QTEST_GUILESS_MAIN(TestStationSupervisor)
#include "test_station_supervisor.moc"

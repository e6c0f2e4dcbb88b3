#include "app/startup_options.h"

#include "orvak_version.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

class TestStartupOptions : public QObject {
    Q_OBJECT

private slots:
    void parse_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("startAtLogin");
        QTest::addColumn<QStringList>("warnings");
        QTest::addColumn<QString>("finalTextStart");

        const QString none;
        QTest::newRow("nothing") << QStringList{} << true << QStringList{} << none;
        QTest::newRow("no start at login")
            << QStringList{QStringLiteral("--no-start-at-login")} << false << QStringList{} << none;
        QTest::newRow("unknown long option")
            << QStringList{QStringLiteral("--fullscreen")} << true
            << QStringList{QStringLiteral("Command line: unknown option '--fullscreen' ignored.")}
            << none;
        QTest::newRow("unknown options around a known one")
            << QStringList{QStringLiteral("--kiosk"), QStringLiteral("--no-start-at-login"),
                           QStringLiteral("-x")}
            << false
            << QStringList{QStringLiteral("Command line: unknown option '--kiosk' ignored."),
                           QStringLiteral("Command line: unknown option '-x' ignored.")}
            << none;
        QTest::newRow("stray argument")
            << QStringList{QStringLiteral("orders.json")} << true
            << QStringList{QStringLiteral(
                   "Command line: unexpected argument 'orders.json' ignored.")}
            << none;
        QTest::newRow("value given to a plain option")
            << QStringList{QStringLiteral("--no-start-at-login=yes")} << false
            << QStringList{QStringLiteral(
                   "Command line: Unexpected value after '--no-start-at-login'. Ignored.")}
            << none;
        QTest::newRow("version") << QStringList{QStringLiteral("--version")} << true
                                 << QStringList{}
                                 << QStringLiteral("orvak %1\n").arg(QLatin1String(orvakVersion));
        QTest::newRow("short version, unknown option too")
            << QStringList{QStringLiteral("--bogus"), QStringLiteral("-v")} << true
            << QStringList{QStringLiteral("Command line: unknown option '--bogus' ignored.")}
            << QStringLiteral("orvak %1\n").arg(QLatin1String(orvakVersion));
        QTest::newRow("help") << QStringList{QStringLiteral("--help")} << true << QStringList{}
                              << QStringLiteral("Usage: orvak [options]\n");
    }

    void parse() {
        QFETCH(QStringList, arguments);
        QFETCH(bool, startAtLogin);
        QFETCH(QStringList, warnings);
        QFETCH(QString, finalTextStart);

        arguments.prepend(QStringLiteral("/usr/bin/orvak"));
        const StartupOptions options = StartupOptions::parse(arguments);
        QCOMPARE(options.startAtLogin, startAtLogin);
        QCOMPARE(options.warnings, warnings);
        QCOMPARE(options.finalText.has_value(), !finalTextStart.isEmpty());
        if (options.finalText)
            QVERIFY2(options.finalText->startsWith(finalTextStart), qPrintable(*options.finalText));
    }

    void helpNamesEveryOption() {
        const StartupOptions options =
            StartupOptions::parse({QStringLiteral("orvak"), QStringLiteral("-h")});
        QVERIFY(options.finalText);
        for (const char* option : {"--no-start-at-login", "--help", "--version"})
            QVERIFY2(options.finalText->contains(QLatin1String(option)), option);
    }

    // The station itself: an unknown option is reported on standard output and in the log, and
    // the window opens all the same (QCommandLineParser::process used to end the run, status 1).
    void theStationStartsDespiteAnUnknownOption() {
        QTemporaryDir home;
        QProcess station;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_STATE_HOME"), home.filePath(QStringLiteral("state")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("ORVAK_DATA_DIR"), home.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        station.setProcessEnvironment(env);
        station.start(qEnvironmentVariable("ORVAK_TEST_BINARY_DIR") + QStringLiteral("/orvak"),
                      {QStringLiteral("--unknown-option"), QStringLiteral("--no-start-at-login")});
        const QByteArray warning = "Command line: unknown option '--unknown-option' ignored.\n";
        QByteArray out;
        QDeadlineTimer deadline(60000);
        while (!out.contains(warning) && station.state() != QProcess::NotRunning &&
               !deadline.hasExpired()) {
            station.waitForReadyRead(1000);
            out += station.readAllStandardOutput();
        }
        QVERIFY2(out.contains(warning), out.constData());
        // The same line in the log (written just after standard output), and the station still
        // running once it has said so: the window is up with the first-run form.
        const QString logPath = home.filePath(QStringLiteral("state/orvak/orvak.log"));
        const auto logText = [&logPath] {
            QFile log(logPath);
            return log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
        };
        QTRY_VERIFY_WITH_TIMEOUT(logText().contains(warning), 10000);
        QCOMPARE(station.state(), QProcess::Running);
        station.terminate();
        QVERIFY(station.waitForFinished(30000));
    }

    void versionNeedsNoWindowSystem() {
        QProcess station;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        station.setProcessEnvironment(env);
        station.start(qEnvironmentVariable("ORVAK_TEST_BINARY_DIR") + QStringLiteral("/orvak"),
                      {QStringLiteral("--version")});
        QVERIFY(station.waitForFinished(60000));
        QCOMPARE(station.exitStatus(), QProcess::NormalExit);
        QCOMPARE(station.exitCode(), 0);
        QCOMPARE(QString::fromUtf8(station.readAllStandardOutput()),
                 QStringLiteral("orvak %1\n").arg(QLatin1String(orvakVersion)));
    }
};

QTEST_GUILESS_MAIN(TestStartupOptions)
#include "test_startup_options.moc"

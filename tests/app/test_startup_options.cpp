/*
 * Checks the station's command line at two levels. The table-driven tests call
 * StartupOptions::parse directly and compare the options, warnings, final text and owner command
 * it returns. The others start the built orvak program as a child process and judge it by exit
 * status, output streams and the files it leaves. Programs are found through the environment
 * variable ORVAK_TEST_BINARY_DIR, which must be set before the run. Tests that need a data folder
 * make a temporary one of their own, so the order of the tests does not matter.
 */
#include "app/startup_options.h"

#include "orvak_version.h"
#include "services/order_history.h"
#include "support/fixed_clock.h"
#include "support/pdf_reader.h"
#include "support/sample_orders.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The default status of -1 stands for a run that did not start, hung or crashed. The tests expect
// 0, 1 or 2, so such a run fails their first comparison.
struct Finished {
    int status = -1;
    QByteArray out;
    QByteArray err;
};

// Runs the station program with no window system at all, with `dataDir` as its data folder.
Finished runStation(const QStringList& arguments, const QString& dataDir) {
    QProcess station;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Qt chooses its platform plugin from these variables. A value inherited from the test's own
    // environment, such as offscreen, would hide a command that wrongly needs a window system.
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.insert(QStringLiteral("ORVAK_DATA_DIR"), dataDir);
    station.setProcessEnvironment(env);
    station.start(qEnvironmentVariable("ORVAK_TEST_BINARY_DIR") + QStringLiteral("/orvak"),
                  arguments);
    Finished finished;
    // waitForFinished is false both when the program could not be started and when 60 seconds have
    // passed. The exit code means nothing after a crash, so the exit status is looked at first. On
    // the early return the QProcess destructor kills a program that is still running.
    if (!station.waitForFinished(60000) || station.exitStatus() != QProcess::NormalExit)
        return finished;
    finished.status = station.exitCode();
    finished.out = station.readAllStandardOutput();
    finished.err = station.readAllStandardError();
    return finished;
}

// A file that cannot be opened reads as empty, so a missing export fails the callers' content
// checks instead of needing a check of its own.
QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestStartupOptions : public QObject {
    Q_OBJECT

private slots:
    void parse_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("startAtLogin");
        QTest::addColumn<QStringList>("warnings");
        QTest::addColumn<QString>("finalTextStart");

        // An empty expected text means that parse must return no final text at all, so the station
        // would go on to start.
        const QString none;
        QTest::newRow("nothing") << QStringList{} << true << QStringList{} << none;
        QTest::newRow("no start at login")
            << QStringList{QStringLiteral("--no-start-at-login")} << false << QStringList{} << none;
        QTest::newRow("unknown long option")
            << QStringList{QStringLiteral("--fullscreen")} << true
            << QStringList{QStringLiteral("Command line: unknown option '--fullscreen' ignored.")}
            << none;
        // The known option must still count between two unknown ones, and the warnings must come
        // in the order of the command line.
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
        // Only the value is dropped: the option itself still takes effect, so startAtLogin is
        // false here in spite of the warning.
        QTest::newRow("value given to a plain option")
            << QStringList{QStringLiteral("--no-start-at-login=yes")} << false
            << QStringList{QStringLiteral(
                   "Command line: Unexpected value after '--no-start-at-login'. Ignored.")}
            << none;
        QTest::newRow("version") << QStringList{QStringLiteral("--version")} << true
                                 << QStringList{}
                                 << QStringLiteral("orvak %1\n").arg(QLatin1String(orvakVersion));
        // A final text and warnings can come together: the unknown option before -v does not keep
        // the version from being given.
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

        // parse takes the whole argument list with the program's name first, so the rows leave the
        // name out and it is added here.
        arguments.prepend(QStringLiteral("/usr/bin/orvak"));
        const StartupOptions options = StartupOptions::parse(arguments);
        QCOMPARE(options.startAtLogin, startAtLogin);
        QCOMPARE(options.warnings, warnings);
        // Presence is compared before content, so a row without an expected text fails if parse
        // returns any. For the rest only the start is compared, which lets the help row name its
        // usage line and leave the option list free to grow.
        QCOMPARE(options.finalText.has_value(), !finalTextStart.isEmpty());
        if (options.finalText)
            QVERIFY2(options.finalText->startsWith(finalTextStart), qPrintable(*options.finalText));
    }

    // An empty error column means the command is complete. The rows cover both ways of giving a
    // value, "--to FILE" and "--to=FILE", and either order of the options.
    void ownerCommands_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("exportDay");
        QTest::addColumn<QString>("day");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("error");
        QTest::newRow("export") << QStringList{"--export-day", "2026-12-16", "--to", "day.csv"}
                                << true << "2026-12-16"
                                << "day.csv" << QString();
        QTest::newRow("report, --to first")
            << QStringList{"--to=r.pdf", "--day-report=2026-12-16"} << false << "2026-12-16"
            << "r.pdf" << QString();
        QTest::newRow("no file") << QStringList{"--day-report", "2026-12-16"} << false
                                 << "2026-12-16" << QString() << "--day-report needs --to FILE";
        // When both commands are given, the error is set but the kind, day and target are filled
        // in all the same. Code that uses an owner command must therefore look at its error first.
        QTest::newRow("both") << QStringList{"--export-day", "2026-12-16", "--day-report",
                                             "2026-12-16",   "--to",       "x"}
                              << true << "2026-12-16"
                              << "x"
                              << "--export-day and --day-report cannot be given together";
    }

    void ownerCommands() {
        QFETCH(QStringList, arguments);
        QFETCH(bool, exportDay);
        QFETCH(QString, day);
        QFETCH(QString, target);
        QFETCH(QString, error);
        arguments.prepend(QStringLiteral("orvak"));
        const StartupOptions options = StartupOptions::parse(arguments);
        // QVERIFY leaves the test when the command is absent, which keeps the lines below from
        // reading an empty optional.
        QVERIFY(options.ownerCommand);
        QCOMPARE(options.ownerCommand->kind == OwnerCommand::Kind::ExportDay, exportDay);
        QCOMPARE(options.ownerCommand->day, day);
        QCOMPARE(options.ownerCommand->target, target);
        QCOMPARE(options.ownerCommand->error, error);
        // Mistakes in an owner command belong in its error, not among the warnings, which are for
        // arguments that are ignored.
        QVERIFY(options.warnings.isEmpty());
    }

    // The owner's commands run with no window system, beside a station that has the history
    // open, and write the day's orders or report.
    void ownerCommandsWriteTheDay() {
        QTemporaryDir home;
        const QString data = home.filePath(QStringLiteral("data"));
        // Sets the history's clock to the evening of the orders' own day, whatever the date on
        // which the test runs.
        auto clock = std::make_shared<FixedClock>(QDateTime(QDate(2026, 12, 16), QTime(19, 0)));
        OrderHistory history(data + QStringLiteral("/history.sqlite"), clock);
        // The second total, "=7.60", is deliberately not a plain number. It serves both checks
        // below: the CSV must defuse it as a formula, and the report must leave it out of the
        // takings and count it apart.
        history.recordReceived(
            nlohmann::ordered_json::array(
                {SampleOrders::json(QStringLiteral("1043"), QStringLiteral("completed"),
                                    QStringLiteral("2026-12-16 18:30:00"),
                                    {{"order_total", "12.40"}, {"payment_method", "Cash"}}),
                 SampleOrders::json(QStringLiteral("1044"), QStringLiteral("completed"),
                                    QStringLiteral("2026-12-16 18:45:00"),
                                    {{"order_total", "=7.60"}, {"payment_method", "Card"}})}),
            QStringLiteral("https://shop.test"));
        // The other process reads the same database file, so both orders must have been written
        // before it starts.
        history.flush().waitForFinished();

        const QString csv = home.filePath(QStringLiteral("day.csv"));
        const Finished exported =
            runStation({QStringLiteral("--export-day"), QStringLiteral("2026-12-16"),
                        QStringLiteral("--to"), csv},
                       data);
        QCOMPARE(exported.status, 0);
        QVERIFY2(exported.out.contains("Orders of 2026-12-16 (2 orders) written to"),
                 exported.out.constData());
        const QByteArray rows = fileBytes(csv);
        // The three bytes are the UTF-8 byte order mark, by which spreadsheet programs recognise
        // the encoding; the header row follows directly.
        QVERIFY(rows.startsWith("\xEF\xBB\xBFShop,Order,Placed,"));
        QVERIFY(rows.contains("https://shop.test,1043,2026-12-16 18:30:00,"));
        // The apostrophe put before the equals sign makes a spreadsheet take the cell as text and
        // not as a formula.
        QVERIFY(rows.contains(",'=7.60,"));

        const QString pdf = home.filePath(QStringLiteral("day.pdf"));
        const Finished reported =
            runStation({QStringLiteral("--day-report"), QStringLiteral("2026-12-16"),
                        QStringLiteral("--to"), pdf},
                       data);
        QCOMPARE(reported.status, 0);
        const QStringList lines = pdfLines(fileBytes(pdf), 1);
        // Only order 1043 adds to the takings. Had "=7.60" been read as 7.60, the line would say
        // £20.00; instead the order is in the count of 2 and is the 1 without a readable total.
        QVERIFY2(lines.contains(QStringLiteral("Takings £12.40")), qPrintable(lines.join('\n')));
        QVERIFY(lines.contains(QStringLiteral("Orders 2")));
        QVERIFY(lines.contains(QStringLiteral("Without a readable total 1")));
        // The station's history is still open and written.
        history.recordReceived(nlohmann::ordered_json::array({SampleOrders::json(
                                   QStringLiteral("1045"), QStringLiteral("processing"),
                                   QStringLiteral("2026-12-16 19:00:00"))}),
                               QStringLiteral("https://shop.test"));
        history.flush().waitForFinished();
        QVERIFY(history.isAvailable());
        // The two orders from before the commands and 1045 make 3, so neither command kept the
        // open history from being written or read.
        QCOMPARE(history.ordersOfDay(QDate(2026, 12, 16)).result().size(), 3);
    }

    // "@" in a row stands for the output folder, whose path is known only at run time. Status 2
    // goes with a command line that is wrong in itself, status 1 with a sound command that could
    // not be carried out.
    void ownerCommandsFailClearly_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("withHistory");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::newRow("no such month")
            << QStringList{"--export-day", "2026-13-01", "--to", "@/x.csv"} << true << 2
            << "orvak: '2026-13-01' is not a date; write it as YYYY-MM-DD";
        QTest::newRow("day first")
            << QStringList{"--day-report", "16/12/2026", "--to", "@/x.pdf"} << true << 2
            << "orvak: '16/12/2026' is not a date; write it as YYYY-MM-DD";
        QTest::newRow("no file named") << QStringList{"--export-day", "2026-12-16"} << true << 2
                                       << "orvak: --export-day needs --to FILE";
        QTest::newRow("folder missing")
            << QStringList{"--export-day", "2026-12-16", "--to", "@/none/x.csv"} << true << 1
            << "orvak: cannot write @/none/x.csv";
        QTest::newRow("a folder as the file")
            << QStringList{"--day-report", "2026-12-16", "--to", "@"} << true << 1
            << "orvak: cannot write @";
        QTest::newRow("no history") << QStringList{"--export-day", "2026-12-16", "--to", "@/x.csv"}
                                    << false << 1 << "orvak: the order history cannot be read";
    }

    void ownerCommandsFailClearly() {
        QFETCH(QStringList, arguments);
        QFETCH(bool, withHistory);
        QFETCH(int, status);
        QFETCH(QString, message);
        QTemporaryDir home;
        const QString data = home.filePath(QStringLiteral("data"));
        const QString out = home.filePath(QStringLiteral("out"));
        // The folder itself is made but nothing in it, so "@/none/x.csv" names a file whose parent
        // is missing.
        QVERIFY(QDir().mkpath(out));
        // An empty history is enough: it lets these rows fail for the reason they name and not for
        // want of a history. The inner block closes it before the station runs.
        if (withHistory) {
            OrderHistory history(data + QStringLiteral("/history.sqlite"));
            history.flush().waitForFinished();
        }
        arguments.replaceInStrings(QStringLiteral("@"), out);
        const Finished finished = runStation(arguments, data);
        QCOMPARE(finished.status, status);
        // Only the start is compared, so the program may add a reason after the message.
        QVERIFY2(finished.err.startsWith(message.replace(QStringLiteral("@"), out).toUtf8()),
                 finished.err.constData());
        QVERIFY(finished.out.isEmpty());
        // A failed command must leave nothing behind in the output folder, not even a partly
        // written file.
        QCOMPARE(QDir(out).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{});
        // Asking for a day must not create an empty history as a side effect.
        if (!withHistory)
            QVERIFY(!QFile::exists(data + QStringLiteral("/history.sqlite")));
    }

    void helpNamesEveryOption() {
        const StartupOptions options =
            StartupOptions::parse({QStringLiteral("orvak"), QStringLiteral("-h")});
        QVERIFY(options.finalText);
        // The list is kept by hand: a new option is checked only once it is added here.
        for (const char* option :
             {"--no-start-at-login", "--help", "--version", "--export-day", "--day-report", "--to"})
            QVERIFY2(options.finalText->contains(QLatin1String(option)), option);
    }

    // The station itself: an unknown option is reported on standard output and in the log, and
    // the window opens all the same (QCommandLineParser::process used to end the run, status 1).
    void theStationStartsDespiteAnUnknownOption() {
        // Declared before the process and so destroyed after it: if a check fails early, the
        // station is killed before its folders are removed.
        QTemporaryDir home;
        QProcess station;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // State, settings and data all go to the temporary folder, so the run neither reads nor
        // changes those of the user. The log is looked for below this state folder further down.
        env.insert(QStringLiteral("XDG_STATE_HOME"), home.filePath(QStringLiteral("state")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("ORVAK_DATA_DIR"), home.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        station.setProcessEnvironment(env);
        station.start(qEnvironmentVariable("ORVAK_TEST_BINARY_DIR") + QStringLiteral("/orvak"),
                      {QStringLiteral("--unknown-option"), QStringLiteral("--no-start-at-login")});
        // The newline is part of the text, so the loop goes on until the whole line has come, even
        // if it arrives in pieces.
        const QByteArray warning = "Command line: unknown option '--unknown-option' ignored.\n";
        QByteArray out;
        QDeadlineTimer deadline(60000);
        // Ends when the warning is there, the station has stopped or 60 seconds are over. Waiting
        // in slices of a second lets the last two be noticed; output that comes just before the
        // station stops is still read in the same pass.
        while (!out.contains(warning) && station.state() != QProcess::NotRunning &&
               !deadline.hasExpired()) {
            station.waitForReadyRead(1000);
            out += station.readAllStandardOutput();
        }
        QVERIFY2(out.contains(warning), out.constData());
        // The same line in the log (written just after standard output), and the station still
        // running once it has said so: the window is up with the first-run form.
        const QString logPath = home.filePath(QStringLiteral("state/orvak/orvak.log"));
        // Opens the file afresh at each call, because the check below repeats its expression until
        // it holds. A log that does not exist yet reads as empty.
        const auto logText = [&logPath] {
            QFile log(logPath);
            return log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
        };
        QTRY_VERIFY_WITH_TIMEOUT(logText().contains(warning), 10000);
        QCOMPARE(station.state(), QProcess::Running);
        // terminate() only asks the program to close (SIGTERM on Unix), so this also requires the
        // station to end on request within 30 seconds.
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
        // Compares the whole output, where the parse row checks only its start: nothing else may
        // be printed beside the version.
        QCOMPARE(QString::fromUtf8(station.readAllStandardOutput()),
                 QStringLiteral("orvak %1\n").arg(QLatin1String(orvakVersion)));
    }
};

// The test itself runs on QCoreApplication and needs no display; windows are opened only in the
// child process.
QTEST_GUILESS_MAIN(TestStartupOptions)
#include "test_startup_options.moc"

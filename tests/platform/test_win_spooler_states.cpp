/*
 * Feeds raw spooler status bits through jobStatus and printerStatus and checks the meaning the
 * rest of the program gets from them. Jobs are compared directly by state and id. Printers go one
 * step further: the translated status passes through printerCondition, so a row pins the final
 * level and message rather than the intermediate value. Bits often arrive combined, and several
 * rows fix which bit decides.
 */
#include "platform/win_spooler_states.h"
#include "services/printer_condition.h"

#include <QtTest>

using namespace SpoolerStates;

class TestWinSpoolerStates : public QObject {
    Q_OBJECT

private slots:
    void jobs_data() {
        QTest::addColumn<uint>("status");
        QTest::addColumn<JobState>("state");
        QTest::newRow("spooling") << uint(JobSpooling) << JobState::Waiting;
        QTest::newRow("printing") << uint(JobPrinting) << JobState::Printing;
        // The error bit does not make the job Failed here: with the printer offline it can still
        // print later, so it waits.
        QTest::newRow("printer offline: waits") << uint(JobError | JobOffline) << JobState::Waiting;
        QTest::newRow("paper out: waits")
            << uint(JobPaperOut | JobUserIntervention) << JobState::Waiting;
        QTest::newRow("printed") << uint(JobPrinted) << JobState::OnPaper;
        // JobDeleting alone means cancelled, as in the last row. With JobPrinted beside it the
        // paper is already out, so JobPrinted must decide.
        QTest::newRow("printed, being removed")
            << uint(JobPrinted | JobDeleting) << JobState::OnPaper;
        QTest::newRow("cancelled") << uint(JobDeleting) << JobState::Failed;
    }

    // The id 7 is arbitrary; it must come back unchanged whatever the status bits are.
    void jobs() {
        QFETCH(uint, status);
        QFETCH(JobState, state);
        QCOMPARE(jobStatus(7, status).state, state);
        QCOMPARE(jobStatus(7, status).id, 7);
    }

    // The spooler's printer states, read as the printer light reads CUPS's.
    void printersAsTheLightShowsThem_data() {
        QTest::addColumn<uint>("status");
        QTest::addColumn<uint>("attributes");
        QTest::addColumn<HealthLevel>("level");
        QTest::addColumn<QString>("problem");
        QTest::newRow("ready") << 0u << 0u << HealthLevel::Fine << QString();
        QTest::newRow("printing") << uint(PrinterPrinting) << 0u << HealthLevel::Fine << QString();
        QTest::newRow("paused") << uint(PrinterPaused) << 0u << HealthLevel::Down
                                << "Printer 'kitchen' is paused";
        // PrinterError is set here too, yet the message names the paper: a specific cause goes
        // before the general fault.
        QTest::newRow("paper out") << uint(PrinterPaperOut | PrinterError) << 0u
                                   << HealthLevel::Down << "Printer 'kitchen' is out of paper";
        QTest::newRow("offline") << uint(PrinterOffline) << 0u << HealthLevel::Down
                                 << "Printer 'kitchen' is offline";
        // The status is 0, so offline is read from the attribute alone and must give the same text
        // as the status bit.
        QTest::newRow("used offline") << 0u << uint(workOfflineAttribute) << HealthLevel::Down
                                      << "Printer 'kitchen' is offline";
        QTest::newRow("cover open") << uint(PrinterDoorOpen) << 0u << HealthLevel::Down
                                    << "Printer 'kitchen' has its cover open";
        QTest::newRow("an error without a cause")
            << uint(PrinterError) << 0u << HealthLevel::Down << "Printer 'kitchen' reports a fault";
        // The one row with the middle level: low toner is a warning, not a stop.
        QTest::newRow("toner low") << uint(PrinterTonerLow) << 0u << HealthLevel::Failing
                                   << "Printer 'kitchen' is low on toner";
    }

    void printersAsTheLightShowsThem() {
        QFETCH(uint, status);
        QFETCH(uint, attributes);
        QFETCH(HealthLevel, level);
        QFETCH(QString, problem);
        // No waiting tickets and default timings are passed for every row, so only the status and
        // attributes vary the result.
        const PrinterCondition condition = printerCondition(
            QStringLiteral("kitchen"), printerStatus(status, attributes), QString(),
            TicketsWaiting{}, QDateTime::currentDateTime(), TicketTimings{});
        QCOMPARE(condition.level, level);
        QCOMPARE(condition.problem, problem);
    }
};

QTEST_GUILESS_MAIN(TestWinSpoolerStates)
#include "test_win_spooler_states.moc"

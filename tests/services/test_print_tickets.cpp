// Receipts followed to a network printer of the tests' own through the real CUPS scheduler: a
// paused queue, a printer switched off, a job cancelled from outside, a backup printer, and a
// restart while a receipt waits. Timings are shortened; the rules are the station's own.
#include <QtTest>

#ifndef Q_OS_WIN

#include "platform/cups_printing_service.h"
#include "services/local_data_service.h"
#include "services/print_tickets.h"
#include "services/printer_service.h"
#include "services/station_health.h"
#include "support/await.h"
#include "support/cups_queue.h"
#include "support/fake_printing_service.h"
#include "support/fixed_clock.h"
#include "support/sample_orders.h"
#include "support/socket_printer.h"
#include "support/stdout_capture.h"
#include "support/test_data_dir.h"

#include <cups/cups.h>
#include <memory>

namespace {

// All three values lie well below the 10 s by which the fixed-clock tests below move time, so one
// such step passes them together. A value raised above 10 s would no longer be passed by that
// step.
constexpr TicketTimings shortTimings{std::chrono::milliseconds(1000),
                                     std::chrono::milliseconds(4000),
                                     std::chrono::milliseconds(300)};
// The socket backend tries a printer that is off again after a growing pause (5, 10, 15 s ...).
constexpr int backOnlineMs = 45000;

// A queue lives in the machine's scheduler and not in this process, so its name carries the
// process id: "paused" in process 4711 gives orvak_test_paused_4711. Two test runs at the same
// time then do not touch each other's queues.
QString queueName(const char* what) {
    return QStringLiteral("orvak_test_%1_%2")
        .arg(QLatin1String(what))
        .arg(QCoreApplication::applicationPid());
}

// The order differs from test to test by its id alone. The customer's name has a letter outside
// ASCII, so comparing it later also shows that the name came through storage and queue with its
// encoding intact.
OrderPtr sampleOrder(const QString& id) {
    return SampleOrders::order(id, QStringLiteral("Processing"),
                               QStringLiteral("2026-12-16 19:05:00"),
                               {{"customer_name", "Zoë Adams"}});
}

// One printer with its queue, a station data folder choosing that queue, and the print queue.
struct Rig {
    // The comma expression switches the printer on first and then hands its URI to the queue, so
    // the queue gets the address of a printer that is already on. Whether the queue came up is not
    // known here: each test asks queue.isReady() before it goes on.
    explicit Rig(const char* name, const QString& backupQueue = QString())
        : queue(queueName(name), (printer.switchOn(), printer.deviceUri())) {
        // Both names are filled in by one call. Without a backup the second placeholder becomes an
        // empty string, so the key is in the file in either case.
        const QString settings = QStringLiteral(R"({"printer":"%1","backupPrinter":"%2"})")
                                     .arg(queue.name(), backupQueue);
        // The file is written before PrintTickets exists, so its first look at the station
        // settings already finds this queue.
        data.writeFile(QStringLiteral("station.json"), settings.toUtf8());
        tickets = std::make_unique<PrintTickets>(printing, nullptr);
        // PrintTickets gets a plain pointer here and does not own the health object, which is why
        // health is declared above tickets and outlives it.
        tickets->setHealth(&health);
        tickets->setTimings(shortTimings);
    }

    // The order of these members matters. The queue is built from the printer's URI, so the
    // printer must come first. Destruction runs the other way: tickets goes before the health,
    // service, queue, printer and folder it works with.
    TestDataDir data;
    SocketPrinter printer;
    TestCupsQueue queue;
    // The pointer is shared so that a test can give the same service to a PrinterService as well,
    // as the job name and restart tests do.
    std::shared_ptr<CupsPrintingService> printing = std::make_shared<CupsPrintingService>();
    StationHealth health{nullptr, std::chrono::seconds(30)};
    std::unique_ptr<PrintTickets> tickets;
};

} // namespace

class TestPrintTickets : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // A failure in initTestCase makes Qt Test leave out the test functions and report the run
        // as failed, so a machine without a scheduler cannot pass by testing nothing.
        if (!cupsSchedulerAnswers())
            QFAIL("No CUPS scheduler answers on this machine; tools/start-cups.sh starts one");
    }

    void pausedQueueIsRedUntilResumedThenPrintsOnce() {
        Rig rig("paused");
        QVERIFY(rig.queue.isReady());
        QVERIFY(rig.queue.pause());
        // Capture begins after the queue has been set up and paused, so the text searched at the
        // end was written by the steps that follow.
        StdoutCapture log;
        QSignalSpy onPaper(rig.tickets.get(), &PrintTickets::ticketOnPaper);

        // Seen at the next check, with no receipt waiting.
        rig.tickets->check();
        // Only the start of the sentence is compared, because the waiting receipts are added
        // behind it once there are some.
        const QString paused = QStringLiteral("Printer '%1' is paused").arg(rig.queue.name());
        // check() gives its answer later, from the event loop, so the light is polled here and not
        // read once.
        QTRY_COMPARE_WITH_TIMEOUT(rig.health.printerLevel(), HealthLevel::Down, 10000);
        QVERIFY2(rig.health.printerCondition().startsWith(paused),
                 qPrintable(rig.health.printerCondition()));
        QVERIFY(rig.tickets->printerPaused());

        // This await ends although the queue is paused: print() is done when the job has been
        // handed over. Paper is reported separately, through ticketOnPaper.
        await(rig.tickets->print(sampleOrder(QStringLiteral("1043")), false));
        QTRY_VERIFY_WITH_TIMEOUT(
            rig.health.printerCondition().contains(QStringLiteral("1 receipt waiting since")),
            10000);
        QCOMPARE(rig.tickets->notOnPaper().size(), 1);
        QCOMPARE(rig.tickets->notOnPaper().first().customer, QStringLiteral("Zoë Adams"));
        // The key is taken from the ticket itself, so the test does not depend on how an order key
        // is built.
        QVERIFY(rig.tickets->awaitsPaper(rig.tickets->notOnPaper().first().orderKey));
        // A job that waits in the paused queue has sent nothing to the socket yet.
        QVERIFY(rig.printer.jobs().isEmpty());
        QVERIFY(log.bytes().contains(paused.toUtf8()));

        // The queue is resumed through PrintTickets, as the station does it, and not with the
        // queue helper that paused it.
        await(rig.tickets->resumePrinter());
        QTRY_COMPARE_WITH_TIMEOUT(onPaper.size(), 1, 20000);
        // The signal comes from following the job in the scheduler, the job list from the socket
        // printer. The two need not be up to date at the same moment, so each is waited for.
        QTRY_COMPARE_WITH_TIMEOUT(rig.printer.jobs().size(), 1, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(rig.health.printerLevel(), HealthLevel::Fine, 10000);
        QVERIFY(rig.tickets->notOnPaper().isEmpty());
        // The printer receives the PDF itself, so the test queue passes the document on without
        // converting it.
        QVERIFY(rig.printer.jobs().first().startsWith("%PDF"));
        QVERIFY(rig.health.printer().lastSuccess.has_value());
        // The QTRY macros stop at the first match and would not see a second copy that arrives a
        // little later. The extra second gives such a copy time to show before the count is taken
        // again.
        QTest::qWait(1000);
        QCOMPARE(rig.printer.jobs().size(), 1);
        QVERIFY(log.bytes().contains("Receipt for order 1043 is on paper"));
    }

    void printerSwitchedOffWaitsWithTheSchedulersWordsThenPrintsOnce() {
        Rig rig("off");
        QVERIFY(rig.queue.isReady());
        // The queue was created with the printer on and is known to be ready, so what fails from
        // here on is the connection to the device and not the setup.
        rig.printer.switchOff();
        StdoutCapture log;
        QSignalSpy onPaper(rig.tickets.get(), &PrintTickets::ticketOnPaper);

        await(rig.tickets->print(sampleOrder(QStringLiteral("2001")), false));
        QTRY_COMPARE_WITH_TIMEOUT(rig.health.printerLevel(), HealthLevel::Down, 20000);
        // The text is kept once, so the checks below look at one and the same sentence even if the
        // health changes meanwhile.
        const QString condition = rig.health.printerCondition();
        QVERIFY2(condition.startsWith(
                     QStringLiteral("Printer '%1' does not answer: ").arg(rig.queue.name())),
                 qPrintable(condition));
        // These words come from CUPS and are passed on as they are. A scheduler that words the
        // message differently would fail here, although the station's own part of the sentence
        // were right.
        QVERIFY2(condition.contains(QStringLiteral("The printer may not exist or is unavailable")),
                 qPrintable(condition));
        QVERIFY(condition.contains(QStringLiteral("1 receipt waiting since")));
        QVERIFY(log.bytes().contains("Receipt for order 2001 is waiting for printer"));
        // The job was handed over and accepted, yet that alone must not count as paper.
        QCOMPARE(onPaper.size(), 0);

        // The queue keeps the URI it was made with, so the printer has to come back at the same
        // address for the waiting job to reach it.
        QVERIFY(rig.printer.switchOn());
        // With pauses of 5, 10 and 15 s the retries fall at about 5, 15 and 30 s, so the limit of
        // 45 s leaves room for the third. No check() is called here: the ticket is followed
        // without being asked.
        QTRY_COMPARE_WITH_TIMEOUT(onPaper.size(), 1, backOnlineMs);
        QCOMPARE(rig.printer.jobs().size(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(rig.health.printerLevel(), HealthLevel::Fine, 10000);
    }

    void jobCancelledOutsideFailsAndPrintsOnceAgain() {
        Rig rig("cancelled");
        QVERIFY(rig.queue.isReady());
        // With the printer off the job cannot finish, so it is still active when the cancel
        // command reaches it.
        rig.printer.switchOff();
        QSignalSpy failed(rig.tickets.get(), &PrintTickets::ticketFailed);
        QSignalSpy onPaper(rig.tickets.get(), &PrintTickets::ticketOnPaper);

        await(rig.tickets->print(sampleOrder(QStringLiteral("3001")), false));
        // The job must be listed before first() may be called, since first() on an empty list is
        // not allowed.
        QTRY_COMPARE_WITH_TIMEOUT(rig.queue.activeJobs().size(), 1, 10000);
        // The command line tool cancels the job behind the station's back, so PrintTickets can
        // learn of it only by following the job.
        QVERIFY(runCupsTool(QStringLiteral("cancel"),
                            {QString::number(rig.queue.activeJobs().first())}));
        QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, 10000);
        // A failed ticket stays in notOnPaper() until it is printed. A copy is taken because its
        // number is needed after the list may have changed.
        const Ticket ticket = rig.tickets->notOnPaper().first();
        // Failed stands for a job known not to have printed. A job that may have printed ends as
        // Unknown, as in processingReceiptStaysForStaff.
        QCOMPARE(ticket.state, JobState::Failed);
        QCOMPARE(ticket.why, QStringLiteral("Cancelled in the printing system"));
        // This is compared without waiting: once ticketFailed has been seen, the light must
        // already be red.
        QCOMPARE(rig.health.printerLevel(), HealthLevel::Down);
        QVERIFY(rig.health.printerCondition().contains(
            QStringLiteral("Receipt for order 3001 did not print")));

        QVERIFY(rig.printer.switchOn());
        await(rig.tickets->printAgain(ticket.number));
        QTRY_COMPARE_WITH_TIMEOUT(onPaper.size(), 1, backOnlineMs);
        // The printer's list holds what it received from both attempts, so a count of one shows
        // that the cancelled job did not come through as well.
        QCOMPARE(rig.printer.jobs().size(), 1);
        QVERIFY(rig.tickets->notOnPaper().isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(rig.health.printerLevel(), HealthLevel::Fine, 10000);
    }

    // A receipt still waiting in the main printer's queue (never sent to the device) moves to
    // the backup: one copy in all, and the light says the backup prints.
    void pendingReceiptMovesToTheBackupPrinterOnce() {
        // The backup printer and its queue are declared before the rig because the rig writes the
        // queue's name into the settings, and so that they are still there while the rig is taken
        // down.
        SocketPrinter backupPrinter;
        QVERIFY(backupPrinter.switchOn());
        TestCupsQueue backup(queueName("backup"), backupPrinter.deviceUri());
        QVERIFY(backup.isReady());
        Rig rig("main", backup.name());
        QVERIFY(rig.queue.isReady());
        QVERIFY(rig.queue.pause());
        StdoutCapture log;
        QSignalSpy onPaper(rig.tickets.get(), &PrintTickets::ticketOnPaper);

        await(rig.tickets->print(sampleOrder(QStringLiteral("1043")), false));
        QTRY_COMPARE_WITH_TIMEOUT(rig.queue.activeJobs().size(), 1, 10000);
        // The job number is noted now because a cancelled job leaves the active list, and its
        // final state is asked for by number below.
        const int mainJob = rig.queue.activeJobs().first();
        // The main queue stays paused throughout this wait, so the one report of paper can only
        // come from the backup.
        QTRY_COMPARE_WITH_TIMEOUT(onPaper.size(), 1, 30000);
        QCOMPARE(backupPrinter.jobs().size(), 1);
        // The job on the main queue has to be cancelled when the receipt moves. Left there, it
        // would print a second copy as soon as somebody resumed the queue.
        QCOMPARE(rig.queue.jobState(mainJob), int(IPP_JSTATE_CANCELED));
        const QString onBackup =
            QStringLiteral("Receipt for order 1043 printed on the backup printer '%1'")
                .arg(backup.name());
        QVERIFY(log.bytes().contains(onBackup.toUtf8()));
        QVERIFY2(rig.health.printerNote().startsWith(onBackup),
                 qPrintable(rig.health.printerNote()));
        // The main printer is still paused, but receipts reach paper: amber, not red.
        rig.tickets->check();
        QTRY_COMPARE_WITH_TIMEOUT(rig.health.printerLevel(), HealthLevel::Failing, 10000);
        QVERIFY2(rig.health.printerCondition().startsWith(
                     QStringLiteral("Printing on the backup printer '%1'. Printer '%2' is paused")
                         .arg(backup.name(), rig.queue.name())),
                 qPrintable(rig.health.printerCondition()));

        // The main printer comes back: its cancelled job is not sent.
        QVERIFY(rig.queue.resume());
        rig.tickets->check();
        QTRY_COMPARE_WITH_TIMEOUT(rig.health.printerLevel(), HealthLevel::Fine, 10000);
        // That nothing is sent cannot be polled for, so the test waits a fixed time in which a
        // leftover job would have reached the printer that is running again.
        QTest::qWait(3000);
        QVERIFY(rig.printer.jobs().isEmpty());
        QCOMPARE(backupPrinter.jobs().size(), 1);
        QCOMPARE(onPaper.size(), 1);
    }

    // A main printer that took the job and stops answering may hold it: no failover, the
    // ticket waits for staff, and nothing reaches the backup.
    void processingReceiptStaysForStaff() {
        SocketPrinter backupPrinter;
        QVERIFY(backupPrinter.switchOn());
        TestCupsQueue backup(queueName("backup2"), backupPrinter.deviceUri());
        QVERIFY(backup.isReady());
        Rig rig("holding", backup.name());
        QVERIFY(rig.queue.isReady());
        // A holding printer takes the connection but does not let the job finish: held() counts it
        // while the queue goes on listing it as active.
        rig.printer.setHolding(true);
        StdoutCapture log;
        QSignalSpy toStaff(rig.tickets.get(), &PrintTickets::ticketFailed);

        await(rig.tickets->print(sampleOrder(QStringLiteral("5001")), false));
        // The test goes on only when the device has the job. This is what sets it apart from the
        // paused queue above, where no byte had left the scheduler.
        QTRY_COMPARE_WITH_TIMEOUT(rig.printer.held(), 1, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(toStaff.size(), 1, 30000);
        const Ticket ticket = rig.tickets->notOnPaper().first();
        // The state is Unknown and not Failed, because a printer that took the data may have
        // printed it. Sending it elsewhere could put a second copy on paper.
        QCOMPARE(ticket.state, JobState::Unknown);
        QVERIFY2(ticket.why.contains(QStringLiteral("not moved to the backup printer")),
                 qPrintable(ticket.why));
        QTRY_COMPARE_WITH_TIMEOUT(rig.health.printerLevel(), HealthLevel::Down, 10000);
        QVERIFY2(rig.health.printerCondition().contains(
                     QStringLiteral("Receipt for order 5001 may not have printed")),
                 qPrintable(rig.health.printerCondition()));
        QVERIFY(log.bytes().contains("Receipt for order 5001 may not have printed on printer"));
        // The job is left in the main queue: handing the ticket to staff does not cancel it.
        QCOMPARE(rig.queue.activeJobs().size(), 1);
        // Later checks leave it with staff and never reach the backup.
        QSignalSpy checked(rig.tickets.get(), &PrintTickets::changed);
        // The spy for changed() is created just before this call, so that a signal counted below
        // comes after it and not from the earlier steps.
        rig.tickets->check();
        QTRY_VERIFY_WITH_TIMEOUT(checked.size() > 0, 10000);
        QCOMPARE(rig.tickets->notOnPaper().first().state, JobState::Unknown);
        QCOMPARE(backupPrinter.jobs().size(), 0);
        // Staff are told once. Further checks of the same ticket do not raise ticketFailed again.
        QCOMPARE(toStaff.size(), 1);
        rig.printer.switchOff();
    }

    // After 90 s on the main printer a ticket moves to the backup only while its job still
    // waits unsent; a job the printer began, or one whose fate it left unknown, stays with
    // staff and is never sent again by itself. A later proof of paper still counts.
    // A document that is not a receipt (the day report) is followed as a receipt is: it moves
    // to the backup while unsent, goes to staff when its fate is unknown, and Print again sends
    // the same bytes under the same name. It stands for no order.
    void aDayReportIsFollowedLikeAReceipt() {
        TestDataDir data;
        data.writeFile(QStringLiteral("station.json"),
                       R"({"printer":"kitchen","backupPrinter":"counter"})");
        auto printing = std::make_shared<FakePrintingService>(
            QList<PrinterInfo>{{"kitchen", "Kitchen", true}, {"counter", "Counter", false}});
        // With followJobs on, the fake answers questions about a job from jobStates. That map is
        // keyed by job number, which starts at 1, while the jobs list starts at 0: jobStates[2] is
        // the fate of jobs.at(1).
        printing->followJobs = true;
        const QDateTime start(QDate(2026, 12, 16), QTime(23, 5));
        // Tickets and health share this clock, and it moves only by set(), so deadlines pass when
        // the test says so.
        auto clock = std::make_shared<FixedClock>(start);
        PrintTickets tickets(printing, nullptr);
        tickets.setClock(clock);
        tickets.setTimings(shortTimings);
        StationHealth health(clock, std::chrono::seconds(30));
        tickets.setHealth(&health);
        QSignalSpy failed(&tickets, &PrintTickets::ticketFailed);
        QSignalSpy onPaper(&tickets, &PrintTickets::ticketOnPaper);
        const QString title = QStringLiteral("Day report 2026-12-16");
        // The bytes need not be a readable PDF. They are only compared, to show that each attempt
        // sends the same document.
        const QByteArray report = "%PDF-1.3 day report";

        await(tickets.printDocument(title, report));
        QCOMPARE(printing->jobs.size(), 1);
        QCOMPARE(printing->jobs.at(0).jobName, title);
        QCOMPARE(printing->jobs.at(0).pdf, report);
        QCOMPARE(tickets.notOnPaper().size(), 1);
        // The number names the ticket through all its attempts: after the move to the backup it is
        // still the one to give to printAgain().
        const int number = tickets.notOnPaper().first().number;
        QCOMPARE(tickets.notOnPaper().first().title, title);

        // The job is still waiting 10 s after the hand-over, which is past every value in
        // shortTimings, so the next check may move it.
        clock->set(start.addSecs(10));
        tickets.check();
        QTRY_COMPARE(printing->jobs.size(), 2);
        QCOMPARE(printing->jobs.at(1).printerId, QStringLiteral("counter"));
        QCOMPARE(printing->jobs.at(1).pdf, report);
        QCOMPARE(printing->jobs.at(1).jobName, title);
        // The ticket is marked after the backup has taken the job, so the mark can come a moment
        // later than the second entry in the job list.
        QTRY_VERIFY(tickets.notOnPaper().first().onBackup);

        // Job 2 is the copy on the backup. When its fate is unknown the ticket has nowhere left to
        // go and is handed to staff.
        printing->jobStates[2].state = JobState::Unknown;
        printing->jobStates[2].why = QStringLiteral("the printer did not confirm it");
        tickets.check();
        QTRY_COMPARE(tickets.notOnPaper().first().state, JobState::Unknown);
        // A document is named by its title alone. The words "Receipt for order" would be wrong
        // here.
        QTRY_VERIFY2(health.printerCondition().startsWith(title + " may not have printed: "),
                     qPrintable(health.printerCondition()));

        await(tickets.printAgain(number));
        QCOMPARE(printing->jobs.size(), 3);
        // Printing again starts with the main printer, although the last attempt was on the
        // backup.
        QCOMPARE(printing->jobs.at(2).printerId, QStringLiteral("kitchen"));
        QCOMPARE(printing->jobs.at(2).pdf, report);
        printing->jobStates[3].state = JobState::OnPaper;
        tickets.check();
        QTRY_VERIFY(tickets.notOnPaper().isEmpty());
        // The report did go to staff and did reach paper, yet both signals stay silent: they speak
        // of orders, and a document stands for none.
        QCOMPARE(failed.size(), 0);
        QCOMPARE(onPaper.size(), 0);
    }

    // The rows differ only in what the main printer says of its job. Only a job that never began
    // can be sent elsewhere without the risk of two copies; the other two may already be on paper.
    void onlyAnUnsentTicketMovesToTheBackup_data() {
        QTest::addColumn<int>("mainJobValue");
        QTest::addColumn<bool>("moved");
        QTest::newRow("waiting, never begun") << int(JobState::Waiting) << true;
        QTest::newRow("begun printing") << int(JobState::Printing) << false;
        QTest::newRow("fate unknown") << int(JobState::Unknown) << false;
    }

    void onlyAnUnsentTicketMovesToTheBackup() {
        QFETCH(int, mainJobValue);
        const auto mainJob = static_cast<JobState>(mainJobValue);
        QFETCH(bool, moved);
        TestDataDir data;
        data.writeFile(QStringLiteral("station.json"),
                       R"({"printer":"kitchen","backupPrinter":"counter"})");
        auto printing = std::make_shared<FakePrintingService>(
            QList<PrinterInfo>{{"kitchen", "Kitchen", true}, {"counter", "Counter", false}});
        printing->followJobs = true;
        const QDateTime start(QDate(2026, 12, 16), QTime(19, 5));
        auto clock = std::make_shared<FixedClock>(start);
        PrintTickets tickets(printing, nullptr);
        tickets.setClock(clock);
        tickets.setTimings(shortTimings);
        StationHealth health(clock, std::chrono::seconds(30));
        tickets.setHealth(&health);
        QSignalSpy toStaff(&tickets, &PrintTickets::ticketFailed);
        QSignalSpy onPaper(&tickets, &PrintTickets::ticketOnPaper);
        QSignalSpy changed(&tickets, &PrintTickets::changed);
        // One whole check, to its end.
        const auto checked = [&tickets, &changed] {
            // A check ends with changed(), so the count taken before it shows when this check is
            // over and not an earlier one.
            const qsizetype before = changed.size();
            tickets.check();
            // If this times out, the macro returns from the lambda only. The test is then marked
            // as failed, but the lines after the call still run.
            QTRY_VERIFY(changed.size() > before);
        };

        await(tickets.print(sampleOrder(QStringLiteral("7001")), false));
        QCOMPARE(printing->jobs.size(), 1);
        printing->jobStates[1].state = mainJob;
        if (mainJob == JobState::Unknown)
            printing->jobStates[1].why = QStringLiteral("the printer did not confirm it");
        // The clock still stands at the start, so this check can take over the job's state but
        // must not act on it.
        tickets.check();
        QTRY_COMPARE(tickets.notOnPaper().first().state, mainJob);
        // Before the deadline nothing moves, whatever the state.
        QCOMPARE(printing->jobs.size(), 1);

        clock->set(start.addSecs(10));
        tickets.check();
        if (moved) {
            QTRY_COMPARE(printing->jobs.size(), 2);
            QCOMPARE(printing->jobs.at(1).printerId, QStringLiteral("counter"));
            // Job 1 was cancelled on the main printer, and it is the only job cancelled.
            QCOMPARE(printing->cancelled, QList<int>{1});
            QTRY_VERIFY(tickets.notOnPaper().first().onBackup);
            printing->jobStates[2].state = JobState::OnPaper;
            // The bad state is given to the main printer only after the receipt has moved, so it
            // plays no part in the decision to move.
            printing->status.reasons = {QStringLiteral("media-empty-error")};
            tickets.check();
            QTRY_COMPARE(onPaper.size(), 1);
            // The main printer is out of paper, the backup prints: amber, not red.
            QTRY_COMPARE(health.printerLevel(), HealthLevel::Failing);
            QCOMPARE(health.printerCondition(),
                     QStringLiteral("Printing on the backup printer 'counter'. Printer 'kitchen' "
                                    "is out of paper"));
            QCOMPARE(toStaff.size(), 0);
            // What follows belongs to the rows whose ticket stays on the main printer.
            return;
        }
        QTRY_COMPARE(toStaff.size(), 1);
        // The row that was printing also ends as Unknown: after the deadline a job that began but
        // did not finish is in the same doubt as one whose fate was lost.
        QTRY_COMPARE(tickets.notOnPaper().first().state, JobState::Unknown);
        QTRY_COMPARE(health.printerLevel(), HealthLevel::Down);
        QVERIFY2(health.printerCondition().startsWith(
                     QStringLiteral("Receipt for order 7001 may not have printed: ")),
                 qPrintable(health.printerCondition()));
        // Ten minutes are far past the deadline, and two full checks are run, so a ticket sent
        // again by a repeated check would show up as a second job.
        clock->set(start.addSecs(600));
        checked();
        checked();
        QCOMPARE(printing->jobs.size(), 1);
        QVERIFY(printing->cancelled.isEmpty());
        QCOMPARE(toStaff.size(), 1);
        // The printer proves it printed after all.
        printing->jobStates[1].state = JobState::OnPaper;
        tickets.check();
        QTRY_COMPARE(onPaper.size(), 1);
        QVERIFY(tickets.notOnPaper().isEmpty());
        QCOMPARE(printing->jobs.size(), 1);
    }

    // Job names any scheduler takes: no control characters, at most 200 bytes, the id whole,
    // and different orders never share a name.
    void jobNamesAreSafe_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("expectedStart");
        // Each of the 300 letters takes two bytes in UTF-8, so the source is 18 + 600 = 618 bytes
        // long. Cutting by bytes can therefore fall in the middle of a letter, which the test
        // looks for.
        const QString longSource = QStringLiteral("https://shop.test/") + QString(300, u'\u00e9');
        QTest::newRow("plain") << "1043"
                               << "https://shop.test"
                               << "Order 1043 from https://shop.test";
        // Newline, tab and escape are dropped, while the printable "[2J" stays. What is left of
        // the id is 1043, the id of the row above, so the cleaned name goes on with "~" and more
        // to stay different from the name of a plain order.
        QTest::newRow("controls") << "10\n43\t"
                                  << "https://shop.test/\x1b[2J"
                                  << "Order 1043 from https://shop.test/[2J~";
        QTest::newRow("long source")
            << "C3001" << longSource << "Order C3001 from https://shop.test/\u00e9\u00e9";
    }

    void jobNamesAreSafe() {
        QFETCH(QString, id);
        QFETCH(QString, source);
        QFETCH(QString, expectedStart);
        const QString name = PrintTickets::jobNameOf(id, source);
        // Only the start is fixed in the table, because a name that was cleaned or cut carries an
        // ending that tells it from others.
        QVERIFY2(name.startsWith(expectedStart), qPrintable(name));
        // The limit counts bytes and not characters, hence the conversion to UTF-8 before
        // measuring.
        QVERIFY(name.toUtf8().size() <= PrintTickets::maxJobNameBytes);
        QVERIFY(std::none_of(name.cbegin(), name.cend(),
                             [](QChar c) { return c.category() == QChar::Other_Control; }));
        QVERIFY(QString::fromUtf8(name.toUtf8()) == name); // no character cut in half
        // Another order of the same source, or the same order of a source one byte longer.
        QVERIFY(PrintTickets::jobNameOf(id + QLatin1Char('1'), source) != name);
        // For the long source both names are cut before the added letter, so their starts are
        // equal. They can differ only because the ending depends on the whole source.
        QVERIFY(PrintTickets::jobNameOf(id, source + QLatin1Char('x')) != name);
    }

    // An order whose job name the scheduler would refuse (control characters, 300 bytes) prints,
    // and so does the older order of the same poll.
    void unsafeJobNamePrintsAndSoDoesTheNextOrder() {
        Rig rig("names");
        QVERIFY(rig.queue.isReady());
        auto ledger = std::make_shared<LocalDataService>(rig.data.file(QStringLiteral("ids.txt")));
        PrinterService printer(rig.printing, ledger);
        // The source is 18 + 2 + 280 = 300 bytes long and has two control characters.
        const QString odd = QStringLiteral("https://shop.test/\x01\x7f") + QString(280, u'a');
        const OrderPtr newer =
            SampleOrders::order(QStringLiteral("N\r1"), QStringLiteral("Processing"),
                                QStringLiteral("2026-12-16 19:07:00"), {}, odd);
        const OrderPtr older = sampleOrder(QStringLiteral("6001"));
        // This guards the test itself: the unchanged name would take 15 + 300 = 315 bytes, above
        // the 255 that IPP allows for a name, so the case really is one a scheduler would refuse.
        QVERIFY(QString(QStringLiteral("Order N\r1 from ") + odd).toUtf8().size() > 255);
        // The last job number is taken before printing, so the search below leaves out jobs that
        // were there before.
        const int before = lastCupsJobId(rig.queue.name());
        const PrintRun run = await(printer.printOrders({newer, older}));
        // value(0) gives an empty pair for an empty list, so the message can be built even when
        // nothing failed.
        QVERIFY2(run.failed.isEmpty(), qPrintable(run.failed.value(0).second));
        QCOMPARE(run.printed.size(), 2);
        QTRY_COMPARE_WITH_TIMEOUT(rig.printer.jobs().size(), 2, 20000);
        for (const OrderPtr& order : {newer, older}) {
            // The job is looked up in the scheduler by exactly the name jobNameOf() gives, so this
            // also shows that the scheduler kept the name as it was sent.
            const std::optional<CupsJob> job = waitForCupsJob(
                rig.queue.name(), before,
                PrintTickets::jobNameOf(*order->order_id, order->url.value_or(QString())), 10000);
            QVERIFY(job);
            QVERIFY(job->completed);
        }
    }

    void restartFollowsTheWaitingReceiptInsteadOfSendingItAgain() {
        Rig rig("restart");
        QVERIFY(rig.queue.isReady());
        QVERIFY(rig.queue.pause());
        const OrderPtr order = sampleOrder(QStringLiteral("4001"));
        auto ledger = std::make_shared<LocalDataService>(rig.data.file(QStringLiteral("ids.txt")));
        {
            // The first service lives only inside this block; its end stands for the end of the
            // station's run. The queue, the data folder and the ledger go on.
            PrinterService before(rig.printing, ledger);
            // The order counts as printed although the queue is paused: for printOrders() the
            // hand-over is enough, and this is what keeps the next run from sending it again.
            QCOMPARE(await(before.printOrders({order})).printed.size(), 1);
        }
        QCOMPARE(rig.queue.activeJobs().size(), 1);

        PrinterService after(rig.printing, ledger);
        after.tickets().setHealth(&rig.health);
        after.tickets().setTimings(shortTimings);
        QSignalSpy onPaper(&after.tickets(), &PrintTickets::ticketOnPaper);
        // The order is offered again as the next poll would do it. An empty result means that it
        // was recognised and not sent.
        QVERIFY(await(after.printOrders({order})).printed.isEmpty());
        // This instance has printed nothing itself, so the ticket and the customer's name must
        // have been kept outside the first one.
        QCOMPARE(after.tickets().notOnPaper().size(), 1);
        QCOMPARE(after.tickets().notOnPaper().first().customer, QStringLiteral("Zoë Adams"));
        QCOMPARE(rig.queue.activeJobs().size(), 1);

        await(after.tickets().resumePrinter());
        QTRY_COMPARE_WITH_TIMEOUT(onPaper.size(), 1, 20000);
        QCOMPARE(rig.printer.jobs().size(), 1);
    }
};

#else

// Windows has no CUPS, but the main macro and the moc include below still need the class. Without
// slots it runs no tests of its own.
class TestPrintTickets : public QObject {
    Q_OBJECT
};

#endif

// These tests need an event loop but no window system. The moc file is included because the class
// with Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(TestPrintTickets)
#include "test_print_tickets.moc"

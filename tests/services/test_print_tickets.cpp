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
#include "support/sample_orders.h"
#include "support/socket_printer.h"
#include "support/stdout_capture.h"
#include "support/test_data_dir.h"

#include <cups/cups.h>
#include <memory>

namespace {

constexpr TicketTimings shortTimings{std::chrono::milliseconds(1000),
                                     std::chrono::milliseconds(4000),
                                     std::chrono::milliseconds(300)};
// The socket backend tries a printer that is off again after a growing pause (5, 10, 15 s ...).
constexpr int backOnlineMs = 45000;

QString queueName(const char* what) {
    return QStringLiteral("orvak_test_%1_%2")
        .arg(QLatin1String(what))
        .arg(QCoreApplication::applicationPid());
}

OrderPtr sampleOrder(const QString& id) {
    return SampleOrders::order(id, QStringLiteral("Processing"),
                               QStringLiteral("2026-12-16 19:05:00"),
                               {{"customer_name", "Zoë Adams"}});
}

// One printer with its queue, a station data folder choosing that queue, and the print queue.
struct Rig {
    explicit Rig(const char* name, const QString& backupQueue = QString())
        : queue(queueName(name), (printer.switchOn(), printer.deviceUri())) {
        const QString settings = QStringLiteral(R"({"printer":"%1","backupPrinter":"%2"})")
                                     .arg(queue.name(), backupQueue);
        data.writeFile(QStringLiteral("station.json"), settings.toUtf8());
        tickets = std::make_unique<PrintTickets>(printing, nullptr);
        tickets->setHealth(&health);
        tickets->setTimings(shortTimings);
    }

    TestDataDir data;
    SocketPrinter printer;
    TestCupsQueue queue;
    std::shared_ptr<CupsPrintingService> printing = std::make_shared<CupsPrintingService>();
    StationHealth health{nullptr, std::chrono::seconds(30)};
    std::unique_ptr<PrintTickets> tickets;
};

} // namespace

class TestPrintTickets : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        if (!cupsSchedulerAnswers())
            QFAIL("No CUPS scheduler answers on this machine; tools/start-cups.sh starts one");
    }

    void pausedQueueIsRedUntilResumedThenPrintsOnce() {
        Rig rig("paused");
        QVERIFY(rig.queue.isReady());
        QVERIFY(rig.queue.pause());
        StdoutCapture log;
        QSignalSpy onPaper(rig.tickets.get(), &PrintTickets::ticketOnPaper);

        // Seen at the next check, with no receipt waiting.
        rig.tickets->check();
        const QString paused = QStringLiteral("Printer '%1' is paused").arg(rig.queue.name());
        QTRY_COMPARE_WITH_TIMEOUT(rig.health.printerLevel(), HealthLevel::Down, 10000);
        QVERIFY2(rig.health.printerCondition().startsWith(paused),
                 qPrintable(rig.health.printerCondition()));
        QVERIFY(rig.tickets->printerPaused());

        await(rig.tickets->print(sampleOrder(QStringLiteral("1043")), false));
        QTRY_VERIFY_WITH_TIMEOUT(
            rig.health.printerCondition().contains(QStringLiteral("1 receipt waiting since")),
            10000);
        QCOMPARE(rig.tickets->notOnPaper().size(), 1);
        QCOMPARE(rig.tickets->notOnPaper().first().customer, QStringLiteral("Zoë Adams"));
        QVERIFY(rig.tickets->awaitsPaper(rig.tickets->notOnPaper().first().orderKey));
        QVERIFY(rig.printer.jobs().isEmpty());
        QVERIFY(log.bytes().contains(paused.toUtf8()));

        await(rig.tickets->resumePrinter());
        QTRY_COMPARE_WITH_TIMEOUT(onPaper.size(), 1, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(rig.printer.jobs().size(), 1, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(rig.health.printerLevel(), HealthLevel::Fine, 10000);
        QVERIFY(rig.tickets->notOnPaper().isEmpty());
        QVERIFY(rig.printer.jobs().first().startsWith("%PDF"));
        QVERIFY(rig.health.printer().lastSuccess.has_value());
        QTest::qWait(1000);
        QCOMPARE(rig.printer.jobs().size(), 1);
        QVERIFY(log.bytes().contains("Receipt for order 1043 is on paper"));
    }

    void printerSwitchedOffWaitsWithTheSchedulersWordsThenPrintsOnce() {
        Rig rig("off");
        QVERIFY(rig.queue.isReady());
        rig.printer.switchOff();
        StdoutCapture log;
        QSignalSpy onPaper(rig.tickets.get(), &PrintTickets::ticketOnPaper);

        await(rig.tickets->print(sampleOrder(QStringLiteral("2001")), false));
        QTRY_COMPARE_WITH_TIMEOUT(rig.health.printerLevel(), HealthLevel::Down, 20000);
        const QString condition = rig.health.printerCondition();
        QVERIFY2(condition.startsWith(
                     QStringLiteral("Printer '%1' does not answer: ").arg(rig.queue.name())),
                 qPrintable(condition));
        QVERIFY2(condition.contains(QStringLiteral("The printer may not exist or is unavailable")),
                 qPrintable(condition));
        QVERIFY(condition.contains(QStringLiteral("1 receipt waiting since")));
        QVERIFY(log.bytes().contains("Receipt for order 2001 is waiting for printer"));
        QCOMPARE(onPaper.size(), 0);

        QVERIFY(rig.printer.switchOn());
        QTRY_COMPARE_WITH_TIMEOUT(onPaper.size(), 1, backOnlineMs);
        QCOMPARE(rig.printer.jobs().size(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(rig.health.printerLevel(), HealthLevel::Fine, 10000);
    }

    void jobCancelledOutsideFailsAndPrintsOnceAgain() {
        Rig rig("cancelled");
        QVERIFY(rig.queue.isReady());
        rig.printer.switchOff();
        QSignalSpy failed(rig.tickets.get(), &PrintTickets::ticketFailed);
        QSignalSpy onPaper(rig.tickets.get(), &PrintTickets::ticketOnPaper);

        await(rig.tickets->print(sampleOrder(QStringLiteral("3001")), false));
        QTRY_COMPARE_WITH_TIMEOUT(rig.queue.activeJobs().size(), 1, 10000);
        QVERIFY(runCupsTool(QStringLiteral("cancel"),
                            {QString::number(rig.queue.activeJobs().first())}));
        QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, 10000);
        const Ticket ticket = rig.tickets->notOnPaper().first();
        QCOMPARE(ticket.state, JobState::Failed);
        QCOMPARE(ticket.why, QStringLiteral("Cancelled in the printing system"));
        QCOMPARE(rig.health.printerLevel(), HealthLevel::Down);
        QVERIFY(rig.health.printerCondition().contains(
            QStringLiteral("Receipt for order 3001 did not print")));

        QVERIFY(rig.printer.switchOn());
        await(rig.tickets->printAgain(ticket.number));
        QTRY_COMPARE_WITH_TIMEOUT(onPaper.size(), 1, backOnlineMs);
        QCOMPARE(rig.printer.jobs().size(), 1);
        QVERIFY(rig.tickets->notOnPaper().isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(rig.health.printerLevel(), HealthLevel::Fine, 10000);
    }

    void stuckReceiptMovesToTheBackupPrinterOnce() {
        SocketPrinter backupPrinter;
        QVERIFY(backupPrinter.switchOn());
        TestCupsQueue backup(queueName("backup"), backupPrinter.deviceUri());
        QVERIFY(backup.isReady());
        Rig rig("main", backup.name());
        QVERIFY(rig.queue.isReady());
        rig.printer.switchOff();
        StdoutCapture log;
        QSignalSpy onPaper(rig.tickets.get(), &PrintTickets::ticketOnPaper);

        await(rig.tickets->print(sampleOrder(QStringLiteral("1043")), false));
        QTRY_COMPARE_WITH_TIMEOUT(rig.queue.activeJobs().size(), 1, 10000);
        const int mainJob = rig.queue.activeJobs().first();
        QTRY_COMPARE_WITH_TIMEOUT(onPaper.size(), 1, 30000);
        QCOMPARE(backupPrinter.jobs().size(), 1);
        QCOMPARE(rig.queue.jobState(mainJob), int(IPP_JSTATE_CANCELED));
        const QString onBackup =
            QStringLiteral("Receipt for order 1043 printed on the backup printer '%1'")
                .arg(backup.name());
        QVERIFY(log.bytes().contains(onBackup.toUtf8()));
        QVERIFY2(rig.health.printerNote().startsWith(onBackup),
                 qPrintable(rig.health.printerNote()));

        // The main printer comes back: its cancelled job is not sent.
        QVERIFY(rig.printer.switchOn());
        QTest::qWait(6000);
        QVERIFY(rig.printer.jobs().isEmpty());
        QCOMPARE(backupPrinter.jobs().size(), 1);
        QCOMPARE(onPaper.size(), 1);
    }

    void restartFollowsTheWaitingReceiptInsteadOfSendingItAgain() {
        Rig rig("restart");
        QVERIFY(rig.queue.isReady());
        QVERIFY(rig.queue.pause());
        const OrderPtr order = sampleOrder(QStringLiteral("4001"));
        auto ledger = std::make_shared<LocalDataService>(rig.data.file(QStringLiteral("ids.txt")));
        {
            PrinterService before(rig.printing, ledger);
            QCOMPARE(await(before.printOrders({order})).size(), 1);
        }
        QCOMPARE(rig.queue.activeJobs().size(), 1);

        PrinterService after(rig.printing, ledger);
        after.tickets().setHealth(&rig.health);
        after.tickets().setTimings(shortTimings);
        QSignalSpy onPaper(&after.tickets(), &PrintTickets::ticketOnPaper);
        QVERIFY(await(after.printOrders({order})).isEmpty());
        QCOMPARE(after.tickets().notOnPaper().size(), 1);
        QCOMPARE(after.tickets().notOnPaper().first().customer, QStringLiteral("Zoë Adams"));
        QCOMPARE(rig.queue.activeJobs().size(), 1);

        await(after.tickets().resumePrinter());
        QTRY_COMPARE_WITH_TIMEOUT(onPaper.size(), 1, 20000);
        QCOMPARE(rig.printer.jobs().size(), 1);
    }
};

#else

class TestPrintTickets : public QObject {
    Q_OBJECT
};

#endif

QTEST_GUILESS_MAIN(TestPrintTickets)
#include "test_print_tickets.moc"

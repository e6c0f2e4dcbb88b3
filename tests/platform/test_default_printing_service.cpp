/*
 * Checks which printing backend createPrintingService builds from an AppConfig, and that receipts
 * really come out through it. Each test casts the returned service to PrinterRouter and looks at
 * what stands behind it, or drives it through PrinterService as a station would. The last test
 * builds the service twice over one data folder and one ledger, so what the first run leaves
 * behind is what the second has to finish.
 */
#include "config/app_config.h"
#include "platform/default_printing_service.h"
#include "platform/escpos_printing_service.h"
#include "platform/folder_printing_service.h"
#include "platform/printer_router.h"
#include "services/local_data_service.h"
#include "services/print_tickets.h"
#include "services/printer_service.h"
#include "support/await.h"
#include "support/escpos_printer.h"
#include "support/sample_orders.h"
#include "support/scoped_env.h"
#include "support/test_data_dir.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#ifndef Q_OS_WIN
#include "platform/cups_printing_service.h"
#else
#include "platform/qt_printing_service.h"
#endif

class TestDefaultPrintingService : public QObject {
    Q_OBJECT

private slots:
    void aPrinterFolderWins() {
        TestDataDir data;
        QTemporaryDir folder;
        AppConfig config;
        config.printerDir = folder.path();
        const std::shared_ptr<PrintingService> chosen = createPrintingService(config);
        // The cast yields null for another type, and QVERIFY then leaves the test before router is
        // used. The raw pointer is valid only while chosen holds the service.
        auto* router = dynamic_cast<PrinterRouter*>(chosen.get());
        QVERIFY(router);
        auto* folderPrinter = dynamic_cast<FolderPrintingService*>(router->system());
        QVERIFY(folderPrinter);
        QCOMPARE(folderPrinter->folder(), folder.path());

        // Used the way main uses it, receipts land in the folder.
        PrinterService printer(chosen, std::make_shared<LocalDataService>(
                                           QDir(folder.path()).filePath("printed_ids.json")));
        QVERIFY(await(
            printer.printOrder(SampleOrders::order("77", "processing", "2024-12-14 19:30:00"))));
        // The whole list is compared, so a second copy of the receipt would fail here as well.
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files),
                 QStringList{"000001-Order 77 from https___shop_test.pdf"});
    }

    void otherwiseThePlatformsPrinters() {
        TestDataDir data;
        // A default AppConfig sets no printerDir of its own, unlike the test above.
        const std::shared_ptr<PrintingService> chosen = createPrintingService(AppConfig());
        auto* router = dynamic_cast<PrinterRouter*>(chosen.get());
        QVERIFY(router);
#ifndef Q_OS_WIN
        QVERIFY(dynamic_cast<CupsPrintingService*>(router->system()));
#else
        QVERIFY(dynamic_cast<QtPrintingService*>(router->system()));
#endif
        // Receipt printers reached directly, whatever the system's printers are.
        QVERIFY(dynamic_cast<EscPosPrintingService*>(router->receiptPrinters()));
    }

    // A receipt printer reached directly prints with no printing system at all, receipts kept
    // by the run before included, each once.
    void receiptPrintersNeedNoScheduler() {
        TestDataDir data;
        // The CUPS client library takes its server from this variable, so it has to be set before
        // any service is created.
        const ScopedEnv noScheduler("CUPS_SERVER", QStringLiteral("/nonexistent/orvak/cups.sock"));
        EscPosTestPrinter receipts;
        const QString printerId = receipts.listen(80);
        data.writeFile(QStringLiteral("station.json"),
                       QStringLiteral(R"({"printer":"%1"})").arg(printerId).toUtf8());
        const OrderPtr kept = SampleOrders::order("81", "processing", "2024-12-14 19:30:00");
        const OrderPtr next = SampleOrders::order("82", "processing", "2024-12-14 19:31:00");
        const auto ledger = std::make_shared<LocalDataService>(data.file("printed_ids.json"));
        const TicketTimings quick{std::chrono::milliseconds(2000), std::chrono::milliseconds(60000),
                                  std::chrono::milliseconds(100)};

        // Out of paper: the receipt is kept for the printer, and the station stops.
        receipts.setState(EscPosTestPrinter::State::PaperOut);
        {
            // The block's end destroys this service, which stands for the station stopping; the
            // ledger outlives it.
            PrinterService before(createPrintingService(AppConfig()), ledger);
            before.tickets().setTimings(quick);
            const PrintRun run = await(before.printOrders({kept}));
            QVERIFY2(run.failed.isEmpty(), qPrintable(run.failed.value(0).second));
            // An order counts as printed once its receipt is handed over: here printed is 1 while
            // notOnPaper is also 1 and nothing has been cut.
            QCOMPARE(run.printed.size(), 1);
            QCOMPARE(before.tickets().notOnPaper().size(), 1);
        }
        QCOMPARE(receipts.cuts(), 0);

        // The next run finds it, sends it once paper is in, and prints the next order.
        receipts.setState(EscPosTestPrinter::State::Ready);
        PrinterService after(createPrintingService(AppConfig()), ledger);
        after.tickets().setTimings(quick);
        QSignalSpy onPaper(&after.tickets(), &PrintTickets::ticketOnPaper);
        const PrintRun run = await(after.printOrders({next, kept}));
        QVERIFY2(run.failed.isEmpty(), qPrintable(run.failed.value(0).second));
        // Two orders go in but one is printed: the shared ledger already holds 81, whose receipt
        // comes from the kept job instead.
        QCOMPARE(run.printed.size(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(onPaper.size(), 2, 20000);
        QTRY_VERIFY(after.tickets().notOnPaper().isEmpty());
        // One cut for 81 and one for 82; sending 81 again would make three.
        QCOMPARE(receipts.cuts(), 2);
    }
};

QTEST_MAIN(TestDefaultPrintingService)
#include "test_default_printing_service.moc"

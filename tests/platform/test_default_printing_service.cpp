#include "config/app_config.h"
#include "platform/default_printing_service.h"
#include "platform/escpos_printing_service.h"
#include "platform/folder_printing_service.h"
#include "platform/printer_router.h"
#include "services/local_data_service.h"
#include "services/printer_service.h"
#include "support/await.h"
#include "support/sample_orders.h"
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
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files),
                 QStringList{"000001-Order 77 from https___shop_test.pdf"});
    }

    void otherwiseThePlatformsPrinters() {
        TestDataDir data;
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
};

QTEST_MAIN(TestDefaultPrintingService)
#include "test_default_printing_service.moc"

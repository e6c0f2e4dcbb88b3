/*
 * Prints through a running CUPS scheduler and follows a receipt from the order, through the job in
 * the queue, to the text of the PDF that the queue writes. Other tests check the printer list and
 * the errors for an unknown queue and for a scheduler that cannot be reached, the last by pointing
 * the service's own print worker at another server for a while. On Windows a single skipped test
 * takes their place.
 */
#include <QtTest>

#ifndef Q_OS_WIN

#include "common/errors.h"
#include "platform/cups_printing_service.h"
#include "services/receipt_sender.h"
#include "support/await.h"
#include "support/cups_queue.h"
#include "support/pdf_reader.h"
#include "support/test_data_dir.h"

#include <QFile>
#include <QRandomGenerator>
#include <QtConcurrent/QtConcurrentRun>
#include <cups/cups.h>

namespace {

// The queue tools/start-cups.sh sets up as the default printer.
const QString queue = QStringLiteral("PDF");

// Only the customer name varies. The receipt test relies on the fixed values: 19:05:00 must print
// as 7:05 PM and 12.5 as £12.5.
OrderPtr orderFor(const QString& customer) {
    return OrderModel::fromJson({{"order_id", "501"},
                                 {"customer_name", customer.toStdString()},
                                 {"customer_tel", "07700 900123"},
                                 {"items", "2x Cod - 6.25<br>1x Mushy Peas"},
                                 {"delivery_collection", "Collection"},
                                 {"order_total", "12.5"},
                                 {"payment_method", "card"},
                                 {"discount_value", "0"},
                                 {"order_time", "2024-12-14 19:05:00"},
                                 {"order_for_time", "2024-12-14 19:45:00"},
                                 {"delAdd", ""}},
                                QStringLiteral("https://shop.example"));
}

// libcups keeps a server per thread: points the print worker's of `cups` at `server`, handing
// back the one it used before. Waiting with result() could run the job on this thread instead, so
// the event loop turns until the worker has run it.
QByteArray setWorkerServer(const CupsPrintingService& cups, const QByteArray& server) {
    QFuture<QByteArray> job = QtConcurrent::run(cups.worker(), [server] {
        // Copied into a QByteArray before the switch, because cupsServer() points into storage
        // owned by libcups that cupsSetServer() overwrites.
        const QByteArray previous(cupsServer());
        cupsSetServer(server.constData());
        return previous;
    });
    while (!job.isFinished())
        QTest::qWait(5);
    return job.result();
}

// The print worker of `cups` talks to `server` while this lives.
class WorkerServer {
public:
    // Returns once the worker has switched, so later jobs on it already use the new server. The
    // service is held by reference and must outlive this object.
    WorkerServer(const CupsPrintingService& cups, const QByteArray& server)
        : m_cups(cups), m_previous(setWorkerServer(cups, server)) {}
    ~WorkerServer() { setWorkerServer(m_cups, m_previous); }
    // A copy would put the previous server back a second time, perhaps while another object still
    // needs its own.
    WorkerServer(const WorkerServer&) = delete;
    WorkerServer& operator=(const WorkerServer&) = delete;

private:
    const CupsPrintingService& m_cups;
    QByteArray m_previous;
};

// A file that cannot be opened gives the same empty array as an empty one.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestCupsPrintingService : public QObject {
    Q_OBJECT

private slots:
    // A failure here makes Qt Test skip the remaining test functions, so a missing scheduler is
    // reported once.
    void initTestCase() {
        if (!cupsSchedulerAnswers())
            QFAIL("No CUPS scheduler answers on this machine; tools/start-cups.sh (run by "
                  "tools/run-tests.sh) starts one with the default queue PDF");
    }

    void listsTheQueueAsTheDefault() {
        CupsPrintingService cups;
        const QList<PrinterInfo> printers = await(cups.listPrinters());
        // Counted over the whole list, so a second printer also marked as default fails the test.
        int defaults = 0;
        bool found = false;
        for (const PrinterInfo& printer : printers) {
            defaults += printer.isDefault ? 1 : 0;
            if (printer.id == queue) {
                found = true;
                QVERIFY2(printer.isDefault, "the PDF queue is the system default");
            }
        }
        QVERIFY(found);
        QCOMPARE(defaults, 1);
    }

    void receiptArrivesAsADocumentJob() {
        TestDataDir data; // default settings: one copy
        // The random number tells this run's receipt from PDFs left by earlier ones.
        const QString customer =
            QStringLiteral("Cups Check %1").arg(QRandomGenerator::global()->bounded(1000000));
        // The last job id and the start time must both be read before printing, or the new job and
        // its output could fall on the wrong side of them.
        const int lastJob = lastCupsJobId(queue);
        const QDateTime started = QDateTime::currentDateTime();
        CupsPrintingService cups;
        await(generatePDF(orderFor(customer), cups), 60000);

        const std::optional<CupsJob> job =
            waitForCupsJob(queue, lastJob, QStringLiteral("Document"), 60000);
        // Has to come before job is dereferenced, as the optional is empty when no job turned up.
        QVERIFY2(job, "no job titled Document reached the queue");
        QCOMPARE(job->format, QStringLiteral("application/pdf"));
        QVERIFY2(job->completed, qPrintable(QStringLiteral("job state %1").arg(job->state)));

        // The queue turns the document into its own PDF: our receipt's text is in it.
        QString printed;
        // Up to 50 tries with 200 ms between them, so about 10 seconds plus reading time, ending
        // early once the customer's name is found.
        for (int attempt = 0; attempt < 50 && printed.isEmpty(); ++attempt) {
            for (const QString& path : cupsPdfOutputsSince(started)) {
                try {
                    const QString text = pdfLines(readAll(path), 1).join(QLatin1Char('\n'));
                    if (text.contains(customer))
                        printed = text;
                } catch (const std::runtime_error&) {
                    // still being written
                }
            }
            if (printed.isEmpty())
                QTest::qWait(200);
        }
        QVERIFY2(!printed.isEmpty(), "the printed receipt was not found in ~/PDF");
        QVERIFY(printed.contains(QStringLiteral("Placed : 7:05 PM")));
        QVERIFY(printed.contains(QStringLiteral("Total Paid : £12.5")));
    }

    void schedulerThatDoesNotAnswerIsAClearError() {
        CupsPrintingService cups;
        {
            // libcups takes a server name starting with a slash as a local socket path, and
            // nothing listens at this one. The inner block ends its life, which restores the
            // worker's server.
            const WorkerServer down(cups, "/nonexistent/cups.sock");
            QString listing;
            try {
                await(cups.listPrinters());
            } catch (const PrintError& error) {
                // Without an exception listing stays empty and the comparison below fails, so a
                // silent success is caught too.
                listing = error.text();
            }
            QCOMPARE(listing, QStringLiteral("The printing system (CUPS) does not answer"));
            QVERIFY_THROWS_EXCEPTION(PrintError,
                                     await(cups.printPdf(PrinterInfo{queue, queue, true},
                                                         "%PDF-1.3", QStringLiteral("Document"))));
        }
        // The same service object must work again once the server is back, so the earlier failure
        // may not stick.
        QVERIFY(!await(cups.listPrinters()).isEmpty());
    }

    // The scheduler does answer here, so the error has to come from the queue name alone.
    void unknownPrinterFails() {
        CupsPrintingService cups;
        QVERIFY_THROWS_EXCEPTION(PrintError,
                                 await(cups.printPdf(PrinterInfo{"NoSuchQueue", "None", true},
                                                     "%PDF-1.3", QStringLiteral("Document"))));
    }
};

#else

class TestCupsPrintingService : public QObject {
    Q_OBJECT

private slots:
    void notOnWindows() { QSKIP("CUPS is not used on Windows"); }
};

#endif

// Both branches define a class of the same name, so this line and the moc include serve either
// platform.
QTEST_MAIN(TestCupsPrintingService)
#include "test_cups_printing_service.moc"

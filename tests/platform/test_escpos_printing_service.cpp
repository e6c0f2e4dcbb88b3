// Receipt printers that speak ESC/POS, reached with no driver: a printer of the tests' own on
// loopback (and behind a pseudo terminal standing in for a USB printer device) takes the
// receipts, and the print queue follows them with the printer's own status answers.
#include "config/app_config.h"
#include "helpers/pdf_generator.h"
#include "platform/default_printing_service.h"
#include "platform/escpos_address.h"
#include "platform/escpos_commands.h"
#include "platform/escpos_printing_service.h"
#include "services/local_data_service.h"
#include "services/print_tickets.h"
#include "services/printer_service.h"
#include "services/station_health.h"
#include "support/await.h"
#include "support/disk_full.h"
#include "support/escpos_printer.h"
#include "support/sample_orders.h"
#include "support/screenshots.h"
#include "support/stdout_capture.h"
#include "support/test_data_dir.h"

#include <QDir>
#include <QElapsedTimer>
#include <QPixmap>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>

namespace {

constexpr TicketTimings shortTimings{std::chrono::milliseconds(1000),
                                     std::chrono::milliseconds(4000),
                                     std::chrono::milliseconds(300)};
constexpr double rollMarginPt = 11.34;

OrderPtr sampleOrder(const QString& id) {
    return SampleOrders::order(
        id, QStringLiteral("Processing"), QStringLiteral("2026-12-16 19:05:00"),
        {{"customer_name", "Zoë Adams"},
         {"items", "2x Chicken Tikka Masala - 9.50<br>1x Pilau Rice - 3.20<br>2x Garlic Naan - "
                   "2.80"},
         {"order_note", "Ring twice"}});
}

QByteArray receiptPdf(ReceiptPaper paper) {
    return buildReceiptPdf(*sampleOrder(QStringLiteral("1043")), PrinterSetting{}, paper);
}

// An order of `lines` item lines: a receipt that grows with it.
OrderPtr longOrder(const QString& id, int lines) {
    QStringList items;
    for (int line = 1; line <= lines; ++line)
        items.append(QStringLiteral("%1x Dish number %2 with extras - %3.50")
                         .arg(line % 3 + 1)
                         .arg(line)
                         .arg(line % 9 + 2));
    return SampleOrders::order(id, QStringLiteral("Processing"),
                               QStringLiteral("2026-12-16 19:05:00"),
                               {{"customer_name", "Zoë Adams"},
                                {"items", items.join(QStringLiteral("<br>")).toStdString()}});
}

// Short waits for the tests: connect and real-time answers within 2 s; a job is confirmed within
// 1 s plus its bytes at `slowest` bytes a second.
EscPosTimings testTimings(int slowest = 5000) {
    EscPosTimings timings;
    timings.answer = std::chrono::seconds(2);
    timings.confirmBase = std::chrono::seconds(1);
    timings.slowestBytesPerSecond = slowest;
    timings.watchEvery = std::chrono::milliseconds(200);
    timings.retryPause = std::chrono::milliseconds(300);
    return timings;
}

JobStatus statusOf(EscPosPrintingService& printing, const QString& printerId, int job) {
    return await(printing.jobStatuses(printerId, {job})).first();
}

// The PDF as pdftoppm draws it, scaled so that the column between the roll's margins is
// `widthDots` wide, cut to that column, in black and white.
QImage referencePicture(const QByteArray& pdf, double pageWidthPt, int widthDots) {
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("receipt.pdf")));
    if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size())
        return {};
    file.close();
    const double dpi = widthDots * 72.0 / (pageWidthPt - 2 * rollMarginPt);
    QProcess pdftoppm;
    pdftoppm.start(QStringLiteral("pdftoppm"),
                   {QStringLiteral("-r"), QString::number(dpi, 'f', 3), QStringLiteral("-gray"),
                    QStringLiteral("-png"), QStringLiteral("-singlefile"), file.fileName(),
                    dir.filePath(QStringLiteral("page"))});
    if (!pdftoppm.waitForFinished(30000) || pdftoppm.exitCode() != 0)
        return {};
    const QImage page(dir.filePath(QStringLiteral("page.png")));
    const int left = static_cast<int>(std::lround(rollMarginPt * dpi / 72.0));
    return EscPos::RasterEncoder(widthDots).monochrome(
        page.copy(left, 0, widthDots, page.height()));
}

// The share of the inked dots of either picture with no dot of the same ink within one dot in
// the other, at the best alignment within two dots: the two renderers draw glyph edges and round
// the page's scale each their own way.
double difference(const QImage& a, const QImage& b) {
    const QImage one = a.convertToFormat(QImage::Format_Grayscale8);
    const QImage other = b.convertToFormat(QImage::Format_Grayscale8);
    const int width = std::min(one.width(), other.width());
    const int height = std::min(one.height(), other.height());
    const auto inkAt = [](const QImage& picture, int x, int y) {
        return picture.constScanLine(y)[x] < 128;
    };
    // True when `picture` has the ink `ink` within one dot of (x, y).
    const auto near = [&](const QImage& picture, int x, int y, bool ink) {
        for (int ny = std::max(0, y - 1); ny <= std::min(height - 1, y + 1); ++ny) {
            for (int nx = std::max(0, x - 1); nx <= std::min(width - 1, x + 1); ++nx) {
                if (inkAt(picture, nx, ny) == ink)
                    return true;
            }
        }
        return false;
    };
    double best = 1.0;
    for (int dy = -2; dy <= 2; ++dy) {
        for (int dx = -2; dx <= 2; ++dx) {
            qint64 missing = 0;
            qint64 inked = 0;
            for (int y = 3; y < height - 3; ++y) {
                for (int x = 3; x < width - 3; ++x) {
                    const bool here = inkAt(one, x, y);
                    const bool there = inkAt(other, x + dx, y + dy);
                    inked += (here ? 1 : 0) + (there ? 1 : 0);
                    if (here != there &&
                        (!near(other, x + dx, y + dy, here) || !near(one, x, y, there)))
                        ++missing;
                }
            }
            best = std::min(best, double(missing) / double(std::max<qint64>(inked, 1)));
        }
    }
    return best;
}

int inked(const QImage& picture) {
    int dots = 0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x)
            dots += qGray(picture.pixel(x, y)) < 128 ? 1 : 0;
    }
    return dots;
}

// A receipt printer of the tests' own chosen in the station's settings, and the print queue.
// `likeMain`: through the printing service main builds (the router, its spool folder in the
// data folder and the shipped timings), with a folder printer as the system's printers.
struct Rig {
    explicit Rig(bool usb = false, bool likeMain = false,
                 std::optional<EscPosTimings> timings = std::nullopt) {
        printerId = usb ? printer.openDevice() : printer.listen();
        data.writeFile(QStringLiteral("station.json"),
                       QStringLiteral(R"({"printer":"%1"})").arg(printerId).toUtf8());
        if (likeMain) {
            AppConfig config;
            config.printerDir = data.file(QStringLiteral("pdf-printer"));
            printing = createPrintingService(config);
        } else {
            const QString spool = data.file(QStringLiteral("receipt-spool"));
            printing = timings ? std::make_shared<EscPosPrintingService>(spool, *timings)
                               : std::make_shared<EscPosPrintingService>(
                                     spool, std::chrono::milliseconds(500));
        }
        tickets = std::make_unique<PrintTickets>(printing, nullptr);
        tickets->setHealth(&health);
        tickets->setTimings(shortTimings);
    }

    // The state of the one ticket not on paper; OnPaper when there is none.
    JobState ticketState() const {
        const QList<Ticket> waiting = tickets->notOnPaper();
        return waiting.isEmpty() ? JobState::OnPaper : waiting.first().state;
    }

    TestDataDir data;
    EscPosTestPrinter printer;
    QString printerId;
    std::shared_ptr<PrintingService> printing;
    StationHealth health{nullptr, std::chrono::seconds(30)};
    std::unique_ptr<PrintTickets> tickets;
};

} // namespace

class TestEscPosPrintingService : public QObject {
    Q_OBJECT

private slots:
    void addresses_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("dots");
        QTest::newRow("network") << "escpos://192.168.1.50:9100?paper=80" << true
                                 << "Receipt printer 192.168.1.50:9100" << 576;
        QTest::newRow("default port") << "escpos://kitchen.local?paper=58" << true
                                      << "Receipt printer kitchen.local:9100" << 384;
        QTest::newRow("usb") << "escpos:/dev/usb/lp0?paper=58" << true
                             << "Receipt printer /dev/usb/lp0" << 384;
        QTest::newRow("other paper") << "escpos:/dev/usb/lp0?paper=112" << false << "" << 0;
        QTest::newRow("relative device") << "escpos:lp0" << false << "" << 0;
        QTest::newRow("a CUPS queue") << "kitchen" << false << "" << 0;
    }
    void addresses() {
        QFETCH(QString, id);
        QFETCH(bool, valid);
        const std::optional<EscPosAddress> address = EscPosAddress::parse(id);
        QCOMPARE(address.has_value(), valid);
        if (!address)
            return;
        QTEST(address->displayName(), "shown");
        QTEST(address->widthDots(), "dots");
        QCOMPARE(EscPosAddress::parse(address->printerId()), address);
    }

    // DLE EOT 1, 2 and 4 as printers answer them.
    void statusAnswers_data() {
        QTest::addColumn<int>("printer");
        QTest::addColumn<int>("cause");
        QTest::addColumn<int>("paper");
        QTest::addColumn<bool>("ready");
        QTest::addColumn<QString>("problem");
        QTest::newRow("ready") << 0x16 << 0x12 << 0x12 << true << "";
        QTest::newRow("paper low") << 0x16 << 0x12 << 0x1E << true << "paper low";
        QTest::newRow("paper out") << 0x1E << 0x32 << 0x72 << false << "out of paper";
        QTest::newRow("cover open") << 0x1E << 0x16 << 0x12 << false << "cover open";
        QTest::newRow("offline") << 0x1E << 0x12 << 0x12 << false << "offline";
    }
    void statusAnswers() {
        QFETCH(int, printer);
        QFETCH(int, cause);
        QFETCH(int, paper);
        const EscPos::PrinterState state = EscPos::readState(
            static_cast<quint8>(printer), static_cast<quint8>(cause), static_cast<quint8>(paper));
        QTEST(state.ready(), "ready");
        QTEST(state.problem(), "problem");
        QCOMPARE(EscPos::PrinterState{}.problem(), QStringLiteral("does not answer"));
    }

    // One job per copy, each cut once, and the printed picture is the PDF receipt's column as
    // pdftoppm draws it. The pictures are saved as samples.
    void receiptMatchesThePdf_data() {
        QTest::addColumn<int>("paperMm");
        QTest::newRow("80 mm") << 80;
        QTest::newRow("58 mm") << 58;
    }
    void receiptMatchesThePdf() {
        QFETCH(int, paperMm);
        EscPosTestPrinter printer;
        const QString id = printer.listen(paperMm);
        EscPosPrintingService printing(QString(), std::chrono::milliseconds(500));
        const ReceiptPaper paper = paperMm == 80 ? ReceiptPaper::Roll80 : ReceiptPaper::Roll58;
        const QByteArray pdf = receiptPdf(paper);
        const PrinterInfo info{id, id, false};
        const int first = await(printing.submitPdf(info, pdf, QStringLiteral("Order 1043")));
        const int second = await(printing.submitPdf(info, pdf, QStringLiteral("Order 1043")));
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                const QList<JobStatus> statuses = await(printing.jobStatuses(id, {first, second}));
                return statuses.at(0).state == JobState::OnPaper &&
                       statuses.at(1).state == JobState::OnPaper;
            }(),
            10000);
        QCOMPARE(printer.cuts(), 2);
        QCOMPARE(printer.loosePictureRows(), 0);
        const QImage printed = printer.receipts().first();
        const int dots = paperMm == 80 ? 576 : 384;
        QCOMPARE(printed.width(), dots);
        QCOMPARE(printer.receipts().at(1), printed);
        QVERIFY(!saveScreenshot(QPixmap::fromImage(printed),
                                QStringLiteral("escpos-receipt-%1mm").arg(paperMm))
                     .isEmpty());

        const double pageWidthPt = paperMm == 80 ? 226.8 : 164.4;
        const QImage reference = referencePicture(pdf, pageWidthPt, dots);
        QVERIFY2(!reference.isNull(), "pdftoppm did not draw the receipt");
        saveScreenshot(QPixmap::fromImage(reference),
                       QStringLiteral("escpos-reference-%1mm").arg(paperMm));
        QVERIFY(std::abs(reference.height() - printed.height()) <= 2);
        QVERIFY(inked(printed) > dots * 20); // the receipt has text
        const double differing = difference(printed, reference);
        QVERIFY2(differing < 0.02, qPrintable(QString::number(differing)));
    }

    // Out of paper: the receipt waits, the light says so and the log records it; paper in and
    // "Resume": it prints once.
    void paperOutThenIn() {
        Rig rig;
        rig.printer.setState(EscPosTestPrinter::State::PaperOut);
        StdoutCapture log;
        QSignalSpy onPaper(rig.tickets.get(), &PrintTickets::ticketOnPaper);
        await(rig.tickets->print(sampleOrder(QStringLiteral("2001")), false));
        const QString outOfPaper =
            QStringLiteral("Printer 'Receipt printer 127.0.0.1:%1' is out of paper")
                .arg(EscPosAddress::parse(rig.printerId)->port);
        QTRY_VERIFY2_WITH_TIMEOUT(rig.health.printerCondition().startsWith(outOfPaper),
                                  qPrintable(rig.health.printerCondition()), 10000);
        QCOMPARE(rig.health.printerLevel(), HealthLevel::Down);
        QCOMPARE(rig.tickets->notOnPaper().size(), 1);
        QCOMPARE(rig.printer.cuts(), 0);
        QVERIFY(log.bytes().contains(outOfPaper.toUtf8()));

        rig.printer.setState(EscPosTestPrinter::State::Ready);
        await(rig.tickets->resumePrinter());
        QTRY_COMPARE_WITH_TIMEOUT(onPaper.size(), 1, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(rig.health.printerLevel(), HealthLevel::Fine, 10000);
        QTest::qWait(1500);
        QCOMPARE(rig.printer.cuts(), 1);
        QVERIFY(rig.tickets->notOnPaper().isEmpty());
    }

    // A cover left open, a printer that gives no answer and one that is low on paper: the light
    // names each; the receipt prints once when the printer is ready (paper low still prints).
    void printerTrouble_data() {
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("words");
        QTest::addColumn<int>("level");
        QTest::newRow("cover open") << int(EscPosTestPrinter::State::CoverOpen)
                                    << "has its cover open" << int(HealthLevel::Down);
        QTest::newRow("no answer") << int(EscPosTestPrinter::State::NoAnswer) << "does not answer"
                                   << int(HealthLevel::Down);
        QTest::newRow("paper low") << int(EscPosTestPrinter::State::PaperLow) << "is low on paper"
                                   << int(HealthLevel::Failing);
    }
    void printerTrouble() {
        QFETCH(int, state);
        QFETCH(QString, words);
        QFETCH(int, level);
        Rig rig;
        rig.printer.setState(EscPosTestPrinter::State(state));
        rig.tickets->check();
        QTRY_VERIFY2_WITH_TIMEOUT(rig.health.printerCondition().contains(words),
                                  qPrintable(rig.health.printerCondition()), 10000);
        QCOMPARE(int(rig.health.printerLevel()), level);
        await(rig.tickets->print(sampleOrder(QStringLiteral("2002")), false));
        if (state != int(EscPosTestPrinter::State::PaperLow)) {
            QTest::qWait(1500);
            QCOMPARE(rig.printer.cuts(), 0);
            rig.printer.setState(EscPosTestPrinter::State::Ready);
        }
        QTRY_COMPARE_WITH_TIMEOUT(rig.printer.cuts(), 1, 15000);
        QTRY_VERIFY_WITH_TIMEOUT(rig.tickets->notOnPaper().isEmpty(), 10000);
        QTest::qWait(1500);
        QCOMPARE(rig.printer.cuts(), 1);
    }

    // A slow printer (15 kB/s, 64 KiB buffer) and an order longer than its buffer, through the
    // printing service main builds with its shipped timings: the answer behind the job comes
    // seconds after the job was written, and the receipt is on paper once, its ticket too.
    void slowPrinterLongOrder() {
        Rig rig(false, true);
        rig.printer.setSpeed(15000, 64 * 1024);
        QSignalSpy onPaper(rig.tickets.get(), &PrintTickets::ticketOnPaper);
        QElapsedTimer took;
        took.start();
        // Two pages, each cut: one copy is two cuts.
        await(rig.tickets->print(longOrder(QStringLiteral("2010"), 30), false));
        QTRY_COMPARE_WITH_TIMEOUT(onPaper.size(), 1, 60000);
        qInfo("on paper after %lld ms", took.elapsed());
        QCOMPARE(rig.printer.jobsReceived(), 1);
        QCOMPARE(rig.printer.inOrderAnswers(), 1);
        QCOMPARE(rig.printer.pagesReceived(), 2);
        QCOMPARE(rig.printer.cuts(), 2);
        QCOMPARE(rig.printer.loosePictureRows(), 0);
        // Longer than the printer's buffer: the answer had to wait for the printing.
        const QList<QImage> pages = rig.printer.receipts();
        QVERIFY((pages.at(0).height() + pages.at(1).height()) * 72 > 64 * 1024);
        QVERIFY(rig.tickets->notOnPaper().isEmpty());
        // The print queue's next checks send nothing more.
        const int connections = rig.printer.connections();
        rig.tickets->check();
        QTRY_VERIFY(rig.printer.connections() > connections);
        QCOMPARE(rig.printer.jobsReceived(), 1);
        QCOMPARE(rig.printer.cuts(), 2);
    }

    // Not ready before a job: nothing of it is sent, however often the printer is asked about;
    // once ready it is sent once.
    void notReadyBeforeAJob_data() {
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("why");
        QTest::newRow("paper out") << int(EscPosTestPrinter::State::PaperOut) << "out of paper";
        QTest::newRow("cover open") << int(EscPosTestPrinter::State::CoverOpen) << "cover open";
        QTest::newRow("offline") << int(EscPosTestPrinter::State::Offline) << "offline";
        QTest::newRow("no answer") << int(EscPosTestPrinter::State::NoAnswer) << "does not answer";
        QTest::newRow("switched off") << -1 << "does not answer: Connection refused";
    }
    void notReadyBeforeAJob() {
        QFETCH(int, state);
        QFETCH(QString, why);
        TestDataDir data;
        EscPosTestPrinter printer;
        const QString id = printer.listen();
        if (state < 0)
            printer.switchOff();
        else
            printer.setState(EscPosTestPrinter::State(state));
        EscPosPrintingService printing(data.file(QStringLiteral("receipt-spool")), testTimings());
        const int job = await(printing.submitPdf({id, id, false}, receiptPdf(ReceiptPaper::Roll80),
                                                 QStringLiteral("Order 2011")));
        QTRY_COMPARE_WITH_TIMEOUT(statusOf(printing, id, job).why, why, 10000);
        QCOMPARE(statusOf(printing, id, job).state, JobState::Waiting);
        // Tried again after the pause: still not ready, still nothing sent.
        if (state >= 0) {
            const int connections = printer.connections();
            QTRY_VERIFY_WITH_TIMEOUT(statusOf(printing, id, job).state == JobState::Waiting &&
                                         printer.connections() >= connections + 2,
                                     10000);
        }
        QCOMPARE(statusOf(printing, id, job).state, JobState::Waiting);
        QCOMPARE(printer.jobsReceived(), 0);
        QCOMPARE(await(printing.unfinishedJobs(id)).size(), 1);

        if (state < 0)
            printer.switchOn();
        printer.setState(EscPosTestPrinter::State::Ready);
        await(printing.resumePrinter(id));
        QTRY_COMPARE_WITH_TIMEOUT(statusOf(printing, id, job).state, JobState::OnPaper, 10000);
        QCOMPARE(printer.cuts(), 1);
        QCOMPARE(printer.jobsReceived(), 1);
    }

    // Once any of a job's bytes left and nothing confirmed it, its ticket asks staff ("may not
    // have printed") and nothing is sent again by itself: paper out part way (the printer
    // prints what it holds once paper is in), no answer behind the job, a connection broken
    // part way (what came is printed, uncut).
    void unconfirmedJobAsksStaff_data() {
        QTest::addColumn<QString>("trouble");
        QTest::addColumn<int>("slowest"); // bytes a second the confirmation deadline allows
        QTest::addColumn<QString>("why");
        QTest::addColumn<int>("cutsAtEnd");
        QTest::addColumn<int>("lines"); // the order's item lines; 0: the sample order
        QTest::newRow("paper out part way") << "paper" << 2000
                                            << "out of paper part way; check the "
                                               "receipt, Print again if it is missing"
                                            << 1 << 0;
        // Longer than the printer's buffer: nothing can ask behind it while the printer stops
        // (it reads no more), so the deadline passes; once paper is in it prints the whole of
        // it, two pages: one copy.
        QTest::newRow("paper out, longer than the buffer")
            << "paper" << 50000 << "the printer did not confirm it" << 2 << 30;
        QTest::newRow("no answer")
            << "answer" << 50000 << "the printer did not confirm it" << 1 << 0;
        QTest::newRow("connection broken")
            << "connection" << 2000 << "the connection broke" << 0 << 0;
    }
    void unconfirmedJobAsksStaff() {
        QFETCH(QString, trouble);
        QFETCH(int, slowest);
        QFETCH(QString, why);
        QFETCH(int, cutsAtEnd);
        QFETCH(int, lines);
        Rig rig(false, false, testTimings(slowest));
        if (trouble == QLatin1String("paper")) {
            rig.printer.setSpeed(15000, 64 * 1024);
            rig.printer.runOutOfPaperAfter(20000);
        } else if (trouble == QLatin1String("answer")) {
            rig.printer.setAnswersInOrder(false);
        } else {
            rig.printer.closeMidJob(20000);
        }
        QSignalSpy onPaper(rig.tickets.get(), &PrintTickets::ticketOnPaper);
        await(rig.tickets->print(lines == 0 ? sampleOrder(QStringLiteral("2012"))
                                            : longOrder(QStringLiteral("2012"), lines),
                                 false));
        QTRY_COMPARE_WITH_TIMEOUT(rig.ticketState(), JobState::Unknown, 20000);
        auto* service = dynamic_cast<EscPosPrintingService*>(rig.printing.get());
        const JobStatus job =
            statusOf(*service, rig.printerId, rig.tickets->notOnPaper().first().jobIds.first());
        QVERIFY2(job.why.startsWith(why), qPrintable(job.why));
        QVERIFY2(job.why.endsWith("check the receipt, Print again if it is missing"),
                 qPrintable(job.why));
        QCOMPARE(rig.printer.jobsReceived(), 1);
        if (trouble == QLatin1String("paper")) {
            QCOMPARE(rig.printer.cuts(), 0);
            QVERIFY(rig.printer.held() > 0);
            // Behind a full buffer the printer cannot be asked how it is.
            if (lines == 0)
                QTRY_VERIFY_WITH_TIMEOUT(rig.health.printerCondition().contains("is out of paper"),
                                         10000);
            rig.printer.setState(EscPosTestPrinter::State::Ready);
            QTRY_COMPARE_WITH_TIMEOUT(rig.printer.held(), 0, 20000);
        }
        QTRY_COMPARE_WITH_TIMEOUT(rig.printer.cuts(), cutsAtEnd, 20000);
        if (cutsAtEnd == 0)
            QVERIFY(rig.printer.loosePictureRows() > 0);
        // The print queue goes on checking: the printer answers its status requests twice more,
        // and the job is not sent again; the ticket still asks staff.
        const int answers = rig.printer.realTimeAnswers();
        QTRY_VERIFY_WITH_TIMEOUT(rig.printer.realTimeAnswers() >= answers + 6, 10000);
        QCOMPARE(rig.printer.jobsReceived(), 1);
        QCOMPARE(rig.printer.cuts(), cutsAtEnd);
        QCOMPARE(rig.ticketState(), JobState::Unknown);
        QCOMPARE(onPaper.size(), 0);
    }

    // The station stops while a job waits for its confirmation: the next run finds it, Unknown,
    // and never sends it again.
    void restartWhileAJobIsOnItsWay() {
        TestDataDir data;
        EscPosTestPrinter printer;
        const QString id = printer.listen();
        printer.setAnswersInOrder(false);
        const QString spool = data.file(QStringLiteral("receipt-spool"));
        const QString name = QStringLiteral("Order 3003 from https://a.shop.test");
        {
            EscPosPrintingService first(spool, testTimings(100));
            const int job =
                await(first.submitPdf({id, id, false}, receiptPdf(ReceiptPaper::Roll80), name));
            QTRY_COMPARE_WITH_TIMEOUT(printer.cuts(), 1, 10000);
            QCOMPARE(statusOf(first, id, job).state, JobState::Printing);
        }
        EscPosPrintingService second(spool, testTimings());
        const QList<UnfinishedJob> found = await(second.unfinishedJobs(id));
        QCOMPARE(found.size(), 1);
        QCOMPARE(found.first().name, name);
        const JobStatus status = statusOf(second, id, found.first().id);
        QCOMPARE(status.state, JobState::Unknown);
        QVERIFY2(status.why.contains("the station stopped while sending it"),
                 qPrintable(status.why));
        const int connections = printer.connections();
        QCOMPARE(await(second.printerStatus(id)).reasons, QStringList());
        await(second.resumePrinter(id));
        QVERIFY(printer.connections() > connections);
        QCOMPARE(printer.jobsReceived(), 1);
        // Cancelled by staff: forgotten, also by the next run.
        QCOMPARE(await(second.cancelJob(id, found.first().id)), JobState::Unknown);
        QVERIFY(await(second.unfinishedJobs(id)).isEmpty());
        QTRY_VERIFY(QDir(spool).entryList(QDir::Files).isEmpty());
    }

    // A USB printer path that is not a character device is refused with words that say so and
    // never written into, however often the printer is asked about.
    void usbPathMustBeADevice_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("words");
        QTest::newRow("a file") << "file"
                                << "is a file, not a printer device";
        QTest::newRow("a folder") << "folder"
                                  << "is a folder, not a printer device";
        QTest::newRow("missing") << "missing"
                                 << "cannot be found";
    }
    void usbPathMustBeADevice() {
        QFETCH(QString, kind);
        QFETCH(QString, words);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("lp0"));
        if (kind == QLatin1String("file")) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
        } else if (kind == QLatin1String("folder")) {
            QVERIFY(QDir().mkpath(path));
        }
        const QString id = QStringLiteral("escpos:%1?paper=80").arg(path);
        const std::optional<EscPosAddress> address = EscPosAddress::parse(id);
        QVERIFY(address);
        QVERIFY2(address->deviceProblem().contains(words), qPrintable(address->deviceProblem()));

        EscPosPrintingService printing(QString(), testTimings());
        const PrinterStatus status = await(printing.printerStatus(id));
        QVERIFY2(status.message.contains(words), qPrintable(status.message));
        const int job = await(printing.submitPdf({id, id, false}, receiptPdf(ReceiptPaper::Roll80),
                                                 QStringLiteral("Order 2013")));
        QTRY_VERIFY_WITH_TIMEOUT(statusOf(printing, id, job).why.contains(words), 10000);
        QCOMPARE(statusOf(printing, id, job).state, JobState::Waiting);
        await(printing.printerStatus(id));
        await(printing.resumePrinter(id));
        QTRY_VERIFY(statusOf(printing, id, job).state == JobState::Waiting);
        if (kind == QLatin1String("file"))
            QCOMPARE(QFileInfo(path).size(), 0);
        else
            QCOMPARE(QFileInfo::exists(path), kind == QLatin1String("folder"));

        // A character device (a pseudo terminal) is a printer device.
        EscPosTestPrinter printer;
        QCOMPARE(EscPosAddress::parse(printer.openDevice())->deviceProblem(), QString());
    }

#ifdef ORVAK_HAS_DISK_FULL
    // A full disk: the receipt goes to the printer from memory. When it waits (paper out) its
    // spool file is written at a later check once there is room, and goes once it printed.
    void fullSpoolFolder_data() {
        QTest::addColumn<bool>("paperOut");
        QTest::newRow("printer ready") << false;
        QTest::newRow("printer waits for paper") << true;
    }
    void fullSpoolFolder() {
        QFETCH(bool, paperOut);
        TestDataDir data;
        EscPosTestPrinter printer;
        const QString id = printer.listen();
        if (paperOut)
            printer.setState(EscPosTestPrinter::State::PaperOut);
        const QString spool = data.file(QStringLiteral("receipt-spool"));
        QVERIFY(QDir().mkpath(spool));
        EscPosPrintingService printing(spool, testTimings());
        const QByteArray pdf = receiptPdf(ReceiptPaper::Roll80);
        int job = 0;
        {
            DiskFull full;
            QVERIFY(full.active());
            job = await(printing.submitPdf({id, id, false}, pdf, QStringLiteral("Order 2014")));
            if (!paperOut) {
                QTRY_COMPARE_WITH_TIMEOUT(statusOf(printing, id, job).state, JobState::OnPaper,
                                          10000);
                QCOMPARE(printer.cuts(), 1);
            } else {
                QTRY_COMPARE_WITH_TIMEOUT(statusOf(printing, id, job).why,
                                          QStringLiteral("out of paper"), 10000);
            }
            QVERIFY(QDir(spool).entryList(QDir::Files).isEmpty());
        }
        if (!paperOut)
            return;
        StdoutCapture log;
        QTRY_COMPARE_WITH_TIMEOUT(
            [&] {
                statusOf(printing, id, job);
                return QDir(spool).entryList(QDir::Files);
            }(),
            QStringList{QStringLiteral("%1.escpos").arg(job)}, 10000);
        QVERIFY(log.bytes().contains("Receipt job 'Order 2014' is kept in"));
        printer.setState(EscPosTestPrinter::State::Ready);
        await(printing.resumePrinter(id));
        QTRY_COMPARE_WITH_TIMEOUT(statusOf(printing, id, job).state, JobState::OnPaper, 10000);
        QCOMPARE(printer.cuts(), 1);
        QCOMPARE(printer.jobsReceived(), 1);
        QVERIFY(QDir(spool).entryList(QDir::Files).isEmpty());
    }
#endif

    // A restart while a receipt waits for paper: the next run finds it in the spool folder, under
    // its name, and prints it once; nothing is left in the folder.
    void restartWhileAReceiptWaits() {
        TestDataDir data;
        EscPosTestPrinter printer;
        const QString id = printer.listen();
        const QString spool = data.file(QStringLiteral("receipt-spool"));
        const QString name = QStringLiteral("Order 3001 from https://a.shop.test");
        printer.setState(EscPosTestPrinter::State::PaperOut);
        {
            EscPosPrintingService first(spool, std::chrono::milliseconds(500));
            const int job =
                await(first.submitPdf({id, id, false}, receiptPdf(ReceiptPaper::Roll80), name));
            QTRY_COMPARE(await(first.jobStatuses(id, {job})).first().why,
                         QStringLiteral("out of paper"));
        }
        QCOMPARE(QDir(spool).entryList(QDir::Files).size(), 1);
        printer.setState(EscPosTestPrinter::State::Ready);
        EscPosPrintingService second(spool, std::chrono::milliseconds(500));
        const QList<UnfinishedJob> waiting = await(second.unfinishedJobs(id));
        QCOMPARE(waiting.size(), 1);
        QCOMPARE(waiting.first().name, name);
        QTRY_VERIFY(await(second.jobStatuses(id, {waiting.first().id})).first().state ==
                    JobState::OnPaper);
        QCOMPARE(printer.cuts(), 1);
        QVERIFY(QDir(spool).entryList(QDir::Files).isEmpty());
        const int next = await(second.submitPdf({id, id, false}, receiptPdf(ReceiptPaper::Roll80),
                                                QStringLiteral("Order 3002")));
        QVERIFY(next > waiting.first().id);
    }

    // "Test print" in the settings prints the sample receipt through the saved printer.
    void testPrintReachesIt() {
        TestDataDir data;
        EscPosTestPrinter printer;
        data.writeFile(QStringLiteral("station.json"),
                       QStringLiteral(R"({"printer":"%1"})").arg(printer.listen(58)).toUtf8());
        PrinterService service(
            std::make_shared<EscPosPrintingService>(data.file(QStringLiteral("receipt-spool"))),
            std::make_shared<LocalDataService>(data.file("printed_ids.json")));
        await(service.printOrder(sampleOrder(QStringLiteral("TEST"))));
        QTRY_COMPARE_WITH_TIMEOUT(printer.cuts(), 1, 10000);
        QCOMPARE(printer.receipts().first().width(), 384);
    }

    // A receipt printer as the backup: the main one gives no answer, so once the receipt is
    // stuck it is cancelled there and printed once on the backup, never on both.
    void backupReceiptPrinter() {
        Rig rig;
        EscPosTestPrinter backup;
        const QString backupId = backup.listen(58);
        rig.data.writeFile(QStringLiteral("station.json"),
                           QStringLiteral(R"({"printer":"%1","backupPrinter":"%2"})")
                               .arg(rig.printerId, backupId)
                               .toUtf8());
        rig.printer.setState(EscPosTestPrinter::State::NoAnswer);
        await(rig.tickets->print(sampleOrder(QStringLiteral("2005")), false));
        QTRY_COMPARE_WITH_TIMEOUT(backup.cuts(), 1, 20000);
        QCOMPARE(backup.receipts().first().width(), 384);
        rig.printer.setState(EscPosTestPrinter::State::Ready);
        QTest::qWait(2000);
        QCOMPARE(rig.printer.cuts(), 0);
        QCOMPARE(backup.cuts(), 1);
        QTRY_VERIFY(rig.tickets->notOnPaper().isEmpty());
    }

    // A USB printer device (a pseudo terminal stands in for /dev/usb/lp0): the same receipt,
    // the same status answers.
    void usbDevice() {
        Rig rig(true);
        QVERIFY(EscPosAddress::parse(rig.printerId)->link == EscPosAddress::Link::Usb);
        rig.printer.setState(EscPosTestPrinter::State::PaperOut);
        QSignalSpy onPaper(rig.tickets.get(), &PrintTickets::ticketOnPaper);
        await(rig.tickets->print(sampleOrder(QStringLiteral("2004")), false));
        QTRY_VERIFY_WITH_TIMEOUT(
            rig.health.printerCondition().contains(QStringLiteral("is out of paper")), 10000);
        QCOMPARE(rig.health.printerLevel(), HealthLevel::Down);
        rig.printer.setState(EscPosTestPrinter::State::Ready);
        QTRY_COMPARE_WITH_TIMEOUT(onPaper.size(), 1, 15000);
        QCOMPARE(rig.printer.cuts(), 1);
        QCOMPARE(rig.printer.receipts().first().width(), 576);
    }
};

QTEST_MAIN(TestEscPosPrintingService)
#include "test_escpos_printing_service.moc"

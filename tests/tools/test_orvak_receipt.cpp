/*
 * Runs the orvak-receipt tool as a child process and checks its exit code, the words it prints and
 * the PDF it leaves behind. A test sets up a TestDataDir, writes the order into m_dir, passes
 * options and paths to runTool and reads out.pdf back through output(). m_dir lives as long as the
 * test object, so order.json and out.pdf keep their names and outlast a test; a test that expects
 * no PDF has to delete the last one first. The functions ending in _data supply the rows that
 * paper() and failures() run over.
 */
#include "support/pdf_reader.h"
#include "support/test_data_dir.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

struct Run {
    // Stays -1 when the tool did not start, timed out or crashed. No test here expects that value,
    // so such a run fails at the exit code check.
    int exitCode = -1;
    QString out;
    QString err;
};

Run runTool(const QStringList& arguments) {
    QProcess process;
    process.start(qEnvironmentVariable("ORVAK_TEST_BINARY_DIR") +
                      QStringLiteral("/tools/receipt/orvak-receipt"),
                  arguments);
    // waitForFinished also returns false when the program could not be started, for example
    // because ORVAK_TEST_BINARY_DIR is unset. A tool still running after 60 seconds is killed by
    // the QProcess destructor.
    if (!process.waitForFinished(60000))
        return {};
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

// The total adds up as 2 x 6.25 + 2.00 = 14.50. The "order without delAdd" row cuts out the exact
// text ,"delAdd":"" so another spelling or spacing here would leave the order whole and make that
// row fail.
const char* const orderJson =
    R"({"order_id":"88","customer_name":"Tool Test","customer_tel":"01234",
"items":"2x Cod - 6.25<br>Chips - 2.00","delivery_collection":"Collection","order_total":"14.5",
"payment_method":"cash","discount_value":"0","order_time":"2024-12-14 19:05:00",
"order_for_time":"2024-12-14 19:45:00","delAdd":""})";

const char* const stationRoll58 = R"({"receiptPaper":"58 mm roll"})";

} // namespace

class TestOrvakReceipt : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    // The file is closed, and so flushed, when the function returns, which is before runTool
    // starts the tool that reads it. Truncate keeps the tail of a longer earlier order out of a
    // short one such as "{".
    QString writeOrder(const QByteArray& json) {
        const QString path = m_dir.filePath(QStringLiteral("order.json"));
        QFile file(path);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(json);
        return path;
    }

    QByteArray output() {
        QFile file(m_dir.filePath(QStringLiteral("out.pdf")));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private slots:
    void storedSettings() {
        TestDataDir data;
        data.writeFile(
            QStringLiteral("settings.json"),
            R"({"printerSetting":{"fontSize":24.0,"pageWidth":300.0,"copies":2.0,"showUnderLine":true}})");
        const Run run = runTool({writeOrder(orderJson), m_dir.filePath(QStringLiteral("out.pdf"))});
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.out.contains(QLatin1String("font size 24, line width 300, underline on; a "
                                                "print sends 2 copies")),
                 qPrintable(run.out));
        const PdfContent content = readPdfContent(output());
        QCOMPARE(pdfLines(output(), 1).at(3), QStringLiteral("Tool Test - 01234"));
        // With the underline on, the receipt has exactly two filled rectangles in this grey;
        // rectangles of other colours are not counted.
        int grey = 0;
        for (const PdfFilledRect& rect : content.rects)
            grey += rect.colour == QColor(158, 158, 158) ? 1 : 0;
        QCOMPARE(grey, 2);
        for (const PdfTextRun& run : content.texts) {
            if (run.text.contains(QLatin1String("Cod")))
                QCOMPARE(run.size, 24.0);
        }
    }

    void givenSettingsReplaceStoredOnes() {
        TestDataDir data; // no settings file: the defaults, then the options
        // Zero copies is a real value here: the tool has to report 0 and not fall back to a
        // default.
        const Run run = runTool({QStringLiteral("--font-size"), QStringLiteral("12"),
                                 QStringLiteral("--page-width"), QStringLiteral("200"),
                                 QStringLiteral("--copies"), QStringLiteral("0"),
                                 QStringLiteral("--underline"), QStringLiteral("off"),
                                 writeOrder(orderJson), m_dir.filePath(QStringLiteral("out.pdf"))});
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.out.contains(QLatin1String("a print sends 0 copies")), qPrintable(run.out));
        const QList<PdfWord> words = pdfWords(output());
        bool found = false;
        for (const PdfWord& word : words) {
            if (word.text == QStringLiteral("£6.25")) {
                found = true;
                // 200 is the --page-width given above, so the price has to end at 72.69 + 200 =
                // 272.69, give or take 0.5.
                QVERIFY(qAbs(word.box.right() - (72.69 + 200)) < 0.5);
                // Height over font size must lie between 0.825 and 1.025, which is 9.9 to 12.3 at
                // size 12. Text drawn at size 24 would be about 22.2 high and give 1.85.
                QVERIFY(qAbs(word.box.height() / 12 - 0.925) < 0.1);
            }
        }
        // Without this check the test would pass when the price is not on the page at all.
        QVERIFY(found);
        // Options hold for one run; they must not be written back as stored settings.
        QVERIFY(!QFile::exists(data.file(QStringLiteral("settings.json"))));
    }

    void paper_data() {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QByteArray>("station");
        QTest::addColumn<double>("width");
        QTest::addColumn<QString>("said");
        QTest::newRow("no option, no station file")
            << QStringList{} << QByteArray() << 595.28 << "A4";
        // 80 mm is 226.77 points, but paper() allows a difference of just 0.001, so the page has
        // to be the rounded 226.8 wide.
        QTest::newRow("80mm") << QStringList{"--paper", "80mm"} << QByteArray() << 226.8
                              << "80 mm roll";
        QTest::newRow("58mm") << QStringList{"--paper", "58mm"} << QByteArray() << 164.4
                              << "58 mm roll";
        QTest::newRow("station file")
            << QStringList{} << QByteArray(stationRoll58) << 164.4 << "58 mm roll";
        QTest::newRow("A4 over the station file")
            << QStringList{"--paper", "A4"} << QByteArray(stationRoll58) << 595.28 << "A4";
        // A broken station file does no harm when --paper is given. Without the option an unusable
        // one ends the run with exit code 1, as the last row of failures_data shows.
        QTest::newRow("option over an unusable station file")
            << QStringList{"--paper", "80mm"} << QByteArray("{") << 226.8 << "80 mm roll";
    }
    void paper() {
        QFETCH(QStringList, options);
        QFETCH(QByteArray, station);
        QFETCH(double, width);
        QFETCH(QString, said);
        TestDataDir data;
        // An empty column means no station.json at all, not an empty file.
        if (!station.isEmpty())
            data.writeFile(QStringLiteral("station.json"), station);
        const Run run = runTool(options + QStringList{writeOrder(orderJson),
                                                      m_dir.filePath(QStringLiteral("out.pdf"))});
        QCOMPARE(run.exitCode, 0);
        // The bracket and the words after the paper name pin the match to the tool's summary, so
        // "A4" elsewhere in the output does not count.
        QVERIFY2(run.out.contains(QStringLiteral("(%1, font size").arg(said)), qPrintable(run.out));
        const QList<QSizeF> pages = pdfPageSizes(output());
        QCOMPARE(pages.size(), 1);
        QVERIFY2(qAbs(pages.first().width() - width) < 1e-3, // A4 is 595.28003 in the file
                 qPrintable(QString::number(pages.first().width())));
        QVERIFY(pdfLines(output(), 1).contains(QStringLiteral("Tool Test - 01234")));
    }

    // ORDER and OUT are placeholders that failures() swaps for real paths. Exit code 2 goes with
    // bad arguments, 1 with an order or station file that cannot be used, and 0 with --help.
    void failures_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("order");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QByteArray>("station");

        QTest::newRow("help") << QStringList{"--help"} << QByteArray() << 0
                              << "Usage:" << QByteArray();
        QTest::newRow("no output file")
            << QStringList{"ORDER"} << QByteArray(orderJson) << 2
            << "an order file and an output file are needed" << QByteArray();
        QTest::newRow("bad number")
            << QStringList{"--page-width", "wide", "ORDER", "OUT"} << QByteArray(orderJson) << 2
            << "--page-width needs a number" << QByteArray();
        QTest::newRow("bad underline")
            << QStringList{"--underline", "yes", "ORDER", "OUT"} << QByteArray(orderJson) << 2
            << "--underline needs on or off" << QByteArray();
        QTest::newRow("bad paper")
            << QStringList{"--paper", "a5", "ORDER", "OUT"} << QByteArray(orderJson) << 2
            << "--paper needs a4, 80mm or 58mm" << QByteArray();
        QTest::newRow("not JSON") << QStringList{"ORDER", "OUT"} << QByteArray("{") << 1
                                  << "it is not valid JSON" << QByteArray();
        QTest::newRow("a list, not one order")
            << QStringList{"ORDER", "OUT"} << QByteArray("[]") << 1 << "one order" << QByteArray();
        QTest::newRow("order without delAdd")
            << QStringList{"ORDER", "OUT"} << QByteArray(orderJson).replace(",\"delAdd\":\"\"", "")
            << 1 << "delAdd" << QByteArray();
        QTest::newRow("unusable station file")
            << QStringList{"ORDER", "OUT"} << QByteArray(orderJson) << 1 << "station.json"
            << QByteArray("{\"receiptPaper\":\"A3\"}");
    }

    void failures() {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, order);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        QFETCH(QByteArray, station);
        TestDataDir data;
        if (!station.isEmpty())
            data.writeFile(QStringLiteral("station.json"), station);
        // A PDF left by an earlier test or row would make the last check fail.
        QFile::remove(m_dir.filePath(QStringLiteral("out.pdf")));
        const QString orderPath = writeOrder(order);
        for (QString& argument : arguments) {
            if (argument == QLatin1String("ORDER"))
                argument = orderPath;
            if (argument == QLatin1String("OUT"))
                argument = m_dir.filePath(QStringLiteral("out.pdf"));
        }
        const Run run = runTool(arguments);
        QCOMPARE(run.exitCode, exitCode);
        // Both streams are searched together, so the test does not fix which of them carries the
        // message.
        QVERIFY2((run.out + run.err).contains(message), qPrintable(run.out + run.err));
        QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("out.pdf"))));
    }
};

QTEST_MAIN(TestOrvakReceipt)
#include "test_orvak_receipt.moc"

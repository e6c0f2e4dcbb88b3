/*
 * Checks which warnings the health band derives from the station's state and how the widget
 * displays them. problemLines() turns a StationHealth and a flag for receipts not printing into
 * text, with a fixed clock making the times predictable. setLines() then shows given lines, plus a
 * sign while automatic accept is on, and hides the band when there is neither.
 */
#include "pages/orders/components/health_band.h"
#include "services/station_health.h"
#include "support/fixed_clock.h"

#include <QLabel>
#include <QTest>

using namespace std::chrono_literals;

class TestHealthBand : public QObject {
    Q_OBJECT

private slots:
    // Failing shops in the order they were first reported, then the printer while receipts
    // are not printing; shops that answer and a printer that prints say nothing.
    void problemLines_data() {
        QTest::addColumn<QStringList>("failing");
        QTest::addColumn<QString>("printerCondition");
        QTest::addColumn<QString>("printerProblem");
        QTest::addColumn<bool>("receiptsNotPrinting");
        QTest::addColumn<QStringList>("lines");
        // The time comes from the test's clock, which stands at 21:42:10 when the shops first
        // fail.
        const QString missing = QStringLiteral(" not answering since 9:42 PM: its orders may be "
                                               "missing");
        QTest::newRow("all well") << QStringList() << QString() << QString() << false
                                  << QStringList();
        QTest::newRow("one shop") << QStringList{"https://b.example"} << QString() << QString()
                                  << false << QStringList{"Shop https://b.example" + missing};
        QTest::newRow("two shops and a paused printer")
            << QStringList{"https://b.example", "https://c.example"}
            << "Printer 'kitchen' is paused" << QString() << true
            << QStringList{"Shop https://b.example" + missing, "Shop https://c.example" + missing,
                           "Receipts are not printing: Printer 'kitchen' is paused"};
        // The printer's condition alone adds no line; the flag must also say that receipts are not
        // printing.
        QTest::newRow("a printer light that is red but prints")
            << QStringList() << "Printer 'kitchen' is paused" << QString() << false
            << QStringList();
        // With no printer condition set, the reason is taken from the failed print request.
        QTest::newRow("print requests failing")
            << QStringList() << QString() << "No printer is set up" << true
            << QStringList{"Receipts are not printing: No printer is set up"};
    }
    void problemLines() {
        QFETCH(QStringList, failing);
        QFETCH(QString, printerCondition);
        QFETCH(QString, printerProblem);
        QFETCH(bool, receiptsNotPrinting);
        // The test keeps its own pointer to the clock, so moving it later also changes the time
        // that health sees.
        auto clock =
            std::make_shared<FixedClock>(QDateTime(QDate(2024, 12, 14), QTime(21, 42, 10)));
        StationHealth health(clock, 30s);
        // A shop that answers, which must not appear in any row's lines.
        health.sourceSucceeded(QStringLiteral("https://a.example"));
        for (const QString& shop : failing)
            health.sourceFailed(shop, QStringLiteral("No answer"));
        if (!printerCondition.isEmpty())
            health.setPrinterCondition(HealthLevel::Down, printerCondition);
        if (!printerProblem.isEmpty())
            health.printerFailed(printerProblem);
        // Later failures keep the time of the first.
        clock->set(clock->now().addSecs(600));
        // It is now 21:52:10, yet the expected lines still say 9:42 PM.
        for (const QString& shop : failing)
            health.sourceFailed(shop, QStringLiteral("No answer"));
        // QTEST reads the expected value from the row's "lines" column itself, so it is not
        // fetched above.
        QTEST(HealthBand::problemLines(health, receiptsNotPrinting), "lines");
    }

    void showsItsLinesOrNothing() {
        HealthBand band;
        band.setLines({}, false);
        QVERIFY(band.isHidden());
        band.setLines({QStringLiteral("Shop https://b.example not answering")}, true);
        // isHidden() tells whether the widget itself is hidden, and a new top-level widget starts
        // that way, so setLines() has to show it explicitly.
        QVERIFY(!band.isHidden());
        QStringList shown;
        for (const QLabel* line : band.findChildren<QLabel*>())
            shown.append(line->text());
        // The automatic accept sign comes after the problem lines.
        QCOMPARE(shown,
                 (QStringList{"Shop https://b.example not answering", "Automatic accept is on"}));
        QVERIFY(band.findChild<QLabel*>(QStringLiteral("autoAcceptSign")));
        band.setLines({}, true);
        // The sign alone keeps the band up. No event loop runs between these calls, so the earlier
        // labels must already be gone, not merely scheduled for deletion.
        QCOMPARE(band.findChildren<QLabel*>().size(), 1);
        band.setLines({}, false);
        QVERIFY(band.isHidden());
    }
};

// Labels and the band are widgets, so this test needs a full application object.
QTEST_MAIN(TestHealthBand)
#include "test_health_band.moc"

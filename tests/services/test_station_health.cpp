/*
 * Tests the health lights of a station, driven by reports of success and failure and by a clock
 * the tests move by hand. The tests report events by source URL, or for the printer and sound,
 * then read back levels and records. The clock is shared with the object under test, so setting it
 * changes what the next report or level sees without any real waiting.
 */
#include "services/station_health.h"
#include "support/fixed_clock.h"

#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;

class TestStationHealth : public QObject {
    Q_OBJECT

    std::shared_ptr<FixedClock> clock;
    const QDateTime start = QDateTime(QDate(2026, 12, 16), QTime(21, 40));

private slots:
    // Qt Test calls init before each test function and each data row, so a clock moved by one row
    // does not reach the next.
    void init() { clock = std::make_shared<FixedClock>(start); }

    // A failure is amber at once, red once it has lasted longer than two poll intervals, and
    // fine again after one success.
    void failuresTurnAmberThenRedAndHealOnSuccess_data() {
        QTest::addColumn<int>("secondsFailing");
        QTest::addColumn<HealthLevel>("level");
        QTest::newRow("just failed") << 0 << HealthLevel::Failing;
        QTest::newRow("two intervals") << 60 << HealthLevel::Failing;
        QTest::newRow("past two intervals") << 61 << HealthLevel::Down;
    }
    void failuresTurnAmberThenRedAndHealOnSuccess() {
        QFETCH(int, secondsFailing);
        QFETCH(HealthLevel, level);
        StationHealth health(clock, 30s);
        const QString url = QStringLiteral("https://a.example");

        health.sourceFailed(url, QStringLiteral("No answer"));
        // A second failure halfway, at 30 s in the 61 s row by integer division, must not restart
        // failingSince.
        clock->set(start.addSecs(secondsFailing / 2));
        health.sourceFailed(url, QStringLiteral("No answer"));
        clock->set(start.addSecs(secondsFailing));
        // No report arrives at this moment: the level follows from the clock when it is read. With
        // 30 s polls the limit is 60 s, and exactly 60 is still Failing.
        QCOMPARE(health.sourcesLevel(), level);
        QCOMPARE(health.sources().first().record.failingSince, start);

        health.sourceSucceeded(url);
        QCOMPARE(health.sourcesLevel(), HealthLevel::Fine);
        QCOMPARE(health.sources().first().record.lastSuccess, start.addSecs(secondsFailing));
        QVERIFY(health.sources().first().record.problem.isEmpty());
    }

    // Refusals do not heal by waiting: red at once.
    void refusalsAreRedAtOnce() {
        StationHealth health(clock, 30s);
        health.sourceSucceeded(QStringLiteral("https://a.example"));
        health.sourceLoginRefused(QStringLiteral("https://b.example"));
        health.ledgerWriteFailed(QStringLiteral("No space left on device"));
        health.soundFailed(QStringLiteral("No audio output"));
        QCOMPARE(health.sourcesLevel(), HealthLevel::Down);
        QCOMPARE(health.printerLevel(), HealthLevel::Down);
        QCOMPARE(health.soundLevel(), HealthLevel::Down);
        QCOMPARE(health.sources().at(1).record.problem, QStringLiteral("Login refused"));

        // The light is already red from the ledger failure. A printer failure keeps it red and
        // replaces the text, and one success then clears it.
        health.printerFailed(QStringLiteral("Printer offline"));
        QCOMPARE(health.printerLevel(), HealthLevel::Down);
        QCOMPARE(health.printer().problem, QStringLiteral("Printer offline"));
        health.printerSucceeded();
        QCOMPARE(health.printerLevel(), HealthLevel::Fine);
    }

    // The sources light shows the worst source; dropped sources no longer count.
    void sourcesLightIsTheWorstSavedSource() {
        StationHealth health(clock, 30s);
        QSignalSpy changed(&health, &StationHealth::changed);
        QCOMPARE(health.sourcesLevel(), HealthLevel::Fine);
        health.sourceSucceeded(QStringLiteral("https://a.example"));
        health.sourceFailed(QStringLiteral("https://b.example"), QStringLiteral("HTTP 500"));
        QCOMPARE(health.sourcesLevel(), HealthLevel::Failing);
        QCOMPARE(health.sources().size(), 2);

        health.keepSources({QStringLiteral("https://a.example")});
        QCOMPARE(health.sources().size(), 1);
        QCOMPARE(health.sourcesLevel(), HealthLevel::Fine);
        // One signal each for the success, the failure and the dropped source; reading levels adds
        // none.
        QCOMPARE(changed.count(), 3);
    }
};

QTEST_GUILESS_MAIN(TestStationHealth)
#include "test_station_health.moc"

#include "services/health_report.h"
#include "support/fixed_clock.h"

#include <QTest>
#include <functional>

using namespace std::chrono_literals;

namespace {

const QString shopA = QStringLiteral("https://a.example");
const QString shopB = QStringLiteral("https://b.example");
const QDate today(2026, 12, 16);

QDateTime at(int hour, int minute, int second = 0) {
    return QDateTime(today, QTime(hour, minute, second));
}

// One entry as a line of text: "title | level | line / line".
QStringList flatten(const QList<HealthReportEntry>& report) {
    QStringList result;
    for (const HealthReportEntry& entry : report)
        result.append(QStringLiteral("%1 | %2 | %3")
                          .arg(entry.title, healthLevelName(entry.level),
                               entry.lines.join(QStringLiteral(" / "))));
    return result;
}

using Scenario = std::function<void(StationHealth&, FixedClock&)>;

} // namespace

Q_DECLARE_METATYPE(Scenario)

class TestHealthReport : public QObject {
    Q_OBJECT

private slots:
    // What the panel says in each state the station can be in.
    void panelWordsPerState_data() {
        QTest::addColumn<Scenario>("scenario");
        QTest::addColumn<QStringList>("expected");

        const QString soundFine = QStringLiteral("Alert sound | Fine | The alert sound can play");
        const QString noReceipt = QStringLiteral("Printer | Fine | No receipt printed yet");

        QTest::newRow("nothing reported yet")
            << Scenario([](StationHealth&, FixedClock&) {})
            << QStringList{"Order sources | Fine | Waiting for the first check", noReceipt,
                           soundFine};

        QTest::newRow("all fine")
            << Scenario([](StationHealth& health, FixedClock& clock) {
                   health.sourceSucceeded(shopA);
                   clock.set(at(21, 41));
                   health.printerSucceeded();
                   health.soundPlayable();
                   clock.set(at(21, 42));
               })
            << QStringList{"https://a.example | Fine | Last successful check at 9:40 PM",
                           "Printer | Fine | Last receipt printed at 9:41 PM", soundFine};

        QTest::newRow("source failing")
            << Scenario([](StationHealth& health, FixedClock& clock) {
                   health.sourceSucceeded(shopA);
                   clock.set(at(21, 42));
                   health.sourceFailed(shopA, QStringLiteral("No answer"));
                   clock.set(at(21, 42, 50));
               })
            << QStringList{"https://a.example | Failing | No answer since 9:42 PM / Last"
                           " successful check at 9:40 PM",
                           noReceipt, soundFine};

        QTest::newRow("source down after two poll intervals")
            << Scenario([](StationHealth& health, FixedClock& clock) {
                   clock.set(at(21, 42));
                   health.sourceFailed(shopA, QStringLiteral("No answer"));
                   clock.set(at(21, 43, 1));
               })
            << QStringList{"https://a.example | Down | No answer since 9:42 PM / Not"
                           " reached yet since the station started",
                           noReceipt, soundFine};

        QTest::newRow("login refused, other source fine")
            << Scenario([](StationHealth& health, FixedClock& clock) {
                   health.sourceSucceeded(shopA);
                   health.sourceSucceeded(shopB);
                   clock.set(at(9, 5));
                   health.sourceLoginRefused(shopB);
               })
            << QStringList{"https://a.example | Fine | Last successful check at 9:40 PM",
                           "https://b.example | Down | Login refused since 9:05 AM / Last "
                           "successful check at 9:40 PM",
                           noReceipt, soundFine};

        QTest::newRow("failing since yesterday")
            << Scenario([](StationHealth& health, FixedClock& clock) {
                   clock.set(QDateTime(today.addDays(-1), QTime(23, 50)));
                   health.sourceFailed(shopA, QStringLiteral("HTTP 500"));
                   clock.set(QDateTime(today, QTime(0, 10)));
               })
            << QStringList{"https://a.example | Down | HTTP 500 since "
                           "Tue 15th Dec 11:50 PM / Not reached yet since the station started",
                           noReceipt, soundFine};

        QTest::newRow("printer failing")
            << Scenario([](StationHealth& health, FixedClock& clock) {
                   clock.set(at(21, 30));
                   health.printerSucceeded();
                   clock.set(at(21, 42));
                   health.printerFailed(QStringLiteral("Permission denied on the receipts folder"));
               })
            << QStringList{"Order sources | Fine | Waiting for the first check",
                           "Printer | Failing | Failing since 9:42 PM: Permission denied on the "
                           "receipts folder / Last receipt printed at 9:30 PM",
                           soundFine};

        QTest::newRow("printed ids cannot be saved")
            << Scenario([](StationHealth& health, FixedClock&) {
                   health.ledgerWriteFailed(QStringLiteral("No space left for printed.txt"));
               })
            << QStringList{"Order sources | Fine | Waiting for the first check",
                           "Printer | Down | Failing since 9:40 PM: No space left for "
                           "printed.txt / No receipt printed yet",
                           soundFine};

        QTest::newRow("automatic accept failing")
            << Scenario([](StationHealth& health, FixedClock& clock) {
                   health.autoAcceptSucceeded();
                   clock.set(at(21, 45));
                   health.autoAcceptFailed(
                       QStringLiteral("Automatic accept failed for order 12: Update failed"));
               })
            << QStringList{"Order sources | Fine | Waiting for the first check", noReceipt,
                           "Automatic accept | Failing | Failing since 9:45 PM: Automatic accept "
                           "failed for order 12: Update failed / Accept that order by hand / "
                           "Last order accepted at 9:40 PM",
                           soundFine};

        QTest::newRow("sound unavailable")
            << Scenario([](StationHealth& health, FixedClock&) {
                   health.soundFailed(QStringLiteral("No audio output device"));
               })
            << QStringList{"Order sources | Fine | Waiting for the first check", noReceipt,
                           "Alert sound | Down | The alert sound cannot play: No audio output "
                           "device / New orders flash on screen instead"};

        QTest::newRow("sound back after a failure")
            << Scenario([](StationHealth& health, FixedClock&) {
                   health.soundFailed(QStringLiteral("Resource error"));
                   health.soundPlayable();
               })
            << QStringList{"Order sources | Fine | Waiting for the first check", noReceipt,
                           soundFine};
    }
    void panelWordsPerState() {
        QFETCH(Scenario, scenario);
        QFETCH(QStringList, expected);
        auto clock = std::make_shared<FixedClock>(at(21, 40));
        StationHealth health(clock, 30s);
        scenario(health, *clock);
        QCOMPARE(flatten(healthReport(health)), expected);
    }

    void levelNames() {
        QCOMPARE(healthLevelName(HealthLevel::Fine), QStringLiteral("Fine"));
        QCOMPARE(healthLevelName(HealthLevel::Failing), QStringLiteral("Failing"));
        QCOMPARE(healthLevelName(HealthLevel::Down), QStringLiteral("Down"));
    }
};

QTEST_GUILESS_MAIN(TestHealthReport)
#include "test_health_report.moc"

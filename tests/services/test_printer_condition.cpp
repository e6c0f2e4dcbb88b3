/*
 * Checks how a printer's state and the receipts waiting for it become one warning light and one
 * sentence for staff. Each row gives printerCondition() a status, or none, together with the
 * waiting and failed receipts, and states the exact level and text expected. The time is fixed and
 * the timings are the defaults, so a row's outcome depends on its own values alone.
 */
#include "services/printer_condition.h"

#include <QtTest>

namespace {

// The clock times in the expected texts are counted back from this moment, so changing it means
// changing them too.
const QDateTime now(QDate(2026, 12, 16), QTime(21, 45, 0));

// Left at their defaults, the arguments describe a printer that accepts jobs and has nothing to
// report, so a row names only what is wrong.
PrinterStatus status(PrinterStatus::State state, QStringList reasons = {}, QString message = {},
                     bool accepting = true) {
    PrinterStatus result;
    result.state = state;
    result.reasons = std::move(reasons);
    result.message = std::move(message);
    result.acceptingJobs = accepting;
    return result;
}

// Only the oldest receipt has a time. A higher count changes the number in the text but not the
// age that decides the level.
TicketsWaiting waitingFor(int seconds, int count = 1) {
    TicketsWaiting tickets;
    tickets.waiting = count;
    tickets.oldestSince = now.addSecs(-seconds);
    return tickets;
}

} // namespace

class TestPrinterCondition : public QObject {
    Q_OBJECT

private slots:
    void lightAndWords_data() {
        using State = PrinterStatus::State;
        QTest::addColumn<std::optional<PrinterStatus>>("status");
        QTest::addColumn<TicketsWaiting>("tickets");
        QTest::addColumn<HealthLevel>("level");
        QTest::addColumn<QString>("problem");

        const QString offMessage =
            QStringLiteral("The printer may not exist or is unavailable at this time.");
        QTest::newRow("idle") << std::optional(status(State::Idle)) << TicketsWaiting{}
                              << HealthLevel::Fine << QString();
        // Five seconds of waiting are normal for a receipt that is just being printed, so it is
        // not mentioned.
        QTest::newRow("printing, just handed over")
            << std::optional(status(State::Printing)) << waitingFor(5) << HealthLevel::Fine
            << QString();
        // The printer's own message "Paused" is left out of the text, since the reason has said it
        // already.
        QTest::newRow("paused, nothing waiting")
            << std::optional(status(State::Stopped, {QStringLiteral("paused")}, "Paused"))
            << TicketsWaiting{} << HealthLevel::Down
            << QStringLiteral("Printer 'kitchen' is paused");
        QTest::newRow("not accepting")
            << std::optional(status(State::Idle, {}, {}, false)) << TicketsWaiting{}
            << HealthLevel::Down << QStringLiteral("Printer 'kitchen' does not accept receipts");
        // Ten seconds are no long wait, but a printer without paper is red at once. The oldest
        // time is 21:44:50 and is shown as 9:44 PM: seconds are cut off, not rounded.
        QTest::newRow("out of paper, with the waiting receipts")
            << std::optional(status(State::Printing, {QStringLiteral("media-empty-error")}))
            << waitingFor(10, 2) << HealthLevel::Down
            << QStringLiteral(
                   "Printer 'kitchen' is out of paper. 2 receipts waiting since 9:44 PM");
        // In IPP the ending -report is the mildest of the three severities, yet an open cover
        // stops printing and so is red.
        QTest::newRow("cover open")
            << std::optional(status(State::Printing, {QStringLiteral("door-open-report")}))
            << TicketsWaiting{} << HealthLevel::Down
            << QStringLiteral("Printer 'kitchen' has its cover open");
        QTest::newRow("paper low is worth knowing")
            << std::optional(status(State::Idle, {QStringLiteral("media-low-warning")}))
            << TicketsWaiting{} << HealthLevel::Failing
            << QStringLiteral("Printer 'kitchen' is low on paper");
        // The receipt has waited since 21:44:15. After 45 s the silence is worth a warning but not
        // yet red.
        QTest::newRow("off: waiting past the late mark")
            << std::optional(status(State::Printing, {}, offMessage)) << waitingFor(45)
            << HealthLevel::Failing
            << QStringLiteral("Printer 'kitchen' does not answer: The printer may not exist or is "
                              "unavailable at this time. 1 receipt waiting since 9:44 PM");
        QTest::newRow("off: waiting past the stuck mark")
            << std::optional(status(State::Printing, {}, offMessage)) << waitingFor(120, 2)
            << HealthLevel::Down
            << QStringLiteral("Printer 'kitchen' does not answer: The printer may not exist or is "
                              "unavailable at this time. 2 receipts waiting since 9:43 PM");
        // With 100 s, since 21:43:20, the light is already red, so the default stuck mark lies
        // above 45 s and no higher than 100 s.
        QTest::newRow("waiting long with no words from the printer")
            << std::optional(status(State::Printing)) << waitingFor(100) << HealthLevel::Down
            << QStringLiteral("Printer 'kitchen' has not printed. 1 receipt waiting since 9:43 PM");
        // A failure is shown in its own words and turns the light red even though the printer
        // itself is idle and well.
        TicketsWaiting failed;
        failed.failed = 1;
        failed.firstFailure = QStringLiteral("Receipt for order 1043 did not print: Cancelled");
        QTest::newRow("a failed receipt")
            << std::optional(status(State::Idle)) << failed << HealthLevel::Down
            << QStringLiteral("Receipt for order 1043 did not print: Cancelled");
        // An empty status means the question failed, not the printer, so the light goes only to
        // amber and the text gives the error.
        QTest::newRow("state cannot be read")
            << std::optional<PrinterStatus>() << TicketsWaiting{} << HealthLevel::Failing
            << QStringLiteral("Printer 'kitchen' cannot be checked: no scheduler");
    }

    void lightAndWords() {
        QFETCH(std::optional<PrinterStatus>, status);
        QFETCH(TicketsWaiting, tickets);
        QFETCH(HealthLevel, level);
        QFETCH(QString, problem);
        // The error text is passed in every row, but the rows with a status expect none of it: it
        // counts only when there is no status.
        const PrinterCondition condition =
            printerCondition(QStringLiteral("kitchen"), status, QStringLiteral("no scheduler"),
                             tickets, now, TicketTimings{});
        QCOMPARE(condition.level, level);
        QCOMPARE(condition.problem, problem);
    }
};

QTEST_GUILESS_MAIN(TestPrinterCondition)
#include "test_printer_condition.moc"

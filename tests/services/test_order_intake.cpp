// The station's order intake over a fake source, with no screen: orders of two sources kept
// apart by source and id, sources asked side by side, logins that never storm, staff actions
// that never hold up polls, and a failing source's orders kept but never new again.
#include "services/local_data_service.h"
#include "services/order_history.h"
#include "services/order_intake.h"
#include "services/order_poller.h"
#include "services/print_tickets.h"
#include "support/disk_full.h"
#include "support/fake_order_source.h"
#include "support/fake_printing_service.h"
#include "support/pdf_reader.h"
#include "support/sample_orders.h"
#include "support/stdout_capture.h"
#include "support/test_data_dir.h"
#include "support/test_station.h"

#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;
using json = nlohmann::ordered_json;
using Fake = FakeOrderSource;

namespace {

constexpr auto noPoll = 600s; // no timer runs out during a test: the test makes polls due

json order(const QString& id, const QString& status, const QString& time,
           const json& overrides = json::object()) {
    return SampleOrders::json(id, status, time, overrides);
}

// "id@source" of every order, in list order.
QStringList keys(const OrderList& orders) {
    QStringList result;
    for (const OrderPtr& o : orders)
        result.append(o->order_id.value_or("<none>") + "@" + o->url.value_or(QString()));
    return result;
}

// Whose receipts were printed: the customer line names the order.
QStringList customers(const FakePrintingService& printing) {
    QStringList result;
    for (const FakePrintingService::Job& job : printing.jobs)
        result.append(pdfLines(job.pdf, 1).at(3).section(QLatin1Char(' '), 0, 1));
    return result;
}

int lines(const QByteArray& output, const QByteArray& line) {
    int count = 0;
    for (const QByteArray& l : output.split('\n'))
        count += l == line ? 1 : 0;
    return count;
}

// An intake over a fake source, with the station's printer service over a recording printer.
struct Intake {
    explicit Intake(std::chrono::milliseconds interval = noPoll,
                    std::optional<bool> autoAccept = false,
                    std::chrono::milliseconds paperWait = std::chrono::minutes(2))
        : station(printing, interval, source, autoAccept, nullptr, paperWait) {}

    OrderIntake& operator*() { return station.intake(); }
    OrderIntake* operator->() { return &station.intake(); }
    bool printsEnded() {
        return QTest::qWaitFor([this] { return station.printer().callsUnderWay() == 0; });
    }

    TestDataDir data;
    std::shared_ptr<Fake> source = std::make_shared<Fake>();
    std::shared_ptr<FakePrintingService> printing = std::make_shared<FakePrintingService>();
    TestStation station;
};

} // namespace

class TestOrderIntake : public QObject {
    Q_OBJECT

private slots:
    // Two shops number their orders alike: both 9001s are listed, rung, printed once and, with
    // automatic accept, accepted at their own shop. The primary shop's entry keeps a bare id.
    void twoSourcesOneIdAreTwoOrders() {
        Intake intake(noPoll, true);
        intake.source->answer = {
            Fake::answered(Fake::shopA,
                           json::array({order("9001", "processing", "2024-12-14 19:30:00",
                                              {{"customer_name", "Ann A"}})})),
            Fake::answered(Fake::shopB,
                           json::array({order("9001", "processing", "2024-12-14 19:31:00",
                                              {{"customer_name", "Bob B"}})}))};
        intake->start();
        QTRY_COMPARE(intake->orders().value_or(OrderList()).size(), 2);
        QCOMPARE(keys(*intake->orders()),
                 (QStringList{"9001@" + Fake::shopB, "9001@" + Fake::shopA}));
        QVERIFY(intake.printsEnded());
        QTRY_COMPARE(intake.source->actions.size(), 2);
        QVERIFY(intake.printsEnded());
        QCOMPARE(customers(*intake.printing), (QStringList{"Ann A", "Bob B"}));
        QCOMPARE(intake.data.readFile("printed_ids.json"), "9001,,9001@" + Fake::shopB.toUtf8());
        QStringList accepted = intake.source->actionSources;
        accepted.sort();
        QCOMPARE(accepted, (QStringList{Fake::shopA, Fake::shopB}));

        // Later polls print nothing again.
        intake->poller()->runPendingPollNow();
        QVERIFY(intake.printsEnded());
        QCOMPARE(intake.printing->jobs.size(), 2);
    }

    // A slow shop is asked once at a time and holds up no other: the quick shop is asked at its
    // own interval and its new order prints while the slow reply is still on its way.
    void aSlowSourceDelaysNoOther() {
        Intake intake(40ms);
        intake.source->holdPollsOf = {Fake::shopA};
        intake.source->answer = {Fake::answered(Fake::shopA, json::array()),
                                 Fake::answered(Fake::shopB, json::array())};
        intake->start();
        QTRY_VERIFY(intake.source->sourcePolls.value(Fake::shopB) >= 5);
        QCOMPARE(intake.source->sourcePolls.value(Fake::shopA), 1);
        QCOMPARE(intake.source->heldPolls(), 1);

        intake.source->answer = {
            Fake::answered(Fake::shopA, json::array()),
            Fake::answered(Fake::shopB,
                           json::array({order("B1", "processing", "2024-12-14 19:30:00")}))};
        QTRY_COMPARE(intake.printing->jobs.size(), 1);
        QVERIFY(intake->isAlertOn());
        QCOMPARE(intake.source->sourcePolls.value(Fake::shopA), 1);

        // The slow reply ends: that shop is asked again, one interval later.
        intake.source->releasePoll(0);
        QTRY_COMPARE(intake.source->sourcePolls.value(Fake::shopA), 2);
        intake.source->holdPollsOf.clear();
        intake.source->releasePoll(0);
        QVERIFY(intake.printsEnded());
    }

    // A shop takes every login and refuses every token: one login per poll interval at most, the
    // light says what happens, and after 10 failed logins in a row they slow to one per 5 min.
    void loginsNeverStorm() {
        Intake intake(100ms);
        intake.source->answer = {Fake::refused(Fake::shopA)};
        StdoutCapture out;
        intake->start();
        QTRY_VERIFY(intake->loginsSent(Fake::shopA) >= 3);
        const int polls = intake.source->sourcePolls.value(Fake::shopA);
        const int logins = intake->loginsSent(Fake::shopA);
        // Each login is followed by one poll with its token, then one poll waits out the interval.
        QVERIFY2(logins <= polls / 2 + 1,
                 qPrintable(QStringLiteral("%1 logins, %2 polls").arg(logins).arg(polls)));
        const HealthRecord& health = intake.station.health().sources().first().record;
        QCOMPARE(health.problem, OrderIntake::loginAcceptedButRefusedText);
        QVERIFY(health.refused);
        QVERIFY(!intake->standingBy());
        // Said when it changes, not at every try.
        QVERIFY2(lines(out.bytes(), "Authentication Failed") <= 2, out.bytes().constData());

        const int loginsBefore = intake->loginsSent(Fake::shopA);
        intake.source->loginRefusedBy = {Fake::shopA};
        QTRY_VERIFY(intake->standingBy());
        QTRY_COMPARE_WITH_TIMEOUT(intake->loginsSent(Fake::shopA) - loginsBefore,
                                  OrderIntake::quickLoginTries, 10000);
        const int pollsThen = intake.source->sourcePolls.value(Fake::shopA);
        QTRY_VERIFY(intake.source->sourcePolls.value(Fake::shopA) >= pollsThen + 10);
        QCOMPARE(intake->loginsSent(Fake::shopA) - loginsBefore, OrderIntake::quickLoginTries);
        QVERIFY(out.bytes().contains("10 failed logins in a row to " + Fake::shopA.toUtf8()));
    }

    // Staff accept while the shop is slow to answer: polls go on being applied, the order shows
    // accepted, and no poll that started before the accept ended brings the alert back.
    void staffActionsHoldUpNoPoll() {
        Intake intake;
        const json pending = json::array({order("A", "processing", "2024-12-14 19:30:00")});
        intake.source->answer = {Fake::answered(Fake::shopA, pending)};
        intake->start();
        QTRY_VERIFY(intake->isAlertOn());
        intake.source->holdActions = true;
        bool done = false;
        intake->sendAction(intake->orders()->first(), OrderAction::Accept,
                           [&done] { done = true; });
        QVERIFY(!intake->isAlertOn());
        QCOMPARE(intake->orders()->first()->order_status, QStringLiteral("accepted"));

        // A new order comes while the accept is under way: it is shown, rung and printed.
        intake.source->answer = {Fake::answered(
            Fake::shopA, json::array({order("B", "processing", "2024-12-14 19:40:00"),
                                      order("A", "processing", "2024-12-14 19:30:00")}))};
        intake->poller()->runPendingPollNow();
        QTRY_COMPARE(keys(intake->orders().value_or(OrderList())).size(), 2);
        QCOMPARE(intake->orders()->at(1)->order_status, QStringLiteral("accepted"));
        QCOMPARE(keys(*intake->newOrders()), QStringList{"B@" + Fake::shopA});
        QVERIFY(intake->isAlertOn());
        QTRY_COMPARE(intake.printing->jobs.size(), 2);
        QVERIFY(!done);

        // The accept ends; the fetch after it shows the shop's word.
        intake.source->answer = {Fake::answered(
            Fake::shopA, json::array({order("B", "processing", "2024-12-14 19:40:00"),
                                      order("A", "accepted", "2024-12-14 19:30:00")}))};
        const int polls = intake.source->polls;
        intake.source->releaseAction();
        QTRY_VERIFY(done);
        QTRY_VERIFY(intake.source->polls > polls);
        QTRY_COMPARE(intake->orders()->at(1)->order_status, QStringLiteral("accepted"));
        QCOMPARE(keys(*intake->newOrders()), QStringList{"B@" + Fake::shopA});

        // An update the shop refuses shows the shop's state again.
        intake.source->actionFailsFor = {QStringLiteral("B")};
        intake.source->holdActions = false;
        intake->sendAction(intake->orders()->first(), OrderAction::Complete);
        QTRY_COMPARE(intake.source->actions.size(), 2);
        QTRY_COMPARE(intake->orders()->first()->order_status, QStringLiteral("processing"));
        QVERIFY(intake.printsEnded());
    }

    // A failing shop's orders stay listed, marked not current since its last answer, and never
    // ring or print again because of the failure; the other shop's new orders still ring.
    void aFailingSourceKeepsItsOrdersButNeverRingsForThem() {
        Intake intake;
        intake.source->answer = {
            Fake::answered(Fake::shopA,
                           json::array({order("A1", "processing", "2024-12-14 19:30:00")})),
            Fake::answered(Fake::shopB, json::array())};
        intake->start();
        QTRY_VERIFY(intake->isAlertOn());
        QVERIFY(!intake->notCurrentSince(Fake::shopA));
        intake->stopAudio();
        QSignalSpy changes(&*intake, &OrderIntake::ordersChanged);

        intake.source->answer = {Fake::failed(Fake::shopA, QStringLiteral("HTTP 500")),
                                 Fake::answered(Fake::shopB, json::array())};
        intake->poller()->runPendingPollNow();
        QTRY_VERIFY(intake->notCurrentSince(Fake::shopA));
        QVERIFY(!intake->notCurrentSince(Fake::shopB));
        QCOMPARE(keys(*intake->orders()), QStringList{"A1@" + Fake::shopA});
        QVERIFY(!intake->isAlertOn());
        QVERIFY(!changes.isEmpty()); // the screens show the mark

        // The other shop's new order rings; A1 is not rung again, nor printed again.
        intake.source->answer = {
            Fake::failed(Fake::shopA, QStringLiteral("HTTP 500")),
            Fake::answered(Fake::shopB,
                           json::array({order("B1", "processing", "2024-12-14 19:40:00")}))};
        intake->poller()->runPendingPollNow();
        QTRY_VERIFY(intake->isAlertOn());
        QVERIFY(intake.printsEnded());
        QCOMPARE(intake.printing->jobs.size(), 2);

        // Back: current again.
        intake.source->answer = {
            Fake::answered(Fake::shopA,
                           json::array({order("A1", "accepted", "2024-12-14 19:30:00")})),
            Fake::answered(Fake::shopB, json::array())};
        intake->poller()->runPendingPollNow();
        QTRY_VERIFY(!intake->notCurrentSince(Fake::shopA));
    }

    // Without a fixed setting, station.json is read before every poll: its alert volume goes to
    // the player and its automatic accept holds from the next poll on, as Settings saves it.
    void stationSettingsHoldFromTheNextPoll() {
        Intake intake(noPoll, std::nullopt);
        intake.data.writeFile("station.json", R"({"alertVolume":25,"autoAccept":false})");
        intake.source->answer = {Fake::answered(
            Fake::shopA, json::array({order("A", "processing", "2024-12-14 19:30:00")}))};
        QCOMPARE(intake.station.player().volume(), 100);
        intake->start();
        QTRY_VERIFY(intake->isAlertOn());
        QCOMPARE(intake.station.player().volume(), 25);
        QVERIFY(!intake->autoAcceptor()->isEnabled());
        QVERIFY(intake.source->actions.isEmpty());

        intake.data.writeFile("station.json", R"({"alertVolume":60,"autoAccept":true})");
        intake.source->answer = {Fake::answered(
            Fake::shopA, json::array({order("B", "processing", "2024-12-14 19:40:00"),
                                      order("A", "processing", "2024-12-14 19:30:00")}))};
        intake->poller()->runPendingPollNow();
        QTRY_VERIFY(intake->autoAcceptor()->isEnabled());
        QCOMPARE(intake.station.player().volume(), 60);
        QTRY_COMPARE(intake.source->actions.size(), 2);
        QVERIFY(intake.printsEnded());
    }

    // With automatic accept an order is accepted only once its receipt is on paper; a receipt
    // that fails, or is not on paper within the paper wait, hands the order to staff with the
    // looping alert, and a receipt that reaches paper after that accepts nothing.
    void automaticAcceptWaitsForPaper_data() {
        QTest::addColumn<QString>("receipt");
        QTest::addColumn<int>("paperWaitMs");
        QTest::newRow("on paper") << "on paper" << 60'000;
        QTest::newRow("failed") << "failed" << 60'000;
        QTest::newRow("late") << "late" << 300;
    }

    void automaticAcceptWaitsForPaper() {
        QFETCH(QString, receipt);
        QFETCH(int, paperWaitMs);
        Intake intake(noPoll, true, std::chrono::milliseconds(paperWaitMs));
        intake.printing->followJobs = true;
        intake.station.printer().tickets().setTimings({1s, 2s, 50ms});
        intake.source->answer = {Fake::answered(
            Fake::shopA, json::array({order("A", "processing", "2024-12-14 19:30:00")}))};
        intake->start();
        QTRY_COMPARE(intake.printing->jobs.size(), 1);
        QVERIFY(intake.printsEnded());
        if (receipt != "late") {
            QTest::qWait(150); // several follow-ups of the waiting receipt
            QVERIFY(intake.source->actions.isEmpty());
            QVERIFY(!intake->isAlertOn());
        }

        if (receipt == "on paper") {
            intake.printing->jobStates[1].state = JobState::OnPaper;
            QTRY_COMPARE(intake.source->actions.size(), 1);
            QCOMPARE(intake.source->actionSources, QStringList{Fake::shopA});
            return;
        }
        QString cause = QStringLiteral("The receipt is not on paper after 0 s");
        if (receipt == "failed") {
            cause = QStringLiteral("Cancelled at the printer");
            intake.printing->jobStates[1] = JobStatus{1, JobState::Failed, cause};
        }
        QTRY_VERIFY(intake->isAlertOn());
        QCOMPARE(intake.station.health().autoAccept().problem,
                 QStringLiteral("Automatic accept failed for order A: receipt not printed (%1)")
                     .arg(cause));
        intake.printing->jobStates[1].state = JobState::OnPaper;
        intake.station.printer().tickets().check();
        QTRY_VERIFY(intake.station.printer().tickets().notOnPaper().isEmpty() ||
                    receipt == "failed");
        QTest::qWait(100);
        QVERIFY(intake.source->actions.isEmpty());
    }

    // After a restart the ledger holds an order that is still new, and its receipt has no
    // ticket: accepted automatically only when the history saw that receipt on paper; a receipt
    // cancelled at the printer leaves the order to staff, with the looping alert and the order
    // named in the log. Nothing is printed again either way.
    void automaticAcceptAfterARestartNeedsProofOfPaper_data() {
        QTest::addColumn<bool>("onPaper");
        QTest::newRow("receipt cancelled") << false;
        QTest::newRow("receipt on paper") << true;
    }

    void automaticAcceptAfterARestartNeedsProofOfPaper() {
        QFETCH(bool, onPaper);
        TestDataDir data;
        const json orders = json::array({order("A7", "processing", "2024-12-14 19:30:00")});
        OrderHistory history(data.file("history.sqlite"));
        history.recordReceived(orders, Fake::shopA);
        auto printing = std::make_shared<FakePrintingService>();
        printing->followJobs = true;
        {
            // The first run prints it, without automatic accept.
            auto source = std::make_shared<Fake>();
            source->answer = {Fake::answered(Fake::shopA, orders)};
            TestStation first(printing, noPoll, source, false, &history);
            first.printer().tickets().setTimings({1s, 2s, 50ms});
            first.intake().start();
            QTRY_COMPARE(first.printer().tickets().notOnPaper().size(), 1);
            printing->jobStates[1] =
                onPaper
                    ? JobStatus{1, JobState::OnPaper, QString()}
                    : JobStatus{1, JobState::Failed, QStringLiteral("Cancelled at the printer")};
            QTRY_COMPARE(first.printer().tickets().notOnPaper().size(), onPaper ? 0 : 1);
        }
        const QFuture<void> written = history.flush();
        QTRY_VERIFY(written.isFinished());
        QCOMPARE(history.printedAt(Fake::shopA, "A7").result().isValid(), onPaper);
        QCOMPARE(data.readFile("printed_ids.json"), QByteArray("A7,"));

        StdoutCapture output;
        auto source = std::make_shared<Fake>();
        source->queued = {{Fake::answered(Fake::shopA, orders)}};
        // Once accepted, the shop lists it accepted.
        source->answer = {Fake::answered(
            Fake::shopA, json::array({order("A7", "accepted", "2024-12-14 19:30:00")}))};
        TestStation second(printing, noPoll, source, true, &history);
        second.intake().start();
        if (onPaper) {
            QTRY_COMPARE(source->actions.size(), 1);
            QCOMPARE(source->actionSources, QStringList{Fake::shopA});
            QVERIFY(!second.intake().isAlertOn());
            QVERIFY(second.health().autoAccept().problem.isEmpty());
        } else {
            QTRY_VERIFY(second.intake().isAlertOn());
            QVERIFY(second.player().isPlaying());
            const QString problem = second.health().autoAccept().problem;
            QVERIFY2(problem.startsWith("Automatic accept failed for order A7: its receipt from " +
                                        Fake::shopA + " was never seen on paper"),
                     qPrintable(problem));
            QVERIFY(output.bytes().contains(problem.toUtf8()));
            // Handed to staff for good: no accept follows.
            QVERIFY(source->actions.isEmpty());
        }
        QVERIFY(QTest::qWaitFor([&second] { return second.printer().callsUnderWay() == 0; }));
        QCOMPARE(printing->jobs.size(), 1);
    }

#ifdef ORVAK_HAS_DISK_FULL
    // An order printed while the data folder was full reaches the ledger at the next poll once
    // there is space, with no new order to carry it, and is not printed again.
    void theLedgerCatchesUpAtTheNextPoll() {
        Intake intake;
        intake.source->answer = {Fake::answered(
            Fake::shopA, json::array({order("A", "processing", "2024-12-14 19:30:00")}))};
        {
            DiskFull full;
            QVERIFY(full.active());
            intake->start();
            QTRY_COMPARE(intake.printing->jobs.size(), 1);
            QVERIFY(intake.printsEnded());
        }
        QVERIFY(intake.data.readFile("printed_ids.json").isEmpty());
        intake->poller()->runPendingPollNow();
        QTRY_COMPARE(intake.data.readFile("printed_ids.json"), QByteArray("A,"));
        QVERIFY(intake.printsEnded());
        QCOMPARE(intake.printing->jobs.size(), 1);
    }
#endif
};

QTEST_MAIN(TestOrderIntake)
#include "test_order_intake.moc"

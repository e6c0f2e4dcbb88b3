// The owner's alerts: the rules on the station's clock, and the alerts themselves sent through a
// real SMTP server of the tests' own (STARTTLS under the tests' CA, a login) and a loopback HTTPS
// webhook receiver; the outbox keeps what cannot be sent and sends it, oldest first, later.
#include "services/owner_alert_rules.h"
#include "services/owner_alert_store.h"
#include "services/owner_alerts.h"
#include "support/fake_order_source.h"
#include "support/fake_printing_service.h"
#include "support/fixed_clock.h"
#include "support/sample_orders.h"
#include "support/smtp_test_server.h"
#include "support/test_data_dir.h"
#include "support/test_https_server.h"
#include "support/test_station.h"

#include <QCoroTask>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>
#include <sys/stat.h>

using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;
using Fake = FakeOrderSource;

namespace {

// Far longer than the 30-second waits below, so no timed poll is expected in the middle of a test;
// the order test polls through start() and pollNow() instead.
constexpr auto noPoll = 600s;
// Local time, as no time zone is given, so texts such as "2026-12-18T19:00:00" match on a machine
// in any zone.
const QDateTime start(QDate(2026, 12, 18), QTime(19, 0));
// The query is part of the key that replies and received requests are looked up by. Its token is
// what the tests search for in texts that must not show it.
const QByteArray webhookPath = "/hooks/orvak?token=s3cr3t-t0ken";

// Settings that reach the test's SMTP server (as the owner would set them) and its webhook.
OwnerAlertSettings reachable(const SmtpTestServer& smtp, const TestHttpsServer& webhook) {
    OwnerAlertSettings settings;
    // The order matters: the tests take the webhook as recipients[1], and the test alert's
    // expected text names the mail address first.
    settings.recipients = {QStringLiteral("owner@example.test"),
                           webhook.baseUrl() + QString::fromLatin1(webhookPath)};
    settings.smtpHost = QStringLiteral("localhost");
    // The port is read from the running server, so the settings must be built after it and keep
    // that port even while it is down.
    settings.smtpPort = smtp.port();
    settings.security = OwnerAlertSettings::Security::StartTls;
    settings.smtpUser = QStringLiteral("station@example.test");
    settings.smtpPassword = QStringLiteral("pa55-w0rd");
    return settings;
}

// The facts carry no starting time for an order, so OwnerAlertRules has to remember by itself when
// it first saw one.
AlertFacts waitingOrder(const QString& id) {
    AlertFacts facts;
    // The first value joins shop and order number, so the same number at two shops gives two
    // different values.
    facts.waiting.append({Fake::shopA + QLatin1Char('\n') + id, Fake::shopA, id,
                          QStringLiteral("12.50"), QStringLiteral("7:45 PM")});
    return facts;
}

// Gives the permission bits alone: a regular file's 0100600 becomes 0600. A file that cannot be
// read by stat gives -1, which equals no mode, so a missing file fails the comparison.
int modeOf(const QString& path) {
    struct stat info = {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 0777) : -1;
}

Json webhookBody(const TestHttpsServer::Request& request) {
    // The last argument turns parse exceptions off: malformed JSON gives a discarded value here
    // instead of throwing.
    return Json::parse(request.body.toStdString(), nullptr, false);
}

} // namespace

// Lets an AlertRule travel in a QVariant, which addColumn() and QFETCH need. The macro must stand
// at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(AlertRule)

class TestOwnerAlerts : public QObject {
    Q_OBJECT

private slots:
    // Registered before any test runs, so that a Request can be passed through queued signal
    // connections.
    void initTestCase() { qRegisterMetaType<TestHttpsServer::Request>(); }

    // An order waiting for staff: nothing before its minutes, one alert once they have passed,
    // none more while it waits, and one when it no longer waits.
    void orderWaitingRule_data() {
        QTest::addColumn<AlertRule>("rule");
        QTest::addColumn<int>("secondsToAlert"); // -1: never
        QTest::newRow("3 minutes, the default") << AlertRule{true, 3} << 180;
        QTest::newRow("5 minutes") << AlertRule{true, 5} << 300;
        QTest::newRow("switched off") << AlertRule{false, 3} << -1;
    }
    void orderWaitingRule() {
        QFETCH(AlertRule, rule);
        QFETCH(int, secondsToAlert);
        OwnerAlertSettings settings;
        settings.orderWaiting = rule;
        // One object serves all the checks below, because it carries what it has seen and already
        // raised from one check to the next.
        OwnerAlertRules rules;
        const AlertFacts facts = waitingOrder(QStringLiteral("1043"));
        // This first check starts the wait, which is why the alert's since is compared with start
        // further down.
        QVERIFY(rules.check(facts, settings, start).isEmpty());
        // One second short of the limit, 179 or 299 seconds, must still be silent. The
        // switched-off row is left out, as -1 would give a time before start.
        if (secondsToAlert > 0)
            QVERIFY(rules.check(facts, settings, start.addSecs(secondsToAlert - 1)).isEmpty());
        // 600 seconds is past both limits, so both rows share one expected text: it tells the time
        // really waited, 10 minutes, and not the rule's 3 or 5.
        const QList<OwnerAlert> raised = rules.check(facts, settings, start.addSecs(600));
        if (secondsToAlert < 0) {
            QVERIFY(raised.isEmpty());
            // With no alert raised for the order, its end must not be announced either.
            QVERIFY(rules.check(AlertFacts(), settings, start.addSecs(700)).isEmpty());
            return;
        }
        QCOMPARE(raised.size(), 1);
        QCOMPARE(raised[0].event, OwnerAlert::orderWaiting);
        QCOMPARE(raised[0].shop, Fake::shopA);
        QCOMPARE(raised[0].orderId, QStringLiteral("1043"));
        QCOMPARE(raised[0].since, start);
        QCOMPARE(raised[0].text, QStringLiteral("Order 1043 at https://a.shop.test has waited 10 "
                                                "minutes for staff: total £12.50, due 7:45 PM"));
        QVERIFY(rules.check(facts, settings, start.addSecs(900)).isEmpty());
        // Empty facts mean that the order is gone. 960 seconds after the first check gives the 16
        // minutes in the text.
        const QList<OwnerAlert> ended = rules.check(AlertFacts(), settings, start.addSecs(960));
        QCOMPARE(ended.size(), 1);
        QCOMPARE(ended[0].event, OwnerAlert::orderTaken);
        QCOMPARE(ended[0].text, QStringLiteral("Order 1043 at https://a.shop.test no longer "
                                               "waits for staff, after 16 minutes"));
        // The end is told once too; the next empty check finds nothing left to close.
        QVERIFY(rules.check(AlertFacts(), settings, start.addSecs(1000)).isEmpty());
    }

    // Receipts not printing and a shop not answering: one alert after their minutes, one when
    // they end, named.
    void printerAndShopRules() {
        // The settings are left at their defaults, so this test also pins the default limits for
        // receipts and shops.
        OwnerAlertSettings settings;
        OwnerAlertRules rules;
        AlertFacts stopped;
        stopped.receiptsStopped = true;
        stopped.printer = QStringLiteral("kitchen");
        stopped.printerWords = QStringLiteral("Printer 'kitchen' is paused");
        stopped.receiptsWaiting = 2;
        // Unlike the printer's facts, a shop's carry the time since when it has not answered, here
        // the same moment as the first check.
        stopped.shops.append({Fake::shopB, start, QStringLiteral("HTTP 500")});
        QVERIFY(rules.check(stopped, settings, start).isEmpty());
        // Both troubles began at start, but only the printer's limit has passed after 5 minutes;
        // the shop's alert comes with the check at 10.
        QList<OwnerAlert> raised = rules.check(stopped, settings, start.addSecs(5 * 60));
        QCOMPARE(raised.size(), 1);
        QCOMPARE(raised[0].text, QStringLiteral("Receipts have not printed for 5 minutes: Printer "
                                                "'kitchen' is paused. 2 receipts waiting"));
        raised = rules.check(stopped, settings, start.addSecs(10 * 60));
        QCOMPARE(raised.size(), 1);
        QCOMPARE(raised[0].text, QStringLiteral("Shop https://b.shop.test has not answered for 10 "
                                                "minutes: HTTP 500"));
        QVERIFY(rules.check(stopped, settings, start.addSecs(11 * 60)).isEmpty());
        // Both troubles end in the same check and give two alerts, the printer's before the
        // shop's, each counting its 12 minutes from start and not from its alert.
        raised = rules.check(AlertFacts(), settings, start.addSecs(12 * 60));
        QCOMPARE(raised.size(), 2);
        QCOMPARE(raised[0].text,
                 QStringLiteral("Printer 'kitchen' is printing again after 12 minutes"));
        QCOMPARE(raised[1].text,
                 QStringLiteral("Shop https://b.shop.test answers again after 12 minutes"));
    }

    // The settings file: written owner-only, read back the same; the secrets never reach the log.
    void settingsAreKeptOwnerOnly() {
        TestDataDir data;
        SmtpTestServer smtp;
        TestHttpsServer webhook;
        const OwnerAlertSettings settings = reachable(smtp, webhook);
        // save() answers with an error text, and an empty one means that the file was written.
        QCOMPARE(OwnerAlertStore::save(data.path(), settings), QString());
        QCOMPARE(modeOf(OwnerAlertStore::settingsPath(data.path())), 0600);
        QString error;
        QCOMPARE(OwnerAlertStore::load(data.path(), &error), settings);
        QCOMPARE(error, QString());
        // The whole webhook URL counts as a secret next to the password, since its query holds the
        // token; the mail address does not.
        QCOMPARE(settings.secrets(),
                 (QStringList{QStringLiteral("pa55-w0rd"), settings.recipients[1]}));
        // For people to read, a webhook is reduced to its host, which drops the path and token.
        QCOMPARE(OwnerAlertSettings::shownName(settings.recipients[1]),
                 QStringLiteral("the webhook at localhost"));
    }

    // An order waits 3 minutes on the station's clock: each recipient gets exactly one alert,
    // whatever the checks after it; when it no longer waits, each gets one more.
    void orderWaitingThreeMinutesAlertsEachRecipientOnce() {
        TestDataDir data;
        SmtpTestServer smtp;
        smtp.requireLogin("station@example.test", "pa55-w0rd");
        TestHttpsServer webhook;
        webhook.setDefault(webhookPath, TestHttpsServer::Reply::json("{}"));
        // Saved before the alerts are made, because their options name only the data directory and
        // not the settings.
        QCOMPARE(OwnerAlertStore::save(data.path(), reachable(smtp, webhook)), QString());

        // The station and the alerts share this clock, so one set() moves the time for both.
        const auto clock = std::make_shared<FixedClock>(start);
        const auto source = std::make_shared<Fake>();
        source->answer = {Fake::answered(
            Fake::shopA,
            Json::array({SampleOrders::json("1043", "processing", "2026-12-18 19:00:00",
                                            {{"order_total", "12.50"}})}))};
        TestStation station(std::make_shared<FakePrintingService>(), noPoll, source, false, nullptr,
                            2min, clock);
        OwnerAlerts::Options options;
        options.intake = &station.intake();
        options.health = &station.health();
        options.printer = &station.printer();
        options.clock = clock;
        options.dataDir = data.path();
        options.caFile = TestHttpsServer::caFile();
        // Declared after the station and so destroyed before it, as the options hold the addresses
        // of the station's parts.
        OwnerAlerts alerts(std::move(options));
        station.intake().start();
        // The order must have arrived before the first check; otherwise that check would see
        // nothing waiting and the 3 minutes would start late.
        QTRY_COMPARE(station.intake().waitingOrders().size(), 1);

        alerts.check();
        clock->set(start.addSecs(179));
        alerts.check();
        clock->set(start.addSecs(180));
        alerts.check();
        // Delivery is asynchronous and takes real time over TLS, whatever the fixed clock says,
        // hence the generous limit.
        QTRY_COMPARE_WITH_TIMEOUT(smtp.mails().size(), 1, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(webhook.requests(webhookPath).size(), 1, 30000);
        for (int minute = 4; minute < 8; ++minute) {
            clock->set(start.addSecs(minute * 60));
            alerts.check();
        }
        // A surplus alert could still be on its way, so the counts are taken only once nothing is
        // being delivered.
        QTRY_VERIFY(!alerts.isDelivering());
        QCOMPARE(smtp.mails().size(), 1);
        QCOMPARE(webhook.requests(webhookPath).size(), 1);

        const SmtpTestServer::Mail mail = smtp.mails().constFirst();
        QVERIFY(mail.encrypted);
        QCOMPARE(mail.user, QByteArray("station@example.test"));
        QCOMPARE(mail.to, QList<QByteArray>{"owner@example.test"});
        // The pound sign makes the subject an encoded word.
        const QByteArray subject = QStringLiteral("Orvak: Order 1043 at https://a.shop.test has "
                                                  "waited 3 minutes for staff: total £12.50, due "
                                                  "7:45 PM")
                                       .toUtf8();
        // The whole subject is expected as one Base64 word on a single line.
        QVERIFY2(mail.text.contains("Subject: =?UTF-8?B?" + subject.toBase64() + "?=\r\n"),
                 mail.text.constData());
        QVERIFY(mail.text.contains("Shop: https://a.shop.test\r\nOrder: 1043\r\n"));
        const Json body = webhookBody(webhook.requests(webhookPath).constFirst());
        // value() gives "" for a missing key, so a field left out shows up as a failed comparison.
        QCOMPARE(body.value("event", ""), "order-waiting");
        QCOMPARE(body.value("shop", ""), "https://a.shop.test");
        QCOMPARE(body.value("orderId", ""), "1043");
        // Compared as a moment in time and not as text, so the way the offset is written does not
        // matter.
        QCOMPARE(
            QDateTime::fromString(QString::fromStdString(body.value("since", "")), Qt::ISODate),
            start);
        QVERIFY(QString::fromStdString(body.value("text", "")).contains("total £12.50"));
        // No phone number, no address.
        QVERIFY(!mail.text.contains("customer_tel"));
        QVERIFY(!webhook.requests(webhookPath).constFirst().body.contains("delAdd"));

        // Accepted at the shop: the next poll finds it waiting no more.
        source->answer = {Fake::answered(
            Fake::shopA,
            Json::array({SampleOrders::json("1043", "accepted", "2026-12-18 19:00:00")}))};
        // The clock moves before the poll and the check, which gives the 9 minutes in the closing
        // text.
        clock->set(start.addSecs(9 * 60));
        station.intake().pollNow();
        QTRY_COMPARE(station.intake().waitingOrders().size(), 0);
        alerts.check();
        QTRY_COMPARE_WITH_TIMEOUT(smtp.mails().size(), 2, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(webhook.requests(webhookPath).size(), 2, 30000);
        QVERIFY(smtp.mails()[1].text.contains("no longer waits for staff, after 9 minutes"));
        QCOMPARE(webhookBody(webhook.requests(webhookPath)[1]).value("event", ""), "order-taken");
        // A server can have the message before the sender has finished with it, so the outbox is
        // looked at only after delivery ends.
        QTRY_VERIFY(!alerts.isDelivering());
        QVERIFY(alerts.outbox().entries().isEmpty());
    }

    // The mail server is away: the alerts are kept in the outbox (owner-only) and sent, oldest
    // first and marked with their time, once it is back.
    void unreachableServerKeepsAlertsUntilItIsBack() {
        TestDataDir data;
        SmtpTestServer smtp;
        TestHttpsServer webhook;
        OwnerAlertSettings settings = reachable(smtp, webhook);
        // With a single recipient each alert makes one outbox entry, so the counts below equal the
        // number of alerts.
        settings.recipients = {QStringLiteral("owner@example.test")};
        QCOMPARE(OwnerAlertStore::save(data.path(), settings), QString());
        const auto clock = std::make_shared<FixedClock>(start);
        // No intake, health or printer is given: the alerts here come from raise() and not from
        // the station's state.
        OwnerAlerts::Options options;
        options.clock = clock;
        options.dataDir = data.path();
        options.caFile = TestHttpsServer::caFile();
        OwnerAlerts alerts(std::move(options));
        // Attached before the first raise(), so that no signal is missed.
        QSignalSpy delivered(&alerts, &OwnerAlerts::delivered);

        smtp.goDown();
        alerts.raise(OwnerAlert::make(OwnerAlert::restarted,
                                      QStringLiteral("Orvak restarted after a crash (SIGKILL)"),
                                      start));
        QTRY_COMPARE_WITH_TIMEOUT(delivered.size(), 1, 30000);
        // Nothing was sent and one alert is kept. The second number grows to 2 with the next
        // alert, in step with the outbox's entries.
        QCOMPARE(delivered[0], (QVariantList{0, 1}));
        // Checks meanwhile do not try the server again and again.
        for (int i = 0; i < 5; ++i)
            alerts.check();
        // A new alert does bring another attempt. The signal count must then be exactly 2, so an
        // attempt made by any of the five checks would show up as a surplus signal.
        alerts.raise(OwnerAlert::make(OwnerAlert::stopped, QStringLiteral("A second alert"),
                                      start.addSecs(60)));
        QTRY_COMPARE_WITH_TIMEOUT(delivered.size(), 2, 30000);
        QCOMPARE(delivered[1], (QVariantList{0, 2}));
        QCOMPARE(alerts.outbox().entries().size(), 2);
        QCOMPARE(modeOf(alerts.outbox().path()), 0600);
        QCOMPARE(smtp.mails().size(), 0);

        // The server has to come back on the port that the saved settings name.
        QVERIFY(smtp.listenAgain());
        // Asked for directly, since the clock has stood still and the checks above left the server
        // alone.
        alerts.deliver();
        QTRY_COMPARE_WITH_TIMEOUT(smtp.mails().size(), 2, 30000);
        QVERIFY(smtp.mails()[0].text.contains("Orvak restarted after a crash (SIGKILL)"));
        // The alert's own time is shown, as the mail may arrive long after the event.
        QVERIFY(smtp.mails()[0].text.contains("Raised at: 2026-12-18T19:00:00"));
        QVERIFY(smtp.mails()[1].text.contains("A second alert"));
        QTRY_VERIFY(!alerts.isDelivering());
        QVERIFY(alerts.outbox().entries().isEmpty());
    }

    // "Send a test alert": success names every recipient; a failure gives the server's words.
    void testAlertSaysWhatHappened_data() {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("expected");
        QTest::newRow("sent") << "pa55-w0rd"
                              << "Test alert sent to owner@example.test, the webhook at localhost";
        // Recipients are handled separately: the refused mail gets its own line with the server's
        // reply, and the webhook is still reached.
        QTest::newRow("login refused")
            << "wrong"
            << "Test alert to owner@example.test not sent: 535 5.7.8 Authentication "
               "credentials invalid\nTest alert sent to the webhook at localhost";
    }
    void testAlertSaysWhatHappened() {
        QFETCH(QString, password);
        QFETCH(QString, expected);
        TestDataDir data;
        SmtpTestServer smtp;
        smtp.requireLogin("station@example.test", "pa55-w0rd");
        TestHttpsServer webhook;
        webhook.setDefault(webhookPath, TestHttpsServer::Reply::json("{}"));
        OwnerAlerts::Options options;
        options.dataDir = data.path();
        options.caFile = TestHttpsServer::caFile();
        OwnerAlerts alerts(std::move(options));
        // The settings go straight to sendTest() and are never saved here, so a test alert works
        // with values not yet stored.
        OwnerAlertSettings settings = reachable(smtp, webhook);
        settings.smtpPassword = password;
        // Runs the event loop until the coroutine has finished, then gives its result.
        const QString said = QCoro::waitFor(alerts.sendTest(settings));
        QCOMPARE(said, expected);
        // Every string contains the empty one, so an empty password is exempt from this check.
        QVERIFY(!said.contains(password) || password.isEmpty());
        QVERIFY(!said.contains("s3cr3t"));
        QCOMPARE(webhook.requests(webhookPath).size(), 1);
        QCOMPARE(webhookBody(webhook.requests(webhookPath)[0]).value("event", ""), "test");
    }

    // A webhook whose certificate the station does not trust is refused, and the test alert
    // says so without its URL's token.
    void untrustedWebhookIsRefused() {
        TestDataDir data;
        // This server's certificate comes from a CA other than the one in the caFile given to the
        // alerts below.
        TestHttpsServer webhook(TestHttpsServer::Certificate::UntrustedCa);
        webhook.setDefault(webhookPath, TestHttpsServer::Reply::json("{}"));
        OwnerAlerts::Options options;
        options.dataDir = data.path();
        options.caFile = TestHttpsServer::caFile();
        OwnerAlerts alerts(std::move(options));
        OwnerAlertSettings settings;
        // The webhook is the only recipient, so the mail server's settings can stay at their
        // defaults.
        settings.recipients = {webhook.baseUrl() + QString::fromLatin1(webhookPath)};
        const QString said = QCoro::waitFor(alerts.sendTest(settings));
        // Only the beginning is fixed; the rest is the reason for the failure, printed if the
        // check fails.
        QVERIFY2(said.startsWith("Test alert to the webhook at localhost not sent: "),
                 qPrintable(said));
        QVERIFY(!said.contains("s3cr3t"));
        // Counted over all paths: the connection must fail in the TLS handshake, before a request
        // carrying the token is sent.
        QCOMPARE(webhook.requests().size(), 0);
    }
};

// Runs the tests with a QCoreApplication, which gives them an event loop without needing a
// display.
QTEST_GUILESS_MAIN(TestOwnerAlerts)
#include "test_owner_alerts.moc"

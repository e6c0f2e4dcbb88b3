// Automatic accept against the demo shop back-end (a separate process, real HTTPS): with
// "autoAccept" on in station.json, a new order is printed once and accepted in the shop's order
// book with one alert; a refused update or a failed print leaves it new with the looping alert.
#include "config/app_config.h"
#include "pages/orders/components/online_orders.h"
#include "pages/orders/orders_page.h"
#include "pages/settings/components/station_settings.h"
#include "platform/default_printing_service.h"
#include "platform/xdg_login_item_registrar.h"
#include "services/auth_service.h"
#include "services/printer_service.h"
#include "services/station_health.h"
#include "support/await.h"
#include "support/demo_shop_process.h"
#include "support/fake_alert_player.h"
#include "support/fake_printing_service.h"
#include "support/scoped_ca_file.h"
#include "support/scoped_env.h"
#include "support/screenshots.h"
#include "support/stdout_capture.h"
#include "support/test_data_dir.h"
#include "support/test_station.h"
#include "support/visible_dialogs.h"
#include "ui/navigator.h"
#include "ui/start_at_login.h"

#include <QCheckBox>
#include <QDir>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <nlohmann/json.hpp>

using namespace std::chrono_literals;

namespace {

// Short enough that the 10 second timeouts below span about ten polls.
constexpr auto pollInterval = 1000ms;

const QByteArray autoAcceptOn =
    R"({"alertVolume":100,"receiptPaper":"A4","startAtLogin":false,"autoAccept":true})";

// How the shop answers updates and how printing goes.
enum class Fault { None, UpdateRefused, PrintingFails };

// The order ids the shop placed since its start, in order.
QStringList newOrderIds(const DemoShopProcess& shop) {
    QStringList ids;
    // The id runs up to the next white space: "new order 42 placed" would give "42". The whole
    // output is scanned at each call, so the list grows as the shop prints more.
    auto matches = QRegularExpression(R"(new order (\S+))")
                       .globalMatch(QString::fromUtf8(shop.standardOutput()));
    while (matches.hasNext())
        ids.append(matches.next().captured(1));
    return ids;
}

int count(const QByteArray& output, const QByteArray& text) {
    // The cast gives QCOMPARE the same type on both sides, as it does not compare a qsizetype with
    // an int.
    return static_cast<int>(output.count(text));
}

// Gives null while the page has no card for the order, so code that waits for a card must test the
// result first.
OrderCard* cardOf(OrdersPage& page, const QString& id) {
    for (OrderCard* card : page.ordersList()->cards()) {
        if (card->order()->order_id == id)
            return card;
    }
    return nullptr;
}

} // namespace

// Lets the test data table carry Fault values. The macro specialises a Qt template, so it has to
// stand outside the unnamed namespace and after the enum.
Q_DECLARE_METATYPE(Fault)

class TestOrdersAutoAcceptEndToEnd : public QObject {
    Q_OBJECT

private slots:
    // Each case is a run of its own (a station of its own).
    void cleanup() { VisibleDialogs::closeAll(); }

    void newOrderIsAcceptedByTheStationOrLeftToStaff_data() {
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<QString>("statusAfter");
        QTest::addColumn<int>("receipts");
        QTest::addColumn<QString>("problem"); // of the health record; empty: fine
        QTest::newRow("accepted") << Fault::None << "accepted" << 1 << "";
        // The receipt is printed before the shop is asked to accept: a refused update still leaves
        // one receipt, while a failed print leaves none and the order stays "processing". The text
        // stops after the colon because only the start of the problem is compared.
        QTest::newRow("update refused") << Fault::UpdateRefused << "processing" << 1
                                        << "Automatic accept failed for order %1: ";
        QTest::newRow("printing fails")
            << Fault::PrintingFails << "processing" << 0
            << "Automatic accept failed for order %1: receipt not printed";
    }
    void newOrderIsAcceptedByTheStationOrLeftToStaff() {
        QFETCH(Fault, fault);
        QFETCH(QString, statusAfter);
        QFETCH(int, receipts);
        QFETCH(QString, problem);
        QTemporaryDir folders;
        QVERIFY(folders.isValid());
        // Only a path inside the temporary folder. If nothing is ever printed there, listing it
        // simply finds no files, which counts as 0 receipts.
        const QString printerDir = folders.filePath("printer");

        // An empty book, and the first new order within a few seconds.
        QStringList arguments{"--new-order-every", "3600", "--initial-orders", "0"};
        if (fault == Fault::UpdateRefused)
            arguments.append("--refuse-updates");
        DemoShopProcess shop(arguments);
        // The shop has to be running before the sign-in below can reach it.
        QVERIFY2(shop.start(), qPrintable(shop.failure()));

        TestDataDir data;
        // The settings file and the variables are set up before the station is built, since it
        // takes its setting from them. Being declared earlier, they also outlive it, as locals are
        // destroyed in reverse order.
        data.writeFile("station.json", autoAcceptOn);
        ScopedCaFile trust(shop.caFile());
        ScopedEnv username("ORVAK_CLIENT_USERNAME", DemoShopProcess::username());
        ScopedEnv clientSecret("ORVAK_CLIENT_SECRET", DemoShopProcess::secret());
        ScopedEnv printer("ORVAK_PRINTER_DIR", printerDir);

        const RemoteSourceList sources{std::make_shared<RemoteSource>(1, shop.baseUrl(), "", 0)};
        // The same sources are stored first and then used to sign in. Stopping here on a failed
        // login shows the reason, instead of a later timeout while waiting for an order.
        await(UrlService().write(sources));
        const Result<QString> login = await(AuthService(UrlService()).refreshToken(sources));
        QVERIFY2(login.success, qPrintable(login.message.value_or("")));

        QStackedWidget window;
        window.resize(1600, 900);
        Navigator navigator(&window);
        // No printer at all: every print fails. Otherwise as main does. The setting comes from
        // station.json.
        TestStation station(fault == Fault::PrintingFails
                                ? std::make_shared<FakePrintingService>(QList<PrinterInfo>{})
                                : createPrintingService(AppConfig::load()),
                            pollInterval);
        // These references point into the station and are valid only as long as it lives.
        StationHealth& health = station.health();
        FakeAlertPlayer* alert = &station.player();
        OrderIntake& intake = station.intake();
        auto* page = new OrdersPage(&intake, &station.printer());
        navigator.push(page);
        // Capturing starts before the window is shown, so that output from then on is there for
        // polls() to count.
        StdoutCapture out;
        window.show();

        // First the shop must say it placed an order, which gives the id; then the station must
        // have fetched that same order. The two waits tell a silent shop from a station that does
        // not poll.
        QTRY_VERIFY_WITH_TIMEOUT(!newOrderIds(shop).isEmpty(), 15000);
        const QString id = newOrderIds(shop).first();
        QTRY_VERIFY_WITH_TIMEOUT(intake.newOrders() && intake.newOrders()->first()->order_id == id,
                                 10000);
        QVERIFY(intake.autoAcceptor()->isEnabled());
        const auto printed = [&] {
            // Each receipt is one PDF file in the printer folder, so the number of files is the
            // number of prints.
            return static_cast<int>(QDir(printerDir).entryList({"*.pdf"}, QDir::Files).size());
        };
        const auto polls = [&] { return count(out.bytes(), "Success\n"); };

        if (fault == Fault::None) {
            // The shop's book is checked before the card, as the card follows from what the shop
            // has accepted.
            QTRY_COMPARE_WITH_TIMEOUT(shop.orderStatus(id), QStringLiteral("accepted"), 10000);
            QTRY_VERIFY_WITH_TIMEOUT(cardOf(*page, id) && cardOf(*page, id)->button().label ==
                                                              QStringLiteral("Progress"),
                                     10000);
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(intake.isAlertOn(), 10000);
            // The alert alone does not show that the attempt is over; the recorded problem does,
            // so the checks below see its final result.
            QTRY_VERIFY_WITH_TIMEOUT(!health.autoAccept().problem.isEmpty(), 10000);
        }
        // A few more polls change nothing: printed once, accepted (or tried) once.
        const int pollsNow = polls();
        // Counted from the present number: with 4 polls so far it waits for the 7th, about three
        // seconds. A station that printed or tried again at each poll would show it by then.
        QTRY_VERIFY_WITH_TIMEOUT(polls() >= pollsNow + 3, 10000);
        QCOMPARE(printed(), receipts);
        QCOMPARE(shop.orderStatus(id), statusAfter);
        const QByteArray shopSaid = shop.standardOutput();
        QCOMPARE(count(shopSaid, QStringLiteral("order %1 accepted,").arg(id).toUtf8()),
                 fault == Fault::None ? 1 : 0);
        // Exactly one refusal shows that later polls do not send the update again.
        QCOMPARE(count(shopSaid, QStringLiteral("update of order %1 refused").arg(id).toUtf8()),
                 fault == Fault::UpdateRefused ? 1 : 0);

        // The alert: once when accepted by the station, looping when staff must accept.
        QCOMPARE(alert->played.size(), 1);
        // Plays the part of the sound ending. A looping alert starts the next play here, taking
        // the count from 1 to 2, while a single one stays at 1.
        alert->finish();
        if (fault == Fault::None) {
            QVERIFY(!intake.isAlertOn());
            QCOMPARE(alert->played.size(), 1);
            QVERIFY(health.autoAccept().lastSuccess.has_value());
            QCOMPARE(health.autoAcceptLevel(), HealthLevel::Fine);
        } else {
            QVERIFY(intake.isAlertOn());
            QCOMPARE(alert->played.size(), 2);
            // The id takes the place of %1, so for an order 42 the text must begin with "Automatic
            // accept failed for order 42: ".
            QVERIFY2(health.autoAccept().problem.startsWith(problem.arg(id)),
                     qPrintable(health.autoAccept().problem));
            QVERIFY(health.autoAcceptLevel() != HealthLevel::Fine);
            QCOMPARE(cardOf(*page, id)->button().label, QStringLiteral("Accept"));
        }
        // The page holds pointers to the intake and printer of the station, which is destroyed
        // before the window. Deleting the page here ends it while both still exist.
        delete page;
    }

    // The setting as staff see it: the Station Settings form showing the saved box checked.
    void settingIsShownCheckedInTheStationSettings() {
        TestDataDir data;
        data.writeFile("station.json", autoAcceptOn);
        QTemporaryDir config;
        // Points the login item registrar at a temporary folder, so the test does not touch the
        // autostart entries of the user running it. It has to be set before the form is built.
        ScopedEnv configHome("XDG_CONFIG_HOME", config.path());
        StationSettings form(StationSettingsOptions{
            std::make_unique<FakeAlertPlayer>(),
            std::make_shared<StartAtLogin>(std::make_unique<XdgLoginItemRegistrar>(),
                                           QStringLiteral("Orvak"),
                                           QStringLiteral("/opt/orvak/orvak"))});
        form.resize(1920, 1080);
        form.show();
        // The saved settings are not on the form until it is ready; reading the box earlier could
        // show its state before loading.
        QTRY_VERIFY(form.state()->phase() == StationSettingsState::Phase::Ready);
        auto* box = form.findChild<QCheckBox*>(QStringLiteral("autoAcceptCheckBox"));
        QVERIFY(box);
        QTRY_VERIFY(box->isVisible());
        QVERIFY(box->isChecked());
        QCOMPARE(box->text(), QStringLiteral("Accept new orders automatically"));
        // A layout that needed more room would have made the form grow, so an unchanged size shows
        // that everything fits in 1920x1080.
        QCOMPARE(form.size(), QSize(1920, 1080));
        QVERIFY(
            !saveScreenshot(form.grab(), QStringLiteral("station_settings_auto_accept_1920x1080"))
                 .isEmpty());
    }
};

QTEST_MAIN(TestOrdersAutoAcceptEndToEnd)
#include "test_orders_auto_accept_end_to_end.moc"

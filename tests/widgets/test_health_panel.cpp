// The health panel: the words it shows, kept current, and screenshots of the station with the
// lights and the panel in four states, saved into $ORVAK_TEST_BINARY_DIR/screenshots/.
#include "config/data_paths.h"
#include "layout/health_lights.h"
#include "layout/main_layout.h"
#include "layout/side_bar.h"
#include "pages/orders/components/order_card.h"
#include "pages/orders/orders_page.h"
#include "services/print_tickets.h"
#include "services/printer_service.h"
#include "services/url_service.h"
#include "support/await.h"
#include "support/fake_printing_service.h"
#include "support/fixed_clock.h"
#include "support/sample_orders.h"
#include "support/scoped_ca_file.h"
#include "support/screenshots.h"
#include "support/test_data_dir.h"
#include "support/test_https_server.h"
#include "support/test_station.h"
#include "ui/navigator.h"
#include "widgets/health_dot.h"
#include "widgets/health_panel.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTest>
#include <functional>

using namespace std::chrono_literals;
using json = nlohmann::ordered_json;

namespace {

const QByteArray ordersPath = "/app/v1/orders.php/post";
// This shop exists only in the reports the tests feed to StationHealth; urls.json has no source
// for it, so nothing polls it.
const QString secondShop = QStringLiteral("https://orders.northside-grill.example");

// Builds a time on today's date. Orders and fixed clocks both use it, so they agree on the day
// whenever the tests run.
QDateTime tonight(int hour, int minute, int second = 0) {
    return QDateTime(QDate::currentDate(), QTime(hour, minute, second));
}

// The words of the panel's entries as shown: title, then its lines.
QStringList shownWords(const HealthPanel& panel) {
    // findChildren goes through the children in the order they were added, which makes the list
    // comparable with reportWords item by item. Other labels, such as the titles of waiting
    // receipts, are left out by their object names.
    QStringList words;
    for (const QLabel* label : panel.findChildren<QLabel*>()) {
        if (label->objectName() == QLatin1String("healthEntryTitle") ||
            label->objectName() == QLatin1String("healthEntryLine"))
            words.append(label->text());
    }
    return words;
}

// The panel's words and buttons that staff cannot read or reach whole: cut at the right edge of
// the scrolling part (also when its scroll bar shows) or with fewer lines than their text wraps
// to.
QStringList cutShort(const HealthPanel& panel) {
    // The viewport is the part of the scroll area that can be seen, without the scroll bar, so its
    // width shrinks when the bar appears. Widgets below its lower edge are not reported, because
    // staff can scroll to them.
    const auto* scroll = panel.findChild<QScrollArea*>(QStringLiteral("healthPanelScroll"));
    const QWidget* viewport = scroll->viewport();
    QStringList cut;
    for (QWidget* widget : scroll->widget()->findChildren<QWidget*>()) {
        auto* label = qobject_cast<QLabel*>(widget);
        // isVisibleTo leaves out widgets hidden within the panel but still counts the others when
        // the panel itself is not on screen.
        if (!widget->isVisibleTo(&panel) || (!label && !qobject_cast<QPushButton*>(widget)))
            continue;
        // The right edge in viewport coordinates: a label that starts at 300 and is 120 wide ends
        // at 420, which is cut in a viewport 400 wide.
        const int right = widget->mapTo(viewport, QPoint(widget->width(), 0)).x();
        const QString name =
            label ? label->text() : QStringLiteral("button ") + widget->objectName();
        if (right > viewport->width())
            cut.append(QStringLiteral("%1: right edge %2 past %3")
                           .arg(name)
                           .arg(right)
                           .arg(viewport->width()));
        else if (label && label->height() < label->heightForWidth(label->width()))
            cut.append(QStringLiteral("%1: %2 high, needs %3")
                           .arg(name)
                           .arg(label->height())
                           .arg(label->heightForWidth(label->width())));
    }
    return cut;
}

// Flattens the report into the same shape as shownWords, each title followed by its lines, so the
// two can be compared directly.
QStringList reportWords(const QList<HealthReportEntry>& report) {
    QStringList words;
    for (const HealthReportEntry& entry : report)
        words << entry.title << entry.lines;
    return words;
}

// Three orders for the fake shop. Prices in items are for one piece and the totals add up: 3 x
// 6.20 + 3 x 2.40 = 25.80 for order 10479. The order of the list matters, as printerTrouble prints
// the first two and names 10481 in its expected words.
json eveningOrders() {
    const auto at = [](int hour, int minute) {
        return tonight(hour, minute).toString("yyyy-MM-dd HH:mm:ss");
    };
    json orders = json::array();
    const auto add = [&](const QString& id, const QString& status, int h, int m, json extra) {
        json order = SampleOrders::json(id, status, at(h, m), extra);
        // Wanted 40 minutes after it was placed, with the minutes carried into the hour: 21:31
        // gives 21 + 71 / 60 = 22 and 71 % 60 = 11, so 22:11. The day is not carried, so orders
        // added here have to be placed before 23:20.
        order["order_for_time"] = at(h + (m + 40) / 60, (m + 40) % 60).toStdString();
        orders.push_back(order);
    };
    add("10481", "accepted", 21, 31,
        {{"customer_name", "Tom Whitaker"},
         {"delivery_collection", "Collection"},
         {"items", "1x Large Margherita - 11.00<br>1x Garlic Bread - 3.50"},
         {"order_total", "14.50"}});
    add("10479", "accepted", 21, 18,
        {{"customer_name", "Grace O'Neill"},
         {"items", "3x Cheeseburger - 6.20<br>3x Fries - 2.40"},
         {"order_total", "25.80"},
         {"delAdd", "7 Station Road<br>Ilkley LS29 8HA"}});
    add("10476", "completed", 20, 55,
        {{"customer_name", "Daniel Kowalski"},
         {"items", "2x Fish and Chips - 8.90"},
         {"order_total", "17.80"}});
    return orders;
}

using Scenario = std::function<void(StationHealth&, FixedClock&, const QString& shopUrl)>;

} // namespace

// Lets a test data column hold a Scenario, since QtTest passes column values through Qt's
// meta-type system. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(Scenario)

class TestHealthPanel : public QObject {
    Q_OBJECT

    TestDataDir m_data;
    TestHttpsServer m_server;
    ScopedCaFile m_trust{TestHttpsServer::caFile()};
    // Shared by the screenshot rows. printerTrouble makes a printer of its own, because it changes
    // the status and counts jobs from the start.
    std::shared_ptr<FakePrintingService> m_printer = std::make_shared<FakePrintingService>();

private slots:
    void initTestCase() {
        // The token is valid for an hour from now, long enough for the whole run.
        const RemoteSourceList sources{std::make_shared<RemoteSource>(
            1, m_server.baseUrl(), "token-1", QDateTime::currentSecsSinceEpoch() + 3600)};
        // This has to be stored before a TestStation is built, so that the station finds m_server
        // as its source.
        m_data.writeFile("urls.json", UrlService::encode(sources).toUtf8());
        m_server.setDefault(ordersPath, TestHttpsServer::Reply::json(
                                            QByteArray::fromStdString(eveningOrders().dump())));
    }

    // The panel shows the report's words and follows the health as it changes and as time
    // passes.
    void showsTheReportAndKeepsItCurrent() {
        auto clock = std::make_shared<FixedClock>(tonight(21, 40));
        // 30 seconds is the poll interval, from which the time until a failing source counts as
        // down is worked out.
        StationHealth health(clock, 30s);
        QWidget window;
        window.resize(900, 700);
        // Declared after its parent on purpose: locals are destroyed in reverse order, so the
        // panel leaves the window's list of children before the window would delete it a second
        // time.
        HealthPanel panel(&health, &window);
        QCOMPARE(shownWords(panel), reportWords(healthReport(health)));
        QCOMPARE(shownWords(panel).first(), QStringLiteral("Order sources"));

        health.sourceSucceeded(secondShop);
        // A failure right after a success is Failing, not yet Down, and the words give the time of
        // the fixed clock.
        health.sourceFailed(secondShop, QStringLiteral("No answer"));
        // Compared without waiting, so the panel has to take over a change of health at once.
        QCOMPARE(shownWords(panel), reportWords(healthReport(health)));
        QCOMPARE(panel.report().first().level, HealthLevel::Failing);
        QVERIFY(shownWords(panel).contains(QStringLiteral("No answer since 9:40 PM")));
        // The shop heads its entry; no line names it again.
        QCOMPARE(shownWords(panel).filter(secondShop).size(), 1);

        // Two poll intervals later, without any new report: red at the next refresh.
        clock->set(tonight(21, 41, 1));
        // Moving the clock is no news from the health object, so it takes the refresh timer to
        // notice it. 21:41:01 is 61 seconds after the failure, just past 2 x 30; the short
        // interval spares the test a long wait.
        panel.setRefreshInterval(20ms);
        QTRY_COMPARE(panel.report().first().level, HealthLevel::Down);

        QPushButton* close = panel.findChild<QPushButton*>("healthPanelClose");
        QVERIFY(close);
        panel.show();
        QTest::mouseClick(close, Qt::LeftButton);
        QVERIFY(!panel.isVisible());
    }

    // Lines added while the panel is open: it stays inside its window, with "Close" in sight,
    // and what does not fit scrolls inside it.
    void staysInsideTheWindowAsLinesAreAdded() {
        auto clock = std::make_shared<FixedClock>(tonight(21, 40));
        StationHealth health(clock, 30s);
        QWidget window;
        window.resize(1024, 768);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QWidget anchor(&window);
        // The anchor sits near the bottom of the window, at 700 to 740 of 768, so a panel that
        // simply grew downwards from it would leave the window.
        anchor.setGeometry(10, 700, 40, 40);
        HealthPanel panel(&health, &window);
        panel.showBeside(&anchor);
        // Both rectangles are taken in global coordinates, so the check holds whether the panel is
        // a child of the window or a window of its own.
        const auto inside = [&] {
            const QRect shown(panel.mapToGlobal(QPoint(0, 0)), panel.size());
            const QRect room(window.mapToGlobal(QPoint(0, 0)), window.size());
            return room.contains(shown);
        };
        QVERIFY(inside());
        const auto* scroll = panel.findChild<QScrollArea*>(QStringLiteral("healthPanelScroll"));
        QVERIFY(scroll);
        // The starting point: with no shops reported everything fits, so a scroll bar seen later
        // comes from the added lines.
        QVERIFY(!scroll->verticalScrollBar()->isVisible());

        for (int shop = 1; shop <= 12; ++shop) {
            const QString url = QStringLiteral("https://shop%1.example").arg(shop);
            health.sourceSucceeded(url);
            health.sourceFailed(url, QStringLiteral("No answer"));
        }
        QCOMPARE(shownWords(panel).filter(QStringLiteral("https://shop")).size(), 12);
        // Checked without waiting, so the panel must not stick out even for a moment after lines
        // were added. The scroll bar and the wrapping settle through later events and are waited
        // for.
        QVERIFY(inside());
        QTRY_VERIFY(scroll->verticalScrollBar()->isVisible());
        QTRY_VERIFY2(cutShort(panel).isEmpty(), qPrintable(cutShort(panel).join("; ")));
        const auto* close = panel.findChild<QPushButton*>(QStringLiteral("healthPanelClose"));
        QVERIFY(close->isVisible());
        // The button is mapped into the panel's own coordinates: it has to lie wholly inside, even
        // though the lines above it no longer fit.
        QVERIFY(QRect(QPoint(0, 0), panel.size())
                    .contains(QRect(close->mapTo(&panel, QPoint(0, 0)), close->size())));
        QTRY_VERIFY(scroll->verticalScrollBar()->maximum() > 0);
    }

    // Printer trouble at 1920x1080: the light, the banner and the panel with the receipts not on
    // paper and what staff can do about them; the buttons act on the print queue.
    void printerTrouble_data() {
        QTest::addColumn<QString>("trouble");
        QTest::addColumn<QString>("words");
        // Receipts are printed at 21:41 and checked at 21:43; the words must keep the earlier
        // time, when the waiting began.
        QTest::newRow("paused") << "paused"
                                << "Printer 'receipts' is paused. 2 receipts waiting since 9:41 PM";
        QTest::newRow("not answering")
            << "not answering"
            << "Printer 'receipts' does not answer: The printer may not exist or is unavailable "
               "at this time. 2 receipts waiting since 9:41 PM";
        // One receipt is waiting here and not two, because the failed one is named on its own.
        QTest::newRow("a receipt failed")
            << "failed"
            << "Receipt for order 10481 did not print: Cancelled at the printer. 1 receipt "
               "waiting since 9:41 PM";
    }

    void printerTrouble() {
        QFETCH(QString, trouble);
        QFETCH(QString, words);
        auto clock = std::make_shared<FixedClock>(tonight(21, 41));
        StationHealth health(clock, 30s);
        auto printing = std::make_shared<FakePrintingService>();
        // Makes the fake keep track of its jobs, so that the test can steer what becomes of one
        // through jobStates.
        printing->followJobs = true;
        if (trouble == "paused") {
            printing->status.state = PrinterStatus::State::Stopped;
            printing->status.reasons = {QStringLiteral("paused")};
        } else {
            // The "failed" row comes through here too and gets the same printer message. Its
            // expected words show that a failed receipt is reported ahead of that message.
            printing->status.state = PrinterStatus::State::Printing;
            printing->status.message =
                QStringLiteral("The printer may not exist or is unavailable at this time.");
        }
        QStackedWidget window;
        Navigator navigator(&window);
        window.resize(1920, 1080);
        TestStation station(printing);
        PrintTickets& tickets = station.printer().tickets();
        // Tickets, lights and panel have to share one health object and one clock; otherwise the
        // trouble would not reach the panel or would carry the real time.
        tickets.setHealth(&health);
        tickets.setClock(clock);
        StationServices services = station.services();
        // Set before the layout is built, because the layout is given the services in its
        // constructor.
        services.health = &health;
        auto* layout = new MainLayout(24.0, services);
        navigator.push(layout);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY(station.intake().orders());

        const OrderList orders = *station.intake().orders();
        QVERIFY(orders.size() >= 2);
        // Each row prints the orders' first receipts anew.
        QFile::remove(DataPaths::printedIdsFile());
        // Awaited one after the other to fix the job numbers: the first order becomes job 1, the
        // second job 2.
        await(station.printer().autoPrint(orders.at(0)));
        await(station.printer().autoPrint(orders.at(1)));
        // Job 1 is the receipt of order 10481, the number the expected words give.
        if (trouble == "failed")
            printing->jobStates[1] =
                JobStatus{1, JobState::Failed, QStringLiteral("Cancelled at the printer")};
        clock->set(tonight(21, 43));
        tickets.check();
        QTRY_COMPARE(health.printerLevel(), HealthLevel::Down);
        QTRY_COMPARE(health.printerCondition(), words);
        HealthLights* lights = layout->sideBar()->healthLights();
        QTRY_COMPARE(lights->level(HealthLights::Printer), HealthLevel::Down);
        // The banner says so over the orders page, and the cards of the orders without a
        // receipt.
        QTRY_VERIFY(station.intake().receiptsNotPrinting());
        auto* page = layout->findChild<OrdersPage*>();
        // Answers "no card" for an order without a card, so that a missing card cannot pass for
        // one that has no notice.
        const auto cardSays = [page](const std::optional<QString>& id) {
            for (OrderCard* card : page->findChildren<OrderCard*>()) {
                if (card->order()->order_id == id)
                    return card->noReceiptText();
            }
            return QStringLiteral("no card");
        };
        QTRY_COMPARE(cardSays(orders.at(0)->order_id), QStringLiteral("No receipt yet"));
        QCOMPARE(cardSays(orders.at(1)->order_id), QStringLiteral("No receipt yet"));
        // The test printed nothing for the third order, so its card must not complain about a
        // receipt.
        QCOMPARE(cardSays(orders.at(2)->order_id), QString());

        QTest::mouseClick(lights, Qt::LeftButton);
        HealthPanel* panel = lights->panel();
        QVERIFY(panel);
        QTRY_VERIFY(panel->isVisible());
        QTRY_COMPARE(panel->findChildren<QWidget*>(QStringLiteral("healthTicket")).size(), 2);
        QCOMPARE(panel->findChildren<QPushButton*>(QStringLiteral("printAgain")).size(), 2);
        QCOMPARE(panel->findChildren<QPushButton*>(QStringLiteral("cancelTicket")).size(), 2);
        QPushButton* resume = panel->findChild<QPushButton*>(QStringLiteral("resumePrinter"));
        // Resuming makes sense for a paused printer; in the other two rows the button must not be
        // there.
        QCOMPARE(resume != nullptr, trouble == "paused");
        // pos() is read as a global position, as it is for a top-level widget, and mapped into the
        // window to see that the panel lies within it.
        const QRect inWindow(window.mapFromGlobal(panel->pos()), panel->size());
        QVERIFY(window.rect().contains(inWindow));
        QTRY_VERIFY2(cutShort(*panel).isEmpty(), qPrintable(cutShort(*panel).join("; ")));
        QTest::qWait(100);
        // The trouble gives the file its name, with spaces replaced: "not answering" is saved as
        // printer-not-answering.
        QVERIFY(!saveScreenshot(grabWithDialog(&window, panel),
                                QStringLiteral("printer-") + QString(trouble).replace(' ', '-'))
                     .isEmpty());

        // Staff act: the paused printer is resumed, the first receipt cancelled, the second
        // printed again.
        if (resume) {
            QTest::mouseClick(resume, Qt::LeftButton);
            QTRY_VERIFY(!health.printerCondition().contains(QStringLiteral("paused")));
        }
        auto rows = panel->findChildren<QWidget*>(QStringLiteral("healthTicket"));
        // The first row belongs to the first order. Its receipt is cancelled, so what follows
        // deals with the second order alone.
        QTest::mouseClick(rows.at(0)->findChild<QPushButton*>(QStringLiteral("cancelTicket")),
                          Qt::LeftButton);
        QTRY_COMPARE(panel->findChildren<QWidget*>(QStringLiteral("healthTicket")).size(), 1);
        // Looked up again because the list of rows has changed. The steps below also find the
        // buttons anew through the panel instead of keeping pointers into a row that may have been
        // replaced.
        rows = panel->findChildren<QWidget*>(QStringLiteral("healthTicket"));
        // A double tap while the printer takes its time sends one receipt, and the buttons
        // stay off until it is handed over.
        printing->delayMs = 1000;
        QPushButton* again = rows.at(0)->findChild<QPushButton*>(QStringLiteral("printAgain"));
        QTest::mouseClick(again, Qt::LeftButton);
        QTest::mouseClick(again, Qt::LeftButton);
        QTRY_VERIFY(!panel->findChild<QPushButton*>(QStringLiteral("printAgain"))->isEnabled());
        QVERIFY(!panel->findChild<QPushButton*>(QStringLiteral("cancelTicket"))->isEnabled());
        QTRY_VERIFY(panel->findChild<QPushButton*>(QStringLiteral("printAgain"))->isEnabled());
        // Two automatic receipts and one reprint make three; the second tap added none.
        QCOMPARE(printing->jobs.size(), 3);
        QTest::mouseClick(panel->findChild<QPushButton*>(QStringLiteral("printAgain")),
                          Qt::LeftButton);
        QTRY_COMPARE(printing->jobs.size(), 4); // a later tap is staff's own choice
        QTRY_VERIFY(panel->findChild<QPushButton*>(QStringLiteral("printAgain"))->isEnabled());
        printing->delayMs = 0;
        // Job 4 is the latest copy of the second order's receipt. Once it is on paper the ticket
        // is settled, though jobs 2 and 3 were never marked as printed.
        printing->jobStates[4].state = JobState::OnPaper;
        tickets.check();
        QTRY_VERIFY(tickets.notOnPaper().isEmpty());
        QTRY_VERIFY(panel->findChildren<QWidget*>(QStringLiteral("healthTicket")).isEmpty());
        // The first order was cancelled, not printed, and its card has to drop the notice as well.
        QTRY_COMPARE(cardSays(orders.at(0)->order_id), QString());
        QCOMPARE(cardSays(orders.at(1)->order_id), QString());
        panel->close();
    }

    // A day report waiting on the printer is listed by its own name, not as an order.
    void aDayReportIsListedByItsName() {
        // Uses a data directory of its own, apart from the one the other tests share.
        TestDataDir data;
        auto clock = std::make_shared<FixedClock>(tonight(23, 5));
        StationHealth health(clock, 30s);
        auto printing = std::make_shared<FakePrintingService>();
        printing->followJobs = true;
        PrintTickets tickets(printing, nullptr);
        tickets.setHealth(&health);
        tickets.setClock(clock);
        QWidget window;
        window.resize(1024, 768);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        HealthPanel panel(&health, &window);
        // This panel is built by hand and not opened from the lights, so it has to be given the
        // tickets itself.
        panel.setTickets(&tickets);
        panel.show();
        // The bytes are no more than the start of a PDF. That is enough, as the test looks at the
        // name in the list and not at the print.
        await(tickets.printDocument(QStringLiteral("Day report 2026-12-16"), "%PDF-1.3"));
        QTRY_COMPARE(panel.findChildren<QWidget*>(QStringLiteral("healthTicket")).size(), 1);
        QCOMPARE(panel.findChild<QLabel*>(QStringLiteral("healthTicketTitle"))->text(),
                 QStringLiteral("Day report 2026-12-16"));
    }

    // The station at 1920x1080 with the panel open in the four states staff will meet.
    void screenshots_data() {
        QTest::addColumn<Scenario>("scenario");
        QTest::addColumn<QList<HealthLevel>>("levels");
        QTest::addColumn<QString>("name");
        // The healthy state the other rows start from. The clock moves between the reports so that
        // the entries show different times. The second shop last answered at 21:38, four minutes
        // before the end, and still counts as fine: a source turns red through a reported failure,
        // not because its last success is old.
        const auto fine = [](StationHealth& health, FixedClock& clock, const QString& shopUrl) {
            clock.set(tonight(21, 38));
            health.sourceSucceeded(secondShop);
            clock.set(tonight(21, 40));
            health.sourceSucceeded(shopUrl);
            clock.set(tonight(21, 41));
            health.printerSucceeded();
            health.soundPlayable();
            clock.set(tonight(21, 42));
        };
        QTest::newRow("all fine") << Scenario(fine)
                                  << QList<HealthLevel>{HealthLevel::Fine, HealthLevel::Fine,
                                                        HealthLevel::Fine}
                                  << "health-all-fine";
        // fine is captured by value because the row keeps the scenario after this function has
        // returned.
        QTest::newRow("a source failing")
            << Scenario([fine](StationHealth& health, FixedClock& clock, const QString& shopUrl) {
                   fine(health, clock, shopUrl);
                   // The failure is 30 seconds old at 21:42, short of the 60 after which the
                   // source would be down, so the expected level is Failing.
                   clock.set(tonight(21, 41, 30));
                   health.sourceFailed(secondShop, QStringLiteral("No answer"));
                   clock.set(tonight(21, 42));
               })
            << QList<HealthLevel>{HealthLevel::Failing, HealthLevel::Fine, HealthLevel::Fine}
            << "health-source-failing";
        QTest::newRow("printer failing")
            << Scenario([fine](StationHealth& health, FixedClock& clock, const QString& shopUrl) {
                   fine(health, clock, shopUrl);
                   // 20 seconds before the clock's last time, so the printer too is still Failing
                   // and not Down.
                   clock.set(tonight(21, 41, 40));
                   health.printerFailed(QStringLiteral("Permission denied on the receipts folder"));
                   clock.set(tonight(21, 42));
               })
            << QList<HealthLevel>{HealthLevel::Fine, HealthLevel::Failing, HealthLevel::Fine}
            << "health-printer-failing";
        QTest::newRow("sound unavailable")
            << Scenario([fine](StationHealth& health, FixedClock& clock, const QString& shopUrl) {
                   fine(health, clock, shopUrl);
                   // Sound has no stage in between here: one failure is enough for Down, without
                   // any time passing.
                   health.soundFailed(QStringLiteral("No audio output device"));
               })
            << QList<HealthLevel>{HealthLevel::Fine, HealthLevel::Fine, HealthLevel::Down}
            << "health-sound-unavailable";
    }
    void screenshots() {
        QFETCH(Scenario, scenario);
        QFETCH(QList<HealthLevel>, levels);
        QFETCH(QString, name);
        // Starts before the earliest time of a scenario, so that the clock moves forward from here
        // to the first report.
        auto clock = std::make_shared<FixedClock>(tonight(21, 30));
        StationHealth health(clock, 30s);
        QStackedWidget window;
        Navigator navigator(&window);
        window.resize(1920, 1080);
        // The station's orders come in through its intake; the lights show the scenario's health.
        TestStation station(m_printer);
        StationServices services = station.services();
        services.health = &health;
        auto* layout = new MainLayout(24.0, services);
        navigator.push(layout);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto* page = layout->findChild<OrdersPage*>();
        QVERIFY(page);
        // The orders and the details beside them have to be there first, or the screenshot would
        // show a half-filled page.
        QTRY_VERIFY(station.intake().orders() && page->details());

        // Played after the layout is on screen, so the lights have to follow the changes; they are
        // then compared without waiting.
        scenario(health, *clock, m_server.baseUrl());
        HealthLights* lights = layout->sideBar()->healthLights();
        QVERIFY(lights);
        QCOMPARE(layout->sideBar()->items().size(), 6);
        // The levels column lists sources, printer and sound, in that order.
        QCOMPARE(lights->level(HealthLights::Sources), levels.at(0));
        QCOMPARE(lights->level(HealthLights::Printer), levels.at(1));
        QCOMPARE(lights->level(HealthLights::Sound), levels.at(2));

        QTest::mouseClick(lights, Qt::LeftButton);
        HealthPanel* panel = lights->panel();
        QVERIFY(panel);
        QTRY_VERIFY(panel->isVisible());
        // The panel opened from the lights has to say the same as a report made directly from the
        // health object.
        QCOMPARE(shownWords(*panel), reportWords(healthReport(health)));
        const QRect inWindow(window.mapFromGlobal(panel->pos()), panel->size());
        QVERIFY(window.rect().contains(inWindow));
        // Wrapping settles after the panel is shown, so the check is repeated until no word is cut
        // or the time runs out; the message then lists what was.
        QTRY_VERIFY2(cutShort(*panel).isEmpty(), qPrintable(cutShort(*panel).join("; ")));
        QTest::qWait(100);
        QVERIFY(!saveScreenshot(grabWithDialog(&window, panel), name).isEmpty());
        // The panel is closed before the row ends and its window goes, so none stays open for the
        // next screenshot.
        panel->close();
    }
};

QTEST_MAIN(TestHealthPanel)
#include "test_health_panel.moc"

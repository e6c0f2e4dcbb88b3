/*
 * Drives a MainLayout as a user would, by sidebar taps, hovering and banner taps, and checks which
 * page is shown, what is painted and what survives a change of page. Tests of looks and navigation
 * give the layout a bare UrlService; tests of incoming orders use a TestStation with a fake order
 * source and fake printing, so that they decide what a poll returns and can count the print jobs.
 * An entry's look is checked twice, through the colours it reports and through pixels grabbed from
 * the bar. Hovering is simulated with events sent straight to the entry, while the real pointer is
 * parked off screen.
 */
#include "app/my_app.h"
#include "app/my_home_page.h"
#include "app/my_home_page_state.h"
#include "common/app_thread.h"
#include "layout/health_lights.h"
#include "layout/main_layout.h"
#include "layout/side_bar.h"
#include "layout/side_bar_menu_item.h"
#include "pages/orders/components/alert_banner.h"
#include "pages/orders/components/online_orders.h"
#include "pages/orders/components/order_details.h"
#include "pages/orders/orders_page.h"
#include "pages/reports/reports_page.h"
#include "pages/settings/settings_page.h"
#include "platform/audio_outputs.h"
#include "services/order_poller.h"
#include "services/station_health.h"
#include "services/url_service.h"
#include "support/fake_order_source.h"
#include "support/fake_printing_service.h"
#include "support/sample_orders.h"
#include "support/screenshots.h"
#include "support/stdout_capture.h"
#include "support/test_data_dir.h"
#include "support/test_station.h"
#include "ui/app_theme.h"
#include "ui/navigator.h"

#include <QEnterEvent>
#include <QHelpEvent>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolTip>
#include <QtTest>

namespace {

// Read as alpha, red, green, blue: opaque, with 255, 159 and 15.
const QColor orange = QColor::fromRgba(0xFFFF9F0F);

// Allows a difference of up to 8 in each of red, green and blue: against 255, a red of 247 passes
// and 246 does not. White and the orange above differ by 240 in blue, so the two cannot be
// confused.
bool near(QColor a, QColor b) {
    return qAbs(a.red() - b.red()) <= 8 && qAbs(a.green() - b.green()) <= 8 &&
           qAbs(a.blue() - b.blue()) <= 8;
}

// The colour of the entry's corner and whether its icon area shows `ink`, as painted in the bar.
QColor cornerColour(SideBar* bar, SideBarMenuItem* entry) {
    // Grabs the whole bar and not the entry alone: an entry at rest has a transparent background,
    // so its corner shows the bar's orange behind it. The 3 pixels of inset keep the sample off
    // the very edge.
    return bar->grab().toImage().pixelColor(entry->geometry().topLeft() + QPoint(3, 3));
}

// Counts pixels close to ink in a square of 29 by 29 around the entry's centre, 841 in total. An
// icon fills just part of that square, so 20 hits are enough; the count does not tell which icon
// is drawn.
bool iconShows(SideBar* bar, SideBarMenuItem* entry, QColor ink) {
    const QImage image = bar->grab().toImage();
    const QPoint centre = entry->geometry().center();
    int hits = 0;
    for (int y = centre.y() - 14; y <= centre.y() + 14; ++y) {
        for (int x = centre.x() - 14; x <= centre.x() + 14; ++x)
            hits += near(image.pixelColor(x, y), ink) ? 1 : 0;
    }
    return hits >= 20;
}

// Delivers the enter event directly, without moving the real pointer, so the result does not
// depend on where the pointer is or on the window system. The entry then counts as hovered until
// leave is called for it.
void enter(QWidget* widget) {
    const QPointF inside(widget->width() / 2.0, widget->height() / 2.0);
    QEnterEvent event(inside, inside, widget->mapToGlobal(inside));
    QApplication::sendEvent(widget, &event);
}

void leave(QWidget* widget) {
    QEvent event(QEvent::Leave);
    QApplication::sendEvent(widget, &event);
}

// White icon on a transparent background; hovered below is the reverse, an orange icon on white.
// Both compare exactly, as they read the entry's own colours and not painted pixels.
bool atRest(SideBarMenuItem* entry) {
    return entry->backgroundColor() == QColor(Qt::transparent) &&
           entry->iconColor() == QColor(Qt::white);
}

bool hovered(SideBarMenuItem* entry) {
    return entry->backgroundColor() == QColor(Qt::white) && entry->iconColor() == orange;
}

// Names the page by its class, so that a data row can state the page it expects as text. A null
// page gives "other" too, since qobject_cast of null is null.
QString kindOf(QWidget* page) {
    if (qobject_cast<OrdersPage*>(page))
        return QStringLiteral("orders");
    if (qobject_cast<SettingsPage*>(page))
        return QStringLiteral("settings");
    if (qobject_cast<ReportsPage*>(page))
        return QStringLiteral("reports");
    return QStringLiteral("other");
}

} // namespace

class TestMainLayout : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        AppTheme::enablePlatformOverrideForDesktop();
        AppTheme::apply();
        // The pointer rests outside every window, so no entry is hovered unless a test says so.
        QCursor::setPos(-100, -100);
    }
    // The pages read the data folder: each test has its own, empty one.
    void init() { m_data = std::make_unique<TestDataDir>(); }
    // Runs after the test function has returned, so the layout and the services, which are locals
    // there, are gone before the folder object is destroyed.
    void cleanup() { m_data.reset(); }

    void startsWithTheOrdersPageAndSixRestingEntries() {
        UrlService sources;
        MainLayout layout(24.0, StationServices{.sources = &sources});
        layout.resize(1000, 700);
        layout.show();
        QVERIFY(QTest::qWaitForWindowExposed(&layout));

        QVERIFY(qobject_cast<OrdersPage*>(layout.currentPage()));
        SideBar* bar = layout.sideBar();
        QCOMPARE(bar->width(), 80);
        QCOMPARE(bar->geometry(), QRect(0, 0, 80, 700));
        // Bar and content area share the width of 1000 without gap or overlap: 80 + 920.
        QCOMPARE(layout.contentArea()->geometry(), QRect(80, 0, 920, 700));

        const QStringList titles{"Home",     "New Order", "Manage Items",
                                 "Settings", "Reports",   "Online orders"};
        QCOMPARE(bar->items().size(), titles.size());
        int top = 0;
        for (int i = 0; i < titles.size(); ++i) {
            SideBarMenuItem* entry = bar->items().at(i);
            QCOMPARE(entry->menuItem().title, titles.at(i));
            QCOMPARE(entry->geometry().top(), top);
            QCOMPARE(entry->width(), 80);
            // QRect::bottom() is the last row inside the rectangle, hence the + 1: an entry 64
            // high at top 0 has its bottom at 63, and the next must start at 64. This proves that
            // the entries are stacked without gaps.
            top = entry->geometry().bottom() + 1;
            QVERIFY(atRest(entry));
            QVERIFY(near(cornerColour(bar, entry), orange));
            QVERIFY2(iconShows(bar, entry, Qt::white), qPrintable(titles.at(i)));
        }
    }

    // An entry shows its icon only: its title is neither drawn nor offered as a tooltip.
    void titlesAreNotDisplayed() {
        UrlService sources;
        MainLayout layout(24.0, StationServices{.sources = &sources});
        layout.resize(1000, 700);
        layout.show();
        QVERIFY(QTest::qWaitForWindowExposed(&layout));
        for (SideBarMenuItem* entry : layout.sideBar()->items()) {
            QCOMPARE(entry->toolTip(), QString());
            for (const QLabel* label : entry->findChildren<QLabel*>())
                QVERIFY(!label->text().contains(entry->menuItem().title));
            const QPoint centre = entry->rect().center();
            // The event Qt sends once the pointer has rested on a widget. Sending it by hand
            // spares the test the delay, and the check after it would catch a tooltip shown from
            // an event handler even though toolTip() is empty.
            QHelpEvent help(QEvent::ToolTip, centre, entry->mapToGlobal(centre));
            QApplication::sendEvent(entry, &help);
            QVERIFY2(!QToolTip::isVisible(), qPrintable(QToolTip::text()));
        }
    }

    // The layout holds one health for every orders page it shows, its lights at the bottom of
    // the sidebar below the six entries, the sound light telling whether an audio output exists.
    void healthOutlivesPageSwitches() {
        UrlService sources;
        // As main makes it: the application's, for the rest of the run.
        auto* audio = new AppThread(QStringLiteral("audio"));
        audio->start();
        MainLayout layout(24.0, StationServices{.sources = &sources, .audioThread = audio});
        layout.resize(1000, 700);
        layout.show();
        QVERIFY(QTest::qWaitForWindowExposed(&layout));
        StationHealth* health = layout.health();
        QVERIFY(health);
        QCOMPARE(health->pollInterval(), std::chrono::milliseconds(30'000));

        HealthLights* lights = layout.sideBar()->healthLights();
        QVERIFY(lights);
        // The last row of the lights is the last row of the bar, counted from 0, so height - 1.
        QCOMPARE(lights->geometry().bottom(), layout.sideBar()->height() - 1);
        QVERIFY(lights->geometry().top() > layout.sideBar()->items().last()->geometry().bottom());
        // Asked on the audio thread; the answer comes back to the light.
        QTRY_COMPARE(lights->level(HealthLights::Sound),
                     audioOutputProblem() ? HealthLevel::Down : HealthLevel::Fine);

        // Leaves the orders page and returns to it, which makes a new page. The same pointer
        // afterwards shows that the health belongs to the layout and not to a page.
        layout.navigateTo("Settings");
        layout.navigateTo("Home");
        QCOMPARE(layout.health(), health);
    }

    // The column switches counts the taps that replaced the page, not the taps made. In "back and
    // forth" the first Settings, the first Home and the last Settings replace it, while the second
    // Home finds the orders page already shown, so four taps give 3. New Order, Manage Items and
    // Online orders leave the orders page in place and give 0.
    void switchingPages_data() {
        QTest::addColumn<QStringList>("taps");
        QTest::addColumn<QString>("finalKind");
        QTest::addColumn<int>("switches");
        QTest::newRow("Home on the orders page") << QStringList{"Home"} << "orders" << 0;
        QTest::newRow("Settings") << QStringList{"Settings"} << "settings" << 1;
        QTest::newRow("Settings twice") << QStringList{"Settings", "Settings"} << "settings" << 1;
        QTest::newRow("Settings then Home") << QStringList{"Settings", "Home"} << "orders" << 2;
        QTest::newRow("back and forth")
            << QStringList{"Settings", "Home", "Home", "Settings"} << "settings" << 3;
        QTest::newRow("New Order") << QStringList{"New Order"} << "orders" << 0;
        QTest::newRow("Manage Items") << QStringList{"Manage Items"} << "orders" << 0;
        QTest::newRow("Reports") << QStringList{"Reports"} << "reports" << 1;
        QTest::newRow("Reports twice") << QStringList{"Reports", "Reports"} << "reports" << 1;
        QTest::newRow("Reports then Home") << QStringList{"Reports", "Home"} << "orders" << 2;
        QTest::newRow("Online orders") << QStringList{"Online orders"} << "orders" << 0;
        QTest::newRow("Reports on the settings page")
            << QStringList{"Settings", "Reports"} << "reports" << 2;
    }
    void switchingPages() {
        QFETCH(QStringList, taps);
        QFETCH(QString, finalKind);
        QFETCH(int, switches);
        UrlService sources;
        MainLayout layout(24.0, StationServices{.sources = &sources});
        layout.resize(1000, 700);
        layout.show();
        QVERIFY(QTest::qWaitForWindowExposed(&layout));

        int seenSwitches = 0;
        SideBarMenuItem* previous = nullptr;
        for (const QString& title : taps) {
            SideBarMenuItem* entry = layout.sideBar()->item(title);
            QVERIFY(entry);
            // One pointer cannot be on two entries, so the last one is left before another is
            // entered. A second tap on the same entry sends no leave, as the pointer has not
            // moved.
            if (previous && previous != entry)
                leave(previous);
            // A QPointer turns null when its page is deleted. A plain pointer would not show the
            // deletion, and could even equal the new page's address if the memory were used again,
            // which would hide a switch.
            QPointer<QWidget> before = layout.currentPage();
            enter(entry);
            QTest::mouseClick(entry, Qt::LeftButton);
            if (layout.currentPage() != before.data()) {
                ++seenSwitches;
                QVERIFY2(before.isNull(), "the page left is discarded");
                QVERIFY(layout.currentPage()->isVisible());
            }
            previous = entry;
        }
        QCOMPARE(kindOf(layout.currentPage()), finalKind);
        QCOMPARE(seenSwitches, switches);
        // No leave was sent for the last entry tapped, so it keeps the hover colours, whether or
        // not its tap changed the page.
        for (SideBarMenuItem* entry : layout.sideBar()->items())
            QVERIFY2(entry == previous ? hovered(entry) : atRest(entry),
                     qPrintable(entry->menuItem().title));
    }

    void titlesMatchWholeAndCaseSensitive() {
        UrlService sources;
        MainLayout layout(24.0, StationServices{.sources = &sources});
        QWidget* first = layout.currentPage();
        // Wrong case, a trailing space, an empty title and a mere prefix: none of them may match,
        // and a title without a match leaves the current page as it is. The exact title after the
        // loop shows that navigateTo does work on this layout.
        for (const char* title : {"home", "settings", "Settings ", "SETTINGS", "", "Sett"}) {
            layout.navigateTo(QString::fromLatin1(title));
            QCOMPARE(layout.currentPage(), first);
        }
        layout.navigateTo(QStringLiteral("Settings"));
        QVERIFY(qobject_cast<SettingsPage*>(layout.currentPage()));
    }

    void tappedTitleIsPrinted() {
        UrlService sources;
        MainLayout layout(24.0, StationServices{.sources = &sources});
        layout.show();
        // Created after the layout is shown, so that what is captured begins with the taps.
        StdoutCapture out;
        for (const char* title : {"Home", "Reports", "Settings"})
            QTest::mouseClick(layout.sideBar()->item(QString::fromLatin1(title)), Qt::LeftButton);
        // The pages may print their own lines in between.
        QStringList titles;
        // A line counts when it equals a menu title as a whole, so a title inside a longer line is
        // ignored. Order and repeats are kept, which means that a title printed twice for one tap
        // would fail the comparison.
        for (const QString& line : QString::fromUtf8(out.bytes()).split(QLatin1Char('\n'))) {
            for (const MenuItem& item : menuItems()) {
                if (line == item.title)
                    titles.append(line);
            }
        }
        QCOMPARE(titles, (QStringList{"Home", "Reports", "Settings"}));
    }

    void hoverColours() {
        UrlService sources;
        MainLayout layout(24.0, StationServices{.sources = &sources});
        layout.resize(1000, 700);
        layout.show();
        QVERIFY(QTest::qWaitForWindowExposed(&layout));
        SideBar* bar = layout.sideBar();
        SideBarMenuItem* entry = bar->item(QStringLiteral("Manage Items"));

        // Colours are compared without a wait: they must have changed by the time the event has
        // been handled, with no fade in between.
        enter(entry);
        QVERIFY(hovered(entry));
        QVERIFY(near(cornerColour(bar, entry), Qt::white));
        QVERIFY(iconShows(bar, entry, orange));
        for (SideBarMenuItem* other : bar->items())
            QVERIFY(other == entry || atRest(other));

        leave(entry);
        QVERIFY(atRest(entry));
        QVERIFY(near(cornerColour(bar, entry), orange));
        QVERIFY(iconShows(bar, entry, Qt::white));

        // After a tap the entry keeps the hover colours only until the pointer leaves.
        enter(entry);
        QTest::mouseClick(entry, Qt::LeftButton);
        QVERIFY(hovered(entry));
        leave(entry);
        QVERIFY(atRest(entry));
        QVERIFY(iconShows(bar, entry, Qt::white));
    }

    // The intake outlives the pages: on Reports and Settings it keeps polling, a new order rings
    // and prints, and the layout's own banner flashes over the page; back on the orders page the
    // list shows at once and the page's banner takes over.
    void ordersKeepComingOnEveryPage() {
        auto source = std::make_shared<FakeOrderSource>();
        // What the fake source gives to a poll. A is already accepted, so it forms the starting
        // list without being a new order that rings or prints.
        source->answer = {FakeOrderSource::answered(
            FakeOrderSource::shopA, nlohmann::ordered_json::array({SampleOrders::json(
                                        "A", "accepted", "2024-12-14 19:00:00")}))};
        auto printing = std::make_shared<FakePrintingService>();
        // With 600 s between polls, no scheduled poll falls into the test after the first one; the
        // later ones are started by hand in the loop, which makes the exact poll count below
        // reliable.
        TestStation station(printing, std::chrono::seconds(600), source, false);
        MainLayout layout(24.0, station.services());
        layout.resize(1200, 800);
        layout.show();
        QVERIFY(QTest::qWaitForWindowExposed(&layout));
        // The first answer has to be in before the orders page is left, so that the orders sent in
        // the loop arrive while another page is shown.
        QTRY_VERIFY(station.intake().orders());

        for (const char* title : {"Reports", "Settings"}) {
            layout.navigateTo(QString::fromLatin1(title));
            QVERIFY(!qobject_cast<OrdersPage*>(layout.currentPage()));
            // Read before the poll is started, so that polls + 1 means this very poll and not an
            // earlier one.
            const int polls = source->polls;
            const QString id = QStringLiteral("new on %1").arg(QString::fromLatin1(title));
            // Replaces the whole answer: a round sends its own new order and A, and the second
            // round no longer contains the order of the first.
            source->answer = {FakeOrderSource::answered(
                FakeOrderSource::shopA,
                nlohmann::ordered_json::array(
                    {SampleOrders::json(id, "processing", "2024-12-14 19:30:00"),
                     SampleOrders::json("A", "accepted", "2024-12-14 19:00:00")}))};
            station.intake().poller()->runPendingPollNow();
            QTRY_COMPARE(source->polls, polls + 1);
            QTRY_VERIFY(station.intake().isAlertOn());
            QVERIFY(layout.alertBanner()->isVisible());
            QVERIFY(layout.alertBanner()->isFlashing());
            QTRY_VERIFY(!printing->jobs.isEmpty());
        }
        // One job for each of the two new orders, though both arrived away from the orders page.
        // A, being accepted, adds none.
        QTRY_COMPARE(printing->jobs.size(), 2);

        layout.navigateTo(QStringLiteral("Home"));
        auto* page = qobject_cast<OrdersPage*>(layout.currentPage());
        QVERIFY(page);
        // The two cards are those of the last answer, "new on Settings" and A. There is no wait,
        // because the new page must take its list from the intake and not from a poll of its own.
        QCOMPARE(page->ordersList()->cards().size(), 2);
        // The layout's banner serves the pages without one. On the orders page it must be hidden,
        // or two banners would flash for the same alert.
        QVERIFY(!layout.alertBanner()->isVisible());
        QTRY_VERIFY(page->alertBanner()->isFlashing());
    }

    // The banner over Reports and Settings leads to the orders: a tap on it opens the orders
    // page with the newest waiting order chosen; on the orders page a tap on its own banner
    // chooses that order again.
    void bannerLeadsToTheOrders_data() {
        QTest::addColumn<QString>("from");
        QTest::newRow("Reports") << "Reports";
        QTest::newRow("Settings") << "Settings";
    }
    void bannerLeadsToTheOrders() {
        QFETCH(QString, from);
        auto source = std::make_shared<FakeOrderSource>();
        // A has the latest time but is accepted, so it is not waiting. Of the two processing
        // orders N, at 19:30, is newer than M, at 19:00, so a tap on the banner must choose N and
        // not A.
        source->answer = {FakeOrderSource::answered(
            FakeOrderSource::shopA,
            nlohmann::ordered_json::array(
                {SampleOrders::json("A", "accepted", "2024-12-14 19:40:00"),
                 SampleOrders::json("N", "processing", "2024-12-14 19:30:00"),
                 SampleOrders::json("M", "processing", "2024-12-14 19:00:00")}))};
        TestStation station(std::make_shared<FakePrintingService>(), std::chrono::seconds(600),
                            source, false);
        MainLayout layout(24.0, station.services());
        layout.resize(1200, 800);
        layout.show();
        QVERIFY(QTest::qWaitForWindowExposed(&layout));
        QTRY_VERIFY(station.intake().isAlertOn());
        layout.navigateTo(from);
        QTRY_VERIFY(layout.alertBanner()->isVisible());
        QCOMPARE(layout.alertBanner()->cursor().shape(), Qt::PointingHandCursor);

        QTest::mouseClick(layout.alertBanner(), Qt::LeftButton);
        // Read right after the click: the page must have changed, and N must be chosen, by the
        // time the tap is handled. The details may follow later and are waited for.
        auto* page = qobject_cast<OrdersPage*>(layout.currentPage());
        QVERIFY(page);
        QCOMPARE(page->state()->selectedOrder()->order_id, QStringLiteral("N"));
        QTRY_VERIFY(page->details() && page->details()->order()->order_id == "N");

        // Another order chosen by hand; the page's banner goes back to the newest waiting one.
        page->ordersList()->setFocus();
        // M stands directly below N in the list, so one press of Down moves the choice to it.
        // Without this step the last check would pass even if the page's banner did nothing.
        QTest::keyClick(page->ordersList(), Qt::Key_Down);
        QCOMPARE(page->state()->selectedOrder()->order_id, QStringLiteral("M"));
        QTRY_VERIFY(page->alertBanner()->isVisible());
        QTest::mouseClick(page->alertBanner(), Qt::LeftButton);
        QCOMPARE(page->state()->selectedOrder()->order_id, QStringLiteral("N"));
    }

    void tallPageScrollsBesideAFixedSideBar() {
        UrlService sources;
        MainLayout layout(24.0, StationServices{.sources = &sources});
        layout.resize(1000, 600);
        layout.show();
        QVERIFY(QTest::qWaitForWindowExposed(&layout));
        QWidget* page = layout.currentPage();
        QScrollBar* scroll = layout.contentArea()->verticalScrollBar();
        // The 24 given to the constructor is the margin around the page. The wait lets the
        // geometry settle first; the page then fits into the window, so there is nothing to
        // scroll.
        QTRY_COMPARE(page->geometry().topLeft(), QPoint(24, 24));
        QCOMPARE(scroll->maximum(), 0);

        // Makes the page taller than the window of 600, whatever it contains.
        page->setMinimumHeight(3000);
        QTRY_VERIFY(scroll->maximum() > 0);
        QCOMPARE(page->geometry().topLeft(), QPoint(24, 24));
        // The margin is taken from both sides, 2 x 24 = 48. The viewport is measured and not the
        // content area, as a scroll bar can take some of the area's width. In height the margins
        // add to the page: 3000 + 48 = 3048.
        QCOMPARE(page->width(), layout.contentArea()->viewport()->width() - 48);
        QCOMPARE(page->parentWidget()->height(), 3000 + 48);

        const QRect barBefore = layout.sideBar()->geometry();
        scroll->setValue(scroll->maximum());
        // The page's top in layout coordinates turns negative once it has scrolled out above. With
        // a viewport 600 high the scroll bar ends at 3048 - 600 = 2448, which puts the top at 24 -
        // 2448 = -2424.
        QTRY_VERIFY(page->mapTo(&layout, QPoint(0, 0)).y() < 0);
        QCOMPARE(layout.sideBar()->geometry(), barBefore);
    }

    void mainWindowScreenshot() {
        // A source on a closed loopback port: the orders page shows its waiting view.
        m_data->writeFile(QStringLiteral("urls.json"),
                          "[{\"id\":7,\"baseUrl\":\"https://127.0.0.1:1\",\"jwt\":\"\","
                          "\"expireAt\":0}]");
        // Created after urls.json is written, so that the application finds the source when it
        // starts.
        MyApp app;
        app.show();
        auto* home = qobject_cast<MyHomePage*>(app.navigator()->currentPage());
        QVERIFY(home);
        QTRY_VERIFY(qobject_cast<MainLayout*>(home->content()));
        auto* layout = qobject_cast<MainLayout*>(home->content());

        // Leaves a maximised or full-screen state, in which the size set next might not hold. The
        // window system may apply the size later, so both the window and the bar inside it are
        // waited for before the grab.
        app.window()->showNormal();
        app.window()->setGeometry(0, 0, 1920, 1080);
        QTRY_COMPARE(app.window()->size(), QSize(1920, 1080));
        QTRY_COMPARE(layout->sideBar()->height(), 1080);
        const QPixmap shot = app.window()->grab();
        // A pixmap's size is in device pixels, so this also requires a device pixel ratio of 1.
        QCOMPARE(shot.size(), QSize(1920, 1080));
        QVERIFY(!saveScreenshot(shot, QStringLiteral("main_window_1920x1080")).isEmpty());
        for (SideBarMenuItem* entry : layout->sideBar()->items())
            QVERIFY(iconShows(layout->sideBar(), entry, Qt::white));

        // The top of the bar, three times larger, with "Settings" under the pointer.
        SideBar* bar = layout->sideBar();
        enter(bar->item(QStringLiteral("Settings")));
        // Room for six entries of 80 by 64: 80 by 384, times three, gives 240 by 1152 pixels. With
        // the ratio of 3 the bar still paints in its own coordinates and is drawn anew at the
        // larger scale, so the picture is sharp and not a stretched copy. The region given to
        // render cuts off what lies below the entries.
        QPixmap zoomed(QSize(80, 6 * 64) * 3);
        zoomed.setDevicePixelRatio(3);
        bar->render(&zoomed, QPoint(), QRegion(0, 0, 80, 6 * 64));
        QVERIFY(!saveScreenshot(zoomed, QStringLiteral("side_bar_3x_settings_hovered")).isEmpty());
    }

private:
    std::unique_ptr<TestDataDir> m_data;
};

QTEST_MAIN(TestMainLayout)
#include "test_main_layout.moc"

// Every page of the station at the common sizes of shop screens (1024x768, 1366x768, 1920x1080)
// or, when the test runs with QT_SCALE_FACTOR=1.5, at 1920x1080 scaled by 1.5 (1280x720 logical
// pixels): nothing passes the window's right edge, nothing scrolls sideways, every control staff
// touch is a finger's height, and the total and the buttons that act on an order are in sight.
// The orders page's pictures at 1024x768 and at 1.5x are saved for review.
#include "layout/health_lights.h"
#include "layout/main_layout.h"
#include "layout/side_bar.h"
#include "layout/side_bar_menu_item.h"
#include "pages/orders/components/choose_time_dialog.h"
#include "pages/orders/components/health_band.h"
#include "pages/orders/components/online_orders.h"
#include "pages/orders/components/order_details.h"
#include "pages/orders/orders_page.h"
#include "pages/reports/reports_page.h"
#include "pages/settings/settings_page.h"
#include "services/order_history.h"
#include "services/url_service.h"
#include "support/fake_printing_service.h"
#include "support/fixed_clock.h"
#include "support/history_fixture.h"
#include "support/sample_orders.h"
#include "support/scoped_ca_file.h"
#include "support/screenshots.h"
#include "support/test_data_dir.h"
#include "support/test_https_server.h"
#include "support/test_station.h"
#include "ui/navigator.h"
#include "widgets/health_panel.h"
#include "widgets/outlined_field.h"
#include "widgets/touch.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStyleOptionSpinBox>
#include <QTest>
#include <QToolButton>

using json = nlohmann::ordered_json;

namespace {

const QByteArray ordersPath = "/app/v1/orders.php/post";
const QByteArray updatePath = "/app/v1/update.php";

bool scaled() {
    return qEnvironmentVariable("QT_SCALE_FACTOR") == QLatin1String("1.5");
}

void addSizes() {
    QTest::addColumn<QSize>("size");
    if (scaled()) {
        QTest::newRow("1920x1080 at 1.5x") << QSize(1280, 720);
        return;
    }
    QTest::newRow("1024x768") << QSize(1024, 768);
    QTest::newRow("1366x768") << QSize(1366, 768);
    QTest::newRow("1920x1080") << QSize(1920, 1080);
}

QString describe(const QWidget* widget) {
    return QStringLiteral("%1 '%2' %3x%4")
        .arg(QLatin1String(widget->metaObject()->className()), widget->objectName())
        .arg(widget->width())
        .arg(widget->height());
}

// The widgets of `window` itself (not of its dialogs) that are shown.
QList<QWidget*> shownWidgets(QWidget* window) {
    QList<QWidget*> shown;
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        if (widget->window() == window && widget->isVisibleTo(window))
            shown.append(widget);
    }
    return shown;
}

QStringList pastRightEdge(QWidget* window) {
    QStringList found;
    for (QWidget* widget : shownWidgets(window)) {
        const int right = widget->mapTo(window, QPoint(widget->width(), 0)).x();
        if (right > window->width())
            found.append(describe(widget) + QStringLiteral(" ends at x=%1").arg(right));
    }
    return found;
}

QStringList scrollingSideways(QWidget* window) {
    QStringList found;
    for (QWidget* widget : shownWidgets(window)) {
        auto* area = qobject_cast<QAbstractScrollArea*>(widget);
        if (area && area->horizontalScrollBar()->maximum() > 0)
            found.append(describe(area));
    }
    return found;
}

// Part of another control: a spin box's or a combo box's editor, a field's editor, a line edit's
// clear button.
bool partOfControl(const QWidget* widget) {
    const QWidget* parent = widget->parentWidget();
    return qobject_cast<const QAbstractSpinBox*>(parent) ||
           qobject_cast<const QComboBox*>(parent) || qobject_cast<const OutlinedField*>(parent) ||
           qobject_cast<const QLineEdit*>(parent);
}

// A control's own parts staff tap: a drop-down's rows, a spin box's arrows, a date field's
// calendar arrows. Empty when each is a finger high (and an arrow a finger wide), else what is
// not.
QString partsTooSmall(QWidget* widget) {
    const auto small = [](QSize size) {
        return size.height() < Touch::targetHeight || size.width() < Touch::targetHeight;
    };
    if (auto* combo = qobject_cast<QComboBox*>(widget); combo && combo->count() > 0) {
        const int row = combo->view()->sizeHintForRow(0);
        return row < Touch::targetHeight ? QStringLiteral("rows %1 px high").arg(row) : QString();
    }
    if (auto* dates = qobject_cast<QDateTimeEdit*>(widget); dates && dates->calendarPopup()) {
        QCalendarWidget* calendar = dates->calendarWidget();
        calendar->resize(calendar->sizeHint().expandedTo(calendar->minimumSize()));
        calendar->layout()->activate();
        for (const char* name : {"qt_calendar_prevmonth", "qt_calendar_nextmonth"}) {
            const auto* arrow = calendar->findChild<QToolButton*>(QLatin1String(name));
            if (!arrow || small(arrow->size()))
                return QStringLiteral("calendar arrow %1").arg(QLatin1String(name));
        }
        return QString();
    }
    auto* spin = qobject_cast<QAbstractSpinBox*>(widget);
    if (!spin || spin->buttonSymbols() == QAbstractSpinBox::NoButtons)
        return QString();
    QStyleOptionSpinBox option;
    option.initFrom(spin);
    option.rect = spin->rect();
    option.subControls = QStyle::SC_All;
    option.buttonSymbols = spin->buttonSymbols();
    option.frame = spin->hasFrame();
    for (const auto part : {QStyle::SC_SpinBoxUp, QStyle::SC_SpinBoxDown}) {
        const QRect arrow = spin->style()->subControlRect(QStyle::CC_SpinBox, &option, part, spin);
        if (small(arrow.size()))
            return QStringLiteral("arrow %1x%2").arg(arrow.width()).arg(arrow.height());
    }
    return QString();
}

QStringList tooLowForAFinger(QWidget* window) {
    QStringList found;
    for (QWidget* widget : shownWidgets(window)) {
        if (qobject_cast<QScrollBar*>(widget) || partOfControl(widget))
            continue;
        const bool control =
            qobject_cast<QAbstractButton*>(widget) || qobject_cast<QComboBox*>(widget) ||
            qobject_cast<QAbstractSpinBox*>(widget) || qobject_cast<QSlider*>(widget) ||
            qobject_cast<QLineEdit*>(widget) || qobject_cast<OutlinedField*>(widget);
        if (control && widget->height() < Touch::targetHeight)
            found.append(describe(widget));
        else if (const QString parts = partsTooSmall(widget); !parts.isEmpty())
            found.append(describe(widget) + QStringLiteral(": ") + parts);
    }
    return found;
}

// Wholly inside the window and not cut by a scroll area around it.
bool inSight(QWidget* widget, QWidget* window) {
    if (!widget || !widget->isVisibleTo(window))
        return false;
    const QRect area(widget->mapTo(window, QPoint(0, 0)), widget->size());
    return window->rect().contains(area) &&
           widget->visibleRegion().boundingRect() == widget->rect();
}

void checkFits(QWidget* window) {
    const QStringList past = pastRightEdge(window);
    QVERIFY2(past.isEmpty(), qPrintable(past.join(QStringLiteral("; "))));
    const QStringList sideways = scrollingSideways(window);
    QVERIFY2(sideways.isEmpty(), qPrintable(sideways.join(QStringLiteral("; "))));
    const QStringList low = tooLowForAFinger(window);
    QVERIFY2(low.isEmpty(), qPrintable(low.join(QStringLiteral("; "))));
}

// The window as staff see it: the X server's own pixels where the window lies wholly on the
// screen; else (offscreen, or a window larger than the screen) the window's picture.
QImage seen(QWidget* window) {
    const QRect placed(window->mapToGlobal(QPoint(0, 0)), window->size());
    QImage shown;
    if (window->screen() && window->screen()->geometry().contains(placed))
        shown = onScreen(window);
    return shown.isNull() ? window->grab().toImage() : shown;
}

int contentHeight(const QScrollArea* middle) {
    const QWidget* content = middle->widget();
    return content->hasHeightForWidth() ? content->heightForWidth(middle->viewport()->width())
                                        : content->sizeHint().height();
}

// The middle of the details panel (times to items) is as high as its content, or, when the
// content is higher, takes all the room left, so the totals sit at the panel's bottom with only
// the padding below them; it then scrolls by a finger-wide bar. Empty when so, else what is
// wrong.
QString middleMisfit(OrderDetails* details) {
    QScrollArea* middle = details->middleArea();
    const int content = contentHeight(middle);
    const auto* total = details->findChild<QWidget*>(QStringLiteral("totalRow"));
    const int below = details->height() - total->mapTo(details, QPoint(0, total->height())).y();
    const QString sizes = QStringLiteral("middle %1 high, content %2, panel %3, %4 below totals")
                              .arg(middle->height())
                              .arg(content)
                              .arg(details->height())
                              .arg(below);
    if (middle->height() >= content)
        return middle->verticalScrollBar()->maximum() == 0 ? QString() : sizes;
    if (below > 24)
        return sizes;
    if (!middle->verticalScrollBar()->isVisible() ||
        middle->verticalScrollBar()->width() < Touch::targetHeight)
        return sizes + QStringLiteral(", no finger-wide scroll bar");
    return QString();
}

// The parts of the order that staff cannot see whole on screen: each must lie inside the
// window, uncut by the middle's scrolling, and show text (black or red) on the white panel in
// the screen's pixels. All parts
// when the whole order fits; else the due time, the customer and the address.
QStringList partsNotSeen(OrderDetails* details, QWidget* window) {
    QScrollArea* middle = details->middleArea();
    const bool whole = middle->height() >= contentHeight(middle);
    const QStringList names =
        whole ? QStringList{"dueLine", "customerLine", "addressLine", "note", "itemRow", "totalRow"}
              : QStringList{"dueLine", "customerLine", "addressLine", "totalRow"};
    const QImage shown = seen(window);
    const double ratio = static_cast<double>(shown.width()) / window->width();
    QStringList missing;
    for (const QString& name : names) {
        QWidget* part = details->findChild<QWidget*>(name);
        if (!part) {
            if (name != QLatin1String("note"))
                missing.append(name + QStringLiteral(" absent"));
            continue;
        }
        const QRect area(part->mapTo(window, QPoint(0, 0)), part->size());
        if (part->visibleRegion().boundingRect() != part->rect() ||
            !window->rect().contains(area)) {
            const QRect visible = part->visibleRegion().boundingRect();
            missing.append(name + QStringLiteral(" cut (%1,%2 %3x%4 of %5x%6 seen)")
                                      .arg(visible.x())
                                      .arg(visible.y())
                                      .arg(visible.width())
                                      .arg(visible.height())
                                      .arg(part->width())
                                      .arg(part->height()));
            continue;
        }
        const QRect pixels(QPoint(qRound(area.left() * ratio), qRound(area.top() * ratio)),
                           QPoint(qRound(area.right() * ratio), qRound(area.bottom() * ratio)));
        int dark = 0;
        for (int y = pixels.top(); y <= pixels.bottom() && y < shown.height(); ++y) {
            for (int x = pixels.left(); x <= pixels.right() && x < shown.width(); ++x)
                dark += qGray(shown.pixel(x, y)) < 160 ? 1 : 0;
        }
        if (dark < 20)
            missing.append(name + QStringLiteral(" shows no text"));
    }
    return missing;
}

QString at(int hour, int minute) {
    return QDateTime(QDate::currentDate(), QTime(hour, minute))
        .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// The long order: long names, a long phone, ten items and a note.
json longOrder(const QString& status) {
    QStringList items;
    for (int i = 1; i <= 10; ++i) {
        items.append(QStringLiteral("%1x Extra large stone baked Neapolitan pizza number %2 with "
                                    "double mozzarella - 14.%3")
                         .arg(i % 3 + 1)
                         .arg(i)
                         .arg(i * 7 % 100, 2, 10, QLatin1Char('0')));
    }
    return SampleOrders::json(
        QStringLiteral("10490"), status, at(19, 20),
        {{"customer_name", "Alexandra Montgomery-Fitzwilliam Worthington-Smythe"},
         {"customer_tel", "+44 (0) 7700 900418 ext. 2231, or the shop next door"},
         {"items", items.join(QStringLiteral("<br>")).toStdString()},
         {"order_total", "187.45"},
         {"payment_method", "Card"},
         {"delAdd", "Flat 12, Riverside Court Apartments, Building C<br>143 Kirkstall Road<br>"
                    "Leeds LS3 1HS"},
         {"order_note", "Please ring the bell twice and wait, the knocker is broken and the dog "
                        "barks at the door, so leave the bags on the bench by the gate"}});
}

json otherOrders() {
    json orders = json::array();
    orders.push_back(SampleOrders::json(QStringLiteral("10489"), QStringLiteral("accepted"),
                                        at(19, 40),
                                        {{"customer_name", "Tom Whitaker"},
                                         {"customer_tel", "07700 900233"},
                                         {"delivery_collection", "Collection"},
                                         {"payment_method", "Cash"}}));
    orders.push_back(SampleOrders::json(QStringLiteral("10488"), QStringLiteral("accepted"),
                                        at(19, 31), {{"customer_name", "Grace O'Neill"}}));
    for (int i = 0; i < 5; ++i) {
        orders.push_back(SampleOrders::json(QStringLiteral("1048%1").arg(i),
                                            QStringLiteral("completed"), at(18, 50 - 5 * i),
                                            {{"customer_name", "Daniel Kowalski"}}));
    }
    return orders;
}

// The station's window over its services: the main layout in the navigator's stack.
struct StationWindow {
    // The intake's clock stands still: an order accepted automatically flashes until the test
    // ends, however slow the machine.
    StationWindow(QSize size, std::shared_ptr<PrintingService> printing, bool autoAccept,
                  OrderHistory* history = nullptr)
        : services(std::move(printing), std::chrono::seconds(30), nullptr, autoAccept, history,
                   std::chrono::minutes(2),
                   std::make_shared<FixedClock>(QDateTime::currentDateTime())) {
        window.resize(size);
        layout = new MainLayout(24.0, services.services());
        navigator.push(layout);
        window.show();
    }
    OrdersPage* ordersPage() const { return layout->findChild<OrdersPage*>(); }

    TestStation services;
    QStackedWidget window;
    Navigator navigator{&window};
    MainLayout* layout;
};

} // namespace

class TestScreenSizes : public QObject {
    Q_OBJECT

private:
    TestDataDir m_data;
    TestHttpsServer m_shop;
    // A second shop that fails every poll.
    TestHttpsServer m_failingShop;
    ScopedCaFile m_trust{TestHttpsServer::caFile()};
    std::shared_ptr<FakePrintingService> m_printer = std::make_shared<FakePrintingService>();

    // The two shops saved in `data`.
    void saveShops(const TestDataDir& data) {
        const qint64 valid = QDateTime::currentSecsSinceEpoch() + 3600;
        const RemoteSourceList sources{
            std::make_shared<RemoteSource>(1, m_shop.baseUrl(), "token-1", valid),
            std::make_shared<RemoteSource>(2, m_failingShop.baseUrl(), "token-2", valid)};
        data.writeFile("urls.json", UrlService::encode(sources).toUtf8());
    }

private slots:
    void initTestCase() {
        saveShops(m_data);
        m_failingShop.setDefault(ordersPath, TestHttpsServer::Reply::json("{}", 503));
    }

    // With automatic accept on: order 10491 is accepted by the station and flashes; the long
    // order 10490 comes next, its accept is refused, and it waits for staff at the top of the
    // list above newer accepted orders; the failing shop shows in the band.
    void ordersPage_data() { addSizes(); }
    void ordersPage() {
        QFETCH(QSize, size);
        // A station of its own: nothing printed or accepted yet.
        TestDataDir data;
        saveShops(data);
        json first = otherOrders();
        first.insert(first.begin(),
                     SampleOrders::json(QStringLiteral("10491"), QStringLiteral("processing"),
                                        at(19, 45), {{"customer_name", "Priya Raman"}}));
        json later = otherOrders();
        later.insert(later.begin(), longOrder(QStringLiteral("processing")));
        later.insert(later.begin(),
                     SampleOrders::json(QStringLiteral("10491"), QStringLiteral("accepted"),
                                        at(19, 45), {{"customer_name", "Priya Raman"}}));
        // 10491 stays new at the shop until the station sends its accept. (A reply queued for
        // the first poll could be taken by a request the previous row's station left in
        // flight.)
        m_shop.setDefault(ordersPath,
                          TestHttpsServer::Reply::json(QByteArray::fromStdString(first.dump())));
        const QMetaObject::Connection accepted = connect(
            &m_shop, &TestHttpsServer::requestReceived, this,
            [this, later](const TestHttpsServer::Request& request) {
                if (request.path == updatePath)
                    m_shop.setDefault(ordersPath, TestHttpsServer::Reply::json(
                                                      QByteArray::fromStdString(later.dump())));
            });
        const auto disconnectAtEnd = qScopeGuard([accepted] { QObject::disconnect(accepted); });
        m_shop.enqueue(updatePath, TestHttpsServer::Reply::json(R"({"success":true})"));
        m_shop.setDefault(updatePath, TestHttpsServer::Reply::json(R"({"success":false})", 500));

        StationWindow station(size, m_printer, true);
        OrdersPage* page = station.ordersPage();
        QVERIFY(page);
        QTRY_VERIFY_WITH_TIMEOUT(page->details() && page->details()->order()->order_id == "10490" &&
                                     station.services.intake().isAlertOn(),
                                 15000);
        QTRY_VERIFY(!page->healthBand()->problems().isEmpty());
        QVERIFY(page->healthBand()->problems().first().startsWith(
            QStringLiteral("Shop %1 not answering since ").arg(m_failingShop.baseUrl())));
        QVERIFY(page->healthBand()->showsAutoAccept());
        // The new order heads the list, above the newer accepted ones.
        const QList<OrderCard*> cards = page->ordersList()->cards();
        QCOMPARE(cards.first()->order()->order_id, QStringLiteral("10490"));
        QCOMPARE(cards.at(1)->order()->order_id, QStringLiteral("10491"));
        // The order the station accepted flashes; the picture shows it lit.
        QTRY_VERIFY(cards.at(1)->isAutoAcceptLit());
        QTest::qWait(50);

        checkFits(&station.window);
        OrderDetails* details = page->details();
        QVERIFY(inSight(details->findChild<QWidget*>("totalRow"), &station.window));
        QVERIFY(inSight(details->printButton(), &station.window));
        QVERIFY(inSight(cards.first(), &station.window));
        for (OrderCard* card : cards)
            QVERIFY(card->buttonRect().height() >= Touch::targetHeight);
        // The long texts are whole in the panel, wrapped.
        const auto* customer = details->findChild<QLabel*>("customerLine");
        QVERIFY(customer->text().endsWith(QStringLiteral("or the shop next door")));
        QVERIFY(customer->wordWrap());

        if (size == QSize(1024, 768) || scaled()) {
            const QString name = scaled() ? QStringLiteral("orders-page-1920x1080-at-1.5x")
                                          : QStringLiteral("orders-page-1024x768");
            // The light flashes: wait for it to be lit again (the checks above may outlast
            // half a flash on a busy machine); nothing runs between the check and the grab.
            QTRY_VERIFY(cards.at(1)->isAutoAcceptLit());
            QVERIFY(!saveScreenshot(station.window.grab(), name).isEmpty());
        }

        // Tab from no focus at all: the sidebar's entries, the health lights, the list, "Print".
        station.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&station.window));
        if (QWidget* focused = QApplication::focusWidget())
            focused->clearFocus();
        QStringList tabbed;
        for (int press = 0; press < 12 && QApplication::focusWidget() != details->printButton();
             ++press) {
            QTest::keyClick(&station.window, Qt::Key_Tab);
            tabbed.append(QLatin1String(QApplication::focusWidget()->metaObject()->className()));
        }
        QStringList expected(station.layout->sideBar()->findChildren<SideBarMenuItem*>().size(),
                             QStringLiteral("SideBarMenuItem"));
        expected << "HealthLights"
                 << "OnlineOrders"
                 << "QPushButton";
        QCOMPARE(tabbed, expected);

        // The time dialog of an accepted order: inside the window, every button a finger's height.
        ChooseTimeDialog* dialog = cards.at(1)->openTimeDialog();
        QTRY_VERIFY(dialog->isVisible());
        const QStringList lowInDialog = tooLowForAFinger(dialog);
        QVERIFY2(lowInDialog.isEmpty(), qPrintable(lowInDialog.join(QStringLiteral("; "))));
        QVERIFY(pastRightEdge(dialog).isEmpty());
        QVERIFY(QRect(dialog->mapToGlobal(QPoint(0, 0)), dialog->size())
                    .contains(QRect(dialog->readyButton()->mapToGlobal(QPoint(0, 0)),
                                    dialog->readyButton()->size())));
        dialog->reject();

        // The health panel stays inside the window as well.
        HealthPanel* panel = station.layout->sideBar()->healthLights()->openPanel();
        QVERIFY(panel);
        QTRY_VERIFY(panel->isVisible());
        const QRect shown(panel->mapToGlobal(QPoint(0, 0)), panel->size());
        const QRect room(station.window.mapToGlobal(QPoint(0, 0)), station.window.size());
        QVERIFY2(room.contains(shown), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                      .arg(shown.x())
                                                      .arg(shown.y())
                                                      .arg(shown.width())
                                                      .arg(shown.height())));
        const QStringList low = tooLowForAFinger(panel);
        QVERIFY2(low.isEmpty(), qPrintable(low.join(QStringLiteral("; "))));
        panel->close();
    }

    // Staff choose a short order, then the long one (ten items, a long address, a note): each
    // time the panel shows the whole order, or as much as the room allows with the totals at
    // the bottom; likewise at start-up and by the keyboard. A picture each time.
    void detailsShowTheWholeOrder_data() { addSizes(); }
    void detailsShowTheWholeOrder() {
        QFETCH(QSize, size);
        json orders = otherOrders();
        orders.insert(orders.begin(), longOrder(QStringLiteral("accepted")));
        // The short order is the newest: it is chosen at start-up.
        orders.insert(orders.begin(), SampleOrders::json(QStringLiteral("10495"),
                                                         QStringLiteral("accepted"), at(19, 55),
                                                         {{"customer_name", "Sam Lee"},
                                                          {"items", "1x Chips - 2.50"},
                                                          {"delAdd", "1 High Street"},
                                                          {"order_note", nullptr}}));
        m_shop.setDefault(ordersPath,
                          TestHttpsServer::Reply::json(QByteArray::fromStdString(orders.dump())));
        StationWindow station(size, m_printer, false);
        QVERIFY(QTest::qWaitForWindowExposed(&station.window));
        OrdersPage* page = station.ordersPage();
        QTRY_VERIFY_WITH_TIMEOUT(page->details() && page->ordersList()->isComplete(), 15000);
        const QString sizeName = scaled()
                                     ? QStringLiteral("1920x1080-at-1.5x")
                                     : QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
        const auto shows = [&](const QString& id, const QString& picture) {
            QTRY_VERIFY(page->details());
            QTRY_COMPARE(page->details()->order()->order_id.value_or(QString()), id);
            QTRY_COMPARE(middleMisfit(page->details()), QString());
            QTRY_VERIFY2(
                partsNotSeen(page->details(), &station.window).isEmpty(),
                qPrintable(
                    partsNotSeen(page->details(), &station.window).join(QStringLiteral("; "))));
            if (!picture.isEmpty()) {
                QVERIFY(
                    !saveScreenshot(QPixmap::fromImage(seen(&station.window)), picture + sizeName)
                         .isEmpty());
            }
        };
        shows(QStringLiteral("10495"), QStringLiteral("details-short-order-"));
        if (QTest::currentTestFailed())
            return;

        OrderCard* longCard = nullptr;
        for (OrderCard* card : page->ordersList()->cards()) {
            if (card->order()->order_id == "10490")
                longCard = card;
        }
        QVERIFY(longCard);
        page->ordersList()->ensureWidgetVisible(longCard);
        QTRY_VERIFY(longCard->isVisible());
        QTest::mouseClick(longCard, Qt::LeftButton, {}, QPoint(20, 20));
        shows(QStringLiteral("10490"), QStringLiteral("details-long-order-"));
        if (QTest::currentTestFailed())
            return;

        // Up to the short order (heading the list, three cards above) and down again by the
        // keyboard.
        page->ordersList()->setFocus(Qt::TabFocusReason);
        for (int card = 0; card < 3; ++card)
            QTest::keyClick(page->ordersList(), Qt::Key_Up);
        shows(QStringLiteral("10495"), QString());
        if (QTest::currentTestFailed())
            return;
        for (int card = 0; card < 3; ++card)
            QTest::keyClick(page->ordersList(), Qt::Key_Down);
        shows(QStringLiteral("10490"), QString());
    }

    void reportsPage_data() { addSizes(); }
    void reportsPage() {
        QFETCH(QSize, size);
        TestDataDir data;
        auto clock = std::make_shared<FixedClock>(QDateTime(QDate(2024, 12, 14), QTime(9, 0)));
        OrderHistory history(data.file(QStringLiteral("history.sqlite")), clock);
        HistoryFixture::recordDemoDay(history, *clock, QDate(2024, 12, 14));
        m_shop.setDefault(ordersPath, TestHttpsServer::Reply::json("[]"));
        StationWindow station(size, m_printer, false, &history);
        station.layout->navigateTo(QStringLiteral("Reports"));
        auto* page = qobject_cast<ReportsPage*>(station.layout->currentPage());
        QVERIFY(page);
        page->findChild<QDateEdit*>(QStringLiteral("reportDayPicker"))
            ->setDate(QDate(2024, 12, 14));
        QTRY_VERIFY(!page->state()->loadingDay());
        page->state()->search(QStringLiteral("a"));
        QTRY_VERIFY(!page->state()->results().isEmpty());
        page->state()->select(0);
        QTRY_VERIFY(page->details());
        QTest::qWait(50);
        checkFits(&station.window);
        for (const char* tile : {"orders", "otherPayment", "collection", "averageAccept"})
            QVERIFY2(pastRightEdge(page->figure(QLatin1String(tile))->parentWidget()).isEmpty(),
                     tile);
    }

    void settingsPages_data() { addSizes(); }
    void settingsPages() {
        QFETCH(QSize, size);
        m_shop.setDefault(ordersPath, TestHttpsServer::Reply::json("[]"));
        StationWindow station(size, m_printer, false);
        station.layout->navigateTo(QStringLiteral("Settings"));
        QVERIFY(qobject_cast<SettingsPage*>(station.layout->currentPage()));
        for (const char* view :
             {"printerSettingsButton", "urlSettingsButton", "stationSettingsButton"}) {
            auto* button = station.window.findChild<QPushButton*>(QLatin1String(view));
            QVERIFY(button);
            button->click();
            // The form's "Save" comes into sight once the form has loaded.
            const auto save = [&station]() -> QWidget* {
                for (QPushButton* candidate : station.window.findChildren<QPushButton*>()) {
                    if (candidate->isVisibleTo(&station.window) &&
                        (candidate->objectName() == QStringLiteral("saveSettingsButton") ||
                         candidate->objectName() == QStringLiteral("saveUrlButton")))
                        return candidate;
                }
                return nullptr;
            };
            // A form taller than the window (the station form at 1280x720) scrolls: staff drag
            // "Save" into view.
            QTRY_VERIFY2(save(), view);
            for (QWidget* up = save()->parentWidget(); up; up = up->parentWidget()) {
                if (auto* area = qobject_cast<QScrollArea*>(up)) {
                    area->ensureWidgetVisible(save());
                    break;
                }
            }
            QTRY_VERIFY2(inSight(save(), &station.window), view);
            checkFits(&station.window);
        }
    }
};

QTEST_MAIN(TestScreenSizes)
#include "test_screen_sizes.moc"

/*
 * Drives the reports page through its widgets and its state, over an order history in an SQLite
 * file, a clock set by hand and a fake printing service whose jobs can be read back. init() builds
 * these anew for each test and cleanup() takes them down in reverse. The history answers from its
 * own thread, so results are waited for before they are checked. Where a test needs the moment
 * before an answer, it locks the history's file, queues a write that gets stuck on the lock, and
 * lets the page's request line up behind it.
 */
#include "layout/main_layout.h"
#include "layout/side_bar.h"
#include "layout/side_bar_menu_item.h"
#include "pages/orders/components/order_details.h"
#include "pages/reports/records_actions.h"
#include "pages/reports/reports_page.h"
#include "services/local_data_service.h"
#include "services/order_history.h"
#include "services/print_tickets.h"
#include "services/printer_service.h"
#include "support/fake_printing_service.h"
#include "support/history_fixture.h"
#include "support/pdf_reader.h"
#include "support/sample_orders.h"
#include "support/screenshots.h"
#include "support/stdout_capture.h"
#include "support/test_data_dir.h"
#include "support/visible_dialogs.h"

#include <QBarSeries>
#include <QBarSet>
#include <QCalendarWidget>
#include <QChart>
#include <QChartView>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVBoxLayout>
#include <QtTest>
#include <algorithm>
#include <optional>

namespace {

// Gives null when the chart has no series, when the first one is not a bar series, or when that
// series holds no set. The set still belongs to the chart, so the pointer is good only as long as
// the chart keeps it.
QBarSet* hourBars(ReportsPage& page) {
    const QList<QAbstractSeries*> series = page.chartView()->chart()->series();
    auto* bars = series.isEmpty() ? nullptr : qobject_cast<QBarSeries*>(series.first());
    return bars && !bars->barSets().isEmpty() ? bars->barSets().first() : nullptr;
}

// An empty answer can mean an empty list or no list widget at all, so it proves only that no row
// is shown.
QStringList listed(ReportsPage& page) {
    auto* list = page.findChild<QListWidget*>(QStringLiteral("historyResults"));
    QStringList rows;
    for (int i = 0; list && i < list->count(); ++i)
        rows.append(list->item(i)->text());
    return rows;
}

// Another program's write lock on a history file while it lives: the history's next write waits
// for it, and everything asked of the history after that write waits in turn.
class WriteLock {
public:
    // BEGIN EXCLUSIVE takes the lock at once, where a plain BEGIN would wait for the first
    // statement that needs it. If the file can't be opened or is locked by someone else, the
    // object still exists but isHeld() is false, which is why tests check it before they count on
    // the wait.
    explicit WriteLock(const QString& path) {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(path);
        m_held = db.open() && QSqlQuery(db).exec(QStringLiteral("BEGIN EXCLUSIVE"));
    }
    // Rolling back gives up the lock without having written anything, and the writes waiting in
    // the history can go on. Tests end a block or reset an optional to choose this moment.
    ~WriteLock() {
        {
            // The inner block ends the life of this handle before removeDatabase(), as Qt wants no
            // QSqlDatabase object left for a connection that is removed. The false keeps the
            // lookup from opening a connection that failed to open before.
            QSqlDatabase db = QSqlDatabase::database(m_name, false);
            QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
            db.close();
        }
        QSqlDatabase::removeDatabase(m_name);
    }
    // A copy would roll back and remove the same connection a second time.
    WriteLock(const WriteLock&) = delete;
    WriteLock& operator=(const WriteLock&) = delete;
    bool isHeld() const { return m_held; }

private:
    // The connection name is fixed, and adding a connection under a name in use replaces the old
    // one. Two of these locks must therefore not live at the same time.
    const QString m_name = QStringLiteral("another program");
    bool m_held = false;
};

// Lets widgets shown and layouts changed by the last update settle before a grab.
void settle() {
    // Handling one round of events can post more, such as a layout change that asks for a repaint,
    // so a single pass may leave work behind.
    for (int round = 0; round < 3; ++round) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

} // namespace

// The members are shared by the helpers and rebuilt for each test. Pages are local to the tests
// and hold plain pointers to the history and the printer service, so they must be gone before
// cleanup() resets those. A page must also not outlive a history that openPatientHistory()
// replaces.
class TestReportsPage : public QObject {
    Q_OBJECT

    std::unique_ptr<StdoutCapture> m_output;
    std::unique_ptr<TestDataDir> m_data;
    // One clock serves both the history and the page's state, so moving it moves "today" for both.
    std::shared_ptr<FixedClock> m_clock;
    std::unique_ptr<OrderHistory> m_history;
    // Kept here as well as in the printer service, so that tests can read the jobs that reached
    // it.
    std::shared_ptr<FakePrintingService> m_printing;
    std::unique_ptr<PrinterService> m_printer;

    // Figures are found by object name: "orders" gives the label "figure_orders". The callers use
    // the result directly, so the key has to be one the page has.
    QLabel* figure(ReportsPage& page, const char* key) {
        return page.findChild<QLabel*>(QStringLiteral("figure_") + QLatin1String(key));
    }

    // What the page shows of a day: every figure and the bar of every hour.
    QStringList dayShown(ReportsPage& page) {
        // Eight label texts come first, in the order of the keys, then one number for each bar,
        // which makes 32 entries for a chart of 24 hours. Two days can so be compared with one ==,
        // and first() is the number of orders.
        QStringList shown;
        for (const char* key : {"orders", "total", "cash", "card", "otherPayment", "delivery",
                                "collection", "averageAccept"})
            shown.append(figure(page, key)->text());
        QBarSet* bars = hourBars(page);
        for (int hour = 0; bars && hour < bars->count(); ++hour)
            shown.append(QString::number(bars->at(hour)));
        return shown;
    }

    // A history whose writes wait as long as a test needs for another program's lock.
    void openPatientHistory() {
        // Replaces the history that init() made, on the same file. It has to be called before the
        // page is built, because the page's state keeps a pointer to the history it was given.
        // Five minutes is far longer than a test holds the lock, so the stuck write does not give
        // up first.
        m_history =
            std::make_unique<OrderHistory>(m_data->file(QStringLiteral("history.sqlite")), m_clock,
                                           nullptr, HistoryRetryTiming{std::chrono::minutes(5)});
    }

    // Queues a write of an order the tests do not look for (another day, another customer):
    // behind another program's lock it holds up the history's thread, and all that is asked of
    // it afterwards.
    void queueWrite(const QString& id) {
        // Returns without waiting for the write. It has to, because the lock that blocks the write
        // is released later by the same thread. The order's date in November keeps it out of the
        // figures of the December days.
        m_history->recordReceived(
            nlohmann::ordered_json::array({SampleOrders::json(id, QStringLiteral("accepted"),
                                                              QStringLiteral("2024-11-02 10:00:00"),
                                                              {{"customer_name", "Tom Dunn"}})}),
            HistoryFixture::shopUrl);
    }

    // `count` orders of one customer, "Maria Adams", one a minute from 11:00 on the 14th.
    void recordNamesakes(int count) {
        // The ids count up with the time: M-0 is from 11:00 and, with 250 orders, M-249 is from
        // 11:00 + 249 minutes = 15:09. The newest order is therefore the one with the highest
        // number.
        nlohmann::ordered_json reply = nlohmann::ordered_json::array();
        for (int i = 0; i < count; ++i) {
            reply.push_back(SampleOrders::json(QStringLiteral("M-%1").arg(i),
                                               QStringLiteral("accepted"),
                                               QDateTime(QDate(2024, 12, 14), QTime(11, 0))
                                                   .addSecs(i * 60)
                                                   .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                                               {{"customer_name", "Maria Adams"}}));
        }
        m_history->recordReceived(reply, HistoryFixture::shopUrl);
        // The wait puts the orders in the file before the test goes on, so a search that follows
        // can't run ahead of them.
        m_history->flush().waitForFinished();
    }

private slots:
    // Qt Test calls this before every test function and again for each data row, so each row
    // starts with an empty folder and history. The output capture is made first and dropped last,
    // which puts the setting up and taking down of the others within its life.
    void init() {
        m_output = std::make_unique<StdoutCapture>();
        m_data = std::make_unique<TestDataDir>();
        m_clock = std::make_shared<FixedClock>(QDateTime(QDate(2024, 12, 14), QTime(9, 0)));
        m_history =
            std::make_unique<OrderHistory>(m_data->file(QStringLiteral("history.sqlite")), m_clock);
        m_printing = std::make_shared<FakePrintingService>();
        m_printer = std::make_unique<PrinterService>(
            m_printing, std::make_shared<LocalDataService>(m_data->file("printed_ids.json")));
    }

    // The reverse of init(): the printer service goes before the printing service it uses, and the
    // history goes before the folder that holds its file. Qt Test also runs this after a failed
    // test.
    void cleanup() {
        m_printer.reset();
        m_printing.reset();
        m_history.reset();
        m_data.reset();
        m_output.reset();
    }

    void dayFiguresShown() {
        HistoryFixture::recordFixtureDay(*m_history, *m_clock);
        ReportsPage page(new ReportsPageState(m_clock, m_history.get()), m_printer.get());
        page.resize(1600, 1000);
        page.show();
        QCOMPARE(page.findChild<QDateEdit*>(QStringLiteral("reportDayPicker"))->date(),
                 HistoryFixture::fixtureDay());
        QTRY_VERIFY(!page.state()->loadingDay());

        // The figures hang together. By payment 12.40 + 31.60 + 15.00 = 59.00 and 1 + 2 + 2 = 5
        // orders, and by kind 31.60 + 27.40 = 59.00. The kinds count only 2 + 2 orders, so one
        // order is in neither. The order without a readable total counts as an order but adds no
        // money.
        QCOMPARE(figure(page, "orders")->text(), QStringLiteral("5"));
        QCOMPARE(figure(page, "total")->text(), QStringLiteral("£59.00"));
        QCOMPARE(figure(page, "cash")->text(), QStringLiteral("£12.40 (1)"));
        QCOMPARE(figure(page, "card")->text(), QStringLiteral("£31.60 (2)"));
        QCOMPARE(figure(page, "otherPayment")->text(), QStringLiteral("£15.00 (2)"));
        QCOMPARE(figure(page, "delivery")->text(), QStringLiteral("£31.60 (2)"));
        QCOMPARE(figure(page, "collection")->text(), QStringLiteral("£27.40 (2)"));
        QCOMPARE(figure(page, "averageAccept")->text(), QStringLiteral("5 min 50 s"));
        QVERIFY(page.findChild<QLabel*>(QStringLiteral("reportNotice"))
                    ->text()
                    .startsWith(QLatin1String("1 order(s) without a readable total")));
        QBarSet* bars = hourBars(page);
        QVERIFY(bars);
        QCOMPARE(bars->count(), 24);
        for (int hour = 0; hour < 24; ++hour) {
            // Two orders at 11, one at 12 and two at 18 make up the five of the day, and every
            // other hour must be zero.
            const int expected = hour == 11 || hour == 18 ? 2 : hour == 12 ? 1 : 0;
            QCOMPARE(bars->at(hour), qreal(expected));
        }

        // The day before, chosen with the picker.
        page.findChild<QDateEdit*>(QStringLiteral("reportDayPicker"))
            ->setDate(HistoryFixture::fixtureDay().addDays(-1));
        // Waits for the figure itself: the day before has 1 order where 5 stood, so the change
        // can't be missed.
        QTRY_COMPARE(figure(page, "orders")->text(), QStringLiteral("1"));
        QCOMPARE(figure(page, "total")->text(), QStringLiteral("£30.00"));
        QCOMPARE(figure(page, "averageAccept")->text(), QStringLiteral("—"));
        // The set was fetched before the day changed and is read again here, so the page has to
        // refill the same bars and not put new ones in their place. Hour 11 falls from 2 to 0.
        QCOMPARE(bars->at(19), qreal(1));
        QCOMPARE(bars->at(11), qreal(0));

        // No future days: the picker (and its calendar) stop at today.
        auto* picker = page.findChild<QDateEdit*>(QStringLiteral("reportDayPicker"));
        QCOMPARE(picker->maximumDate(), m_clock->now().date());
        QCOMPARE(picker->calendarWidget()->maximumDate(), m_clock->now().date());
        // A date past the maximum is pulled back to it by the date edit. As the picker stood on
        // the day before, this still counts as a change and brings the page back to today, with
        // its 5 orders.
        picker->setDate(m_clock->now().date().addDays(3));
        QCOMPARE(picker->date(), m_clock->now().date());
        QTRY_COMPARE(page.state()->day(), m_clock->now().date());

        // An order arriving while the page is open counts at once, and a day that begins while
        // it is open can be chosen.
        QTRY_COMPARE(figure(page, "orders")->text(), QStringLiteral("5"));
        const QDateTime evening(HistoryFixture::fixtureDay(), QTime(20, 30));
        // The clock moves before the order is recorded, so the order is not dated in the future.
        // Its 20.00 takes the day from 59.00 to 79.00 and from 5 orders to 6, with nothing on the
        // page touched.
        m_clock->set(evening);
        m_history->recordReceived(nlohmann::ordered_json::array({SampleOrders::json(
                                      QStringLiteral("L1"), QStringLiteral("pending"),
                                      evening.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                                      {{"order_total", "20.00"}, {"payment_method", "Cash"}})}),
                                  QStringLiteral("https://late.example"));
        QTRY_COMPARE(figure(page, "orders")->text(), QStringLiteral("6"));
        QCOMPARE(figure(page, "total")->text(), QStringLiteral("£79.00"));
        const QDateTime nextMorning(HistoryFixture::fixtureDay().addDays(1), QTime(0, 5));
        // Five past midnight: the picker's limit moves on to the new day, while the day on show
        // stays as it was chosen.
        m_clock->set(nextMorning);
        m_history->recordReceived(
            nlohmann::ordered_json::array(
                {SampleOrders::json(QStringLiteral("L2"), QStringLiteral("pending"),
                                    nextMorning.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))}),
            QStringLiteral("https://late.example"));
        QTRY_COMPARE(picker->maximumDate(), nextMorning.date());
        QCOMPARE(page.state()->day(), HistoryFixture::fixtureDay());
    }

    // Another day chosen: the figures shown stay until the new day's replace them all in one
    // change (never zeros in between); a day slow to come is said to be loading meanwhile.
    void dayFiguresStayUntilReplaced() {
        openPatientHistory();
        HistoryFixture::recordFixtureDay(*m_history, *m_clock);
        ReportsPage page(new ReportsPageState(m_clock, m_history.get()), m_printer.get());
        page.resize(1600, 1000);
        page.show();
        QTRY_VERIFY(!page.state()->loadingDay());
        const QStringList fixtureDay = dayShown(page);
        QCOMPARE(fixtureDay.first(), QStringLiteral("5"));
        auto* notice = page.findChild<QLabel*>(QStringLiteral("reportNotice"));
        // Collects each distinct picture of the day in the order shown. Qt calls slots in the
        // order they were connected, so this one runs after any that the page connected while it
        // was built, and reads labels that are already updated.
        QList<QStringList> seen{fixtureDay};
        connect(page.state(), &ReportsPageState::changed, &page, [&] {
            if (dayShown(page) != seen.last())
                seen.append(dayShown(page));
        });

        {
            // The order of the steps makes the wait: first the lock, then a write that gets stuck
            // on it, then the new day, whose figures are asked for behind that write.
            WriteLock lock(m_data->file(QStringLiteral("history.sqlite")));
            QVERIFY(lock.isHeld());
            queueWrite(QStringLiteral("W-1"));
            page.findChild<QDateEdit*>(QStringLiteral("reportDayPicker"))
                ->setDate(HistoryFixture::fixtureDay().addDays(-1));
            QVERIFY(page.state()->loadingDay());
            QCOMPARE(dayShown(page), fixtureDay);
            // The notice does not speak of loading at once, only when the figures are slow to
            // come, so a quick change of day does not flicker.
            QVERIFY(notice->text() != QStringLiteral("Loading…"));
            QTRY_COMPARE(notice->text(), QStringLiteral("Loading…"));
            QCOMPARE(dayShown(page), fixtureDay);
        }
        QTRY_VERIFY(!page.state()->loadingDay());
        QCOMPARE(figure(page, "orders")->text(), QStringLiteral("1"));
        QCOMPARE(figure(page, "total")->text(), QStringLiteral("£30.00"));
        QCOMPARE(notice->text(), QString());
        // Exactly two pictures, the old day and the new one. Zeros in between, or figures and bars
        // replaced in separate changes, would have added a third.
        QCOMPARE(seen, (QList<QStringList>{fixtureDay, dayShown(page)}));
    }

    void withoutHistory() {
        // A state made without a history still has to finish loading. It then shows zeros and says
        // why.
        ReportsPage page(new ReportsPageState(m_clock), m_printer.get());
        page.show();
        QTRY_VERIFY(!page.state()->loadingDay());
        QCOMPARE(figure(page, "orders")->text(), QStringLiteral("0"));
        QCOMPARE(page.findChild<QLabel*>(QStringLiteral("reportNotice"))->text(),
                 QStringLiteral("The order history is not available."));
        QTest::keyClicks(page.findChild<QLineEdit*>(QStringLiteral("historySearch")), "Hart");
        // Checked straight after the keys with no wait, as there is no history to answer a search.
        QCOMPARE(listed(page), QStringList());
    }

    void searchFinds_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("ids");
        // Results run from newest to oldest, so F-1 of the 14th comes before F-0 of the 13th. The
        // lower case also shows that case does not matter.
        QTest::newRow("name on two days") << "amelia" << QStringList{"F-1", "F-0"};
        QTest::newRow("phone") << "07700 900555" << QStringList{"F-2"};
        // The number is typed without the space that the row above has.
        QTest::newRow("phone digits") << "07700900888" << QStringList{"F-4"};
        QTest::newRow("order id") << "F-3" << QStringList{"F-3"};
        QTest::newRow("nothing") << "Nobody" << QStringList{};
    }

    void searchFinds() {
        QFETCH(QString, text);
        QFETCH(QStringList, ids);
        HistoryFixture::recordFixtureDay(*m_history, *m_clock);
        ReportsPage page(new ReportsPageState(m_clock, m_history.get()), m_printer.get());
        page.resize(1600, 1000);
        page.show();
        QTest::keyClicks(page.findChild<QLineEdit*>(QStringLiteral("historySearch")), text);
        // The state counts as searching from the moment of a key press, so this wait can't end
        // before the search for the last key has begun.
        QTRY_VERIFY(!page.state()->searching());
        QCOMPARE(page.state()->results().size(), ids.size());
        QStringList found;
        for (const HistoryEntry& entry : page.state()->results())
            found.append(entry.orderId);
        QCOMPARE(found, ids);
        const QStringList rows = listed(page);
        QCOMPARE(rows.size(), ids.size());
        // The space after the id is part of the check: without it "#F-1" would also accept a row
        // for "#F-10".
        for (int i = 0; i < ids.size(); ++i)
            QVERIFY2(rows[i].startsWith(QLatin1Char('#') + ids[i] + QLatin1Char(' ')),
                     qPrintable(rows[i]));
        QCOMPARE(page.findChild<QLabel*>(QStringLiteral("historyResultsNote"))->text(),
                 ids.isEmpty() ? QStringLiteral("No order found.")
                               : QStringLiteral("%1 order(s) found.").arg(ids.size()));
        // Finding an order does not open it, not even when it is the only one.
        QVERIFY(!page.details());
    }

    // More orders than a search shows: the count says how many matched and how many are shown.
    // Typed fast, the searches a newer key made obsolete are not run, and "No order found." is
    // never shown while the search runs.
    void manyFoundTypedFast() {
        // Waits as long as the test needs for another program's lock.
        m_history =
            std::make_unique<OrderHistory>(m_data->file(QStringLiteral("history.sqlite")), m_clock,
                                           nullptr, HistoryRetryTiming{std::chrono::minutes(5)});
        recordNamesakes(250);
        ReportsPage page(new ReportsPageState(m_clock, m_history.get()), m_printer.get());
        page.resize(1600, 1000);
        page.show();
        auto* note = page.findChild<QLabel*>(QStringLiteral("historyResultsNote"));
        auto* field = page.findChild<QLineEdit*>(QStringLiteral("historySearch"));
        // Queues a write that gets stuck on the lock, as queueWrite() does. Its order is from the
        // day before the namesakes and is not one of theirs, so it adds nothing to the 250.
        const auto busyWriting = [this](const QString& id) {
            m_history->recordReceived(
                nlohmann::ordered_json::array({SampleOrders::json(
                    id, QStringLiteral("accepted"), QStringLiteral("2024-12-13 10:00:00"))}),
                HistoryFixture::shopUrl);
        };

        // Taken as a starting point, so that only the searches run from here on are counted below.
        const int before = m_history->searchesRun();
        {
            // The worker waits with a write while the keys come.
            WriteLock lock(m_data->file(QStringLiteral("history.sqlite")));
            QVERIFY(lock.isHeld());
            busyWriting(QStringLiteral("M-X"));
            // Five keys ask for five texts, "A" to "Adams", while the history's thread is stuck.
            // When the lock goes, four of them are out of date.
            QTest::keyClicks(field, QStringLiteral("Adams"));
            QVERIFY(page.state()->searching());
            QCOMPARE(note->text(), QStringLiteral("Searching…"));
        }
        QTRY_VERIFY(!page.state()->searching());
        // The rows stop at 200 while the count goes on to 250. With the newest first, the page
        // holds M-249 down to M-50.
        QCOMPARE(page.state()->results().size(), 200);
        QCOMPARE(page.state()->foundCount(), 250);
        QCOMPARE(note->text(), QStringLiteral("250 orders found; the newest 200 shown"));
        QCOMPARE(page.state()->results().first().orderId, QStringLiteral("M-249"));
        // One search for five keys: the four that were out of date were dropped before they ran.
        QCOMPARE(m_history->searchesRun() - before, 1);

        // A new key keeps the last results on screen until its own come.
        {
            WriteLock lock(m_data->file(QStringLiteral("history.sqlite")));
            busyWriting(QStringLiteral("M-Y"));
            // The text is now "Adamsx", which matches nobody. Until the history can say so, the
            // 200 old rows stay and the note shows that a search is under way.
            QTest::keyClicks(field, QStringLiteral("x"));
            QCOMPARE(listed(page).size(), 200);
            QCOMPARE(note->text(), QStringLiteral("Searching…"));
        }
        QTRY_COMPARE(note->text(), QStringLiteral("No order found."));
        QVERIFY(listed(page).isEmpty());
    }

    // More orders than the page holds: the newest are shown first, their count after them.
    void countComesAfterTheNewestOrders() {
        recordNamesakes(250);
        ReportsPage page(new ReportsPageState(m_clock, m_history.get()), m_printer.get());
        page.resize(1600, 1000);
        page.show();
        auto* note = page.findChild<QLabel*>(QStringLiteral("historyResultsNote"));
        // One snapshot of the page: the rows listed, whether the count is still to come, and the
        // note beside them.
        struct Shown {
            qsizetype rows;
            bool counting;
            QString note;
        };
        QList<Shown> seen;
        // Takes a snapshot at every change, because the stage between orders and count is too
        // short to catch by polling.
        connect(page.state(), &ReportsPageState::changed, &page, [&] {
            seen.append({listed(page).size(), page.state()->counting(), note->text()});
        });
        // One search (keys typed may let an earlier one finish first).
        page.findChild<QLineEdit*>(QStringLiteral("historySearch"))->setText("Adams");
        QTRY_VERIFY(!page.state()->searching());
        QCOMPARE(note->text(), QStringLiteral("250 orders found; the newest 200 shown"));

        // Looks for the first snapshot that has all 200 rows while the count is still open. At
        // that stage the note can't give a number yet, so it must still say "Searching…".
        const auto rowsFirst = std::find_if(seen.cbegin(), seen.cend(), [](const Shown& shown) {
            return shown.rows == 200 && shown.counting;
        });
        QVERIFY(rowsFirst != seen.cend());
        QCOMPARE(rowsFirst->note, QStringLiteral("Searching…"));
        // A later snapshot has to exist, and the last one must hold the same number of rows with
        // the count done, so the count did not disturb the list.
        QVERIFY(rowsFirst + 1 != seen.cend());
        QCOMPARE(seen.last().rows, 200);
        QVERIFY(!seen.last().counting);
        QCOMPARE(seen.last().note, note->text());
    }

    // A search made obsolete by a newer key shows nothing of its own: not its orders, found
    // before the key but handed over after it, nor its count.
    void obsoleteSearchShowsNothing() {
        openPatientHistory();
        recordNamesakes(250);
        ReportsPage page(new ReportsPageState(m_clock, m_history.get()), m_printer.get());
        page.resize(1600, 1000);
        page.show();
        auto* field = page.findChild<QLineEdit*>(QStringLiteral("historySearch"));
        ReportsPageState* state = page.state();
        // The texts whose results reached the page, each noted when it differs from the one
        // before. A text missing here had its results thrown away.
        QStringList shownFor;
        // The texts whose search was finished, count included.
        QStringList countedFor;
        // Filled inside the slot below, at the one moment that matters, and emptied later by hand.
        // The optional builds the lock in place, since a WriteLock can't be copied.
        std::optional<WriteLock> lock;
        connect(state, &ReportsPageState::changed, &page, [&] {
            if (shownFor.isEmpty() || state->resultsText() != shownFor.last())
                shownFor.append(state->resultsText());
            const bool counted = !state->searching() && !state->resultsText().isEmpty();
            if (counted && (countedFor.isEmpty() || state->resultsText() != countedFor.last()))
                countedFor.append(state->resultsText());
            // Holds up the history before the count of "Maria A" is asked for.
            if (state->counting() && state->resultsText() == QLatin1String("Maria A") && !lock) {
                lock.emplace(m_data->file(QStringLiteral("history.sqlite")));
                queueWrite(QStringLiteral("W-1"));
            }
        });

        // Whole texts at a time: typed keys may let a search finish between them. The first
        // waits behind a write, so that it is found only after it was asked for, and then is
        // still on its way to the page when the next text comes.
        {
            WriteLock held(m_data->file(QStringLiteral("history.sqlite")));
            QVERIFY(held.isHeld());
            queueWrite(QStringLiteral("W-0"));
            field->setText(QStringLiteral("Maria"));
        }
        // Blocks this thread without running its event loop. The history can finish its work for
        // "Maria" meanwhile, but the answer can't be delivered to the page before the next text is
        // set.
        m_history->flush().waitForFinished();
        field->setText(QStringLiteral("Maria A"));
        // Runs the event loop until the slot has taken the lock, which means that the orders of
        // "Maria A" are shown and their count is stuck.
        QTRY_VERIFY(lock);
        QVERIFY(lock->isHeld());
        QVERIFY(state->counting());
        // Makes the stuck count obsolete. The lock must go only after this, or the count of "Maria
        // A" could still arrive in time to be shown.
        field->setText(QStringLiteral("Maria Ad"));
        lock.reset();
        QTRY_VERIFY(!state->searching());

        QCOMPARE(state->resultsText(), QStringLiteral("Maria Ad"));
        // "Maria" is missing because its orders were handed over too late. "Maria A" is here for
        // its orders but not in the list of counts below, because the next text overtook its
        // count.
        QCOMPARE(shownFor,
                 (QStringList{QString(), QStringLiteral("Maria A"), QStringLiteral("Maria Ad")}));
        QCOMPARE(countedFor, QStringList{QStringLiteral("Maria Ad")});
        QCOMPARE(state->foundCount(), 250);
    }

    // An order chosen among the last results while a newer search runs stays chosen when the
    // new results come: its row is highlighted where the new results hold it, none otherwise,
    // never another order's.
    void choiceKeptWhenNewResultsCome_data() {
        QTest::addColumn<int>("chosenRow");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<int>("rowAfter");
        // The first list is F-5, F-4, F-3, F-2, F-1, F-0, so row 4 is F-1. The longer text drops
        // F-3 and F-2, which moves F-1 up to row 2.
        QTest::newRow("found again") << 4 << "F-1" << 2;
        // Row 2 is F-3 at first. The new results no longer hold it, so no row may be highlighted,
        // although row 2 exists and now belongs to F-1.
        QTest::newRow("found no more") << 2 << "F-3" << -1;
    }

    void choiceKeptWhenNewResultsCome() {
        QFETCH(int, chosenRow);
        QFETCH(QString, chosen);
        QFETCH(int, rowAfter);
        openPatientHistory();
        HistoryFixture::recordFixtureDay(*m_history, *m_clock);
        ReportsPage page(new ReportsPageState(m_clock, m_history.get()), m_printer.get());
        page.resize(1600, 1000);
        page.show();
        auto* field = page.findChild<QLineEdit*>(QStringLiteral("historySearch"));
        auto* list = page.findChild<QListWidget*>(QStringLiteral("historyResults"));
        ReportsPageState* state = page.state();
        const auto ids = [state] {
            QStringList found;
            for (const HistoryEntry& entry : state->results())
                found.append(entry.orderId);
            return found;
        };
        QTest::keyClicks(field, QStringLiteral("e"));
        QTRY_VERIFY(!state->searching());
        QCOMPARE(ids(), (QStringList{"F-5", "F-4", "F-3", "F-2", "F-1", "F-0"}));
        {
            WriteLock lock(m_data->file(QStringLiteral("history.sqlite")));
            QVERIFY(lock.isHeld());
            queueWrite(QStringLiteral("W-1"));
            // The field now says "el", but that search waits behind the stuck write, so the row
            // chosen next is still one of the results for "e".
            QTest::keyClicks(field, QStringLiteral("l"));
            state->select(chosenRow);
            QCOMPARE(list->currentRow(), chosenRow);
            // The panel has to appear while the lock is still held, so opening an order can't
            // depend on the history's queue.
            QTRY_VERIFY(page.details());
            QCOMPARE(page.details()->order()->order_id, chosen);
        }
        QTRY_VERIFY(!state->searching());
        QCOMPARE(ids(), (QStringList{"F-5", "F-4", "F-1", "F-0"}));
        // The state's index and the list's highlighted row have to agree, or a click or key in the
        // list would act on another order than the one shown.
        QCOMPARE(state->selectedIndex(), rowAfter);
        QCOMPARE(list->currentRow(), rowAfter);
        // The chosen order is kept apart from its row: with the index at -1 the panel still shows
        // F-3.
        QVERIFY(page.details());
        QCOMPARE(page.details()->order()->order_id, chosen);
        QCOMPARE(state->selectedOrder()->order_id, chosen);

        // None chosen lets go of it.
        state->select(-1);
        QVERIFY(!state->selectedOrder());
        QVERIFY(!page.details());
    }

    void printReprintsTheSelectedOrder() {
        HistoryFixture::recordFixtureDay(*m_history, *m_clock);
        ReportsPage page(new ReportsPageState(m_clock, m_history.get()), m_printer.get());
        page.resize(1600, 1000);
        page.show();
        QTest::keyClicks(page.findChild<QLineEdit*>(QStringLiteral("historySearch")), "Bob");
        QTRY_COMPARE(listed(page).size(), 1);
        auto* list = page.findChild<QListWidget*>(QStringLiteral("historyResults"));
        // visualItemRect() gives the row's place within the viewport, so the click goes there and
        // not to the list widget around it.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(list->item(0)).center());
        QTRY_VERIFY(page.details());
        QCOMPARE(page.details()->order()->order_id, QStringLiteral("F-2"));
        QCOMPARE(page.details()->order()->customer_name, QStringLiteral("Bob Stone"));
        // The order carries the address of the shop it came from, which a bare order id would not
        // tell.
        QCOMPARE(page.details()->order()->url, HistoryFixture::shopUrl);

        // Printed again even though it was never printed before, and twice on two presses.
        QTest::mouseClick(page.details()->printButton(), Qt::LeftButton);
        // The first job is waited for before the second press, so two jobs at the end mean that
        // each press printed once.
        QTRY_COMPARE(m_printing->jobs.size(), 1);
        QTest::mouseClick(page.details()->printButton(), Qt::LeftButton);
        QTRY_COMPARE(m_printing->jobs.size(), 2);
        for (const FakePrintingService::Job& job : m_printing->jobs)
            QVERIFY(
                pdfLines(job.pdf, 1).join(QLatin1Char('\n')).contains(QLatin1String("Bob Stone")));
        // A reprint is not an automatic print: the ledger is left alone.
        QVERIFY(m_data->readFile(QStringLiteral("printed_ids.json")).isEmpty());

        // A new search clears the selection and the panel.
        QTest::keyClicks(page.findChild<QLineEdit*>(QStringLiteral("historySearch")), "x");
        // One more key makes the text "Bobx", which finds nobody, and the chosen order is let go.
        // This differs from a choice made while a newer search was already running, which is kept.
        QTRY_VERIFY(!page.details());
    }

    // "Print day report" hands the chosen day's report to the station's print queue, which
    // follows it like a receipt.
    void printDayReportGoesToThePrintQueue() {
        HistoryFixture::recordFixtureDay(*m_history, *m_clock);
        // The paper has to be in the station's file before the report is printed, as its width is
        // checked below.
        m_data->writeFile(QStringLiteral("station.json"),
                          QByteArray(R"({"receiptPaper":"80 mm roll"})"));
        ReportsPage page(new ReportsPageState(m_clock, m_history.get()), m_printer.get());
        page.resize(1600, 1000);
        page.show();
        QTRY_VERIFY(!page.state()->loadingDay());
        QTest::mouseClick(page.findChild<QPushButton*>(QStringLiteral("printDayReportButton")),
                          Qt::LeftButton);
        QTRY_COMPARE(m_printing->jobs.size(), 1);
        QCOMPARE(m_printing->jobs.first().jobName, QStringLiteral("Day report 2024-12-14"));
        const QByteArray pdf = m_printing->jobs.first().pdf;
        // 80 mm is 80 / 25.4 x 72 = 226.77 points. Ten times that rounds to 2268, so the width is
        // compared to a tenth of a point.
        QCOMPARE(qRound(pdfPageSizes(pdf).first().width() * 10), 2268);
        const QStringList lines = pdfLines(pdf, 1);
        // Same day and figures as on the page, split further: the "other payment" group of 2
        // orders and £15.00 holds one PayPal order with all of the money, so the second adds
        // nothing.
        for (const char* line :
             {"Saturday 14 December 2024", "Orders 5", "Takings £59.00", "Cash 1 £12.40",
              "Card 2 £31.60", "PayPal 1 £15.00", "Not accepted 2", "Without a readable total 1"})
            QVERIFY2(lines.contains(QString::fromUtf8(line)), qPrintable(lines.join('\n')));
        QTRY_COMPARE(page.findChild<QLabel*>(QStringLiteral("reportActionNote"))->text(),
                     QStringLiteral("The day report of Sat 14 Dec 2024 was sent to the printer."));
        // The queue followed the report to its end and has nothing left that did not reach paper.
        QVERIFY(m_printer->tickets().notOnPaper().isEmpty());
    }

    // "Export" asks for a folder, then writes the orders from the chosen day to "until" as CSV
    // and their day reports as PDF.
    void exportWritesTheChosenDays_data() {
        QTest::addColumn<QDate>("first");
        QTest::addColumn<QDate>("until");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("ids");
        // The ids are expected oldest first, the opposite of the search results. A single day
        // gives its name once, a range gives both dates joined by an underscore.
        QTest::newRow("one day") << QDate(2024, 12, 14) << QDate(2024, 12, 14) << "2024-12-14"
                                 << QStringList{"F-1", "F-2", "F-3", "F-4", "F-5"};
        QTest::newRow("two days") << QDate(2024, 12, 13) << QDate(2024, 12, 14)
                                  << "2024-12-13_2024-12-14"
                                  << QStringList{"F-0", "F-1", "F-2", "F-3", "F-4", "F-5"};
    }

    void exportWritesTheChosenDays() {
        QFETCH(QDate, first);
        QFETCH(QDate, until);
        QFETCH(QString, name);
        QFETCH(QStringList, ids);
        HistoryFixture::recordFixtureDay(*m_history, *m_clock);
        ReportsPage page(new ReportsPageState(m_clock, m_history.get()), m_printer.get());
        page.resize(1600, 1000);
        page.show();
        QVERIFY(page.actions()->exportFolder().endsWith(QLatin1String("Documents")));
        page.findChild<QDateEdit*>(QStringLiteral("reportDayPicker"))->setDate(first);
        QTRY_COMPARE(page.state()->day(), first);
        // Set after the first day has taken effect, so that a change of day can't alter the end of
        // the range afterwards.
        page.findChild<QDateEdit*>(QStringLiteral("exportUntilPicker"))->setDate(until);
        auto* exportButton = page.findChild<QPushButton*>(QStringLiteral("exportButton"));
        // Closed without a folder: nothing is written, and Export asks again next time.
        QTest::mouseClick(exportButton, Qt::LeftButton);
        QTRY_VERIFY(page.exportDialog() && page.exportDialog()->isVisible());
        // Called by name through the meta object, which returns false if there were no such slot.
        QVERIFY(QMetaObject::invokeMethod(page.exportDialog(), "reject"));
        // The page has to let go of the closed dialog, so that the next press opens one afresh.
        QTRY_VERIFY(!page.exportDialog());
        QTest::mouseClick(exportButton, Qt::LeftButton);
        QTRY_VERIFY(page.exportDialog() && page.exportDialog()->isVisible());
        QTemporaryDir folder;
        // As staff would: the folder typed into the dialog's name field, then "Export here".
        page.exportDialog()->setDirectory(folder.path());
        page.exportDialog()->selectFile(folder.path());
        // The button is looked up inside the dialog, which works only with Qt's own file dialog,
        // as a native one has no such child widgets.
        auto* here =
            page.exportDialog()->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Open);
        QVERIFY(here);
        QCOMPARE(here->text(), QStringLiteral("Export here"));
        QTRY_VERIFY(here->isEnabled());
        QTest::mouseClick(here, Qt::LeftButton);
        const QString csv = folder.filePath(QStringLiteral("orders-%1.csv").arg(name));
        const QString pdf = folder.filePath(QStringLiteral("day-report-%1.pdf").arg(name));
        // Only the PDF is waited for. The CSV is opened straight after, so it has to be written
        // first.
        QTRY_VERIFY(QFile::exists(pdf));
        QCOMPARE(page.actions()->exportFolder(), folder.path());
        QFile csvFile(csv);
        QVERIFY(csvFile.open(QIODevice::ReadOnly));
        const QList<QByteArray> records = csvFile.readAll().split('\n');
        QStringList exported;
        // The first record is the header, and the text after the last line break is empty. The id
        // is the second column. Splitting at commas holds as long as the columns up to the id
        // contain none themselves.
        for (const QByteArray& record : records.mid(1)) {
            if (!record.isEmpty())
                exported.append(QString::fromUtf8(record.split(',').at(1)));
        }
        QCOMPARE(exported, ids);
        QFile pdfFile(pdf);
        QVERIFY(pdfFile.open(QIODevice::ReadOnly));
        const QByteArray pdfBytes = pdfFile.readAll();
        QStringList lines;
        for (int page = 1; page <= pdfPageSizes(pdfBytes).size(); ++page)
            lines += pdfLines(pdfBytes, page);
        // Each day has its own report with its own heading, so the two-day range has it twice. The
        // takings of £59.00 are in both cases, since both ranges include the 14th.
        QCOMPARE(lines.count(QStringLiteral("Day report")), first == until ? 1 : 2);
        QVERIFY(lines.contains(QStringLiteral("Takings £59.00")));
        QTRY_VERIFY(page.findChild<QLabel*>(QStringLiteral("reportActionNote"))
                        ->text()
                        .startsWith(QStringLiteral("%1 orders exported to").arg(ids.size())));
    }

    // A customer found by a search has their details erased from every order once staff
    // confirm, after being told how many orders it touches.
    void eraseCustomerAfterConfirmation_data() {
        // The object name of the button to press in the question, and how many orders can still be
        // found under the customer's name afterwards.
        QTest::addColumn<QString>("press");
        QTest::addColumn<int>("hartsLeft");
        QTest::newRow("confirmed") << "confirmButton" << 0;
        QTest::newRow("cancelled") << "cancelButton" << 2;
    }

    void eraseCustomerAfterConfirmation() {
        QFETCH(QString, press);
        QFETCH(int, hartsLeft);
        HistoryFixture::recordFixtureDay(*m_history, *m_clock);
        ReportsPage page(new ReportsPageState(m_clock, m_history.get()), m_printer.get());
        page.resize(1600, 1000);
        page.show();
        auto* erase = page.findChild<QPushButton*>(QStringLiteral("eraseCustomerButton"));
        // Without a chosen order there is no customer to erase, so the button is out of sight
        // until select(0) below.
        QVERIFY(erase->isHidden());
        QTest::keyClicks(page.findChild<QLineEdit*>(QStringLiteral("historySearch")), "Amelia");
        QTRY_COMPARE(page.state()->results().size(), 2);
        page.state()->select(0);
        QTRY_VERIFY(erase->isVisible());
        QTest::mouseClick(erase, Qt::LeftButton);
        QTRY_COMPARE(
            VisibleDialogs::showing(QStringLiteral("Erase this customer's details")).size(), 1);
        QDialog* question =
            VisibleDialogs::showing(QStringLiteral("Erase this customer's details")).first();
        const QString said = VisibleDialogs::texts(question).join(QLatin1Char('\n'));
        // The question names the customer and the number of orders. The two belong to different
        // days, so the erasing reaches beyond the day on show.
        QVERIFY2(said.contains(QStringLiteral("Amelia Hart, 07700 900123")), qPrintable(said));
        QVERIFY2(said.contains(QStringLiteral("from 2 order(s)")), qPrintable(said));
        QTest::mouseClick(question->findChild<QPushButton*>(press), Qt::LeftButton);
        // Waits until no dialog is left, so a second question or an error message would fail the
        // test here.
        QTRY_VERIFY(VisibleDialogs::all().isEmpty());
        if (hartsLeft == 0) {
            // The note comes after the erasing, and only then is the renewed search waited for,
            // since before that the state may not have started it.
            QTRY_COMPARE(page.findChild<QLabel*>(QStringLiteral("reportActionNote"))->text(),
                         QStringLiteral("The customer's details were erased from 2 order(s)."));
            // The search is run again: the erased name is found no more.
            QTRY_VERIFY(!page.state()->searching());
            QCOMPARE(page.state()->results().size(), 0);
            QVERIFY(erase->isHidden());
        }
        // Asks the history itself, as the page could merely have hidden the orders. result()
        // blocks until the answer is there. Name and phone number are searched for separately,
        // because each could be left behind without the other.
        QCOMPARE(m_history->search(QStringLiteral("Amelia")).result().size(), hartsLeft);
        QCOMPARE(m_history->search(QStringLiteral("900123")).result().size(), hartsLeft);
        // The figures stay.
        QCOMPARE(m_history->dayReport(HistoryFixture::fixtureDay()).result().totalPence, 5900);
    }

    // The sidebar's "Reports" opens the page; the two screenshots at 1920x1080.
    void screenshots() {
        // Both sets fall on the 14th, so the 51 orders checked below are the demo day's together
        // with the five of the fixture.
        HistoryFixture::recordDemoDay(*m_history, *m_clock, QDate(2024, 12, 14));
        HistoryFixture::recordFixtureDay(*m_history, *m_clock);
        m_clock->set(QDateTime(QDate(2024, 12, 14), QTime(23, 0)));
        QWidget window;
        // Only the printer service and the history are given, as the reports page needs no more.
        // The layout is a child of the local window and is destroyed with it, before cleanup()
        // resets the two.
        auto* layout = new MainLayout(
            24.0, StationServices{nullptr, m_printer.get(), m_history.get(), nullptr}, nullptr,
            &window);
        auto* column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(layout);
        window.resize(1920, 1080);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTest::mouseClick(layout->sideBar()->item(QStringLiteral("Reports")), Qt::LeftButton);
        // The page has to be the current one as soon as the click returns. The cast gives null if
        // another page was opened.
        auto* page = qobject_cast<ReportsPage*>(layout->currentPage());
        QVERIFY(page);
        // The page made its own state over the system clock: show the demo day.
        page->findChild<QDateEdit*>(QStringLiteral("reportDayPicker"))
            ->setDate(QDate(2024, 12, 14));
        QTRY_COMPARE(figure(*page, "orders")->text(), QStringLiteral("51"));
        QTRY_VERIFY(!page->state()->loadingDay());
        settle();
        QPixmap shot = window.grab();
        QCOMPARE(shot.size(), QSize(1920, 1080));
        QVERIFY(!saveScreenshot(shot, QStringLiteral("reports_demo_day_1920x1080")).isEmpty());

        QTest::keyClicks(page->findChild<QLineEdit*>(QStringLiteral("historySearch")), "Hart");
        // At least two, because the fixture has two orders of this name and the demo day may add
        // more.
        QTRY_VERIFY(page->state()->results().size() >= 2);
        page->state()->select(0);
        QTRY_VERIFY(page->details());
        settle();
        QVERIFY(page->details()->isVisible());
        // The panel may lie below the visible part of the scroll area, so it is scrolled into view
        // and the events settle again before the grab.
        layout->contentArea()->ensureWidgetVisible(page->details(), 0, 0);
        settle();
        shot = window.grab();
        QVERIFY(!saveScreenshot(shot, QStringLiteral("reports_search_result_1920x1080")).isEmpty());

        // The smallest screen: the day's actions and figures fit across it.
        window.resize(1024, 768);
        // Goes back to the top left corner, undoing the scrolling above, as the controls checked
        // next would otherwise be measured away from their first place.
        layout->contentArea()->ensureVisible(0, 0);
        settle();
        for (const char* name : {"printDayReportButton", "exportUntilPicker", "exportButton"}) {
            auto* control = page->findChild<QWidget*>(QLatin1String(name));
            QVERIFY(control->isVisible());
            // Measured in the window's coordinates after scrolling, so a control that sticks out
            // to the right by one pixel fails, and the message names it.
            const QRect place(control->mapTo(&window, QPoint(0, 0)), control->size());
            QVERIFY2(QRect(QPoint(0, 0), window.size()).contains(place), name);
        }
        shot = window.grab();
        QCOMPARE(shot.size(), QSize(1024, 768));
        QVERIFY(!saveScreenshot(shot, QStringLiteral("reports_demo_day_1024x768")).isEmpty());
    }
};

// Runs the private slots in the order they are declared, with a QApplication for the widgets. The
// moc include after it brings in the generated code for the class above.
QTEST_MAIN(TestReportsPage)
#include "test_reports_page.moc"

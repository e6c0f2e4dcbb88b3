// The Reports page on a year of order history (40,000 orders over the 365 days up to today) and
// on an empty history: opening the page, changing its day, and searching, each timed from the
// user's action to the window's paint of the answer. The year is recorded once per invocation
// through OrderHistory, as the station records its orders replies; each run opens it afresh.
//
// A search typed fast is also timed key by key (each key to the paint of the results of the text
// typed up to it or further; the slowest key of the run is reported), and the longest time the
// UI thread's event loop went without turning while it was typed is reported as its UI gap.
//
// Prints one line per sample, "history <measure> <year|empty> <ms>", and a note on the file on
// standard error. Option: --runs N (default 10). Run by tools/run-bench.sh.
#include "pages/reports/reports_page.h"
#include "services/order_history.h"
#include "support/fixed_clock.h"

#include <QApplication>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <array>
#include <cstdio>
#include <functional>

using Json = nlohmann::ordered_json;

namespace {

constexpr int yearOrders = 40000;
constexpr int yearDays = 365;
constexpr int customers = 6000;
constexpr int keyGapMs = 40;
constexpr QSize windowSize(1920, 1080);
const QString shopUrl = QStringLiteral("https://shop.bench");

// What staff type: a part of a name, a run of phone digits, a part of an order id, and an
// accented name without its accents.
struct Search {
    const char* key;
    const char* text;
};
constexpr std::array<Search, 4> searches{{
    {"name", "har"},
    {"phone", "978 81"},
    {"id", "1234"},
    {"unaccented", "chloe"},
}};

// --- a year of orders ---

struct Dish {
    const char* name;
    int pence;
};

constexpr std::array<Dish, 12> menu{{
    {"Chicken Burger", 550},
    {"Large Chips", 250},
    {"Coca-Cola 330ml", 120},
    {"Margherita Pizza 12\"", 899},
    {"Doner Kebab", 750},
    {"Chicken Tikka Masala", 895},
    {"Pilau Rice", 295},
    {"Garlic Naan", 250},
    {"Fish & Chips", 850},
    {"Mushy Peas", 180},
    {"Veggie Wrap", 625},
    {"Onion Rings", 300},
}};

constexpr std::array<const char*, 32> firstNames{
    "Amelia", "Oliver", "Isla",  "Harry",   "Ava",   "Jack",   "Mia",    "Noah",
    "Sophie", "Leo",    "Grace", "Oscar",   "Chloé", "Arthur", "Zoë",    "Muhammad",
    "Freya",  "George", "Emily", "Charlie", "Renée", "José",   "Aoife",  "Priya",
    "Ella",   "Thomas", "Lily",  "Jacob",   "Chloe", "Ravi",   "Hannah", "Léa"};
constexpr std::array<const char*, 32> lastNames{
    "Hart",   "Smith",  "Jones",    "Taylor", "Brown",  "Williams", "Wilson", "Johnson",
    "Davies", "Patel",  "Khan",     "Harris", "Müller", "Núñez",    "O'Neil", "Clarke",
    "Walker", "Wright", "Thompson", "White",  "Hughes", "Edwards",  "Green",  "Hall",
    "Wood",   "Harper", "Singh",    "Lewis",  "Björk",  "Sharma",   "Moss",   "Fernández"};

struct Customer {
    std::string name;
    std::string tel;
};

std::string digitsText(QRandomGenerator& random, int count) {
    std::string digits;
    for (int i = 0; i < count; ++i)
        digits.push_back(static_cast<char>('0' + random.bounded(10)));
    return digits;
}

// Mobiles as most people give them, and landlines written as some do.
std::string phoneNumber(QRandomGenerator& random) {
    switch (random.bounded(5)) {
    case 0:
        return "+44 (0)113 " + digitsText(random, 3) + " " + digitsText(random, 4);
    case 1:
        return "0161 " + digitsText(random, 3) + " " + digitsText(random, 4);
    default:
        return "07" + digitsText(random, 3) + " " + digitsText(random, 6);
    }
}

QList<Customer> regulars(QRandomGenerator& random) {
    QList<Customer> people;
    for (int i = 0; i < customers; ++i) {
        people.append({std::string(firstNames.at(random.bounded(int(firstNames.size())))) + " " +
                           lastNames.at(random.bounded(int(lastNames.size()))),
                       phoneNumber(random)});
    }
    return people;
}

std::string poundsText(int pence) {
    return QStringLiteral("%1.%2")
        .arg(pence / 100)
        .arg(pence % 100, 2, 10, QLatin1Char('0'))
        .toStdString();
}

Json orderOf(int serial, const QDateTime& placed, const Customer& customer,
             QRandomGenerator& random) {
    std::string items;
    int pence = 0;
    const int lines = 1 + random.bounded(4);
    for (int line = 0; line < lines; ++line) {
        const Dish& dish = menu.at(random.bounded(int(menu.size())));
        const int quantity = 1 + random.bounded(3);
        pence += quantity * dish.pence;
        if (!items.empty())
            items += "<br>";
        items += std::to_string(quantity) + "x " + dish.name + " - " + poundsText(dish.pence);
    }
    const bool delivery = random.bounded(3) != 0;
    if (delivery)
        pence += 200;
    const QString format = QStringLiteral("yyyy-MM-dd HH:mm:ss");
    Json order = {
        {"order_id", std::to_string(100000 + serial)},
        {"customer_name", customer.name},
        {"customer_tel", customer.tel},
        {"items", items},
        {"CNT", std::to_string(lines)},
        {"order_status", "completed"},
        {"delivery_collection", delivery ? "Delivery" : "Collection"},
        {"delivery_value", delivery ? "2.00" : "0.00"},
        {"order_total", poundsText(pence)},
        {"payment_method", random.bounded(5) < 2 ? "Cash" : "Card"},
        {"discount_value", "0.00"},
        {"order_time", placed.toString(format).toStdString()},
        {"order_for_time", placed.addSecs(40 * 60).toString(format).toStdString()},
        {"order_note", random.bounded(4) == 0 ? "Please ring the bell twice" : ""},
    };
    if (delivery)
        order["delAdd"] = std::to_string(1 + random.bounded(200)) + " Mill Lane<br>Leeds LS1 4AB";
    return order;
}

// Records the year as the station would: each day's orders as one orders reply, and the orders
// of the days the bench shows accepted a few minutes after they were placed.
void recordYear(const QString& path, const QList<QDate>& shownDays) {
    auto clock = std::make_shared<FixedClock>(QDateTime::currentDateTime());
    OrderHistory history(path, clock);
    QRandomGenerator random(20261218);
    const QList<Customer> people = regulars(random);
    const QDate today = QDate::currentDate();
    int serial = 0;
    for (int day = 0; day < yearDays; ++day) {
        const QDate date = today.addDays(day - yearDays + 1);
        const int count = (day + 1) * yearOrders / yearDays - serial;
        Json reply = Json::array();
        // From 11:00 to 22:30, in order.
        QDateTime placed(date, QTime(11, 0));
        const int spacing = (11 * 3600 + 1800) / count;
        for (int i = 0; i < count; ++i, ++serial) {
            placed = placed.addSecs(1 + random.bounded(spacing));
            reply.push_back(
                orderOf(serial, placed, people.at(random.bounded(int(people.size()))), random));
        }
        clock->set(placed.addSecs(60));
        history.recordReceived(reply, shopUrl);
        if (!shownDays.contains(date))
            continue;
        for (const Json& order : reply) {
            const OrderPtr model = OrderModel::fromJson(order, shopUrl);
            clock->set(QDateTime::fromString(QString::fromStdString(order["order_time"]),
                                             QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                           .addSecs(120 + random.bounded(480)));
            history.markAccepted(*model);
        }
    }
    history.flush().waitForFinished();
}

// --- timing the page ---

double msSince(const QElapsedTimer& clock, qint64 startNs) {
    return static_cast<double>(clock.nsecsElapsed() - startNs) / 1e6;
}

void runEventLoopFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

// Watches the widgets' paint passes: counts their update requests and paint events, and calls
// `painted` once a pass and its flush are over (a zero timer after it, as the station's stall
// probe does).
class PaintWatch : public QObject {
public:
    std::function<void()> painted;
    // Called just before `painted`.
    std::function<void()> keysPainted;
    int requests = 0;
    int drawings = 0;
    // The paints of one widget: the results list, which lays its rows out on a timer and paints
    // them after that.
    QObject* tracked = nullptr;
    int trackedPaints = 0;

    bool eventFilter(QObject* watched, QEvent* event) override {
        const bool drawing =
            event->type() == QEvent::UpdateRequest || event->type() == QEvent::Paint;
        if (drawing && watched->isWidgetType()) {
            ++drawings;
            if (event->type() == QEvent::UpdateRequest)
                ++requests;
            if (event->type() == QEvent::Paint && watched == tracked)
                ++trackedPaints;
            if (!m_pending) {
                m_pending = true;
                QTimer::singleShot(0, this, [this] {
                    m_pending = false;
                    if (keysPainted)
                        keysPainted();
                    if (painted)
                        painted();
                });
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool m_pending = false;
};

// Receives an event posted behind the update requests already queued (they are posted at low
// priority too), so it arrives once they have been painted.
class BehindUpdates : public QObject {
public:
    std::function<void()> arrived;
    void post() {
        QCoreApplication::postEvent(this, new QEvent(QEvent::User), Qt::LowEventPriority);
    }
    bool event(QEvent* event) override {
        if (event->type() != QEvent::User)
            return QObject::event(event);
        if (arrived)
            arrived();
        return true;
    }
};

// The longest time the event loop went without turning while it watched, measured as the
// station's stall probe does: by the late ticks of a timer of a few milliseconds.
class GapWatch : public QObject {
public:
    GapWatch() {
        m_tick.setTimerType(Qt::PreciseTimer);
        m_tick.setInterval(2);
        QObject::connect(&m_tick, &QTimer::timeout, this, [this] { lap(); });
    }
    void start() {
        m_longestNs = 0;
        m_sinceTick.start();
        m_tick.start();
    }
    double stop() {
        lap();
        m_tick.stop();
        return static_cast<double>(m_longestNs) / 1e6;
    }

private:
    void lap() {
        m_longestNs = std::max(m_longestNs, m_sinceTick.nsecsElapsed());
        m_sinceTick.restart();
    }

    QTimer m_tick;
    QElapsedTimer m_sinceTick;
    qint64 m_longestNs = 0;
};

// The keys of a search typed fast: when each was pressed and when the results of the text typed
// up to it (or further) were first painted after it.
struct TypedKeys {
    QString text;
    QList<qint64> pressedNs;
    QList<double> answeredMs;
    // The longest part of the text whose results are painted, and the longest the page has
    // changed to show (painted by the next pass that draws anything, and by the results list's
    // own paint when its rows changed).
    int paintedUpTo = -1;
    int shownUpTo = -1;
    int drawingsAtShown = 0;
    QList<HistoryEntry> rows;
    bool rowsChanged = false;
    int rowPaintsAtShown = 0;
};

class HistoryBench {
public:
    explicit HistoryBench(PaintWatch& watch) : m_watch(watch) { m_clock.start(); }

    // Opens the page once without reporting, so that no measure pays for what Qt does only the
    // first time (fonts, styles, the chart's first layout).
    void warmUp(const QString& path) {
        m_reporting = false;
        run(path, "");
        m_reporting = true;
    }

    void run(const QString& path, const char* history) {
        OrderHistory store(path);
        waitFor(store.flush());
        m_history = history;

        std::unique_ptr<ReportsPage> page;
        report("open", untilPainted(
                           [&] {
                               page = std::make_unique<ReportsPage>(&store, nullptr);
                               page->setGeometry(QRect(QPoint(0, 0), windowSize));
                               page->show();
                               m_page = page.get();
                           },
                           [this] {
                               return !m_page->state()->loadingDay() && m_page->windowHandle() &&
                                      m_page->windowHandle()->isExposed();
                           }));
        settle(store);

        const QDate otherDay = QDate::currentDate().addDays(-7);
        auto* picker = page->findChild<QDateEdit*>(QStringLiteral("reportDayPicker"));
        report("day-change", untilPainted([picker, otherDay] { picker->setDate(otherDay); },
                                          [this, otherDay] {
                                              return !m_page->state()->loadingDay() &&
                                                     m_page->state()->day() == otherDay;
                                          }));
        settle(store);

        auto* field = page->findChild<QLineEdit*>(QStringLiteral("historySearch"));
        m_watch.tracked =
            page->findChild<QListWidget*>(QStringLiteral("historyResults"))->viewport();
        for (const Search& search : searches) {
            const QString text = QString::fromUtf8(search.text);
            clear(*field, store);
            watchKeys(text);
            m_gaps.start();
            typeAllButLast(*field, text);
            report(QByteArray("typed-") + search.key,
                   untilAnswered([&] { press(*field, text.back()); }));
            const double gap = m_gaps.stop();
            report(QByteArray("keys-") + search.key, slowestKey());
            report(QByteArray("typing-gap-") + search.key, gap);
            clear(*field, store);
            report(QByteArray("once-") + search.key, untilAnswered([&] { field->setText(text); }));
        }
        m_page = nullptr;
        m_watch.tracked = nullptr;
    }

private:
    void report(const QByteArray& measure, double ms) {
        if (!m_reporting)
            return;
        std::printf("history %s %s %.2f\n", measure.constData(), m_history, ms);
        std::fflush(stdout);
    }

    template <typename T> void waitFor(const QFuture<T>& future) {
        while (!future.isFinished())
            runEventLoopFor(1);
    }

    // Lets the history finish what it was asked and the page paint what came of it.
    void settle(OrderHistory& store) {
        waitFor(store.flush());
        runEventLoopFor(150);
    }

    void clear(QLineEdit& field, OrderHistory& store) {
        field.clear();
        settle(store);
    }

    // Times the keys of `text` from now on (see TypedKeys), until slowestKey().
    void watchKeys(const QString& text) {
        m_keys = TypedKeys();
        m_keys.text = text;
        m_keys.rows = m_page->state()->results();
        // After the page's own slot, so the page shows the change first.
        m_keysShown = QObject::connect(m_page->state(), &ReportsPageState::changed, [this] {
            const QString shown = m_page->state()->resultsText();
            for (int upTo = int(m_keys.text.size()) - 1; upTo > m_keys.shownUpTo; --upTo) {
                if (shown == m_keys.text.left(upTo + 1)) {
                    m_keys.shownUpTo = upTo;
                    m_keys.drawingsAtShown = m_watch.drawings;
                    m_keys.rowsChanged = m_page->state()->results() != m_keys.rows;
                    m_keys.rows = m_page->state()->results();
                    m_keys.rowPaintsAtShown = m_watch.trackedPaints;
                    break;
                }
            }
        });
        m_watch.keysPainted = [this] {
            if (m_keys.shownUpTo <= m_keys.paintedUpTo ||
                m_watch.drawings <= m_keys.drawingsAtShown ||
                (m_keys.rowsChanged && m_watch.trackedPaints <= m_keys.rowPaintsAtShown))
                return;
            const qint64 now = m_clock.nsecsElapsed();
            for (int key = m_keys.paintedUpTo + 1; key <= m_keys.shownUpTo; ++key)
                m_keys.answeredMs.append(static_cast<double>(now - m_keys.pressedNs.at(key)) / 1e6);
            m_keys.paintedUpTo = m_keys.shownUpTo;
        };
    }

    // The longest a key of the text watched waited for its results (keys still unanswered, whose
    // answer needed no paint, count until now).
    double slowestKey() {
        QObject::disconnect(m_keysShown);
        m_watch.keysPainted = nullptr;
        double slowest = 0;
        for (const double ms : std::as_const(m_keys.answeredMs))
            slowest = std::max(slowest, ms);
        for (qsizetype key = m_keys.answeredMs.size(); key < m_keys.pressedNs.size(); ++key)
            slowest = std::max(slowest, msSince(m_clock, m_keys.pressedNs.at(key)));
        return slowest;
    }

    void press(QLineEdit& field, QChar key) {
        m_keys.pressedNs.append(m_clock.nsecsElapsed());
        QTest::keyClick(&field, key.toLatin1());
    }

    // One key at a time, keyGapMs apart, up to the moment the last key is due.
    void typeAllButLast(QLineEdit& field, const QString& text) {
        const qint64 first = m_clock.nsecsElapsed();
        for (int i = 0; i + 1 < text.size(); ++i) {
            press(field, text.at(i));
            const qint64 due = first + qint64(i + 1) * keyGapMs * 1000000;
            runEventLoopFor(
                static_cast<int>(std::max<qint64>(0, due - m_clock.nsecsElapsed()) / 1000000));
        }
    }

    // A search's answer is the page's second change after `search`: the search itself changes
    // the page at once, and searches it made obsolete are dropped without a change. (On an empty
    // history the answer may come before `search` returns.) When it brings other rows, it is
    // painted once the results list has painted them too.
    double untilAnswered(const std::function<void()>& search) {
        int changes = 0;
        const QList<HistoryEntry> rowsBefore = m_page->state()->results();
        bool rowsChanged = false;
        int rowPaints = 0;
        const QMetaObject::Connection counted =
            QObject::connect(m_page->state(), &ReportsPageState::changed, [&] {
                if (++changes != 2)
                    return;
                rowsChanged = m_page->state()->results() != rowsBefore;
                rowPaints = m_watch.trackedPaints;
            });
        const double ms = untilPainted(
            search, [&changes] { return changes >= 2; },
            [&] { return !rowsChanged || m_watch.trackedPaints > rowPaints; });
        QObject::disconnect(counted);
        return ms;
    }

    // Does `act` and runs the event loop until `shown` holds and the window has painted it:
    // either a change of the page made it hold (then its paint is the pass that follows, if it
    // needs one), or a paint pass ended with it holding already; and `drawn`, when given, holds
    // too. Milliseconds from `act`.
    double untilPainted(const std::function<void()>& act, const std::function<bool()>& shown,
                        const std::function<bool()>& drawn = {}) {
        QEventLoop loop;
        double ms = -1;
        qint64 start = 0;
        const auto finish = [&] {
            if (ms < 0) {
                ms = msSince(m_clock, start);
                loop.quit();
            }
        };
        BehindUpdates behind;
        int requestsBefore = 0;
        int drawingsBefore = 0;
        bool armed = false;
        const auto drawnToo = [&] { return !drawn || drawn(); };
        behind.arrived = [&] {
            if (m_watch.requests == requestsBefore && drawnToo())
                finish(); // the change needed no new paint
        };
        m_watch.painted = [&] {
            if ((armed ? m_watch.drawings > drawingsBefore : shown()) && drawnToo())
                finish();
        };
        const auto onChange = [&] {
            if (armed || !shown())
                return;
            armed = true;
            requestsBefore = m_watch.requests;
            drawingsBefore = m_watch.drawings;
            behind.post();
        };
        // Connected after the page's own slot, so the page shows the change first; a page that
        // `act` makes is watched from then on.
        QMetaObject::Connection changes;
        if (m_page)
            changes =
                QObject::connect(m_page->state(), &ReportsPageState::changed, &loop, onChange);
        start = m_clock.nsecsElapsed();
        act();
        if (!changes)
            changes =
                QObject::connect(m_page->state(), &ReportsPageState::changed, &loop, onChange);
        QTimer::singleShot(30000, &loop, [] {
            std::fprintf(stderr, "bench_history: no paint within 30 s\n");
            std::exit(1);
        });
        if (ms < 0)
            loop.exec();
        QObject::disconnect(changes);
        m_watch.painted = nullptr;
        return ms;
    }

    PaintWatch& m_watch;
    GapWatch m_gaps;
    TypedKeys m_keys;
    QMetaObject::Connection m_keysShown;
    QElapsedTimer m_clock;
    ReportsPage* m_page = nullptr;
    const char* m_history = "";
    bool m_reporting = true;
};

int runsOption(const QStringList& arguments) {
    const qsizetype at = arguments.indexOf(QStringLiteral("--runs"));
    bool ok = false;
    const int runs = at >= 0 ? arguments.value(at + 1).toInt(&ok) : 10;
    return at >= 0 && (!ok || runs < 1) ? -1 : runs;
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const int runs = runsOption(app.arguments());
    if (runs < 0) {
        std::fprintf(stderr, "usage: bench_history [--runs N]\n");
        return 2;
    }
    QTemporaryDir folder;
    const QString year = folder.filePath(QStringLiteral("year.sqlite"));
    const QString empty = folder.filePath(QStringLiteral("empty.sqlite"));
    QElapsedTimer filling;
    filling.start();
    recordYear(year, {QDate::currentDate(), QDate::currentDate().addDays(-7)});
    std::fprintf(stderr, "bench_history: %d orders over %d days, %.1f MB, recorded in %.1f s\n",
                 yearOrders, yearDays, static_cast<double>(QFileInfo(year).size()) / 1e6,
                 static_cast<double>(filling.elapsed()) / 1000.0);

    PaintWatch watch;
    app.installEventFilter(&watch);
    HistoryBench bench(watch);
    bench.warmUp(empty);
    for (int run = 0; run < runs; ++run) {
        // Alternating, so that neither history always comes first.
        if (run % 2 == 0) {
            bench.run(year, "year");
            bench.run(empty, "empty");
        } else {
            bench.run(empty, "empty");
            bench.run(year, "year");
        }
    }
    return 0;
}

/*
 * Draws random sample orders from fixed lists of dishes, names, streets and notes. makeOrder()
 * fills one order in a single pass: item lines with a running subtotal in pence, then charge,
 * discount and total, then address, note and times. initialOrders() first gets its placing times
 * from placedTimesToday() and runs makeOrder() on each. They all draw from m_random through pick()
 * and chance(), so for a given seed an added or moved draw changes what is made after it.
 */
#include "sample_order_generator.h"

#include <QStringList>
#include <array>
#include <set>

namespace {

// The filled options must come first, since makeOrder() counts them up to the first nullptr.
// Prices are whole pence, so sums and totals stay exact.
struct MenuItem {
    const char* name;
    int pence;
    // Options a customer may add after a "~"; empty when the item has none.
    std::array<const char*, 3> options;
};

// Names avoid "-": the first "-" of an item line starts its price.
constexpr std::array<MenuItem, 18> menu{{
    {"Chicken Burger", 550, {"No mayo", "Add cheese", nullptr}},
    {"Double Cheeseburger", 695, {"No pickles", "Extra bacon", nullptr}},
    {"Veggie Burger", 525, {"Vegan cheese", nullptr, nullptr}},
    {"Pizza Margherita", 800, {"Extra cheese", "Thin crust", nullptr}},
    {"Pepperoni Pizza", 950, {"Stuffed crust", "Extra pepperoni", nullptr}},
    {"BBQ Chicken Pizza", 1050, {"No onions", nullptr, nullptr}},
    {"Chicken Doner Kebab", 750, {"Garlic sauce", "Chilli sauce", "No onions"}},
    {"Lamb Shish Kebab", 895, {"Salad on the side", "Chilli sauce", nullptr}},
    {"Fish and Chips", 850, {"Mushy peas", "Curry sauce", nullptr}},
    {"Chips", 200, {"Salt and vinegar", nullptr, nullptr}},
    {"Cheesy Chips", 320, {nullptr, nullptr, nullptr}},
    {"Onion Rings", 280, {nullptr, nullptr, nullptr}},
    {"Garlic Bread", 300, {"With cheese", nullptr, nullptr}},
    {"Chicken Wings (6)", 495, {"Hot sauce", "BBQ sauce", nullptr}},
    {"Coke 330ml", 120, {nullptr, nullptr, nullptr}},
    {"Diet Coke 330ml", 120, {nullptr, nullptr, nullptr}},
    {"Bottled Water", 100, {nullptr, nullptr, nullptr}},
    {"Chocolate Fudge Cake", 350, {nullptr, nullptr, nullptr}},
}};

// Some of these texts hold letters outside ASCII, so they are turned into QString with fromUtf8().
constexpr std::array firstNames{"Sarah", "James",    "Priya", "Tom",   "Aisha", "Daniel",
                                "Zoë",   "Mohammed", "Siân",  "Chloe", "Liam",  "Grace"};
constexpr std::array lastNames{"Thompson", "Patel",  "O'Brien", "Clarke", "Khan",
                               "Evans",    "Wilson", "Nowak",   "Hughes", "Brontë"};
constexpr std::array streets{"High Street", "Station Road", "Church Lane", "Victoria Road",
                             "Park Avenue", "Mill Street",  "Kirkgate",    "Otley Road"};
constexpr std::array towns{"Leeds LS1 4AB", "Leeds LS6 2QD", "Leeds LS11 5TX", "Leeds LS7 3HB",
                           "Headingley LS6 1BN"};
constexpr std::array notes{"Please ring the bell, the knocker is broken",
                           "No onions on anything please",
                           "Leave at the side door",
                           "Nut allergy: please take care",
                           "Please bring change for a £20 note",
                           "Extra napkins please"};

constexpr int deliveryChargePence = 250;
constexpr int collectionDiscountThresholdPence = 1500;

// The pence are padded to two digits: 1050 gives "10.50" and 1205 gives "12.05", not "12.5". Meant
// for amounts of zero or more.
QString amount(int pence) {
    return QStringLiteral("%1.%2").arg(pence / 100).arg(pence % 100, 2, 10, QLatin1Char('0'));
}

QString dateTimeText(const QDateTime& time) {
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Due times are whole minutes.
QDateTime wholeMinute(const QDateTime& time) {
    const QDateTime local = time.toLocalTime();
    // Built from hour and minute alone, so seconds are cut off, not rounded: 18:55:40 becomes
    // 18:55:00.
    return QDateTime(local.date(), QTime(local.time().hour(), local.time().minute()));
}

} // namespace

SampleOrderGenerator::SampleOrderGenerator(quint32 seed) : m_random(seed) {}

// Gives 0 to count - 1, which fits an array index directly; count must be above zero.
int SampleOrderGenerator::pick(int count) {
    return static_cast<int>(m_random.bounded(count));
}

// pick(100) gives 0 to 99, so 20 is true for 20 of the 100 values, 0 never and 100 always.
bool SampleOrderGenerator::chance(int percent) {
    return pick(100) < percent;
}

ShopOrder SampleOrderGenerator::makeOrder(const QDateTime& placedAt) {
    ShopOrder order;
    order.customerName =
        QStringLiteral("%1 %2").arg(QString::fromUtf8(firstNames[pick(firstNames.size())]),
                                    QString::fromUtf8(lastNames[pick(lastNames.size())]));
    order.customerTel = QStringLiteral("07700 900%1").arg(pick(1000), 3, 10, QLatin1Char('0'));

    QStringList lines;
    int subtotal = 0;
    // A set keeps a dish from appearing on two lines of one order, and its sorted indexes put the
    // lines in menu order.
    std::set<int> chosen;
    const int itemCount = 1 + pick(4);
    // A repeated pick adds nothing and is drawn again. The loop can end because at most 4 dishes
    // are wanted and the menu has more.
    while (static_cast<int>(chosen.size()) < itemCount)
        chosen.insert(pick(menu.size()));
    for (const int index : chosen) {
        const MenuItem& item = menu[index];
        // Three times out of four a single portion, otherwise 2 or 3.
        const int qty = chance(75) ? 1 : 2 + pick(2);
        // The line shows the price for the whole quantity: two Chicken Burgers at 550 pence read
        // "2x Chicken Burger - 11.00".
        const int linePence = qty * item.pence;
        subtotal += linePence;
        QString line = QStringLiteral("%1x %2 - %3")
                           .arg(qty)
                           .arg(QString::fromUtf8(item.name), amount(linePence));
        // An empty first slot means the dish has no options; this test also keeps pick() from
        // being called with 0.
        if (item.options[0] && chance(35)) {
            int options = 0;
            // The bound of 3 comes first, so a dish with all slots filled does not read past the
            // array.
            while (options < 3 && item.options[options])
                ++options;
            line += QLatin1Char('~') + QString::fromUtf8(item.options[pick(options)]);
        }
        lines.append(line);
    }
    // The dip has no price and leaves the subtotal alone, but it does count as a line in cnt
    // below.
    if (chance(20))
        lines.append(QStringLiteral("1x Garlic Mayo Dip"));
    order.items = lines.join(QStringLiteral("<br>"));
    // Counts lines, not portions: "3x Chips" alone gives 1.
    order.cnt = QString::number(lines.size());

    const bool delivery = chance(55);
    order.deliveryCollection = delivery ? QStringLiteral("Delivery") : QStringLiteral("Collection");
    const int deliveryPence = delivery ? deliveryChargePence : 0;
    order.deliveryValue = amount(deliveryPence);
    // A tenth off collections from 15.00 up, rounded down to whole pence: a subtotal of 1595 gives
    // 159 off and a total of 14.36. Deliveries get no discount.
    const int discountPence =
        !delivery && subtotal >= collectionDiscountThresholdPence ? subtotal / 10 : 0;
    order.discountValue = amount(discountPence);
    order.orderTotal = amount(subtotal + deliveryPence - discountPence);
    order.paymentMethod = chance(40) ? QStringLiteral("Cash") : QStringLiteral("Card");

    // A collection order leaves delAdd as it was.
    if (delivery) {
        QStringList address{QStringLiteral("%1 %2")
                                .arg(1 + pick(120))
                                .arg(QString::fromUtf8(streets[pick(streets.size())]))};
        if (chance(30))
            address.append(QStringLiteral("Flat %1").arg(1 + pick(12)));
        address.append(QString::fromUtf8(towns[pick(towns.size())]));
        order.delAdd = address.join(QStringLiteral("<br>"));
    }
    if (chance(30))
        order.orderNote = QString::fromUtf8(notes[pick(notes.size())]);

    order.status = QStringLiteral("processing");
    order.orderTime = dateTimeText(placedAt);
    // Mostly as soon as possible; now and then ordered ahead for later in the evening.
    const int minutesToDue = chance(15) ? 90 + 15 * pick(5) : (delivery ? 45 : 20);
    // A due time is 45 minutes ahead for delivery and 20 for collection, or 90 to 150 in steps of
    // 15 when ordered ahead. A delivery placed at 18:10:40 is due at 18:55:00.
    order.orderForTime = dateTimeText(wholeMinute(placedAt.addSecs(60 * minutesToDue)));
    return order;
}

QList<QDateTime> SampleOrderGenerator::placedTimesToday(int count, const QDateTime& now) {
    // The day so far is cut into `count` equal slots, one order at a random moment in each;
    // the newest is placed a minute or two before `now`. Just after midnight, when the day is
    // too short for that, orders go a few minutes apart into the evening before.
    const QDateTime local = now.toLocalTime();
    // 60 to 119 seconds before now.
    const qint64 newest = local.toSecsSinceEpoch() - (60 + pick(60));
    const qint64 dayStart = QDateTime(local.date(), QTime(0, 0)).toSecsSinceEpoch();
    // At noon, 24 orders get slots of about 1796 seconds, roughly half an hour each. The test on
    // count avoids a division by zero.
    const qint64 slot = count > 0 ? (newest - dayStart) / count : 0;
    QList<QDateTime> times;
    // Below three minutes a slot is too short; 24 orders need 72 minutes, so this way is taken
    // until about 01:13. It also catches a negative slot, when the newest time falls before
    // midnight.
    if (slot < 3 * 60) {
        qint64 placed = newest;
        for (int i = 0; i < count; ++i) {
            // The loop walks back in time, so prepending keeps the list oldest first.
            times.prepend(QDateTime::fromSecsSinceEpoch(placed));
            // Gaps run from 3 minutes to just under 11.
            placed -= 3 * 60 + pick(8 * 60);
        }
        return times;
    }
    // The last slot is left out because the newest order stands for it. Each random offset stays
    // below the slot length, so the times come out in order without sorting.
    for (int i = 0; i < count - 1; ++i)
        times.append(QDateTime::fromSecsSinceEpoch(dayStart + i * slot + pick(int(slot))));
    if (count > 0)
        times.append(QDateTime::fromSecsSinceEpoch(newest));
    return times;
}

QList<ShopOrder> SampleOrderGenerator::initialOrders(int count, const QDateTime& now) {
    const QList<QDateTime> placedTimes = placedTimesToday(count, now);
    QList<ShopOrder> orders;
    for (int i = 0; i < count; ++i) {
        ShopOrder order = makeOrder(placedTimes[i]);
        // The times are oldest first, so the last index is the newest order, which keeps the
        // "processing" set by makeOrder().
        if (i < count - 1)
            order.status = QStringLiteral("accepted");
        orders.append(std::move(order));
    }
    return orders;
}

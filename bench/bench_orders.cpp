// Costs that grow with the shop's history or with an order's size: the ledger test over years of
// printed ids, parsing a large order's items, and laying out its receipt.
#include "helpers/pdf_generator.h"
#include "models/order_model.h"
#include "services/printer_service.h"

#include <QtTest>

namespace {
// Joins the items with <br> into the one string that OrderModel::fromJson receives. Quantities
// cycle from 1 to 5 and the index goes into the name, so no two items are alike: i = 7 gives "3x
// Chicken Burger 7 - 5.50~No onions". The total stays 42.50 whatever the number of lines.
OrderPtr largeOrder(int lines) {
    QStringList items;
    for (int i = 0; i < lines; ++i)
        items.append(
            QStringLiteral("%1x Chicken Burger %2 - 5.50~No onions").arg(i % 5 + 1).arg(i));
    nlohmann::ordered_json json = {{"order_id", "90001"},
                                   {"customer_name", "Sam Patel"},
                                   {"customer_tel", "07700 900123"},
                                   {"items", items.join(QStringLiteral("<br>")).toStdString()},
                                   {"order_status", "processing"},
                                   {"delivery_collection", "Delivery"},
                                   {"order_total", "42.50"},
                                   {"payment_method", "Card"},
                                   {"discount_value", "2.50"},
                                   {"order_time", "2026-12-16 18:05:00"},
                                   {"order_for_time", "2026-12-16 18:45:00"},
                                   {"order_note", "Ring the bell twice"},
                                   {"delAdd", "12 High Street<br>Flat 2<br>Leeds LS1 4AB"}};
    return OrderModel::fromJson(json, QStringLiteral("https://shop.example"));
}
} // namespace

class BenchOrders : public QObject {
    Q_OBJECT

private slots:
    void ledgerOfYears() {
        // Ten years at 100 printed orders a day.
        QStringList ids;
        for (int i = 0; i < 365000; ++i)
            ids.append(QString::number(1000000 + i));
        // The doubled comma leaves an empty entry after the first id: "1000000,,1000001,...".
        const QString ledger = ids.first() + QStringLiteral(",,") + ids.mid(1).join(',');
        bool held = false;
        // The id sought is the last one added (1000000 + 364999), so a search from the front has
        // to pass all the others.
        QBENCHMARK {
            held = PrinterService::ledgerHolds(ledger, QStringLiteral("1364999"));
        }
        QVERIFY(held);
    }

    void parseItems() {
        const OrderPtr order = largeOrder(200);
        qsizetype count = 0;
        // The order is built before the timed block, so making its JSON and model is not measured.
        QBENCHMARK {
            count = order->getOrderItems().size();
        }
        QCOMPARE(count, 200);
    }

    void receiptLayout() {
        const OrderPtr order = largeOrder(12);
        QByteArray pdf;
        QBENCHMARK {
            pdf = buildReceiptPdf(*order, PrinterSetting{});
        }
        // Checks only that a PDF came out, not what is laid out in it.
        QVERIFY(pdf.startsWith("%PDF"));
    }
};

// Runs under a QCoreApplication, so nothing timed here may need widgets or a GUI application.
QTEST_GUILESS_MAIN(BenchOrders)
#include "bench_orders.moc"

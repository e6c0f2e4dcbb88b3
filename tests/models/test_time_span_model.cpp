/*
 * Checks the fixed list of time spans, including its order, and that a span's identity is its
 * label alone.
 */
#include "models/time_span_model.h"

#include <QSet>
#include <QTest>

using namespace std::chrono_literals;

class TestTimeSpanModel : public QObject {
    Q_OBJECT

private slots:
    void spansAreTheSevenFixedOnes_data() {
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("label");
        QTest::addColumn<qint64>("seconds");
        QTest::newRow("1") << 0 << "15 minutes" << qint64(900);
        QTest::newRow("2") << 1 << "30 minutes" << qint64(1800);
        QTest::newRow("3") << 2 << "45 minutes" << qint64(2700);
        // Label and duration are stored separately, so both are checked: 1 hour 15 minutes is 3600
        // + 900 = 4500 seconds.
        QTest::newRow("4") << 3 << "1 hour 15 minutes" << qint64(4500);
        QTest::newRow("5") << 4 << "1 hour 30 minutes" << qint64(5400);
        QTest::newRow("6") << 5 << "1 hour 45 minutes" << qint64(6300);
        QTest::newRow("7") << 6 << "2 hour" << qint64(7200);
    }
    void spansAreTheSevenFixedOnes() {
        QFETCH(int, position);
        QFETCH(QString, label);
        QFETCH(qint64, seconds);
        QCOMPARE(spans().size(), 7);
        QCOMPARE(spans().at(position).label, label);
        QCOMPARE(spans().at(position).duration.count(), seconds);
    }

    void equalityAndHashFollowTheLabelOnly() {
        const TimeSpanModel a{QStringLiteral("15 minutes"), 900s};
        const TimeSpanModel sameLabel{QStringLiteral("15 minutes"), 60s};
        const TimeSpanModel otherLabel{QStringLiteral("30 minutes"), 900s};
        QVERIFY(a == sameLabel);
        QVERIFY(!(a == otherLabel));
        // Equal spans must hash alike, or a set could hold both.
        QCOMPARE(qHash(a), qHash(sameLabel));
        QCOMPARE(std::hash<TimeSpanModel>{}(a), std::hash<TimeSpanModel>{}(sameLabel));
        const QSet<TimeSpanModel> set{a, sameLabel, otherLabel};
        // sameLabel merges with a despite its 60 seconds, while otherLabel stays separate although
        // it shares a's 900 seconds.
        QCOMPARE(set.size(), 2);
    }
};

QTEST_GUILESS_MAIN(TestTimeSpanModel)
#include "test_time_span_model.moc"

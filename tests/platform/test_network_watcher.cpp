#include "platform/network_watcher.h"

#include <QtTest>

using Reachability = QNetworkInformation::Reachability;

class TestNetworkWatcher : public QObject {
    Q_OBJECT

private slots:
    void comingBackOnline_data() {
        QTest::addColumn<Reachability>("before");
        QTest::addColumn<Reachability>("now");
        QTest::addColumn<bool>("cameBack");
        QTest::newRow("disconnected to online")
            << Reachability::Disconnected << Reachability::Online << true;
        QTest::newRow("local network to online")
            << Reachability::Local << Reachability::Online << true;
        QTest::newRow("site to online") << Reachability::Site << Reachability::Online << true;
        QTest::newRow("unknown to online") << Reachability::Unknown << Reachability::Online << true;
        QTest::newRow("online stays online")
            << Reachability::Online << Reachability::Online << false;
        QTest::newRow("going offline")
            << Reachability::Online << Reachability::Disconnected << false;
        QTest::newRow("offline to local")
            << Reachability::Disconnected << Reachability::Local << false;
    }
    void comingBackOnline() {
        QFETCH(Reachability, before);
        QFETCH(Reachability, now);
        QFETCH(bool, cameBack);
        QCOMPARE(cameBackOnline(before, now), cameBack);
    }
};

QTEST_GUILESS_MAIN(TestNetworkWatcher)
#include "test_network_watcher.moc"

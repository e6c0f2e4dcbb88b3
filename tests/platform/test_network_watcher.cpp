/*
 * Checks when a change of reachability counts as coming back online, and where and when Qt's
 * network backend is loaded. The first part is a plain function of two states, tested from a
 * table. The second depends on order, because QNetworkInformation has one instance per process:
 * the gate is held, the watcher is created, and the instance may appear only after the gate opens.
 */
#include "common/app_thread.h"
#include "common/async.h"
#include "common/startup_gate.h"
#include "platform/network_watcher.h"

#include <QThread>
#include <QtTest>

using Reachability = QNetworkInformation::Reachability;

class TestNetworkWatcher : public QObject {
    Q_OBJECT

private slots:
    // What counts is a change into Online from another state. Local and Site rank as not online,
    // so Disconnected to Local is no return, and Unknown to Online is one.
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

    // The system backend is loaded off the calling (UI) thread, on the thread given, which keeps
    // running its events; not before the start-up gate opens.
    void backendIsLoadedOnItsThreadOnceTheGateOpens() {
        if (QNetworkInformation::availableBackends().isEmpty())
            QSKIP("No reachability backend on this machine");
        // As main makes it: the application's, for the rest of the run.
        auto* reachability = new AppThread(QStringLiteral("reachability"));
        // The thread is not deleted here, because the instance loaded onto it outlives this test.
        reachability->start();
        StartupGate gate;
        // Held before the watcher is made; with an open gate the loading could start at once.
        gate.hold();
        const std::unique_ptr<NetworkWatcher> watcher = createNetworkWatcher(reachability, &gate);
        // Waiting for an empty task gives the thread a turn, so a null instance afterwards means
        // the loading is held back, not merely late.
        runOnThread(reachability, [] {}).waitForFinished();
        QCOMPARE(QNetworkInformation::instance(), nullptr);

        gate.open();
        QTRY_VERIFY(QNetworkInformation::instance());
        QThread* home = QNetworkInformation::instance()->thread();
        // An object's events are handled by the thread it belongs to, so that thread has to be the
        // given one and still be running.
        QCOMPARE(home, reachability);
        QVERIFY(home->isRunning());
    }
};

QTEST_GUILESS_MAIN(TestNetworkWatcher)
#include "test_network_watcher.moc"

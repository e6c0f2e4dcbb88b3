// One station per data folder: the lock, the socket name, the request to bring the window
// forward, and the real orvak program started twice on one folder.
#include "platform/data_folder_lock.h"
#include "platform/single_instance.h"
#include "support/demo_shop_process.h"
#include "support/station_process.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFuture>
#include <QTemporaryDir>
#include <QTest>
#include <QtConcurrent>
#include <csignal>
#include <memory>

namespace {

const QByteArray broughtForward = "Orvak is already running; its window was brought forward\n";

int pdfCount(const QString& folder) {
    return int(QDir(folder).entryList({QStringLiteral("*.pdf")}, QDir::Files).size());
}

} // namespace

class TestSingleInstance : public QObject {
    Q_OBJECT

    QTemporaryDir m_root;

    StationProcess::Setup setup(const QString& name, bool supervised = true) const {
        StationProcess::Setup setup;
        setup.dataDir = m_root.filePath(name + QStringLiteral("/data"));
        setup.printerDir = m_root.filePath(name + QStringLiteral("/printer"));
        setup.stateHome = m_root.filePath(name + QStringLiteral("/state"));
        setup.supervised = supervised;
        QDir().mkpath(setup.printerDir);
        return setup;
    }

private slots:
    void initTestCase() { QVERIFY(m_root.isValid()); }

    void serverNameIsTheFoldersOwn_data() {
        QTest::addColumn<QString>("spelling");
        QTest::newRow("as made") << QStringLiteral("names/data");
        QTest::newRow("trailing slash") << QStringLiteral("names/data/");
        QTest::newRow("dot segments") << QStringLiteral("names/other/../data/.");
        QTest::newRow("through a link") << QStringLiteral("names/link");
    }
    void serverNameIsTheFoldersOwn() {
        QFETCH(QString, spelling);
        QVERIFY(QDir().mkpath(m_root.filePath("names/data")));
        QVERIFY(QDir().mkpath(m_root.filePath("names/other")));
        QFile::link(m_root.filePath("names/data"), m_root.filePath("names/link"));

        const QString name = SingleInstance::serverName(m_root.filePath(spelling));
        QCOMPARE(name, SingleInstance::serverName(m_root.filePath("names/data")));
        QVERIFY(name != SingleInstance::serverName(m_root.filePath("names/other")));
        // A plain name (a file in the temporary folder), short enough for any socket path.
        QVERIFY2(name.startsWith(QLatin1String("orvak-")) && !name.contains(QLatin1Char('/')) &&
                     name.size() == 38,
                 qPrintable(name));
    }

    void lockIsHeldByOneAtATime() {
        const QString dataDir = m_root.filePath("lock/new/data");
        auto first = std::make_unique<DataFolderLock>(dataDir);
        QCOMPARE(first->state(), DataFolderLock::State::Held);
        QCOMPARE(DataFolderLock(dataDir).state(), DataFolderLock::State::Busy);
        // The lock file is made, left empty, and kept.
        const QString lockFile = dataDir + QLatin1Char('/') + DataFolderLock::fileName();
        QVERIFY(QFile::exists(lockFile));
        QCOMPARE(QFileInfo(lockFile).size(), 0);
        first.reset();
        QVERIFY(QFile::exists(lockFile));
        QCOMPARE(DataFolderLock(dataDir).state(), DataFolderLock::State::Held);
    }

    void lockFailsWhereNoFolderCanBe() {
        QFile file(m_root.filePath("plain-file"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        const DataFolderLock lock(m_root.filePath("plain-file/data"));
        QCOMPARE(lock.state(), DataFolderLock::State::Failed);
        QVERIFY(!lock.error().isEmpty());
    }

    // A later start finds a station that only begins to listen after it asked, and is answered
    // once the window was brought forward.
    void requestReachesAStationThatListensLate() {
        const QString name = SingleInstance::serverName(m_root.filePath("late"));
        QFuture<bool> asked = QtConcurrent::run(
            [name] { return SingleInstance::askToBringForward(name, QDeadlineTimer(10000)); });
        QTest::qWait(300);
        QVERIFY(!asked.isFinished());
        int calls = 0;
        SingleInstanceListener listener(name, [&calls] { ++calls; });
        QVERIFY2(listener.isListening(), qPrintable(listener.errorString()));
        QTRY_VERIFY_WITH_TIMEOUT(asked.isFinished(), 10000);
        QVERIFY(asked.result());
        QCOMPARE(calls, 1);
    }

    void requestGivesUpWhenNobodyListens() {
        const QString name = SingleInstance::serverName(m_root.filePath("nobody"));
        QVERIFY(!SingleInstance::askToBringForward(name, QDeadlineTimer(300)));
    }

    // The real program twice on one data folder: the second start brings the first forward and
    // ends, and the first goes on alone (one receipt per order).
    void secondStartBringsTheFirstForward() {
        DemoShopProcess shop({QStringLiteral("--initial-orders"), QStringLiteral("0"),
                              QStringLiteral("--new-order-every"), QStringLiteral("0")});
        QVERIFY2(shop.start(), qPrintable(shop.failure()));
        StationProcess::Setup both = setup(QStringLiteral("twice"));
        both.caFile = shop.caFile();
        QVERIFY(StationProcess::writeSource(both.dataDir, shop));

        StationProcess first(both);
        QVERIFY(first.start());
        QTRY_VERIFY_WITH_TIMEOUT(first.successfulPolls() >= 1, 30000);
        QCOMPARE(shop.request("POST", QStringLiteral("/demo/orders")).status, 201);
        QTRY_COMPARE_WITH_TIMEOUT(pdfCount(both.printerDir), 1, 30000);

        StationProcess second(both);
        QElapsedTimer took;
        took.start();
        QVERIFY(second.start());
        QVERIFY2(second.waitForFinished(5000), second.output().constData());
        qInfo("the second start ended after %lld ms", took.elapsed());
        QCOMPARE(second.process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.process().exitCode(), 0);
        QCOMPARE(second.output(), broughtForward);
        QVERIFY(first.log().contains(broughtForward));
        QTRY_VERIFY_WITH_TIMEOUT(
            first.output().contains("Another start on this data folder: the window was brought "
                                    "forward\n"),
            5000);

        // The first station goes on polling and prints the next order once.
        QCOMPARE(first.process().state(), QProcess::Running);
        QCOMPARE(shop.request("POST", QStringLiteral("/demo/orders")).status, 201);
        QTRY_COMPARE_WITH_TIMEOUT(pdfCount(both.printerDir), 2, 30000);
        const int polls = first.successfulPolls();
        QTRY_VERIFY_WITH_TIMEOUT(first.successfulPolls() >= polls + 3, 30000);
        QCOMPARE(pdfCount(both.printerDir), 2);
    }

    // A station that was killed leaves its lock behind with its process: the next start runs.
    void nextStartRunsAfterAKill_data() {
        QTest::addColumn<bool>("supervised");
        QTest::addColumn<bool>("killSupervisor");
        QTest::addColumn<bool>("killStation");
        QTest::newRow("station without supervisor") << false << false << true;
        QTest::newRow("supervisor (the station follows)") << true << true << false;
        QTest::newRow("supervisor and station") << true << true << true;
    }
    void nextStartRunsAfterAKill() {
        QFETCH(bool, supervised);
        QFETCH(bool, killSupervisor);
        QFETCH(bool, killStation);
        const StationProcess::Setup killed =
            setup(QStringLiteral("killed-") + QLatin1String(QTest::currentDataTag()), supervised);

        auto first = std::make_unique<StationProcess>(killed);
        QVERIFY(first->start());
        QTRY_VERIFY_WITH_TIMEOUT(first->log().contains(" starting; log file "), 30000);
        const qint64 station = first->stationPid();
        QVERIFY(station > 0);
        QCOMPARE(DataFolderLock(killed.dataDir).state(), DataFolderLock::State::Busy);
        if (killStation)
            ::kill(pid_t(station), SIGKILL);
        if (killSupervisor)
            ::kill(pid_t(first->pid()), SIGKILL);
        QVERIFY(first->waitForFinished(10000));
        QTRY_VERIFY_WITH_TIMEOUT(processEnded(station), 10000);

        StationProcess next(killed);
        QVERIFY(next.start());
        QTRY_COMPARE_WITH_TIMEOUT(first->log().count(" starting; log file "), 2, 30000);
        QCOMPARE(next.process().state(), QProcess::Running);
        QVERIFY(!next.output().contains("already running"));
        QCOMPARE(DataFolderLock(killed.dataDir).state(), DataFolderLock::State::Busy);
    }
};

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "test_single_instance.moc"

/*
 * Runs LocalDataService against a throwaway folder and compares the exact bytes it leaves there.
 * Plain reads and writes come first, then the ledger of printed ids, which grows by appends: the
 * first id goes in as "A," and later ones as ",B", so three ids read "A,,B,C". Where a full disk
 * can be simulated, failed appends must stay pending and reach the file with a later append or
 * flush. Tests make their own folder and service; the diagnostics log is the one global they
 * touch, and the test that sets it unsets it again.
 */
#include "common/diagnostics.h"
#include "common/errors.h"
#include "common/log_file.h"
#include "services/local_data_service.h"
#include "support/await.h"
#include "support/disk_full.h"
#include "support/test_data_dir.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

class TestLocalDataService : public QObject {
    Q_OBJECT

private slots:
    // A missing file reads as nullopt and an empty one as an empty string, so a caller can tell
    // the two apart. The folder itself does not exist until writeFile() makes it, which is what
    // lets the first read show that it creates nothing.
    void readMissingAndEmptyFiles() {
        TestDataDir data;
        LocalDataService service(data.file("printed_ids.json"));
        QCOMPARE(await(service.readFromFile(data.file("none.json"))), std::nullopt);
        QVERIFY2(!QFileInfo::exists(data.path()), "a read must not create the folder");
        data.writeFile("empty.json", "");
        QCOMPARE(await(service.readFromFile(data.file("empty.json"))), QString(""));
    }

    void writeReplacesWholeContentAndKeepsUtf8() {
        TestDataDir data;
        LocalDataService service(data.file("printed_ids.json"));
        const QString path = data.file("nested/deeper/file.json");
        await(service.writeToFile(QStringLiteral("a much longer text £"), path));
        // The second text is shorter than the first, so a write that did not cut the file would
        // leave a tail of the old text behind. The pound sign takes two bytes in UTF-8, c2 a3,
        // giving three bytes in all.
        await(service.writeToFile(QStringLiteral("x£"), path));
        QCOMPARE(data.readFile("nested/deeper/file.json"), QByteArray("x\xc2\xa3"));
        QCOMPARE(await(service.readFromFile(path)), QStringLiteral("x£"));
#ifndef Q_OS_WIN
        QCOMPARE(QFile::permissions(path) & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
                 QFileDevice::Permissions());
#endif
    }

    void invalidUtf8IsAFailure() {
        TestDataDir data;
        // The byte ff cannot occur in UTF-8, so the read has to throw instead of handing back
        // replacement characters.
        data.writeFile("bad.json", QByteArray("\xff\xfe abc"));
        LocalDataService service(data.file("printed_ids.json"));
        QVERIFY_THROWS_EXCEPTION(FileError, await(service.readFromFile(data.file("bad.json"))));
    }

    void writeIntoUnwritableFolderFails() {
        TestDataDir data;
        // A plain file takes the place of the parent folder, so neither the folder nor the file
        // below it can be created.
        data.writeFile("blocker", "a file where a folder should be");
        LocalDataService service(data.file("printed_ids.json"));
        QVERIFY_THROWS_EXCEPTION(FileError,
                                 await(service.writeToFile("x", data.file("blocker/x.json"))));
    }

#ifdef ORVAK_HAS_DISK_FULL
    // A write that fails part-way (disk full) reports the failure and leaves the old file whole.
    void failedWriteKeepsTheOldContent() {
        TestDataDir data;
        data.writeFile("printed_ids.json", "A,,B");
        data.writeFile("other.json", "old text");
        LocalDataService service(data.file("printed_ids.json"));
        {
            DiskFull full;
            QVERIFY(full.active());
            QVERIFY_THROWS_EXCEPTION(
                FileError, await(service.writeToFile("new text", data.file("other.json"))));
            QVERIFY_THROWS_EXCEPTION(FileError, await(service.addToPrintedId("C")));
        }
        QCOMPARE(data.readFile("other.json"), QByteArray("old text"));
        QCOMPARE(data.readFile("printed_ids.json"), QByteArray("A,,B"));
        // Hidden files are counted too, so a temporary file left by a failed write would make this
        // more than the two files put there.
        QCOMPARE(QDir(data.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
        // The failed "C" is still pending when it is added again, yet it lands once. An id that is
        // already in the file is different: ledgerFormat() adds "A" twice and finds it twice.
        QVERIFY(await(service.addToPrintedId("C")));
        QCOMPARE(data.readFile("printed_ids.json"), QByteArray("A,,B,C"));
    }

    // Ids whose append failed while the disk was full are written, in their order, by the next
    // append or flush that can write; the failing calls still fail.
    void failedAppendsCatchUp_data() {
        QTest::addColumn<bool>("byFlush");
        QTest::addColumn<QString>("caughtUp"); // the log's line, after its time
        // The append that catches up is named in the log along with the ids it brings, hence B, C,
        // D here. A flush has only B and C to write, and the D added after it is an ordinary
        // append that logs nothing.
        QTest::newRow("with the next append")
            << false << QStringLiteral("Recorded orders B, C, D in the ledger after 0 s");
        QTest::newRow("by a flush")
            << true << QStringLiteral("Recorded orders B, C in the ledger after 0 s");
    }

    void failedAppendsCatchUp() {
        QFETCH(bool, byFlush);
        QFETCH(QString, caughtUp);
        TestDataDir data;
        // The log names the ids once they are written after all.
        QTemporaryDir logDir;
        setDiagnosticsLog(std::make_shared<LogFile>(logDir.filePath(QStringLiteral("orvak.log"))));
        // Declared after logDir, so it runs before the folder is removed, also when a failed check
        // leaves the test early.
        const auto unsetLog = qScopeGuard([] { setDiagnosticsLog(nullptr); });
        LocalDataService service(data.file("printed_ids.json"));
        QVERIFY(await(service.addToPrintedId(QStringLiteral("A"))));
        {
            DiskFull full;
            QVERIFY(full.active());
            QVERIFY_THROWS_EXCEPTION(FileError, await(service.addToPrintedId("B")));
            QVERIFY_THROWS_EXCEPTION(FileError, await(service.addToPrintedId("C")));
            // Still full: a flush fails too and the ids stay pending.
            QVERIFY_THROWS_EXCEPTION(FileError, await(service.flushPendingIds()));
        }
        QCOMPARE(data.readFile("printed_ids.json"), QByteArray("A,"));
        // Readers already see the pending ids.
        QCOMPARE(await(service.getPrintedIds()), QStringLiteral("A,,B,C"));
        if (byFlush) {
            await(service.flushPendingIds());
            QCOMPARE(data.readFile("printed_ids.json"), QByteArray("A,,B,C"));
            // A second flush has nothing left to write and must not repeat B and C.
            await(service.flushPendingIds());
            QCOMPARE(data.readFile("printed_ids.json"), QByteArray("A,,B,C"));
        }
        QVERIFY(await(service.addToPrintedId(QStringLiteral("D"))));
        QCOMPARE(data.readFile("printed_ids.json"), QByteArray("A,,B,C,D"));
        QCOMPARE(await(service.getPrintedIds()), QStringLiteral("A,,B,C,D"));
        QFile log(logDir.filePath(QStringLiteral("orvak.log")));
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QStringList lines =
            QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 1);
        QCOMPARE(lines[0].section(QLatin1Char(' '), 1), caughtUp);
    }

    // A copy of the service carries the same pending ids; a fresh ledger gets the first-id form.
    void pendingIdsOfANewLedger() {
        TestDataDir data;
        LocalDataService service(data.file("printed_ids.json"));
        {
            DiskFull full;
            QVERIFY(full.active());
            QVERIFY_THROWS_EXCEPTION(FileError, await(service.addToPrintedId("A")));
            QVERIFY_THROWS_EXCEPTION(FileError, await(service.addToPrintedId("B")));
        }
        QVERIFY(!QFileInfo::exists(data.file("printed_ids.json")));
        const LocalDataService copy = service;
        // The flush goes through the copy, yet the next append on the original writes C alone. Had
        // the copy taken a list of its own, the original would still hold A and B and write them a
        // second time.
        await(copy.flushPendingIds());
        QCOMPARE(data.readFile("printed_ids.json"), QByteArray("A,,B"));
        QVERIFY(await(service.addToPrintedId(QStringLiteral("C"))));
        QCOMPARE(data.readFile("printed_ids.json"), QByteArray("A,,B,C"));
    }
#endif

    void ledgerFormat() {
        TestDataDir data;
        LocalDataService service(data.file("printed_ids.json"));
        QCOMPARE(await(service.getPrintedIds()), QString());
        QVERIFY(!QFileInfo::exists(data.path()));
        // The file grows as "A,", then "A,,B", "A,,B,C" and "A,,B,C,A": the double comma comes
        // from the first id's trailing comma, and a repeated id is kept.
        for (const char* id : {"A", "B", "C", "A"})
            QVERIFY(await(service.addToPrintedId(QString::fromLatin1(id))));
        QCOMPARE(data.readFile("printed_ids.json"), QByteArray("A,,B,C,A"));
        QCOMPARE(await(service.getPrintedIds()), QStringLiteral("A,,B,C,A"));
    }

    void ledgerThatExistsEmpty() {
        TestDataDir data;
        data.writeFile("printed_ids.json", "");
        LocalDataService service(data.file("printed_ids.json"));
        // The form of the first id depends on whether the file exists, not on its size: an empty
        // file already counts as a ledger, so A is appended as ",A".
        await(service.addToPrintedId(QStringLiteral("A")));
        QCOMPARE(data.readFile("printed_ids.json"), QByteArray(",A"));
    }

    void concurrentAppendsAllLandInStartOrder() {
        TestDataDir data;
        // Two instances over the same ledger, as the printer service and a store may hold.
        LocalDataService first(data.file("printed_ids.json"));
        LocalDataService second(data.file("printed_ids.json"));
        std::vector<QCoro::Task<bool>> appends;
        QStringList expected;
        for (int i = 0; i < 200; ++i) {
            const QString id = QStringLiteral("order-%1").arg(i);
            // The tasks are started here and awaited only after the loop, so appends of both
            // instances overlap. Even numbers go through the first and odd ones through the
            // second; the order of these calls is the order the ledger must show.
            appends.push_back((i % 2 ? second : first).addToPrintedId(id));
            expected.append(id);
        }
        for (auto& append : appends)
            QVERIFY(await(std::move(append)));
        QCOMPARE(data.readFile("printed_ids.json"),
                 (expected.first() + QStringLiteral(",,") + expected.mid(1).join(',')).toUtf8());
    }
};

QTEST_GUILESS_MAIN(TestLocalDataService)
#include "test_local_data_service.moc"

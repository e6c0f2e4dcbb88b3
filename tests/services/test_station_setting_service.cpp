/*
 * Tests that station settings survive a trip through station.json byte for byte, and that a bad
 * file or a failed write loses nothing. Most tests put a file in a fresh data folder, run the
 * service's get or save to its end with await, then compare the settings, the bytes and sometimes
 * the folder's entries. The TestDataDir has to exist before the service is built, because a
 * service made without a path works inside that folder.
 */
#include "common/errors.h"
#include "services/station_setting_service.h"
#include "support/await.h"
#include "support/test_data_dir.h"

#include <QDir>
#include <QFileInfo>
#include <QtTest>

// Lets the settings type be stored in a QVariant, which the data tables need for their columns.
Q_DECLARE_METATYPE(StationSettingsModel)

namespace {
// JSON test text with ' for " (keeps the tables readable).
QByteArray j(const char* text) {
    // Each apostrophe is replaced, so a value that itself needs one cannot be written this way.
    return QByteArray(text).replace('\'', '"');
}

// Saved files are compared with this exactly, so member order and the lack of spaces matter.
// keepCustomerDays is missing because it is not written while it has its default value.
const QByteArray defaultBytes = j("{'alertVolume':100,'receiptPaper':'A4','startAtLogin':true,"
                                  "'autoAccept':false,'printer':'','backupPrinter':''}");
const QByteArray settingsBytes = j("{'printerSetting':{'fontSize':12.0,'pageWidth':300.0,"
                                   "'copies':2.0,'showUnderLine':true}}");

// Leaves keepCustomerDays at its default; rows that need another value set it on the object
// afterwards.
StationSettingsModel model(int volume, ReceiptPaper paper, bool startAtLogin, bool autoAccept,
                           const QString& printer = {}, const QString& backupPrinter = {}) {
    return StationSettingsModel{volume, paper, startAtLogin, autoAccept, printer, backupPrinter};
}

// Hidden entries are listed too, so a leftover temporary file with a leading dot would also show
// up.
QStringList entries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}
} // namespace

class TestStationSettingService : public QObject {
    Q_OBJECT

private slots:
    void defaultsWithoutCreatingAnything() {
        TestDataDir data;
        // The temporary service lives until the end of the full expression, so it is still there
        // while await runs the task.
        const StationSettingsModel loaded = await(StationSettingService().get());
        QCOMPARE(loaded, model(100, ReceiptPaper::A4, true, false));
        QVERIFY2(!QFileInfo::exists(data.path()), "get must not create the folder");
        QCOMPARE(StationSettingService().path(), data.file("station.json"));
    }

    void roundTripBytes_data() {
        QTest::addColumn<StationSettingsModel>("value");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("defaults") << StationSettingsModel{} << defaultBytes;
        QTest::newRow("80 mm, silent, no start, auto accept")
            << model(0, ReceiptPaper::Roll80, false, true)
            << j("{'alertVolume':0,'receiptPaper':'80 mm roll','startAtLogin':false,"
                 "'autoAccept':true,'printer':'','backupPrinter':''}");
        QTest::newRow("58 mm at 37, a printer and a backup")
            << model(37, ReceiptPaper::Roll58, true, false, QStringLiteral("kitchen"),
                     QStringLiteral("counter"))
            << j("{'alertVolume':37,'receiptPaper':'58 mm roll','startAtLogin':true,"
                 "'autoAccept':false,'printer':'kitchen','backupPrinter':'counter'}");
        // Zero means no time limit and differs from the default, so here the member has to appear
        // in the file.
        StationSettingsModel keptAlways;
        keptAlways.keepCustomerDays = 0;
        QTest::newRow("customers' details kept for ever")
            << keptAlways
            << j("{'alertVolume':100,'receiptPaper':'A4','startAtLogin':true,"
                 "'autoAccept':false,'printer':'','backupPrinter':'','keepCustomerDays':0}");
    }
    void roundTripBytes() {
        QFETCH(StationSettingsModel, value);
        QFETCH(QByteArray, bytes);
        TestDataDir data;
        data.writeFile("settings.json", settingsBytes);
        StationSettingService service;
        QVERIFY(await(service.save(value)));
        QCOMPARE(data.readFile("station.json"), bytes);
        // A value left out of the file because it is the default must come back as that default,
        // which the first row shows for keepCustomerDays.
        QCOMPARE(await(service.get()), value);
        // The receipt settings file keeps its bytes: the station has a file of its own.
        QCOMPARE(data.readFile("settings.json"), settingsBytes);
        // The exact list shows that saving leaves no helper file behind.
        QCOMPARE(entries(data.path()),
                 (QStringList{QStringLiteral("settings.json"), QStringLiteral("station.json")}));
    }

    void filesWrittenByHandLoad_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<StationSettingsModel>("value");
        // A missing member is no error and takes its default, so files without the newer members
        // still load.
        QTest::newRow("empty object: defaults") << QByteArray("{}") << StationSettingsModel{};
        QTest::newRow("only autoAccept")
            << j("{'autoAccept':true}") << model(100, ReceiptPaper::A4, true, true);
        // Unknown members are skipped, and order and white space do not matter on reading, unlike
        // the bytes that save writes.
        QTest::newRow("spaced, reordered, extra keys")
            << j("{ 'x': [1], 'autoAccept': false, 'receiptPaper' : '58 mm roll',\n"
                 " 'startAtLogin': false, 'alertVolume': 5 }\n")
            << model(5, ReceiptPaper::Roll58, false, false);
        StationSettingsModel month;
        month.keepCustomerDays = 30;
        QTest::newRow("customers' details for 30 days") << j("{'keepCustomerDays':30}") << month;
    }
    void filesWrittenByHandLoad() {
        QFETCH(QByteArray, bytes);
        QFETCH(StationSettingsModel, value);
        TestDataDir data;
        data.writeFile("station.json", bytes);
        QCOMPARE(await(StationSettingService().get()), value);
    }

    // The problem column holds just a fragment that the error text must contain, mostly the name
    // of the offending member.
    void unusableFileIsAnErrorAndStaysUntouched_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("problem");
        QTest::newRow("empty") << QByteArray() << "not valid JSON";
        // The first 30 bytes end inside the name receiptPaper, so the JSON breaks off in the
        // middle of a text.
        QTest::newRow("cut short") << defaultBytes.left(30) << "not valid JSON";
        QTest::newRow("array") << QByteArray("[]") << "not a JSON object";
        QTest::newRow("volume too high") << j("{'alertVolume':101}") << "alertVolume";
        QTest::newRow("volume negative") << j("{'alertVolume':-1}") << "alertVolume";
        // A fraction is refused rather than rounded, although 50.5 lies between 0 and 100.
        QTest::newRow("volume fraction") << j("{'alertVolume':50.5}") << "alertVolume";
        QTest::newRow("volume text") << j("{'alertVolume':'50'}") << "alertVolume";
        QTest::newRow("unknown paper") << j("{'receiptPaper':'A5'}") << "A5";
        QTest::newRow("paper number") << j("{'receiptPaper':80}") << "receiptPaper";
        QTest::newRow("autoAccept text") << j("{'autoAccept':'yes'}") << "autoAccept";
        QTest::newRow("startAtLogin number") << j("{'startAtLogin':1}") << "startAtLogin";
        QTest::newRow("printer number") << j("{'printer':1}") << "printer";
        QTest::newRow("backup printer null") << j("{'backupPrinter':null}") << "backupPrinter";
        QTest::newRow("days negative") << j("{'keepCustomerDays':-1}") << "keepCustomerDays";
        // 100 years of 365 days make 36500, so this value is one day more.
        QTest::newRow("days beyond a century")
            << j("{'keepCustomerDays':36501}") << "keepCustomerDays";
        QTest::newRow("days as text") << j("{'keepCustomerDays':'90'}") << "keepCustomerDays";
    }
    void unusableFileIsAnErrorAndStaysUntouched() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, problem);
        TestDataDir data;
        data.writeFile("station.json", bytes);
        try {
            await(StationSettingService().get());
            // Reached only when get returns normally. An exception of another type is not caught
            // below and fails the test as well.
            QFAIL("no error for an unusable file");
        } catch (const StoreFileError& error) {
            QCOMPARE(error.path(), data.file("station.json"));
            QVERIFY2(error.text().contains(data.file("station.json")), qPrintable(error.text()));
            QVERIFY2(error.problem().contains(problem), qPrintable(error.problem()));
        }
        // Neither reading nor the helpers that fall back to defaults write the file.
        const StationSettingsModel fallback = await(stationSettingsOrDefaults());
        // The same file that makes get throw gives plain defaults here, so callers of this helper
        // do not learn of the error.
        QCOMPARE(fallback, StationSettingsModel{});
        QCOMPARE(data.readFile("station.json"), bytes);
        QCOMPARE(entries(data.path()), QStringList{QStringLiteral("station.json")});
    }

    void unreadableFileIsAnError() {
        TestDataDir data;
        // A missing file means defaults, but something that exists and cannot be read must be an
        // error.
        QVERIFY(QDir().mkpath(data.file("station.json"))); // a folder where the file should be
        QVERIFY_THROWS_EXCEPTION(StoreFileError, await(StationSettingService().get()));
    }

    void volumeOutOfRangeIsNotSaved_data() {
        QTest::addColumn<int>("volume");
        QTest::newRow("101") << 101;
        QTest::newRow("-1") << -1;
    }
    void volumeOutOfRangeIsNotSaved() {
        QFETCH(int, volume);
        TestDataDir data;
        data.writeFile("station.json", defaultBytes);
        // save reports the refusal by returning false, not by throwing. The stored volume is 100,
        // so a write of either bad value, or of one clamped to 0, would change the bytes.
        QVERIFY(!await(StationSettingService().save(model(volume, ReceiptPaper::A4, true, false))));
        QCOMPARE(data.readFile("station.json"), defaultBytes);
    }

    void failedWriteKeepsTheOldFile() {
        TestDataDir data;
        data.writeFile("blocker", "a file where a folder should be");
        // The parent of the target is a plain file, so the folder cannot be made. This fails even
        // for a user whom permission bits would not stop.
        StationSettingService blocked(data.file("blocker/station.json"));
        QVERIFY(!await(blocked.save(StationSettingsModel{})));
        QCOMPARE(data.readFile("blocker"), QByteArray("a file where a folder should be"));
    }
};

// The guiless main provides a QCoreApplication, hence an event loop for the tasks, without needing
// a display.
QTEST_GUILESS_MAIN(TestStationSettingService)
#include "test_station_setting_service.moc"

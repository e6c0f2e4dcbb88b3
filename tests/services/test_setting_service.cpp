/*
 * Checks how printer settings are kept in settings.json: the exact bytes a save writes, what a
 * load accepts, and what stays on disk when either fails. Each test sets up a TestDataDir before
 * using a service, because a SettingService built without a path works on settings.json in that
 * folder. Calls return tasks that await runs to their result; a failed load arrives as a
 * StoreFileError, a failed save as false. The last test overlaps many saves and loads while a
 * separate thread reads the file directly.
 */
#include "common/errors.h"
#include "services/setting_service.h"
#include "support/await.h"
#include "support/disk_full.h"
#include "support/test_data_dir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtTest>
#include <atomic>
#include <limits>
#include <thread>

// Lets the test tables hold PrinterSetting values in addColumn and QFETCH. It must stay at global
// scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(PrinterSetting)

namespace {
// JSON test text with ' for " (keeps the tables readable).
QByteArray j(const char* text) {
    // Every apostrophe turns into a quote, so a text passed here cannot contain a literal
    // apostrophe.
    return QByteArray(text).replace('\'', '"');
}

const QByteArray defaultBytes = j("{'printerSetting':{'fontSize':18.0,'pageWidth':400.0,"
                                  "'copies':1.0,'showUnderLine':false}}");

// The braces fill PrinterSetting by position, so the argument order must follow its field order;
// three of the four are doubles and a swap would compile.
PrinterSetting setting(double fontSize, double pageWidth, double copies, bool underline) {
    return PrinterSetting{fontSize, pageWidth, copies, underline};
}

// QCOMPARE on doubles allows a tiny relative difference, so exact digits are proved by the byte
// comparisons instead. A mismatch returns only from this helper: the test is marked failed, but
// its caller runs on.
void compareSettings(const PrinterSetting& actual, const PrinterSetting& expected) {
    QCOMPARE(actual.fontSize, expected.fontSize);
    QCOMPARE(actual.pageWidth, expected.pageWidth);
    QCOMPARE(actual.copies, expected.copies);
    QCOMPARE(actual.showUnderLine, expected.showUnderLine);
}

// Hidden entries are included so that a leftover temporary file with a leading dot would show up
// too.
QStringList entries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}
} // namespace

// Qt Test runs the private slots as tests. A slot ending in _data fills the table for the slot of
// the same name, which then runs once per row; the column names and types must match the QFETCH
// calls.
class TestSettingService : public QObject {
    Q_OBJECT

private slots:
    void defaultsWithoutCreatingAnything() {
        TestDataDir data;
        SettingService service;
        const SettingsModel model = await(service.get());
        compareSettings(model.printerSetting(), setting(18, 400, 1, false));
        QVERIFY2(!QFileInfo::exists(data.path()), "get must not create the folder");
        // A model made without content holds the defaults too.
        compareSettings(SettingsModel().printerSetting(), setting(18, 400, 1, false));
    }

    void savedFileBytes_data() {
        QTest::addColumn<PrinterSetting>("value");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("defaults") << PrinterSetting{} << defaultBytes;
        QTest::newRow("fractions")
            << setting(12.5, 302.25, 2.5, true)
            << j("{'printerSetting':{'fontSize':12.5,'pageWidth':302.25,'copies':2.5,"
                 "'showUnderLine':true}}");
        // 0.1 + 0.2 is not the double 0.3, so it needs all 17 digits to read back as the same
        // value, while 0.1 needs just one. The negative count shows that save does not limit the
        // range.
        QTest::newRow("shortest forms")
            << setting(0.1, 0.1 + 0.2, -3, false)
            << j("{'printerSetting':{'fontSize':0.1,'pageWidth':0.30000000000000004,"
                 "'copies':-3.0,'showUnderLine':false}}");
        QTest::newRow("zero copies") << setting(18, 400, 0, false)
                                     << j("{'printerSetting':{'fontSize':18.0,'pageWidth':400.0,"
                                          "'copies':0.0,'showUnderLine':false}}");
        // Never an exponent, however large or small the number.
        QTest::newRow("large whole numbers")
            << setting(1e15, 1e21, 123456789012345680.0, false)
            << j("{'printerSetting':{'fontSize':1000000000000000.0,"
                 "'pageWidth':1000000000000000000000.0,'copies':123456789012345680.0,"
                 "'showUnderLine':false}}");
        QTest::newRow("small fractions")
            << setting(0.00001, 1.5e-7, -0.000123, true)
            << j("{'printerSetting':{'fontSize':0.00001,'pageWidth':0.00000015,"
                 "'copies':-0.000123,'showUnderLine':true}}");
    }
    void savedFileBytes() {
        QFETCH(PrinterSetting, value);
        QFETCH(QByteArray, bytes);
        TestDataDir data;
        SettingService service;
        // The bytes are compared before the reload, so a writer and reader that shared the same
        // mistake would still be caught.
        QVERIFY(await(service.save(SettingsModel(value))));
        QCOMPARE(data.readFile("settings.json"), bytes);
        compareSettings(await(service.get()).printerSetting(), value);
    }

    void filesWrittenByHandLoad_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<PrinterSetting>("value");
        QTest::newRow("integers") << j("{'printerSetting':{'fontSize':18,'pageWidth':400,"
                                       "'copies':2,'showUnderLine':true}}")
                                  << setting(18, 400, 2, true);
        // Loading is looser than saving: key order, white space, unknown keys and exponents are
        // accepted, so 1.5e0 loads as 1.5 although a save would write 1.5.
        QTest::newRow("spaced, reordered, extra keys")
            << j("{ 'other': [1],\n 'printerSetting' : { 'showUnderLine' : false, 'copies' : "
                 "1.5e0, 'x': null, 'pageWidth': 250.5, 'fontSize': 9 } }\n")
            << setting(9, 250.5, 1.5, false);
    }
    void filesWrittenByHandLoad() {
        QFETCH(QByteArray, bytes);
        QFETCH(PrinterSetting, value);
        TestDataDir data;
        data.writeFile("settings.json", bytes);
        compareSettings(await(SettingService().get()).printerSetting(), value);
    }

    void unusableFileIsAnErrorAndStaysUntouched_data() {
        QTest::addColumn<QByteArray>("bytes");
        const auto row = [](const char* tag, const QByteArray& bytes) {
            QTest::newRow(tag) << bytes;
        };
        // A file that exists but is empty is an error, whereas a missing file gives the defaults.
        row("empty", "");
        row("not JSON", "printerSetting");
        // The first 40 bytes end inside the second key, just after "page, so neither object is
        // closed.
        row("cut short", defaultBytes.left(40));
        row("array", "[]");
        row("array of the object", "[" + defaultBytes + "]");
        row("no printerSetting", j("{'fontSize':18.0,'pageWidth':400.0,'copies':1.0,"
                                   "'showUnderLine':false}"));
        row("printerSetting not an object", j("{'printerSetting':[18.0,400.0,1.0,false]}"));
        row("no showUnderLine",
            j("{'printerSetting':{'fontSize':18.0,'pageWidth':400.0,'copies':1.0}}"));
        row("no fontSize",
            j("{'printerSetting':{'pageWidth':400.0,'copies':1.0,'showUnderLine':false}}"));
        // Types are not converted: the text "18" is no number here, just as 0 is not taken for
        // false below.
        row("fontSize text", j("{'printerSetting':{'fontSize':'18','pageWidth':400.0,"
                               "'copies':1.0,'showUnderLine':false}}"));
        row("copies null", j("{'printerSetting':{'fontSize':18.0,'pageWidth':400.0,"
                             "'copies':null,'showUnderLine':false}}"));
        row("showUnderLine number", j("{'printerSetting':{'fontSize':18.0,'pageWidth':400.0,"
                                      "'copies':1.0,'showUnderLine':0}}"));
        row("not UTF-8", "{\"printerSetting\xff\":{}}");
    }
    void unusableFileIsAnErrorAndStaysUntouched() {
        QFETCH(QByteArray, bytes);
        TestDataDir data;
        data.writeFile("settings.json", bytes);
        // Caught by hand because the path and text of the error are checked as well as its type.
        try {
            await(SettingService().get());
            QFAIL("no error for an unusable file");
        } catch (const StoreFileError& error) {
            QCOMPARE(error.path(), data.file("settings.json"));
            QVERIFY2(error.text().contains(data.file("settings.json")), qPrintable(error.text()));
        }
        // A failed load must neither repair the file nor leave a backup copy beside it.
        QCOMPARE(data.readFile("settings.json"), bytes);
        QCOMPARE(entries(data.path()), QStringList{QStringLiteral("settings.json")});
    }

    // Something is there but cannot be read as a file, so get must throw and not fall back to the
    // defaults as it does when nothing exists.
    void unreadableFileIsAnError() {
        TestDataDir data;
        QVERIFY(QDir().mkpath(data.file("settings.json"))); // a folder where the file should be
        QVERIFY_THROWS_EXCEPTION(StoreFileError, await(SettingService().get()));
    }

    // JSON has no way to write infinity or NaN, so a save with such a number in any field has to
    // be refused.
    void nonFiniteNumberIsNotSaved_data() {
        QTest::addColumn<PrinterSetting>("value");
        const double inf = std::numeric_limits<double>::infinity();
        QTest::newRow("infinite pageWidth") << setting(18, inf, 1, false);
        QTest::newRow("negative infinite copies") << setting(18, 400, -inf, false);
        QTest::newRow("NaN fontSize") << setting(qQNaN(), 400, 1, false);
    }
    void nonFiniteNumberIsNotSaved() {
        QFETCH(PrinterSetting, value);
        TestDataDir data;
        SettingService service;
        QVERIFY(!await(service.save(SettingsModel(value))));
        // This check has to come before writeFile, which brings the folder into being.
        QVERIFY2(!QFileInfo::exists(data.path()), "a refused save must create nothing");
        // Written with whole numbers such as 9, where a save would write 9.0, so even a rewrite of
        // the same values would change the bytes.
        const QByteArray old = j("{'printerSetting':{'fontSize':9,'pageWidth':1,"
                                 "'copies':1,'showUnderLine':true}}");
        data.writeFile("settings.json", old);
        QVERIFY(!await(service.save(SettingsModel(value))));
        QCOMPARE(data.readFile("settings.json"), old);
    }

    void saveCreatesTheFolder() {
        TestDataDir data;
        QVERIFY(!QFileInfo::exists(data.path()));
        QVERIFY(await(SettingService().save(SettingsModel())));
        QCOMPARE(data.readFile("settings.json"), defaultBytes);
    }

    void saveIntoAFolderThatCannotBeCreatedFails() {
        TestDataDir data;
        data.writeFile("blocker", "a file where a folder should be");
        data.writeFile("settings.json", defaultBytes);
        // The path needs a folder named blocker, but a file has that name. The save must report
        // false, leave that file alone, and not fall back to settings.json in the data folder.
        SettingService blocked(data.file("blocker/settings.json"));
        QVERIFY(!await(blocked.save(SettingsModel(setting(10, 10, 10, true)))));
        QCOMPARE(data.readFile("blocker"), QByteArray("a file where a folder should be"));
        QCOMPARE(data.readFile("settings.json"), defaultBytes);
    }

#ifdef ORVAK_HAS_DISK_FULL
    void failedWriteKeepsTheOldFile() {
        TestDataDir data;
        const QByteArray old = j("{'printerSetting':{'fontSize':9.5,'pageWidth':300.0,"
                                 "'copies':2.0,'showUnderLine':true}}");
        data.writeFile("settings.json", old);
        SettingService service;
        // Starts as true so that only a save that really returned false passes the check below.
        bool saved = true;
        {
            // The disk counts as full only inside this block; the files are read back after it
            // ends.
            DiskFull full;
            QVERIFY(full.active());
            saved = await(service.save(SettingsModel(setting(30, 30, 3, false))));
        }
        QVERIFY(!saved);
        QCOMPARE(data.readFile("settings.json"), old);
        QCOMPARE(entries(data.path()), QStringList{QStringLiteral("settings.json")});
        compareSettings(await(service.get()).printerSetting(), setting(9.5, 300, 2, true));
    }
#endif

    void readsRacingSavesNeverSeeAHalfWrittenFile() {
        TestDataDir data;
        SettingService service;
        QList<PrinterSetting> saved;
        QSet<QByteArray> texts;
        for (int i = 0; i < 60; ++i) {
            // fontSize differs for each i, so all 60 texts are distinct; i = 5 gives 15, 402.5, 1,
            // false. The numbers are whole or halves, which doubles hold exactly, so encoding a
            // loaded value again gives the same text.
            saved.append(setting(10 + i, 400 + i * 0.5, i % 4, i % 2 == 0));
            texts.insert(SettingService::encode(SettingsModel(saved.last())).toUtf8());
        }
        // Another reader of the file outside the station's own file worker.
        std::atomic<bool> running{true};
        std::atomic<int> outsideReads{0};
        QList<QByteArray> badReads;
        // texts is complete before this thread starts and is not changed afterwards, so both
        // threads may read it without a lock. badReads belongs to this thread until join.
        std::thread outside([&] {
            while (running) {
                QFile file(data.file("settings.json"));
                if (!file.open(QIODevice::ReadOnly))
                    continue;
                const QByteArray bytes = file.readAll();
                ++outsideReads;
                if (!texts.contains(bytes))
                    badReads.append(bytes);
            }
        });

        std::vector<QCoro::Task<bool>> saves;
        std::vector<QCoro::Task<SettingsModel>> gets;
        // Queued ahead of every get: without a file, a get would return the defaults 18, 400, 1,
        // false, which are not among the texts.
        saves.push_back(service.save(SettingsModel(saved[0])));
        for (int i = 1; i < saved.size(); ++i) {
            gets.push_back(service.get());
            // Nothing is awaited here, so the calls overlap. The temporary services are destroyed
            // at the end of their statements, so a task must be able to finish without the service
            // that started it.
            saves.push_back(SettingService().save(SettingsModel(saved[i])));
            gets.push_back(SettingService().get());
        }
        // A task can be moved but not copied, so each one is handed over to await and used once.
        for (auto& save : saves)
            QVERIFY(await(std::move(save)));
        bool everyGetSawASavedValue = true;
        for (auto& get : gets) {
            const PrinterSetting read = await(std::move(get)).printerSetting();
            everyGetSawASavedValue =
                everyGetSawASavedValue &&
                texts.contains(SettingService::encode(SettingsModel(read)).toUtf8());
        }
        // The reader loops until this turns false, so it must be cleared before join, or join
        // would never return. After join, badReads can be read here.
        running = false;
        outside.join();
        QVERIFY(everyGetSawASavedValue);
        QVERIFY2(badReads.isEmpty(), badReads.value(0).constData());
        // Guards against an empty pass: with no successful outside read, badReads would be empty
        // too.
        QVERIFY(outsideReads > 0);
        // Saves made through different service objects must still take effect in call order, so
        // the file ends with i = 59: 69, 429.5, 3, false.
        compareSettings(await(service.get()).printerSetting(), saved.last());
    }
};

// Runs the tests with a QCoreApplication and no GUI. The .moc include after it is needed because
// the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(TestSettingService)
#include "test_setting_service.moc"

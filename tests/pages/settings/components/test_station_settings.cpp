/*
 * Exercises the station settings form with its real widgets and a real login registrar, while
 * sound and printing go to fakes that record what they were asked to do. Each test makes a data
 * folder first, then a ShownForm, and waits for ready() or for the failed load before it acts.
 * Edits go from the widgets into the form's model at once, but reach station.json and the login
 * entry only through Save. The outcome is read from the dialogs, the file, the registrar and the
 * fakes. Loading, saving and layout need the event loop, hence the waiting checks.
 */
#include "config/data_paths.h"
#include "pages/settings/components/station_settings.h"
#include "platform/xdg_login_item_registrar.h"
#include "services/local_data_service.h"
#include "services/printer_service.h"
#include "support/fake_alert_player.h"
#include "support/fake_printing_service.h"
#include "support/pdf_reader.h"
#include "support/scoped_env.h"
#include "support/test_data_dir.h"
#include "support/visible_dialogs.h"
#include "ui/start_at_login.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

namespace {

// Raw strings stay outside the test class: moc cannot skip them inside function bodies.
const QByteArray defaultsText =
    R"({"alertVolume":100,"receiptPaper":"A4","startAtLogin":true,"autoAccept":false})";
// Every value differs from its default, so a form that ignored the file could not pass with it.
const QByteArray quietRollText =
    R"({"alertVolume":30,"receiptPaper":"80 mm roll","startAtLogin":false,"autoAccept":true})";
// The exact bytes expected after the edits in saveWritesTheEditsAndAppliesStartAtLogin. The days
// for customers' details are absent because they stay at their default of 90, which is not
// written.
const QByteArray editedText =
    R"({"alertVolume":65,"receiptPaper":"58 mm roll","startAtLogin":false,"autoAccept":true,)"
    R"("printer":"receipts","backupPrinter":""})";
// The closing brace is missing, so the text does not parse as JSON at all.
const QByteArray brokenText = R"({"alertVolume":"loud")";
// Names one printer the fake does not list and one it does. The other keys are left out, which
// must not stop the file from loading.
const QByteArray gonePrinterText = R"({"printer":"kitchen","backupPrinter":"receipts"})";

// The form registers with this name and path and registered() asks with the same pair, so both use
// these constants.
const QString appName = QStringLiteral("Orvak");
const QString appPath = QStringLiteral("/opt/orvak/orvak");

// The form with a fake player, the real freedesktop registrar in a configuration folder of its
// own, and the station's printer service over a fake printer.
struct ShownForm {
    // The order of the members matters: the folder must exist before the variable points to it,
    // and the printing fake before the service that uses it.
    QTemporaryDir config;
    ScopedEnv configHome{"XDG_CONFIG_HOME", config.path()};
    // Shared with the printer service, so a test can make it fail or read its jobs while the form
    // is using it.
    std::shared_ptr<FakePrintingService> printing = std::make_shared<FakePrintingService>();
    // The path of the printed ids is asked for here, during construction, so the TestDataDir must
    // already exist.
    PrinterService printer{printing,
                           std::make_shared<LocalDataService>(DataPaths::printedIdsFile())};
    // Not owned: the form's options take the fake over, and this pointer is good only as long as
    // the form lives.
    FakeAlertPlayer* player = nullptr;
    // Declared last and so destroyed first, because the form was given a bare pointer to the
    // printer service above.
    std::unique_ptr<StationSettings> form;

    ShownForm() {
        auto fake = std::make_unique<FakeAlertPlayer>();
        // Taken before the move below, which leaves the unique_ptr empty.
        player = fake.get();
        form = std::make_unique<StationSettings>(
            StationSettingsOptions{std::move(fake),
                                   std::make_shared<StartAtLogin>(
                                       std::make_unique<XdgLoginItemRegistrar>(), appName, appPath),
                                   &printer});
        form->resize(700, 700);
        form->setStyleSheet(QStringLiteral("background: white;"));
        form->show();
    }

    // Finds a part by type and object name; null when either does not match. The template needs
    // the type spelled out at each call.
    template <typename T> T* child(const char* name) const {
        return form->findChild<T*>(QString::fromLatin1(name));
    }
    // The phase says that the stored values are loaded, the visible Save button that the view
    // shows them. Before that, an edit could be lost to the load.
    bool ready() const {
        return form->state()->phase() == StationSettingsState::Phase::Ready &&
               child<QPushButton>("saveSettingsButton")->isVisible();
    }
    // Sends a real mouse click, so a hidden or disabled button does not react as it would to a
    // direct call.
    void press(const char* name) const {
        QTest::mouseClick(child<QPushButton>(name), Qt::LeftButton);
    }
    // Asks a new registrar, so the answer comes from the entry on disk and not from anything the
    // form remembers.
    bool registered() const { return XdgLoginItemRegistrar().isEnabled(appName, appPath); }
};

} // namespace

// The _data slots hold the tables; Qt Test calls the slot of the same name once for each of their
// rows.
class TestStationSettings : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { VisibleDialogs::closeAll(); }

    void storedValuesAreShown_data() {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<int>("volume");
        QTest::addColumn<QString>("paper");
        QTest::addColumn<bool>("startAtLogin");
        QTest::addColumn<bool>("autoAccept");
        QTest::newRow("no file: defaults") << QByteArray() << 100 << "A4" << true << false;
        QTest::newRow("quiet 80 mm roll") << quietRollText << 30 << "80 mm roll" << false << true;
    }
    // Opens the form on the row's file and compares every control with it, the fake player
    // included, then makes sure that looking changed nothing on disk.
    void storedValuesAreShown() {
        QFETCH(QByteArray, stored);
        QFETCH(int, volume);
        QFETCH(QString, paper);
        QFETCH(bool, startAtLogin);
        QFETCH(bool, autoAccept);
        TestDataDir data;
        // Empty content stands for no file. Writing an empty file instead would test something
        // else, a file that is there but unreadable.
        if (!stored.isEmpty())
            data.writeFile("station.json", stored);
        ShownForm shown;
        QTRY_VERIFY(shown.ready());
        QCOMPARE(shown.child<QSlider>("alertVolumeSlider")->value(), volume);
        // The slider and the spin box show the same volume, so both have to follow the load.
        QCOMPARE(shown.child<QSpinBox>("alertVolumeSpin")->value(), volume);
        QCOMPARE(shown.child<QComboBox>("receiptPaperCombo")->currentText(), paper);
        QCOMPARE(shown.child<QComboBox>("receiptPaperCombo")->count(), 3);
        QCOMPARE(shown.child<QCheckBox>("startAtLoginCheckBox")->isChecked(), startAtLogin);
        auto* accept = shown.child<QCheckBox>("autoAcceptCheckBox");
        QCOMPARE(accept->text(), QStringLiteral("Accept new orders automatically"));
        QCOMPARE(accept->isChecked(), autoAccept);
        // The loaded volume reaches the player without the user touching a control, so a test
        // sound is right from the start.
        QCOMPARE(shown.player->volume(), volume);
        // Showing the form writes nothing.
        QCOMPARE(data.readFile("station.json"), stored);
    }

    // "Keep customers' details for N days": 90 unless set, 0 shown as never removed; a change
    // is saved, and only then written into the file.
    void keepCustomerDaysIsShownAndSaved_data() {
        // stored is the file before, with empty meaning none; shownDays and shownText are what the
        // form makes of it; typed is the new value and saved the end of the file afterwards.
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<int>("shownDays");
        QTest::addColumn<QString>("shownText");
        QTest::addColumn<int>("typed");
        QTest::addColumn<QByteArray>("saved");
        QTest::newRow("default, set to 30")
            << QByteArray() << 90 << "90 days" << 30 << QByteArray(R"("keepCustomerDays":30})");
        // Going back to 90 removes the key: the default is not written, so the file ends with the
        // backup printer instead.
        QTest::newRow("never removed, set back to 90")
            << QByteArray(R"({"keepCustomerDays":0})") << 0 << "Always (never removed)" << 90
            << QByteArray(R"("backupPrinter":""})");
        // Zero is written out although it means "never", since a missing key would be read as 90.
        QTest::newRow("a year, set to never")
            << QByteArray(R"({"keepCustomerDays":365})") << 365 << "365 days" << 0
            << QByteArray(R"("keepCustomerDays":0})");
    }
    // Follows the number from the file to the spin box, into the model, and back to the file
    // through Save.
    void keepCustomerDaysIsShownAndSaved() {
        QFETCH(QByteArray, stored);
        QFETCH(int, shownDays);
        QFETCH(QString, shownText);
        QFETCH(int, typed);
        QFETCH(QByteArray, saved);
        TestDataDir data;
        if (!stored.isEmpty())
            data.writeFile("station.json", stored);
        ShownForm shown;
        QTRY_VERIFY(shown.ready());
        auto* days = shown.child<QSpinBox>("keepCustomerDaysSpin");
        QCOMPARE(days->value(), shownDays);
        QCOMPARE(days->text(), shownText);
        days->setValue(typed);
        // The model follows the control at once; the file does so only after Save.
        QCOMPARE(shown.form->state()->model().keepCustomerDays, typed);
        shown.press("saveSettingsButton");
        QTRY_COMPARE(VisibleDialogs::showing(QStringLiteral("Settings Saved")).size(), 1);
        // keepCustomerDays is the last key when it is written, so the end of the file shows both
        // its value and whether it is there.
        QVERIFY2(data.readFile("station.json").endsWith(saved), data.readFile("station.json"));
    }

    // A chosen printer the printing system no longer lists stays chosen, marked so.
    void aPrinterNoLongerListedStaysChosen() {
        TestDataDir data;
        data.writeFile("station.json", gonePrinterText);
        ShownForm shown;
        QTRY_VERIFY(shown.ready());
        // The words in brackets belong to the display alone; the model checked below keeps the
        // bare id "kitchen", so saving would not store them.
        QCOMPARE(shown.child<QComboBox>("printerCombo")->currentText(),
                 QStringLiteral("kitchen (not available now)"));
        QCOMPARE(shown.child<QComboBox>("backupPrinterCombo")->currentText(),
                 QStringLiteral("Receipts (receipts)"));
        QCOMPARE(shown.form->state()->model().printer, QStringLiteral("kitchen"));
    }

    // Changes several controls, saves, and compares the whole file and the login entry. Then it
    // switches start at login on again, to see the entry come back.
    void saveWritesTheEditsAndAppliesStartAtLogin() {
        TestDataDir data;
        ShownForm shown;
        // Registers by hand so that there is an entry for the save to remove; without it the check
        // for "not registered" would hold from the beginning. It must follow ShownForm, which
        // points the registrar to the test's own folder.
        XdgLoginItemRegistrar().enable(appName, appPath);
        QTRY_VERIFY(shown.ready());

        // Set through the spin box and read from the slider, which shows that the two are linked.
        shown.child<QSpinBox>("alertVolumeSpin")->setValue(65);
        QCOMPARE(shown.child<QSlider>("alertVolumeSlider")->value(), 65);
        // The three papers are A4, the 80 mm and the 58 mm roll, so index 2 is the "58 mm roll" in
        // the expected file.
        shown.child<QComboBox>("receiptPaperCombo")->setCurrentIndex(2);
        // The defaults are on for start at login and off for automatic acceptance, so one click on
        // each gives false and true.
        QTest::mouseClick(shown.child<QCheckBox>("startAtLoginCheckBox"), Qt::LeftButton);
        QTest::mouseClick(shown.child<QCheckBox>("autoAcceptCheckBox"), Qt::LeftButton);
        // The printers listed by the printing system, after the system default, and the receipt
        // printer reached directly; no backup.
        auto* printer = shown.child<QComboBox>("printerCombo");
        QCOMPARE(printer->count(), 3);
        QCOMPARE(printer->currentText(), QStringLiteral("System default printer"));
        QCOMPARE(printer->itemText(1), QStringLiteral("Receipts (receipts)"));
        QCOMPARE(printer->itemText(2), QStringLiteral("Receipt printer (ESC/POS)"));
        // The connection fields stay hidden until the ESC/POS choice is made.
        QVERIFY(!shown.child<QWidget>("receiptPrinterRow")->isVisible());
        printer->setCurrentIndex(1);
        // Choosing a main printer leaves the backup alone; "None" is stored as the empty
        // backupPrinter.
        QCOMPARE(shown.child<QComboBox>("backupPrinterCombo")->currentText(),
                 QStringLiteral("None"));
        // Everything so far has changed the model only.
        QVERIFY(!QFileInfo::exists(data.file("station.json")));

        shown.press("saveSettingsButton");
        QTRY_COMPARE(VisibleDialogs::showing(QStringLiteral("Settings Saved")).size(), 1);
        QCOMPARE(data.readFile("station.json"), editedText);
        QVERIFY(VisibleDialogs::showing(QStringLiteral("Error")).isEmpty());
        // Checked in two ways: the registrar no longer reports the entry, and its file is gone.
        QVERIFY(!shown.registered());
        QVERIFY(!QFileInfo::exists(XdgLoginItemRegistrar::entryPath(appName)));

        // Switched on again: registered again.
        VisibleDialogs::closeAll();
        // The form still stands at the saved "off", so this click is a real change and the save
        // has to register the program again.
        QTest::mouseClick(shown.child<QCheckBox>("startAtLoginCheckBox"), Qt::LeftButton);
        shown.press("saveSettingsButton");
        QTRY_COMPARE(VisibleDialogs::showing(QStringLiteral("Settings Saved")).size(), 1);
        QVERIFY(shown.registered());
        QVERIFY(data.readFile("station.json").contains("\"startAtLogin\":true"));
    }

    // The receipt printer that speaks ESC/POS as the main printer: its connection shows and is
    // stored in the printer's id; with no host nothing is saved.
    void receiptPrinterIsDescribedAndStored() {
        TestDataDir data;
        ShownForm shown;
        QTRY_VERIFY(shown.ready());
        auto* printer = shown.child<QComboBox>("printerCombo");
        // Looked up by its text, because its place in the list depends on how many printers the
        // system reports.
        printer->setCurrentIndex(printer->findText(QStringLiteral("Receipt printer (ESC/POS)")));
        QTRY_VERIFY(shown.child<QWidget>("receiptPrinterRow")->isVisible());
        // The address is still empty. The save has to be refused as a whole, with no file left
        // behind that names a printer without a host.
        shown.press("saveSettingsButton");
        QTRY_COMPARE(VisibleDialogs::showing(QStringLiteral("Error")).size(), 1);
        QVERIFY(!QFileInfo::exists(data.file("station.json")));
        VisibleDialogs::closeAll();

        auto* address = shown.child<QLineEdit>("receiptPrinterAddress");
        address->setFocus();
        QTest::keyClicks(address, QStringLiteral("10.0.0.5"));
        shown.child<QSpinBox>("receiptPrinterPort")->setValue(9101);
        // Index 1 is the 58 mm paper, which ends up as "paper=58" in the id below.
        shown.child<QComboBox>("receiptPrinterPaper")->setCurrentIndex(1);
        QCOMPARE(shown.form->state()->model().printer,
                 QStringLiteral("escpos://10.0.0.5:9101?paper=58"));
        // The id changes with each key typed, but the list must still show the same choice and not
        // take the new id for an unknown printer.
        QCOMPARE(printer->currentText(), QStringLiteral("Receipt printer (ESC/POS)"));
        shown.press("saveSettingsButton");
        QTRY_COMPARE(VisibleDialogs::showing(QStringLiteral("Settings Saved")).size(), 1);
        QVERIFY(data.readFile("station.json")
                    .contains("\"printer\":\"escpos://10.0.0.5:9101?paper=58\""));
        VisibleDialogs::closeAll();

        // Read back: the same choice and connection; USB names a device.
        ShownForm again;
        QTRY_VERIFY(again.ready());
        QCOMPARE(again.child<QComboBox>("printerCombo")->currentText(),
                 QStringLiteral("Receipt printer (ESC/POS)"));
        QCOMPARE(again.child<QLineEdit>("receiptPrinterAddress")->text(),
                 QStringLiteral("10.0.0.5"));
        // Index 1 is the USB link. A device path has no port, so that field disappears.
        again.child<QComboBox>("receiptPrinterLink")->setCurrentIndex(1);
        QVERIFY(!again.child<QSpinBox>("receiptPrinterPort")->isVisibleTo(again.form.get()));
        auto* device = again.child<QLineEdit>("receiptPrinterAddress");
        // Emptied first, so the path is not typed behind the host of the network link.
        device->clear();
        QTest::keyClicks(device, QStringLiteral("/dev/usb/lp0"));
        // A USB id has no "//" and no port, only the device path. The paper read back from the
        // file is kept when the link changes.
        QCOMPARE(again.form->state()->model().printer,
                 QStringLiteral("escpos:/dev/usb/lp0?paper=58"));
    }

    // A USB receipt printer is a character device: a file or a missing path is refused with
    // words that say so, and nothing is saved.
    void usbPathMustBeAPrinterDevice_data() {
        QTest::addColumn<QString>("device");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("a file") << QStringLiteral("receipts.txt")
                                << QStringLiteral("is a file, not a printer device");
        QTest::newRow("missing") << QStringLiteral("/dev/usb/orvak-no-such-printer")
                                 << QStringLiteral("cannot be found");
        // /dev/null is a character device found on any Unix system, so it passes the check without
        // a printer attached. The empty refusal marks the row that must be saved.
        QTest::newRow("a device") << QStringLiteral("/dev/null") << QString();
    }

    // Types a device path for the USB link and saves. Depending on the row, the path ends up in
    // the file, or the notice gives the reason and no file is made.
    void usbPathMustBeAPrinterDevice() {
        QFETCH(QString, device);
        QFETCH(QString, refusal);
        TestDataDir data;
        // The table cannot know the data folder, so it holds a bare name. The file is made here
        // and the name replaced by its full path before it is typed.
        if (device == QStringLiteral("receipts.txt")) {
            data.writeFile(device, "");
            device = data.file(device);
        }
        ShownForm shown;
        QTRY_VERIFY(shown.ready());
        auto* printer = shown.child<QComboBox>("printerCombo");
        printer->setCurrentIndex(printer->findText(QStringLiteral("Receipt printer (ESC/POS)")));
        QTRY_VERIFY(shown.child<QWidget>("receiptPrinterRow")->isVisible());
        shown.child<QComboBox>("receiptPrinterLink")->setCurrentIndex(1);
        auto* address = shown.child<QLineEdit>("receiptPrinterAddress");
        address->setFocus();
        address->clear();
        QTest::keyClicks(address, device);
        shown.press("saveSettingsButton");
        // The accepted device ends here; what follows is about the refused paths.
        if (refusal.isEmpty()) {
            QTRY_COMPARE(VisibleDialogs::showing(QStringLiteral("Settings Saved")).size(), 1);
            QVERIFY(data.readFile("station.json").contains("escpos:/dev/null"));
            return;
        }
        QTRY_COMPARE(VisibleDialogs::showing(QStringLiteral("Error")).size(), 1);
        const QString texts =
            VisibleDialogs::texts(VisibleDialogs::showing(QStringLiteral("Error")).first())
                .join(' ');
        // Both parts are needed: that nothing was saved, and the reason that fits this path.
        QVERIFY2(texts.contains(QStringLiteral("Settings not saved")) && texts.contains(refusal),
                 qPrintable(texts));
        QVERIFY(!QFileInfo::exists(data.file("station.json")));
    }

    // The ESC/POS connection lies right under the printer it belongs to: under "Printer" for the
    // main printer, under "Backup printer" for the backup; nothing else moves meanwhile.
    void receiptPrinterRowIsUnderItsPrinter_data() {
        QTest::addColumn<QString>("combo");
        QTest::newRow("main printer") << "printerCombo";
        QTest::newRow("backup printer") << "backupPrinterCombo";
    }
    // Chooses ESC/POS in one of the two lists and measures where the connection row lands.
    // Positions from y() are relative to the parent widget, so the sums hold while the row and
    // both lists share one.
    void receiptPrinterRowIsUnderItsPrinter() {
        QFETCH(QString, combo);
        TestDataDir data;
        ShownForm shown;
        QTRY_VERIFY(shown.ready());
        auto* chosen = shown.child<QComboBox>(combo.toLatin1().constData());
        auto* printer = shown.child<QComboBox>("printerCombo");
        auto* backup = shown.child<QComboBox>("backupPrinterCombo");
        // Taken before the row appears, to show afterwards that the main printer has not moved.
        const int printerTop = printer->y();
        chosen->setCurrentIndex(chosen->findText(QStringLiteral("Receipt printer (ESC/POS)")));
        auto* row = shown.child<QWidget>("receiptPrinterRow");
        QTRY_VERIFY(row->isVisible());
        // Laid out: the row sits between its printer and whatever came next.
        QTRY_VERIFY(row->y() > chosen->y());
        // The gap between the bottom of the list and the top of the row: a list at 100 that is 30
        // high puts the row at 142. The layout settles on the event loop, so the value is awaited.
        QTRY_COMPARE(row->y() - (chosen->y() + chosen->height()), 12);
        QCOMPARE(printer->y(), printerTop);
        // The backup list lies below the main one, so a row under the main printer has to push it
        // down.
        if (chosen == printer)
            QVERIFY(backup->y() > row->y() + row->height());
    }

    // The load has to finish before the folder is made, so that it finds no file and only the save
    // runs into the obstacle.
    void failedSaveSaysSoAndNeverSaved() {
        TestDataDir data;
        ShownForm shown;
        QTRY_VERIFY(shown.ready());
        // A folder where the file should be: the replace fails.
        QVERIFY(QDir().mkpath(data.file("station.json")));
        QTest::mouseClick(shown.child<QCheckBox>("autoAcceptCheckBox"), Qt::LeftButton);
        shown.press("saveSettingsButton");
        QTRY_COMPARE(VisibleDialogs::showing(QStringLiteral("Error")).size(), 1);
        const QStringList texts =
            VisibleDialogs::texts(VisibleDialogs::showing(QStringLiteral("Error")).first());
        QVERIFY2(texts.join(' ').contains(QStringLiteral("Settings not saved")),
                 qPrintable(texts.join(' ')));
        QVERIFY(VisibleDialogs::showing(QStringLiteral("Settings Saved")).isEmpty());
        // The obstacle must still be a folder: the failed save may not remove it to make room.
        QVERIFY(QFileInfo(data.file("station.json")).isDir());
    }

    // Saves three times while the registrar cannot write. The first two have no entry to make and
    // succeed; the third has to register and must report the failure without losing the settings.
    void failedStartAtLoginChangeIsShown() {
        TestDataDir data;
        ShownForm shown;
        QTRY_VERIFY(shown.ready());
        // The autostart folder is a file: the registration cannot be written.
        QFile blocker(shown.config.filePath(QStringLiteral("autostart")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        // Two clicks bring the tick back to the stored value.
        QTest::mouseClick(shown.child<QCheckBox>("startAtLoginCheckBox"), Qt::LeftButton);
        QTest::mouseClick(shown.child<QCheckBox>("startAtLoginCheckBox"), Qt::LeftButton);
        // Unchanged from the stored value: nothing to apply, saved.
        shown.press("saveSettingsButton");
        QTRY_COMPARE(VisibleDialogs::showing(QStringLiteral("Settings Saved")).size(), 1);
        VisibleDialogs::closeAll();

        // Switching off succeeds, since no entry was registered in this test and none has to be
        // written.
        QTest::mouseClick(shown.child<QCheckBox>("startAtLoginCheckBox"), Qt::LeftButton);
        shown.press("saveSettingsButton");
        QTRY_COMPARE(VisibleDialogs::showing(QStringLiteral("Settings Saved")).size(), 1);
        VisibleDialogs::closeAll();
        // Switching on again needs an entry in the autostart folder, which is a plain file here.
        QTest::mouseClick(shown.child<QCheckBox>("startAtLoginCheckBox"), Qt::LeftButton);
        shown.press("saveSettingsButton");
        QTRY_COMPARE(VisibleDialogs::showing(QStringLiteral("Error")).size(), 1);
        const QString text =
            VisibleDialogs::texts(VisibleDialogs::showing(QStringLiteral("Error")).first())
                .join(' ');
        QVERIFY2(text.contains(QStringLiteral("saved, but start at login could not be registered")),
                 qPrintable(text));
        QVERIFY(VisibleDialogs::showing(QStringLiteral("Settings Saved")).isEmpty());
        // The file is written in spite of the failed registration, which is why the notice says
        // "saved, but".
        QVERIFY(data.readFile("station.json").contains("\"startAtLogin\":true"));
    }

    // A broken file is named on the form and stays as it is; once mended, the retry button loads
    // it without reopening the form.
    void unusableFileIsShownAndKept() {
        TestDataDir data;
        data.writeFile("station.json", brokenText);
        ShownForm shown;
        // Waits for the failed phase, since ready() would never become true for this file.
        QTRY_COMPARE(shown.form->state()->phase(), StationSettingsState::Phase::LoadFailed);
        auto* problem = shown.child<QLabel>("fileErrorProblem");
        QVERIFY(problem);
        QTRY_VERIFY(problem->isVisible());
        QVERIFY2(problem->text().contains(data.file("station.json")), qPrintable(problem->text()));
        QCOMPARE(data.readFile("station.json"), brokenText);

        data.writeFile("station.json", quietRollText);
        QTest::mouseClick(shown.child<QPushButton>("retryButton"), Qt::LeftButton);
        QTRY_VERIFY(shown.ready());
        // The 30 comes from the mended file; the default would be 100.
        QCOMPARE(shown.child<QSpinBox>("alertVolumeSpin")->value(), 30);
    }

    void testSoundPlaysOnceAtTheFormVolume() {
        TestDataDir data;
        ShownForm shown;
        QTRY_VERIFY(shown.ready());
        // Set but not saved: the test sound has to use the volume on the form, not the stored one.
        shown.child<QSlider>("alertVolumeSlider")->setValue(20);
        shown.press("testSoundButton");
        QCOMPARE(shown.player->played, QStringList{QStringLiteral("sounds/spn.mp3")});
        QCOMPARE(shown.player->volume(), 20);
        // The fake plays nothing and ends only when told to. A player that repeats its sound would
        // start it again at this point, within the short wait below.
        shown.player->finish();
        QTest::qWait(20);
        // Once: the end of the sound does not start it again, and nothing was saved.
        QCOMPARE(shown.player->played.size(), 1);
        QVERIFY(VisibleDialogs::all().isEmpty());
        QVERIFY(!QFileInfo::exists(data.file("station.json")));
    }

    void testSoundFailureIsShown() {
        TestDataDir data;
        ShownForm shown;
        QTRY_VERIFY(shown.ready());
        shown.press("testSoundButton");
        // The failure is reported after playing has started, so the notice has to come from the
        // player's error and not from the button press.
        shown.player->fail(QStringLiteral("no audio device"));
        QTRY_COMPARE(VisibleDialogs::showing(QStringLiteral("Error")).size(), 1);
        const QString text =
            VisibleDialogs::texts(VisibleDialogs::showing(QStringLiteral("Error")).first())
                .join(' ');
        QVERIFY2(text.contains(QStringLiteral("The alert sound could not be played: no audio "
                                              "device")),
                 qPrintable(text));
        // An error after the test has ended is not the test's: no second notice.
        VisibleDialogs::closeAll();
        // The first error ended the test sound, so the form must no longer treat the player's
        // errors as its own.
        shown.player->fail(QStringLiteral("later"));
        QTest::qWait(20);
        QVERIFY(VisibleDialogs::showing(QStringLiteral("Error")).isEmpty());
    }

    // Widths are in PDF points, 72 to the inch: 210 mm / 25.4 * 72 is about 595.28, and 80 mm
    // gives about 226.8.
    void testPrint_data() {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<double>("pageWidth");
        QTest::newRow("A4") << QByteArray() << 595.28;
        QTest::newRow("80 mm roll") << quietRollText << 226.8;
    }
    // Follows a test print to the fake printer and opens the PDF it received, to see that the
    // paper setting decides the page width and that it stays on one page.
    void testPrint() {
        QFETCH(QByteArray, stored);
        QFETCH(double, pageWidth);
        TestDataDir data;
        if (!stored.isEmpty())
            data.writeFile("station.json", stored);
        ShownForm shown;
        QTRY_VERIFY(shown.ready());
        shown.press("testPrintButton");
        // The notice means the job has been handed over, so the fake's list can be read from here
        // on.
        QTRY_COMPARE(VisibleDialogs::showing(StationSettingsState::testPrintSentText).size(), 1);
        QCOMPARE(shown.printing->jobs.size(), 1);
        const QByteArray pdf = shown.printing->jobs.first().pdf;
        const QList<QSizeF> pages = pdfPageSizes(pdf);
        QCOMPARE(pages.size(), 1);
        // A4 is written as 595.28003 (single precision); the rolls are exact.
        QVERIFY2(qAbs(pages.first().width() - pageWidth) < 1e-3,
                 qPrintable(QString::number(pages.first().width())));
        const QStringList lines = pdfLines(pdf, 1);
        QVERIFY2(lines.join('\n').contains(QStringLiteral("Test Print - 01234 567890")),
                 qPrintable(lines.join('\n')));
        // Enabled again after a finished print, so that another can be sent.
        QVERIFY(shown.child<QPushButton>("testPrintButton")->isEnabled());
        // The test print is no order: the ledger of printed orders stays as it was.
        QVERIFY(!QFileInfo::exists(data.file("printed_ids.json")));
    }

    // Two different causes: a printer that refuses the job, and no printer to send it to.
    void testPrintFailureIsShown_data() {
        QTest::addColumn<bool>("defaultPrinter");
        QTest::addColumn<QString>("expected");
        QTest::newRow("request fails") << true << QStringLiteral("could not be printed");
        QTest::newRow("no default printer") << false << QStringLiteral("No printer is set");
    }
    // Sets up the fake before the button is pressed, then expects one error that names the cause
    // and the test receipt, and no word of success.
    void testPrintFailureIsShown() {
        QFETCH(bool, defaultPrinter);
        QFETCH(QString, expected);
        TestDataDir data;
        ShownForm shown;
        if (defaultPrinter)
            shown.printing->failAt = 0;
        else
            shown.printing->printers.first().isDefault = false;
        // Nothing is stored, so the main printer is the system default. In the second row a
        // printer is still listed but none is the default, and the print has no target.
        QTRY_VERIFY(shown.ready());
        shown.press("testPrintButton");
        QTRY_COMPARE(VisibleDialogs::showing(QStringLiteral("Error")).size(), 1);
        const QString text =
            VisibleDialogs::texts(VisibleDialogs::showing(QStringLiteral("Error")).first())
                .join(' ');
        QVERIFY2(text.contains(expected), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("The test receipt could not be printed")));
        QVERIFY(VisibleDialogs::showing(StationSettingsState::testPrintSentText).isEmpty());
        // A failed print must free the button as well, or the user could not try again after
        // putting the printer right.
        QTRY_VERIFY(shown.child<QPushButton>("testPrintButton")->isEnabled());
    }
};

// The widgets need the QApplication this sets up. The moc output has to be included after the
// class it describes, which is defined in this .cpp file.
QTEST_MAIN(TestStationSettings)
#include "test_station_settings.moc"

/*
 * Exercises the receipt settings form through its real widgets, with settings.json in a test data
 * folder as the thing finally judged. A test creates the data folder, perhaps puts a file in it,
 * opens the form and waits until the load has ended. It then types and clicks as a user would,
 * presses Save, waits for a notice and reads the file back. Loading and saving finish on the event
 * loop, so results are awaited with the QTRY macros and the file is read only after the notice.
 * Open dialogs are shared by the whole process and are closed after each test, because the tests
 * count them exactly.
 */
#include "common/errors.h"
#include "pages/settings/components/printer_settings.h"
#include "services/setting_service.h"
#include "support/await.h"
#include "support/screenshots.h"
#include "support/test_data_dir.h"
#include "support/visible_dialogs.h"

#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>
#include <memory>
#include <nlohmann/json.hpp>

namespace {

// Compared byte for byte with the saved file, so key order, spacing and the ".0" of whole numbers
// all count. It also serves as the existing file that a failed save must leave alone.
const QByteArray defaultsText =
    R"({"printerSetting":{"fontSize":18.0,"pageWidth":400.0,"copies":1.0,"showUnderLine":false}})";

// Raw strings stay outside the test class: moc cannot skip them inside function bodies.
const QByteArray cutShort = R"({"printerSetting":{"fontSize":18.0,)";
// Valid JSON with one key missing: the form must refuse it and name the key instead of filling in
// a default.
const QByteArray withoutUnderline =
    R"({"printerSetting":{"fontSize":18.0,"pageWidth":400.0,"copies":1.0}})";
// Whole numbers are written without a point here on purpose: 12 and 2 must load as well and be
// shown as "12.0" and "2.0".
const QByteArray repaired =
    R"({"printerSetting":{"fontSize":12,"pageWidth":300.5,"copies":2,"showUnderLine":true}})";

// The problem line of the file error the form shows; null when it shows none.
QLabel* shownProblem(QWidget* form) {
    // findChildren also returns labels on views that are not showing, so finding one by name
    // proves nothing. isVisibleTo(form) leaves out labels hidden somewhere below the form, and
    // form->isVisible() covers the form itself.
    for (QLabel* label : form->findChildren<QLabel*>(QStringLiteral("fileErrorProblem"))) {
        if (label->isVisibleTo(form) && form->isVisible())
            return label;
    }
    return nullptr;
}

// A form on screen together with lookups of its parts by object name. Declare it after the
// TestDataDir: the folder then exists before the form loads, and the form is destroyed before the
// folder.
struct ShownForm {
    std::unique_ptr<PrinterSettings> form = std::make_unique<PrinterSettings>();

    // The load is still running when the constructor returns, so a test waits for ready() before
    // it touches a field.
    ShownForm() {
        form->resize(700, 600);
        form->setStyleSheet(QStringLiteral("background: white;"));
        form->show();
    }
    // The line edits share the name "fieldEdit", so the surrounding field is looked up first and
    // the edit inside it second. An unknown field name gives null, which the tests do not check
    // for.
    QLineEdit* edit(const QString& fieldName) const {
        auto* field = form->findChild<QWidget*>(fieldName);
        return field ? field->findChild<QLineEdit*>(QStringLiteral("fieldEdit")) : nullptr;
    }
    QPushButton* saveButton() const {
        return form->findChild<QPushButton*>(QStringLiteral("saveSettingsButton"));
    }
    // Asks the state and the view: the phase tells that the load succeeded, the visible button
    // that the view has followed. Clicking Save needs both.
    bool ready() const {
        return form->state()->phase() == PrinterSettingsState::Phase::Ready &&
               saveButton()->isVisible();
    }
};

// Call it only after a successful save: parse throws on empty or broken text, and at throws when
// "printerSetting" is missing.
nlohmann::json storedSetting(const TestDataDir& data) {
    return nlohmann::json::parse(data.readFile(QStringLiteral("settings.json")).toStdString())
        .at("printerSetting");
}

} // namespace

// Qt Test runs the private slots as tests. A slot ending in _data fills the table for the test of
// the same name, which then runs once for each row.
class TestPrinterSettings : public QObject {
    Q_OBJECT

private slots:
    // Runs after every test and every table row, also after a failed one, so a dialog left open
    // cannot be counted by the next row.
    void cleanup() { VisibleDialogs::closeAll(); }

    void withoutFileShowsDefaultsAndSaveCreatesTheFile() {
        TestDataDir data;
        ShownForm shown;
        // Checked before the event loop has run, while the load cannot have finished yet.
        QVERIFY(shown.form->findChild<QWidget*>(QStringLiteral("loadingIndicator")));
        QTRY_VERIFY(shown.ready());
        // Without a file the built-in defaults are shown, and whole numbers keep one decimal: 400
        // reads "400.0".
        QCOMPARE(shown.edit("pageWidthField")->text(), QStringLiteral("400.0"));
        QCOMPARE(shown.edit("copiesField")->text(), QStringLiteral("1.0"));
        QCOMPARE(shown.edit("fontSizeField")->text(), QStringLiteral("18.0"));
        auto* underline =
            shown.form->findChild<QCheckBox*>(QStringLiteral("showUnderlineCheckBox"));
        QVERIFY(!underline->isChecked());
        QCOMPARE(underline->text(), QStringLiteral("Show underline"));
        // Loading defaults must not write them; the file first appears with Save.
        QVERIFY(!QFileInfo::exists(data.file("settings.json")));

        QTest::mouseClick(shown.saveButton(), Qt::LeftButton);
        // The notice comes after the write, so once it shows the file can be compared without
        // further waiting.
        QTRY_COMPARE(VisibleDialogs::showing(QStringLiteral("Settings Saved")).size(), 1);
        QCOMPARE(data.readFile("settings.json"), defaultsText);
        QVERIFY(VisibleDialogs::showing(QStringLiteral("Error")).isEmpty());

        VisibleDialogs::closeAll();
        QVERIFY(!saveScreenshot(shown.form->grab(), QStringLiteral("printer_settings")).isEmpty());
    }

    // Each row edits one field and gives both the text left in it and the number saved from it.
    // The two differ when the text holds no usable number.
    void fieldEditsAreFilteredAndStored_data() {
        QTest::addColumn<QString>("fieldName");
        QTest::addColumn<QString>("key");
        // selectAll makes the typed keys replace the text and backspaces removes that many
        // characters from its end. With neither, the keys are appended to the default text.
        QTest::addColumn<bool>("selectAll");
        QTest::addColumn<int>("backspaces");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shownText");
        QTest::addColumn<double>("stored");

        // The text is not reformatted while typing: "1.0" followed by "2" becomes "1.02", and that
        // is the number stored.
        QTest::newRow("append 2 to 1.0") << "copiesField"
                                         << "copies" << false << 0 << "2"
                                         << "1.02" << 1.02;
        QTest::newRow("append 5 to 400.0") << "pageWidthField"
                                           << "pageWidth" << false << 0 << "5"
                                           << "400.05" << 400.05;
        // One backspace turns "400.0" into "400."; a trailing point is left standing and still
        // reads as 400.
        QTest::newRow("delete last character of 400.0") << "pageWidthField"
                                                        << "pageWidth" << false << 1 << ""
                                                        << "400." << 400.0;
        QTest::newRow("select all and type 350") << "pageWidthField"
                                                 << "pageWidth" << true << 0 << "350"
                                                 << "350" << 350.0;
        QTest::newRow("2.0 is 2") << "copiesField"
                                  << "copies" << true << 0 << "2.0"
                                  << "2.0" << 2.0;
        QTest::newRow("2.5 is 2.5") << "copiesField"
                                    << "copies" << true << 0 << "2.5"
                                    << "2.5" << 2.5;
        // The filter works key by key: after "12.5" the second point is refused and the following
        // 1 is still taken, which gives "12.51".
        QTest::newRow("a second point is dropped") << "fontSizeField"
                                                   << "fontSize" << true << 0 << "12.5.1"
                                                   << "12.51" << 12.51;
        // A single point is allowed as the start of a number but has no value, so the default 18.0
        // stays in force.
        QTest::newRow("a point alone keeps the last value") << "fontSizeField"
                                                            << "fontSize" << true << 0 << "."
                                                            << "." << 18.0;
        // Four backspaces pass through "18.", "18", "1" and the empty text. The last text with a
        // digit was "1", so 1.0 is stored and not the 18.0 the form opened with.
        QTest::newRow("cleared keeps the last value with digits") << "fontSizeField"
                                                                  << "fontSize" << false << 4 << ""
                                                                  << "" << 1.0;
        // The refused characters are dropped one at a time, so the minus sign does not make the
        // whole input invalid and the 3 gets through.
        QTest::newRow("letters and minus signs are dropped") << "copiesField"
                                                             << "copies" << true << 0 << "-3a"
                                                             << "3" << 3.0;
        QTest::newRow("a letter typed into 400.0 is dropped") << "pageWidthField"
                                                              << "pageWidth" << false << 0 << "x"
                                                              << "400.0" << 400.0;
        // Zero is a number like the others here, unlike an empty field, which keeps the earlier
        // value.
        QTest::newRow("zero is accepted") << "fontSizeField"
                                          << "fontSize" << true << 0 << "0"
                                          << "0" << 0.0;
    }

    void fieldEditsAreFilteredAndStored() {
        QFETCH(QString, fieldName);
        QFETCH(QString, key);
        QFETCH(bool, selectAll);
        QFETCH(int, backspaces);
        QFETCH(QString, typed);
        QFETCH(QString, shownText);
        QFETCH(double, stored);

        TestDataDir data;
        ShownForm shown;
        QTRY_VERIFY(shown.ready());
        QLineEdit* edit = shown.edit(fieldName);
        edit->setFocus();
        // Puts the cursor behind the last character, so that appended keys and backspaces act on
        // the end of the text whatever setting the focus did to the cursor.
        QTest::keyClick(edit, Qt::Key_End);
        if (selectAll)
            QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        for (int i = 0; i < backspaces; ++i)
            QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, typed);
        // The text is checked before Save, so a wrong filter is told apart from a wrong conversion
        // or write.
        QCOMPARE(edit->text(), shownText);

        QTest::mouseClick(shown.saveButton(), Qt::LeftButton);
        QTRY_COMPARE(VisibleDialogs::showing(QStringLiteral("Settings Saved")).size(), 1);
        // QCOMPARE on doubles allows a tiny relative difference, so values such as 400.05 need not
        // match to the last bit.
        QCOMPARE(storedSetting(data).at(key.toStdString()).get<double>(), stored);
    }

    // More than five copies are stored only once confirmed; five are stored without a question.
    void manyCopiesAreConfirmedFirst() {
        TestDataDir data;
        ShownForm shown;
        QTRY_VERIFY(shown.ready());
        QLineEdit* edit = shown.edit(QStringLiteral("copiesField"));
        // Replaces the whole number and presses Save. Without the select all, the later "5" would
        // be added to the confirmed "20" and read as 205.
        const auto typeCopies = [&](const QString& copies) {
            edit->setFocus();
            QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(edit, copies);
            QTest::mouseClick(shown.saveButton(), Qt::LeftButton);
        };
        const QString question = QStringLiteral("Print 20 copies of every receipt?");
        // Answers the question with the named button: waits for the dialog, checks the consequence
        // it spells out, clicks, and waits until it has closed, so the next question is not mixed
        // up with this one.
        const auto press = [&](const char* button) {
            QTRY_COMPARE(VisibleDialogs::showing(question).size(), 1);
            QDialog* dialog = VisibleDialogs::showing(question).constFirst();
            QVERIFY(VisibleDialogs::texts(dialog).contains(
                QStringLiteral("Every new order will print 20 receipts.")));
            QTest::mouseClick(dialog->findChild<QPushButton*>(button), Qt::LeftButton);
            QTRY_VERIFY(VisibleDialogs::showing(question).isEmpty());
        };

        typeCopies(QStringLiteral("20"));
        press("cancelButton");
        // That nothing happens cannot be awaited, so a save wrongly started after the cancel gets
        // 50 ms to show itself.
        QTest::qWait(50);
        QVERIFY(VisibleDialogs::showing(QStringLiteral("Settings Saved")).isEmpty());
        QVERIFY2(!QFileInfo::exists(data.file("settings.json")), "cancelled: nothing stored");

        // The same number again: the earlier refusal must not be remembered, and the question has
        // to come back.
        typeCopies(QStringLiteral("20"));
        press("confirmButton");
        QTRY_COMPARE(VisibleDialogs::showing(QStringLiteral("Settings Saved")).size(), 1);
        QCOMPARE(storedSetting(data).at("copies").get<double>(), 20.0);
        // The next count of "Settings Saved" must be about the next save alone.
        VisibleDialogs::closeAll();

        // Five is the highest number that needs no confirmation. The notice arrives without any
        // button being pressed, so the save did not wait for an answer.
        typeCopies(QStringLiteral("5"));
        QTRY_COMPARE(VisibleDialogs::showing(QStringLiteral("Settings Saved")).size(), 1);
        QVERIFY(VisibleDialogs::showing(question).isEmpty());
        QCOMPARE(storedSetting(data).at("copies").get<double>(), 5.0);
    }

    // Beside the copies, what they mean by the printing's own rule; a cancelled number of
    // copies goes back to the saved one.
    void copiesSayWhatTheyPrint_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("meaning");
        QTest::newRow("one") << "1"
                             << "Each order prints 1 receipt";
        // A part of a copy counts as a whole receipt: 2.5 becomes 3 and 0.2 becomes 1.
        QTest::newRow("a fraction rounds up") << "2.5"
                                              << "Each order prints 3 receipts";
        QTest::newRow("a small fraction") << "0.2"
                                          << "Each order prints 1 receipt";
        // Rounding up leaves zero at zero, and zero takes the plural "receipts".
        QTest::newRow("none") << "0"
                              << "Each order prints 0 receipts";
        QTest::newRow("whole") << "4"
                               << "Each order prints 4 receipts";
    }
    // Types the number and compares the sentence beside the field, then asks PrinterSetting for
    // the same number, so the wording and the count cannot drift apart unnoticed.
    void copiesSayWhatTheyPrint() {
        QFETCH(QString, typed);
        QFETCH(QString, meaning);
        TestDataDir data;
        ShownForm shown;
        QTRY_VERIFY(shown.ready());
        auto* label = shown.form->findChild<QLabel*>(QStringLiteral("copiesMeaning"));
        QVERIFY(label && label->isVisible());
        // The sentence is already there for the default of 1.0, before any key is typed.
        QCOMPARE(label->text(), QStringLiteral("Each order prints 1 receipt"));
        QLineEdit* edit = shown.edit(QStringLiteral("copiesField"));
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(edit, typed);
        // Compared without waiting: the sentence has to change together with the text.
        QCOMPARE(label->text(), meaning);
        // The same rule as the printing's.
        PrinterSetting setting;
        setting.copies = typed.toDouble();
        // Words are counted from 0, so section 3 of "Each order prints 3 receipts" is the "3",
        // which must equal receiptCount() for 2.5 copies.
        QCOMPARE(QString::number(setting.receiptCount()), meaning.section(' ', 3, 3));
    }

    // Refusing the question has to undo the number everywhere: in the field, in the model and in
    // the sentence beside it. A later Save would otherwise write or ask about the refused 20.
    void cancelledCopiesGoBackToTheSavedValue() {
        TestDataDir data;
        ShownForm shown;
        QTRY_VERIFY(shown.ready());
        QLineEdit* edit = shown.edit(QStringLiteral("copiesField"));
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(edit, QStringLiteral("20"));
        QTest::mouseClick(shown.saveButton(), Qt::LeftButton);
        const QString question = QStringLiteral("Print 20 copies of every receipt?");
        QTRY_COMPARE(VisibleDialogs::showing(question).size(), 1);
        QTest::mouseClick(
            VisibleDialogs::showing(question).constFirst()->findChild<QPushButton*>("cancelButton"),
            Qt::LeftButton);
        // With no file yet, the loaded default counts as the saved value, and it returns in its
        // formatted form "1.0".
        QTRY_COMPARE(edit->text(), QStringLiteral("1.0"));
        QCOMPARE(shown.form->state()->model().printerSetting().copies, 1.0);
        QCOMPARE(shown.form->findChild<QLabel*>(QStringLiteral("copiesMeaning"))->text(),
                 QStringLiteral("Each order prints 1 receipt"));
        // Saving now stores the saved value, not the refused one.
        QTest::mouseClick(shown.saveButton(), Qt::LeftButton);
        QTRY_COMPARE(VisibleDialogs::showing(QStringLiteral("Settings Saved")).size(), 1);
        QCOMPARE(storedSetting(data).at("copies").get<double>(), 1.0);
    }

    // Uses three forms in turn: one is left without saving, one saves, and one reads the saved
    // value back.
    void underlineIsStoredOnlyOnSave() {
        TestDataDir data;
        {
            // The inner block destroys this form while its tick is changed in the model but not
            // saved.
            ShownForm shown;
            QTRY_VERIFY(shown.ready());
            QTest::mouseClick(
                shown.form->findChild<QCheckBox*>(QStringLiteral("showUnderlineCheckBox")),
                Qt::LeftButton);
            QVERIFY(shown.form->state()->model().printerSetting().showUnderLine);
        }
        QTest::qWait(50);
        QVERIFY2(!QFileInfo::exists(data.file("settings.json")),
                 "leaving without Save stores nothing");

        // Starts from the default again, unticked. Had the first form stored its tick, the click
        // below would remove it and the isChecked check would fail.
        ShownForm shown;
        QTRY_VERIFY(shown.ready());
        auto* underline =
            shown.form->findChild<QCheckBox*>(QStringLiteral("showUnderlineCheckBox"));
        QTest::mouseClick(underline, Qt::LeftButton);
        QVERIFY(underline->isChecked());
        QTest::mouseClick(shown.saveButton(), Qt::LeftButton);
        QTRY_COMPARE(VisibleDialogs::showing(QStringLiteral("Settings Saved")).size(), 1);
        QCOMPARE(storedSetting(data).at("showUnderLine").get<bool>(), true);

        // A newly opened form must show the stored tick; the one that made the change would show
        // it even if loading were broken.
        ShownForm reopened;
        QTRY_VERIFY(reopened.ready());
        QVERIFY(reopened.form->findChild<QCheckBox*>(QStringLiteral("showUnderlineCheckBox"))
                    ->isChecked());
    }

    // The two rows fail for different reasons: in one the folder cannot take a file, in the other
    // the value itself cannot be stored.
    void failedSaveIsReportedNotPraised_data() {
        QTest::addColumn<bool>("unwritableFolder");
        QTest::addColumn<QString>("problem");
        QTest::newRow("data folder cannot be created") << true << "could not be written";
        QTest::newRow("number too large to store") << false << "a number is too large";
    }

    // Whatever stops the save, the user gets one notice with the reason, no praise, and the
    // earlier file stays as it was.
    void failedSaveIsReportedNotPraised() {
        QFETCH(bool, unwritableFolder);
        QFETCH(QString, problem);

        TestDataDir data;
        data.writeFile("settings.json", defaultsText);
        if (unwritableFolder) {
            // A plain file where the data folder should be: nothing can be written under it.
            data.writeFile("blocker", "not a folder");
            // Set before the form is built, so that it loads and saves under the plain file.
            // Nothing can be read there either, and the form still becomes ready with its
            // defaults.
            qputenv("ORVAK_DATA_DIR", data.file("blocker/").toUtf8());
        }
        ShownForm shown;
        QTRY_VERIFY(shown.ready());
        QLineEdit* width = shown.edit("pageWidthField");
        width->setFocus();
        if (!unwritableFolder) {
            QTest::keyClick(width, Qt::Key_A, Qt::ControlModifier);
            // 400 nines are far above the largest double, about 1.8e308, so the text has no finite
            // value and JSON has no way to write one.
            QTest::keyClicks(width, QString(400, QLatin1Char('9')));
        }
        QTest::mouseClick(shown.saveButton(), Qt::LeftButton);

        // Counts every open dialog, not only errors, so a second notice of any kind would fail
        // here.
        QTRY_COMPARE(VisibleDialogs::all().size(), 1);
        QDialog* notice = VisibleDialogs::all().first();
        const QString shownTexts = VisibleDialogs::texts(notice).join(QLatin1Char('\n'));
        QVERIFY2(shownTexts.contains(QStringLiteral("Settings not saved")), qPrintable(shownTexts));
        QVERIFY2(shownTexts.contains(problem), qPrintable(shownTexts));
        QVERIFY(VisibleDialogs::showing(QStringLiteral("Settings Saved")).isEmpty());
        // Reads the folder of the TestDataDir, also in the row where the form was pointed
        // elsewhere.
        QCOMPARE(data.readFile("settings.json"), defaultsText);
    }

    void unusableFileShowsTheProblemAndRetries_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("problem");
        QTest::newRow("cut short") << cutShort << "not valid JSON";
        // An existing but empty file is a damaged one. It must not be taken for a missing file,
        // which would quietly give the defaults.
        QTest::newRow("empty") << QByteArray() << "not valid JSON";
        QTest::newRow("without showUnderLine") << withoutUnderline << "showUnderLine";
    }

    // Opens the form on a file it cannot use, checks that it explains this and leaves the file
    // alone, then mends the file and loads it through the retry button.
    void unusableFileShowsTheProblemAndRetries() {
        QFETCH(QByteArray, content);
        QFETCH(QString, problem);

        TestDataDir data;
        data.writeFile("settings.json", content);
        ShownForm shown;
        QTRY_VERIFY(shownProblem(shown.form.get()));
        QLabel* error = shownProblem(shown.form.get());
        // currentDataTag() is a plain char pointer; wrapping the name in a view compares the
        // characters and not the addresses. One screenshot of this view is enough.
        if (QTest::currentDataTag() == QByteArrayView("cut short")) {
            QTest::qWait(20); // the new view is laid out on the event loop
            QVERIFY(
                !saveScreenshot(shown.form->grab(), QStringLiteral("printer_settings_file_error"))
                     .isEmpty());
        }
        QVERIFY2(error->text().contains(data.file("settings.json")), qPrintable(error->text()));
        QVERIFY2(error->text().contains(problem), qPrintable(error->text()));
        // No Save while the file is unread: pressing it would replace the user's file with values
        // that never came from it.
        QVERIFY(!shown.saveButton()->isVisible());
        QVERIFY(!shown.form->findChild<QWidget*>(QStringLiteral("loadingIndicator"))->isVisible());
        QCOMPARE(data.readFile("settings.json"), content);

        // Mending the file changes nothing on screen by itself; the retry button starts the new
        // load.
        data.writeFile("settings.json", repaired);
        QTest::mouseClick(shown.form->findChild<QPushButton*>(QStringLiteral("retryButton")),
                          Qt::LeftButton);
        QTRY_VERIFY(shown.ready());
        QCOMPARE(shown.edit("pageWidthField")->text(), QStringLiteral("300.5"));
        QCOMPARE(shown.edit("copiesField")->text(), QStringLiteral("2.0"));
        QCOMPARE(shown.edit("fontSizeField")->text(), QStringLiteral("12.0"));
    }

    // QLineEdit draws its placeholder only while it is empty, so the form has to deal with the
    // focus alone: it sets the placeholder on entering a field and clears it on leaving.
    void hintShowsTheValueOnlyWhileFocusedAndEmpty() {
        TestDataDir data;
        ShownForm shown;
        QTRY_VERIFY(shown.ready());
        QLineEdit* copies = shown.edit("copiesField");
        QCOMPARE(copies->placeholderText(), QString());
        copies->setFocus();
        // The focus may arrive only once the window is active, so it is awaited before the hint is
        // read.
        QTRY_VERIFY(copies->hasFocus());
        QCOMPARE(copies->placeholderText(), QStringLiteral("1.0"));
        shown.edit("fontSizeField")->setFocus();
        QTRY_VERIFY(!copies->hasFocus());
        QCOMPARE(copies->placeholderText(), QString());
    }
};

// Supplies main() with a QApplication, which the widgets need. The moc output is included below
// because the Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(TestPrinterSettings)
#include "test_printer_settings.moc"

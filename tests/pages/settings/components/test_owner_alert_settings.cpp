// The owner alert form: recipients added and refused, the settings saved owner-only as shown,
// a webhook's token never on screen, "Send a test alert" with the server's own words, and the
// form in the station's window at 1024x768 and 1920x1080 (screenshots for review).
#include "app/my_app.h"
#include "app/my_home_page.h"
#include "layout/main_layout.h"
#include "pages/settings/components/owner_alert_settings.h"
#include "pages/settings/settings_page.h"
#include "services/owner_alert_store.h"
#include "services/owner_alerts.h"
#include "support/screenshots.h"
#include "support/smtp_test_server.h"
#include "support/test_data_dir.h"
#include "support/test_https_server.h"
#include "support/visible_dialogs.h"
#include "ui/navigator.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <memory>

namespace {

// The query part carries the token. The test gives this path to the HTTPS test server and appends
// it to the recipient's URL, while the expected result says only "the webhook at localhost", so
// any part of the path shown in the result fails the exact comparison.
const QString webhookPath = QStringLiteral("/hooks/orvak?token=s3cr3t-t0ken");
// Raw strings stay outside the test class: moc cannot skip them inside function bodies.
const QByteArray oneSource =
    R"([{"id":1,"baseUrl":"https://one.example","jwt":"t1","expireAt":10}])";

// The form over the station's owner alerts on the test's data folder.
struct ShownForm {
    // Declared before the form, which gets a raw pointer to it: members are destroyed in reverse
    // order, so the form goes first and never outlives the alerts.
    std::unique_ptr<OwnerAlerts> alerts;
    std::unique_ptr<OwnerAlertSettingsForm> form;

    // The form is really shown, because isVisible() on its labels stays false while their window
    // is hidden. The test server's CA file goes into the options so that a webhook on
    // TestHttpsServer can be reached over https.
    explicit ShownForm(const QString& dataDir) {
        OwnerAlerts::Options options;
        options.dataDir = dataDir;
        options.caFile = TestHttpsServer::caFile();
        alerts = std::make_unique<OwnerAlerts>(std::move(options));
        form = std::make_unique<OwnerAlertSettingsForm>(alerts.get());
        form->resize(700, 900);
        form->show();
    }
    // The name must match the object name and T the widget's class: findChild() returns null
    // otherwise, and the callers use the result at once.
    template <typename T> T* child(const char* name) const {
        return form->findChild<T*>(QString::fromLatin1(name));
    }
    // Clears first, so the text replaces what the field held. Key clicks pass through the field's
    // own key handling, as an owner's typing does, which setText() would bypass.
    void type(const char* field, const QString& text) const {
        QLineEdit* edit = child<QLineEdit>(field);
        edit->clear();
        QTest::keyClicks(edit, text);
    }
    void press(const char* name) const {
        QTest::mouseClick(child<QPushButton>(name), Qt::LeftButton);
    }
    void add(const QString& recipient) const {
        type("newRecipientField", recipient);
        press("addRecipientButton");
    }
    // Collects what can be read on screen: labels not hidden within the form, and line edits that
    // echo their text. The inner editors of spin boxes are found too, since findChildren()
    // searches the whole tree.
    QStringList shownTexts() const {
        QStringList texts;
        for (const QLabel* label : form->findChildren<QLabel*>())
            if (label->isVisibleTo(form.get()))
                texts.append(label->text());
        // A password field's text() returns the real text although the screen shows dots, so
        // fields in other echo modes are left out.
        for (const QLineEdit* field : form->findChildren<QLineEdit*>())
            if (field->echoMode() == QLineEdit::Normal)
                texts.append(field->text());
        return texts;
    }
};

} // namespace

// Each test builds its own TestDataDir before the form or app that uses it, so nothing saved
// carries over to the next test and the folder is destroyed last.
class TestOwnerAlertSettings : public QObject {
    Q_OBJECT

private slots:
    // Runs after each test and each data row, also when a check failed and returned early, so a
    // dialog left open isn't counted by the next test's VisibleDialogs::showing().
    void cleanup() { VisibleDialogs::closeAll(); }

    void recipientsAreCheckedBeforeTheyAreAdded_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("problem"); // empty: added
        QTest::newRow("an address") << "owner@example.com" << QString();
        QTest::newRow("a webhook") << "https://hooks.example/T0KEN" << QString();
        QTest::newRow("no @") << "owner.example.com"
                              << "\"owner.example.com\" is not an e-mail address";
        QTest::newRow("http webhook") << "http://hooks.example/x"
                                      << "A webhook URL must start with https://";
        // Two spaces count as nothing entered and get the prompt, not the "is not an e-mail
        // address" message.
        QTest::newRow("nothing") << "  "
                                 << "Enter an e-mail address or an https:// webhook URL";
    }
    // The results are read right after the click without waiting, so the form has to check and add
    // a recipient synchronously.
    void recipientsAreCheckedBeforeTheyAreAdded() {
        QFETCH(QString, typed);
        QFETCH(QString, problem);
        TestDataDir data;
        ShownForm shown(data.path());
        shown.add(typed);
        auto* said = shown.child<QLabel>("recipientProblem");
        if (problem.isEmpty()) {
            QCOMPARE(shown.form->state()->settings().recipients, QStringList{typed});
            QVERIFY(!said->isVisible());
            QCOMPARE(shown.child<QLineEdit>("newRecipientField")->text(), QString());
            // The same again is refused.
            shown.add(typed);
            QCOMPARE(shown.form->state()->settings().recipients.size(), 1);
            QVERIFY(said->isVisible());
        } else {
            QVERIFY(shown.form->state()->settings().recipients.isEmpty());
            QVERIFY(said->isVisible());
            QCOMPARE(said->text(), problem);
        }
    }

    // What the form shows is what is saved, owner-only; a webhook's token is never on screen.
    void savedAsShown() {
        TestDataDir data;
        ShownForm shown(data.path());
        shown.add(QStringLiteral("owner@example.com"));
        shown.add(QStringLiteral("https://hooks.example/T0KEN"));
        shown.type("smtpHostField", QStringLiteral("smtp.example.com"));
        // Picking the second entry must also move the port to 465 without the port being touched.
        // The saved settings below expect Security::Tls for it, so the order of the combo's
        // entries matters here.
        shown.child<QComboBox>("smtpSecurityCombo")->setCurrentIndex(1);
        QCOMPARE(shown.child<QSpinBox>("smtpPortField")->value(), 465);
        shown.type("smtpUserField", QStringLiteral("shop@example.com"));
        shown.type("smtpPasswordField", QStringLiteral("pa55-w0rd"));
        shown.child<QSpinBox>("orderWaitingMinutes")->setValue(4);
        shown.child<QCheckBox>("shopQuietCheckBox")->setChecked(false);
        shown.press("saveSettingsButton");
        // Waits for the saved message before the file is read, so the load below can't run ahead
        // of the save.
        QTRY_COMPARE(VisibleDialogs::showing(OwnerAlertSettingsState::savedText).size(), 1);

        const OwnerAlertSettings saved = OwnerAlertStore::load(data.path());
        QCOMPARE(saved.recipients,
                 (QStringList{"owner@example.com", "https://hooks.example/T0KEN"}));
        QCOMPARE(saved.smtpHost, QStringLiteral("smtp.example.com"));
        QCOMPARE(saved.smtpPort, 465);
        QCOMPARE(saved.security, OwnerAlertSettings::Security::Tls);
        QCOMPARE(saved.smtpUser, QStringLiteral("shop@example.com"));
        QCOMPARE(saved.smtpPassword, QStringLiteral("pa55-w0rd"));
        // Only the minutes were changed for this rule; its true comes from the untouched check
        // box. The next rule is the reverse: switched off, yet it keeps its untouched 10 minutes.
        QCOMPARE(saved.orderWaiting, (AlertRule{true, 4}));
        QCOMPARE(saved.shopQuiet, (AlertRule{false, 10}));
        // The running alerts must hold the same settings as the file, not just the file alone.
        QCOMPARE(saved, shown.alerts->settings());
        // Qt's permission flags are hex digits, with group and others in the two lowest. Owner
        // read and write (0x6600) gives 0 under this mask, while a file readable by everybody
        // (0x6644) would give 0x0044.
        QCOMPARE(QFile::permissions(OwnerAlertStore::settingsPath(data.path())) & 0x0077, 0);
        // Waiting for the webhook's label first proves that the recipient list is among the
        // collected texts; without it the loop below could pass with nothing to look at.
        QTRY_VERIFY(shown.shownTexts().contains(QStringLiteral("the webhook at hooks.example")));
        for (const QString& text : shown.shownTexts())
            QVERIFY2(!text.contains(QStringLiteral("T0KEN")), qPrintable(text));

        // Shown again as saved.
        ShownForm again(data.path());
        QCOMPARE(again.child<QLineEdit>("smtpHostField")->text(),
                 QStringLiteral("smtp.example.com"));
        QCOMPARE(again.child<QSpinBox>("orderWaitingMinutes")->value(), 4);
        QVERIFY(!again.child<QCheckBox>("shopQuietCheckBox")->isChecked());
    }

    // An e-mail recipient without a mail server is not saved.
    void mailWithoutServerIsNotSaved() {
        TestDataDir data;
        ShownForm shown(data.path());
        shown.add(QStringLiteral("owner@example.com"));
        shown.press("saveSettingsButton");
        // The refusal is awaited before the file is looked for: straight after the click, a
        // missing file would prove nothing.
        QTRY_COMPARE(
            VisibleDialogs::showing(QStringLiteral("Owner alerts not saved. E-mail recipients need "
                                                   "the mail server: enter its host name"))
                .size(),
            1);
        QVERIFY(!QFile::exists(OwnerAlertStore::settingsPath(data.path())));
    }

    // "Send a test alert" says what happened: every recipient reached, or the server's words.
    void testAlertSaysWhatHappened_data() {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("said");
        QTest::addColumn<bool>("succeeded");
        QTest::newRow("sent") << "pa55-w0rd"
                              << "Test alert sent to owner@example.com, the webhook at localhost"
                              << true;
        // A refused mail doesn't stop the webhook. Each outcome has its own line, in the order the
        // recipients were added.
        QTest::newRow("refused") << "wrong"
                                 << "Test alert to owner@example.com not sent: 535 5.7.8 "
                                    "Authentication credentials invalid\nTest alert sent to the "
                                    "webhook at localhost"
                                 << false;
    }
    void testAlertSaysWhatHappened() {
        QFETCH(QString, password);
        QFETCH(QString, said);
        QFETCH(bool, succeeded);
        TestDataDir data;
        SmtpTestServer smtp;
        // The server accepts just this login, so the row's password alone decides between the two
        // outcomes.
        smtp.requireLogin("shop@example.com", "pa55-w0rd");
        TestHttpsServer webhook;
        webhook.setDefault(webhookPath.toUtf8(), TestHttpsServer::Reply::json("{}"));
        ShownForm shown(data.path());
        shown.add(QStringLiteral("owner@example.com"));
        shown.add(webhook.baseUrl() + webhookPath);
        shown.type("smtpHostField", QStringLiteral("localhost"));
        shown.child<QSpinBox>("smtpPortField")->setValue(smtp.port());
        shown.type("smtpUserField", QStringLiteral("shop@example.com"));
        shown.type("smtpPasswordField", password);
        shown.press("sendTestAlertButton");
        auto* result = shown.child<QLabel>("testAlertResult");
        // The label appears once the result is in. Mail login and the https request both come
        // before that, hence a limit well above QTRY_VERIFY's default of 5 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(result->isVisible(), 30000);
        QCOMPARE(result->text(), said);
        QCOMPARE(shown.form->state()->testSucceeded(), succeeded);
        QTRY_COMPARE(VisibleDialogs::showing(said).size(), 1);
        // The refused login leaves no mail behind, but the webhook is called exactly once in both
        // rows.
        QCOMPARE(smtp.mails().size(), succeeded ? 1 : 0);
        QCOMPARE(webhook.requests().size(), 1);
        QVERIFY(shown.child<QPushButton>("sendTestAlertButton")->isEnabled());
        // Sent with the form's settings, not saved by it.
        QVERIFY(!QFile::exists(OwnerAlertStore::settingsPath(data.path())));
    }

    // The form in the station's window, for review.
    void screenshots_data() {
        QTest::addColumn<QSize>("size");
        QTest::newRow("1024x768") << QSize(1024, 768);
        QTest::newRow("1920x1080") << QSize(1920, 1080);
    }
    void screenshots() {
        QFETCH(QSize, size);
        TestDataDir data;
        // The source and the alert settings are written before MyApp is created, so they're in
        // place when it starts.
        data.writeFile("urls.json", oneSource);
        OwnerAlertSettings settings;
        settings.recipients = {QStringLiteral("owner@example.com"),
                               QStringLiteral("manager@example.com"),
                               QStringLiteral("https://hooks.example/services/T0KEN")};
        settings.smtpHost = QStringLiteral("smtp.example.com");
        settings.smtpUser = QStringLiteral("shop@example.com");
        settings.smtpPassword = QStringLiteral("pa55-w0rd");
        // save() returns an empty string on success and this check relies on it.
        QCOMPARE(OwnerAlertStore::save(data.path(), settings), QString());
        MyApp app;
        app.show();
        auto* home = qobject_cast<MyHomePage*>(app.navigator()->currentPage());
        QVERIFY(home);
        // The home page's content may become the main layout only after a while. The cast is
        // repeated below because the macro keeps no result.
        QTRY_VERIFY(qobject_cast<MainLayout*>(home->content()));
        auto* layout = qobject_cast<MainLayout*>(home->content());
        // Leaves a maximized or full-screen state first, in which the window could ignore the
        // geometry set next.
        app.window()->showNormal();
        app.window()->setGeometry(0, 0, size.width(), size.height());
        // The window system may apply the new size later, so the test waits before it goes on to
        // the page.
        QTRY_COMPARE(app.window()->size(), size);
        layout->navigateTo(QStringLiteral("Settings"));
        auto* page = qobject_cast<SettingsPage*>(layout->currentPage());
        QVERIFY(page);
        QTest::mouseClick(page->findChild<QPushButton*>(QStringLiteral("ownerAlertsButton")),
                          Qt::LeftButton);
        auto* form = qobject_cast<OwnerAlertSettingsForm*>(page->currentForm());
        QVERIFY(form);
        QTRY_COMPARE(form->findChildren<QLabel*>(QStringLiteral("recipientName")).size(), 3);
        QTRY_VERIFY(
            form->findChild<QPushButton*>(QStringLiteral("saveSettingsButton"))->isVisible());
        // The pixmap's size is in device pixels, so the next check holds at a scale factor of 1;
        // at 2, a 1024x768 window would give 2048x1536.
        const QPixmap shot = app.window()->grab();
        QCOMPARE(shot.size(), size);
        QVERIFY(
            !saveScreenshot(
                 shot, QStringLiteral("owner-alerts-%1x%2").arg(size.width()).arg(size.height()))
                 .isEmpty());
    }
};

// Supplies main() with a QApplication, which the widgets need. The moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestOwnerAlertSettings)
#include "test_owner_alert_settings.moc"

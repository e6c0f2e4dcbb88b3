/*
 * Drives the first-run form as a user would, by typing a shop's host and pressing Save, and checks
 * the login request, the notices, urls.json and the page on top. Backend plays the shop on a local
 * HTTPS server, FirstRun starts the application and hands out the form, and typeAndPress sets the
 * save going. The test data directory is set up first in each test, so that start-up finds the
 * files that test wants. Login and page change happen asynchronously, so results are awaited with
 * the QTRY macros.
 */
#include "app/my_app.h"
#include "app/my_home_page.h"
#include "app/my_home_page_state.h"
#include "layout/main_layout.h"
#include "support/disk_full.h"
#include "support/scoped_ca_file.h"
#include "support/scoped_env.h"
#include "support/screenshots.h"
#include "support/test_data_dir.h"
#include "support/test_https_server.h"
#include "support/visible_dialogs.h"
#include "ui/navigator.h"
#include "widgets/add_url.h"
#include "widgets/busy_button.h"
#include "widgets/busy_indicator.h"
#include "widgets/outlined_field.h"

#include <QLineEdit>
#include <QMainWindow>
#include <QStandardPaths>
#include <QtTest>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>

namespace {

// Raw strings stay outside the test class: moc cannot skip them inside function bodies.
const QByteArray loginPath = "/app/v1/login.php/post";
// expireAt is in Unix seconds and falls at the start of the year 2100, so the token does not run
// out during a test.
const QByteArray loginReply = R"({"status":"ok","jwt":"tok-first-1a2b","expireAt":4102444800})";
const QByteArray refusal = R"({"error":"refused"})";
// Breaks off inside a string, so it cannot be parsed as JSON, yet it holds a shop that a careless
// save would wipe out.
const QByteArray cutShort = R"([{"id":1,"baseUrl":"https://one.ex)";

// A shop back-end on loopback that accepts the station's login, trusted as a user would.
struct Backend {
    TestHttpsServer server;
    ScopedCaFile trust{TestHttpsServer::caFile()};
    ScopedEnv user{"ORVAK_CLIENT_USERNAME", QStringLiteral("ab")};
    ScopedEnv secret{"ORVAK_CLIENT_SECRET", QStringLiteral("739qwerty")};

    // Logins succeed unless a test says otherwise: it can set another default reply or enqueue one
    // for the next request.
    Backend() { server.setDefault(loginPath, TestHttpsServer::Reply::json(loginReply)); }
    QString host() const { return server.baseUrl().mid(QStringLiteral("https://").size()); }
};

// The application started on the first-run form.
struct FirstRun {
    MyApp app;
    AddUrl* form = nullptr;

    // Waits up to 10 seconds for the home page to finish loading, then takes its content. The
    // result is false when that content is not the form, for example because a source is already
    // stored, so callers check it before they use form.
    bool start() {
        app.show();
        auto* home = qobject_cast<MyHomePage*>(app.navigator()->currentPage());
        if (!home || !QTest::qWaitFor([home] { return !home->state()->isLoading(); }, 10000))
            return false;
        form = qobject_cast<AddUrl*>(home->content());
        return form != nullptr;
    }
};

QLineEdit* field(AddUrl* form) {
    return form->findChild<QLineEdit*>(QStringLiteral("fieldEdit"));
}

BusyButton* button(AddUrl* form) {
    return form->findChild<BusyButton*>(QStringLiteral("saveUrlButton"));
}

// Sends real key and mouse events instead of setting the text, so the widgets' own input handling
// takes part. It returns without waiting for the login.
void typeAndPress(AddUrl* form, const QString& text) {
    field(form)->setFocus();
    QTest::keyClicks(field(form), text);
    QTest::mouseClick(button(form), Qt::LeftButton);
}

// Returns an empty string when no such notice is up, so that a missing notice fails the caller's
// text check instead of reading from an empty list.
QString noticeText(const QString& title) {
    const QList<QDialog*> notices = VisibleDialogs::showing(title);
    return notices.isEmpty() ? QString()
                             : VisibleDialogs::texts(notices.first()).join(QLatin1Char('\n'));
}

} // namespace

class TestAddUrl : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // Keep a real orvak.ini of this account out of the tests.
        QStandardPaths::setTestModeEnabled(true);
    }

    // QtTest runs this after every test function and data row, also after a failed one, so a
    // notice left open cannot be counted by the next.
    void cleanup() { VisibleDialogs::closeAll(); }

    void formLooksAsSpecified() {
        TestDataDir data;
        FirstRun run;
        QVERIFY(run.start());
        auto* urlField = run.form->findChild<OutlinedField*>(QStringLiteral("urlField"));
        QCOMPARE(urlField->label(), QStringLiteral("URL"));
        QVERIFY(!urlField->findChild<QWidget*>(QStringLiteral("fieldIcon")));
        QCOMPARE(run.form->findChild<QWidget*>(QStringLiteral("addUrlBox"))->width(), 400);
        QCOMPARE(button(run.form)->size(), QSize(80, 50));
        QCOMPARE(button(run.form)->text(), QStringLiteral("Save"));
        QCOMPARE(button(run.form)->font().pixelSize(), 20);

        // A maximised or full-screen window might not take the new size, so it is brought back to
        // normal first. The window system may apply the size later, hence the wait below.
        run.app.window()->showNormal();
        run.app.window()->setGeometry(0, 0, 1280, 800);
        QTRY_COMPARE(run.app.window()->size(), QSize(1280, 800));
        QTest::keyClicks(field(run.form), QStringLiteral("shop.example"));
        QVERIFY(!saveScreenshot(run.app.window()->grab(), QStringLiteral("add_url")).isEmpty());
    }

    void successSavesOneSourceAndOpensTheMainLayout_data() {
        // The optional tells "no file" apart from a file that holds an empty list; both have to
        // end in the same stored result.
        QTest::addColumn<std::optional<QByteArray>>("before");
        QTest::newRow("no file") << std::optional<QByteArray>();
        QTest::newRow("empty list") << std::optional<QByteArray>("[]");
    }

    void successSavesOneSourceAndOpensTheMainLayout() {
        QFETCH(std::optional<QByteArray>, before);
        TestDataDir data;
        if (before)
            data.writeFile(QStringLiteral("urls.json"), *before);
        Backend backend;
        FirstRun run;
        QVERIFY(run.start());
        // The layout opens on the navigator of the form's own root, not on a newer one.
        MyApp newer;
        typeAndPress(run.form, QStringLiteral("  ") + backend.host());

        QTRY_VERIFY(qobject_cast<MainLayout*>(run.app.navigator()->currentPage()));
        auto* layout = qobject_cast<MainLayout*>(run.app.navigator()->currentPage());
        QCOMPARE(layout->contentPadding(), 24.0);
        // The layout is pushed on top of the page with the form, not put in its place, which is
        // why run.form can still be used below.
        QCOMPARE(run.app.navigator()->depth(), 2);
        QCOMPARE(newer.navigator()->depth(), 0);
        QVERIFY(VisibleDialogs::all().isEmpty());
        QVERIFY(!button(run.form)->isBusy());

        const nlohmann::json stored =
            nlohmann::json::parse(data.readFile(QStringLiteral("urls.json")).toStdString());
        QCOMPARE(stored.size(), size_t(1));
        const int id = stored[0]["id"];
        // The test cannot know the id beforehand. It checks the range and then puts the id it read
        // into the expected entry, so the other fields are compared exactly and an extra one would
        // be noticed.
        QVERIFY(id >= 0 && id <= 999);
        const nlohmann::json expected = {
            {"id", id},
            {"baseUrl", (QStringLiteral("https://") + backend.host()).toStdString()},
            {"jwt", "tok-first-1a2b"},
            {"expireAt", 4102444800}};
        QCOMPARE(stored[0], expected);
        QCOMPARE(backend.server.requests(loginPath).size(), 1);
    }

    void failedLoginKeepsTheFormAsItWas_data() {
        QTest::addColumn<QString>("typed"); // %1 stands for "localhost:<port>"
        QTest::addColumn<QString>("notice");
        QTest::addColumn<bool>("refused");
        // The spaces around the host are left out of the notice but stay in the field, which keeps
        // what was typed.
        QTest::newRow("login refused") << " %1 "
                                       << "Cannot access to : %1" << true;
        QTest::newRow("plain-HTTP scheme") << "http://%1"
                                           << "Cannot access to : http://%1" << false;
        QTest::newRow("empty") << ""
                               << "Cannot access to : " << false;
    }

    void failedLoginKeepsTheFormAsItWas() {
        QFETCH(QString, typed);
        QFETCH(QString, notice);
        QFETCH(bool, refused);
        TestDataDir data;
        Backend backend;
        if (refused)
            backend.server.setDefault(loginPath, TestHttpsServer::Reply::json(refusal, 401));
        typed = typed.arg(backend.host());
        FirstRun run;
        QVERIFY(run.start());
        typeAndPress(run.form, typed);

        QTRY_COMPARE(VisibleDialogs::showing(QStringLiteral("Error")).size(), 1);
        QCOMPARE(VisibleDialogs::showing(notice.arg(backend.host())).size(), 1);
        QCOMPARE(field(run.form)->text(), typed);
        QVERIFY(button(run.form)->isEnabled());
        QCOMPARE(button(run.form)->text(), QStringLiteral("Save"));
        QCOMPARE(run.app.navigator()->depth(), 1);
        // Leaves time for a late write to show itself before the test looks for the file.
        QTest::qWait(20);
        QVERIFY(!QFileInfo::exists(data.file(QStringLiteral("urls.json"))));
    }

    void buttonIsBusyWhileTheLoginRuns() {
        TestDataDir data;
        Backend backend;
        TestHttpsServer::Reply slow = TestHttpsServer::Reply::json(loginReply);
        slow.delayMs = 400;
        // The 400 ms delay keeps the login open while the checks below look at the busy state.
        backend.server.enqueue(loginPath, slow);
        FirstRun run;
        QVERIFY(run.start());
        typeAndPress(run.form, backend.host());
        // No waiting here: the button has to be busy as soon as the click has been handled, or a
        // second click could start another login.
        QVERIFY(button(run.form)->isBusy());
        QVERIFY(!button(run.form)->isEnabled());
        QVERIFY(button(run.form)->findChild<BusyIndicator*>()->isVisible());
        QVERIFY(field(run.form)->isEnabled());
        QTRY_VERIFY(qobject_cast<MainLayout*>(run.app.navigator()->currentPage()));
    }

    void failedWriteIsReportedAndTheFormStays() {
#ifndef ORVAK_HAS_DISK_FULL
        QSKIP("needs a way to make writes fail");
#else
        TestDataDir data;
        Backend backend;
        FirstRun run;
        QVERIFY(run.start());
        {
            // The block is left once the notice is up, so writes keep failing during the whole
            // save. The login itself needs no disk and succeeds.
            DiskFull full;
            QVERIFY(full.active());
            typeAndPress(run.form, backend.host());
            QTRY_COMPARE(VisibleDialogs::showing(QStringLiteral("Error")).size(), 1);
        }
        const QString text = noticeText(QStringLiteral("Error"));
        QVERIFY2(text.contains(QStringLiteral("not saved")), qPrintable(text));
        // The notice has to name the full path of the file that could not be written.
        QVERIFY2(text.contains(data.file(QStringLiteral("urls.json"))), qPrintable(text));
        QCOMPARE(run.app.navigator()->depth(), 1);
        QVERIFY(button(run.form)->isEnabled());
        QCOMPARE(field(run.form)->text(), backend.host());
#endif
    }

    void unreadableSourcesFileIsNeverReplaced() {
        TestDataDir data;
        data.writeFile(QStringLiteral("urls.json"), cutShort);
        Backend backend;
        UrlService sources;
        // The form stands alone on a UrlService, without MyApp, so what is tested is saving over a
        // broken file and not how the application starts with one.
        AddUrl form(sources);
        form.show();
        typeAndPress(&form, backend.host());
        QTRY_COMPARE(VisibleDialogs::showing(QStringLiteral("Error")).size(), 1);
        const QString text = noticeText(QStringLiteral("Error"));
        QVERIFY2(text.contains(data.file(QStringLiteral("urls.json"))), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("not valid JSON")), qPrintable(text));
        QTest::qWait(20);
        // The file has to stay the same byte for byte, broken end included, so that its content
        // can still be rescued.
        QCOMPARE(data.readFile(QStringLiteral("urls.json")), cutShort);
        QVERIFY(button(&form)->isEnabled());
    }
};

QTEST_MAIN(TestAddUrl)
#include "test_add_url.moc"

/*
 * Drives the settings form for saved shop URLs as a user would, with simulated mouse and key
 * events, and judges the result by the visible cards, the dialogs and the contents of urls.json.
 * Each test sets up a TestDataDir, often with a prepared urls.json, before it builds the form;
 * adding or updating also needs a loopback HTTPS back-end, because a source is saved with the
 * token its login returns. Loading, logins and saves finish on the event loop, so tests wait with
 * QTRY macros before they act or compare. The data folder and back-end are declared before the
 * form so that the form is destroyed first.
 */
#include "app/my_app.h"
#include "app/my_home_page.h"
#include "app/my_home_page_state.h"
#include "pages/settings/components/url_card.h"
#include "pages/settings/components/url_settings.h"
#include "services/order_service.h"
#include "support/await.h"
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

#include <QAbstractButton>
#include <QDialog>
#include <QDir>
#include <QEnterEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStandardPaths>
#include <QToolButton>
#include <QtTest>
#include <memory>
#include <nlohmann/json.hpp>

namespace {

// Some tests compare these bytes with the whole file, others compare parsed JSON. Keep the text
// compact and in this key order, or the byte comparisons after a delete no longer match what the
// form writes. The third URL ends in a slash to show that it is kept as saved.
const QByteArray threeSources =
    R"([{"id":1,"baseUrl":"https://one.example","jwt":"t1","expireAt":10},)"
    R"({"id":2,"baseUrl":"https://two.example","jwt":"t2","expireAt":20},)"
    R"({"id":3,"baseUrl":"https://three.example/","jwt":"t3","expireAt":30}])";

// Raw strings stay outside the test class: moc cannot skip them inside function bodies.
const QByteArray withoutSecond =
    R"([{"id":1,"baseUrl":"https://one.example","jwt":"t1","expireAt":10},)"
    R"({"id":3,"baseUrl":"https://three.example/","jwt":"t3","expireAt":30}])";
// Serves the delete tests that must end with an empty list, where the file holds exactly "[]".
const QByteArray oneSource = R"([{"id":7,"baseUrl":"https://a.example","jwt":"","expireAt":1}])";
// Valid JSON, but an object where the store expects a list, so it must be refused for its shape
// and not for its syntax.
const QByteArray notAList = R"({"id":1})";
// The token is a number here, so the list parses as JSON and fails on the type of one field.
const QByteArray wrongTokenType =
    R"([{"id":1,"baseUrl":"https://one.example","jwt":5,"expireAt":1}])";

// Requests are matched by path, so a reply queued under this path does not serve a base URL with a
// trailing slash, whose login path starts with two slashes.
const QByteArray loginPath = "/app/v1/login.php/post";
// The token and expiry are repeated in newToken and newExpiry below; change them together, because
// the tests expect the saved source to carry exactly these values.
const QByteArray loginReply = R"({"status":"ok","jwt":"tok-new-5e6f7a","expireAt":4102444800})";
const QString newToken = QStringLiteral("tok-new-5e6f7a");
constexpr qint64 newExpiry = 4102444800;
const QByteArray refusal = R"({"error":"refused"})";
// The first two entries share id 5 but differ in URL and token, so code that looks an entry up by
// id alone would hit both.
const QByteArray sharedIds = R"([{"id":5,"baseUrl":"https://a.example","jwt":"ta","expireAt":1},)"
                             R"({"id":5,"baseUrl":"https://b.example","jwt":"tb","expireAt":2},)"
                             R"({"id":6,"baseUrl":"https://c.example","jwt":"tc","expireAt":3}])";

// A shop back-end on loopback that accepts the station's login, trusted as a user would.
struct Backend {
    // The environment and CA settings are members, so they last as long as the Backend object and
    // cover each login made while it lives. Create it before the form so they are in place when
    // the first login starts.
    TestHttpsServer server;
    ScopedCaFile trust{TestHttpsServer::caFile()};
    ScopedEnv user{"ORVAK_CLIENT_USERNAME", QStringLiteral("ab")};
    ScopedEnv secret{"ORVAK_CLIENT_SECRET", QStringLiteral("739qwerty")};

    // Default replies answer any number of logins; a test that needs a refusal, a delay or a held
    // reply replaces the default or queues its own on the server.
    Backend() {
        server.setDefault(loginPath, TestHttpsServer::Reply::json(loginReply));
        // A base URL that ends in "/" gets the path appended as it stands.
        server.setDefault("/" + loginPath, TestHttpsServer::Reply::json(loginReply));
    }
    // The base URL without its scheme, as staff would type it.
    QString host() const { return server.baseUrl().mid(QStringLiteral("https://").size()); }
};

// Reads the file anew on each call, so it shows what was written and not what the form holds in
// memory. The parse throws on text that is not JSON, so call it once a save has been reported.
nlohmann::json storedSources(const TestDataDir& data) {
    return nlohmann::json::parse(data.readFile(QStringLiteral("urls.json")).toStdString());
}

// Each inner pair starts with a string, which makes nlohmann::json build an object and not an
// array. Key order does not matter when the result is compared with parsed JSON.
nlohmann::json source(int id, const QString& url, const QString& jwt, qint64 expireAt) {
    return {{"id", id},
            {"baseUrl", url.toStdString()},
            {"jwt", jwt.toStdString()},
            {"expireAt", expireAt}};
}

// Returns a null string when no such dialog is open, so a following contains() check fails instead
// of crashing. With several matches it reads the first one.
QString noticeText(const QString& title) {
    const QList<QDialog*> notices = VisibleDialogs::showing(title);
    return notices.isEmpty() ? QString()
                             : VisibleDialogs::texts(notices.first()).join(QLatin1Char('\n'));
}

// The problem line of the file error the form shows; null when it shows none.
QLabel* shownProblem(QWidget* form) {
    // findChildren also returns hidden labels, so an error view left in the widget tree must not
    // count as shown. isVisibleTo checks the chain of parents up to the form, and the form itself
    // must be visible too.
    for (QLabel* label : form->findChildren<QLabel*>(QStringLiteral("fileErrorProblem"))) {
        if (label->isVisibleTo(form) && form->isVisible())
            return label;
    }
    return nullptr;
}

// Owns the form, which is destroyed at the end of the enclosing scope; one test uses this to close
// the settings before it starts the whole application.
struct ShownForm {
    std::unique_ptr<UrlSettings> form;

    // Over `sources`, the store of the data folder's sources file unless given.
    explicit ShownForm(UrlService sources = UrlService())
        : form(std::make_unique<UrlSettings>(std::move(sources))) {
        // A fixed size keeps the layout and the screenshot steady, and showing the form is needed
        // because the helpers count visible widgets.
        form->resize(700, 650);
        form->setStyleSheet(QStringLiteral("UrlSettings { background: white; }"));
        form->show();
    }
    // Tests pick cards by index, so this relies on findChildren giving them in the order of the
    // saved sources. Hidden cards are left out. Call it again after a change to the list, since a
    // pointer kept from before may belong to a card that was replaced.
    QList<UrlCard*> cards() const {
        QList<UrlCard*> shown;
        for (UrlCard* card : form->findChildren<UrlCard*>()) {
            if (card->isVisibleTo(form.get()))
                shown.append(card);
        }
        return shown;
    }
    // Each card must hold a label named urlCardText; the result follows the order of cards() and
    // so can be compared with the order in the file.
    QStringList urls() const {
        QStringList texts;
        for (UrlCard* card : cards())
            texts.append(card->findChild<QLabel*>(QStringLiteral("urlCardText"))->text());
        return texts;
    }
    // Found by object name, so renaming the widget in the form makes this return null and breaks
    // the tests that use it.
    QLineEdit* field() const { return form->findChild<QLineEdit*>(QStringLiteral("fieldEdit")); }
    // The label of this button tells the mode: "Save" when adding, "Update" when editing, and
    // empty while a login is under way.
    BusyButton* button() const {
        return form->findChild<BusyButton*>(QStringLiteral("saveUrlButton"));
    }
    // Replaces the field's text as a user would and presses the button.
    void typeAndPress(const QString& text) const {
        // Backspace on the full selection empties the field first. That matters when a card has
        // filled it with its URL, and when the text to type is empty, because keyClicks then sends
        // nothing.
        field()->setFocus();
        field()->selectAll();
        QTest::keyClick(field(), Qt::Key_Backspace);
        QTest::keyClicks(field(), text);
        QTest::mouseClick(button(), Qt::LeftButton);
    }
};

// Searches the open dialogs that show the text and then wants a visible button with exactly that
// label, so a title or message with the same words is not taken for the button. Returns null until
// the dialog is up, which lets QTRY_VERIFY wait for it.
QAbstractButton* dialogButton(const QString& text) {
    for (QDialog* dialog : VisibleDialogs::showing(text)) {
        for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>()) {
            if (button->text() == text && button->isVisible())
                return button;
        }
    }
    return nullptr;
}

} // namespace

class TestUrlSettings : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this after each test function and each data row. A notice left open would add
    // to the dialog counts of the next test, many of which expect exactly one.
    void cleanup() { VisibleDialogs::closeAll(); }

    // Runs once before the first test, so no test reads settings from the account's normal
    // locations.
    void initTestCase() {
        // Keep a real orvak.ini of this account out of the tests.
        QStandardPaths::setTestModeEnabled(true);
    }

    void typedTextIsNormalisedBeforeTheLogin_data() {
        QTest::addColumn<QString>("typed"); // %1 stands for "localhost:<port>"
        QTest::addColumn<QString>("savedUrl");
        QTest::addColumn<QString>("failure");
        QTest::newRow("host name") << "%1"
                                   << "https://%1"
                                   << "";
        QTest::newRow("spaces around") << "  %1 \t"
                                       << "https://%1"
                                       << "";
        QTest::newRow("with https:// and a trailing /") << "https://%1/"
                                                        << "https://%1/"
                                                        << "";
        // The spaces are trimmed in the message too, but the scheme stays, so the notice names the
        // URL as it was understood.
        QTest::newRow("plain-HTTP scheme") << " http://%1 "
                                           << ""
                                           << "Cannot access to : http://%1";
        QTest::newRow("empty") << ""
                               << ""
                               << "Cannot access to : ";
        QTest::newRow("only spaces") << "   "
                                     << ""
                                     << "Cannot access to : ";
    }

    void typedTextIsNormalisedBeforeTheLogin() {
        QFETCH(QString, typed);
        QFETCH(QString, savedUrl);
        QFETCH(QString, failure);
        TestDataDir data;
        Backend backend;
        // The port is known only once the server runs, so the marker is filled in here and not in
        // the data table. Rows without a marker keep their text, and Qt prints a warning about the
        // missing argument.
        typed = typed.arg(backend.host());
        ShownForm shown;
        // Wait for the first load, so that the press is not made while the form is still reading
        // its sources.
        QTRY_VERIFY(shown.form->state()->sourcesLoaded());
        shown.typeAndPress(typed);

        if (failure.isEmpty()) {
            // The success notice must come after the write, because the file is read next without
            // any further wait.
            QTRY_COMPARE(VisibleDialogs::showing(QStringLiteral("URL saved successfully")).size(),
                         1);
            const nlohmann::json stored = storedSources(data);
            QCOMPARE(stored.size(), size_t(1));
            QCOMPARE(QString::fromStdString(stored[0]["baseUrl"]), savedUrl.arg(backend.host()));
            // Exactly one request shows that a single press makes a single login.
            QCOMPARE(backend.server.requests().size(), 1);
            QCOMPARE(shown.field()->text(), QString());
        } else {
            QTRY_COMPARE(VisibleDialogs::showing(QStringLiteral("Error")).size(), 1);
            QVERIFY(VisibleDialogs::showing(failure.arg(backend.host())).size() == 1);
            // Bad input is refused before any network traffic, so the server must have seen
            // nothing.
            QVERIFY(backend.server.requests().isEmpty());
            // The field keeps the raw text, spaces included, so the user can correct it.
            QCOMPARE(shown.field()->text(), typed);
            QVERIFY(shown.button()->isEnabled());
            // Gives a late write time to happen; checking at once could pass before a wrongly
            // started save reaches the disk.
            QTest::qWait(20);
            QVERIFY(!QFileInfo::exists(data.file("urls.json")));
        }
    }

    // Starts from three sources and expects a fourth at the end, with the first three unchanged
    // and in their old order.
    void addAppendsTheSourceWithTheTokenOfItsLogin() {
        TestDataDir data;
        data.writeFile("urls.json", threeSources);
        Backend backend;
        ShownForm shown;
        QTRY_COMPARE(shown.cards().size(), 3);
        shown.typeAndPress(backend.host());

        QTRY_COMPARE(VisibleDialogs::showing(QStringLiteral("URL saved successfully")).size(), 1);
        QVERIFY(VisibleDialogs::showing(QStringLiteral("Error")).isEmpty());
        const nlohmann::json stored = storedSources(data);
        QCOMPARE(stored.size(), size_t(4));
        const nlohmann::json before = nlohmann::json::parse(threeSources.toStdString());
        for (size_t i = 0; i < 3; ++i)
            QCOMPARE(stored[i], before[i]);
        const int id = stored[3]["id"];
        // The id is not fixed, so the test checks its rules: within 0 to 999 and different from
        // the three in use. It is then used to build the expected entry.
        QVERIFY(id >= 0 && id <= 999 && id != 1 && id != 2 && id != 3);
        QCOMPARE(stored[3],
                 source(id, QStringLiteral("https://") + backend.host(), newToken, newExpiry));
        QCOMPARE(shown.urls().last(), QStringLiteral("https://") + backend.host());
        QCOMPARE(shown.field()->text(), QString());
        QCOMPARE(shown.button()->text(), QStringLiteral("Save"));
        QVERIFY(shown.button()->isEnabled());

        const TestHttpsServer::Request login = backend.server.requests().first();
        QCOMPARE(login.method, QByteArray("POST"));
        QCOMPARE(nlohmann::json::parse(login.body.toStdString()),
                 nlohmann::json({{"username", "ab"}, {"secret", "739qwerty"}}));
    }

    // Ids 0 to 999 are all taken except 500, so 500 is the one allowed result. A picker that did
    // not check for used ids would almost surely miss it.
    void newSourceTakesAnIdNoSavedSourceUses() {
        TestDataDir data;
        RemoteSourceList saved;
        for (int id = 0; id < 1000; ++id) {
            if (id != 500)
                saved.append(std::make_shared<RemoteSource>(id, QStringLiteral("https://s.example"),
                                                            QString(), 0));
        }
        data.writeFile("urls.json", UrlService::encode(saved).toUtf8());
        Backend backend;
        ShownForm shown;
        QTRY_VERIFY(shown.form->state()->sourcesLoaded());
        shown.typeAndPress(backend.host());
        QTRY_COMPARE(VisibleDialogs::showing(QStringLiteral("URL saved successfully")).size(), 1);
        const nlohmann::json stored = storedSources(data);
        QCOMPARE(stored.size(), size_t(1000));
        // The new source is appended after the 999 saved ones, which puts it at index 999.
        QCOMPARE(stored[999]["id"].get<int>(), 500);
    }

    // Editing the first of ids 1, 2, 3 must leave the file in the order 2, 3, 1: the old entry is
    // removed and the new one appended under the same id.
    void updateMovesTheEditedSourceToTheEndWithItsIdAndTheNewToken() {
        TestDataDir data;
        data.writeFile("urls.json", threeSources);
        Backend backend;
        ShownForm shown;
        QTRY_COMPARE(shown.cards().size(), 3);
        QTest::mouseClick(shown.cards().at(0), Qt::LeftButton);
        QCOMPARE(shown.button()->text(), QStringLiteral("Update"));
        shown.typeAndPress(backend.host());

        QTRY_COMPARE(VisibleDialogs::showing(QStringLiteral("URL saved successfully")).size(), 1);
        const nlohmann::json before = nlohmann::json::parse(threeSources.toStdString());
        // The elements are objects, so the braces build a JSON array, and comparing arrays also
        // checks the order.
        const nlohmann::json expected = {
            before[1], before[2],
            source(1, QStringLiteral("https://") + backend.host(), newToken, newExpiry)};
        QCOMPARE(storedSources(data), expected);
        QCOMPARE(shown.urls(), QStringList({"https://two.example", "https://three.example/",
                                            QStringLiteral("https://") + backend.host()}));
        // A finished update leaves edit mode; otherwise the next press would change the same
        // source again instead of adding one.
        QVERIFY(!shown.form->state()->editingSource());
        QCOMPARE(shown.button()->text(), QStringLiteral("Save"));
        QCOMPARE(shown.field()->text(), QString());
    }

    // The middle entry is edited, and the first has the same id 5. The expected file holds the
    // first, the third and then the new entry with id 5; removing by id would lose the first one
    // as well.
    void updateKeepsAnotherSourceThatSharesTheId() {
        TestDataDir data;
        data.writeFile("urls.json", sharedIds);
        Backend backend;
        ShownForm shown;
        QTRY_COMPARE(shown.cards().size(), 3);
        QTest::mouseClick(shown.cards().at(1), Qt::LeftButton);
        shown.typeAndPress(backend.host());

        QTRY_COMPARE(VisibleDialogs::showing(QStringLiteral("URL saved successfully")).size(), 1);
        const nlohmann::json before = nlohmann::json::parse(sharedIds.toStdString());
        const nlohmann::json expected = {
            before[0], before[2],
            source(5, QStringLiteral("https://") + backend.host(), newToken, newExpiry)};
        QCOMPARE(storedSources(data), expected);
    }

    // The login is started in add mode and a card is chosen before the reply arrives. The entry to
    // replace is therefore decided when the login ends, while the URL is fixed when the button is
    // pressed.
    void entryChosenDuringTheLoginIsTheOneUpdated() {
        TestDataDir data;
        data.writeFile("urls.json", threeSources);
        Backend backend;
        TestHttpsServer::Reply slow = TestHttpsServer::Reply::json(loginReply);
        // Long enough for the checks and the click on a card below to run while the login is still
        // open.
        slow.delayMs = 400;
        backend.server.enqueue(loginPath, slow);
        ShownForm shown;
        QTRY_COMPARE(shown.cards().size(), 3);
        shown.typeAndPress(backend.host());

        // Busy: the button shows the indicator and cannot be pressed; the rest stays usable.
        QVERIFY(shown.button()->isBusy());
        QVERIFY(!shown.button()->isEnabled());
        QVERIFY(shown.button()->text().isEmpty());
        QVERIFY(shown.button()->findChild<BusyIndicator*>()->isVisible());
        QVERIFY(shown.field()->isEnabled());
        QTest::mouseClick(shown.cards().at(2), Qt::LeftButton);
        // Choosing an entry would normally set the label to "Update"; while busy the label stays
        // empty so that it does not appear along with the indicator.
        QCOMPARE(shown.button()->text(), QString());

        QTRY_COMPARE(VisibleDialogs::showing(QStringLiteral("URL saved successfully")).size(), 1);
        QVERIFY(!shown.button()->isBusy());
        const nlohmann::json before = nlohmann::json::parse(threeSources.toStdString());
        // The field was read at the press; the chosen entry takes that URL.
        const nlohmann::json expected = {
            before[0], before[1],
            source(3, QStringLiteral("https://") + backend.host(), newToken, newExpiry)};
        QCOMPARE(storedSources(data), expected);
    }

    void failedLoginKeepsTextLabelAndList_data() {
        QTest::addColumn<bool>("editing");
        QTest::newRow("adding") << false;
        QTest::newRow("updating") << true;
    }

    // Runs once in add mode and once in edit mode; a refused login must leave the mode, the typed
    // text, the list and the file as they were.
    void failedLoginKeepsTextLabelAndList() {
        QFETCH(bool, editing);
        TestDataDir data;
        data.writeFile("urls.json", threeSources);
        Backend backend;
        backend.server.setDefault(loginPath, TestHttpsServer::Reply::json(refusal, 401));
        ShownForm shown;
        QTRY_COMPARE(shown.cards().size(), 3);
        if (editing)
            QTest::mouseClick(shown.cards().at(1), Qt::LeftButton);
        // The padding tells the two texts apart: the notice names the trimmed host, while the
        // field must still hold the spaces.
        const QString typed = QStringLiteral(" ") + backend.host() + QStringLiteral(" ");
        shown.typeAndPress(typed);

        QTRY_COMPARE(VisibleDialogs::showing(QStringLiteral("Error")).size(), 1);
        QCOMPARE(
            VisibleDialogs::showing(QStringLiteral("Cannot access to : ") + backend.host()).size(),
            1);
        QVERIFY(VisibleDialogs::showing(QStringLiteral("URL saved successfully")).isEmpty());
        QCOMPARE(shown.field()->text(), typed);
        QCOMPARE(shown.button()->text(),
                 editing ? QStringLiteral("Update") : QStringLiteral("Save"));
        QVERIFY(shown.button()->isEnabled());
        QCOMPARE(shown.urls(), QStringList({"https://one.example", "https://two.example",
                                            "https://three.example/"}));
        QCOMPARE(shown.form->state()->editingSource() != nullptr, editing);
        QTest::qWait(20);
        // Compared as bytes, so even rewriting the same sources in another format would fail.
        QCOMPARE(data.readFile("urls.json"), threeSources);
    }

    void failedWriteOfTheSourcesIsReported() {
#ifndef ORVAK_HAS_DISK_FULL
        QSKIP("needs a way to make writes fail");
#else
        TestDataDir data;
        data.writeFile("urls.json", threeSources);
        Backend backend;
        ShownForm shown;
        QTRY_COMPARE(shown.cards().size(), 3);
        {
            // The block must cover both the press and the wait for the notice, because the write
            // happens only after the login reply. Ending it earlier would let the save succeed.
            DiskFull full;
            QVERIFY(full.active());
            shown.typeAndPress(backend.host());
            QTRY_COMPARE(VisibleDialogs::showing(QStringLiteral("Error")).size(), 1);
        }
        const QString notice = noticeText(QStringLiteral("Error"));
        QVERIFY2(notice.contains(QStringLiteral("not saved")), qPrintable(notice));
        // The notice has to name the full path, so that staff can tell which file could not be
        // written.
        QVERIFY2(notice.contains(data.file("urls.json")), qPrintable(notice));
        QVERIFY(VisibleDialogs::showing(QStringLiteral("URL saved successfully")).isEmpty());
        QCOMPARE(data.readFile("urls.json"), threeSources);
        // The list shows what the file holds, and the typed text is still there to try again.
        QTRY_COMPARE(shown.urls(), QStringList({"https://one.example", "https://two.example",
                                                "https://three.example/"}));
        QCOMPARE(shown.field()->text(), backend.host());
        QTRY_VERIFY(shown.button()->isEnabled());
#endif
    }

    void sourceSavedWhileALoginSavesItsTokenKeepsBoth_data() {
        QTest::addColumn<bool>("tokenFirst");
        QTest::newRow("token saved during the form's login") << true;
        QTest::newRow("token saved after the form's save") << false;
    }

    // A login of the intake and a save in Settings over the station's one store: the file ends
    // with the login's new token and the new source, whichever is written first.
    void sourceSavedWhileALoginSavesItsTokenKeepsBoth() {
        // The row decides only the order in which the two held replies are released; the expected
        // file is the same for both. A save that wrote back an older copy of the list would lose
        // the token or the new source in one of them.
        QFETCH(bool, tokenFirst);
        TestDataDir data;
        Backend saved;
        Backend added;
        const QString savedUrl = saved.server.baseUrl();
        data.writeFile("urls.json",
                       UrlService::encode({std::make_shared<RemoteSource>(
                                              4, savedUrl, QStringLiteral("t-old"), 1)})
                           .toUtf8());
        // The token and the expiry differ from those in loginReply, so the final file shows which
        // login supplied each entry.
        const QByteArray savedLogin = R"({"jwt":"tok-saved-1a2b","expireAt":4102444801})";
        saved.server.enqueue(
            loginPath, TestHttpsServer::Reply::late(TestHttpsServer::Reply::json(savedLogin)));
        added.server.enqueue(
            loginPath, TestHttpsServer::Reply::late(TestHttpsServer::Reply::json(loginReply)));
        // The same UrlService goes to the order service and to the form, so both savers work
        // through one store, as they do in the application.
        const UrlService sources;
        OrderService orders(sources);
        ShownForm shown(sources);
        QTRY_COMPARE(shown.cards().size(), 1);

        // Both logins are under way, the form's list still holds the old token.
        shown.typeAndPress(added.host());
        // A held reply proves that the request has arrived and is still open. Waiting for one on
        // each server makes sure that both logins overlap before either is released.
        QTRY_COMPARE(added.server.heldCount(), 1);
        std::optional<Result<QString>> tokenSave;
        bool tokenSaveEnded = false;
        // The lambda takes its values as parameters and captures nothing, because the lambda
        // object is gone after this statement while the coroutine is still suspended. Parameters
        // live in the coroutine frame; the two pointers refer to locals that must outlast it. The
        // flag is set last, so the outcome is in place once it is true.
        [](OrderService service, QString url, std::optional<Result<QString>>* outcome,
           bool* ended) -> QCoro::Task<> {
            *outcome = co_await service.loginTo(url);
            *ended = true;
        }(orders, savedUrl, &tokenSave, &tokenSaveEnded);
        QTRY_COMPARE(saved.server.heldCount(), 1);

        if (tokenFirst) {
            saved.server.releaseHeld();
            QTRY_VERIFY(tokenSaveEnded);
            added.server.releaseHeld();
            QTRY_COMPARE(VisibleDialogs::showing(QStringLiteral("URL saved successfully")).size(),
                         1);
        } else {
            added.server.releaseHeld();
            QTRY_COMPARE(VisibleDialogs::showing(QStringLiteral("URL saved successfully")).size(),
                         1);
            saved.server.releaseHeld();
            QTRY_VERIFY(tokenSaveEnded);
        }
        QVERIFY(tokenSave && tokenSave->success);

        const nlohmann::json stored = storedSources(data);
        QCOMPARE(stored.size(), size_t(2));
        QCOMPARE(stored[0], source(4, savedUrl, QStringLiteral("tok-saved-1a2b"), 4102444801));
        // The new entry is checked field by field without its id, which the form chooses.
        QCOMPARE(stored[1]["baseUrl"].get<std::string>(), added.server.baseUrl().toStdString());
        QCOMPARE(stored[1]["jwt"].get<std::string>(), newToken.toStdString());
        QTRY_COMPARE(shown.urls(), QStringList({savedUrl, added.server.baseUrl()}));
    }

    // The saved state must carry over: the file holds "[]" after the delete, and a fresh
    // application must treat that like a first start and offer the form for adding a URL.
    void afterDeletingTheLastSourceTheNextStartShowsTheFirstRunForm() {
        TestDataDir data;
        data.writeFile("urls.json", oneSource);
        {
            ShownForm shown;
            QTRY_COMPARE(shown.cards().size(), 1);
            QTest::mouseClick(shown.cards().first()->deleteButton(), Qt::LeftButton);
            QTRY_VERIFY(dialogButton(QStringLiteral("Confirm")));
            QTest::mouseClick(dialogButton(QStringLiteral("Confirm")), Qt::LeftButton);
            // Wait for the write before the block ends, because the form is destroyed there and
            // the application reads the file next.
            QTRY_COMPARE(data.readFile("urls.json"), QByteArray("[]"));
        }
        MyApp app;
        app.show();
        auto* home = qobject_cast<MyHomePage*>(app.navigator()->currentPage());
        QVERIFY(home);
        // The page chooses its content after loading, so checking earlier would see the loading
        // state.
        QTRY_VERIFY(!home->state()->isLoading());
        QVERIFY(qobject_cast<AddUrl*>(home->content()));
    }

    void listShowsSavedSourcesInOrder() {
        TestDataDir data;
        data.writeFile("urls.json", threeSources);
        ShownForm shown;
        QTRY_COMPARE(shown.urls(), QStringList({"https://one.example", "https://two.example",
                                                "https://three.example/"}));
        auto* list = shown.form->findChild<QWidget*>(QStringLiteral("savedUrls"));
        QCOMPARE(list->size(), QSize(450, 500));
        QCOMPARE(shown.form->findChild<QWidget*>(QStringLiteral("urlField"))->width(), 300);
        QVERIFY(shown.form->findChild<QLabel*>(QStringLiteral("fieldIcon")));
        QCOMPARE(shown.button()->text(), QStringLiteral("Save"));
        QVERIFY(shown.button()->isEnabled());

        UrlCard* card = shown.cards().first();
        QCOMPARE(card->cursor().shape(), Qt::PointingHandCursor);
        QVERIFY(!card->isHovered());
        // The events are sent straight to the card, so the test does not depend on where the real
        // pointer is.
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QApplication::sendEvent(card, &enter);
        QVERIFY(card->isHovered());
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(card, &leave);
        QVERIFY(!card->isHovered());
    }

    void withoutFileTheListIsEmptyAndSilent_data() {
        QTest::addColumn<bool>("emptyFile");
        QTest::newRow("no file") << false;
        QTest::newRow("empty file") << true;
    }

    // A missing file and one of zero length both mean that there are no sources yet. Neither may
    // raise an error, although empty text is not valid JSON.
    void withoutFileTheListIsEmptyAndSilent() {
        QFETCH(bool, emptyFile);
        TestDataDir data;
        if (emptyFile)
            data.writeFile("urls.json", "");
        ShownForm shown;
        // Without this wait the empty list would prove nothing, since no cards are shown before
        // loading ends either.
        QTRY_VERIFY(shown.form->state()->sourcesLoaded());
        QVERIFY(shown.cards().isEmpty());
        QVERIFY(VisibleDialogs::all().isEmpty());
        QVERIFY(shown.button()->isEnabled());
    }

    // Choosing a second card while the first is being edited switches the edit directly to it,
    // with no need to save or cancel.
    void choosingAnEntryStartsEditMode() {
        TestDataDir data;
        data.writeFile("urls.json", threeSources);
        ShownForm shown;
        QTRY_COMPARE(shown.cards().size(), 3);
        QTest::mouseClick(shown.cards().at(1), Qt::LeftButton);
        QCOMPARE(shown.field()->text(), QStringLiteral("https://two.example"));
        QCOMPARE(shown.button()->text(), QStringLiteral("Update"));
        QCOMPARE(shown.form->state()->editingSource()->id, 2);

        QTest::mouseClick(shown.cards().at(2), Qt::LeftButton);
        QCOMPARE(shown.field()->text(), QStringLiteral("https://three.example/"));
        QCOMPARE(shown.form->state()->editingSource()->id, 3);
    }

    void deleteOnlyWhenConfirmed_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QByteArray>("expectedFile");
        QTest::newRow("Confirm") << "Confirm" << withoutSecond;
        QTest::newRow("Cancel") << "Cancel" << threeSources;
        // An empty answer stands for a click beside the dialog, which must count as a refusal like
        // Cancel.
        QTest::newRow("tap outside") << "" << threeSources;
    }

    void deleteOnlyWhenConfirmed() {
        QFETCH(QString, answer);
        QFETCH(QByteArray, expectedFile);
        TestDataDir data;
        data.writeFile("urls.json", threeSources);
        ShownForm shown;
        QTRY_COMPARE(shown.cards().size(), 3);
        // Edit mode and the typed text are not touched by a delete.
        QTest::mouseClick(shown.cards().at(0), Qt::LeftButton);
        QTest::keyClicks(shown.field(), QStringLiteral("/x"));

        QTest::mouseClick(shown.cards().at(1)->deleteButton(), Qt::LeftButton);
        QTRY_VERIFY(dialogButton(QStringLiteral("Confirm")));
        QVERIFY(VisibleDialogs::showing(QStringLiteral("Are you sure to delete ?")).size() == 1);
        if (answer.isEmpty()) {
            // A tap on the dimmed screen beside the dialog.
            QDialog* confirmation = VisibleDialogs::showing(QStringLiteral("Confirm")).first();
            QTest::mouseClick(confirmation, Qt::LeftButton, {}, QPoint(3, 3));
        } else
            QTest::mouseClick(dialogButton(answer), Qt::LeftButton);
        QTRY_VERIFY(VisibleDialogs::all().isEmpty());
        QTRY_COMPARE(data.readFile("urls.json"), expectedFile);
        // When the delete is refused the file already matches, and the comparison above passes at
        // once. The pause and second read would catch a write that comes late.
        QTest::qWait(50);
        QCOMPARE(data.readFile("urls.json"), expectedFile);
        QCOMPARE(shown.cards().size(), answer == QStringLiteral("Confirm") ? 2 : 3);
        QCOMPARE(shown.field()->text(), QStringLiteral("https://one.example/x"));
        QCOMPARE(shown.form->state()->editingSource()->id, 1);
    }

    // An empty list is written as "[]"; the file is neither removed nor left at zero length.
    void deletingTheLastSourceWritesAnEmptyList() {
        TestDataDir data;
        data.writeFile("urls.json", oneSource);
        ShownForm shown;
        QTRY_COMPARE(shown.cards().size(), 1);
        QTest::mouseClick(shown.cards().first()->deleteButton(), Qt::LeftButton);
        QTRY_VERIFY(dialogButton(QStringLiteral("Confirm")));
        QTest::mouseClick(dialogButton(QStringLiteral("Confirm")), Qt::LeftButton);
        QTRY_COMPARE(data.readFile("urls.json"), QByteArray("[]"));
        QVERIFY(shown.cards().isEmpty());
    }

    // A delete that cannot be written must not look done: the notice names the file, the file
    // keeps its bytes and the removed card is back in the list.
    void failedDeleteWriteIsReported() {
#ifndef ORVAK_HAS_DISK_FULL
        QSKIP("needs a way to make writes fail");
#else
        TestDataDir data;
        data.writeFile("urls.json", threeSources);
        ShownForm shown;
        QTRY_COMPARE(shown.cards().size(), 3);
        QTest::mouseClick(shown.cards().at(0)->deleteButton(), Qt::LeftButton);
        QTRY_VERIFY(dialogButton(QStringLiteral("Confirm")));
        {
            // Started after the dialog is open and kept until the notice appears, so that the
            // write caused by the confirmation is the one that fails.
            DiskFull full;
            QVERIFY(full.active());
            QTest::mouseClick(dialogButton(QStringLiteral("Confirm")), Qt::LeftButton);
            QTRY_COMPARE(VisibleDialogs::showing(QStringLiteral("Error")).size(), 1);
        }
        const QString notice = noticeText(QStringLiteral("Error"));
        QVERIFY2(notice.contains(QStringLiteral("not saved")), qPrintable(notice));
        QVERIFY2(notice.contains(data.file("urls.json")), qPrintable(notice));
        QCOMPARE(data.readFile("urls.json"), threeSources);
        // The list shows again what the file holds.
        QTRY_COMPARE(shown.cards().size(), 3);
#endif
    }

    // Each row gives a word that the error must contain, so the user learns whether the syntax,
    // the outer shape or a field is at fault.
    void unusableFileIsShownAndNeverOverwritten_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("problem");
        QTest::newRow("cut short")
            << QByteArray("[{\"id\":1,\"baseUrl\":\"https://one.ex") << "not valid JSON";
        QTest::newRow("not a list") << notAList << "not a JSON list";
        QTest::newRow("token of the wrong type") << wrongTokenType << "jwt";
    }

    // Saving over an unreadable file would destroy sources that might still be repaired, so the
    // form blocks saving until the file loads.
    void unusableFileIsShownAndNeverOverwritten() {
        QFETCH(QByteArray, content);
        QFETCH(QString, problem);
        TestDataDir data;
        data.writeFile("urls.json", content);
        ShownForm shown;
        QTRY_VERIFY(shownProblem(shown.form.get()));
        QLabel* error = shownProblem(shown.form.get());
        // One row is enough for the screenshot, since the rows differ only in the text of the
        // problem.
        if (QTest::currentDataTag() == QByteArrayView("cut short")) {
            QTest::qWait(20); // the new view is laid out on the event loop
            QVERIFY(!saveScreenshot(shown.form->grab(), QStringLiteral("url_settings_file_error"))
                         .isEmpty());
        }
        QVERIFY2(error->text().contains(data.file("urls.json")), qPrintable(error->text()));
        QVERIFY2(error->text().contains(problem), qPrintable(error->text()));
        QVERIFY(!shown.button()->isEnabled());
        QTest::keyClicks(shown.field(), QStringLiteral("shop.example"));
        // Return is a second way to submit, so disabling the button alone would not be enough; it
        // must not start a login either.
        QTest::keyClick(shown.field(), Qt::Key_Return);
        QTest::qWait(50);
        QVERIFY(!shown.form->state()->isLoading());
        QCOMPARE(data.readFile("urls.json"), content);

        // Stands for a repair made outside the form. Retry must read the file again, drop the
        // error and enable the button without a new form.
        data.writeFile("urls.json", threeSources);
        QTest::mouseClick(shown.form->findChild<QAbstractButton*>(QStringLiteral("retryButton")),
                          Qt::LeftButton);
        QTRY_COMPARE(shown.cards().size(), 3);
        QVERIFY(!shownProblem(shown.form.get()));
        QVERIFY(shown.button()->isEnabled());
    }
};

// The test class is declared in this source file, so the generated moc code must be included at
// the end, after the class, for its meta-object to be built.
QTEST_MAIN(TestUrlSettings)
#include "test_url_settings.moc"

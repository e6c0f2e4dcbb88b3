/*
 * Runs the application against a urls.json in a test data folder and checks which view the home
 * page puts up: the busy indicator while loading, then the main layout, the view for adding a URL
 * or the file error view. The start-up gate, the first frame, the question asked on closing and
 * the start-at-login entry are checked the same way, through a real MyApp. Each test makes its
 * TestDataDir before the app, so the files are in place before they are read and the folder object
 * outlives the app.
 */
#include "app/my_app.h"
#include "app/my_home_page.h"
#include "app/my_home_page_state.h"
#include "common/startup_gate.h"
#include "layout/main_layout.h"
#include "platform/xdg_login_item_registrar.h"
#include "support/scoped_env.h"
#include "support/screenshots.h"
#include "support/stdout_capture.h"
#include "support/test_data_dir.h"
#include "support/visible_dialogs.h"
#include "ui/navigator.h"
#include "ui/start_at_login.h"
#include "widgets/add_url.h"
#include "widgets/busy_indicator.h"
#include "widgets/file_error_view.h"

#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>
#include <chrono>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>

namespace {

// The address is loopback, so requests to this source stay on the machine.
const QByteArray oneSource =
    "[{\"id\":7,\"baseUrl\":\"https://127.0.0.1:1\",\"jwt\":\"\",\"expireAt\":0}]";

// Null when the navigator's current page is of another type.
MyHomePage* homePage(const MyApp& app) {
    return qobject_cast<MyHomePage*>(app.navigator()->currentPage());
}

// Shows the root and waits until the home page has left the loading state.
MyHomePage* showAndSettle(MyApp& app) {
    app.show();
    MyHomePage* home = homePage(app);
    // Null stands for both failures, a first page that is not the home page and loading that takes
    // over 10 seconds, so callers check one pointer.
    if (home && !QTest::qWaitFor([home] { return !home->state()->isLoading(); }, 10000))
        return nullptr;
    return home;
}

// A sources file that is a pipe: reading it waits until answer() (or the end of the test).
class SlowFile {
public:
    explicit SlowFile(const QString& path) : m_path(path) {
        // mkfifo() does not create missing folders, so the parent must exist. A failed check
        // leaves only this constructor; the test function goes on, already marked as failed.
        QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
    }
    // Gives a reader still waiting an end of file when a test returns early.
    ~SlowFile() { answer({}); }
    void answer(const QByteArray& text) {
        if (m_answered)
            return;
        // Set before the wait, so that after a reader never came the destructor does not spend
        // another 10 seconds on it.
        m_answered = true;
        // Waits for the reader a while, so that it is never left waiting for ever.
        int fd = -1;
        // A reader that never comes shows as fd < 0 below.
        std::ignore = QTest::qWaitFor(
            [&] {
                // With O_NONBLOCK, opening a pipe for writing fails at once while nobody has it
                // open for reading, instead of blocking the test's thread. The attempt is
                // therefore repeated, with events processed in between, until the reader is there.
                fd = ::open(QFile::encodeName(m_path).constData(), O_WRONLY | O_NONBLOCK);
                return fd >= 0;
            },
            10000);
        if (fd < 0)
            return;
        // The texts written here are far smaller than a pipe's buffer, so one write takes them
        // whole. The close that follows is what tells the reader the text has ended.
        const ssize_t written = ::write(fd, text.constData(), size_t(text.size()));
        Q_UNUSED(written);
        ::close(fd);
    }

private:
    QString m_path;
    bool m_answered = false;
};

// What the home page showed when the main window was first painted.
struct FirstPaintedContent : QObject {
    explicit FirstPaintedContent(const MyApp& app) : m_app(app) {
        app.window()->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        // An UpdateRequest makes the window repaint what is pending, and a filter sees it before
        // the window does, so this records the view the coming frame will show. Later requests do
        // not replace it while that view exists.
        if (event->type() == QEvent::UpdateRequest && !content)
            content = homePage(m_app)->content();
        return QObject::eventFilter(watched, event);
    }
    // Turns null if the home page deletes the recorded view, so a test does not cast a dangling
    // pointer.
    QPointer<QWidget> content;

private:
    // Only a reference: the app has to be declared before this object, so that it is destroyed
    // after it.
    const MyApp& m_app;
};

const char* const stationOn = R"({"startAtLogin":true})";
const char* const stationOff = R"({"startAtLogin":false})";
// Valid JSON with the right member, but a string where the other two have a boolean.
const char* const stationUnusable = R"({"startAtLogin":"no"})";

} // namespace

class TestMyHomePage : public QObject {
    Q_OBJECT

private slots:
    void firstScreen_data() {
        QTest::addColumn<std::optional<QByteArray>>("sources");
        QTest::addColumn<bool>("mainLayout");
        // An optional without a value means that no file is written at all, while the next row
        // writes a file of zero bytes.
        QTest::newRow("no file") << std::optional<QByteArray>() << false;
        QTest::newRow("empty file") << std::optional<QByteArray>("") << false;
        QTest::newRow("empty list") << std::optional<QByteArray>("[]") << false;
        QTest::newRow("one source") << std::optional<QByteArray>(oneSource) << true;
    }
    void firstScreen() {
        QFETCH(std::optional<QByteArray>, sources);
        QFETCH(bool, mainLayout);
        TestDataDir data;
        if (sources)
            data.writeFile(QStringLiteral("urls.json"), *sources);

        MyApp app;
        app.show();
        MyHomePage* home = homePage(app);
        QVERIFY(home);
        QVERIFY(home->state()->isLoading());
        // Tests for an optional without a value: whether there is a source is not known yet. Once
        // loading ends it holds true or false, so "no source" is then an optional holding false,
        // not an empty one.
        QVERIFY(!home->state()->hasSource());
        QVERIFY(qobject_cast<BusyIndicator*>(home->content()));

        QTRY_VERIFY(!home->state()->isLoading());
        QCOMPARE(home->state()->hasSource(), std::optional<bool>(mainLayout));
        if (mainLayout) {
            auto* layout = qobject_cast<MainLayout*>(home->content());
            QVERIFY(layout);
            QCOMPARE(layout->contentPadding(), 24.0);
        } else {
            QVERIFY(qobject_cast<AddUrl*>(home->content()));
        }
        QVERIFY(home->content()->isVisible());
        // Starting must neither create a missing file nor change the bytes of an existing one.
        QCOMPARE(QFileInfo::exists(data.file("urls.json")), sources.has_value());
        if (sources)
            QCOMPARE(data.readFile(QStringLiteral("urls.json")), *sources);
    }

    // Work held back at start-up waits while the progress indicator shows, and runs once the
    // first view past it has been drawn, well before the gate's own fallback.
    void startupGateOpensOnceTheFirstViewIsDrawn_data() {
        QTest::addColumn<QByteArray>("sources");
        QTest::addColumn<bool>("mainLayout");
        QTest::newRow("one source") << oneSource << true;
        QTest::newRow("no source") << QByteArray("[]") << false;
    }
    void startupGateOpensOnceTheFirstViewIsDrawn() {
        QFETCH(QByteArray, sources);
        QFETCH(bool, mainLayout);
        TestDataDir data;
        data.writeFile(QStringLiteral("urls.json"), sources);
        StartupGate gate;
        gate.hold();
        // The app is given the gate's address, so the gate is declared first and destroyed last.
        MyApp app(nullptr, StationServices{.startupGate = &gate});
        QWidget* shownWhenOpened = nullptr;
        // Records the view at the moment of opening. Looking only after the wait below could miss
        // that the gate had opened over the busy indicator.
        gate.whenOpen(this, [&] { shownWhenOpened = homePage(app)->content(); });
        app.show();
        QVERIFY(qobject_cast<BusyIndicator*>(homePage(app)->content()));
        QVERIFY(!gate.isOpen());

        // Half the fallback time as the limit tells a gate opened by the drawn view from one
        // opened by the fallback.
        QTRY_VERIFY_WITH_TIMEOUT(gate.isOpen(), int(StartupGate::fallback.count()) / 2);
        QVERIFY(shownWhenOpened);
        QCOMPARE(shownWhenOpened, homePage(app)->content());
        QCOMPARE(qobject_cast<MainLayout*>(shownWhenOpened) != nullptr, mainLayout);
        QCOMPARE(qobject_cast<AddUrl*>(shownWhenOpened) != nullptr, !mainLayout);
    }

    // The window's first frame is the view staff work with; the progress indicator shows only
    // while reading the sources takes longer than the loading wait (here a pipe that answers
    // once written to).
    void firstFrameIsTheFirstView_data() {
        QTest::addColumn<QByteArray>("sources");
        QTest::addColumn<bool>("slowRead");
        QTest::newRow("one source") << oneSource << false;
        QTest::newRow("no source") << QByteArray("[]") << false;
        QTest::newRow("slow read") << oneSource << true;
    }
    void firstFrameIsTheFirstView() {
        QFETCH(QByteArray, sources);
        QFETCH(bool, slowRead);
        TestDataDir data;
        const QString path = data.file(QStringLiteral("urls.json"));
        std::optional<SlowFile> slow;
        if (slowRead) {
            // The pipe is made directly in the data folder, which therefore has to exist first.
            QVERIFY(QDir().mkpath(data.path()));
            slow.emplace(path);
        } else
            data.writeFile(QStringLiteral("urls.json"), sources);

        MyApp app;
        // The 60000 ms are far longer than the waits below, so in the quick rows an indicator in
        // the first frame cannot be put down to a slow machine. With 50 ms the unanswered pipe is
        // sure to outlast the loading wait.
        app.setLoadingShownAfter(slowRead ? std::chrono::milliseconds(50)
                                          : std::chrono::milliseconds(60000));
        FirstPaintedContent firstPainted(app);
        app.show();
        // show() alone leaves the window hidden: the busy indicator is already the page's content,
        // but nobody sees it until the loading wait has passed.
        QVERIFY(!app.window()->isVisible());
        QVERIFY(qobject_cast<BusyIndicator*>(homePage(app)->content()));

        QTRY_VERIFY(firstPainted.content);
        QVERIFY(app.window()->isVisible());
        QCOMPARE(app.window()->windowTitle(), QStringLiteral("Orvak"));
        QCOMPARE(qobject_cast<BusyIndicator*>(firstPainted.content) != nullptr, slowRead);
        if (slow) {
            // Nothing has been written to the pipe yet, so the page must still be loading behind
            // the indicator.
            QVERIFY(homePage(app)->state()->isLoading());
            slow->answer(sources);
        }
        // Waits for either final view and compares afterwards, so a wrong view fails at once
        // instead of after a timeout.
        QTRY_VERIFY(qobject_cast<MainLayout*>(homePage(app)->content()) ||
                    qobject_cast<AddUrl*>(homePage(app)->content()));
        QCOMPARE(qobject_cast<MainLayout*>(homePage(app)->content()) != nullptr,
                 sources == oneSource);
    }

    void windowIsMaximisedAndTitled() {
        TestDataDir data;
        MyApp app;
        app.show();
        QTRY_COMPARE(app.window()->windowTitle(), QStringLiteral("Orvak"));
        QTRY_VERIFY(app.window()->windowState().testFlag(Qt::WindowMaximized));
        QVERIFY(!app.window()->windowState().testFlag(Qt::WindowFullScreen));
        QVERIFY(app.window()->isVisible());
        // The window fills the screen's available area, also where no window manager maximises
        // it (this test runs on an X server without one too).
        QTRY_COMPARE(app.window()->frameGeometry(), app.window()->screen()->availableGeometry());
    }

    // Closing the window asks first: "Keep running" keeps the station open, "Close" closes it.
    void closingTheWindowAsksFirst() {
        TestDataDir data;
        // Otherwise closing the last window would ask the whole test application to quit while
        // further tests may still have to run.
        QGuiApplication::setQuitOnLastWindowClosed(false);
        MyApp app;
        app.show();
        QTRY_VERIFY(app.window()->isVisible());
        QVERIFY(QTest::qWaitForWindowExposed(app.window()));
        const auto ask = [&] {
            // close() answers false because the window refuses to close until the question has
            // been answered.
            QVERIFY(!app.window()->close());
            QTRY_VERIFY(VisibleDialogs::top());
            QDialog* question = VisibleDialogs::top();
            QCOMPARE(question->objectName(), QStringLiteral("closeQuestion"));
            const QStringList texts = VisibleDialogs::texts(question);
            for (const char* text :
                 {"Close Orvak?", "New orders will not be received while it is closed.", "Close",
                  "Keep running"})
                QVERIFY2(texts.contains(QLatin1String(text)), text);
        };
        const auto press = [](const char* button) {
            auto* pressed = VisibleDialogs::top()->findChild<QPushButton*>(button);
            QVERIFY(pressed);
            QTest::mouseClick(pressed, Qt::LeftButton);
            QTRY_VERIFY(!VisibleDialogs::top());
        };

        ask();
        // A failed check inside a lambda returns from the lambda only. Without this test the
        // function would go on and use a dialog that may not be there.
        if (QTest::currentTestFailed())
            return;
        // A second close while the question is open asks nothing more.
        QVERIFY(!app.window()->close());
        // Gives a second question time to appear before the dialogs are counted.
        QTest::qWait(50);
        QCOMPARE(VisibleDialogs::all().size(), 1);
        press("cancelButton");
        if (QTest::currentTestFailed())
            return;
        QVERIFY(app.window()->isVisible());

        ask();
        if (QTest::currentTestFailed())
            return;
        press("confirmButton");
        QTRY_VERIFY(!app.window()->isVisible());
        QGuiApplication::setQuitOnLastWindowClosed(true);
    }

    void unusableSourcesFileShowsTheProblemAndRetry_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("problem");
        QTest::newRow("not JSON") << QByteArray("[{\"id\":1,") << "it is not valid JSON";
        QTest::newRow("an object, not a list")
            << QByteArray("{\"id\":1,\"baseUrl\":\"https://a.example\"}")
            << "it is not a JSON list of sources";
        // Here the message has to name the member at fault, not just say that the file is
        // unusable.
        QTest::newRow("member of the wrong type")
            << QByteArray("[{\"id\":1,\"baseUrl\":5,\"jwt\":\"\",\"expireAt\":0}]") << "baseUrl";
        // The bytes 0xff and 0xfe cannot occur anywhere in UTF-8 text.
        QTest::newRow("not UTF-8") << QByteArray("[\xff\xfe]") << "not valid UTF-8";
    }
    void unusableSourcesFileShowsTheProblemAndRetry() {
        QFETCH(QByteArray, content);
        QFETCH(QString, problem);
        TestDataDir data;
        data.writeFile(QStringLiteral("urls.json"), content);

        // Started before the app, so that it also catches what is printed while the file is being
        // read.
        StdoutCapture out;
        MyApp app;
        MyHomePage* home = showAndSettle(app);
        QVERIFY(home);
        auto* errorView = qobject_cast<FileErrorView*>(home->content());
        QVERIFY(errorView);
        const QString shown =
            errorView->findChild<QLabel*>(QStringLiteral("fileErrorProblem"))->text();
        QVERIFY2(shown.contains(data.file(QStringLiteral("urls.json"))), qPrintable(shown));
        QVERIFY2(shown.contains(problem), qPrintable(shown));
        QVERIFY(QString::fromUtf8(out.bytes()).contains(data.file(QStringLiteral("urls.json"))));
        // A file that cannot be used is left byte for byte as it was, so that it can still be
        // repaired by hand.
        QCOMPARE(data.readFile(QStringLiteral("urls.json")), content);
        if (QByteArray(QTest::currentDataTag()) == "not JSON")
            QVERIFY(!saveScreenshot(app.window()->grab(), "sources_file_error").isEmpty());

        // Retry with the file still broken: the same screen again, the file still untouched.
        auto* retry = errorView->findChild<QPushButton*>(QStringLiteral("retryButton"));
        QVERIFY(retry);
        QTest::mouseClick(retry, Qt::LeftButton);
        QTRY_VERIFY(!home->state()->isLoading());
        QTRY_VERIFY(qobject_cast<FileErrorView*>(home->content()));
        QCOMPARE(data.readFile(QStringLiteral("urls.json")), content);

        // Once repaired, Retry opens the main layout.
        data.writeFile(QStringLiteral("urls.json"), oneSource);
        // Looked up again, since the failed retry may have put up a new error view and the earlier
        // button may be gone with the old one.
        retry = home->content()->findChild<QPushButton*>(QStringLiteral("retryButton"));
        QTest::mouseClick(retry, Qt::LeftButton);
        QTRY_VERIFY(qobject_cast<MainLayout*>(home->content()));
    }

    // A folder in the file's place must lead to the error view, not be taken for a missing file,
    // and it must still be there afterwards.
    void sourcesPathThatIsAFolder() {
        TestDataDir data;
        QVERIFY(QDir().mkpath(data.file(QStringLiteral("urls.json"))));
        MyApp app;
        MyHomePage* home = showAndSettle(app);
        QVERIFY(home);
        QVERIFY(qobject_cast<FileErrorView*>(home->content()));
        QVERIFY(QFileInfo(data.file(QStringLiteral("urls.json"))).isDir());
    }

    void startAtLoginFollowsTheStationSettings_data() {
        QTest::addColumn<bool>("writable");
        QTest::addColumn<QByteArray>("station");
        QTest::addColumn<bool>("registered");
        QTest::newRow("no station file: registered") << true << QByteArray() << true;
        QTest::newRow("on") << true << QByteArray(stationOn) << true;
        QTest::newRow("off: an earlier registration is removed")
            << true << QByteArray(stationOff) << false;
        QTest::newRow("unusable station file: the default, registered")
            << true << QByteArray(stationUnusable) << true;
        // The default asks for registration, yet none can be written, so the expected result is
        // false for a different reason than in the "off" row.
        QTest::newRow("configuration folder blocked") << false << QByteArray() << false;
    }
    void startAtLoginFollowsTheStationSettings() {
        QFETCH(bool, writable);
        QFETCH(QByteArray, station);
        QFETCH(bool, registered);
        TestDataDir data;
        if (!station.isEmpty())
            data.writeFile(QStringLiteral("station.json"), station);
        QTemporaryDir config;
        QString configHome = config.path();
        if (!writable) {
            // A plain file stands where the configuration folder should be, so nothing can be
            // created beneath it. Unlike a folder without write permission, this also stops a user
            // whom permissions do not bind.
            configHome += QStringLiteral("/blocker");
            QFile blocker(configHome);
            QVERIFY(blocker.open(QIODevice::WriteOnly));
        }
        // Set before the entry's path is worked out and before the app starts, so that the test
        // and the app both use the temporary folder.
        const ScopedEnv env("XDG_CONFIG_HOME", configHome);
        const QString entry = XdgLoginItemRegistrar::entryPath(QStringLiteral("Orvak"));
        // Only the "off" row gets here. The entry left from an earlier program path makes the test
        // prove a removal; without it, the check that no entry exists would pass even if nothing
        // had been done.
        if (writable && !registered)
            XdgLoginItemRegistrar().enable(QStringLiteral("Orvak"), QStringLiteral("/old/orvak"));

        StdoutCapture out;
        auto startAtLogin = std::make_shared<StartAtLogin>(
            std::make_unique<XdgLoginItemRegistrar>(), QStringLiteral("Orvak"),
            QStringLiteral("/opt/orvak/orvak"));
        MyApp app(startAtLogin);
        MyHomePage* home = showAndSettle(app);
        QVERIFY(home);
        QVERIFY(qobject_cast<AddUrl*>(home->content()));
        if (!writable) {
            // Polled, as the message may be printed only after the home page has settled.
            QTRY_VERIFY2(QString::fromUtf8(out.bytes())
                             .contains(QStringLiteral("Start at login could not be registered")),
                         qPrintable(QString::fromUtf8(out.bytes())));
            QVERIFY(!QFileInfo::exists(entry));
        } else if (registered) {
            // Asks with the program path as well as the name, so that an entry starting some other
            // program would not count.
            QTRY_VERIFY(XdgLoginItemRegistrar().isEnabled(QStringLiteral("Orvak"),
                                                          QStringLiteral("/opt/orvak/orvak")));
        } else {
            QTRY_VERIFY(!QFileInfo::exists(entry));
        }
        // The station file is only read.
        QCOMPARE(data.readFile(QStringLiteral("station.json")), station);
    }
};

// Supplies main() with a QApplication. The moc file is included below because a class with
// Q_OBJECT is declared in this source file and not in a header.
QTEST_MAIN(TestMyHomePage)
#include "test_my_home_page.moc"

/*
 * Checks how Navigator keeps its stack of pages: pushing, popping and opening pages by route name.
 * Root gives a bare navigator without routes, while MyApp brings one with the application's routes
 * registered. Popped pages are deleted later, so a test has to call flushDeletes before it can see
 * that one is gone.
 */
#include "app/my_app.h"
#include "app/my_home_page.h"
#include "pages/settings/settings_page.h"
#include "support/test_data_dir.h"
#include "ui/navigator.h"

#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QStackedWidget>
#include <QtTest>

namespace {
// A main window with a page stack, as the application root builds it.
struct Root {
    // The order of the members matters: the stack needs the window as its parent, and the
    // navigator needs the stack.
    QMainWindow window;
    QStackedWidget* stack = new QStackedWidget(&window);
    Navigator navigator{stack};
    Root() { window.setCentralWidget(stack); }
};

// deleteLater() takes effect in the event loop, which does not run inside a test function, so the
// pending deletions are delivered by hand.
void flushDeletes() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
} // namespace

class TestNavigator : public QObject {
    Q_OBJECT

private slots:
    void dialogsOpenOnTheMainWindow() {
        Root root;
        QCOMPARE(root.navigator.dialogParent(), &root.window);
    }

    void pushShowsThePageAndPopDiscardsIt() {
        Root root;
        auto* home = new QLabel(QStringLiteral("root"));
        root.navigator.push(home);
        QCOMPARE(root.navigator.currentPage(), home);
        QPointer<QWidget> top = new QLabel(QStringLiteral("top"));
        root.navigator.push(top);
        QCOMPARE(root.navigator.currentPage(), top.data());
        QCOMPARE(root.navigator.depth(), 2);

        root.navigator.pop();
        QCOMPARE(root.navigator.currentPage(), home);
        flushDeletes();
        QVERIFY2(top.isNull(), "a popped page is discarded");

        // The last page cannot be popped: the call changes nothing and the depth stays 1.
        root.navigator.pop();
        QCOMPARE(root.navigator.currentPage(), home);
        QCOMPARE(root.navigator.depth(), 1);
    }

    // The application root registers the routes, once; a bare navigator knows none.
    void namedRoutes() {
        TestDataDir data;
        MyApp app;
        Navigator* navigator = app.navigator();
        navigator->pushNamed(QStringLiteral("Home"));
        QVERIFY(qobject_cast<MyHomePage*>(navigator->currentPage()));
        navigator->pushNamed(QStringLiteral("Settings"));
        QVERIFY(qobject_cast<SettingsPage*>(navigator->currentPage()));
        // Route names are case-sensitive. "settings" matches no route, so nothing is pushed and
        // the depth stays 2.
        navigator->pushNamed(QStringLiteral("settings"));
        QCOMPARE(navigator->depth(), 2);

        Root root;
        root.navigator.pushNamed(QStringLiteral("Home"));
        QCOMPARE(root.navigator.depth(), 0);
        // Routes belong to one navigator: "Settings" opens a plain label here, though it opened a
        // SettingsPage in the application's navigator.
        root.navigator.setRoute(QStringLiteral("Settings"),
                                [] { return std::make_unique<QLabel>(QStringLiteral("other")); });
        root.navigator.pushNamed(QStringLiteral("Settings"));
        QVERIFY(qobject_cast<QLabel*>(root.navigator.currentPage()));
    }
};

QTEST_MAIN(TestNavigator)
#include "test_navigator.moc"

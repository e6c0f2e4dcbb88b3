/*
 * Checks the notices and the yes/no question that open as dialogs over a main window, driving them
 * with simulated taps and keys. Each test function builds its own Root, opens dialogs through the
 * notice sink or showConfirmationDialog(), and then takes the topmost one from VisibleDialogs to
 * inspect or close it. Closing and destruction are separate steps: tests that care about release
 * hold a QPointer and call flushDeletes() before looking at it. The question is a coroutine, so
 * its tests start it, act on the dialog, and only then await the answer. Some tests also save
 * screenshots or compare colours read from the screen.
 */
#include "support/await.h"
#include "support/screenshots.h"
#include "support/visible_dialogs.h"
#include "ui/app_theme.h"
#include "ui/navigator.h"
#include "widgets/confirmation_dialog.h"
#include "widgets/helper_functions.h"
#include "widgets/notice_dialog.h"
#include "widgets/notice_sink.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QtTest>
#include <functional>

namespace {

// A main window with its navigator and notice sink, as the application root builds them.
struct Root {
    // The order of these members matters. The stack, the navigator and the sink are built from the
    // ones above them, and destruction runs the other way, so the sink and the navigator go before
    // the window they work on. The stack is a child of the window, which deletes it.
    QMainWindow window;
    QStackedWidget* stack = new QStackedWidget(&window);
    Navigator navigator{stack};
    std::shared_ptr<DialogNoticeSink> notices = std::make_shared<DialogNoticeSink>(&window);
    Root() {
        window.setCentralWidget(stack);
        navigator.push(new QLabel(QStringLiteral("A page behind the dialogs")));
        // A fixed size gives the screenshots and the probe points in the tests the same page to
        // work on each run.
        window.setGeometry(0, 0, 1024, 700);
        window.show();
    }
};

QString textOf(QWidget* dialog, const char* name) {
    auto* label = dialog->findChild<QLabel*>(QLatin1String(name));
    return label ? label->text() : QStringLiteral("<none>");
}

// Gives the button texts from left to right. findChildren() follows the object tree, not the
// layout, hence the sort. x() is relative to a button's parent, so the order means something only
// while the buttons share one parent.
QStringList buttonTexts(QWidget* dialog) {
    QList<QPushButton*> buttons = dialog->findChildren<QPushButton*>();
    std::sort(buttons.begin(), buttons.end(),
              [](QPushButton* a, QPushButton* b) { return a->x() < b->x(); });
    QStringList texts;
    for (QPushButton* button : buttons)
        texts.append(button->text());
    return texts;
}

// Taps the dimmed barrier near the dialog's top left corner, outside its card.
void tapOutside(QWidget* dialog) {
    // The point is in the dialog's own coordinates. The dialog covers the whole window and its
    // card sits in the middle, so five pixels in from the corner hits the barrier. A dialog shrunk
    // to its card would make this a tap on the card.
    QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(5, 5));
}

// Carries out pending deleteLater() calls at once. Ordinary event processing inside a test
// function may leave such deletions waiting for the outer event loop, so a QPointer check without
// this call could still see the closed dialog.
void flushDeletes() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

// Qt Test runs the private slots in order, and a slot named like another plus "_data" supplies its
// rows. A failed QVERIFY or QCOMPARE returns from the slot at once, and the Root on the stack then
// takes its window and open dialogs with it, so they don't reach the next test.
class TestHelperFunctions : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        AppTheme::enablePlatformOverrideForDesktop();
        AppTheme::apply();
    }

    // The row name is also used for the screenshot: spaces become underscores, so "error with URL"
    // is saved as dialog_error_with_URL. Row names must therefore stay distinct after that
    // replacement.
    void notice_data() {
        QTest::addColumn<bool>("error");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("title");
        QTest::newRow("error") << true << "Problem with refreshing. please try again"
                               << "Error";
        QTest::newRow("error with URL") << true << "Cannot access to : shop.example/orders"
                                        << "Error";
        QTest::newRow("success") << false << "URL saved successfully"
                                 << "Success";
        QTest::newRow("markup is shown as text") << false << "<b>Settings</b> Saved"
                                                 << "Success";
    }
    void notice() {
        QFETCH(bool, error);
        QFETCH(QString, text);
        QFETCH(QString, title);
        Root root;
        // Showing a notice must not block. Had the call waited for the dialog to close, the test
        // would hang here, because the taps that close it come later.
        bool callerWentOn = false;
        if (error)
            root.notices->showError(text);
        else
            root.notices->showSuccess(text);
        callerWentOn = true;

        // The call has returned while the notice is open and takes the input.
        QVERIFY(callerWentOn);
        // The cast gives null both when no dialog is open and when the topmost one is of another
        // kind, so the next check covers the two cases.
        auto* notice = qobject_cast<NoticeDialog*>(VisibleDialogs::top());
        QVERIFY(notice);
        QVERIFY(notice->isVisible());
        QCOMPARE(notice->parentWidget(), &root.window);
        QCOMPARE(notice->windowModality(), Qt::WindowModal);
        QCOMPARE(notice->geometry(), root.window.rect());
        QCOMPARE(textOf(notice, "dialogTitle"), title);
        QCOMPARE(textOf(notice, "dialogMessage"), text);
        // text() returns the same string whether or not a label interprets markup, so comparing
        // the text is not enough. With QLabel's automatic format the row holding "<b>Settings</b>
        // Saved" would be drawn in bold without its tags; the plain format is what keeps them
        // visible.
        QCOMPARE(notice->findChild<QLabel*>(QStringLiteral("dialogMessage"))->textFormat(),
                 Qt::PlainText);
        QCOMPARE(buttonTexts(notice), QStringList{QStringLiteral("OK")});

        const QString name =
            QStringLiteral("dialog_") + QString::fromLatin1(QTest::currentDataTag())
                                            .replace(QLatin1Char(' '), QLatin1Char('_'));
        QVERIFY(!saveScreenshot(grabWithDialog(&root.window, notice), name).isEmpty());

        // A tap on the card itself keeps it open; "OK" closes it.
        QTest::mouseClick(notice->findChild<QLabel*>(QStringLiteral("dialogMessage")),
                          Qt::LeftButton);
        QVERIFY(notice->isVisible());
        // The raw pointer is still read after the tap, which relies on the dialog being hidden
        // first and deleted later. The guard turns null only on destruction, so it tells a
        // released dialog from one that is merely hidden.
        QPointer<NoticeDialog> guard(notice);
        QTest::mouseClick(notice->findChild<QPushButton*>(QStringLiteral("noticeOkButton")),
                          Qt::LeftButton);
        QVERIFY(!notice->isVisible());
        QCOMPARE(VisibleDialogs::top(), nullptr);
        flushDeletes();
        QVERIFY(guard.isNull());
    }

    void noticesStackAndCloseTopFirst() {
        Root root;
        root.notices->showError(QStringLiteral("first"));
        root.notices->showSuccess(QStringLiteral("second"));
        // Both notices are children of the window, so the search finds them whichever lies on top.
        // Opening the second must leave the first visible beneath it.
        QList<NoticeDialog*> open = root.window.findChildren<NoticeDialog*>();
        QCOMPARE(open.size(), 2);
        auto* top = qobject_cast<NoticeDialog*>(VisibleDialogs::top());
        QVERIFY(top);
        QCOMPARE(textOf(top, "dialogMessage"), QStringLiteral("second"));
        for (NoticeDialog* notice : open)
            QVERIFY(notice->isVisible());
        QVERIFY(!saveScreenshot(grabWithDialog(&root.window, top), "dialog_two_notices_stacked")
                     .isEmpty());

        QTest::mouseClick(top->findChild<QPushButton*>(QStringLiteral("noticeOkButton")),
                          Qt::LeftButton);
        auto* below = qobject_cast<NoticeDialog*>(VisibleDialogs::top());
        QVERIFY(below);
        // Rules out that the closed notice is still reported as the topmost one.
        QVERIFY(below != top);
        QCOMPARE(textOf(below, "dialogMessage"), QStringLiteral("first"));
        QVERIFY(below->isVisible());

        QTest::mouseClick(below->findChild<QPushButton*>(QStringLiteral("noticeOkButton")),
                          Qt::LeftButton);
        QCOMPARE(VisibleDialogs::top(), nullptr);
    }

    // A notice equal to one still open is not opened again; once it is closed, it opens anew.
    void aNoticeStillOpenIsNotRepeated() {
        Root root;
        for (int poll = 0; poll < 3; ++poll)
            root.notices->showError(QStringLiteral("This order has formating issue"));
        root.notices->showError(QStringLiteral("another fault"));
        // Four calls leave two dialogs: the three equal ones count as one, and the different text
        // adds another. openTexts() lists them in the order they were opened.
        QCOMPARE(root.window.findChildren<NoticeDialog*>().size(), 2);
        QCOMPARE(root.notices->openTexts(),
                 (QStringList{QStringLiteral("This order has formating issue"),
                              QStringLiteral("another fault")}));
        for (NoticeDialog* notice : root.window.findChildren<NoticeDialog*>())
            notice->accept();
        // The deletions are carried out before the sink is asked, so the check holds whether a
        // text is dropped on closing or on destruction.
        flushDeletes();
        QVERIFY(root.notices->openTexts().isEmpty());
        root.notices->showError(QStringLiteral("This order has formating issue"));
        QCOMPARE(root.notices->openTexts(),
                 QStringList{QStringLiteral("This order has formating issue")});
    }

    // One tap must close one notice. If the tap also reached the notice below, nothing would
    // remain for the second half of the test.
    void tapOutsideClosesOnlyTheTopNotice() {
        Root root;
        root.notices->showError(QStringLiteral("first"));
        root.notices->showError(QStringLiteral("second"));
        tapOutside(VisibleDialogs::top());
        auto* remaining = qobject_cast<NoticeDialog*>(VisibleDialogs::top());
        QVERIFY(remaining);
        QCOMPARE(textOf(remaining, "dialogMessage"), QStringLiteral("first"));
        tapOutside(remaining);
        QCOMPARE(VisibleDialogs::top(), nullptr);
    }

    void dialogFollowsTheWindow() {
        Root root;
        root.notices->showSuccess(QStringLiteral("Settings Saved"));
        QDialog* notice = VisibleDialogs::top();
        QVERIFY(notice);
        // The new position (10, 20) must not turn up in the dialog's geometry: rect() is (0, 0,
        // 900, 600), as the dialog is placed in window coordinates. The comparison is retried
        // because the resize may arrive through later events.
        root.window.setGeometry(10, 20, 900, 600);
        QTRY_COMPARE(notice->geometry(), root.window.rect());
        const QRect card = qobject_cast<NoticeDialog*>(notice)->card()->geometry();
        QVERIFY(QRect(QPoint(0, 0), notice->size()).contains(card));
        // One pixel is allowed for integer rounding. In a dialog 900 wide, a card 400 wide at x =
        // 250 spans 250 to 649, and QRect gives its centre as 449, while half the width is 450.
        QVERIFY(qAbs(card.center().x() - notice->width() / 2) <= 1);
    }

    // On the screen itself the window stays visible under the barrier, only dimmed: also on an
    // X server without a compositor (this test runs there too).
    void barrierDimsTheWindowOnScreen() {
        Root root;
        QVERIFY(QTest::qWaitForWindowExposed(&root.window));
        const QPoint probe(40, 400); // on the page, far from the card
        // The reference colour is taken before any dialog opens, by rendering the window itself.
        // The next line waits until the screen shows that same colour, so a later difference comes
        // from the barrier and not from a window still being painted.
        const QColor behind = root.window.grab().toImage().pixelColor(probe);
        QTRY_VERIFY(nearColour(onScreen(&root.window).pixelColor(probe), behind));

        root.notices->showSuccess(QStringLiteral("Settings Saved"));
        auto* notice = qobject_cast<NoticeDialog*>(VisibleDialogs::top());
        QVERIFY(notice);
        const QColor expected = underBarrier(behind);
        // Were the expected colour almost black, a window hidden behind a black surface would pass
        // as a dimmed one. This keeps the two apart.
        QVERIFY(expected.lightness() > 40);
        QTRY_VERIFY2(nearColour(onScreen(&root.window).pixelColor(probe), expected),
                     qPrintable(onScreen(&root.window).pixelColor(probe).name() + " instead of " +
                                expected.name()));
        // The card itself is drawn opaque (a point inside its margin, away from any text).
        const QPoint card =
            notice->mapTo(&root.window, notice->card()->geometry().topLeft() + QPoint(16, 8));
        QVERIFY(nearColour(onScreen(&root.window).pixelColor(card),
                           notice->palette().color(QPalette::Base)));
        // With the dialog gone the page must return to its undimmed colour, so no trace of the
        // barrier stays on the screen.
        VisibleDialogs::closeAll();
        QTRY_VERIFY(nearColour(onScreen(&root.window).pixelColor(probe), behind));
    }

    // "action" is either the object name of the button to press or one of the words "outside" and
    // "escape". Only the confirm button answers true; the three other ways of leaving the dialog
    // count as a no.
    void confirmation_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("answer");
        QTest::newRow("Confirm") << "confirmButton" << true;
        QTest::newRow("Cancel") << "cancelButton" << false;
        QTest::newRow("tap outside") << "outside" << false;
        QTest::newRow("Escape") << "escape" << false;
    }
    void confirmation() {
        QFETCH(QString, action);
        QFETCH(bool, answer);
        Root root;
        auto* screen = new QLabel(QStringLiteral("settings"));
        root.navigator.push(screen);

        // A QCoro task starts running when it is called and returns at its first suspension, so
        // the dialog is already open on the next line, before anything is awaited.
        QCoro::Task<bool> asked = showConfirmationDialog(screen);
        auto* dialog = qobject_cast<ConfirmationDialog*>(VisibleDialogs::top());
        QVERIFY(dialog);
        QCOMPARE(dialog->parentWidget(), &root.window);
        QCOMPARE(textOf(dialog, "dialogTitle"), QStringLiteral("Confirmation"));
        QCOMPARE(textOf(dialog, "dialogMessage"), QStringLiteral("Are you sure to delete ?"));
        QCOMPARE(buttonTexts(dialog), (QStringList{"Cancel", "Confirm"}));
        if (action == QLatin1String("confirmButton"))
            QVERIFY(!saveScreenshot(grabWithDialog(&root.window, dialog), "dialog_confirmation")
                         .isEmpty());

        if (action == QLatin1String("outside"))
            tapOutside(dialog);
        else if (action == QLatin1String("escape"))
            QTest::keyClick(dialog, Qt::Key_Escape);
        else
            QTest::mouseClick(dialog->findChild<QPushButton*>(action), Qt::LeftButton);

        // The dialog has been answered by now but must not be destroyed yet, since the guard is
        // made from the raw pointer. It is expected to go only when the deletions are flushed,
        // after the answer has been handed over.
        QPointer<ConfirmationDialog> guard(dialog);
        QCOMPARE(await(std::move(asked), 5000), answer);
        QCOMPARE(VisibleDialogs::top(), nullptr);
        flushDeletes();
        QVERIFY2(guard.isNull(), "the answered dialog is released");
    }

    void confirmationWithoutAScreenUsesTheActiveWindow() {
        Root root;
        root.window.activateWindow();
        // Window activation is granted by the platform some time after the request. Without this
        // wait the question could be asked while no window is active, and there would be no parent
        // to find.
        QTRY_COMPARE(QApplication::activeWindow(), &root.window);
        QCoro::Task<bool> asked = showConfirmationDialog(nullptr);
        auto* dialog = qobject_cast<ConfirmationDialog*>(VisibleDialogs::top());
        QVERIFY(dialog);
        QCOMPARE(dialog->parentWidget(), &root.window);
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("confirmButton")),
                          Qt::LeftButton);
        QVERIFY(await(std::move(asked), 5000));
    }
};

// QTEST_MAIN creates the QApplication before the test object. The .moc include has to follow the
// class, because a Q_OBJECT class declared in a .cpp file gets its meta-object code that way.
QTEST_MAIN(TestHelperFunctions)
#include "test_helper_functions.moc"

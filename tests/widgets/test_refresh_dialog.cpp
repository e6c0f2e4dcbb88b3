/*
 * Checks a dialog with a single button that runs a callback and then closes. The tests open it
 * over one shared main window, press the button or dismiss the dialog, and look at the callback
 * count, the dialog result and the visibility. Because callback and closing happen within the
 * button press, the busy state can be observed only from inside the callback, which records it for
 * later checks. Another test awaits the finished signal through a coroutine started before the
 * dialog is closed.
 */
#include "support/await.h"
#include "support/screenshots.h"
#include "support/stdout_capture.h"
#include "ui/app_theme.h"
#include "widgets/busy_indicator.h"
#include "widgets/filled_button.h"
#include "widgets/refresh_dialog.h"

#include <QCoroSignal>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>
#include <stdexcept>

namespace {

const QString standBy = QStringLiteral("On stand by mode press to login again");

// What the dialog looked like while onRefresh ran.
struct SeenDuringRefresh {
    // The defaults of the flags are the opposite of what the test expects in the busy state, so a
    // callback that never ran or recorded nothing cannot pass the checks.
    int calls = 0;
    bool visible = false;
    bool loading = false;
    bool buttonEnabled = true;
    bool titleVisible = true;
    bool indicatorVisible = false;
};

// Opens the dialog as the orders page does and hands back how it was closed.
QCoro::Task<int> openAndWait(RefreshDialog* dialog) {
    // open() returns without waiting. The task runs up to the co_await when called, so the dialog
    // is visible and the signal is being listened for before the caller acts. The awaited value is
    // the result code carried by finished(). The dialog must outlive the task.
    dialog->open();
    co_return co_await qCoro(dialog, &QDialog::finished);
}

} // namespace

// All tests share m_window, while each dialog lives on the stack of its test. The dialog is
// destroyed first and removes itself from the window's children, so the window does not delete it
// a second time.
class TestRefreshDialog : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        AppTheme::enablePlatformOverrideForDesktop();
        AppTheme::apply();
        m_window.setGeometry(0, 0, 1024, 700);
        m_window.setCentralWidget(new QLabel(QStringLiteral("orders")));
        m_window.show();
    }

    void showsTitleMessageAndOneFilledButton() {
        RefreshDialog dialog(
            standBy, [] {}, &m_window);
        dialog.open();
        QVERIFY(!dialog.isLoading());
        QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("dialogTitle"))->text(),
                 QStringLiteral("Refresh token"));
        QVERIFY(dialog.findChild<QLabel*>(QStringLiteral("dialogTitle"))->isVisible());
        QVERIFY(
            !dialog.findChild<BusyIndicator*>(QStringLiteral("refreshBusyIndicator"))->isVisible());
        QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("dialogMessage"))->text(), standBy);
        const QList<QPushButton*> buttons = dialog.findChildren<QPushButton*>();
        QCOMPARE(buttons.size(), 1);
        QVERIFY(qobject_cast<FilledButton*>(buttons.first()));
        QCOMPARE(buttons.first()->text(), QStringLiteral("Refresh"));
        QVERIFY(buttons.first()->isEnabled());
        QCOMPARE(dialog.windowModality(), Qt::WindowModal);
        QVERIFY(!saveScreenshot(grabWithDialog(&m_window, &dialog), "dialog_refresh").isEmpty());
        dialog.reject();
    }

    void refreshStartsOnceAndClosesInTheSameStep() {
        SeenDuringRefresh seen;
        // The callback needs the dialog, which does not exist yet when the lambda is written. It
        // captures this pointer by reference, and the pointer is set right after construction,
        // before the button can be pressed.
        RefreshDialog* dialogPointer = nullptr;
        RefreshDialog dialog(
            standBy,
            [&seen, &dialogPointer, this] {
                RefreshDialog* d = dialogPointer;
                ++seen.calls;
                seen.visible = d->isVisible();
                seen.loading = d->isLoading();
                seen.buttonEnabled =
                    d->findChild<QPushButton*>(QStringLiteral("refreshButton"))->isEnabled();
                seen.titleVisible =
                    d->findChild<QLabel*>(QStringLiteral("dialogTitle"))->isVisible();
                seen.indicatorVisible =
                    d->findChild<BusyIndicator*>(QStringLiteral("refreshBusyIndicator"))
                        ->isVisible();
                // The picture has to be taken here: by the time the click returns, the dialog is
                // closed and the busy state can no longer be seen.
                saveScreenshot(grabWithDialog(&m_window, d), "dialog_refresh_busy");
            },
            &m_window);
        dialogPointer = &dialog;
        // The spy has to be connected before the press, because finished() is emitted while the
        // press is still being handled.
        QSignalSpy finished(&dialog, &QDialog::finished);
        dialog.open();
        auto* button = dialog.findChild<QPushButton*>(QStringLiteral("refreshButton"));

        QTest::mouseClick(button, Qt::LeftButton);
        // No event loop has run since the press: all of this happened in that one step.
        QCOMPARE(seen.calls, 1);
        QVERIFY(seen.visible);
        QVERIFY(seen.loading);
        QVERIFY(!seen.buttonEnabled);
        QVERIFY(!seen.titleVisible);
        QVERIFY(seen.indicatorVisible);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(finished.size(), 1);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));

        // The button stays disabled: no second refresh, however it is pressed.
        QVERIFY(!button->isEnabled());
        // Tries both a programmatic click and a simulated mouse press, and the count must stay at
        // one.
        button->click();
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(seen.calls, 1);
    }

    // Only the button runs the callback and gives Accepted. Leaving by a tap on the barrier or by
    // Escape gives Rejected with no refresh.
    void openerAwaitsTheClose_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("refreshes");
        QTest::addColumn<int>("result");
        QTest::newRow("Refresh") << "refresh" << 1 << int(QDialog::Accepted);
        QTest::newRow("tap outside") << "outside" << 0 << int(QDialog::Rejected);
        QTest::newRow("Escape") << "escape" << 0 << int(QDialog::Rejected);
    }
    void openerAwaitsTheClose() {
        QFETCH(QString, action);
        QFETCH(int, refreshes);
        QFETCH(int, result);
        int calls = 0;
        RefreshDialog dialog(
            standBy, [&calls] { ++calls; }, &m_window);
        QCoro::Task<int> closed = openAndWait(&dialog);
        QVERIFY(dialog.isVisible());
        if (action == QLatin1String("refresh"))
            QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("refreshButton")),
                              Qt::LeftButton);
        else if (action == QLatin1String("outside"))
            QTest::mouseClick(&dialog, Qt::LeftButton, {}, QPoint(5, 5));
        else
            QTest::keyClick(&dialog, Qt::Key_Escape);
        // The dialog was closed above, before this wait. The result is not lost, since the task
        // was already waiting for the signal when the dialog closed.
        QCOMPARE(await(std::move(closed), 5000), result);
        QCOMPARE(calls, refreshes);
        QVERIFY(!dialog.isVisible());
    }

    void aThrowingRefreshStillCloses() {
        // An exception from the callback must not escape through Qt's event handling, which does
        // not support that. The dialog has to close as usual, and the exception's text has to
        // appear on standard output.
        RefreshDialog dialog(
            standBy, [] { throw std::runtime_error("no sources"); }, &m_window);
        dialog.open();
        // Capturing begins only after the dialog is open, so what it holds comes from the press.
        StdoutCapture out;
        QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("refreshButton")),
                          Qt::LeftButton);
        QVERIFY(!dialog.isVisible());
        QVERIFY2(QString::fromUtf8(out.bytes()).contains(QStringLiteral("no sources")),
                 qPrintable(QString::fromUtf8(out.bytes())));
    }

private:
    // As a member the window is created with the test object, which QTEST_MAIN does after making
    // the QApplication. A static widget could be built too early, and Qt aborts on a widget made
    // without an application.
    QMainWindow m_window;
};

QTEST_MAIN(TestRefreshDialog)
#include "test_refresh_dialog.moc"

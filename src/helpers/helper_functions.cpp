/*
 * Shows notices through the current notice sink and asks the delete question in a dialog that a
 * coroutine awaits.
 */
#include "helpers/helper_functions.h"

#include "app/navigator.h"
#include "widgets/confirmation_dialog.h"
#include "widgets/notice_sink.h"

#include <QCoroSignal>
#include <QPointer>

namespace {

QWidget* mainWindow() {
    const Navigator* navigator = Navigator::instance();
    // Without a navigator the dialog gets no parent and opens as a window of its own.
    return navigator ? navigator->dialogParent() : nullptr;
}

} // namespace

void showErrorDialog(const QString& text) {
    Notices::current()->showError(text);
}

void showSuccess(const QString& text) {
    Notices::current()->showSuccess(text);
}

QCoro::Task<bool> showConfirmationDialog(QWidget* screen) {
    QWidget* parent = screen ? screen->window() : mainWindow();
    // A parent owns the dialog and may delete it during the wait; the QPointer then turns null and
    // deleteLater() is skipped.
    QPointer<ConfirmationDialog> dialog = new ConfirmationDialog(
        QStringLiteral("Confirmation"), QStringLiteral("Are you sure to delete ?"), parent);
    dialog->open();
    // The awaited signal arrives queued, so the dialog may only go after it has arrived.
    const int result = co_await qCoro(dialog.data(), &QDialog::finished);
    if (dialog)
        dialog->deleteLater();
    co_return result == QDialog::Accepted;
}

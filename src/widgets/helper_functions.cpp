#include "widgets/helper_functions.h"

#include "common/async.h"
#include "widgets/confirmation_dialog.h"

#include <QApplication>
#include <QGridLayout>
#include <QPointer>

QCoro::Task<bool> showConfirmationDialog(QWidget* screen) {
    return askToConfirm(screen, QStringLiteral("Confirmation"),
                        QStringLiteral("Are you sure to delete ?"));
}

QCoro::Task<bool> askToConfirm(QWidget* screen, QString title, QString message, QString confirmText,
                               QString cancelText) {
    QWidget* parent = screen ? screen->window() : QApplication::activeWindow();
    QPointer<ConfirmationDialog> dialog =
        new ConfirmationDialog(title, message, parent, confirmText, cancelText);
    dialog->open();
    // The end is seen in a later turn, so the dialog may only go after that.
    co_await firstEmission(dialog.data(), &QDialog::finished);
    if (!dialog)
        co_return false;
    dialog->deleteLater();
    co_return dialog->result() == QDialog::Accepted;
}

QWidget* centredPage(QWidget* content) {
    auto* page = new QWidget;
    auto* layout = new QGridLayout(page);
    layout->addWidget(content, 0, 0, Qt::AlignCenter);
    return page;
}

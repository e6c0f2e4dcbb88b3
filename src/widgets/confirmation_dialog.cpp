/*
 * Fills a ModalDialog with a question and two buttons tied to reject() and accept(), which set the
 * result that answer() reads.
 */
#include "widgets/confirmation_dialog.h"

#include "widgets/text_button.h"

#include <QHBoxLayout>

ConfirmationDialog::ConfirmationDialog(const QString& title, const QString& message,
                                       QWidget* parent, const QString& confirmText,
                                       const QString& cancelText)
    : ModalDialog(parent) {
    addTitle(title);
    addMessage(message);
    auto* cancel = new TextButton(cancelText, card());
    cancel->setObjectName(QStringLiteral("cancelButton"));
    auto* confirm = new TextButton(confirmText, card());
    confirm->setObjectName(QStringLiteral("confirmButton"));
    QHBoxLayout* row = addButtonRow();
    row->addWidget(cancel);
    row->addWidget(confirm);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(confirm, &QPushButton::clicked, this, &QDialog::accept);
    // With the focus on the cancel button, pressing Space right after the dialog opens rejects the
    // question instead of confirming it.
    cancel->setFocus();
}

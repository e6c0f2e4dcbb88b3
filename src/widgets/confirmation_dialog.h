#pragma once

#include "widgets/modal_dialog.h"

// A yes-or-no question: "Cancel" ("cancelButton") closes it rejected, "Confirm"
// ("confirmButton") accepted; the two buttons may say something else. Any other way of closing
// it counts as rejected.
class ConfirmationDialog : public ModalDialog {
    Q_OBJECT

public:
    ConfirmationDialog(const QString& title, const QString& message, QWidget* parent,
                       const QString& confirmText = QStringLiteral("Confirm"),
                       const QString& cancelText = QStringLiteral("Cancel"));

    // True only when "Confirm" closed the dialog.
    bool answer() const { return result() == QDialog::Accepted; }
};

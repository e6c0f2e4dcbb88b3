#include "widgets/notice_dialog.h"

#include "widgets/text_button.h"

#include <QHBoxLayout>

NoticeDialog::NoticeDialog(const QString& title, const QString& text, QWidget* parent)
    : ModalDialog(parent) {
    addTitle(title);
    addMessage(text);
    auto* ok = new TextButton(QStringLiteral("OK"), card());
    ok->setObjectName(QStringLiteral("noticeOkButton"));
    addButtonRow()->addWidget(ok);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    ok->setFocus();
}

#pragma once

#include "widgets/modal_dialog.h"

// A notice: a title, one text and "OK" ("noticeOkButton"), which closes it.
class NoticeDialog : public ModalDialog {
    Q_OBJECT

public:
    NoticeDialog(const QString& title, const QString& text, QWidget* parent);
};

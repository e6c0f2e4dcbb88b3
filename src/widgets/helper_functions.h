#pragma once

#include <QCoroTask>
#include <QString>

class QWidget;

// Asks "Are you sure to delete ?" over the window of `screen` (the active window when null) and
// answers true only when the user pressed "Confirm".
QCoro::Task<bool> showConfirmationDialog(QWidget* screen);
// Asks a yes-or-no question over the window of `screen` (the active window when null) and
// answers true only when the user pressed the confirming button.
QCoro::Task<bool> askToConfirm(QWidget* screen, QString title, QString message,
                               QString confirmText = QStringLiteral("Confirm"),
                               QString cancelText = QStringLiteral("Cancel"));
// A page (without a parent) that shows `content` in its middle.
QWidget* centredPage(QWidget* content);

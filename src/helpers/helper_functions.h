#pragma once

#include <QCoroTask>
#include <QString>

class QWidget;

// Opens the notice "Error" with `text` and "OK" over the main window and returns at once.
void showErrorDialog(const QString& text);
// Opens the notice "Success" with `text` and "OK" over the main window and returns at once.
void showSuccess(const QString& text);
// Asks "Are you sure to delete ?" over the window of `screen` (the main window when null) and
// answers true only when the user pressed "Confirm".
QCoro::Task<bool> showConfirmationDialog(QWidget* screen);

#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class QDialog;

// Finds the dialogs that are open right now, for GUI tests that check notices and
// confirmations.
namespace VisibleDialogs {
// Every visible dialog.
QList<QDialog*> all();
// The texts of every label and button of a dialog, and its window title.
QStringList texts(QDialog* dialog);
// The dialogs that show the text in a label, a button or their title.
QList<QDialog*> showing(const QString& text);
// The visible dialog on top of all others, the one that takes the input; null when none is open.
QDialog* top();
// Closes every visible dialog (as a tap outside it would) and lets the closing finish.
void closeAll();
} // namespace VisibleDialogs

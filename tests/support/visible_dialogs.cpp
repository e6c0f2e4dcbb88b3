/*
 * Looks through the application's widgets for open dialogs, reads their texts and closes them.
 * showing(), top() and closeAll() each start from a fresh list made by all(), so nothing is
 * remembered between calls. The dialogs stay owned by the application, and a returned pointer is
 * good only while its dialog exists.
 */
#include "support/visible_dialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QTest>

namespace VisibleDialogs {

QList<QDialog*> all() {
    QList<QDialog*> dialogs;
    for (QWidget* widget : QApplication::allWidgets()) {
        auto* dialog = qobject_cast<QDialog*>(widget);
        if (dialog && dialog->isVisible())
            dialogs.append(dialog);
    }
    return dialogs;
}

QStringList texts(QDialog* dialog) {
    QStringList found{dialog->windowTitle()};
    for (QLabel* label : dialog->findChildren<QLabel*>())
        found.append(label->text());
    for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>())
        found.append(button->text());
    return found;
}

QList<QDialog*> showing(const QString& text) {
    QList<QDialog*> matching;
    for (QDialog* dialog : all()) {
        // Compares whole texts: "Save" does not find a button "Save all".
        if (texts(dialog).contains(text))
            matching.append(dialog);
    }
    return matching;
}

QDialog* top() {
    // Dialogs lie over their window in the order of its children; a later one is on top.
    QDialog* found = nullptr;
    qsizetype foundAt = -1;
    for (QDialog* dialog : all()) {
        const QObject* parent = dialog->parent();
        const qsizetype at = parent ? parent->children().indexOf(dialog) : 0;
        // A dialog without a parent counts as 0; on a tie the first one found stays.
        if (!found || at > foundAt) {
            found = dialog;
            foundAt = at;
        }
    }
    return found;
}

void closeAll() {
    for (QDialog* dialog : all())
        dialog->reject();
    QTest::qWait(0);
    QApplication::processEvents();
}

} // namespace VisibleDialogs

#pragma once

#include <QPixmap>
#include <QString>

class QWidget;

// Saves a picture as <name>.png in $ORVAK_TEST_BINARY_DIR/screenshots/ (the working folder
// when unset) for a reviewer to look at, and answers the file path; empty when saving failed.
QString saveScreenshot(const QPixmap& picture, const QString& name);

// The window as the user sees it with a dialog (a window of its own) lying over it.
QPixmap grabWithDialog(QWidget* window, QWidget* dialog);

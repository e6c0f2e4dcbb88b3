#pragma once

#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QString>

class QWidget;

// Saves a picture as <name>.png in $ORVAK_TEST_BINARY_DIR/screenshots/ (the working folder
// when unset) for a reviewer to look at, and answers the file path; empty when saving failed.
QString saveScreenshot(const QPixmap& picture, const QString& name);

// The window as the user sees it with a dialog lying over it (a child of the window, or a
// window of its own).
QPixmap grabWithDialog(QWidget* window, QWidget* dialog);

// The window's area of the screen as the platform shows it, read back from the screen (on X, the
// server's own pixels), so that anything the platform cannot draw shows as it really looks.
// Null when the platform cannot read the screen.
QImage onScreen(QWidget* window);

// The colour a pixel of `behind` takes under a dialog's barrier.
QColor underBarrier(const QColor& behind);

// True when every channel of `seen` is within `tolerance` of `expected`.
bool nearColour(const QColor& seen, const QColor& expected, int tolerance = 4);

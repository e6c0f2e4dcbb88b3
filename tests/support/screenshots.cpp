/*
 * Helpers for tests that look at pixels: they take pictures of widgets, save them and compare
 * colours. grabWithDialog has the widgets paint themselves, while onScreen reads what the display
 * shows.
 */
#include "support/screenshots.h"

#include "ui/app_theme.h"

#include <QDir>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QWidget>

QString saveScreenshot(const QPixmap& picture, const QString& name) {
    QString folder = qEnvironmentVariable("ORVAK_TEST_BINARY_DIR");
    if (folder.isEmpty())
        folder = QDir::currentPath();
    folder += QStringLiteral("/screenshots");
    // Pictures taken on a real display go beside the offscreen ones, not over them.
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        folder += QLatin1Char('/') + QGuiApplication::platformName();
    // Both failures, no folder or no saved file, come back as an empty path for the caller to
    // check.
    if (!QDir().mkpath(folder))
        return {};
    const QString path = folder + QLatin1Char('/') + name + QStringLiteral(".png");
    return picture.save(path) ? path : QString();
}

QPixmap grabWithDialog(QWidget* window, QWidget* dialog) {
    QPixmap picture = window->grab();
    if (!dialog->isWindow())
        return picture; // drawn with the window already
    QPainter painter(&picture);
    // A top-level dialog is missing from the window's own picture, so it is painted in at its
    // distance from the window's corner.
    const QPoint offset = dialog->geometry().topLeft() - window->geometry().topLeft();
    painter.drawPixmap(offset, dialog->grab());
    return picture;
}

QImage onScreen(QWidget* window) {
    QScreen* screen = window->screen();
    if (!screen)
        return {};
    // grabWindow(0, ...) takes positions relative to the screen: a window at x 2020 on a screen
    // starting at 1920 is grabbed from 100.
    const QPoint topLeft = window->mapToGlobal(QPoint(0, 0)) - screen->geometry().topLeft();
    return screen->grabWindow(0, topLeft.x(), topLeft.y(), window->width(), window->height())
        .toImage();
}

// Computes the colour expected where the barrier lies over `behind`. With an alpha of 0.5, a
// channel of 200 under 0 would give 100.
QColor underBarrier(const QColor& behind) {
    const QColor barrier = AppTheme::barrier;
    const double alpha = barrier.alphaF();
    auto blend = [alpha](int under, int over) {
        return qRound(under * (1 - alpha) + over * alpha);
    };
    return QColor(blend(behind.red(), barrier.red()), blend(behind.green(), barrier.green()),
                  blend(behind.blue(), barrier.blue()));
}

// Each channel is checked on its own and the limit is included: with tolerance 3, 103 matches 100
// and 104 does not.
bool nearColour(const QColor& seen, const QColor& expected, int tolerance) {
    return qAbs(seen.red() - expected.red()) <= tolerance &&
           qAbs(seen.green() - expected.green()) <= tolerance &&
           qAbs(seen.blue() - expected.blue()) <= tolerance;
}

/*
 * Restores a minimised window with the show call that matches its other state flags, full screen
 * before maximised, then raises and activates it; null is ignored.
 */
#include "widgets/window_attention.h"

#include <QWidget>

void bringToFront(QWidget* window) {
    if (!window)
        return;
    const Qt::WindowStates states = window->windowState();
    if (states.testFlag(Qt::WindowMinimized)) {
        if (states.testFlag(Qt::WindowFullScreen))
            window->showFullScreen();
        else if (states.testFlag(Qt::WindowMaximized))
            window->showMaximized();
        else
            window->showNormal();
    }
    window->raise();
    window->activateWindow();
}

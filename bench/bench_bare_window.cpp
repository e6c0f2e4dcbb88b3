// The start-up anchor of tools/run-bench.sh: a bare main window that fills the screen as the
// station's does, with the station's stall probe, so that both are timed by the same code. Its
// first frame is its usable view.
#include "app/stall_probe.h"

#include <QApplication>
#include <QMainWindow>
#include <QScreen>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    StallProbe::installIfRequested();
    QMainWindow window;
    if (const QScreen* screen = window.screen())
        window.setGeometry(screen->availableGeometry());
    window.showMaximized();
    StallProbe::markUsableView();
    return app.exec();
}

// The start-up anchor of tools/run-bench.sh: a bare maximised main window with the station's
// stall probe, so that both are timed by the same code.
#include "app/stall_probe.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    StallProbe::installIfRequested();
    QMainWindow window;
    window.showMaximized();
    return app.exec();
}

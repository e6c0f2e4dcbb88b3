/*
 * Ties a thread's lifetime to the application object, its parent.
 */
#include "common/app_thread.h"

#include <QCoreApplication>

AppThread::AppThread(const QString& name) : QThread(QCoreApplication::instance()) {
    setObjectName(name);
}

AppThread::~AppThread() {
    // Without quit() first, wait() would block on the running event loop.
    quit();
    wait();
}

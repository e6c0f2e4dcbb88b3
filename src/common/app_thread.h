#pragma once

#include <QThread>

// A thread with its own event loop for the rest of the run: a child of the application, it quits
// and is joined when the application goes. Not started by its constructor.
class AppThread : public QThread {
public:
    // Needs a QCoreApplication.
    explicit AppThread(const QString& name);
    ~AppThread() override;
};

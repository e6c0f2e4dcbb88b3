#pragma once

#include <QThreadPool>
#include <memory>

// A pool of one thread for blocking work: jobs run one at a time, in the order they were started,
// and the thread stays for the next job. Its holders share it; like any QThreadPool it waits for
// its jobs when it goes.
std::shared_ptr<QThreadPool> makeSerialWorker();

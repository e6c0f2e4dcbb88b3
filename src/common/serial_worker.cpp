/*
 * Builds a one-thread pool whose negative expiry keeps the idle thread alive.
 */
#include "common/serial_worker.h"

std::shared_ptr<QThreadPool> makeSerialWorker() {
    auto worker = std::make_shared<QThreadPool>();
    worker->setMaxThreadCount(1);
    worker->setExpiryTimeout(-1);
    return worker;
}

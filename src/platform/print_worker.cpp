/*
 * Hands every caller the same single-thread pool, so tasks queued on it run one after another.
 */
#include "platform/print_worker.h"

QThreadPool* printWorker() {
    static QThreadPool* pool = [] {
        auto* created = new QThreadPool; // lives for the whole process
        created->setMaxThreadCount(1);
        created->setExpiryTimeout(-1);
        return created;
    }();
    return pool;
}

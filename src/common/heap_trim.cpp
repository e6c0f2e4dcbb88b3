#include "common/heap_trim.h"

#include <QThreadPool>
#include <QTimer>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void trimHeapAfter(qsizetype transientBytes) {
#if defined(__GLIBC__)
    if (transientBytes < largeTransientBytes)
        return;
    QTimer::singleShot(0, [] { QThreadPool::globalInstance()->start([] { malloc_trim(0); }); });
#else
    Q_UNUSED(transientBytes);
#endif
}

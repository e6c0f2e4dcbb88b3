#include "common/heap_trim.h"

#include <QThreadPool>
#include <QTimer>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#if defined(__GLIBC__)
namespace {
// The records of a large reply stay alive until the next reply replaces them: that one is
// followed by a trim too.
bool previousWasLarge = false;
} // namespace
#endif

void configureHeap() {
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, heapMmapThreshold);
    mallopt(M_ARENA_MAX, heapArenas);
#endif
}

void trimHeapAfter(qsizetype transientBytes) {
#if defined(__GLIBC__)
    const bool large = transientBytes >= largeTransientBytes;
    const bool afterLarge = previousWasLarge;
    previousWasLarge = large;
    const auto trimOnWorker = [] { QThreadPool::globalInstance()->start([] { malloc_trim(0); }); };
    if (large)
        QTimer::singleShot(0, trimOnWorker);
    // The page lets go of a large list's cards over the turns after the smaller one arrives.
    if (afterLarge)
        QTimer::singleShot(trimDelayAfterLarge, trimOnWorker);
#else
    Q_UNUSED(transientBytes);
#endif
}

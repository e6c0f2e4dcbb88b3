#pragma once

#include <QtGlobal>
#include <chrono>

// After a large short-lived allocation (a huge reply, its text and its parsed form), gives the
// freed heap memory back to the system: glibc's allocator otherwise keeps it, and the station's
// resident memory stays at its peak. The trim runs on a worker once the current event-loop turn
// is over (when the caller's temporaries are gone) after a reply of largeTransientBytes or more,
// and trimDelayAfterLarge after the one that follows it (once the large reply's records and
// views are gone); otherwise, and without glibc, nothing is done. Called on the UI thread.
void trimHeapAfter(qsizetype transientBytes);

inline constexpr qsizetype largeTransientBytes = 1024 * 1024;
inline constexpr std::chrono::milliseconds trimDelayAfterLarge{2000};

// Sets glibc's allocator up so that freed memory can go back to the system: blocks of
// heapMmapThreshold or more get pages of their own (the threshold no longer grows after large
// blocks are freed, which would move the next huge reply into the heap), and all threads share
// at most heapArenas arenas (fewer half-empty heaps). Call first thing in main(), before any
// thread starts; without glibc nothing is done.
void configureHeap();

inline constexpr int heapMmapThreshold = 128 * 1024;
inline constexpr int heapArenas = 2;

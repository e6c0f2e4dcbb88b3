#include "app/stall_probe.h"

#include <QDateTime>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QWidget>
#include <cstdio>

namespace {
void printProbeMark(const char* what, qint64 value = -1) {
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (value < 0)
        std::fprintf(stderr, "orvak-probe %s %lld\n", what, static_cast<long long>(now));
    else
        std::fprintf(stderr, "orvak-probe %s %lld %lld\n", what, static_cast<long long>(now),
                     static_cast<long long>(value));
    std::fflush(stderr);
}
// The probe of this run, if any.
QPointer<StallProbe> installedProbe;
} // namespace

bool StallProbe::isRequested() {
    const QByteArray value = qgetenv("ORVAK_STALL_PROBE");
    return !value.isEmpty() && value != "0";
}

bool StallProbe::installIfRequested() {
    if (!isRequested() || !QCoreApplication::instance())
        return false;
    // Owned by the application: it lives as long as the event loop it watches.
    auto* probe = new StallProbe;
    probe->setParent(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(probe);
    installedProbe = probe;
    return true;
}

void StallProbe::markUsableView() {
    if (installedProbe && !installedProbe->m_usableReported)
        installedProbe->m_usableWanted = true;
}

StallProbe::StallProbe() {
    m_watchdog.setTimerType(Qt::PreciseTimer);
    m_watchdog.setInterval(probeTick);
    connect(&m_watchdog, &QTimer::timeout, this, &StallProbe::tick);
    // From the application's start on: until the event loop first turns, the UI thread is
    // blocked too.
    m_sinceTick.start();
    m_watchdog.start();
}

bool StallProbe::eventFilter(QObject* watched, QEvent* event) {
    // A window's update request paints and flushes its widgets; a paint event outside one
    // (a direct repaint) is a frame of its own. Being an application filter, the probe sees the
    // request before the window's own filters, so its timer is queued before any work they queue
    // for after the frame, and the report is not held up by that work.
    const bool drawing = event->type() == QEvent::UpdateRequest || event->type() == QEvent::Paint;
    if (drawing && m_usableWanted && watched->isWidgetType())
        m_usablePainting = true;
    if (drawing && !m_framePending && watched->isWidgetType()) {
        m_framePending = true;
        // Runs once the paint pass and its flush to the screen are over.
        QTimer::singleShot(0, this, &StallProbe::framePainted);
    }
    return QObject::eventFilter(watched, event);
}

void StallProbe::framePainted() {
    m_framePending = false;
    const bool first = !m_firstFrameSeen;
    const bool usable = m_usablePainting;
    m_firstFrameSeen = true;
    m_usableWanted = m_usableWanted && !usable;
    m_usablePainting = false;
    m_usableReported = m_usableReported || usable;
    // The flush has been sent; the frame is on screen once the window system has taken it.
    if (usable)
        QGuiApplication::sync();
    printProbeMark(first ? "first-frame" : "frame");
    if (usable)
        printProbeMark("usable");
}

void StallProbe::tick() {
    const qint64 gap = m_sinceTick.restart();
    if (gap >= probeGapThreshold)
        printProbeMark("gap", gap);
}

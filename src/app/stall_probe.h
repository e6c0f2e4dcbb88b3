#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

// A benchmarking aid, off unless the environment variable ORVAK_STALL_PROBE is set (to anything
// but "0"). It writes to standard error, as wall-clock milliseconds since the epoch:
//   "orvak-probe first-frame <ms>"   once, when the first paint of a window has been flushed;
//   "orvak-probe usable <ms>"        once, when the first paint pass begun after markUsableView()
//                                    has been flushed and the window system has taken it (on X,
//                                    a round trip to the server after the flush); a pass under
//                                    way at the mark drew what was there before it;
//   "orvak-probe frame <ms>"         after every later paint pass;
//   "orvak-probe gap <ms> <length>"  when the UI thread's event loop went <length> ms (at least
//                                    probeGapThreshold) without turning, ending at <ms>.
// Gaps are measured by a watchdog timer of probeTick ms from the probe's installation on (the
// first gap ends when the event loop first turns). Used by tools/run-bench.sh on the station and
// on the bare window it compares it with.
class StallProbe : public QObject {
    Q_OBJECT

public:
    static constexpr int probeTick = 2;
    static constexpr int probeGapThreshold = 8;

    // Installs the probe on the running application when the environment asks for it; returns
    // whether it did. Call once, after the QApplication exists.
    static bool installIfRequested();
    static bool isRequested();
    // The view the user can work with is in place: the next frame is reported as "usable".
    // Does nothing without the probe.
    static void markUsableView();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    StallProbe();
    void framePainted();
    void tick();

    QTimer m_watchdog;
    QElapsedTimer m_sinceTick;
    bool m_framePending = false;
    bool m_firstFrameSeen = false;
    bool m_usableWanted = false;
    bool m_usablePainting = false; // the pass under way began after the mark
    bool m_usableReported = false;
};

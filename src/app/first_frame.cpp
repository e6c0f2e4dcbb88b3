#include "app/first_frame.h"

#include "common/startup_gate.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace {

// Watches the window's first update pass; removes itself once the gate is open.
class FirstFrameWatcher : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::UpdateRequest && !m_seen) {
            m_seen = true;
            // Runs after the paint pass and its flush are over.
            QTimer::singleShot(0, this, [this] {
                StartupGate::open();
                deleteLater();
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool m_seen = false;
};

} // namespace

void openStartupGateAfterFirstFrame(QWidget* window) {
    if (StartupGate::isOpen())
        return;
    auto* watcher = new FirstFrameWatcher(window);
    window->installEventFilter(watcher);
}

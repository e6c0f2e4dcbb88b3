#include "app/first_frame.h"

#include "common/startup_gate.h"

#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace {

// Watches the window's first update pass; removes itself once the gate is open.
class FirstFrameWatcher : public QObject {
public:
    FirstFrameWatcher(StartupGate* gate, QObject* parent) : QObject(parent), m_gate(gate) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::UpdateRequest && !m_seen) {
            m_seen = true;
            // Runs after the paint pass and its flush are over.
            QTimer::singleShot(0, this, [this] {
                if (m_gate)
                    m_gate->open();
                deleteLater();
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<StartupGate> m_gate;
    bool m_seen = false;
};

} // namespace

void openStartupGateAfterFirstFrame(StartupGate& gate, QWidget* window) {
    if (gate.isOpen())
        return;
    auto* watcher = new FirstFrameWatcher(&gate, window);
    window->installEventFilter(watcher);
}

#include "common/startup_gate.h"

#include <QCoroSignal>
#include <QTimer>

StartupGate& StartupGate::instance() {
    static StartupGate gate;
    return gate;
}

void StartupGate::hold() {
    StartupGate& gate = instance();
    if (!gate.m_open)
        return;
    gate.m_open = false;
    QTimer::singleShot(fallback, &gate, &StartupGate::open);
}

void StartupGate::open() {
    StartupGate& gate = instance();
    if (gate.m_open)
        return;
    gate.m_open = true;
    emit gate.wentOpen();
}

bool StartupGate::isOpen() {
    return instance().m_open;
}

void StartupGate::whenOpen(QObject* context, std::function<void()> work) {
    StartupGate& gate = instance();
    if (gate.m_open) {
        work();
        return;
    }
    connect(&gate, &StartupGate::wentOpen, context ? context : &gate, std::move(work),
            Qt::SingleShotConnection);
}

QCoro::Task<void> StartupGate::opened() {
    StartupGate& gate = instance();
    if (!gate.m_open)
        co_await qCoro(&gate, &StartupGate::wentOpen);
}

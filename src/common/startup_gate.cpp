/*
 * Keeps one flag and one signal: hold() closes the flag and starts a timer for open(), while
 * whenOpen() and opened() either proceed at once or wait for wentOpen().
 */
#include "common/startup_gate.h"

#include <QCoroSignal>
#include <QTimer>

StartupGate::StartupGate(QObject* parent) : QObject(parent) {}

void StartupGate::hold() {
    if (!m_open)
        return;
    m_open = false;
    QTimer::singleShot(fallback, this, &StartupGate::open);
}

void StartupGate::open() {
    if (m_open)
        return;
    // Set before the signal, so work started by it that asks again finds the gate open.
    m_open = true;
    emit wentOpen();
}

void StartupGate::whenOpen(QObject* context, std::function<void()> work) {
    if (m_open) {
        work();
        return;
    }
    connect(this, &StartupGate::wentOpen, context ? context : this, std::move(work),
            Qt::SingleShotConnection);
}

QCoro::Task<void> StartupGate::opened() {
    if (!m_open)
        co_await qCoro(this, &StartupGate::wentOpen);
}

void whenOpen(StartupGate* gate, QObject* context, std::function<void()> work) {
    if (gate)
        gate->whenOpen(context, std::move(work));
    else
        work();
}

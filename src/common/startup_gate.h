#pragma once

#include <QCoroTask>
#include <QObject>
#include <chrono>
#include <functional>

// Holds back start-up work that the first frame does not need (TLS library and trusted roots,
// network reachability, audio back-end, history database), so that the window is drawn first.
// main() makes the one gate of the run and lends it to whatever waits for it; it holds the gate
// before the window is built, and the home page opens it once the window has been drawn. A gate
// is open unless held, and opens by itself `fallback` after it was held in any case.
class StartupGate : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds fallback{3000};

    explicit StartupGate(QObject* parent = nullptr);

    // Closes the gate until open() or the fallback.
    void hold();
    void open();
    bool isOpen() const { return m_open; }

    // Runs `work` on the caller's thread: at once while the gate is open, otherwise when it
    // opens, and then only if `context` (the gate itself when null) still exists.
    void whenOpen(QObject* context, std::function<void()> work);
    // Ends when the gate is open.
    QCoro::Task<void> opened();

signals:
    void wentOpen();

private:
    bool m_open = true;
};

// Runs `work` at once when there is no gate, otherwise as StartupGate::whenOpen.
void whenOpen(StartupGate* gate, QObject* context, std::function<void()> work);

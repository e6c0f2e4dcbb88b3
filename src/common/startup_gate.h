#pragma once

#include <QCoroTask>
#include <QObject>
#include <chrono>
#include <functional>

// Holds back start-up work that the first frame does not need (TLS library and trusted roots,
// network reachability, audio back-end, history database), so that the window is drawn first.
// The gate is open unless the program holds it: main() holds it before the window is built and
// opens it once the window has been drawn. It opens by itself after `fallback` in any case.
class StartupGate : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds fallback{3000};

    // Closes the gate until open() or the fallback. Call on the main thread.
    static void hold();
    static void open();
    static bool isOpen();

    // Runs `work` on the caller's thread: at once while the gate is open, otherwise when it
    // opens, and then only if `context` still exists.
    static void whenOpen(QObject* context, std::function<void()> work);
    // Ends when the gate is open.
    static QCoro::Task<void> opened();

signals:
    void wentOpen();

private:
    StartupGate() = default;
    static StartupGate& instance();

    bool m_open = true;
};

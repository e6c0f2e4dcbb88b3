#pragma once

class OrderHistory;
class OrderIntake;
class OwnerAlerts;
class PrinterService;
class QThread;
class StartupGate;
class StationHealth;
class UrlService;

// The long-lived services of a run, made once by main (or a test) and lent to the screens,
// which observe them and never own them. Any of them may be null in a test of one screen.
struct StationServices {
    OrderIntake* intake = nullptr;
    PrinterService* printer = nullptr;
    OrderHistory* history = nullptr;
    StationHealth* health = nullptr;
    OwnerAlerts* alerts = nullptr;
    // The one store of the sources file; the home page, the first-run form and Settings need it.
    UrlService* sources = nullptr;
    // Held by main until the first real view has been drawn; the home page opens it.
    StartupGate* startupGate = nullptr;
    // The thread the audio back-end lives on (the alert player's), started by main.
    QThread* audioThread = nullptr;
};

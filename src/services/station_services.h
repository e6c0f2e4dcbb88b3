#pragma once

class OrderHistory;
class OrderIntake;
class OwnerAlerts;
class PrinterService;
class StationHealth;

// The long-lived services of a run, made once by main (or a test) and lent to the screens,
// which observe them and never own them. Any of them may be null in a test of one screen.
struct StationServices {
    OrderIntake* intake = nullptr;
    PrinterService* printer = nullptr;
    OrderHistory* history = nullptr;
    StationHealth* health = nullptr;
    OwnerAlerts* alerts = nullptr;
};

#pragma once

#include "common/clock.h"
#include "models/owner_alert.h"
#include "models/owner_alert_settings.h"
#include "services/owner_alert_outbox.h"
#include "services/owner_alert_rules.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>
#include <memory>

class OrderIntake;
class PrinterService;
class StationHealth;

// The owner's alerts for the whole run: at every check (every 20 s, and whenever the intake or
// the health model changes) it reads the intake, the printer and the health model, lets the rules
// decide what to raise on the station's clock, keeps each alert in the outbox and sends the
// outbox, oldest first, on a worker thread of its own (one delivery at a time; what could not be
// sent is tried again at the next check). UI thread.
class OwnerAlerts : public QObject {
    Q_OBJECT

public:
    static constexpr int checkIntervalMs = 20'000;

    struct Options {
        OrderIntake* intake = nullptr; // null: no order or printer alerts
        StationHealth* health = nullptr;
        PrinterService* printer = nullptr;
        std::shared_ptr<const Clock> clock; // default: the system clock
        QString dataDir;                    // alerts.json and alerts-outbox.json
        QString caFile;                     // an extra trusted CA, or empty
        // Sends one alert to one recipient (blocking); default: AlertSenders::send.
        std::function<AlertSenders::Outcome(const OwnerAlert&, const QString&,
                                            const OwnerAlertSettings&)>
            sender;
    };

    explicit OwnerAlerts(Options options, QObject* parent = nullptr);
    ~OwnerAlerts() override;

    const OwnerAlertSettings& settings() const { return m_settings; }
    // Saves the settings (alerts.json) and uses them from now on. Returns the error, empty when
    // saved.
    QString save(const OwnerAlertSettings& settings);

    // Looks at the station now and raises what the rules say; sends the outbox.
    void check();
    // Raises an alert now (a restart after a crash), whatever the rules say.
    void raise(const OwnerAlert& alert);
    // Sends the outbox now, unless a delivery is under way.
    void deliver();
    bool isDelivering() const { return m_delivering; }
    OwnerAlertOutbox& outbox() { return *m_outbox; }

    // Sends a test alert with `settings` (the form's, perhaps unsaved) to each recipient, straight
    // away, not through the outbox. Ends with "Test alert sent to ..." or "Test alert to ... not
    // sent: <the server's words>".
    QCoro::Task<QString> sendTest(OwnerAlertSettings settings);

signals:
    // A delivery ended (sent: alerts sent; kept: still waiting).
    void delivered(int sent, int kept);

private:
    AlertFacts facts() const;
    static QCoro::Task<void> finishDelivery(QPointer<OwnerAlerts> self,
                                            QFuture<OwnerAlertOutbox::Delivery> job);

    Options m_options;
    OwnerAlertSettings m_settings;
    OwnerAlertRules m_rules;
    std::shared_ptr<OwnerAlertOutbox> m_outbox;
    QThreadPool m_worker;
    QTimer m_timer;
    bool m_delivering = false;
    int m_lastKept = 0;           // what the last delivery could not send
    QElapsedTimer m_lastDelivery; // since it ended
};

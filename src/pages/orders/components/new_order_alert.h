#pragma once

#include "services/order_intake.h"

#include <QObject>
#include <QPointer>
#include <QSet>

class AlertBanner;

// Shows the intake's alert on a banner: it flashes while the alert is on and says how many
// orders wait for staff, and a new order not alerted before brings the banner's window to the
// front. It also flashes, saying "Receipts are not printing", while the printer light is red. While
// inactive the banner stays hidden and nothing is raised (another banner shows the alert).
class NewOrderAlert : public QObject {
    Q_OBJECT

public:
    NewOrderAlert(OrderIntake* intake, AlertBanner* banner, QObject* parent = nullptr);

    void setActive(bool active);
    bool isActive() const { return m_active; }
    // Follows the intake's alert now.
    void update();

signals:
    // The banner was shown or hidden: the room below it changed.
    void bannerShownChanged();

private:
    QPointer<OrderIntake> m_intake;
    AlertBanner* m_banner;
    bool m_active = true;
    // The new orders the alert has shown (source and id), so that only another one raises the
    // window.
    QSet<QString> m_alerted;
};

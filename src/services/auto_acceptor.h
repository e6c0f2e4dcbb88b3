#pragma once

#include "models/order_model.h"
#include "services/order_source.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <memory>

// Accepts new orders without staff when the station is set to ("autoAccept" in station.json).
// Each new order is taken at most once per run: claimed when it first shows, accepted through
// its own source with the card's "Accept" (OrderAction::Accept) only after its receipt has been
// printed, and handed to staff for good when printing fails, the accept fails, or the order is
// still new at a poll after the accept was sent. Knows nothing of sounds or screens; UI thread.
class AutoAcceptor : public QObject {
    Q_OBJECT

public:
    // An order staff must now accept themselves, and why (plain words).
    struct Failure {
        OrderPtr order;
        QString problem;
    };

    explicit AutoAcceptor(std::shared_ptr<OrderSource> source, QObject* parent = nullptr);

    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled) { m_enabled = enabled; }

    // The orders of `newOrders` never seen in this run; from now on they are under way. Empty
    // while disabled.
    OrderList claim(const OrderList& newOrders);
    // Their receipts are printed: sends Accept for each of `claimed`, one after another, each
    // to the order's own source. Completes with those whose accept failed (a failed reply or an
    // order that lacks what the request needs); the others wait for the next poll. Completes
    // with nothing when this acceptor is destroyed meanwhile.
    QCoro::Task<QList<Failure>> acceptPrinted(OrderList claimed);
    // Printing failed: none of `claimed` is accepted; all of them go to staff.
    QList<Failure> printingFailed(const OrderList& claimed, const QString& cause);
    // Their receipts were handed to the printer earlier (before a restart, or cancelled since)
    // and never seen on paper: none of `claimed` is accepted; all of them go to staff.
    QList<Failure> noProofOfPaper(const OrderList& claimed);
    // A poll that started after the accepts were sent still shows these orders new: the accepts
    // did not hold. Each such order is told once and then left to staff.
    QList<Failure> stillNew(const OrderList& newOrders);
    // True when staff must act on an order of `newOrders`: the setting is off, or one of them
    // failed to be accepted automatically.
    bool needsStaff(const OrderList& newOrders) const;
    // True while this order is the acceptor's (claimed, its accept not failed): it waits for
    // the station, not for staff.
    bool isUnderWay(const OrderPtr& order) const;

    static QString failureText(const OrderPtr& order, const QString& cause);

signals:
    // The source took the accept of this order.
    void accepted(const OrderPtr& order);

private:
    enum class Stage {
        UnderWay, // claimed: being printed or accepted
        Sent,     // the source took the accept
        Failed,   // left to staff
    };

    static QString keyOf(const OrderPtr& order);

    std::shared_ptr<OrderSource> m_source;
    bool m_enabled = false;
    QHash<QString, Stage> m_stages; // by source and order id
};

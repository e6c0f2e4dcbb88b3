/*
 * Tracks each claimed order through a stage kept in m_stages and sends the accepts to the source.
 * claim() enters an order as UnderWay; acceptPrinted() moves it to Sent or Failed,
 * printingFailed() and noProofOfPaper() move it to Failed, and stillNew() turns a Sent order that
 * shows up again into a Failed one. Entries are not removed, so an order that has failed is not
 * claimed again. needsStaff() and isUnderWay() read the same stages.
 */
#include "services/auto_acceptor.h"

#include "common/errors.h"

#include <QPointer>

AutoAcceptor::AutoAcceptor(std::shared_ptr<OrderSource> source, QObject* parent)
    : QObject(parent), m_source(std::move(source)) {}

// The line feed keeps the parts apart: "a" with "bc" and "ab" with "c" give different keys. Absent
// parts count as empty.
QString AutoAcceptor::keyOf(const OrderPtr& order) {
    return order->url.value_or(QString()) + QLatin1Char('\n') + order->order_id.value_or(QString());
}

QString AutoAcceptor::failureText(const OrderPtr& order, const QString& cause) {
    const QString id = order->order_id.value_or(QStringLiteral("—"));
    const QString text = QStringLiteral("Automatic accept failed for order %1").arg(id);
    return cause.isEmpty() ? text : QStringLiteral("%1: %2").arg(text, cause);
}

OrderList AutoAcceptor::claim(const OrderList& newOrders) {
    OrderList claimed;
    if (!m_enabled)
        return claimed;
    for (const OrderPtr& order : newOrders) {
        const QString key = keyOf(order);
        // Also catches an order listed twice in newOrders. While disabled nothing is entered, so
        // an order first seen then can still be claimed after enabling.
        if (m_stages.contains(key))
            continue;
        m_stages.insert(key, Stage::UnderWay);
        claimed.append(order);
    }
    return claimed;
}

QCoro::Task<QList<AutoAcceptor::Failure>> AutoAcceptor::acceptPrinted(OrderList claimed) {
    const QPointer<AutoAcceptor> guard(this);
    // Shared ownership keeps the source alive while a request is awaited, even if this acceptor is
    // destroyed.
    const std::shared_ptr<OrderSource> source = m_source;
    QList<Failure> failures;
    for (const OrderPtr& order : std::as_const(claimed)) {
        QString problem;
        // Caught inside the loop, so an exception for one order fails that order and the rest are
        // still sent.
        try {
            const Result<nlohmann::ordered_json> reply =
                co_await source->sendAction(order, OrderAction::Accept);
            if (!reply.success)
                problem = reply.message.value_or(QStringLiteral("the source refused the update"));
        } catch (const std::exception& error) {
            problem = errorText(error);
        }
        // Must come before m_stages and the signal, which belong to this object.
        if (!guard)
            co_return QList<Failure>{};
        if (problem.isEmpty()) {
            m_stages.insert(keyOf(order), Stage::Sent);
            emit accepted(order);
        } else {
            m_stages.insert(keyOf(order), Stage::Failed);
            failures.append({order, failureText(order, problem)});
        }
    }
    co_return failures;
}

QList<AutoAcceptor::Failure> AutoAcceptor::printingFailed(const OrderList& claimed,
                                                          const QString& cause) {
    QList<Failure> failures;
    for (const OrderPtr& order : claimed) {
        m_stages.insert(keyOf(order), Stage::Failed);
        failures.append(
            {order, failureText(order, QStringLiteral("receipt not printed (%1)").arg(cause))});
    }
    return failures;
}

QList<AutoAcceptor::Failure> AutoAcceptor::noProofOfPaper(const OrderList& claimed) {
    QList<Failure> failures;
    for (const OrderPtr& order : claimed) {
        m_stages.insert(keyOf(order), Stage::Failed);
        failures.append(
            {order, failureText(order, QStringLiteral("its receipt from %1 was never seen on paper "
                                                      "(sent to the printer earlier, then "
                                                      "cancelled, failed or lost in a restart); "
                                                      "check that it printed")
                                           .arg(order->url.value_or(QStringLiteral("—"))))});
    }
    return failures;
}

QList<AutoAcceptor::Failure> AutoAcceptor::stillNew(const OrderList& newOrders) {
    QList<Failure> failures;
    for (const OrderPtr& order : newOrders) {
        const auto stage = m_stages.find(keyOf(order));
        // An UnderWay order may well be new still, and a Failed one is already left to staff;
        // changing Sent to Failed makes the next poll skip it.
        if (stage == m_stages.end() || *stage != Stage::Sent)
            continue;
        *stage = Stage::Failed;
        failures.append({order, failureText(order, QStringLiteral("still new at the source"))});
    }
    return failures;
}

bool AutoAcceptor::isUnderWay(const OrderPtr& order) const {
    const auto stage = m_stages.constFind(keyOf(order));
    return stage != m_stages.cend() && *stage != Stage::Failed;
}

bool AutoAcceptor::needsStaff(const OrderList& newOrders) const {
    if (!m_enabled)
        return true;
    for (const OrderPtr& order : newOrders) {
        // An order without a stage counts as UnderWay here, so an unclaimed order alone does not
        // call for staff.
        if (m_stages.value(keyOf(order), Stage::UnderWay) == Stage::Failed)
            return true;
    }
    return false;
}

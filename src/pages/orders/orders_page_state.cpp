/*
 * Holds the selection and the stand-by dialog for the orders page, driven by two signals of the
 * intake. Each ordersChanged() decides whether the selection moves, swaps it for the order's
 * current record and emits changed(), on which the page is drawn again. A tap goes through
 * selectOrder(), which also notes the time so that new orders arriving soon after leave the choice
 * alone. The dialog waits for start(), and m_refreshDialog tells whether one is open.
 */
#include "pages/orders/orders_page_state.h"

#include "common/async.h"
#include "services/order_intake.h"
#include "widgets/refresh_dialog.h"

#include <QWidget>
#include <algorithm>

OrdersPageState::OrdersPageState(OrderIntake* intake, QObject* parent)
    : QObject(parent), m_intake(intake) {
    if (!m_intake)
        return;
    connect(m_intake, &OrderIntake::ordersChanged, this, &OrdersPageState::ordersChanged);
    connect(m_intake, &OrderIntake::standByChanged, this, &OrdersPageState::standByChanged);
    selectCurrent();
}

OrderList OrdersPageState::listOrder(const OrderList& orders) {
    OrderList shown = orders;
    // Stable, so each group keeps its order: with A accepted, B new, C accepted and D new, the
    // list shows B, D, A, C.
    std::stable_partition(shown.begin(), shown.end(),
                          [](const OrderPtr& order) { return order->isNew(); });
    return shown;
}

OrdersPageState::~OrdersPageState() {
    // The stand-by dialog belongs to this page: a new page opens its own when it needs one.
    closeStandByDialog();
}

void OrdersPageState::start() {
    if (m_started || !m_intake)
        return;
    // Set before the intake starts, as standByChanged() opens nothing until then. A stand-by that
    // began earlier has had its signal ignored, so it is asked for below.
    m_started = true;
    m_intake->start();
    if (m_intake->standingBy())
        standByChanged(true);
}

void OrdersPageState::selectCurrent() {
    const OrderList orders = m_intake->orders().value_or(OrderList());
    if (orders.isEmpty())
        return;
    OrderPtr newest = orders.first();
    if (m_intake->isAlertOn() && m_intake->newOrders() && !m_intake->newOrders()->isEmpty())
        newest = m_intake->newOrders()->first();
    m_selectedOrder = newest;
}

void OrdersPageState::ordersChanged(const OrdersChange& change) {
    const std::optional<OrderList>& orders = m_intake->orders();
    if (change.newOrdersFound && m_intake->newOrders() && !m_intake->newOrders()->isEmpty()) {
        // A recent choice by hand keeps the selection, but the page is still told below, as the
        // new orders must appear in the list.
        if (!choseByHandRecently())
            m_selectedOrder = m_intake->newOrders()->first();
    } else if (change.selectFirst && orders && !orders->isEmpty())
        m_selectedOrder = orders->first();
    else if (!change.rebuild)
        return;
    followSelectedOrder();
    emit changed();
}

void OrdersPageState::followSelectedOrder() {
    if (!m_selectedOrder || !m_intake || !m_intake->orders())
        return;
    // Matched by key, since a later poll may hold the same order in another object.
    const QString key = OrderIntake::orderKey(*m_selectedOrder);
    for (const OrderPtr& order : *m_intake->orders()) {
        if (OrderIntake::orderKey(*order) == key) {
            m_selectedOrder = order;
            return;
        }
    }
    // Done (or gone): the details panel does not go on showing it.
    m_selectedOrder.reset();
}

void OrdersPageState::chooseNewestWaiting() {
    if (!m_intake || m_intake->waitingOrders().isEmpty())
        return;
    selectOrder(m_intake->waitingOrders().first());
}

OrderSelectHandler OrdersPageState::selectHandler() {
    return [state = QPointer<OrdersPageState>(this)](OrderPtr order) {
        if (state)
            state->selectOrder(std::move(order));
    };
}

OrderUpdateHandler OrdersPageState::updateHandler() {
    return [state = QPointer<OrdersPageState>(this)](OrderPtr order, OrderAction action,
                                                     std::function<void()> done) {
        // Without a state or an intake nothing is sent, yet done is still called, so a caller
        // waiting for it is not left hanging.
        if (state && state->m_intake)
            state->m_intake->sendAction(std::move(order), action, std::move(done));
        else if (done)
            done();
    };
}

void OrdersPageState::selectOrder(OrderPtr order) {
    m_selectedOrder = std::move(order);
    m_choseByHandAt = m_intake ? m_intake->clock()->now() : QDateTime::currentDateTime();
    emit changed();
}

bool OrdersPageState::choseByHandRecently() const {
    if (!m_choseByHandAt || !m_intake)
        return false;
    const qint64 since = m_choseByHandAt->msecsTo(m_intake->clock()->now());
    // From 0 to 59999 ms after the choice it holds, at 60000 it no longer does. A negative time
    // means the clock was set back, and the choice then counts as old.
    return since >= 0 && since < std::chrono::milliseconds(handChoiceHold).count();
}

void OrdersPageState::standByChanged(bool standingBy) {
    if (!standingBy) {
        closeStandByDialog();
        return;
    }
    // One stand-by dialog at a time, and only on a page that is shown.
    if (m_refreshDialog || !m_started)
        return;
    startDetached(runStandByDialog(), QStringLiteral("Stand-by"));
}

QCoro::Task<void> OrdersPageState::runStandByDialog() {
    auto* dialog = new RefreshDialog(
        standByMessage,
        [intake = m_intake] {
            if (intake)
                startDetached(intake->refreshToken(), QStringLiteral("Refreshing the logins"));
        },
        dialogParent());
    const QPointer<RefreshDialog> opened(dialog);
    m_refreshDialog = dialog;
    // A reject() ends here too: finished clears the pointer, so that a later stand-by can open a
    // new dialog, and resumes the coroutine, which deletes this one.
    connect(dialog, &QDialog::finished, this, [this, opened] {
        if (m_refreshDialog == opened)
            m_refreshDialog.clear();
    });
    dialog->open();
    co_await firstEmission(dialog, &QDialog::finished);
    // Deleted only now that this opener has resumed; `this` may be gone.
    if (opened)
        opened->deleteLater();
}

void OrdersPageState::closeStandByDialog() {
    if (m_refreshDialog)
        m_refreshDialog->reject();
}

QWidget* OrdersPageState::dialogParent() const {
    return m_view ? m_view->window() : nullptr;
}

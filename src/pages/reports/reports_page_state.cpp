#include "pages/reports/reports_page_state.h"

#include "common/async.h"
#include "services/order_history.h"

#include <QCoroFuture>
#include <QPointer>

ReportsPageState::ReportsPageState(std::shared_ptr<const Clock> clock, OrderHistory* history,
                                   QObject* parent)
    : QObject(parent), m_clock(std::move(clock)), m_history(history) {
    if (m_history)
        connect(m_history, &OrderHistory::written, this, &ReportsPageState::followWrites);
    setDay(m_clock->now().date());
}

void ReportsPageState::followWrites() {
    // Read after the writes; an answer still on its way for the same day is dropped.
    startDetached(loadDay(m_day, ++m_dayRequest), QStringLiteral("Loading the day's report"));
}

OrderHistory* ReportsPageState::history() const {
    return m_history;
}

bool ReportsPageState::historyAvailable() const {
    const OrderHistory* store = history();
    return store && store->isAvailable();
}

QDate ReportsPageState::today() const {
    return m_clock->now().date();
}

void ReportsPageState::setDay(QDate day) {
    m_day = day;
    m_report = DayReport::of(day, {});
    m_loadingDay = true;
    emit changed();
    startDetached(loadDay(day, ++m_dayRequest), QStringLiteral("Loading the day's report"));
}

QCoro::Task<> ReportsPageState::loadDay(QDate day, int request) {
    QPointer<ReportsPageState> self(this);
    OrderHistory* store = history();
    // Worked out on the history's thread: a busy day's figures never hold up the screen.
    DayReport report = DayReport::of(day, {});
    if (store)
        report = co_await store->dayReport(day);
    if (!self || request != m_dayRequest)
        co_return;
    // An unavailable history answers with no figures at all.
    m_report = report.day.isValid() ? report : DayReport::of(day, {});
    m_loadingDay = false;
    emit changed();
}

void ReportsPageState::search(const QString& text) {
    m_searchText = text;
    m_selected = -1;
    m_selectedOrder.reset();
    const int request = ++m_searchRequest;
    m_latestSearch->store(request);
    m_searching = history() && !text.trimmed().isEmpty();
    if (!m_searching) {
        m_results.clear();
        m_foundCount = 0;
    }
    emit changed();
    if (m_searching)
        startDetached(runSearch(text, request), QStringLiteral("Searching the history"));
}

QFuture<HistorySearch> ReportsPageState::startSearch(const QString& text, int request) {
    // Asked on the history's thread when the search's turn comes.
    const auto stillWanted = [latest = m_latestSearch, request] {
        return latest->load() == request;
    };
    return history()->searchCounted(text, searchLimit, stillWanted);
}

QCoro::Task<> ReportsPageState::runSearch(QString text, int request) {
    QPointer<ReportsPageState> self(this);
    const HistorySearch found = co_await startSearch(text, request);
    if (!self || request != m_searchRequest)
        co_return;
    m_results = found.entries;
    m_foundCount = found.total;
    m_searching = false;
    emit changed();
}

void ReportsPageState::select(int index) {
    const int wanted = index >= 0 && index < m_results.size() ? index : -1;
    if (wanted == m_selected)
        return;
    m_selected = wanted;
    m_selectedOrder = wanted >= 0 ? m_results.at(wanted).order() : nullptr;
    emit changed();
}

OrderPtr ReportsPageState::selectedOrder() const {
    return m_selectedOrder;
}

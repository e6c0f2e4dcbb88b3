#include "pages/reports/reports_page_state.h"

#include "common/async.h"
#include "services/order_history.h"

#include <QCoroFuture>
#include <QCoroTimer>
#include <QPointer>
#include <algorithm>

namespace {

// Where the order of `entry` is in `entries`; -1 when it is not.
int indexOf(const QList<HistoryEntry>& entries, const HistoryEntry& entry) {
    const auto found = std::find_if(entries.cbegin(), entries.cend(), [&](const HistoryEntry& e) {
        return e.sourceUrl == entry.sourceUrl && e.orderId == entry.orderId;
    });
    return found == entries.cend() ? -1 : static_cast<int>(found - entries.cbegin());
}

} // namespace

ReportsPageState::ReportsPageState(std::shared_ptr<const Clock> clock, OrderHistory* history,
                                   QObject* parent)
    : QObject(parent), m_clock(std::move(clock)), m_history(history) {
    m_loadingNotice.setSingleShot(true);
    m_loadingNotice.setInterval(loadingNoticeDelay);
    connect(&m_loadingNotice, &QTimer::timeout, this, &ReportsPageState::noticeLoading);
    if (m_history)
        connect(m_history, &OrderHistory::written, this, &ReportsPageState::followWrites);
    m_day = m_clock->now().date();
    m_report = DayReport::of(m_day, {});
    m_loadingDay = true;
    startDetached(loadDay(m_day, ++m_dayRequest), QStringLiteral("Loading the day's report"));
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
    m_loadingDay = true;
    m_loadingNotice.start();
    emit changed();
    startDetached(loadDay(day, ++m_dayRequest), QStringLiteral("Loading the day's report"));
}

void ReportsPageState::noticeLoading() {
    if (!m_loadingDay || m_loadingNoticed)
        return;
    m_loadingNoticed = true;
    emit changed();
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
    m_loadingNoticed = false;
    m_loadingNotice.stop();
    emit changed();
}

void ReportsPageState::search(const QString& text) {
    m_searchText = text;
    m_selected = -1;
    m_selectedOrder.reset();
    const int request = ++m_searchRequest;
    m_latestSearch->store(request);
    m_searching = history() && !text.trimmed().isEmpty();
    m_counting = false;
    if (!m_searching) {
        m_results.clear();
        m_resultsText.clear();
        m_foundCount = 0;
    }
    emit changed();
    if (m_searching)
        startDetached(runSearch(text, request), QStringLiteral("Searching the history"));
}

std::function<bool()> ReportsPageState::stillWanted(int request) const {
    return [latest = m_latestSearch, request] { return latest->load() == request; };
}

QCoro::Task<> ReportsPageState::runSearch(QString text, int request) {
    QPointer<ReportsPageState> self(this);
    const QList<HistoryEntry> newest =
        co_await history()->searchNewest(text, searchLimit, stillWanted(request));
    if (!self || request != m_searchRequest)
        co_return;
    // A result chosen among the previous ones while this search ran keeps its order; its row
    // is the one of the same order in the new results, or none.
    const int chosen = m_selected >= 0 ? indexOf(newest, m_results.at(m_selected)) : -1;
    m_results = newest;
    m_resultsText = text;
    m_selected = chosen;
    m_foundCount = static_cast<int>(newest.size());
    // Fewer than a page: they are all. Otherwise they are shown before they are counted.
    m_counting = newest.size() >= searchLimit;
    m_searching = m_counting;
    emit changed();
    if (!m_counting)
        co_return;
    // Not while keys come: each would stop the count of the key before it.
    co_await QCoro::sleepFor(countDelay);
    if (!self || request != m_searchRequest)
        co_return;
    const int total = co_await history()->countFound(text, stillWanted(request));
    if (!self || request != m_searchRequest)
        co_return;
    m_foundCount = std::max(total, m_foundCount);
    m_counting = false;
    m_searching = false;
    emit changed();
}

void ReportsPageState::select(int index) {
    const int wanted = index >= 0 && index < m_results.size() ? index : -1;
    // The same row again changes nothing; none again still lets go of an order chosen without
    // a row (see search()).
    if (wanted == m_selected && (wanted >= 0 || !m_selectedOrder))
        return;
    m_selected = wanted;
    m_selectedOrder = wanted >= 0 ? m_results.at(wanted).order() : nullptr;
    emit changed();
}

OrderPtr ReportsPageState::selectedOrder() const {
    return m_selectedOrder;
}

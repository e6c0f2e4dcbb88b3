#pragma once

#include "common/clock.h"
#include "services/day_report.h"
#include "services/history_entry.h"
#include "services/order_history.h"

#include <QCoroTask>
#include <QDate>
#include <QObject>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

// State of the Reports page: the figures of one chosen day (today at first) and a search over
// every day of the order history with one selected result. Without a history (or once it failed)
// the figures are zero and searches find nothing.
class ReportsPageState : public QObject {
    Q_OBJECT

public:
    // Loads today's figures at once, and the chosen day's again whenever the history wrote
    // orders (the figures shown stay until the new ones come). `history` (not owned) may be
    // null.
    explicit ReportsPageState(std::shared_ptr<const Clock> clock = Clock::system(),
                              OrderHistory* history = nullptr, QObject* parent = nullptr);

    QDate day() const { return m_day; }
    // The last day that has figures (today, by the page's clock).
    QDate today() const;
    // Loads the figures of `day`; the answer of an earlier day that arrives later is dropped.
    // The figures shown so far stay until the new ones replace them all at once.
    void setDay(QDate day);
    // The figures to show: the chosen day's once loaded, until then those shown before (zero
    // figures of the chosen day before the first load).
    const DayReport& report() const { return m_report; }
    // True until the chosen day's figures are in report().
    bool loadingDay() const { return m_loadingDay; }
    // True while the page should say that figures are loading: before the first figures came,
    // and once the chosen day's have taken longer than loadingNoticeDelay.
    bool loadingNoticed() const { return m_loadingDay && m_loadingNoticed; }
    // False when there is no history or it failed.
    bool historyAvailable() const;

    QString searchText() const { return m_searchText; }
    // Searches for `text` (see HistoryDatabase::search): first its newest orders, then, when
    // they fill the page and no newer search came within countDelay, how many it finds in all
    // (counted on the history's thread). Only the latest search's answers are kept;
    // searches and counts it made obsolete are not run, or stop early. The selection is
    // cleared; the last results stay until the new ones come. A result chosen among them
    // meanwhile keeps its order chosen, at the row of the same order in the new results, or at
    // none when they do not hold it.
    void search(const QString& text);
    const QList<HistoryEntry>& results() const { return m_results; }
    // The search text that found results() (empty when none).
    QString resultsText() const { return m_resultsText; }
    // True while the latest search runs, its count included.
    bool searching() const { return m_searching; }
    // True while the latest search's orders are in results() and their count is not.
    bool counting() const { return m_counting; }
    // How many orders the last search found in all (results() holds the newest of them); while
    // counting(), how many results() holds.
    int foundCount() const { return m_foundCount; }
    int selectedIndex() const { return m_selected; }
    // Selects result `index` (-1: none); out of range selects none.
    void select(int index);
    // The chosen order, rebuilt from its wire values; null when none.
    OrderPtr selectedOrder() const;

    // The history it reads; null when there is none.
    OrderHistory* history() const;

    // Most results one search shows.
    static constexpr int searchLimit = 200;
    // A day's figures that come sooner replace the previous ones without a word.
    static constexpr std::chrono::milliseconds loadingNoticeDelay{150};
    // How long a search's orders are shown before they are counted.
    static constexpr std::chrono::milliseconds countDelay{100};

signals:
    void changed();

private:
    void followWrites();
    QCoro::Task<> loadDay(QDate day, int request);
    void noticeLoading();
    QCoro::Task<> runSearch(QString text, int request);
    // Asked on the history's thread: whether search `request` is still the latest.
    std::function<bool()> stillWanted(int request) const;

    std::shared_ptr<const Clock> m_clock;
    OrderHistory* m_history;
    QDate m_day;
    DayReport m_report;
    bool m_loadingDay = false;
    bool m_loadingNoticed = true;
    QTimer m_loadingNotice;
    int m_dayRequest = 0;
    QString m_searchText;
    QList<HistoryEntry> m_results;
    QString m_resultsText;
    int m_selected = -1;
    OrderPtr m_selectedOrder;
    int m_searchRequest = 0;
    // The latest search's number, read by the history's worker thread.
    std::shared_ptr<std::atomic<int>> m_latestSearch = std::make_shared<std::atomic<int>>(0);
    bool m_searching = false;
    bool m_counting = false;
    int m_foundCount = 0;
};

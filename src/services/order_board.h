#pragma once

#include "models/order_action.h"
#include "models/order_model.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class InstantCache;

// The order board: the orders of every source joined into one list, newest first, with the
// changes staff made that their source has not confirmed yet. Owns those changes (by order key,
// OrderIntake::orderKey): one shows from the moment it is sent, is dropped at once when its
// source did not take it, and otherwise stays until a fetch of its source that started after
// it ended is applied. The sources' orders themselves are the schedule's. UI thread.
class OrderBoard : public QObject {
    Q_OBJECT

public:
    // How many fetches of a source have started so far.
    using FetchCount = std::function<quint64(const QString& baseUrl)>;

    // The orders' instants are remembered in `orderTimes` (default: a cache of the board's own),
    // which the order source may fill as it converts replies.
    explicit OrderBoard(FetchCount fetchesStarted,
                        std::shared_ptr<InstantCache> orderTimes = nullptr,
                        QObject* parent = nullptr);

    // The orders of every source (in the sources' order) joined, each shown with the staff's
    // change to it, newest first.
    OrderList joined(const QList<OrderList>& sources) const;

    // The order shows the status `action` sends (and its changed due time) from now on; returns
    // its key.
    QString beginOverride(const OrderPtr& order, OrderAction action);
    // The change was sent: not held, it shows no more; held, until confirmOverrides() of a later
    // fetch of its source.
    void endOverride(const QString& key, bool held);
    // Fetch number `fetch` of a source was applied: the changes it confirms show no more.
    void confirmOverrides(const QString& baseUrl, quint64 fetch);

    // Newest "order_time" first; orders whose time is missing or unreadable last, in the order
    // they came. Stable. The instants are taken from `orderTimes` when given.
    static void sortNewestFirst(OrderList& orders, InstantCache* orderTimes = nullptr);

signals:
    // A change began or was dropped because its source did not take it: joined() differs.
    void changed();

private:
    // A staff change shown until its source confirms it.
    struct Override {
        QString baseUrl;
        QString status;
        std::optional<QString> orderFor;
        bool ended = false;
        quint64 confirmedAfterFetch = 0; // a fetch numbered above this one confirms it
    };

    FetchCount m_fetchesStarted;
    std::shared_ptr<InstantCache> m_orderTimes;
    QHash<QString, Override> m_overrides; // by order key
};

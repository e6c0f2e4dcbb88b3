#pragma once

#include "support/fixed_clock.h"

#include <QDate>
#include <QString>

class OrderHistory;

// Days of order history for tests, recorded through a real OrderHistory.
namespace HistoryFixture {

inline const QString shopUrl = QStringLiteral("https://shop.test");

// The day whose figures were computed by hand (2024-12-14), plus one order the day before:
//   F-1 11:05 Cash      Collection  12.40  accepted 11:09:00 (240 s)  Amelia Hart 07700 900123
//   F-2 11:40 Card      Delivery    23.55  accepted 11:50:00 (600 s)  Bob Stone   07700 900555
//   F-3 12:15 "card "   Delivery     8.05  not accepted               Chloe Price 07700 900777
//   F-4 18:30 PayPal    Collection  15.00  accepted 18:33:30 (210 s)  Dev Patel   07700 900888
//   F-5 18:45 (none)    Table       "abc"  not accepted               Ella Moss   07700 900999
//   F-0 2024-12-13 19:00 Card Delivery 30.00                          Amelia Hart 07700 900123
// Figures of the 14th: 5 orders, £59.00; cash £12.40 (1), card £31.60 (2), other £15.00 (2);
// delivery £31.60 (2), collection £27.40 (2), other 1 order without a readable total; 3 accepted,
// mean 350 s; hours 11: 2, 12: 1, 18: 2. Waits until everything is written; the clock is
// left at 20:00 on the 14th.
void recordFixtureDay(OrderHistory& history, FixedClock& clock);
QDate fixtureDay();

// A busy evening of `day` for screenshots: 46 orders from 11:00 to 22:30, most accepted.
void recordDemoDay(OrderHistory& history, FixedClock& clock, const QDate& day);

} // namespace HistoryFixture

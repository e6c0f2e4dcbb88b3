/*
 * Reads ISO 8601 texts into dates, times and instants, and prints them in fixed forms. The readers
 * go through parse(), which matches the pattern, checks the ranges and keeps the offset apart;
 * toUtc() then applies the offset if there is one. Without an offset, the field reader returns the
 * digits as written, while the instant reader takes them as local time. A refused text surfaces as
 * FormatError, except from instantOf(), which returns nothing instead.
 */
#include "common/date_time.h"

#include "common/errors.h"

#include <QRegularExpression>
#include <array>

namespace {

// Groups 1 to 8 are year, month, day, hour, minute, second, fraction and zone. parse() reads them
// by number, so another capturing group would shift them. Ending in \z rather than $ refuses a
// trailing line break.
const QRegularExpression& isoPattern() {
    static const QRegularExpression pattern(QStringLiteral(
        R"(^([+-]?\d{4,6})-(\d{2})-(\d{2})[T ](\d{2}):(\d{2})(?::(\d{2})(?:[.,](\d+))?)?)"
        R"( ?(Z|z|[+-]\d{2}(?::?\d{2})?)?\z)"));
    return pattern;
}

struct Parsed {
    QDate date;
    QTime time;
    std::optional<int> offsetSeconds; // set when the text carries a zone
};

Parsed parse(const QString& text) {
    const QRegularExpressionMatch match = isoPattern().match(text);
    if (!match.hasMatch())
        throw FormatError(QStringLiteral("Invalid date format: %1").arg(text));
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(),
                     match.captured(3).toInt());
    const int hour = match.captured(4).toInt();
    const int minute = match.captured(5).toInt();
    const int second = match.captured(6).isEmpty() ? 0 : match.captured(6).toInt();
    const QString fraction = match.captured(7);
    // Padded, then cut to three digits: "5" becomes "500", 500 ms; "1239" becomes "123", so
    // further digits are dropped, not rounded.
    const int millis = fraction.isEmpty() ? 0 : (fraction + QStringLiteral("00")).left(3).toInt();
    const QTime time(hour, minute, second, millis);
    // The pattern only counts digits: month 13, hour 24 or second 60 gets this far and is refused
    // here.
    if (!date.isValid() || !time.isValid())
        throw FormatError(QStringLiteral("Invalid date format: %1").arg(text));

    Parsed parsed{date, time, std::nullopt};
    const QString zone = match.captured(8);
    if (!zone.isEmpty()) {
        if (zone.compare(QLatin1String("z"), Qt::CaseInsensitive) == 0) {
            parsed.offsetSeconds = 0;
        } else {
            const int sign = zone.startsWith(QLatin1Char('-')) ? -1 : 1;
            // Without sign and colon, "+05:30" and "+0530" both leave "0530", while "+05" leaves
            // two digits and zero minutes.
            const QString digits = zone.mid(1).remove(QLatin1Char(':'));
            const int hours = digits.left(2).toInt();
            const int minutes = digits.size() > 2 ? digits.mid(2, 2).toInt() : 0;
            if (hours > 23 || minutes > 59)
                throw FormatError(QStringLiteral("Invalid date format: %1").arg(text));
            // "-03:30" gives -(3 * 3600 + 30 * 60) = -12600.
            parsed.offsetSeconds = sign * (hours * 3600 + minutes * 60);
        }
    }
    return parsed;
}

constexpr std::array<const char*, 7> weekdays{"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
constexpr std::array<const char*, 12> months{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

QString twoDigits(int value) {
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

// The UTC instant of a text with a zone. Computed by hand: QTimeZone refuses offsets beyond
// 14 hours, which the text may carry.
QDateTime toUtc(const Parsed& parsed) {
    // The offset must be set; both callers check it first. It is subtracted because it says how
    // far the text is ahead of UTC: 10:00+02:00 is 08:00 UTC.
    return QDateTime(parsed.date, parsed.time, Qt::UTC).addSecs(-*parsed.offsetSeconds);
}

} // namespace

DateTimeFields parseDateTimeFields(const QString& text) {
    const Parsed parsed = parse(text);
    if (!parsed.offsetSeconds)
        return {parsed.date, parsed.time};
    const QDateTime utc = toUtc(parsed);
    // The date can move with the time: 2024-01-01T00:30+01:00 gives 2023-12-31 and 23:30.
    return {utc.date(), utc.time()};
}

QDateTime parseDateTime(const QString& text) {
    const Parsed parsed = parse(text);
    if (!parsed.offsetSeconds)
        return QDateTime(parsed.date, parsed.time, Qt::LocalTime);
    return toUtc(parsed);
}

std::optional<qint64> instantOf(const QString& text) {
    try {
        return parseDateTime(text).toMSecsSinceEpoch();
    } catch (const FormatError&) {
        return std::nullopt;
    }
}

QString convertToFormattedTime(const QString& text) {
    return formatClockTime(parseDateTimeFields(text).time);
}

QString formatClockTime(const QTime& time) {
    // Hours 0 and 12 both show as 12; 13 shows as 1.
    const int hour12 = time.hour() % 12 == 0 ? 12 : time.hour() % 12;
    return QStringLiteral("%1:%2 %3")
        .arg(hour12)
        .arg(twoDigits(time.minute()))
        .arg(time.hour() < 12 ? QStringLiteral("AM") : QStringLiteral("PM"));
}

QString convertToFormattedDate(const QString& text) {
    return formatShortDate(parseDateTimeFields(text).date);
}

// Needs a valid date: Qt counts weekdays from 1 (Monday) and months from 1, so one is taken off
// for the tables, and an invalid date's 0 has no entry.
QString formatShortDate(const QDate& date) {
    return QStringLiteral("%1 %2 %3")
        .arg(QLatin1String(weekdays[static_cast<size_t>(date.dayOfWeek() - 1)]),
             getDaySuffix(date.day()),
             QLatin1String(months[static_cast<size_t>(date.month() - 1)]));
}

QString getDaySuffix(int day) {
    QString suffix = QStringLiteral("th");
    // 11, 12 and 13 keep "th" although they end in 1, 2 and 3; 21 goes on to the switch and gets
    // "st".
    if (day % 100 < 11 || day % 100 > 13) {
        switch (day % 10) {
        case 1:
            suffix = QStringLiteral("st");
            break;
        case 2:
            suffix = QStringLiteral("nd");
            break;
        case 3:
            suffix = QStringLiteral("rd");
            break;
        default:
            break;
        }
    }
    return QString::number(day) + suffix;
}

QString formatDueTime(const QDateTime& localTime) {
    const QDate date = localTime.date();
    const QTime time = localTime.time();
    // Each arg() call fills the lowest markers left: the year takes %1, the five two-digit parts
    // %2 to %6, the milliseconds %7, so 7 ms prints as "007".
    return QStringLiteral("%1-%2-%3 %4:%5:%6.%7")
        .arg(date.year(), 4, 10, QLatin1Char('0'))
        .arg(twoDigits(date.month()), twoDigits(date.day()), twoDigits(time.hour()),
             twoDigits(time.minute()), twoDigits(time.second()))
        .arg(time.msec(), 3, 10, QLatin1Char('0'));
}

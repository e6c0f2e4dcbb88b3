#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>
#include <optional>

// Reading and showing the back-end's ISO 8601 date-time texts. Names and AM/PM are always
// English, whatever the system locale.

// The wall-clock fields to print: as written for a text without zone, in UTC otherwise.
struct DateTimeFields {
    QDate date;
    QTime time;
};

// "YYYY-MM-DD", a space or "T", "HH:MM", optional ":SS" and fraction, optional "Z" or offset.
// Throws FormatError for any other text.
DateTimeFields parseDateTimeFields(const QString& text);
// The instant of the text: local time when it carries no zone.
QDateTime parseDateTime(const QString& text);
// The same instant in milliseconds since the epoch, or nothing for a text parseDateTime refuses.
// Each conversion of a local time asks the system's time zone file: InstantCache remembers them.
std::optional<qint64> instantOf(const QString& text);

// "h:mm a", e.g. "7:05 PM".
QString convertToFormattedTime(const QString& text);
// "EEE '<day><suffix>' MMM", e.g. "Sat 14th Dec".
QString convertToFormattedDate(const QString& text);
// The same two forms for a time and a date already read.
QString formatClockTime(const QTime& time);
QString formatShortDate(const QDate& date);
// The day with its English ordinal suffix: 1st, 2nd, 3rd, 4th, 11th, 21st, ...
QString getDaySuffix(int day);

// "YYYY-MM-DD HH:MM:SS.fff" local time without zone (microseconds are never present in a
// QDateTime, so the three extra digits never appear).
QString formatDueTime(const QDateTime& localTime);

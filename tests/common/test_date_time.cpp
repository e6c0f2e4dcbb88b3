#include "common/date_time.h"
#include "common/errors.h"
#include "common/instant_cache.h"

#include "support/german_locale.h"

#include <QLocale>
#include <QtTest>

class TestDateTime : public QObject {
    Q_OBJECT

private slots:
    void formsOfReadableTexts_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("time");
        QTest::addColumn<QString>("date");
        const auto row = [](const char* text, const char* time, const char* date) {
            QTest::newRow(text) << QString::fromLatin1(text) << QString::fromLatin1(time)
                                << QString::fromLatin1(date);
        };
        row("2024-12-14 19:05:00", "7:05 PM", "Sat 14th Dec");
        row("2025-03-01 00:30:00", "12:30 AM", "Sat 1st Mar");
        row("2025-01-22 12:00:00", "12:00 PM", "Wed 22nd Jan");
        row("2025-06-11 09:07:00", "9:07 AM", "Wed 11th Jun");
        row("2025-05-23 23:59:59", "11:59 PM", "Fri 23rd May");
        row("2025-08-31 11:45:00", "11:45 AM", "Sun 31st Aug");
        // Midnight and noon.
        row("2025-02-03 00:00:00", "12:00 AM", "Mon 3rd Feb");
        row("2025-04-12 12:00:00", "12:00 PM", "Sat 12th Apr");
        // Optional seconds and fraction, "T" separator, the due-time form written by the card.
        row("2025-07-13 13:01", "1:01 PM", "Sun 13th Jul");
        row("2025-07-13T13:01:02", "1:01 PM", "Sun 13th Jul");
        row("2025-10-02 08:15:30.123", "8:15 AM", "Thu 2nd Oct");
        row("2025-10-02 08:15:30.123456", "8:15 AM", "Thu 2nd Oct");
        row("2025-10-02T08:15:30,5", "8:15 AM", "Thu 2nd Oct");
        // A zone converts to UTC, across midnight and month ends too.
        row("2025-11-21 19:05:00Z", "7:05 PM", "Fri 21st Nov");
        row("2025-11-21T19:05:00z", "7:05 PM", "Fri 21st Nov");
        row("2025-06-01 00:30:00+01:00", "11:30 PM", "Sat 31st May");
        row("2025-09-30 20:00:00-0530", "1:30 AM", "Wed 1st Oct");
        row("2025-12-31 23:45:00.250-02", "1:45 AM", "Thu 1st Jan");
        row("2025-09-30 20:00:00 +05:30", "2:30 PM", "Tue 30th Sep");
        // Offsets beyond 14 hours are still plain arithmetic.
        row("2025-03-10 10:00:00+23:59", "10:01 AM", "Sun 9th Mar");
        row("2024-02-29 07:00:00", "7:00 AM", "Thu 29th Feb");
    }
    void formsOfReadableTexts() {
        QFETCH(QString, text);
        QFETCH(QString, time);
        QFETCH(QString, date);
        QCOMPARE(convertToFormattedTime(text), time);
        QCOMPARE(convertToFormattedDate(text), date);
    }

    void everyOrdinalSuffix_data() {
        QTest::addColumn<int>("day");
        QTest::addColumn<QString>("expected");
        const QStringList suffixes =
            QString::fromLatin1("st nd rd th th th th th th th th th th th th th th th th "
                                "th st nd rd th th th th th th th st")
                .split(QLatin1Char(' '));
        for (int day = 1; day <= 31; ++day)
            QTest::addRow("%d", day) << day << QString::number(day) + suffixes.at(day - 1);
    }
    void everyOrdinalSuffix() {
        QFETCH(int, day);
        QFETCH(QString, expected);
        QCOMPARE(getDaySuffix(day), expected);
        // The date form carries the same day text.
        const QString text =
            QStringLiteral("2025-01-%1 10:00:00").arg(day, 2, 10, QLatin1Char('0'));
        QVERIFY2(
            convertToFormattedDate(text).contains(QLatin1Char(' ') + expected + QLatin1Char(' ')),
            qPrintable(convertToFormattedDate(text)));
    }

    void malformedTextsRaiseFormatError_data() {
        QTest::addColumn<QString>("text");
        for (const char* text : {"",
                                 "garbage",
                                 "2024-12-14",
                                 "19:05:00",
                                 "2024-12-14 19",
                                 "2024-12-14 19:5",
                                 "2024-12-14  19:05",
                                 "2024/12/14 19:05:00",
                                 "2024-12-14x19:05:00",
                                 "2024-13-01 10:00:00",
                                 "2024-02-30 10:00:00",
                                 "2025-02-29 10:00:00",
                                 "2024-12-14 24:00:00",
                                 "2024-12-14 19:60:00",
                                 "2024-12-14 19:05:61",
                                 "2024-12-14 19:05:00.",
                                 "2024-12-14 19:05:00+24:00",
                                 "2024-12-14 19:05:00+01:60",
                                 "2024-12-14 19:05:00+1",
                                 "2024-12-14 19:05:00 UTC",
                                 "2024-12-14 19:05:00\n",
                                 " 2024-12-14 19:05:00",
                                 "2024-12-14 19:05:00Zjunk",
                                 "24-12-14 19:05:00",
                                 "0000-01-01 10:00:00"})
            QTest::newRow(text) << QString::fromLatin1(text);
        // Digits of other scripts are not ASCII digits.
        QTest::newRow("fullwidth digits") << QStringLiteral("2024-12-14 １９:05:00");
    }
    void malformedTextsRaiseFormatError() {
        QFETCH(QString, text);
        QVERIFY_THROWS_EXCEPTION(FormatError, convertToFormattedTime(text));
        QVERIFY_THROWS_EXCEPTION(FormatError, convertToFormattedDate(text));
        QVERIFY_THROWS_EXCEPTION(FormatError, parseDateTime(text));
        QCOMPARE(instantOf(text), std::nullopt);
    }

    void namesStayEnglishUnderAnotherLocale_data() {
        QTest::addColumn<QString>("locale");
        QTest::newRow("German") << QStringLiteral("de_DE");
        QTest::newRow("French") << QStringLiteral("fr_FR");
        QTest::newRow("Arabic") << QStringLiteral("ar_EG");
    }
    void namesStayEnglishUnderAnotherLocale() {
        QFETCH(QString, locale);
        const QLocale previous;
        QLocale::setDefault(QLocale(locale));
        const QString time = convertToFormattedTime(QStringLiteral("2025-05-23 23:59:59"));
        const QString date = convertToFormattedDate(QStringLiteral("2025-05-23 23:59:59"));
        const QString morning = convertToFormattedTime(QStringLiteral("2025-05-23 09:07:00"));
        const QString march = convertToFormattedDate(QStringLiteral("2025-03-01 00:30:00"));
        QLocale::setDefault(previous);
        QCOMPARE(time, QStringLiteral("11:59 PM"));
        QCOMPARE(morning, QStringLiteral("9:07 AM"));
        QCOMPARE(date, QStringLiteral("Fri 23rd May"));
        QCOMPARE(march, QStringLiteral("Sat 1st Mar"));
    }

    // The whole process under a German locale (C library and Qt alike), not only Qt's default.
    void namesStayEnglishUnderTheProcessLocale() {
        if (!GermanLocale::inChild())
            return GermanLocale::runInChild("namesStayEnglishUnderTheProcessLocale");
        QVERIFY(GermanLocale::isActive());
        QCOMPARE(convertToFormattedTime(QStringLiteral("2025-05-23 23:59:59")),
                 QStringLiteral("11:59 PM"));
        QCOMPARE(convertToFormattedTime(QStringLiteral("2025-05-23 09:07:00")),
                 QStringLiteral("9:07 AM"));
        QCOMPARE(convertToFormattedDate(QStringLiteral("2025-05-23 23:59:59")),
                 QStringLiteral("Fri 23rd May"));
        QCOMPARE(convertToFormattedDate(QStringLiteral("2025-03-01 00:30:00")),
                 QStringLiteral("Sat 1st Mar"));
        QCOMPARE(convertToFormattedDate(QStringLiteral("2025-10-12 12:00:00")),
                 QStringLiteral("Sun 12th Oct"));
    }

    void textWithoutZoneIsLocalTime() {
        const QDateTime read = parseDateTime(QStringLiteral("2025-01-22 12:34:56.789"));
        QCOMPARE(read.timeSpec(), Qt::LocalTime);
        QCOMPARE(read, QDateTime(QDate(2025, 1, 22), QTime(12, 34, 56, 789), Qt::LocalTime));
        const QDateTime zoned = parseDateTime(QStringLiteral("2025-01-22T12:34:56+02:00"));
        QCOMPARE(zoned, QDateTime(QDate(2025, 1, 22), QTime(10, 34, 56), Qt::UTC));
    }

    // The remembered instant is the parsed one, the first time and every later time.
    void instantsAreTheParsedOnes() {
        InstantCache cache;
        for (const char* text : {"2025-01-22 12:34:56.789", "2025-07-01T23:59:00",
                                 "2025-01-22T12:34:56+02:00", "2025-01-22 08:00Z"}) {
            const QString time = QString::fromLatin1(text);
            const qint64 expected = parseDateTime(time).toMSecsSinceEpoch();
            QCOMPARE(instantOf(time), std::optional<qint64>(expected));
            QCOMPARE(cache.instantOf(time), std::optional<qint64>(expected));
            QCOMPARE(cache.instantOf(time), std::optional<qint64>(expected));
        }
        for (int twice = 0; twice < 2; ++twice)
            QCOMPARE(cache.instantOf(QStringLiteral("2025-13-01 10:00")), std::nullopt);
    }

    void dueTimeTextRoundTrips_data() {
        QTest::addColumn<QDateTime>("moment");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("time");
        QTest::newRow("evening") << QDateTime(QDate(2025, 3, 9), QTime(19, 5, 7, 45))
                                 << QStringLiteral("2025-03-09 19:05:07.045")
                                 << QStringLiteral("7:05 PM");
        QTest::newRow("midnight") << QDateTime(QDate(2025, 12, 31), QTime(0, 0))
                                  << QStringLiteral("2025-12-31 00:00:00.000")
                                  << QStringLiteral("12:00 AM");
        QTest::newRow("noon") << QDateTime(QDate(2025, 1, 2), QTime(12, 0, 59, 999))
                              << QStringLiteral("2025-01-02 12:00:59.999")
                              << QStringLiteral("12:00 PM");
    }
    void dueTimeTextRoundTrips() {
        QFETCH(QDateTime, moment);
        QFETCH(QString, text);
        QFETCH(QString, time);
        QCOMPARE(formatDueTime(moment), text);
        QCOMPARE(parseDateTime(text), moment);
        QCOMPARE(convertToFormattedTime(text), time);
    }
};

QTEST_GUILESS_MAIN(TestDateTime)
#include "test_date_time.moc"

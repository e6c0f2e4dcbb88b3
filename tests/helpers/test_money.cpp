/*
 * Checks how money amounts are written and read: shortestDecimal gives a plain decimal text,
 * summaryAmount puts a pound sign before that text, and readAmount turns text back into a number
 * or throws FormatError. Qt Test pairs a slot with the slot of the same name ending in _data and
 * runs it once for each row of that table. Two further checks repeat the work under German number
 * rules, where the comma is the decimal separator.
 */
#include "common/errors.h"
#include "helpers/money.h"

#include "support/german_locale.h"

#include <QLocale>
#include <QtTest>
#include <limits>

class TestMoney : public QObject {
    Q_OBJECT

private slots:
    void shortestDecimalForms_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("whole") << 12.0 << QStringLiteral("12.0");
        QTest::newRow("one decimal") << 8.5 << QStringLiteral("8.5");
        QTest::newRow("two decimals") << 7.25 << QStringLiteral("7.25");
        QTest::newRow("zero") << 0.0 << QStringLiteral("0.0");
        QTest::newRow("tenth") << 0.1 << QStringLiteral("0.1");
        QTest::newRow("sum of tenths") << 0.1 + 0.2 << QStringLiteral("0.30000000000000004");
        QTest::newRow("negative") << -3.5 << QStringLiteral("-3.5");
        QTest::newRow("negative whole") << -40.0 << QStringLiteral("-40.0");
        // 1e21 has 22 digits before the point. General number formatting tends to switch to an
        // exponent at such sizes, so this row and "tiny" pin down plain digits, with ".0" kept on
        // whole numbers.
        QTest::newRow("large whole") << 1e21 << QStringLiteral("1000000000000000000000.0");
        QTest::newRow("large fraction") << 123456789.125 << QStringLiteral("123456789.125");
        QTest::newRow("tiny") << 1e-7 << QStringLiteral("0.0000001");
        // The smallest positive double is about 4.94e-324, and the single digit 5 is enough to
        // identify it. That digit is the 324th decimal, hence 323 zeros before it.
        QTest::newRow("smallest") << std::numeric_limits<double>::denorm_min()
                                  << QStringLiteral("0.") + QString(323, QLatin1Char('0')) +
                                         QStringLiteral("5");
    }
    void shortestDecimalForms() {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(shortestDecimal(value), text);
        // The pound sign goes before the finished text, sign included, so -3.5 becomes "£-3.5".
        QCOMPARE(summaryAmount(value), QStringLiteral("£") + text);
        // The form reads back to the very same number.
        QCOMPARE(text.toDouble(), value);
    }

    void largestNumberIsWrittenWhole() {
        const double largest = std::numeric_limits<double>::max();
        const QString text = shortestDecimal(largest);
        // The largest double has 309 digits before the point; with ".0" that makes 311 characters.
        QVERIFY2(text.startsWith(QStringLiteral("179769313486231")) &&
                     text.endsWith(QStringLiteral(".0")) && text.size() == 311,
                 qPrintable(text));
        QCOMPARE(text.toDouble(), largest);
    }

    void formsIgnoreTheSystemLocale() {
        const QLocale previous;
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        const QString amount = summaryAmount(1234.5);
        const double read = readAmount(QStringLiteral("1234.5"), QStringLiteral("order_total"));
        // The default locale is put back before the comparisons, because a failing QCOMPARE
        // returns at once and would leave German set for the tests after it.
        QLocale::setDefault(previous);
        QCOMPARE(amount, QStringLiteral("£1234.5"));
        QCOMPARE(read, 1234.5);
    }

    // The whole process under a German locale (C library and Qt alike), not only Qt's default.
    void formsIgnoreTheProcessLocale() {
        // Outside the child this slot hands its own name to runInChild and returns, so the name
        // must match the slot. The checks below run where inChild() is true.
        if (!GermanLocale::inChild())
            return GermanLocale::runInChild("formsIgnoreTheProcessLocale");
        // Without this check the test could pass under a locale that writes a point anyway.
        QVERIFY(GermanLocale::isActive());
        QCOMPARE(summaryAmount(1234.5), QStringLiteral("£1234.5"));
        QCOMPARE(shortestDecimal(0.00001), QStringLiteral("0.00001"));
        QCOMPARE(readAmount(QStringLiteral(" 1234.5 "), QStringLiteral("order_total")), 1234.5);
        QVERIFY_THROWS_EXCEPTION(
            FormatError, readAmount(QStringLiteral("1234,5"), QStringLiteral("order_total")));
    }

    void readAmountReadsDecimals_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("value");
        QTest::newRow("plain") << QStringLiteral("12.50") << 12.5;
        QTest::newRow("padded") << QStringLiteral("  8.5 ") << 8.5;
        QTest::newRow("whole") << QStringLiteral("12") << 12.0;
        QTest::newRow("negative") << QStringLiteral("-1.25") << -1.25;
    }
    void readAmountReadsDecimals() {
        QFETCH(QString, text);
        QFETCH(double, value);
        QCOMPARE(readAmount(text, QStringLiteral("order_total")), value);
    }

    void readAmountRefusesOtherTexts_data() {
        QTest::addColumn<QString>("text");
        for (const char* text : {"", " ", "abc", "12,50", "£12.50", "12.50 GBP", "1.2.3", "inf",
                                 "-inf", "nan", "1e999"})
            QTest::newRow(text) << QString::fromUtf8(text);
    }
    void readAmountRefusesOtherTexts() {
        QFETCH(QString, text);
        try {
            // The field name passed here must turn up in the error text, which is why the
            // exception is caught by hand and not just expected by type.
            readAmount(text, QStringLiteral("discount_value"));
            QFAIL("no error");
        } catch (const FormatError& error) {
            QVERIFY2(error.text().contains(QStringLiteral("discount_value")),
                     qPrintable(error.text()));
        }
    }
};

QTEST_GUILESS_MAIN(TestMoney)
#include "test_money.moc"

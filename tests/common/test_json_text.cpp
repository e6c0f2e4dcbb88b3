#include "common/errors.h"
#include "common/json_text.h"

#include <QtTest>
#include <cmath>
#include <limits>

using Json = nlohmann::ordered_json;

class TestJsonText : public QObject {
    Q_OBJECT

private slots:
    void numbersHaveNoExponent_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("whole") << 18.0 << "18.0";
        QTest::newRow("zero") << 0.0 << "0.0";
        QTest::newRow("negative zero") << -0.0 << "-0.0";
        QTest::newRow("fraction") << 302.25 << "302.25";
        QTest::newRow("shortest, not exact") << 0.1 + 0.2 << "0.30000000000000004";
        QTest::newRow("1e15") << 1e15 << "1000000000000000.0";
        QTest::newRow("1e16") << 1e16 << "10000000000000000.0";
        QTest::newRow("1e21") << 1e21 << "1000000000000000000000.0";
        QTest::newRow("above 2^53") << 123456789012345680.0 << "123456789012345680.0";
        QTest::newRow("1e-5") << 0.00001 << "0.00001";
        QTest::newRow("1e-7") << 1e-7 << "0.0000001";
        QTest::newRow("negative small") << -0.000123 << "-0.000123";
    }
    void numbersHaveNoExponent() {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(jsonNumber(value), text);
        QCOMPARE(writeJson(Json(value)), text);
        QCOMPARE(parseJson(text).get<double>(), value);
    }

    void extremeNumbersReadBack_data() {
        QTest::addColumn<double>("value");
        QTest::newRow("largest") << std::numeric_limits<double>::max();
        QTest::newRow("smallest normal") << std::numeric_limits<double>::min();
        QTest::newRow("smallest subnormal") << std::numeric_limits<double>::denorm_min();
    }
    void extremeNumbersReadBack() {
        QFETCH(double, value);
        const QString text = jsonNumber(value);
        QVERIFY2(!text.contains(QLatin1Char('e')) && text.contains(QLatin1Char('.')),
                 qPrintable(text));
        QCOMPARE(parseJson(text).get<double>(), value);
    }

    void nonFiniteNumbersAreRefused_data() {
        QTest::addColumn<double>("value");
        QTest::newRow("infinity") << std::numeric_limits<double>::infinity();
        QTest::newRow("minus infinity") << -std::numeric_limits<double>::infinity();
        QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN();
    }
    void nonFiniteNumbersAreRefused() {
        QFETCH(double, value);
        QVERIFY_THROWS_EXCEPTION(FormatError, writeJson(Json::array({1, value})));
    }

    // Whatever a text holds, jsonString, writeJson and parseJson bring it back unchanged.
    void textsRoundTrip_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("written");
        QTest::newRow("plain") << QStringLiteral("Ann") << QByteArray(R"("Ann")");
        QTest::newRow("lone high surrogate")
            << QStringLiteral("a") + QChar(0xd83d) << QByteArray(R"("a\ud83d")");
        QTest::newRow("lone low surrogate")
            << QString(QChar(0xdc00)) + QLatin1Char('b') << QByteArray(R"("\udc00b")");
        QTest::newRow("pair") << QStringLiteral("\U0001F600") << QByteArray("\"\xf0\x9f\x98\x80\"");
        QTest::newRow("noncharacter then hex digits") << QStringLiteral("Ann \uFDD0"
                                                                        "0041bc")
                                                      << QByteArray("\"Ann \xef\xb7\x90"
                                                                    "0041bc\"");
        QTest::newRow("control and quote")
            << QStringLiteral("\"\n") + QChar(0x01) << QByteArray("\"\\\"\\n\\u0001\"");
    }
    void textsRoundTrip() {
        QFETCH(QString, text);
        QFETCH(QByteArray, written);
        const Json tree = Json::array({jsonString(text)});
        const QString bytes = writeJson(tree);
        QCOMPARE(bytes.toUtf8(), "[" + written + "]");
        const Json read = parseJson(bytes);
        QCOMPARE(jsonText(read.at(0)), text);
        QCOMPARE(writeJson(read), bytes);
    }

    // A value keeps its type and its members their order.
    void treesAreWrittenCompactlyInOrder() {
        const Json tree = parseJson(
            QStringLiteral(R"( { "z" : [ 1 , -2 , 18446744073709551615 , 2.5e0 , true , null ] ,)"
                           R"( "a" : { } , "m" : [ ] } )"));
        QCOMPARE(
            writeJson(tree),
            QStringLiteral(R"({"z":[1,-2,18446744073709551615,2.5,true,null],"a":{},"m":[]})"));
    }

    void badJsonThrows_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << QString();
        QTest::newRow("cut") << QStringLiteral(R"([{"a":)");
        QTest::newRow("bad escape") << QStringLiteral(R"(["\x"])");
        QTest::newRow("short unicode escape") << QStringLiteral(R"(["\ud8"])");
    }
    void badJsonThrows() {
        QFETCH(QString, text);
        QVERIFY_THROWS_EXCEPTION(nlohmann::json::exception, parseJson(text));
    }
};

QTEST_GUILESS_MAIN(TestJsonText)
#include "test_json_text.moc"

/*
 * Checks that a source keeps its id, address, token and expiry when it is turned into JSON text
 * and read back, and that malformed objects raise FormatError. The round trip runs from toMap()
 * through writeJson() and parseJson() to fromJson(), and the exact bytes in between are compared
 * too.
 */
#include "common/errors.h"
#include "common/json_text.h"
#include "models/remote_source.h"

#include <QtTest>

class TestRemoteSource : public QObject {
    Q_OBJECT

private slots:
    // toMap and fromJson are the two halves of the sources file's codec: every text survives.
    void mapReadsBackUnchanged_data() {
        QTest::addColumn<QString>("baseUrl");
        QTest::addColumn<QString>("jwt");
        QTest::addColumn<QByteArray>("written");
        // The written bytes also fix the member order: id, baseUrl, jwt, expireAt.
        QTest::newRow("plain") << "https://a.example/"
                               << "abc.def"
                               << QByteArray(R"({"id":5,"baseUrl":"https://a.example/",)"
                                             R"("jwt":"abc.def","expireAt":1700000000})");
        QTest::newRow("lone surrogates")
            << QString(QChar(0xd800)) + QLatin1Char('a') << QString(QChar(0xdc0a))
            << QByteArray(R"({"id":5,"baseUrl":"\ud800a","jwt":"\udc0a","expireAt":1700000000})");
        // U+FDD0 does have a UTF-8 form and is written as its three bytes. The literal is split
        // after \x90 because the digits 0041 would otherwise extend that hex escape.
        QTest::newRow("noncharacter then hex digits")
            << QStringLiteral("https://x/\uFDD0"
                              "0041")
            << QStringLiteral("\uFDD0")
            << QByteArray("{\"id\":5,\"baseUrl\":\"https://x/\xef\xb7\x90"
                          "0041\",\"jwt\":\"\xef\xb7\x90\",\"expireAt\":1700000000}");
    }
    void mapReadsBackUnchanged() {
        QFETCH(QString, baseUrl);
        QFETCH(QString, jwt);
        QFETCH(QByteArray, written);
        const RemoteSource source(5, baseUrl, jwt, 1700000000);
        const nlohmann::ordered_json map = source.toMap();
        QCOMPARE(writeJson(map).toUtf8(), written);
        const auto read = RemoteSource::fromJson(parseJson(writeJson(map)));
        QCOMPARE(read->id, 5);
        QCOMPARE(read->baseUrl, baseUrl);
        QCOMPARE(read->jwt, jwt);
        QCOMPARE(read->expireAt, qint64(1700000000));
        // The map itself reads the same way, without a trip through text.
        QCOMPARE(RemoteSource::fromJson(map)->baseUrl, baseUrl);
    }

    void wrongMembersAreFormatErrors_data() {
        QTest::addColumn<QString>("object");
        QTest::newRow("not an object") << "[]";
        QTest::newRow("no baseUrl") << R"({"id":1,"jwt":"","expireAt":0})";
        QTest::newRow("number as jwt") << R"({"id":1,"baseUrl":"u","jwt":5,"expireAt":0})";
        QTest::newRow("fraction as expireAt")
            << R"({"id":1,"baseUrl":"u","jwt":"","expireAt":1.5})";
        // One more than the largest 32-bit int, 2147483647; it must be refused, not wrapped to a
        // negative id.
        QTest::newRow("id too large") << R"({"id":2147483648,"baseUrl":"u","jwt":"","expireAt":0})";
    }
    void wrongMembersAreFormatErrors() {
        QFETCH(QString, object);
        QVERIFY_THROWS_EXCEPTION(FormatError, RemoteSource::fromJson(parseJson(object)));
    }
};

QTEST_GUILESS_MAIN(TestRemoteSource)
#include "test_remote_source.moc"

/*
 * Tests how typed address text becomes a URL and how an id is chosen for a new source. Each
 * address row goes through typedText first and its result through normalise, so the prefix is
 * judged on trimmed text. The id tests call freshId on lists with none, one, two or all ids free;
 * as its answer can differ between calls, most of them repeat the call and judge the answers
 * together.
 */
#include "services/source_login.h"

#include <QSet>
#include <QtTest>

class TestSourceLogin : public QObject {
    Q_OBJECT

private slots:
    void normalise_data() {
        QTest::addColumn<QString>("fieldText");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("url");
        QTest::newRow("host") << "shop.example"
                              << "shop.example"
                              << "https://shop.example";
        QTest::newRow("spaces around") << "  shop.example \t\n"
                                       << "shop.example"
                                       << "https://shop.example";
        QTest::newRow("with https://") << "https://shop.example/"
                                       << "https://shop.example/"
                                       << "https://shop.example/";
        QTest::newRow("https:// further in") << "shop https://x"
                                             << "shop https://x"
                                             << "shop https://x";
        QTest::newRow("plain-HTTP scheme") << "http://shop.example"
                                           << "http://shop.example"
                                           << "https://http://shop.example";
        QTest::newRow("upper-case scheme") << "HTTPS://shop.example"
                                           << "HTTPS://shop.example"
                                           << "https://HTTPS://shop.example";
        QTest::newRow("empty") << ""
                               << ""
                               << "https://";
        // Trimming comes before the prefix, so blanks give the same URL as an empty field.
        QTest::newRow("only spaces") << "   "
                                     << ""
                                     << "https://";
    }

    void normalise() {
        QFETCH(QString, fieldText);
        QFETCH(QString, typed);
        QFETCH(QString, url);
        QCOMPARE(SourceLogin::typedText(fieldText), typed);
        QCOMPARE(SourceLogin::normalise(SourceLogin::typedText(fieldText)), url);
        QCOMPARE(SourceLogin::failureMessage(typed), QStringLiteral("Cannot access to : ") + typed);
    }

    void freshIdAvoidsEverySavedId() {
        RemoteSourceList saved;
        for (int id = 0; id < 1000; ++id) {
            if (id != 417)
                saved.append(std::make_shared<RemoteSource>(id, QString(), QString(), 0));
        }
        // One id left: it is the only answer.
        for (int i = 0; i < 20; ++i)
            QCOMPARE(SourceLogin::freshId(saved), 417);

        // Ids were appended in rising order, so the last record holds 999 and the free ids are now
        // 417 and 999.
        saved.removeLast(); // frees 999
        QSet<int> seen;
        // If both free ids are equally likely, 200 draws practically cannot miss one of them.
        for (int i = 0; i < 200; ++i)
            seen.insert(SourceLogin::freshId(saved));
        QCOMPARE(seen, QSet<int>({417, 999}));
    }

    void freshIdStaysInRange() {
        const RemoteSourceList none;
        for (int i = 0; i < 500; ++i) {
            const int id = SourceLogin::freshId(none);
            QVERIFY(id >= 0 && id <= 999);
        }
        RemoteSourceList full;
        for (int id = 0; id < 1000; ++id)
            full.append(std::make_shared<RemoteSource>(id, QString(), QString(), 0));
        // With all 1000 ids taken no free one exists; the call must still return, and stay in
        // range.
        const int id = SourceLogin::freshId(full);
        QVERIFY(id >= 0 && id <= 999);
    }
};

QTEST_MAIN(TestSourceLogin)
#include "test_source_login.moc"

/*
 * Tests the store that keeps the list of remote sources in urls.json: reading, exact bytes,
 * errors, the order of overlapping calls and file permissions. A missing or empty file is a result
 * without success, while an unusable one throws StoreFileError and stays as it was. save returns
 * at once and gives nothing to wait for, so tests await a later get, which finishes after the save
 * before it. change reads, edits and writes as one turn, so overlapping changes build on each
 * other. Sources are held by shared pointers, so lists are compared through their values.
 */
#include "common/errors.h"
#include "services/url_service.h"
#include "support/await.h"
#include "support/stdout_capture.h"
#include "support/test_data_dir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtTest>
#include <limits>
#include <set>

// Needed for a list of sources to serve as a column type in the data tables.
Q_DECLARE_METATYPE(RemoteSourceList)

namespace {
RemoteSourcePtr source(int id, const QString& baseUrl, const QString& jwt, qint64 expireAt) {
    return std::make_shared<RemoteSource>(id, baseUrl, jwt, expireAt);
}

// JSON test text with ' for " (keeps the tables readable).
QByteArray j(const char* text) {
    // Backslashes pass through unchanged: \\' in a C++ literal ends up as the JSON escape for a
    // double quote.
    return QByteArray(text).replace('\'', '"');
}

// The four values of each source, for comparing lists.
QStringList values(const RemoteSourceList& sources) {
    // Comparing the lists directly would compare pointers, and a list read from the file holds new
    // objects.
    QStringList out;
    // The four texts go in with a single arg call, which replaces all markers in one pass. With
    // chained calls, a %1 inside a baseUrl would be taken for a marker.
    for (const RemoteSourcePtr& s : sources)
        out << QStringLiteral("%1|%2|%3|%4")
                   .arg(QString::number(s->id), s->baseUrl, s->jwt, QString::number(s->expireAt));
    return out;
}

// Names and bytes of every file in the folder, to show that nothing was touched.
QMap<QString, QByteArray> snapshot(const QString& folder) {
    QMap<QString, QByteArray> files;
    const QDir dir(folder);
    for (const QFileInfo& info : dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
        QFile file(info.filePath());
        // An entry that cannot be opened, such as a folder, gets a fixed text, so its appearance
        // or loss still shows in a comparison.
        files.insert(info.fileName(), file.open(QIODevice::ReadOnly) ? file.readAll() : "(dir)");
    }
    return files;
}
} // namespace

class TestUrlService : public QObject {
    Q_OBJECT

private slots:
    void noFileMeansNoSource() {
        TestDataDir data;
        UrlService service;
        const Result<RemoteSourceList> result = await(service.get());
        QVERIFY(!result.success);
        QCOMPARE(result.message, std::optional(QStringLiteral("No URL Saved")));
        // data is set but empty, so a caller can walk the list without checking success first.
        QVERIFY(result.data && result.data->isEmpty());
        QVERIFY(!await(service.urlExists()));
        QVERIFY2(!QFileInfo::exists(data.path()), "reading must create nothing");
    }

    void emptyFileMeansNoSource() {
        TestDataDir data;
        // Zero bytes count as no file. A file with nothing but white space is an error instead, as
        // the table of corrupt files shows.
        data.writeFile("urls.json", "");
        UrlService service;
        const Result<RemoteSourceList> result = await(service.get());
        QVERIFY(!result.success);
        QCOMPARE(result.message, std::optional(QStringLiteral("No URL Saved")));
        QVERIFY(result.data && result.data->isEmpty());
        QVERIFY(!await(service.urlExists()));
    }

    void emptyListIsASuccessWithoutSource() {
        TestDataDir data;
        data.writeFile("urls.json", "[]");
        UrlService service;
        const Result<RemoteSourceList> result = await(service.get());
        // A valid empty list differs from a missing file in success and message, yet urlExists is
        // false for both.
        QVERIFY(result.success);
        QCOMPARE(result.message, std::nullopt);
        QVERIFY(result.data && result.data->isEmpty());
        QVERIFY(!await(service.urlExists()));
    }

    void twoSourcesInFileOrder() {
        TestDataDir data;
        // Both records have id 7 and both are kept: reading neither merges nor rejects duplicates.
        // The second also shows that member order is free, unknown members are skipped and a
        // negative expireAt is accepted.
        data.writeFile("urls.json",
                       j("[{'id':7,'baseUrl':'https://b.example/','jwt':'t1','expireAt':99},"
                         "{'expireAt':-5,'jwt':'','baseUrl':'https://a.example','id':7,'x':[1]}]"));
        UrlService service;
        const Result<RemoteSourceList> result = await(service.get());
        QVERIFY(result.success);
        QCOMPARE(values(*result.data), (QStringList{QStringLiteral("7|https://b.example/|t1|99"),
                                                    QStringLiteral("7|https://a.example||-5")}));
        QVERIFY(await(service.urlExists()));
    }

    void fileBytes_data() {
        QTest::addColumn<RemoteSourceList>("sources");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty list") << RemoteSourceList{} << QByteArray("[]");
        QTest::newRow("two sources, member order")
            << RemoteSourceList{source(5, "https://a.example/", "abc.def", 1700000000),
                                source(0, "https://b.example", "", 0)}
            << (j("[{'id':5,'baseUrl':'https://a.example/','jwt':'abc.def',"
                  "'expireAt':1700000000},{'id':0,'baseUrl':'https://b.example',"
                  "'jwt':'','expireAt':0}]"));
        // expireAt must stay a 64-bit integer all the way. As a double, 9223372036854775807 would
        // become 9223372036854775808 and no longer fit.
        QTest::newRow("integer limits")
            << RemoteSourceList{source(std::numeric_limits<int>::min(), "u", "j",
                                       std::numeric_limits<qint64>::max())}
            << (j("[{'id':-2147483648,'baseUrl':'u','jwt':'j',"
                  "'expireAt':9223372036854775807}]"));
        // The jwt is two backslashes and a quote. Each character gets a backslash in front, so the
        // file holds six characters for it.
        QTest::newRow("quote and backslash")
            << RemoteSourceList{source(1, "https://x/\"q\"\\p", "\\\\\"", 2)}
            << (j("[{'id':1,'baseUrl':'https://x/\\'q\\'\\\\p','jwt':'\\\\\\\\\\'',"
                  "'expireAt':2}]"));
        QTest::newRow("short escapes")
            << RemoteSourceList{source(1, "a\bb\tc\nd\fe\rf", "", 2)}
            << (j("[{'id':1,'baseUrl':'a\\bb\\tc\\nd\\fe\\rf','jwt':'','expireAt':2}]"));
        QTest::newRow("other control characters")
            << RemoteSourceList{source(1,
                                       QStringLiteral("%1|%2|%3|%4")
                                           .arg(QChar(0x00), QChar(0x01), QChar(0x0b), QChar(0x1f)),
                                       "", 2)}
            << (j("[{'id':1,'baseUrl':'\\u0000|\\u0001|\\u000b|\\u001f','jwt':'',"
                  "'expireAt':2}]"));
        // Half of a surrogate pair has no valid UTF-8 form, so it is written as an escape;
        // otherwise it would be lost on the way back. The letter between the two halves keeps them
        // from forming a pair.
        QTest::newRow("lone surrogates")
            << RemoteSourceList{source(1, QString(QChar(0xd800)) + QChar(0x61) + QChar(0xdfff),
                                       QString(QChar(0xdc0a)), 2)}
            << (j("[{'id':1,'baseUrl':'\\ud800a\\udfff','jwt':'\\udc0a','expireAt':2}]"));
        // A complete pair is written as its four UTF-8 bytes, not as two escapes. The line
        // separator U+2028, the delete character and the slash are not escaped either.
        QTest::newRow("non-ASCII as itself")
            << RemoteSourceList{source(1, QStringLiteral("https://café.example/£"),
                                       QStringLiteral("😀\u2028\x7f/"), 2)}
            << QByteArray("[{\"id\":1,\"baseUrl\":\"https://caf\xc3\xa9.example/\xc2\xa3\","
                          "\"jwt\":\"\xf0\x9f\x98\x80\xe2\x80\xa8\x7f/\",\"expireAt\":2}]");
        // Texts that look like QString::arg markers must come through unchanged, so the encoder
        // may not fill them into a template one after the other.
        QTest::newRow("percent signs stay")
            << RemoteSourceList{source(1, "https://x/%1%2%20", "%3", 2)}
            << (j("[{'id':1,'baseUrl':'https://x/%1%2%20','jwt':'%3','expireAt':2}]"));
        // The baseUrl is a backslash followed by the letters ud800, not a surrogate, so just the
        // backslash is doubled. The expected literal is split before d800 because a C++ hex escape
        // takes in all hex digits that follow it.
        QTest::newRow("escape-like text")
            << RemoteSourceList{source(1, "\\ud800", QString(QChar(0xfdd0)) + "d800", 2)}
            << QByteArray("[{\"id\":1,\"baseUrl\":\"\\\\ud800\",\"jwt\":\"\xef\xb7\x90"
                          "d800\",\"expireAt\":2}]");
    }
    void fileBytes() {
        QFETCH(RemoteSourceList, sources);
        QFETCH(QByteArray, bytes);
        TestDataDir data;
        UrlService service;
        service.save(sources);
        // A read started after a save sees what the save wrote.
        const Result<RemoteSourceList> read = await(service.get());
        // The file may be looked at only now: save was not awaited, and the finished get is what
        // proves that the write has landed.
        QCOMPARE(data.readFile("urls.json"), bytes);
        QVERIFY(read.success);
        QCOMPARE(values(*read.data), values(sources));
        // encode yields the same text without touching a file, so the two must not drift apart.
        QCOMPARE(UrlService::encode(sources).toUtf8(), bytes);
    }

    void missingIdIsDrawnAtEveryReadUntilSaved() {
        TestDataDir data;
        // An absent id and a null id are treated alike: each gets a drawn one. The other three
        // members have no such fallback.
        data.writeFile("urls.json", j("[{'baseUrl':'https://a','jwt':'','expireAt':1},"
                                      "{'id':null,'baseUrl':'https://b','jwt':'','expireAt':2}]"));
        UrlService service;
        std::set<int> seen;
        RemoteSourceList last;
        for (int read = 0; read < 40; ++read) {
            last = *await(service.get()).data;
            for (const RemoteSourcePtr& s : last) {
                QVERIFY2(s->id >= 0 && s->id <= 999, qPrintable(QString::number(s->id)));
                seen.insert(s->id);
            }
        }
        // 40 reads of two sources make 80 draws from 1000 ids. Ids that were fixed after the first
        // read would give at most two values, so more than ten proves new draws while leaving
        // ample room for repeats.
        QVERIFY2(seen.size() > 10, "the id must be drawn anew at every read");
        // Saving writes the drawn ids into the file, so from here on reads find an id and stop
        // drawing.
        service.save(last);
        const RemoteSourceList first = *await(service.get()).data;
        const RemoteSourceList second = *await(service.get()).data;
        QCOMPARE(values(first), values(last));
        QCOMPARE(values(second), values(last));
    }

    void corruptFileIsAnErrorAndStaysUntouched_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("problem");
        const auto row = [](const char* tag, const QByteArray& bytes, const char* problem) {
            QTest::newRow(tag) << bytes << QString::fromLatin1(problem);
        };
        // Three valid members without id or braces, so that a row can put a bad id in front and
        // the id alone is at fault.
        const QByteArray good = j("'baseUrl':'https://a','jwt':'t','expireAt':1");
        row("not JSON", "hello", "not valid JSON");
        row("white space only", " \n", "not valid JSON");
        row("cut short", j("[{'id':1,'baseUrl':'https://a','jw"), "not valid JSON");
        row("trailing text", "[] x", "not valid JSON");
        row("object", "{" + good + "}", "not a JSON list");
        // This is a JSON text whose content looks like a list; it must not be parsed a second
        // time.
        row("text", j("'[]'"), "not a JSON list");
        row("null", "null", "not a JSON list");
        row("number element", "[1]", "not a JSON object");
        row("null element", "[null]", "not a JSON object");
        row("array element", "[[]]", "not a JSON object");
        row("id text", j("[{'id':'1',") + good + "}]", "\"id\" is not an integer");
        // The way the number is written counts: 1.0 has a whole value but is still refused as an
        // integer.
        row("id real", j("[{'id':1.0,") + good + "}]", "\"id\" is not an integer");
        // One more than the largest 32-bit int, 2147483647. It must be refused, not wrapped round
        // to a negative id.
        row("id too large", j("[{'id':2147483648,") + good + "}]", "\"id\" is out of range");
        row("baseUrl number", j("[{'id':1,'baseUrl':5,'jwt':'t','expireAt':1}]"),
            "\"baseUrl\" is not a text");
        row("baseUrl missing", j("[{'id':1,'jwt':'t','expireAt':1}]"), "no \"baseUrl\"");
        row("jwt null", j("[{'id':1,'baseUrl':'https://a','jwt':null,'expireAt':1}]"),
            "\"jwt\" is not a text");
        row("jwt missing", j("[{'id':1,'baseUrl':'https://a','expireAt':1}]"), "no \"jwt\"");
        row("expireAt text", j("[{'id':1,'baseUrl':'https://a','jwt':'t','expireAt':'1'}]"),
            "\"expireAt\" is not an integer");
        row("expireAt real", j("[{'id':1,'baseUrl':'https://a','jwt':'t','expireAt':1.5}]"),
            "\"expireAt\" is not an integer");
        // One more than the largest 64-bit value, which the integer limits row above accepts.
        row("expireAt too large",
            j("[{'id':1,'baseUrl':'https://a','jwt':'t','expireAt':9223372036854775808}]"),
            "\"expireAt\" is out of range");
        row("expireAt missing", j("[{'id':1,'baseUrl':'https://a','jwt':'t'}]"), "no \"expireAt\"");
        // One bad record makes the whole file unusable, so no shortened list is returned that a
        // later save could write over the good records. The value true is not taken as 1.
        row("second element bad", "[{\"id\":1," + good + "},{\"id\":true," + good + "}]",
            "\"id\" is not an integer");
        // The byte 0xff occurs nowhere in valid UTF-8. It is reported as such instead of being
        // replaced by a substitute character.
        row("not UTF-8", "[{\"id\":1,\"baseUrl\":\"\xff\",\"jwt\":\"\",\"expireAt\":1}]",
            "not valid UTF-8");
    }
    void corruptFileIsAnErrorAndStaysUntouched() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, problem);
        TestDataDir data;
        data.writeFile("urls.json", bytes);
        const auto before = snapshot(data.path());
        UrlService service;
        // Both ways of reading must report the error; urlExists may not answer a plain false for a
        // file it cannot read.
        for (int call = 0; call < 2; ++call) {
            try {
                if (call == 0)
                    await(service.get());
                else
                    await(service.urlExists());
                QFAIL("no error for a corrupt file");
            } catch (const StoreFileError& error) {
                QCOMPARE(error.path(), data.file("urls.json"));
                QVERIFY2(error.text().contains(data.file("urls.json")), qPrintable(error.text()));
                QVERIFY2(error.problem().contains(problem), qPrintable(error.problem()));
            }
        }
        QCOMPARE(snapshot(data.path()), before);
    }

    void unreadableFileIsAnError() {
        TestDataDir data;
        // Something is there but cannot be read, so this must not pass for the missing file that
        // means no source.
        QVERIFY(QDir().mkpath(data.file("urls.json"))); // a folder where the file should be
        UrlService service;
        try {
            await(service.get());
            QFAIL("no error for an unreadable file");
        } catch (const StoreFileError& error) {
            QCOMPARE(error.path(), data.file("urls.json"));
        }
        QVERIFY_THROWS_EXCEPTION(StoreFileError, await(service.urlExists()));
        QVERIFY(QFileInfo(data.file("urls.json")).isDir());
    }

    void savesLandInCallOrderWithTheValuesOfTheirCall() {
        TestDataDir data;
        UrlService service;
        // One record is shared by all 30 lists and changed between the calls. If save kept the
        // pointers and encoded later, several files would carry a token from a later round.
        const RemoteSourcePtr shared = source(1, "https://a", "first", 1);
        std::vector<QCoro::Task<Result<RemoteSourceList>>> reads;
        for (int i = 0; i < 30; ++i) {
            shared->jwt = QStringLiteral("token-%1").arg(i);
            RemoteSourceList list{shared};
            // List lengths run 1, 2, 3 and repeat, so a read shows by its size as well as its
            // token which save it saw. For i = 5 there are two extra records, three in all.
            for (int extra = 0; extra < i % 3; ++extra)
                list.append(source(extra, QStringLiteral("https://extra"), QString(), extra));
            service.save(list);
            // Started but not awaited, so saves and reads pile up. Each read must see the save
            // just before it and not one queued later.
            reads.push_back(service.get());
        }
        // Changes the shared record while work may still be waiting, to show that even the last
        // save took its values when it was called.
        shared->jwt = QStringLiteral("changed after the last save");
        for (int i = 0; i < 30; ++i) {
            // A task can be moved but not copied, so it is moved out of the vector to be awaited.
            const Result<RemoteSourceList> read = await(std::move(reads[size_t(i)]));
            QCOMPARE(read.data->size(), 1 + i % 3);
            QCOMPARE(read.data->first()->jwt, QStringLiteral("token-%1").arg(i));
        }
        QVERIFY(data.readFile("urls.json").contains("token-29"));
    }

    // Changes started together through copies of one store: each starts from the file as the
    // previous one left it, so none is lost.
    void changesTakeTurnsFromTheLatestFile() {
        TestDataDir data;
        data.writeFile("urls.json", j("[{'id':0,'baseUrl':'https://a','jwt':'t','expireAt':1}]"));
        const UrlService service;
        std::vector<QCoro::Task<RemoteSourceList>> changes;
        for (int i = 1; i <= 20; ++i) {
            const UrlService copy = service;
            // Odd numbers go through the original and even ones through a copy, so the turns must
            // be shared between copies and not kept by each object.
            const UrlService& through = i % 2 ? service : copy;
            // i is captured by value because the edit may run after the loop has moved on.
            changes.push_back(through.change([i](RemoteSourceList& sources) {
                sources.append(source(i, QStringLiteral("https://s%1").arg(i), QString(), i));
                return true;
            }));
            // This change is queued after ten additions, so it sits at index 10 of the tasks and
            // makes 21 of them in all.
            if (i == 10) {
                // A token saved in between lands in the first record, with the added ones kept.
                changes.push_back(service.change([](RemoteSourceList& sources) {
                    sources.first()->jwt = QStringLiteral("new");
                    return true;
                }));
            }
        }
        for (size_t i = 0; i < changes.size(); ++i) {
            const RemoteSourceList after = await(std::move(changes[i]));
            // The file starts with one source. Index 0 leaves 2 and index 9 leaves 11; index 10
            // changes just the token and still leaves 11; index 20 leaves 21.
            QCOMPARE(after.size(), qsizetype(i < 10 ? i + 2 : i + 1));
        }
        const RemoteSourceList saved = await(service.get()).data.value();
        QCOMPARE(saved.size(), 21);
        QCOMPARE(saved.first()->jwt, QStringLiteral("new"));
        // Ids in rising order show that the changes ran in the order in which they were started.
        for (int i = 0; i <= 20; ++i)
            QCOMPARE(saved[i]->id, i);
    }

    // An edit that declines, or a file that cannot be used, leaves the file as it is.
    void changeThatWritesNothing_data() {
        QTest::addColumn<QByteArray>("bytes"); // empty: no file
        QTest::addColumn<bool>("unusable");
        QTest::newRow("declined, no file") << QByteArray() << false;
        QTest::newRow("declined, a source")
            << j("[{'id':1,'baseUrl':'https://a','jwt':'t','expireAt':1}]") << false;
        QTest::newRow("not JSON") << QByteArray("[{") << true;
        QTest::newRow("not a list") << j("{'id':1}") << true;
    }
    void changeThatWritesNothing() {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, unusable);
        TestDataDir data;
        // For the row without bytes no file is made, so the comparison at the end also shows that
        // a declined edit does not create one.
        if (!bytes.isEmpty())
            data.writeFile("urls.json", bytes);
        const auto before = snapshot(data.path());
        const UrlService service;
        bool edited = false;
        // The flag is captured by reference, so it has to outlive the task; both branches below
        // await the task before the function goes on to its end.
        auto change = service.change([&edited](RemoteSourceList&) {
            edited = true;
            return false;
        });
        if (unusable) {
            QVERIFY_THROWS_EXCEPTION(StoreFileError, await(std::move(change)));
            // The file is read and checked before the edit runs, so an edit is not called with an
            // empty list in place of an unusable one.
            QVERIFY(!edited);
        } else {
            await(std::move(change));
            QVERIFY(edited);
        }
        QCOMPARE(snapshot(data.path()), before);
    }

    void failedSaveIsPrintedWithoutTheToken() {
        TestDataDir data;
        data.writeFile("blocker", "a file where a folder should be");
        UrlService service(data.file("blocker/urls.json"));
        // write hands its failure to the caller as an exception, while save below, which nobody
        // awaits, can only print it.
        QVERIFY_THROWS_EXCEPTION(FileError,
                                 await(service.write({source(1, "https://a", "SECRET-TOKEN", 1)})));
        QByteArray printed;
        {
            // The block ends the capture before the checks, because Qt Test by default writes its
            // own messages to stdout as well.
            StdoutCapture capture;
            service.save({source(1, "https://a", "SECRET-TOKEN", 1)});
            // There is no task to await, so the test runs the event loop until something is
            // printed, for at most 10 seconds.
            QTRY_VERIFY_WITH_TIMEOUT(!capture.bytes().isEmpty(), 10000);
            printed = capture.bytes();
        }
        QVERIFY2(printed.contains(data.file("blocker/urls.json").toUtf8()), printed.constData());
        // The failed write holds the token in its data, so the message must be built from the path
        // and the problem, not from the content.
        QVERIFY2(!printed.contains("SECRET-TOKEN"), printed.constData());
    }

#ifdef Q_OS_LINUX
    void filesAreReadableByTheirOwnerOnly() {
        TestDataDir data;
        UrlService service;
        service.save({source(1, "https://a", "token", 1)});
        // Waits for the save to land; without it the permissions could be read before the file
        // exists.
        await(service.get());
        // Read and write bits for everyone but the owner. Masking with these leaves nothing when
        // access is as narrow as required.
        const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                            QFileDevice::ReadOther | QFileDevice::WriteOther;
        QCOMPARE(QFile::permissions(data.file("urls.json")) & others, QFileDevice::Permissions());
        // The folder is held to the same rule as the file.
        QCOMPARE(QFile::permissions(data.path()) & others, QFileDevice::Permissions());
        // A file that was readable by all before is narrowed by the next save.
        QFile::setPermissions(data.file("urls.json"),
                              QFile::permissions(data.file("urls.json")) | QFileDevice::ReadOther);
        // Permissions must be set at each save, not just when the file is first created, or the
        // added bit would survive.
        service.save({source(1, "https://a", "token2", 1)});
        await(service.get());
        QCOMPARE(QFile::permissions(data.file("urls.json")) & others, QFileDevice::Permissions());
    }
#endif
};

QTEST_GUILESS_MAIN(TestUrlService)
#include "test_url_service.moc"

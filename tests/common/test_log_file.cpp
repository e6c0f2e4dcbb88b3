#include "common/log_file.h"
#include "support/scoped_env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <filesystem>

namespace {

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

namespace fs = std::filesystem;

fs::perms modeOf(const QString& path) {
    return fs::status(path.toStdString()).permissions() & fs::perms::mask;
}

constexpr fs::perms ownerReadWrite = fs::perms::owner_read | fs::perms::owner_write;

} // namespace

class TestLogFile : public QObject {
    Q_OBJECT

private slots:
    void linesAreTimestampedInAnOwnerOnlyFileAndFolder() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("state/orvak/orvak.log"));
        LogFile log(path);
        QVERIFY(log.write(QStringLiteral("first line")));
        QVERIFY(log.write(QStringLiteral("second\nline")));

        const QStringList lines = QString::fromUtf8(readAll(path)).split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 4); // two entries, the second continued, and the final newline
        const QRegularExpression stamp(
            QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}(Z|[+-]\d\d:\d\d) )"));
        QVERIFY2(stamp.match(lines.at(0)).hasMatch(), qPrintable(lines.at(0)));
        QVERIFY(lines.at(0).endsWith(QLatin1String(" first line")));
        QVERIFY(stamp.match(lines.at(1)).hasMatch());
        QVERIFY(lines.at(1).endsWith(QLatin1String(" second")));
        QCOMPARE(lines.at(2), QStringLiteral("    line"));

        QVERIFY(modeOf(path) == ownerReadWrite);
        QVERIFY(modeOf(QFileInfo(path).absolutePath()) == fs::perms::owner_all);
    }

    void anExistingOpenFileIsMadeOwnerOnly() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("orvak.log"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        fs::permissions(path.toStdString(), fs::perms::owner_read | fs::perms::owner_write |
                                                fs::perms::group_read | fs::perms::others_read);
        QVERIFY(modeOf(path) != ownerReadWrite);
        QVERIFY(LogFile(path).write(QStringLiteral("x")));
        QVERIFY(modeOf(path) == ownerReadWrite);
    }

    void rotation_data() {
        QTest::addColumn<int>("lines");
        QTest::addColumn<QStringList>("expectedFiles");
        QTest::addColumn<QString>("newestInCurrent");
        QTest::addColumn<QString>("oldestKept");

        // Each line is 100 bytes with its timestamp; the limit holds 10 lines per file.
        QTest::newRow("under the limit")
            << 10 << QStringList{QStringLiteral("orvak.log")} << QStringLiteral("line 009")
            << QStringLiteral("line 000");
        QTest::newRow("one line over")
            << 11 << QStringList{QStringLiteral("orvak.log"), QStringLiteral("orvak.log.1")}
            << QStringLiteral("line 010") << QStringLiteral("line 000");
        QTest::newRow("three files full")
            << 30
            << QStringList{QStringLiteral("orvak.log"), QStringLiteral("orvak.log.1"),
                           QStringLiteral("orvak.log.2")}
            << QStringLiteral("line 029") << QStringLiteral("line 000");
        QTest::newRow("oldest dropped")
            << 45
            << QStringList{QStringLiteral("orvak.log"), QStringLiteral("orvak.log.1"),
                           QStringLiteral("orvak.log.2")}
            << QStringLiteral("line 044") << QStringLiteral("line 020");
    }

    void rotation() {
        QFETCH(int, lines);
        QFETCH(QStringList, expectedFiles);
        QFETCH(QString, newestInCurrent);
        QFETCH(QString, oldestKept);

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("orvak.log"));
        const QString sample = QStringLiteral("line 000 ");
        LogFile probe(dir.filePath(QStringLiteral("probe.log")));
        QVERIFY(probe.write(sample));
        const qint64 stampedPrefix = readAll(probe.path()).size() - sample.size() - 1;
        const QString padding(100 - stampedPrefix - sample.size() - 1, QLatin1Char('.'));
        QFile::remove(probe.path());

        LogFile log(path, 1000, 3);
        for (int i = 0; i < lines; ++i) {
            const QString text =
                QStringLiteral("line %1 ").arg(i, 3, 10, QLatin1Char('0')) + padding;
            QVERIFY(log.write(text));
        }

        QCOMPARE(QDir(dir.path()).entryList(QDir::Files, QDir::Name), expectedFiles);
        for (const QString& name : expectedFiles) {
            const QString file = dir.filePath(name);
            QVERIFY2(QFileInfo(file).size() <= 1000, qPrintable(name));
            QVERIFY2(modeOf(file) == ownerReadWrite, qPrintable(name));
        }
        const QByteArray current = readAll(path);
        QVERIFY(current.contains(newestInCurrent.toUtf8()));
        QByteArray all;
        for (auto it = expectedFiles.crbegin(); it != expectedFiles.crend(); ++it)
            all += readAll(dir.filePath(*it));
        QVERIFY2(all.indexOf(' ' + oldestKept.toUtf8()) > 0 &&
                     all.indexOf(' ' + oldestKept.toUtf8()) < 40,
                 "the oldest kept line opens the oldest file");
        // Every line in the kept files, in order, without gaps.
        const int first = oldestKept.mid(5).toInt();
        QCOMPARE(all.count('\n'), lines - first);
    }

    void secretsAndTokensAreHidden_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("secret");
        QTest::addColumn<QString>("expected");

        QTest::newRow("registered secret")
            << QStringLiteral("login with 123abcdef failed") << QStringLiteral("123abcdef")
            << QStringLiteral("login with [hidden] failed");
        QTest::newRow("bearer header")
            << QStringLiteral("sent Authorization: Bearer s3cr3t-t0ken, refused") << QString()
            << QStringLiteral("sent Authorization: Bearer [hidden], refused");
        QTest::newRow("jwt in JSON")
            << QStringLiteral(R"(reply {"jwt":"opaque-token-1","expireAt":5})") << QString()
            << QStringLiteral(R"(reply {"jwt":"[hidden]","expireAt":5})");
        QTest::newRow("jwt in quoted JSON")
            << QStringLiteral("reply \"{\\\"jwt\\\":\\\"opaque-token-1\\\"}\"") << QString()
            << QStringLiteral("reply \"{\\\"jwt\\\":\\\"[hidden]\\\"}\"");
        QTest::newRow("jwt in a query") << QStringLiteral("GET /orders?jwt=abc123&x=1") << QString()
                                        << QStringLiteral("GET /orders?jwt=[hidden]&x=1");
        QTest::newRow("bare JWT")
            << QStringLiteral("token eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxIn0.c2lnbmF0dXJl expired")
            << QString() << QStringLiteral("token [hidden] expired");
        QTest::newRow("host names stay")
            << QStringLiteral("cannot reach https://orders.example-shop.co.uk:8443/app")
            << QString()
            << QStringLiteral("cannot reach https://orders.example-shop.co.uk:8443/app");
    }

    void secretsAndTokensAreHidden() {
        QFETCH(QString, line);
        QFETCH(QString, secret);
        QFETCH(QString, expected);

        QTemporaryDir dir;
        LogFile log(dir.filePath(QStringLiteral("orvak.log")));
        log.hide(secret);
        QVERIFY(log.write(line));
        const QString written = QString::fromUtf8(readAll(log.path())).trimmed();
        QCOMPARE(written.section(QLatin1Char(' '), 1), expected);
    }

    void defaultPath_data() {
        QTest::addColumn<QString>("stateHome");
        QTest::addColumn<QString>("expected");
        QTest::newRow("set") << QStringLiteral("/tmp/state-home")
                             << QStringLiteral("/tmp/state-home/orvak/orvak.log");
        QTest::newRow("unset") << QString()
                               << QDir::homePath() +
                                      QStringLiteral("/.local/state/orvak/orvak.log");
        QTest::newRow("relative is ignored")
            << QStringLiteral("relative/state")
            << QDir::homePath() + QStringLiteral("/.local/state/orvak/orvak.log");
    }

    void defaultPath() {
#if defined(Q_OS_WIN)
        QSKIP("The log lives under %LOCALAPPDATA% on Windows");
#endif
        QFETCH(QString, stateHome);
        QFETCH(QString, expected);
        ScopedEnv env("XDG_STATE_HOME",
                      stateHome.isEmpty() ? std::nullopt : std::optional<QString>(stateHome));
        QCOMPARE(LogFile::defaultPath(), expected);
    }

    void unwritableLocationFailsQuietly() {
        QTemporaryDir dir;
        const QString blocker = dir.filePath(QStringLiteral("file"));
        QFile file(blocker);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        LogFile log(blocker + QStringLiteral("/orvak/orvak.log"));
        QVERIFY(!log.write(QStringLiteral("nowhere to go")));
    }
};

QTEST_GUILESS_MAIN(TestLogFile)
#include "test_log_file.moc"

#include "common/diagnostics.h"
#include "common/log_file.h"
#include "support/stdout_capture.h"

#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QString readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

Q_LOGGING_CATEGORY(testCategory, "orvak.test")

} // namespace

class TestDiagnostics : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    std::shared_ptr<LogFile> m_log;

private slots:
    void init() {
        QFile::remove(m_dir.filePath(QStringLiteral("orvak.log")));
        m_log = std::make_shared<LogFile>(m_dir.filePath(QStringLiteral("orvak.log")));
        setDiagnosticsLog(m_log);
    }

    void cleanup() { setDiagnosticsLog(nullptr); }

    void diagnosticsGoToStandardOutputAndTheLog() {
        StdoutCapture capture;
        printDiagnostic(QStringLiteral("Fetching orders from https://shop.test failed"));
        QCOMPARE(capture.bytes(), QByteArray("Fetching orders from https://shop.test failed\n"));
        const QString log = readAll(m_log->path());
        QVERIFY2(log.endsWith(QLatin1String(" Fetching orders from https://shop.test failed\n")),
                 qPrintable(log));
    }

    // Standard output keeps its fixed text; the log has the line with its context.
    void logLinesCarryTheirContext() {
        StdoutCapture capture;
        printDiagnostic(QStringLiteral("Success"), QStringLiteral("Success: https://shop.test"));
        logDiagnostic(QStringLiteral("only in the log"));
        QCOMPARE(capture.bytes(), QByteArray("Success\n"));
        const QStringList lines =
            readAll(m_log->path()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[0].section(QLatin1Char(' '), 1),
                 QStringLiteral("Success: https://shop.test"));
        QCOMPARE(lines[1].section(QLatin1Char(' '), 1), QStringLiteral("only in the log"));
        // A secret hidden from now on never reaches the log.
        hideInLog(QStringLiteral("pa55-w0rd"));
        logDiagnostic(QStringLiteral("login with pa55-w0rd"));
        QVERIFY(!readAll(m_log->path()).contains(QLatin1String("pa55-w0rd")));
    }

    void qtMessagesGoToTheLogWithTheirLevel() {
        qWarning("a warning from Qt %d", 42);
        qCCritical(testCategory) << "a critical one";
        const QStringList lines =
            readAll(m_log->path()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 2);
        QVERIFY2(lines.at(0).endsWith(QLatin1String(" Qt warning: a warning from Qt 42")),
                 qPrintable(lines.at(0)));
        QVERIFY2(lines.at(1).endsWith(QLatin1String(" Qt critical: orvak.test: a critical one")),
                 qPrintable(lines.at(1)));
    }

    void noLogAfterItIsUnset() {
        setDiagnosticsLog(nullptr);
        printDiagnostic(QStringLiteral("only on standard output"));
        qWarning("only on standard error");
        QVERIFY(!QFile::exists(m_log->path()));
    }

    // The client secret and bearer tokens stay out of the log on both routes, while standard
    // output shows the line as the code wrote it (no code prints them there; this guards the
    // file a shop owner sends away).
    void secretAndTokensNeverReachTheLog() {
        const QString secret = QStringLiteral("417zqxwvut");
        const QString token = QStringLiteral("eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiJhYiJ9.Zm9vYmFy");
        m_log->hide(secret);
        {
            StdoutCapture capture;
            printDiagnostic(QStringLiteral("login body {\"secret\":\"%1\"}").arg(secret));
            printDiagnostic(QStringLiteral("Authorization: Bearer %1").arg(token));
        }
        qWarning() << "reply" << QStringLiteral("{\"jwt\":\"%1\",\"expireAt\":1}").arg(token);
        const QString log = readAll(m_log->path());
        QCOMPARE(log.count(QLatin1Char('\n')), 3);
        QVERIFY2(!log.contains(secret), qPrintable(log));
        QVERIFY2(!log.contains(token), qPrintable(log));
        QVERIFY2(!log.contains(QLatin1String("Zm9vYmFy")), qPrintable(log));
        QCOMPARE(log.count(QLatin1String("[hidden]")), 3);
    }
};

QTEST_GUILESS_MAIN(TestDiagnostics)
#include "test_diagnostics.moc"

// The test-only poll interval setting.

#include "config/poll_interval.h"

#include "support/scoped_env.h"

#include <QTest>
#include <optional>

using std::chrono::milliseconds;

class TestPollInterval : public QObject {
    Q_OBJECT

private slots:
    void environmentReplacesTheStandardInterval_data() {
        QTest::addColumn<std::optional<QString>>("value");
        QTest::addColumn<int>("expectedMs");
        QTest::newRow("unset") << std::optional<QString>() << 30000;
        // Holds an empty string, while the row above holds nothing and leaves the variable unset.
        // Both must give the standard 30000.
        QTest::newRow("empty") << std::optional<QString>(QString()) << 30000;
        QTest::newRow("a short interval") << std::optional<QString>(QStringLiteral("400")) << 400;
        QTest::newRow("one millisecond") << std::optional<QString>(QStringLiteral("1")) << 1;
        // The smallest value accepted is 1: zero and negative numbers fall back to the standard
        // interval.
        QTest::newRow("zero") << std::optional<QString>(QStringLiteral("0")) << 30000;
        QTest::newRow("negative") << std::optional<QString>(QStringLiteral("-5")) << 30000;
        QTest::newRow("not a number") << std::optional<QString>(QStringLiteral("fast")) << 30000;
        // Digits at the start are not enough; "300ms" must not be read as 300.
        QTest::newRow("with a unit") << std::optional<QString>(QStringLiteral("300ms")) << 30000;
    }

    void environmentReplacesTheStandardInterval() {
        QFETCH(std::optional<QString>, value);
        QFETCH(int, expectedMs);
        // Needs a name: an unnamed temporary would be destroyed at the semicolon, before the next
        // line reads the variable.
        const ScopedEnv env("ORVAK_POLL_INTERVAL_MS", value);
        QCOMPARE(pollIntervalFromEnvironment(milliseconds(30000)), milliseconds(expectedMs));
    }
};

QTEST_GUILESS_MAIN(TestPollInterval)
#include "test_poll_interval.moc"

/*
 * Checks how the program registers itself to start at login through a value in the Windows Run
 * key, with an in-memory key in place of the registry. The registrar turns the path into the
 * value's text, compares it with what is stored, and writes or removes it through the RunKey
 * interface. StartAtLogin sits on top and asks for a write when the stored value does not fit.
 * Several fake keys can share one RunKeyContents, so the test sees what was stored, counts the
 * writes and can make them fail.
 */
#include "common/errors.h"
#include "platform/run_key_login_item_registrar.h"
#include "support/stdout_capture.h"
#include "ui/start_at_login.h"

#include <QtTest>
#include <memory>

namespace {

const QString name = QStringLiteral("Orvak");
const QString path = QStringLiteral("C:/Program Files/Orvak/orvak.exe");
// The exact text expected for the path above: backslashes, and quotes around it, because Windows
// can split an unquoted command line at the space in Program Files.
const QString written = QStringLiteral("\"C:\\Program Files\\Orvak\\orvak.exe\"");

// The Run key in memory; the test keeps a view of it after the registrar took the key.
struct RunKeyContents {
    QVariantMap values;
    // Counts attempts, removals included, so a refused change is counted as well.
    int writes = 0;
    // When false, setString and remove both report failure and leave the values as they are.
    bool writable = true;
};

class FakeRunKey : public RunKey {
public:
    explicit FakeRunKey(std::shared_ptr<RunKeyContents> contents)
        : m_contents(std::move(contents)) {}
    // A name that is not there gives an invalid QVariant. The lookup is case-sensitive, unlike the
    // real registry, so "orvak" and "Orvak" are two separate values here.
    QVariant value(const QString& valueName) const override {
        return m_contents->values.value(valueName);
    }
    bool setString(const QString& valueName, const QString& data) override {
        ++m_contents->writes;
        if (!m_contents->writable)
            return false;
        m_contents->values.insert(valueName, data);
        return true;
    }
    bool remove(const QString& valueName) override {
        ++m_contents->writes;
        if (!m_contents->writable)
            return false;
        m_contents->values.remove(valueName);
        return true;
    }

private:
    std::shared_ptr<RunKeyContents> m_contents;
};

} // namespace

class TestRunKeyLoginItemRegistrar : public QObject {
    Q_OBJECT

private slots:
    void runValueIsTheQuotedNativePath_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("value");
        QTest::newRow("forward slashes") << path << written;
        QTest::newRow("backslashes") << "D:\\orvak\\orvak.exe"
                                     << "\"D:\\orvak\\orvak.exe\"";
        // The quotes are added even when the path has no space, so there is one form to compare
        // with.
        QTest::newRow("no spaces") << "C:/orvak/orvak.exe"
                                   << "\"C:\\orvak\\orvak.exe\"";
    }
    void runValueIsTheQuotedNativePath() {
        QFETCH(QString, path);
        QFETCH(QString, value);
        QCOMPARE(RunKeyLoginItemRegistrar::runValue(path), value);
    }

    // Start-up registers the program unless the Run key already starts this very executable.
    void startUpKeepsOrRewritesTheRunValue_data() {
        QTest::addColumn<QVariantMap>("before");
        QTest::addColumn<bool>("enabledBefore");
        // The expected number of write attempts: 0 when the stored value already fits, otherwise
        // 1.
        QTest::addColumn<int>("writes");
        const QVariantMap other{{QStringLiteral("Other"), QStringLiteral("\"C:\\other.exe\"")}};
        QTest::newRow("no value") << other << false << 1;
        QTest::newRow("same path") << QVariantMap{{name, written}} << true << 0;
        QTest::newRow("executable moved")
            << QVariantMap{{name, QStringLiteral("\"C:\\Old\\orvak.exe\"")}} << false << 1;
        // The stored text has to match exactly. The same path without quotes, or with an argument
        // after it, counts as not enabled and is written again.
        QTest::newRow("same path without quotes")
            << QVariantMap{{name, QStringLiteral("C:\\Program Files\\Orvak\\orvak.exe")}} << false
            << 1;
        QTest::newRow("same path with an argument")
            << QVariantMap{{name, written + QStringLiteral(" --hidden")}} << false << 1;
        QTest::newRow("name in another case")
            << QVariantMap{{QStringLiteral("orvak"), QStringLiteral("\"C:\\Old\\orvak.exe\"")}}
            << false << 1;
        // A value of another type must not be taken for a path; it is replaced by the string.
        QTest::newRow("a number, not a string") << QVariantMap{{name, 1}} << false << 1;
    }
    void startUpKeepsOrRewritesTheRunValue() {
        QFETCH(QVariantMap, before);
        QFETCH(bool, enabledBefore);
        QFETCH(int, writes);
        auto contents = std::make_shared<RunKeyContents>();
        contents->values = before;
        // This registrar is only asked for the state, before and after. StartAtLogin takes
        // ownership of a second one, and both work on the same contents.
        RunKeyLoginItemRegistrar registrar(std::make_unique<FakeRunKey>(contents));
        QCOMPARE(registrar.isEnabled(name, path), enabledBefore);

        // The capture has to exist before ensureEnabled runs, so that the empty output below shows
        // a silent success.
        StdoutCapture out;
        StartAtLogin(
            std::make_unique<RunKeyLoginItemRegistrar>(std::make_unique<FakeRunKey>(contents)),
            name, path)
            .ensureEnabled();
        // isEnabled only reads, so the writes counted here come from ensureEnabled.
        QCOMPARE(contents->writes, writes);
        QCOMPARE(out.bytes(), QByteArray());
        QCOMPARE(contents->values.value(name), QVariant(written));
        QVERIFY(registrar.isEnabled(name, path));
        // Values of other names stay as they were.
        for (auto it = before.cbegin(); it != before.cend(); ++it) {
            // The program's own value may have been replaced, so it is left out; the row with
            // "orvak" passes through here and has to keep its old path.
            if (it.key() != name)
                QCOMPARE(contents->values.value(it.key()), it.value());
        }
    }

    void failedWriteIsAFileErrorAndPrinted() {
        auto contents = std::make_shared<RunKeyContents>();
        contents->writable = false;
        RunKeyLoginItemRegistrar registrar(std::make_unique<FakeRunKey>(contents));
        // The registrar itself throws when the key refuses the write, and the failed attempt must
        // not leave it reporting enabled.
        QVERIFY_THROWS_EXCEPTION(FileError, registrar.enable(name, path));
        QVERIFY(!registrar.isEnabled(name, path));

        StdoutCapture out;
        // With the same refusal, ensureEnabled prints a message and lets no exception out, so the
        // program can go on starting.
        StartAtLogin(
            std::make_unique<RunKeyLoginItemRegistrar>(std::make_unique<FakeRunKey>(contents)),
            name, path)
            .ensureEnabled();
        QVERIFY2(out.bytes().contains("Start at login could not be registered"),
                 out.bytes().constData());
        QVERIFY(contents->values.isEmpty());
    }

    // Turning start at login off removes only this program's value; nothing to remove is fine,
    // and a key that cannot be written is a FileError.
    void disableRemovesOnlyThisValue() {
        auto contents = std::make_shared<RunKeyContents>();
        contents->values.insert(QStringLiteral("Other"), QStringLiteral("\"C:\\other.exe\""));
        RunKeyLoginItemRegistrar registrar(std::make_unique<FakeRunKey>(contents));
        // Nothing is stored under this name yet, so disable must return without attempting a
        // write.
        registrar.disable(name);
        QCOMPARE(contents->writes, 0);
        registrar.enable(name, path);
        registrar.disable(name);
        QVERIFY(!registrar.isEnabled(name, path));
        QVERIFY(!contents->values.contains(name));
        // The one value left is "Other", which was there before.
        QCOMPARE(contents->values.size(), 1);

        registrar.enable(name, path);
        contents->writable = false;
        QVERIFY_THROWS_EXCEPTION(FileError, registrar.disable(name));
        // A failed removal leaves the value in place, so the state still has to read as enabled.
        QVERIFY(registrar.isEnabled(name, path));
    }
};

QTEST_GUILESS_MAIN(TestRunKeyLoginItemRegistrar)
#include "test_run_key_login_item_registrar.moc"

/*
 * Checks how a login item is kept as a desktop entry file in the autostart folder, against real
 * files in a temporary config folder. Some tests call XdgLoginItemRegistrar directly, where
 * failures are thrown as FileError; others go through StartAtLogin, which turns them into printed
 * text. Enabling first compares the entry's parsed command with the wanted path and writes only on
 * a difference. XDG_CONFIG_HOME must point at the temporary folder before any entry path is asked
 * for, which init does.
 */
#include "common/errors.h"
#include "platform/xdg_login_item_registrar.h"
#include "support/scoped_env.h"
#include "support/stdout_capture.h"
#include "ui/start_at_login.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A missing or unreadable file gives the same empty result as an empty one, so callers compare
// with expected content or check existence separately.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Creates the parent folders first, as the config folder starts out empty. A failed QVERIFY here
// marks the test as failed but returns only from this helper, not from the test.
void writeAll(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Moves the file's modification time an hour back, so a rewrite shows in its mtime.
QDateTime ageFile(const QString& path) {
    const QDateTime old = QDateTime::currentDateTime().addSecs(-3600);
    QFile file(path);
    // ReadWrite keeps the content, unlike plain WriteOnly, which would truncate it. An invalid
    // date reports failure, and callers check for it.
    if (!file.open(QIODevice::ReadWrite) ||
        !file.setFileTime(old, QFileDevice::FileModificationTime))
        return {};
    file.close();
    // Read back from the disk instead of returning the wanted time, since a file system may store
    // times more coarsely and an exact comparison would then fail.
    return QFileInfo(path).lastModified();
}

// Each call builds a new registrar, so nothing carries over between calls except the files on
// disk.
StartAtLogin startAtLogin(const QString& path) {
    return StartAtLogin(std::make_unique<XdgLoginItemRegistrar>(), QStringLiteral("Orvak"), path);
}

} // namespace

class TestXdgLoginItemRegistrar : public QObject {
    Q_OBJECT

private slots:
    // Runs before each test and each data row, so every row begins without an entry. The folder
    // comes first because the variable needs its path.
    void init() {
        m_config = std::make_unique<QTemporaryDir>();
        m_env = std::make_unique<ScopedEnv>("XDG_CONFIG_HOME", m_config->path());
    }
    void cleanup() {
        // The override ends before the folder it names is deleted.
        m_env.reset();
        m_config.reset();
    }

    void entryIsWrittenWhenAbsent() {
        const QString entry = m_config->path() + QStringLiteral("/autostart/Orvak.desktop");
        QCOMPARE(XdgLoginItemRegistrar::entryPath(QStringLiteral("Orvak")), entry);
        XdgLoginItemRegistrar registrar;
        QVERIFY(!registrar.isEnabled(QStringLiteral("Orvak"), QStringLiteral("/opt/orvak/orvak")));

        startAtLogin(QStringLiteral("/opt/orvak/orvak")).ensureEnabled();

        // Compared byte for byte. The path is quoted even though it holds no character that needs
        // it.
        QCOMPARE(readAll(entry), QByteArray("[Desktop Entry]\n"
                                            "Type=Application\n"
                                            "Version=1.0\n"
                                            "Name=Orvak\n"
                                            "Exec=\"/opt/orvak/orvak\"\n"
                                            "Terminal=false\n"
                                            "X-GNOME-Autostart-enabled=true\n"));
        QVERIFY(registrar.isEnabled(QStringLiteral("Orvak"), QStringLiteral("/opt/orvak/orvak")));
        // The same path under another name is not enabled, as each name has its own file.
        QVERIFY(!registrar.isEnabled(QStringLiteral("Other"), QStringLiteral("/opt/orvak/orvak")));
    }

    void entryIsRewrittenWhenThePathDiffers_data() {
        QTest::addColumn<QByteArray>("existing");
        QTest::newRow("moved executable")
            << QByteArray("[Desktop Entry]\nType=Application\nName=Orvak\nExec=/old/place/orvak\n");
        // The executable is right, but the command has two arguments, so it does not count as
        // equal to the path alone.
        QTest::newRow("extra argument") << QByteArray(
            "[Desktop Entry]\nType=Application\nName=Orvak\nExec=\"/opt/orvak/orvak\" --x\n");
        // The path matches, but under an action's group; only Exec in the [Desktop Entry] group
        // counts.
        QTest::newRow("Exec in another group") << QByteArray(
            "[Desktop Entry]\nName=Orvak\n[Desktop Action a]\nExec=/opt/orvak/orvak\n");
        QTest::newRow("no Exec") << QByteArray("[Desktop Entry]\nName=Orvak\n");
    }
    void entryIsRewrittenWhenThePathDiffers() {
        QFETCH(QByteArray, existing);
        const QString entry = XdgLoginItemRegistrar::entryPath(QStringLiteral("Orvak"));
        writeAll(entry, existing);
        const QDateTime before = ageFile(entry);
        QVERIFY(before.isValid());

        startAtLogin(QStringLiteral("/opt/orvak/orvak")).ensureEnabled();

        const QByteArray after = readAll(entry);
        // The leading newline ties the match to the start of a line.
        QVERIFY(after.contains("\nExec=\"/opt/orvak/orvak\"\n"));
        // One Exec line in total shows that the file was replaced, not added to; in the row with
        // another group, that group's Exec is gone too.
        QCOMPARE(after.count("Exec="), 1);
        // With the old time an hour back, this holds even where file times are coarse.
        QVERIFY(QFileInfo(entry).lastModified() > before);
        QVERIFY(XdgLoginItemRegistrar().isEnabled(QStringLiteral("Orvak"),
                                                  QStringLiteral("/opt/orvak/orvak")));
    }

    void entryIsUntouchedWhenThePathIsEqual_data() {
        QTest::addColumn<QByteArray>("existing");
        // The extra X-Kept key would be lost in a rewrite, so its survival shows that the file was
        // left alone.
        QTest::newRow("written by us")
            << QByteArray("[Desktop Entry]\nType=Application\nName=Orvak\n"
                          "Exec=\"/opt/orvak/orvak\"\nX-Kept=yes\n");
        // Equality is judged on the parsed value: spaces around the equals sign, missing quotes
        // and a comment before the group make no difference.
        QTest::newRow("unquoted, spaced key")
            << QByteArray("# comment\n[Desktop Entry]\nName=Orvak\nExec = /opt/orvak/orvak\n");
    }
    void entryIsUntouchedWhenThePathIsEqual() {
        QFETCH(QByteArray, existing);
        const QString entry = XdgLoginItemRegistrar::entryPath(QStringLiteral("Orvak"));
        writeAll(entry, existing);
        const QDateTime before = ageFile(entry);
        QVERIFY(before.isValid());

        startAtLogin(QStringLiteral("/opt/orvak/orvak")).ensureEnabled();

        QCOMPARE(readAll(entry), existing);
        // Catches a rewrite with identical bytes, which the content check above would miss.
        QCOMPARE(QFileInfo(entry).lastModified(), before);
    }

    // The expected values carry two layers of escaping: first the quoting of the argument, then
    // the escaping of string values in a desktop file, which doubles each backslash. The C++
    // literals add a third layer that is not in the file.
    void execQuoting_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("exec");
        QTest::newRow("plain") << "/opt/orvak/orvak"
                               << "\"/opt/orvak/orvak\"";
        QTest::newRow("space") << "/opt/my shop/orvak"
                               << "\"/opt/my shop/orvak\"";
        // The quote first becomes backslash and quote, then the backslash is doubled: the file
        // holds two backslashes before the quote.
        QTest::newRow("quote") << "/opt/a\"b/orvak"
                               << "\"/opt/a\\\\\"b/orvak\"";
        QTest::newRow("dollar and backtick") << "/opt/$x`y`/orvak"
                                             << "\"/opt/\\\\$x\\\\`y\\\\`/orvak\"";
        // One backslash becomes two by quoting and four by the string escaping.
        QTest::newRow("backslash") << "/opt/a\\b/orvak"
                                   << "\"/opt/a\\\\\\\\b/orvak\"";
        // A percent sign starts a field code in Exec, so a literal one is doubled.
        QTest::newRow("percent") << "/opt/100%/orvak"
                                 << "\"/opt/100%%/orvak\"";
        QTest::newRow("non-ASCII") << "/opt/café/orvak"
                                   << "\"/opt/café/orvak\"";
    }
    void execQuoting() {
        QFETCH(QString, path);
        QFETCH(QString, exec);
        QCOMPARE(XdgLoginItemRegistrar::execValue(path), exec);
        // The way back: parsing must undo both layers and give exactly one argument, even for a
        // path with a space.
        QCOMPARE(XdgLoginItemRegistrar::execArguments(exec), QStringList{path});

        XdgLoginItemRegistrar registrar;
        registrar.enable(QStringLiteral("Orvak"), path);
        QVERIFY(registrar.isEnabled(QStringLiteral("Orvak"), path));
        // One character more must not match, so the comparison covers the whole path and not just
        // its beginning.
        QVERIFY(!registrar.isEnabled(QStringLiteral("Orvak"), path + QStringLiteral("x")));
        QVERIFY(readAll(XdgLoginItemRegistrar::entryPath(QStringLiteral("Orvak")))
                    .contains(("\nExec=" + exec + "\n").toUtf8()));
    }

    void execArgumentsOfOtherWriters_data() {
        QTest::addColumn<QString>("exec");
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("unquoted") << "/usr/bin/orvak" << QStringList{"/usr/bin/orvak"};
        QTest::newRow("two arguments")
            << "/usr/bin/orvak --hidden" << QStringList{"/usr/bin/orvak", "--hidden"};
        // Quotes hold the space inside the first argument together, while the space after them
        // separates: two arguments, not three.
        QTest::newRow("quoted and plain") << "\"/a b/orvak\" -x" << QStringList{"/a b/orvak", "-x"};
        // An empty command gives no arguments at all, not one empty argument.
        QTest::newRow("empty") << "" << QStringList{};
    }
    void execArgumentsOfOtherWriters() {
        QFETCH(QString, exec);
        QFETCH(QStringList, arguments);
        QCOMPARE(XdgLoginItemRegistrar::execArguments(exec), arguments);
    }

    void aFailureIsPrintedAndGoesNoFurther() {
        // A file where the autostart folder's parent should be: nothing can be created there.
        QFile blocker(m_config->path() + QStringLiteral("/blocked"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        // Replaces the fixture's setting until the end of this test.
        const ScopedEnv env("XDG_CONFIG_HOME", blocker.fileName());

        XdgLoginItemRegistrar registrar;
        // The registrar itself throws; catching is left to StartAtLogin, as the call further down
        // shows.
        QVERIFY_THROWS_EXCEPTION(FileError, registrar.enable(QStringLiteral("Orvak"),
                                                             QStringLiteral("/opt/orvak/orvak")));
        StdoutCapture out;
        startAtLogin(QStringLiteral("/opt/orvak/orvak")).ensureEnabled();
        // Only the fixed beginning is compared, as the reason after it can differ between systems.
        QVERIFY2(QString::fromUtf8(out.bytes())
                     .startsWith(QStringLiteral("Start at login could not be registered: ")),
                 qPrintable(QString::fromUtf8(out.bytes())));
    }

    void disableRemovesOnlyTheEntryOfTheName() {
        const QString entry = XdgLoginItemRegistrar::entryPath(QStringLiteral("Orvak"));
        const QString other = XdgLoginItemRegistrar::entryPath(QStringLiteral("Other"));
        // A neighbour in the same folder, which must keep its exact bytes when the other entry is
        // removed.
        writeAll(other, "[Desktop Entry]\nExec=/usr/bin/other\n");
        startAtLogin(QStringLiteral("/opt/orvak/orvak")).ensureEnabled();
        QVERIFY(QFileInfo::exists(entry));

        startAtLogin(QStringLiteral("/opt/orvak/orvak")).ensureDisabled();
        QVERIFY(!QFileInfo::exists(entry));
        QVERIFY(!XdgLoginItemRegistrar().isEnabled(QStringLiteral("Orvak"),
                                                   QStringLiteral("/opt/orvak/orvak")));
        QCOMPARE(readAll(other), QByteArray("[Desktop Entry]\nExec=/usr/bin/other\n"));

        // Nothing to remove is no failure; enabling afterwards works again.
        StdoutCapture out;
        // Called directly, so an exception for the missing file would fail the test here.
        XdgLoginItemRegistrar().disable(QStringLiteral("Orvak"));
        startAtLogin(QStringLiteral("/opt/orvak/orvak")).ensureDisabled();
        QCOMPARE(out.bytes(), QByteArray());
        startAtLogin(QStringLiteral("/opt/orvak/orvak")).ensureEnabled();
        QVERIFY(XdgLoginItemRegistrar().isEnabled(QStringLiteral("Orvak"),
                                                  QStringLiteral("/opt/orvak/orvak")));
    }

    void disableFailureIsPrintedAndReturned() {
        // A folder with content where the entry should be: it cannot be removed as a file.
        const QString entry = XdgLoginItemRegistrar::entryPath(QStringLiteral("Orvak"));
        // Writing a file below the entry's path makes the entry itself a folder.
        writeAll(entry + QStringLiteral("/inside"), "x");
        QVERIFY_THROWS_EXCEPTION(FileError,
                                 XdgLoginItemRegistrar().disable(QStringLiteral("Orvak")));
        StdoutCapture out;
        // Unlike the ensure calls, the result of change is used here: the same text must be both
        // returned and printed.
        const QString problem = startAtLogin(QStringLiteral("/opt/orvak/orvak")).change(false);
        QVERIFY2(problem.startsWith(QStringLiteral("Start at login could not be removed: ")),
                 qPrintable(problem));
        QVERIFY(QString::fromUtf8(out.bytes()).contains(problem));
        // The folder is still there, so removal does not delete recursively.
        QVERIFY(QFileInfo(entry).isDir());
    }

    void relativeConfigHomeIsIgnored() {
        // HOME is redirected as well, because the fallback is its .config folder and the test must
        // not depend on the real one.
        const ScopedEnv home("HOME", m_config->path());
        const ScopedEnv env("XDG_CONFIG_HOME", QStringLiteral("relative/config"));
        // The space and the slash in the name both become underscores, so "Or vak/1" gives one
        // file name and no subfolder.
        QCOMPARE(XdgLoginItemRegistrar::entryPath(QStringLiteral("Or vak/1")),
                 m_config->path() + QStringLiteral("/.config/autostart/Or_vak_1.desktop"));
    }

private:
    // Declared before m_env, so on destruction the variable's override also ends before the folder
    // goes.
    std::unique_ptr<QTemporaryDir> m_config;
    std::unique_ptr<ScopedEnv> m_env;
};

QTEST_GUILESS_MAIN(TestXdgLoginItemRegistrar)
#include "test_xdg_login_item_registrar.moc"

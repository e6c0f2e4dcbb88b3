/*
 * Checks where AppConfig and DataPaths look for settings and files, and how AppConfig reads
 * orvak.ini. Each test first builds its own surroundings: Environment changes variables and puts
 * them back on destruction, and ConfigFixture adds a temporary configuration folder for the ini
 * file. The surroundings have to be complete before AppConfig::load() or a DataPaths function is
 * called, since the results are compared with what was set up by then.
 */
#include "config/app_config.h"
#include "config/data_paths.h"
#include "support/stdout_capture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// Sets (or, for a null value, unsets) environment variables and restores them when it ends.
class Environment {
public:
    ~Environment() {
        for (auto it = m_saved.cbegin(); it != m_saved.cend(); ++it) {
            if (it.value())
                qputenv(it.key().constData(), *it.value());
            else
                qunsetenv(it.key().constData());
        }
    }
    void set(const char* name, const QString& value) {
        // Only the first change to a name is remembered. ConfigFixture unsets the five variables
        // and a test may then set one again; the destructor must still bring back the value from
        // before both changes.
        if (!m_saved.contains(name))
            m_saved.insert(name, qEnvironmentVariableIsSet(name)
                                     ? std::optional<QByteArray>(qgetenv(name))
                                     : std::nullopt);
        // Null and empty differ here: QString() removes the variable, while "" goes on to qputenv
        // and gives the "empty environment" cases.
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value.toUtf8());
    }

private:
    QMap<QByteArray, std::optional<QByteArray>> m_saved;
};

// The order must match keys and values in environmentOverFile(), which uses one index for all
// three.
const char* const variables[] = {"ORVAK_CLIENT_USERNAME", "ORVAK_CLIENT_SECRET",
                                 "ORVAK_DEFAULT_BASE_URL", "ORVAK_CA_FILE", "ORVAK_PRINTER_DIR"};

// A configuration folder of its own, with no setting in the environment.
struct ConfigFixture {
    // Declared before environment, so it is destroyed after it: the variables are back in place
    // before the folder is removed.
    QTemporaryDir home;
    Environment environment;
    ConfigFixture() {
        environment.set("XDG_CONFIG_HOME", home.path());
        for (const char* name : variables)
            environment.set(name, QString());
    }
    void writeIni(const QByteArray& bytes) const {
        // WriteOnly truncates, so a second call would replace the file. The destructor of QFile
        // closes it, so the bytes are written out before the test calls load().
        QFile file(home.path() + QStringLiteral("/orvak.ini"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
};

QString orNull(const std::optional<QString>& value) {
    return value.value_or(QString());
}
} // namespace

class TestAppConfig : public QObject {
    Q_OBJECT

private slots:
    void iniFileLivesInTheConfigurationFolder() {
        ConfigFixture config;
        QCOMPARE(AppConfig::iniFilePath(), config.home.path() + QStringLiteral("/orvak.ini"));
    }

    void environmentOverFile_data() {
        QTest::addColumn<QString>("environment"); // null: unset
        QTest::addColumn<QString>("file");        // null: no line in orvak.ini
        QTest::addColumn<QString>("expected");    // null: not set
        QTest::newRow("environment wins") << "from-env"
                                          << "from-file"
                                          << "from-env";
        QTest::newRow("file only") << QString() << "from-file"
                                   << "from-file";
        // An empty variable counts as unset and gives way to the file; likewise "empty in file"
        // below ends up as not set.
        QTest::newRow("empty environment") << ""
                                           << "from-file"
                                           << "from-file";
        QTest::newRow("environment only") << "from-env" << QString() << "from-env";
        QTest::newRow("neither") << QString() << QString() << QString();
        QTest::newRow("empty in file") << QString() << "" << QString();
    }
    void environmentOverFile() {
        QFETCH(QString, environment);
        QFETCH(QString, file);
        QFETCH(QString, expected);
        const char* keys[] = {"client_username", "client_secret", "default_base_url", "ca_file",
                              "printer_dir"};
        for (int setting = 0; setting < 5; ++setting) {
            // A new fixture for each setting undoes the variable and the ini file of the pass
            // before.
            ConfigFixture config;
            if (!file.isNull())
                config.writeIni(QByteArray("[General]\n") + keys[setting] + "=" + file.toUtf8() +
                                "\n");
            config.environment.set(variables[setting], environment);
            const AppConfig loaded = AppConfig::load();
            const std::optional<QString> values[] = {loaded.clientUsername, loaded.clientSecret,
                                                     loaded.defaultBaseUrl, loaded.caFile,
                                                     loaded.printerDir};
            // The other four settings must stay unset, which catches a key or variable that lands
            // in the wrong field.
            for (int other = 0; other < 5; ++other)
                QCOMPARE(orNull(values[other]), other == setting ? expected : QString());
        }
    }

    void iniValuesAreTakenLiterally_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("secret");
        // The rows use characters that QSettings' INI format treats specially, such as commas,
        // backslashes and @Variant; here they must come through unchanged.
        QTest::newRow("semicolon") << QByteArray("client_secret=ab;cd") << "ab;cd";
        QTest::newRow("commas") << QByteArray("client_secret=a,b, c") << "a,b, c";
        QTest::newRow("backslash") << QByteArray(R"(client_secret=a\nb\\c)") << R"(a\nb\\c)";
        // The first = splits the line and spaces round name and value are dropped, so later = and
        // # characters belong to the value.
        QTest::newRow("equals and hash") << QByteArray("client_secret = x=y#z ") << "x=y#z";
        // Quotes are removed but keep the spaces inside them.
        QTest::newRow("quoted") << QByteArray(R"(client_secret=" spaced ")") << " spaced ";
        QTest::newRow("at sign") << QByteArray("client_secret=@Variant(x)") << "@Variant(x)";
        QTest::newRow("percent") << QByteArray("client_secret=%41%") << "%41%";
        QTest::newRow("non-ASCII")
            << QByteArray("client_secret=p\xc3\xa4ss\xc2\xa3") << QStringLiteral("päss£");
        QTest::newRow("CRLF and BOM")
            << QByteArray("\xef\xbb\xbf; comment\r\n# other\r\nclient_secret=s\r\n") << "s";
        QTest::newRow("later line wins")
            << QByteArray("client_secret=old\n[General]\nclient_secret=new") << "new";
    }
    void iniValuesAreTakenLiterally() {
        QFETCH(QByteArray, line);
        QFETCH(QString, secret);
        ConfigFixture config;
        // The user name comes after the line under test to show that the line ended where it
        // should and did not take in the next one.
        config.writeIni(line + "\nclient_username=user\n");
        const AppConfig loaded = AppConfig::load();
        QCOMPARE(orNull(loaded.clientSecret), secret);
        QCOMPARE(orNull(loaded.clientUsername), QStringLiteral("user"));
    }

    void missingSettingsAreNamedWithoutValues_data() {
        QTest::addColumn<QString>("username");
        QTest::addColumn<QString>("secret");
        QTest::addColumn<QStringList>("named");
        QTest::newRow("both missing")
            << QString() << QString()
            << QStringList{"ORVAK_CLIENT_USERNAME", "ORVAK_CLIENT_SECRET"};
        QTest::newRow("secret missing")
            << "user-VALUE" << QString() << QStringList{"ORVAK_CLIENT_SECRET"};
        QTest::newRow("user name missing")
            << QString() << "secret-VALUE" << QStringList{"ORVAK_CLIENT_USERNAME"};
        QTest::newRow("both set") << "user-VALUE"
                                  << "secret-VALUE" << QStringList{};
    }
    void missingSettingsAreNamedWithoutValues() {
        QFETCH(QString, username);
        QFETCH(QString, secret);
        QFETCH(QStringList, named);
        ConfigFixture config;
        config.environment.set("ORVAK_CLIENT_USERNAME", username);
        // A null secret writes "client_secret=" with nothing after it, which must count as
        // missing.
        config.writeIni("client_secret=" + secret.toUtf8() +
                        "\ndefault_base_url=https://URL-VALUE\n");
        const AppConfig loaded = AppConfig::load();
        QByteArray printed;
        {
            StdoutCapture capture;
            loaded.reportMissing();
            // Read while the capture still exists; leaving the block destroys it before the checks
            // report anything.
            printed = capture.bytes();
        }
        QCOMPARE(printed.count('\n'), named.size());
        for (const QString& name : named)
            QVERIFY2(printed.contains(name.toUtf8()), printed.constData());
        // Each value set above contains VALUE, the URL included, so one search covers them all.
        QVERIFY2(!printed.contains("VALUE"), printed.constData());
    }

    void dataFolder_data() {
        QTest::addColumn<QString>("dataDir");     // ORVAK_DATA_DIR; null: unset
        QTest::addColumn<QString>("xdgDataHome"); // null: unset
        QTest::addColumn<QString>("expected");    // "~" stands for the home folder
        QTest::newRow("configured") << "/srv/orvak"
                                    << "/ignored"
                                    << "/srv/orvak/";
        QTest::newRow("configured with slash") << "/srv/orvak/" << QString() << "/srv/orvak/";
        QTest::newRow("empty configured") << ""
                                          << "/xdg"
                                          << "/xdg/orvak_oms/";
        QTest::newRow("XDG data home") << QString() << "/xdg/data"
                                       << "/xdg/data/orvak_oms/";
        QTest::newRow("XDG data home with slash") << QString() << "/xdg/data/"
                                                  << "/xdg/data/orvak_oms/";
        QTest::newRow("default") << QString() << QString() << "~/.local/share/orvak_oms/";
        // The XDG base directory rules call for absolute paths, so a relative one is ignored and
        // the default used.
        QTest::newRow("relative XDG data home") << QString() << "relative/data"
                                                << "~/.local/share/orvak_oms/";
    }
    void dataFolder() {
        QFETCH(QString, dataDir);
        QFETCH(QString, xdgDataHome);
        QFETCH(QString, expected);
        expected.replace(QLatin1Char('~'), QDir::homePath());
        Environment environment;
        environment.set("ORVAK_DATA_DIR", dataDir);
        environment.set("XDG_DATA_HOME", xdgDataHome);
        QCOMPARE(DataPaths::dataDir(), expected);
        // The names are joined without a separator because dataDir() ends in a slash.
        QCOMPARE(DataPaths::urlsFile(), expected + QStringLiteral("urls.json"));
        QCOMPARE(DataPaths::settingsFile(), expected + QStringLiteral("settings.json"));
        QCOMPARE(DataPaths::printedIdsFile(), expected + QStringLiteral("printed_ids.json"));
    }
};

QTEST_GUILESS_MAIN(TestAppConfig)
#include "test_app_config.moc"

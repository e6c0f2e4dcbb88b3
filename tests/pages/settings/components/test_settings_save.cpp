/*
 * Checks that the receipt and the station settings report a save alike, using their state objects
 * without any widgets. A state is loaded, its save is started and, in half of the rows, the state
 * is destroyed before the save has ended. The test then waits for the save itself and compares the
 * one notice and the file on disk.
 */
#include "pages/settings/components/printer_settings_state.h"
#include "pages/settings/components/station_settings_state.h"
#include "platform/xdg_login_item_registrar.h"
#include "support/await.h"
#include "support/fake_alert_player.h"
#include "support/scoped_env.h"
#include "support/test_data_dir.h"
#include "support/visible_dialogs.h"
#include "ui/start_at_login.h"

#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

namespace {

// The state of the receipt ("receipt") or the station settings form ("station"), loaded.
std::unique_ptr<QObject> loadedForm(const QString& form) {
    if (form == QLatin1String("receipt")) {
        auto state = std::make_unique<PrinterSettingsState>();
        await(state->showSavedData());
        return state;
    }
    // The login registrar is the real one and follows XDG_CONFIG_HOME, so the caller must have
    // redirected that variable before this point.
    StationSettingsOptions options;
    options.audioPlayer = std::make_unique<FakeAlertPlayer>();
    options.startAtLogin =
        std::make_shared<StartAtLogin>(std::make_unique<XdgLoginItemRegistrar>(),
                                       QStringLiteral("Orvak"), QStringLiteral("/opt/orvak/orvak"));
    auto state = std::make_unique<StationSettingsState>(std::move(options));
    await(state->showSavedData());
    return state;
}

// Expects an object made by loadedForm: what is not the receipt state is taken for the station
// state. QCoro tasks run at once up to their first suspension, so the save is already under way
// when this returns.
QCoro::Task<void> startSaving(QObject* form) {
    if (auto* receipt = qobject_cast<PrinterSettingsState*>(form))
        return receipt->save();
    return qobject_cast<StationSettingsState*>(form)->save();
}

} // namespace

// The receipt and the station settings are saved by one flow: the same outcome, the same notice.
class TestSettingsSave : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { VisibleDialogs::closeAll(); }

    // Each form gets four rows: written or not, and with the state kept or destroyed meanwhile.
    void sameOutcomeSameNotice_data() {
        QTest::addColumn<QString>("form");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<bool>("writable");
        QTest::addColumn<bool>("formGoes");
        for (const auto& [name, file] :
             {std::pair{"receipt", "settings.json"}, std::pair{"station", "station.json"}}) {
            const QString form = QString::fromLatin1(name);
            const QString fileName = QString::fromLatin1(file);
            QTest::addRow("%s written", name) << form << fileName << true << false;
            QTest::addRow("%s not written", name) << form << fileName << false << false;
            // The values at the press are stored and told though the form has gone meanwhile.
            QTest::addRow("%s written after the form went", name)
                << form << fileName << true << true;
            QTest::addRow("%s not written after the form went", name)
                << form << fileName << false << true;
        }
    }
    void sameOutcomeSameNotice() {
        QFETCH(QString, form);
        QFETCH(QString, fileName);
        QFETCH(bool, writable);
        QFETCH(bool, formGoes);
        // Locals go in reverse order: the state first, then the data folder, the variable, and
        // last the folder it named.
        QTemporaryDir config;
        const ScopedEnv configHome("XDG_CONFIG_HOME", config.path());
        TestDataDir data;
        const QString path = data.file(fileName);
        std::unique_ptr<QObject> state = loadedForm(form);
        // A folder where the file should be: the replace fails.
        if (!writable)
            QVERIFY(QDir().mkpath(path));

        // The task is kept apart from the state, so it can still be awaited after the state has
        // been destroyed.
        QCoro::Task<void> saving = startSaving(state.get());
        if (formGoes)
            state.reset();
        await(std::move(saving));

        QTRY_COMPARE(VisibleDialogs::all().size(), 1);
        const QStringList shown = VisibleDialogs::texts(VisibleDialogs::all().first());
        const QString expected =
            writable
                ? QStringLiteral("Settings Saved")
                : QStringLiteral("Settings not saved: the file %1 could not be written.").arg(path);
        QVERIFY2(shown.contains(expected), qPrintable(shown.join(QLatin1Char('\n'))));
        QVERIFY2(shown.contains(writable ? QStringLiteral("Success") : QStringLiteral("Error")),
                 qPrintable(shown.join(QLatin1Char('\n'))));
        // For a failed save the path is still the folder made above, so isFile() is false; it must
        // not have been replaced.
        QCOMPARE(QFileInfo(path).isFile(), writable);
    }
};

QTEST_MAIN(TestSettingsSave)
#include "test_settings_save.moc"

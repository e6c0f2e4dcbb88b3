#pragma once

#include "models/station_settings_model.h"
#include "platform/alert_player.h"
#include "platform/escpos_address.h"
#include "platform/printing_service.h"
#include "services/station_setting_service.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <memory>

class NoticeSink;
class PrinterService;
class StartAtLogin;

// What the station settings form works with; tests hand in fakes.
struct StationSettingsOptions {
    std::unique_ptr<AlertPlayer> audioPlayer;         // default: Qt Multimedia
    std::shared_ptr<const StartAtLogin> startAtLogin; // default: this program's registration
    PrinterService* printer = nullptr;                // "Test print"; null: it cannot print
    std::shared_ptr<NoticeSink> notices = nullptr;    // default: noticesOrOwn
};

// State of the station settings form: the settings being edited, whether the stored ones are
// loaded, and the "Test sound" and "Test print" actions.
class StationSettingsState : public QObject {
    Q_OBJECT

public:
    enum class Phase { Loading, Ready, LoadFailed };

    static inline const QString alertSound = QStringLiteral("sounds/spn.mp3");
    static inline const QString testPrintSentText =
        QStringLiteral("The test receipt was sent to the printer.");

    explicit StationSettingsState(StationSettingsOptions options = {}, QObject* parent = nullptr);
    ~StationSettingsState() override;

    Phase phase() const { return m_phase; }
    // Names station.json and what is wrong with it; empty unless loading failed.
    QString loadError() const { return m_loadError; }
    const StationSettingsModel& model() const { return m_model; }
    AlertPlayer* audioPlayer() const { return m_audioPlayer.get(); }
    bool isTestPrinting() const { return m_testPrinting; }

    // Edits; the volume is clamped to 0 to 100 and given to the test player at once.
    void setAlertVolume(int percent);
    void setReceiptPaper(ReceiptPaper paper);
    void setStartAtLogin(bool enabled);
    void setAutoAccept(bool enabled);
    // Days the history keeps customers' details, 0 (for ever) to the model's maximum.
    void setKeepCustomerDays(int days);
    // The printer's id; empty for the system's default printer (or, for the backup, none).
    void setPrinter(const QString& printerId);
    void setBackupPrinter(const QString& printerId);
    // The receipt printer that speaks ESC/POS, which either choice may name (its id:
    // receiptPrinterId()). Changing it changes a choice that names it.
    const EscPosAddress& receiptPrinter() const { return m_receiptPrinter; }
    void setReceiptPrinter(const EscPosAddress& address);
    QString receiptPrinterId() const { return m_receiptPrinter.printerId(); }
    static inline const QString receiptPrinterText = QStringLiteral("Receipt printer (ESC/POS)");

    // The printers to choose from, as listed when the form was loaded; empty when they could
    // not be listed (printersProblem() says why).
    const QList<PrinterInfo>& printers() const { return m_printers; }
    QString printersProblem() const { return m_printersProblem; }

    // Loads the stored settings into the form. A station.json that cannot be used puts the form
    // in LoadFailed with a message, and the file is left as it is.
    QCoro::Task<void> showSavedData();
    // Stores the settings as they are now and tells the user whether that worked ("Settings
    // Saved" only on success). A changed start-at-login choice is applied to the system once
    // the file is written; a failure to apply it is shown as an error.
    QCoro::Task<void> save();
    // Plays the alert once at the form's volume; a failure to play opens an error notice.
    void testSound();
    // Prints a sample receipt through the station's printer with the saved printer and station
    // settings, and tells the user whether it was sent. Ignored while a test print runs.
    QCoro::Task<void> testPrint();

signals:
    // The form must be drawn again.
    void changed();

private:
    // Why the receipt printer choices of `model` cannot be stored ("Settings not saved: ..."),
    // or empty.
    static QString refusal(const StationSettingsModel& model);

    std::unique_ptr<AlertPlayer> m_audioPlayer;
    std::shared_ptr<const StartAtLogin> m_startAtLogin;
    std::shared_ptr<NoticeSink> m_notices;
    PrinterService* m_printer;
    StationSettingService m_service;
    StationSettingsModel m_model;
    bool m_savedStartAtLogin = true;
    Phase m_phase = Phase::Loading;
    QString m_loadError;
    QList<PrinterInfo> m_printers;
    EscPosAddress m_receiptPrinter;
    QString m_printersProblem;
    bool m_testingSound = false;
    bool m_testPrinting = false;
};

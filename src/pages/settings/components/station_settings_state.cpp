/*
 * Holds the settings being edited, apart from any widget, and moves them between the form and the
 * stored file. Setters change only the model in memory and emit changed(); nothing is stored until
 * save() runs. showSavedData() replaces the model and sets the phase that decides what the form
 * shows. The coroutines can still be suspended when this object is destroyed, so they keep what
 * they need in locals and check a QPointer before touching members again.
 */
#include "pages/settings/components/station_settings_state.h"

#include "common/diagnostics.h"
#include "common/errors.h"
#include "models/order_model.h"
#include "pages/settings/components/settings_save.h"
#include "platform/media_alert_player.h"
#include "services/printer_service.h"
#include "ui/start_at_login.h"
#include "widgets/notice_sink.h"

#include <QDateTime>
#include <QPointer>
#include <algorithm>
#include <exception>

namespace {

// An order that only exists on paper: every block of the receipt with plain sample values,
// placed now and due in a quarter of an hour.
OrderPtr sampleOrder() {
    // Read once, so that the due time is exactly 900 seconds after the order time.
    const QDateTime now = QDateTime::currentDateTime();
    const QString format = QStringLiteral("yyyy-MM-dd HH:mm:ss");
    // The sample adds up: 5.50 + 4.00 + 1.20 = 10.70, the order_total below. Change the items and
    // the total together.
    const nlohmann::ordered_json json = {
        {"order_id", "TEST"},
        {"customer_name", "Test Print"},
        {"customer_tel", "01234 567890"},
        {"items", "1x Sample Burger - 5.50<br>2x Chips - 4.00<br>1x Cola - 1.20"},
        {"order_status", "processing"},
        {"delivery_collection", "Collection"},
        {"order_total", "10.70"},
        {"payment_method", "cash"},
        {"discount_value", "0.00"},
        {"order_time", now.toString(format).toStdString()},
        {"order_for_time", now.addSecs(15 * 60).toString(format).toStdString()},
        {"order_note", "Test receipt - not an order"},
        {"delAdd", "1 Sample Street<br>Testville"}};
    return OrderModel::fromJson(json, QString());
}

} // namespace

// An option left null gets its default here, except the printer service. That one is a plain
// pointer which is not owned, may stay null, and has to outlive this object when it is set.
StationSettingsState::StationSettingsState(StationSettingsOptions options, QObject* parent)
    : QObject(parent), m_audioPlayer(options.audioPlayer ? std::move(options.audioPlayer)
                                                         : std::make_unique<MediaAlertPlayer>()),
      m_startAtLogin(options.startAtLogin ? std::move(options.startAtLogin)
                                          : StartAtLogin::forThisProgram()),
      m_notices(noticesOrOwn(std::move(options.notices))), m_printer(options.printer) {
    connect(m_audioPlayer.get(), &AlertPlayer::completed, this, [this] { m_testingSound = false; });
    connect(m_audioPlayer.get(), &AlertPlayer::errorOccurred, this, [this](const QString& text) {
        // Errors count only while a test sound is under way. Clearing the flag at the first one
        // means a single press gives at most one notice, even if the player reports several
        // errors.
        if (!m_testingSound)
            return;
        m_testingSound = false;
        printDiagnostic(QStringLiteral("Test sound failed: %1").arg(text));
        m_notices->showError(QStringLiteral("The alert sound could not be played: %1").arg(text));
    });
}

StationSettingsState::~StationSettingsState() {
    m_audioPlayer->stop();
}

void StationSettingsState::setAlertVolume(int percent) {
    m_model.alertVolume = std::clamp(percent, 0, StationSettingsModel::maxVolume);
    m_audioPlayer->setVolume(m_model.alertVolume);
    emit changed();
}

void StationSettingsState::setReceiptPaper(ReceiptPaper paper) {
    m_model.receiptPaper = paper;
    emit changed();
}

void StationSettingsState::setStartAtLogin(bool enabled) {
    m_model.startAtLogin = enabled;
    emit changed();
}

void StationSettingsState::setAutoAccept(bool enabled) {
    m_model.autoAccept = enabled;
    emit changed();
}

void StationSettingsState::setKeepCustomerDays(int days) {
    m_model.keepCustomerDays = std::clamp(days, 0, StationSettingsModel::maxKeepCustomerDays);
    emit changed();
}

void StationSettingsState::setPrinter(const QString& printerId) {
    m_model.printer = printerId;
    emit changed();
}

void StationSettingsState::setBackupPrinter(const QString& printerId) {
    m_model.backupPrinter = printerId;
    emit changed();
}

void StationSettingsState::setReceiptPrinter(const EscPosAddress& address) {
    // The old id has to be taken before the address is replaced, since it is how the choices that
    // name this printer are recognised.
    const QString before = m_receiptPrinter.printerId();
    m_receiptPrinter = address;
    for (QString* choice : {&m_model.printer, &m_model.backupPrinter}) {
        // Both choices are checked, so if both name the receipt printer both follow the new
        // address; a choice naming another printer is left alone.
        if (*choice == before)
            *choice = m_receiptPrinter.printerId();
    }
    emit changed();
}

QCoro::Task<void> StationSettingsState::showSavedData() {
    QPointer<StationSettingsState> guard(this);
    // Set and announced before the first co_await, so the form shows its busy page while the file
    // is read.
    m_phase = Phase::Loading;
    m_loadError.clear();
    emit changed();

    // A copy in the coroutine's frame, so the read does not depend on this object staying alive.
    const StationSettingService service = m_service;
    StationSettingsModel loaded;
    QString error;
    try {
        // Only StoreFileError becomes the LoadFailed phase; another exception leaves through the
        // task.
        loaded = co_await service.get();
    } catch (const StoreFileError& failure) {
        error = failure.text();
        printDiagnostic(error);
    }
    if (!guard)
        co_return;
    QList<PrinterInfo> printers;
    QString printersProblem;
    // The list is fetched only after a good load and when there is a printer service. The loaded
    // values wait in locals meanwhile, so the form never sees new settings with an old list.
    if (error.isEmpty() && m_printer) {
        try {
            printers = co_await m_printer->printingService().listPrinters();
        } catch (const std::exception& failure) {
            // Failing to list printers does not fail the load: the form still becomes Ready, with
            // an empty list and this text.
            printersProblem = errorText(failure);
        }
        if (!guard)
            co_return;
    }
    m_printers = printers;
    m_printersProblem = printersProblem;
    if (!error.isEmpty()) {
        m_phase = Phase::LoadFailed;
        m_loadError = error;
    } else {
        m_model = loaded;
        // The main printer's address wins, then the backup's, then a default one. With a system
        // printer as main and an ESC/POS backup, the row shows the backup's address.
        m_receiptPrinter =
            EscPosAddress::parse(loaded.printer)
                .value_or(EscPosAddress::parse(loaded.backupPrinter).value_or(EscPosAddress{}));
        // The value save() compares with to see whether the login registration has to change.
        m_savedStartAtLogin = loaded.startAtLogin;
        m_audioPlayer->setVolume(loaded.alertVolume);
        m_phase = Phase::Ready;
    }
    emit changed();
}

// Checks the main printer, then the backup, and returns the first problem found. Ordinary printer
// ids are not held to the address rule.
QString StationSettingsState::refusal(const StationSettingsModel& model) {
    for (const QString& choice : {model.printer, model.backupPrinter}) {
        const std::optional<EscPosAddress> receiptPrinter = EscPosAddress::parse(choice);
        // Refuses an ESC/POS id that cannot be parsed, and one that lacks the part its link needs:
        // the host for network, the device for USB.
        if (EscPosAddress::isEscPos(choice) &&
            (!receiptPrinter || (receiptPrinter->link == EscPosAddress::Link::Network
                                     ? receiptPrinter->host.isEmpty()
                                     : receiptPrinter->device.isEmpty())))
            return QStringLiteral("enter the receipt printer's host name or device.");
        // Status requests are never written into a file typed by mistake.
        if (const QString problem = receiptPrinter ? receiptPrinter->deviceProblem() : QString();
            !problem.isEmpty())
            return problem;
    }
    return QString();
}

QCoro::Task<void> StationSettingsState::save() {
    // The values at the press are stored, whatever happens to the form meanwhile.
    const QPointer<StationSettingsState> guard(this);
    const StationSettingService service = m_service;
    const StationSettingsModel model = m_model;
    SettingsSave save;
    save.refusal = refusal(model);
    // The remembered value moves only when the write succeeded, so after a failed save the next
    // press still sees the change and applies it.
    save.settle = [this, model](bool written) {
        if (written)
            m_savedStartAtLogin = model.startAtLogin;
    };
    // A changed start-at-login choice is applied to the system once the file holds it.
    if (model.startAtLogin != m_savedStartAtLogin) {
        // Captures the shared pointer and the flag instead of this, so the step does not need the
        // form to be open still.
        save.followUp = [startAtLogin = m_startAtLogin, enabled = model.startAtLogin] {
            return startAtLogin->change(enabled);
        };
    }
    co_await saveSettings(m_notices, guard, service, model, std::move(save));
}

void StationSettingsState::testSound() {
    // Set before play(), so that an error reported during that call is already recognised as
    // belonging to the test.
    m_testingSound = true;
    m_audioPlayer->setVolume(m_model.alertVolume);
    m_audioPlayer->play(alertSound);
}

QCoro::Task<void> StationSettingsState::testPrint() {
    if (m_testPrinting)
        co_return;
    QPointer<StationSettingsState> guard(this);
    // A shared copy, so the user still hears the result if the form is closed while printing.
    const std::shared_ptr<NoticeSink> notices = m_notices;
    m_testPrinting = true;
    emit changed();
    QString failure;
    try {
        // Thrown here so that a missing service takes the same path as a failed print: diagnostic,
        // notice, flag reset.
        if (!m_printer)
            throw PrintError(QStringLiteral("No printing service is installed"));
        co_await m_printer->printOrder(sampleOrder());
    } catch (const std::exception& error) {
        failure = errorText(error);
    }
    if (failure.isEmpty()) {
        notices->showSuccess(testPrintSentText);
    } else {
        printDiagnostic(QStringLiteral("Test print failed: %1").arg(failure));
        notices->showError(
            QStringLiteral("The test receipt could not be printed: %1").arg(failure));
    }
    // The result has been told by now; what remains touches members, so it needs the object alive.
    if (!guard)
        co_return;
    m_testPrinting = false;
    emit changed();
}

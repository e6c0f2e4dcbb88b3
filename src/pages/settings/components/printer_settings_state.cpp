/*
 * Holds the printer settings being edited, the copy last loaded or stored, and the text of each
 * number field. A load fills all three; typing changes a text and the edited settings; save()
 * takes a snapshot, may ask about the copies and hands it to saveSettings(). The saved copy moves
 * on only after a successful write, which lets restoreSaved() bring a field back. Both coroutines
 * check that this object still exists after a wait before they touch its members.
 */
#include "pages/settings/components/printer_settings_state.h"

#include "common/diagnostics.h"
#include "common/errors.h"
#include "helpers/money.h"
#include "pages/settings/components/settings_save.h"
#include "widgets/helper_functions.h"
#include "widgets/notice_sink.h"

#include <QPointer>
#include <QWidget>
#include <cmath>
#include <cstdlib>

PrinterSettingsState::PrinterSettingsState(std::shared_ptr<NoticeSink> notices, QObject* parent)
    : QObject(parent), m_notices(noticesOrOwn(std::move(notices))) {}

QString PrinterSettingsState::fieldText(Field field) const {
    return m_fieldTexts.at(static_cast<size_t>(field));
}

QString PrinterSettingsState::fieldHint(Field field) const {
    // Read from the setting and not from the text, so an emptied field hints at the value still in
    // force.
    return shortestDecimal(setting(field));
}

// "12.5.3a" becomes "12.53". Only the digits 0 to 9 pass, and a minus sign is dropped, so no
// negative number can be typed.
QString PrinterSettingsState::numberText(const QString& text) {
    QString number;
    number.reserve(text.size());
    bool point = false;
    for (const QChar c : text) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            number.append(c);
        else if (c == QLatin1Char('.') && !point) {
            point = true;
            number.append(c);
        }
    }
    return number;
}

QString PrinterSettingsState::editField(Field field, const QString& text) {
    const QString number = numberText(text);
    // The text is kept even when it is no number yet, so text and setting can differ: after "" or
    // "." the setting still has its former value.
    m_fieldTexts.at(static_cast<size_t>(field)) = number;
    // A digit string too long for a double reads as infinity, which the store refuses to write.
    // A point alone is no number: the setting keeps its value, as for an empty text.
    if (number != QLatin1String(".") && !number.isEmpty())
        setting(field) = std::strtod(number.toLatin1().constData(), nullptr);
    return number;
}

QString PrinterSettingsState::copiesMeaning() const {
    const double receipts = m_model.printerSetting().receiptCount();
    // Format 'f' with no decimals writes a million as 1000000, where the default would give 1e+06.
    return receipts == 1 ? QStringLiteral("Each order prints 1 receipt")
                         : QStringLiteral("Each order prints %1 receipts")
                               .arg(QString::number(receipts, 'f', 0));
}

void PrinterSettingsState::restoreSaved(Field field) {
    const SettingsModel& saved = m_saved;
    const PrinterSetting& values = saved.printerSetting();
    const double value = field == Field::PageWidth ? values.pageWidth
                         : field == Field::Copies  ? values.copies
                                                   : values.fontSize;
    // Setting and text go back together; with the text alone, the next save would still use the
    // rejected number. Callers emit changed() themselves, once all fields are done.
    setting(field) = value;
    m_fieldTexts.at(static_cast<size_t>(field)) = shortestDecimal(value);
}

void PrinterSettingsState::setShowUnderLine(bool show) {
    m_model.printerSetting().showUnderLine = show;
    emit changed();
}

QCoro::Task<void> PrinterSettingsState::showSavedData() {
    QPointer<PrinterSettingsState> guard(this);
    m_phase = Phase::Loading;
    m_loadError.clear();
    emit changed();

    const SettingService service = m_service;
    SettingsModel loaded;
    QString error;
    try {
        loaded = co_await service.get();
    } catch (const StoreFileError& failure) {
        error = failure.text();
        printDiagnostic(error);
    }
    if (!guard)
        co_return;
    // After a failure the settings and texts stay as they were; only phase and message change.
    if (!error.isEmpty()) {
        m_phase = Phase::LoadFailed;
        m_loadError = error;
    } else {
        m_model = loaded;
        m_saved = loaded;
        for (Field field : {Field::PageWidth, Field::Copies, Field::FontSize})
            m_fieldTexts.at(static_cast<size_t>(field)) = shortestDecimal(setting(field));
        m_phase = Phase::Ready;
    }
    emit changed();
}

QCoro::Task<void> PrinterSettingsState::save() {
    const QPointer<PrinterSettingsState> guard(this);
    // The values at the press are stored, whatever happens to the form meanwhile.
    const std::shared_ptr<NoticeSink> notices = m_notices;
    const SettingService service = m_service;
    const SettingsModel model = m_model;
    const PrinterSetting& values = model.printerSetting();
    // Many copies of every receipt is more likely a slip of the finger than a wish.
    if (std::isfinite(values.copies) && values.copies > manyCopies) {
        // Five copies are stored without a question, six are asked about. An infinite number skips
        // the question and is dealt with below.
        const QString copies = QString::number(values.copies);
        const bool sure = co_await askToConfirm(
            qobject_cast<QWidget*>(parent()),
            QStringLiteral("Print %1 copies of every receipt?").arg(copies),
            QStringLiteral("Every new order will print %1 receipts.").arg(copies),
            QStringLiteral("Save"), QStringLiteral("Cancel"));
        if (!sure) {
            if (guard) {
                // Cancelling resets the copies only; edits to the other fields stay in the form,
                // unsaved.
                restoreSaved(Field::Copies);
                emit changed();
            }
            co_return;
        }
    }
    const bool finite = std::isfinite(values.pageWidth) && std::isfinite(values.copies) &&
                        std::isfinite(values.fontSize);
    // The service is called even for a number that is not finite; whyNotWritten only replaces the
    // notice's usual wording about the file.
    SettingsSave save;
    // The store refuses a number that is not finite: such a field shows its saved value again.
    if (!finite)
        save.whyNotWritten = QStringLiteral("a number is too large.");
    // Capturing this is sound because saveSettings() calls settle only while the guarded object
    // lives. The snapshot becomes the saved copy, not m_model, which may have been edited during
    // the write.
    save.settle = [this, model, finite](bool written) {
        if (written) {
            m_saved = model;
            return;
        }
        // A failed write of usable numbers leaves the fields as typed, so the user can press
        // "Save" again.
        if (finite)
            return;
        for (Field field : {Field::PageWidth, Field::Copies, Field::FontSize}) {
            // Tests the present value, not the snapshot, so a field corrected during the wait
            // keeps its correction.
            if (!std::isfinite(setting(field)))
                restoreSaved(field);
        }
        emit changed();
    };
    co_await saveSettings(notices, guard, service, model, std::move(save));
}

// Returns a reference into m_model, through which editField() and restoreSaved() write. A new
// Field needs a case here and in the const overload, or it falls through to the font size.
double& PrinterSettingsState::setting(Field field) {
    PrinterSetting& values = m_model.printerSetting();
    switch (field) {
    case Field::PageWidth:
        return values.pageWidth;
    case Field::Copies:
        return values.copies;
    case Field::FontSize:
        break;
    }
    return values.fontSize;
}

double PrinterSettingsState::setting(Field field) const {
    const PrinterSetting& values = m_model.printerSetting();
    switch (field) {
    case Field::PageWidth:
        return values.pageWidth;
    case Field::Copies:
        return values.copies;
    case Field::FontSize:
        break;
    }
    return values.fontSize;
}

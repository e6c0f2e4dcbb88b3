/*
 * Keeps an editable copy of the owner alert settings and passes saves and tests of it to the
 * OwnerAlerts service. The copy is taken once, at construction, and recipient changes touch only
 * that copy until save() hands it over. A test uses the same copy, so it also covers values not
 * saved yet. Both save() and sendTest() ask problem() first and stop when it gives a reason.
 */
#include "pages/settings/components/owner_alert_settings_state.h"

#include "config/app_config.h"
#include "config/data_paths.h"
#include "services/owner_alerts.h"
#include "widgets/notice_sink.h"

#include <algorithm>

OwnerAlertSettingsState::OwnerAlertSettingsState(OwnerAlerts* alerts,
                                                 std::shared_ptr<NoticeSink> notices,
                                                 QObject* parent)
    : QObject(parent), m_alerts(alerts), m_notices(noticesOrOwn(std::move(notices))) {
    // The service made here has this object as its parent, so it is deleted along with it.
    if (!m_alerts) {
        OwnerAlerts::Options options;
        options.dataDir = DataPaths::dataDir();
        options.caFile = AppConfig::load().caFile.value_or(QString());
        m_alerts = new OwnerAlerts(std::move(options), this);
    }
    m_settings = m_alerts->settings();
}

bool OwnerAlertSettingsState::addRecipient(const QString& recipient) {
    const QString text = recipient.trimmed();
    m_recipientProblem = OwnerAlertSettings::recipientProblem(text);
    if (m_recipientProblem.isEmpty() && m_settings.recipients.contains(text))
        m_recipientProblem =
            QStringLiteral("%1 is a recipient already").arg(OwnerAlertSettings::shownName(text));
    if (m_recipientProblem.isEmpty())
        m_settings.recipients.append(text);
    // Emitted after a refusal too, since the reason is part of what is shown.
    emit changed();
    return m_recipientProblem.isEmpty();
}

void OwnerAlertSettingsState::removeRecipient(int index) {
    if (index < 0 || index >= m_settings.recipients.size())
        return;
    m_settings.recipients.removeAt(index);
    emit changed();
}

QString OwnerAlertSettingsState::problem() const {
    // One e-mail recipient is enough to need the mail server; webhooks alone, or an empty list, do
    // not.
    const bool mail =
        std::any_of(m_settings.recipients.cbegin(), m_settings.recipients.cend(),
                    [](const QString& r) { return !OwnerAlertSettings::isWebhook(r); });
    if (mail && m_settings.smtpHost.trimmed().isEmpty())
        return QStringLiteral("E-mail recipients need the mail server: enter its host name");
    return {};
}

void OwnerAlertSettingsState::save() {
    if (const QString why = problem(); !why.isEmpty()) {
        m_notices->showError(QStringLiteral("Owner alerts not saved. %1").arg(why));
        return;
    }
    if (!m_alerts)
        return;
    const QString error = m_alerts->save(m_settings);
    if (error.isEmpty())
        m_notices->showSuccess(savedText);
    else
        m_notices->showError(QStringLiteral("Owner alerts not saved: %1").arg(error));
}

QCoro::Task<void> OwnerAlertSettingsState::sendTest() {
    const QPointer<OwnerAlertSettingsState> guard(this);
    // A second press while a test is on its way does nothing.
    if (m_sendingTest || !m_alerts)
        co_return;
    if (const QString why = problem(); !why.isEmpty()) {
        m_testResult = why;
        m_testSucceeded = false;
        emit changed();
        co_return;
    }
    m_sendingTest = true;
    m_testResult.clear();
    emit changed();
    const QString result = co_await m_alerts->sendTest(m_settings);
    // This object may be destroyed during the wait, so no member is touched before this check.
    if (!guard)
        co_return;
    m_sendingTest = false;
    m_testResult = result;
    // Success is read from the words: a result that begins with "Test alert sent" but has "not
    // sent" further on counts as failed.
    m_testSucceeded = result.startsWith(QLatin1String("Test alert sent")) &&
                      !result.contains(QLatin1String("not sent"));
    emit changed();
    if (m_testSucceeded)
        m_notices->showSuccess(result);
    else
        m_notices->showError(result);
}

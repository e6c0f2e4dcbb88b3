#pragma once

#include "models/owner_alert_settings.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>

class NoticeSink;
class OwnerAlerts;

// What the owner alert form shows: the settings being edited (recipients, SMTP server, each
// alert's minutes and on/off), a recipient being typed and why it cannot be added, and whether a
// test alert is on its way. "Save" writes alerts.json through the station's owner alerts;
// "Send a test alert" sends with the settings as edited, saved or not.
class OwnerAlertSettingsState : public QObject {
    Q_OBJECT

public:
    static inline const QString savedText = QStringLiteral("Owner alerts saved");

    // `alerts` (not owned) is the station's; null: one of the form's own on the data folder.
    // Notices go to `notices` (noticesOrOwn).
    explicit OwnerAlertSettingsState(OwnerAlerts* alerts,
                                     std::shared_ptr<NoticeSink> notices = nullptr,
                                     QObject* parent = nullptr);

    const OwnerAlertSettings& settings() const { return m_settings; }
    OwnerAlertSettings& edit() { return m_settings; }
    // Why the last recipient could not be added; empty when it was.
    const QString& recipientProblem() const { return m_recipientProblem; }
    bool isSendingTest() const { return m_sendingTest; }
    // The last test alert's words, until the next one.
    const QString& testResult() const { return m_testResult; }
    bool testSucceeded() const { return m_testSucceeded; }

    // Adds an e-mail address or https:// webhook URL; false (recipientProblem() says why) when it
    // cannot be one or is there already.
    bool addRecipient(const QString& recipient);
    void removeRecipient(int index);

    // Saves; the notice says "Owner alerts saved" or why not (nothing is saved while a recipient
    // or the mail server is missing what it needs).
    void save();
    // Sends the test alert; its words show under the button and in a notice.
    QCoro::Task<void> sendTest();

    // Why the settings cannot be saved as they are; empty when they can.
    QString problem() const;

signals:
    void changed();

private:
    QPointer<OwnerAlerts> m_alerts;
    std::shared_ptr<NoticeSink> m_notices;
    OwnerAlertSettings m_settings;
    QString m_recipientProblem;
    bool m_sendingTest = false;
    QString m_testResult;
    bool m_testSucceeded = false;
};

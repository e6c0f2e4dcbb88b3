#pragma once

#include "pages/settings/components/owner_alert_settings_state.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QVBoxLayout;

// The owner alert form: who is told (e-mail addresses and webhook URLs, each with "Remove"), the
// mail server, and which alerts are on after how many minutes, with "Send a test alert" and
// "Save". A webhook URL is shown by its host only (the rest may carry a token), and the password
// is never shown. The form scrolls when the page is too low.
class OwnerAlertSettingsForm : public QWidget {
    Q_OBJECT

public:
    // `alerts` (not owned; may be null) is the station's owner alerts; notices go to `notices`.
    explicit OwnerAlertSettingsForm(OwnerAlerts* alerts = nullptr,
                                    std::shared_ptr<NoticeSink> notices = nullptr,
                                    QWidget* parent = nullptr);

    OwnerAlertSettingsState* state() const { return m_state; }

private:
    QWidget* buildForm();
    QSpinBox* minutesBox(const QString& name);
    void rebuild();
    void rebuildRecipients();

    OwnerAlertSettingsState* m_state;
    QVBoxLayout* m_recipients = nullptr;
    QLineEdit* m_newRecipient = nullptr;
    QLabel* m_recipientProblem = nullptr;
    QLineEdit* m_host = nullptr;
    QSpinBox* m_port = nullptr;
    QComboBox* m_security = nullptr;
    QLineEdit* m_user = nullptr;
    QLineEdit* m_password = nullptr;
    QLineEdit* m_from = nullptr;
    QCheckBox* m_orderWaiting = nullptr;
    QSpinBox* m_orderMinutes = nullptr;
    QCheckBox* m_receipts = nullptr;
    QSpinBox* m_receiptMinutes = nullptr;
    QCheckBox* m_shops = nullptr;
    QSpinBox* m_shopMinutes = nullptr;
    QCheckBox* m_restarts = nullptr;
    QPushButton* m_test = nullptr;
    QLabel* m_testResult = nullptr;
};

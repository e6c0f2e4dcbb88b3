/*
 * Builds the settings form for alerts to the owner and keeps it in step with an
 * OwnerAlertSettingsState. The widgets are created once with empty values, and their signals write
 * what the user enters straight into the state's editable settings. In the other direction, the
 * state's changed() signal runs a rebuild that copies the settings, the recipient list and the
 * outcome of a test alert back into the widgets. That copying must not look like user input, so
 * signals are blocked wherever a widget would report a programmatic change. Save and the test
 * button only call the state.
 */
#include "pages/settings/components/owner_alert_settings.h"

#include "common/async.h"
#include "pages/settings/components/settings_form_parts.h"
#include "widgets/filled_button.h"
#include "widgets/helper_functions.h"
#include "widgets/touch.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {
// Applied as a fixed width, so the column does not widen with the window and long hints wrap
// inside it.
constexpr int alertFormWidth = 460;

// Returned without a parent; the layout it is added to gives it one. The style set here is only a
// default, and a caller that sets its own style sheet replaces it whole.
QLabel* alertHint(const QString& text, const QString& name) {
    auto* label = new QLabel(text);
    label->setObjectName(name);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("font-size: 12px; color: #616161;"));
    return label;
}

QLineEdit* alertField(const QString& name, const QString& placeholder) {
    auto* field = new QLineEdit;
    field->setObjectName(name);
    field->setPlaceholderText(placeholder);
    Touch::fitForFinger(field);
    return field;
}
} // namespace

// The state gets the form as its parent, and the form's widgets reach the settings only through
// it. buildForm() has to run before rebuild(), which dereferences the widget members without
// checking them.
OwnerAlertSettingsForm::OwnerAlertSettingsForm(OwnerAlerts* alerts,
                                               std::shared_ptr<NoticeSink> notices, QWidget* parent)
    : QWidget(parent), m_state(new OwnerAlertSettingsState(alerts, std::move(notices), this)) {
    setObjectName(QStringLiteral("ownerAlertSettings"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    QScrollArea* scroll = Touch::verticalScrollArea(QStringLiteral("ownerAlertSettingsScroll"));
    scroll->setWidget(centredPage(buildForm()));
    layout->addWidget(scroll);
    connect(m_state, &OwnerAlertSettingsState::changed, this, &OwnerAlertSettingsForm::rebuild);
    // Nothing has signalled a change yet, so the first fill is done by hand. Until then the number
    // boxes hold their minimum instead of the stored values.
    rebuild();
}

// The lower bound of 1 means a rule cannot be given a wait of zero minutes here; a rule is turned
// off with its check box instead.
QSpinBox* OwnerAlertSettingsForm::minutesBox(const QString& name) {
    auto* box = new QSpinBox;
    box->setObjectName(name);
    box->setRange(1, OwnerAlertSettings::maxMinutes);
    box->setSuffix(QStringLiteral(" min"));
    Touch::fitForFinger(box);
    return box;
}

// Creates the widgets and connects them to the state, but sets no stored values; rebuild() does
// that. It is meant to run once, since it assigns the widget members and makes the connections.
QWidget* OwnerAlertSettingsForm::buildForm() {
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("ownerAlertSettingsForm"));
    box->setFixedWidth(alertFormWidth);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 16, 0, 16);
    column->setSpacing(10);

    column->addWidget(settingsHeading(QStringLiteral("Who is told")));
    auto* recipients = new QWidget;
    // The recipient rows have a layout of their own, so rebuildRecipients() can empty it without
    // touching the rest of the column.
    m_recipients = new QVBoxLayout(recipients);
    m_recipients->setContentsMargins(0, 0, 0, 0);
    column->addWidget(recipients);
    m_newRecipient = alertField(QStringLiteral("newRecipientField"),
                                QStringLiteral("E-mail address or https:// webhook URL"));
    auto* add = settingsActionButton(QStringLiteral("Add"), QStringLiteral("addRecipientButton"));
    // Shared by the button and the Return key. The field is cleared only when the state accepts
    // the entry; a refused one stays so that it can be corrected, with the reason shown below it
    // by rebuild().
    const auto addTyped = [this] {
        if (m_state->addRecipient(m_newRecipient->text()))
            m_newRecipient->clear();
    };
    connect(add, &QPushButton::clicked, this, addTyped);
    connect(m_newRecipient, &QLineEdit::returnPressed, this, addTyped);
    auto* addRow = new QHBoxLayout;
    addRow->addWidget(m_newRecipient, 1);
    addRow->addWidget(add);
    column->addLayout(addRow);
    m_recipientProblem = alertHint(QString(), QStringLiteral("recipientProblem"));
    m_recipientProblem->setStyleSheet(QStringLiteral("font-size: 12px; color: #c62828;"));
    column->addWidget(m_recipientProblem);
    column->addWidget(alertHint(QStringLiteral("A webhook gets a JSON document (event, shop, "
                                               "order id, since, text) by HTTPS POST."),
                                QStringLiteral("webhookHint")));

    column->addSpacing(6);
    column->addWidget(settingsHeading(QStringLiteral("Mail server (SMTP)")));
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(8);
    m_host = alertField(QStringLiteral("smtpHostField"), QStringLiteral("smtp.example.com"));
    m_port = new QSpinBox;
    m_port->setObjectName(QStringLiteral("smtpPortField"));
    m_port->setRange(1, 65535);
    Touch::fitForFinger(m_port);
    m_security = new QComboBox;
    m_security->setObjectName(QStringLiteral("smtpSecurityCombo"));
    // The order matters: index 0 is STARTTLS and index 1 is TLS, both in the handler below and in
    // rebuild().
    m_security->addItems({QStringLiteral("STARTTLS"), QStringLiteral("TLS")});
    Touch::fitForFinger(m_security);
    m_user = alertField(QStringLiteral("smtpUserField"), QStringLiteral("User name"));
    m_password = alertField(QStringLiteral("smtpPasswordField"), QStringLiteral("Password"));
    m_password->setEchoMode(QLineEdit::Password);
    m_from = alertField(QStringLiteral("smtpFromField"), QStringLiteral("From address (optional)"));
    grid->addWidget(new QLabel(QStringLiteral("Host")), 0, 0);
    grid->addWidget(m_host, 0, 1, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("Port")), 1, 0);
    grid->addWidget(m_port, 1, 1);
    grid->addWidget(m_security, 1, 2, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("User")), 2, 0);
    grid->addWidget(m_user, 2, 1, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("Password")), 3, 0);
    grid->addWidget(m_password, 3, 1, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("From")), 4, 0);
    grid->addWidget(m_from, 4, 1, 1, 3);
    grid->setColumnStretch(1, 1);
    column->addLayout(grid);
    OwnerAlertSettingsState* state = m_state;
    // textEdited comes only from the user's typing, not from setText(), so the text rebuild() puts
    // into a field does not come back here as an edit.
    connect(m_host, &QLineEdit::textEdited, this,
            [state](const QString& text) { state->edit().smtpHost = text.trimmed(); });
    connect(m_port, &QSpinBox::valueChanged, this,
            [state](int port) { state->edit().smtpPort = port; });
    connect(m_security, &QComboBox::currentIndexChanged, this, [this, state](int index) {
        state->edit().security =
            index == 1 ? OwnerAlertSettings::Security::Tls : OwnerAlertSettings::Security::StartTls;
        // The usual port of each, unless the owner chose another.
        const QSignalBlocker block(m_port);
        // With port 587, choosing TLS gives 465, and going back to STARTTLS gives 587 again. A
        // port such as 2525 matches neither case and is kept.
        if (index == 1 && state->settings().smtpPort == 587)
            state->edit().smtpPort = 465;
        else if (index == 0 && state->settings().smtpPort == 465)
            state->edit().smtpPort = 587;
        // The state already holds the port, so the box only has to show it; the blocker keeps this
        // from being written back as another edit.
        m_port->setValue(state->settings().smtpPort);
    });
    connect(m_user, &QLineEdit::textEdited, this,
            [state](const QString& text) { state->edit().smtpUser = text.trimmed(); });
    // Not trimmed, unlike the other text fields, because spaces at either end may belong to the
    // password.
    connect(m_password, &QLineEdit::textEdited, this,
            [state](const QString& text) { state->edit().smtpPassword = text; });
    connect(m_from, &QLineEdit::textEdited, this,
            [state](const QString& text) { state->edit().sender = text.trimmed(); });

    column->addSpacing(6);
    column->addWidget(settingsHeading(QStringLiteral("When to alert")));
    auto* rules = new QGridLayout;
    rules->setVerticalSpacing(8);
    m_orderWaiting = new QCheckBox(QStringLiteral("A new order waits for staff for"));
    m_orderWaiting->setObjectName(QStringLiteral("orderWaitingCheckBox"));
    m_orderMinutes = minutesBox(QStringLiteral("orderWaitingMinutes"));
    m_receipts = new QCheckBox(QStringLiteral("Receipts are not printing for"));
    m_receipts->setObjectName(QStringLiteral("receiptsStoppedCheckBox"));
    m_receiptMinutes = minutesBox(QStringLiteral("receiptsStoppedMinutes"));
    m_shops = new QCheckBox(QStringLiteral("A shop is not answering for"));
    m_shops->setObjectName(QStringLiteral("shopQuietCheckBox"));
    m_shopMinutes = minutesBox(QStringLiteral("shopQuietMinutes"));
    m_restarts = new QCheckBox(QStringLiteral("The station restarted after a crash, or stopped"));
    m_restarts->setObjectName(QStringLiteral("restartsCheckBox"));
    // A pair's position in this list is its grid row. The three pairs fill rows 0 to 2, so the
    // restarts box below sits at row 3; another pair here means moving it down.
    const QList<std::pair<QCheckBox*, QSpinBox*>> rows{
        {m_orderWaiting, m_orderMinutes}, {m_receipts, m_receiptMinutes}, {m_shops, m_shopMinutes}};
    for (int row = 0; row < rows.size(); ++row) {
        Touch::fitForFinger(rows[row].first);
        rules->addWidget(rows[row].first, row, 0);
        rules->addWidget(rows[row].second, row, 1);
    }
    Touch::fitForFinger(m_restarts);
    rules->addWidget(m_restarts, 3, 0, 1, 2);
    rules->setColumnStretch(0, 1);
    column->addLayout(rules);
    // The switch and the minutes of a rule are stored separately, so turning a rule off here
    // leaves its minutes as they were for when it is turned on again.
    connect(m_orderWaiting, &QCheckBox::toggled, this,
            [state](bool on) { state->edit().orderWaiting.on = on; });
    connect(m_orderMinutes, &QSpinBox::valueChanged, this,
            [state](int minutes) { state->edit().orderWaiting.minutes = minutes; });
    connect(m_receipts, &QCheckBox::toggled, this,
            [state](bool on) { state->edit().receiptsStopped.on = on; });
    connect(m_receiptMinutes, &QSpinBox::valueChanged, this,
            [state](int minutes) { state->edit().receiptsStopped.minutes = minutes; });
    connect(m_shops, &QCheckBox::toggled, this,
            [state](bool on) { state->edit().shopQuiet.on = on; });
    connect(m_shopMinutes, &QSpinBox::valueChanged, this,
            [state](int minutes) { state->edit().shopQuiet.minutes = minutes; });
    connect(m_restarts, &QCheckBox::toggled, this,
            [state](bool on) { state->edit().restarts = on; });
    column->addWidget(alertHint(QStringLiteral("One alert per order or problem, and one more when "
                                               "it ends. Alerts that cannot be sent are kept and "
                                               "sent when the network is back."),
                                QStringLiteral("rulesHint")));

    column->addSpacing(6);
    m_test = settingsActionButton(QStringLiteral("Send a test alert"),
                                  QStringLiteral("sendTestAlertButton"));
    connect(m_test, &QPushButton::clicked, this,
            [state] { startDetached(state->sendTest(), QStringLiteral("Sending a test alert")); });
    column->addWidget(m_test, 0, Qt::AlignLeft);
    m_testResult = alertHint(QString(), QStringLiteral("testAlertResult"));
    column->addWidget(m_testResult);

    auto* save = new FilledButton(QStringLiteral("Save"));
    save->setObjectName(QStringLiteral("saveSettingsButton"));
    save->setMinimumWidth(100);
    // Reads no widgets, because the handlers above have already put the values into the state. An
    // address typed but not yet added is not among them.
    connect(save, &QPushButton::clicked, this, [state] { state->save(); });
    column->addWidget(save, 0, Qt::AlignLeft);
    column->addStretch(1);
    return box;
}

// Throws away all the rows and makes them again from the settings, or shows one hint when there
// are no recipients.
void OwnerAlertSettingsForm::rebuildRecipients() {
    while (QLayoutItem* item = m_recipients->takeAt(0)) {
        // Deleted later rather than at once, since this can run during the click of a Remove
        // button that sits in one of these rows. The layout item does not own its widget, so it is
        // deleted separately.
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    const QStringList& recipients = m_state->settings().recipients;
    if (recipients.isEmpty()) {
        m_recipients->addWidget(alertHint(QStringLiteral("Nobody yet: add an e-mail address or "
                                                         "a webhook URL."),
                                          QStringLiteral("noRecipients")));
        return;
    }
    for (int i = 0; i < recipients.size(); ++i) {
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("recipientRow"));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        auto* name = new QLabel(OwnerAlertSettings::shownName(recipients[i]));
        name->setObjectName(QStringLiteral("recipientName"));
        name->setStyleSheet(QStringLiteral("font-size: 14px; color: #212121;"));
        auto* remove =
            settingsActionButton(QStringLiteral("Remove"), QStringLiteral("removeRecipientButton"));
        // The row keeps its index by value, which holds only while the list is unchanged. After
        // removing row 1 of three, the former row 2 becomes row 1; remaking all the rows gives it
        // the right index.
        connect(remove, &QPushButton::clicked, this, [this, i] { m_state->removeRecipient(i); });
        line->addWidget(name, 1);
        line->addWidget(remove);
        m_recipients->addWidget(row);
    }
}

// Copies in one direction, from the state to the widgets, and can be run at any time.
void OwnerAlertSettingsForm::rebuild() {
    const OwnerAlertSettings& settings = m_state->settings();
    rebuildRecipients();
    m_recipientProblem->setText(m_state->recipientProblem());
    m_recipientProblem->setVisible(!m_state->recipientProblem().isEmpty());
    const auto setText = [](QLineEdit* field, const QString& text) {
        // Setting even the same text would move the cursor to the end, which would disturb someone
        // typing in the middle of the field.
        if (field->text() != text) {
            const QSignalBlocker block(field);
            field->setText(text);
        }
    };
    setText(m_host, settings.smtpHost);
    setText(m_user, settings.smtpUser);
    setText(m_password, settings.smtpPassword);
    setText(m_from, settings.sender);
    // setValue() emits valueChanged for a new value just as the user's input does; unblocked, it
    // would write back into the settings being shown. The same goes for toggled in setChecked
    // below.
    const auto setValue = [](QSpinBox* box, int value) {
        const QSignalBlocker block(box);
        box->setValue(value);
    };
    const auto setChecked = [](QCheckBox* box, bool on) {
        const QSignalBlocker block(box);
        box->setChecked(on);
    };
    setValue(m_port, settings.smtpPort);
    {
        // Unblocked, this would run the handler that swaps the usual ports: stored settings of TLS
        // with port 587 would turn into 465 merely by being shown.
        const QSignalBlocker block(m_security);
        m_security->setCurrentIndex(settings.security == OwnerAlertSettings::Security::Tls ? 1 : 0);
    }
    setChecked(m_orderWaiting, settings.orderWaiting.on);
    setValue(m_orderMinutes, settings.orderWaiting.minutes);
    setChecked(m_receipts, settings.receiptsStopped.on);
    setValue(m_receiptMinutes, settings.receiptsStopped.minutes);
    setChecked(m_shops, settings.shopQuiet.on);
    setValue(m_shopMinutes, settings.shopQuiet.minutes);
    setChecked(m_restarts, settings.restarts);
    // Disabled while a test is being sent, so that a second one cannot be started from here
    // meanwhile.
    m_test->setEnabled(!m_state->isSendingTest());
    m_test->setText(m_state->isSendingTest() ? QStringLiteral("Sending…")
                                             : QStringLiteral("Send a test alert"));
    m_testResult->setText(m_state->testResult());
    // Green for success, red otherwise. The colour does not matter before there is a result, as
    // the label is hidden while its text is empty.
    m_testResult->setStyleSheet(m_state->testSucceeded()
                                    ? QStringLiteral("font-size: 12px; color: #2e7d32;")
                                    : QStringLiteral("font-size: 12px; color: #c62828;"));
    m_testResult->setVisible(!m_state->testResult().isEmpty());
}

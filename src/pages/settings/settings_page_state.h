#pragma once

#include <QObject>

// State of the settings page: which form the content panel shows.
class SettingsPageState : public QObject {
    Q_OBJECT

public:
    enum class View { UrlSettings, PrinterSettings, StationSettings, OwnerAlerts };

    explicit SettingsPageState(QObject* parent = nullptr);

    View currentView() const { return m_currentView; }
    // Shows the other form, new. Asking for the form already shown changes nothing.
    void switchView(View view);

signals:
    void changed();

private:
    View m_currentView = View::UrlSettings;
};

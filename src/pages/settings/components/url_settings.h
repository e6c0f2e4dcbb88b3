#pragma once

#include "pages/settings/components/url_settings_state.h"

#include <QCoroTask>
#include <QStringList>
#include <QWidget>

class BusyButton;
class OutlinedField;
class QLabel;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

// The form that manages the saved sources: a URL field with "Save"/"Update", and the list of
// saved sources, each of which can be chosen for editing or deleted after a confirmation.
class UrlSettings : public QWidget {
    Q_OBJECT

public:
    explicit UrlSettings(QWidget* parent = nullptr);

    UrlSettingsState* state() const { return m_state; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildList();
    QWidget* buildLoadError();
    void rebuild();
    void rebuildCards();
    QCoro::Task<void> confirmDelete(RemoteSourcePtr source);

    UrlSettingsState* m_state;
    OutlinedField* m_urlField;
    BusyButton* m_saveButton;
    QStackedWidget* m_listArea;
    QVBoxLayout* m_cards = nullptr;
    QLabel* m_loadError = nullptr;
    RemoteSourceList m_shownSources;
    QStringList m_shownUrls;
    bool m_started = false;
};

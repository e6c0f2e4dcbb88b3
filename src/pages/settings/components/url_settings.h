#pragma once

#include "pages/settings/components/url_settings_state.h"

#include <QCoroTask>
#include <QHash>
#include <QWidget>

class BusyButton;
class UrlCard;
class OutlinedField;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

// The form that manages the saved sources: a URL field with "Save"/"Update", and the list of
// saved sources, each of which can be chosen for editing or deleted after a confirmation.
class UrlSettings : public QWidget {
    Q_OBJECT

public:
    // `sources` is the station's sources store; notices go to `notices` (noticesOrOwn).
    explicit UrlSettings(UrlService sources, std::shared_ptr<NoticeSink> notices = nullptr,
                         QWidget* parent = nullptr);

    UrlSettingsState* state() const { return m_state; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildList();
    void showLoadError();
    void rebuild();
    void rebuildCards();
    QCoro::Task<void> confirmDelete(RemoteSourcePtr source);

    UrlSettingsState* m_state;
    OutlinedField* m_urlField;
    BusyButton* m_saveButton;
    QStackedWidget* m_listArea;
    QVBoxLayout* m_cards = nullptr;
    QVBoxLayout* m_errorPage = nullptr;
    QWidget* m_errorView = nullptr;
    QString m_shownError;
    QHash<const RemoteSource*, UrlCard*> m_cardsBySource;
    RemoteSourceList m_shownOrder;
    bool m_started = false;
};

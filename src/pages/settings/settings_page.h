#pragma once

#include "pages/settings/settings_page_state.h"

#include <QWidget>
#include <memory>

class NoticeSink;
class OwnerAlerts;
class PrinterService;
class UrlService;
class QFrame;
class QVBoxLayout;

// The settings screen: a side panel with one button per form and a content panel that shows
// the URL settings (at first), the printer settings or the station settings.
class SettingsPage : public QWidget {
    Q_OBJECT

public:
    // `printer` (not owned; it may be null) serves the station settings' "Test print";
    // `sources` is the station's sources store, for the URL settings. The forms' notices go to
    // `notices` (noticesOrOwn).
    SettingsPage(PrinterService* printer, UrlService* sources,
                 std::shared_ptr<NoticeSink> notices = nullptr, QWidget* parent = nullptr);

    SettingsPageState* state() const { return m_state; }
    // The form shown in the content panel.
    QWidget* currentForm() const { return m_form; }
    // The station's owner alerts (not owned; may be null), for the owner alert form.
    void setOwnerAlerts(OwnerAlerts* alerts) { m_ownerAlerts = alerts; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QFrame* sideNavs();
    QFrame* details();
    void showCurrentView();
    void fitPanels();

    SettingsPageState* m_state;
    QFrame* m_sidePanel = nullptr;
    QFrame* m_contentPanel = nullptr;
    QVBoxLayout* m_contentLayout = nullptr;
    QWidget* m_form = nullptr;
    PrinterService* m_printer;
    std::shared_ptr<NoticeSink> m_notices;
    OwnerAlerts* m_ownerAlerts = nullptr;
    UrlService* m_sources;
};

#pragma once

#include "services/station_services.h"

#include <QPointer>
#include <QWidget>
#include <memory>

class MyHomePageState;
class Navigator;
class NoticeSink;
class StartAtLogin;

// The home page: when first shown it maximises and titles the window, checks whether a source
// is saved and registers or unregisters start-at-login as the station settings say. It shows a
// progress indicator until the check answers, then the main layout when a source is saved and the
// add-URL form otherwise. When the sources file cannot be used it shows what is wrong, with
// "Retry".
class MyHomePage : public QWidget {
    Q_OBJECT

public:
    // `startAtLogin` may be null: the page then registers nothing. The main layout observes
    // `station`'s services. Once the first-run form has saved a source, the main layout opens
    // on `navigator` (not owned; without one it is only printed). Notices go to `notices`
    // (noticesOrOwn).
    explicit MyHomePage(std::shared_ptr<const StartAtLogin> startAtLogin,
                        StationServices station = {}, Navigator* navigator = nullptr,
                        std::shared_ptr<NoticeSink> notices = nullptr, QWidget* parent = nullptr);
    ~MyHomePage() override;

    MyHomePageState* state() const { return m_state; }
    // What the page shows now: a BusyIndicator, a MainLayout, an AddUrl or a FileErrorView.
    QWidget* content() const { return m_content; }
    // Reads the saved sources and applies the start-at-login setting, once. The first showing
    // starts it too.
    void start();

signals:
    // The page shows another view (content() changed).
    void contentChanged();

protected:
    void showEvent(QShowEvent* event) override;

private:
    enum class View { Loading, MainLayout, AddUrl, FileError };

    void init();
    void rebuild();

    std::shared_ptr<const StartAtLogin> m_startAtLogin;
    StationServices m_station;
    QPointer<Navigator> m_navigator;
    std::shared_ptr<NoticeSink> m_notices;
    MyHomePageState* m_state;
    QWidget* m_content = nullptr;
    std::optional<View> m_view;
    bool m_started = false;
};

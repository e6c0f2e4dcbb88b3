#pragma once

#include "services/station_services.h"
#include "services/url_service.h"

#include <QObject>
#include <QPointer>
#include <chrono>
#include <memory>
#include <optional>

class QDialog;
class QMainWindow;
class Navigator;
class StartAtLogin;
class DialogNoticeSink;
class NoticeSink;

// The application root: the main window with the page stack, the application-wide navigator
// with its routes "Home" and "Settings", the notice sink over the main window (lent to the
// screens) and the station's light orange theme. The initial route is "Home".
class MyApp : public QObject {
    Q_OBJECT

public:
    // A short fixed name of the application, also the window title.
    static const QString title;

    // `startAtLogin` may be null (tests): the home page then registers nothing. The screens
    // observe `station`'s services, which must outlive the root. Without `station.sources` (a
    // test) the root makes the sources store of the data folder itself.
    explicit MyApp(std::shared_ptr<const StartAtLogin> startAtLogin = nullptr,
                   StationServices station = {}, QObject* parent = nullptr);
    ~MyApp() override;

    QMainWindow* window() const { return m_window.get(); }
    Navigator* navigator() const { return m_navigator; }
    // Where the station's notices go: over the main window, one of each text at a time.
    std::shared_ptr<NoticeSink> notices() const;

    // How long the window waits for the home page's first view before it shows with the
    // progress indicator, unless set otherwise.
    static constexpr std::chrono::milliseconds defaultLoadingShownAfter{150};

    // Opens the initial route and shows the window, maximised, once the home page has its first
    // view (at most the loading wait later).
    void show();
    void setLoadingShownAfter(std::chrono::milliseconds wait) { m_loadingShownAfter = wait; }

protected:
    // Closing the window asks first, unless the session is ending.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showWindow();
    void askToClose();

    std::optional<UrlService> m_ownSources;
    std::chrono::milliseconds m_loadingShownAfter = defaultLoadingShownAfter;
    bool m_closeAgreed = false;
    bool m_sessionEnding = false;
    QPointer<QDialog> m_closeQuestion;
    std::unique_ptr<QMainWindow> m_window;
    Navigator* m_navigator;
    std::shared_ptr<DialogNoticeSink> m_notices;
};

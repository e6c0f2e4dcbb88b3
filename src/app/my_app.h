#pragma once

#include "services/station_services.h"

#include <QObject>
#include <QPointer>
#include <memory>

class QDialog;
class QMainWindow;
class Navigator;
class StartAtLogin;
class DialogNoticeSink;

// The application root: the main window with the page stack, the application-wide navigator
// with its routes "Home" and "Settings", the notice sink over the main window (installed while
// the root lives) and the station's light orange theme. The initial route is "Home".
class MyApp : public QObject {
    Q_OBJECT

public:
    // A short fixed name of the application (the window title is set by the home page).
    static const QString title;

    // `startAtLogin` may be null (tests): the home page then registers nothing. The screens
    // observe `station`'s services, which must outlive the root.
    explicit MyApp(std::shared_ptr<const StartAtLogin> startAtLogin = nullptr,
                   StationServices station = {}, QObject* parent = nullptr);
    ~MyApp() override;

    QMainWindow* window() const { return m_window.get(); }
    Navigator* navigator() const { return m_navigator; }

    // Opens the initial route and shows the window.
    void show();

protected:
    // Closing the window asks first, unless the session is ending.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void askToClose();

    bool m_closeAgreed = false;
    bool m_sessionEnding = false;
    QPointer<QDialog> m_closeQuestion;
    std::unique_ptr<QMainWindow> m_window;
    Navigator* m_navigator;
    std::shared_ptr<DialogNoticeSink> m_notices;
};

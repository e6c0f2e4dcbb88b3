#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStackedWidget>
#include <functional>
#include <memory>

// The application-wide navigator: a stack of pages in the main window (the top one is shown)
// and the parent of every dialog. The application root makes it and lends it to the screens that
// open pages. Named routes are set by whoever builds the navigator (the application root sets
// "Home" and "Settings").
class Navigator : public QObject {
    Q_OBJECT

public:
    using RouteBuilder = std::function<std::unique_ptr<QWidget>()>;

    // Shows its pages in `stack`, whose window is the parent of dialogs.
    explicit Navigator(QStackedWidget* stack, QObject* parent = nullptr);

    // Shows `page` on top of the stack and takes ownership of it.
    void push(QWidget* page);
    // Removes the top page and discards it; the root page stays.
    void pop();
    // Pushes a new page of the named route; an unknown name is printed and ignored.
    void pushNamed(const QString& route);
    // Replaces the builder of a route.
    void setRoute(const QString& route, RouteBuilder builder);

    // The parent of every dialog: the main window.
    QWidget* dialogParent() const;
    // The page on top of the stack, or null.
    QWidget* currentPage() const;
    int depth() const;

private:
    QPointer<QStackedWidget> m_stack;
    QHash<QString, RouteBuilder> m_routes;
};

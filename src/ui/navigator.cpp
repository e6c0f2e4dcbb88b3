/*
 * Shows pages by adding them to a QStackedWidget and making the newest one current. Named routes
 * hold builders and not pages, so each pushNamed() makes a fresh page and passes it to push(). The
 * stack is watched through a QPointer, so once it is destroyed the methods do nothing or answer
 * null or 0.
 */
#include "ui/navigator.h"

#include "common/diagnostics.h"

Navigator::Navigator(QStackedWidget* stack, QObject* parent) : QObject(parent), m_stack(stack) {}

void Navigator::push(QWidget* page) {
    if (!page)
        return;
    if (!m_stack) {
        // Ownership passed to the navigator with the call, so a page that cannot be shown is
        // deleted here.
        delete page;
        return;
    }
    m_stack->addWidget(page);
    // Adding a page does not bring it to the front when the stack already shows another.
    m_stack->setCurrentWidget(page);
}

void Navigator::pop() {
    if (!m_stack || m_stack->count() < 2)
        return;
    QWidget* page = m_stack->currentWidget();
    // This neither deletes the page nor changes its parent, which remains the stack.
    m_stack->removeWidget(page);
    page->hide();
    // The page may be the caller (a back button), so it goes once control returns.
    page->deleteLater();
}

void Navigator::pushNamed(const QString& route) {
    const auto builder = m_routes.constFind(route);
    if (builder == m_routes.constEnd()) {
        printDiagnostic(QStringLiteral("Unknown route \"%1\"").arg(route));
        return;
    }
    // The builder's unique_ptr gives up the page because push() takes ownership; a builder that
    // returns null opens nothing.
    push((*builder)().release());
}

void Navigator::setRoute(const QString& route, RouteBuilder builder) {
    m_routes.insert(route, std::move(builder));
}

QWidget* Navigator::dialogParent() const {
    return m_stack ? m_stack->window() : nullptr;
}

QWidget* Navigator::currentPage() const {
    return m_stack ? m_stack->currentWidget() : nullptr;
}

int Navigator::depth() const {
    return m_stack ? m_stack->count() : 0;
}

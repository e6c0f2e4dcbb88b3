/*
 * Turns mouse and keyboard input on one sidebar entry into a call of its navigation callback, and
 * paints the entry from two stored colours. The pointer handlers change those colours through
 * setColors, which also asks for the repaint. A mouse release and an activating key both end in
 * navigate.
 */
#include "layout/side_bar_menu_item.h"

#include "common/diagnostics.h"
#include "ui/app_theme.h"
#include "widgets/touch.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace {
constexpr int itemHeight = 64;
constexpr int iconSize = 28;
} // namespace

// The icon is built from m_menuItem, because the parameter has been moved from by then; m_menuItem
// must stay declared before m_icon.
SideBarMenuItem::SideBarMenuItem(MenuItem menuItem, NavigateCallback onNavigate, QWidget* parent)
    : QWidget(parent), m_menuItem(std::move(menuItem)), m_onNavigate(std::move(onNavigate)),
      m_icon(m_menuItem.icon) {
    setObjectName(QStringLiteral("sideBarItem ") + m_menuItem.title);
    setAccessibleName(m_menuItem.title);
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(itemHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusPolicy(Qt::StrongFocus);
}

QSize SideBarMenuItem::sizeHint() const {
    return {80, itemHeight};
}

void SideBarMenuItem::setColors(QColor background, QColor icon) {
    m_backgroundColor = background;
    m_iconColor = icon;
    update();
}

void SideBarMenuItem::enterEvent(QEnterEvent* event) {
    setColors(Qt::white, AppTheme::sideBarOrange);
    QWidget::enterEvent(event);
}

void SideBarMenuItem::leaveEvent(QEvent* event) {
    setColors(Qt::transparent, Qt::white);
    QWidget::leaveEvent(event);
}

void SideBarMenuItem::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        event->accept();
    else
        QWidget::mousePressEvent(event);
}

void SideBarMenuItem::mouseReleaseEvent(QMouseEvent* event) {
    // Qt keeps sending the mouse to the widget that was pressed, so a release can arrive from
    // outside the entry; sliding off before letting go cancels the tap.
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    setColors(Qt::white, AppTheme::sideBarOrange);
    navigate();
}

void SideBarMenuItem::keyPressEvent(QKeyEvent* event) {
    if (!Touch::activateOnce(event, [this] { navigate(); }))
        QWidget::keyPressEvent(event);
}

void SideBarMenuItem::navigate() {
    printDiagnostic(m_menuItem.title);
    if (m_onNavigate)
        m_onNavigate(m_menuItem.title);
}

void SideBarMenuItem::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // At rest the background is transparent and nothing is filled, which lets the bar's orange
    // show through.
    if (m_backgroundColor.alpha() > 0)
        painter.fillRect(rect(), m_backgroundColor);
    // In an entry 80 wide and 64 high the icon starts at x = (80 - 28) / 2 = 26 and y = (64 - 28)
    // / 2 = 18.
    const QRectF iconBounds((width() - iconSize) / 2.0, (height() - iconSize) / 2.0, iconSize,
                            iconSize);
    m_icon.paint(painter, iconBounds, m_iconColor);
}

#pragma once

#include "models/menu_item.h"
#include "widgets/svg_icon.h"

#include <QColor>
#include <QWidget>
#include <functional>

// One entry of the sidebar: its icon centred across the bar, white on the bar's orange at rest,
// orange on white under the pointer. A tap, or Enter or Space while it has the keyboard focus,
// prints the title and calls onNavigate(title).
class SideBarMenuItem : public QWidget {
    Q_OBJECT

public:
    using NavigateCallback = std::function<void(const QString& title)>;

    SideBarMenuItem(MenuItem menuItem, NavigateCallback onNavigate, QWidget* parent = nullptr);

    const MenuItem& menuItem() const { return m_menuItem; }
    QColor backgroundColor() const { return m_backgroundColor; }
    QColor iconColor() const { return m_iconColor; }
    QSize sizeHint() const override;

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void setColors(QColor background, QColor icon);
    void navigate();

    MenuItem m_menuItem;
    NavigateCallback m_onNavigate;
    SvgIcon m_icon;
    QColor m_backgroundColor = Qt::transparent;
    QColor m_iconColor = Qt::white;
};

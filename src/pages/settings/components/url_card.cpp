#include "pages/settings/components/url_card.h"

#include "widgets/painted_icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QStyle>
#include <QToolButton>

namespace {
const QColor globeGreen(0x2e, 0x7d, 0x32);
const QColor deleteRed(0xd3, 0x2f, 0x2f);
} // namespace

UrlCard::UrlCard(RemoteSourcePtr source, QWidget* parent)
    : QFrame(parent), m_source(std::move(source)), m_delete(new QToolButton) {
    setObjectName(QStringLiteral("urlCard"));
    setAttribute(Qt::WA_StyledBackground);
    setCursor(Qt::PointingHandCursor);
    setStyleSheet(QStringLiteral(
        "UrlCard { background: white; border: 1px solid #e0e0e0; border-radius: 6px; }"
        "UrlCard[hovered=\"true\"] { background: #fff3e0; }"
        "QToolButton { border: none; background: transparent; padding: 4px; }"
        "QToolButton:hover { background: #ffebee; border-radius: 16px; }"));

    auto* globe = new QLabel;
    globe->setObjectName(QStringLiteral("urlCardGlobe"));
    globe->setPixmap(PaintedIcons::globe(globeGreen).pixmap(QSize(24, 24), devicePixelRatioF()));

    auto* url = new QLabel(m_source->baseUrl);
    url->setObjectName(QStringLiteral("urlCardText"));
    url->setTextFormat(Qt::PlainText);
    url->setStyleSheet(QStringLiteral("font-size: 15px;"));
    url->setMinimumWidth(1);
    url->setToolTip(m_source->baseUrl);

    m_delete->setObjectName(QStringLiteral("deleteUrlButton"));
    m_delete->setIcon(PaintedIcons::deleteBin(deleteRed));
    m_delete->setIconSize(QSize(24, 24));
    m_delete->setToolTip(QStringLiteral("Delete"));
    m_delete->setCursor(Qt::PointingHandCursor);
    connect(m_delete, &QToolButton::clicked, this, [this] { emit deleteRequested(m_source); });

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 8, 8, 8);
    row->setSpacing(14);
    row->addWidget(globe);
    row->addWidget(url, 1);
    row->addWidget(m_delete);
    setMinimumHeight(56);
}

void UrlCard::enterEvent(QEnterEvent* event) {
    QFrame::enterEvent(event);
    setHovered(true);
}

void UrlCard::leaveEvent(QEvent* event) {
    QFrame::leaveEvent(event);
    setHovered(false);
}

void UrlCard::mousePressEvent(QMouseEvent* event) {
    m_pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void UrlCard::mouseReleaseEvent(QMouseEvent* event) {
    const bool click = m_pressed && event->button() == Qt::LeftButton &&
                       rect().contains(event->position().toPoint());
    m_pressed = false;
    event->accept();
    if (click)
        emit chosen(m_source);
}

void UrlCard::setHovered(bool hovered) {
    m_hovered = hovered;
    setProperty("hovered", hovered);
    style()->unpolish(this);
    style()->polish(this);
}

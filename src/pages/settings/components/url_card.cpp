/*
 * Draws one remote source as a rounded card with its base URL and a delete button. The card
 * changes nothing itself: a full left click emits chosen() and the button emits deleteRequested(),
 * both carrying the source. Entering and leaving set a hover flag that paintEvent() turns into the
 * background colour.
 */
#include "pages/settings/components/url_card.h"

#include "widgets/svg_icon.h"
#include "widgets/touch.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

namespace {
const QColor globeGreen(0x2e, 0x7d, 0x32);
const QColor deleteRed(0xd3, 0x2f, 0x2f);
const QColor hoverOrange(0xff, 0xf3, 0xe0);
const QColor cardBorder(0xe0, 0xe0, 0xe0);
constexpr int iconSide = 24;

// The icons, drawn for each card: a settings page shows a few.
QPixmap globePixmap(qreal ratio) {
    return SvgIcon(QStringLiteral(":/assets/icons/globe.svg")).pixmap(iconSide, globeGreen, ratio);
}

QIcon deleteIcon() {
    const SvgIcon icon(QStringLiteral(":/assets/icons/delete_bin.svg"));
    QIcon both;
    // Holds the icon at normal and double density, so it stays sharp on either kind of screen.
    for (const qreal ratio : {1.0, 2.0})
        both.addPixmap(icon.pixmap(iconSide, deleteRed, ratio));
    return both;
}
} // namespace

// The source must not be null. The URL is read through m_source because the parameter has been
// moved from, so m_source has to be declared before m_shownUrl.
UrlCard::UrlCard(RemoteSourcePtr source, QWidget* parent)
    : QWidget(parent), m_source(std::move(source)), m_shownUrl(m_source->baseUrl),
      m_delete(new QToolButton) {
    setObjectName(QStringLiteral("urlCard"));
    setCursor(Qt::PointingHandCursor);

    auto* globe = new QLabel;
    globe->setObjectName(QStringLiteral("urlCardGlobe"));
    globe->setPixmap(globePixmap(devicePixelRatioF()));

    auto* url = new QLabel(m_shownUrl);
    url->setObjectName(QStringLiteral("urlCardText"));
    // Keeps a URL that contains markup characters from being drawn as rich text.
    url->setTextFormat(Qt::PlainText);
    QFont font = url->font();
    font.setPixelSize(15);
    url->setFont(font);
    // Lets the label shrink below the width of its text, so a long URL does not widen the page;
    // the tooltip holds the full URL.
    url->setMinimumWidth(1);
    url->setToolTip(m_shownUrl);

    m_delete->setObjectName(QStringLiteral("deleteUrlButton"));
    m_delete->setAutoRaise(true);
    m_delete->setIcon(deleteIcon());
    m_delete->setIconSize(QSize(iconSide, iconSide));
    m_delete->setToolTip(QStringLiteral("Delete"));
    m_delete->setCursor(Qt::PointingHandCursor);
    Touch::fitForFinger(m_delete);
    m_delete->setMinimumWidth(Touch::targetHeight);
    // The button accepts its own mouse presses, so deleting does not also count as choosing the
    // card.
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
    QWidget::enterEvent(event);
    setHovered(true);
}

void UrlCard::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    setHovered(false);
}

void UrlCard::mousePressEvent(QMouseEvent* event) {
    m_pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void UrlCard::mouseReleaseEvent(QMouseEvent* event) {
    // Qt sends the release to the widget that was pressed, even outside it, so dragging off the
    // card before letting go cancels the click.
    const bool click = m_pressed && event->button() == Qt::LeftButton &&
                       rect().contains(event->position().toPoint());
    // Cleared before the signal goes out; no member is used after chosen(), whose receiver may
    // remove the card.
    m_pressed = false;
    event->accept();
    if (click)
        emit chosen(m_source);
}

void UrlCard::setHovered(bool hovered) {
    m_hovered = hovered;
    update();
}

void UrlCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The half-pixel inset centres the 1-pixel border on whole pixels: a card 100 wide is outlined
    // from 0.5 to 99.5.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    painter.fillPath(shape, m_hovered ? hoverOrange : QColor(Qt::white));
    painter.setPen(QPen(cardBorder, 1));
    painter.drawPath(shape);
}

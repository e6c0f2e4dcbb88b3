#include "widgets/modal_dialog.h"

#include "app/app_theme.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QVBoxLayout>

namespace {
constexpr int cardRadius = 12;
constexpr int cardMinimumWidth = 320;
constexpr int cardMaximumWidth = 560;
} // namespace

ModalDialog::ModalDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint),
      m_coveredWindow(parent ? parent->window() : nullptr) {
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowModality(Qt::WindowModal);

    m_card = new QWidget(this);
    m_card->setObjectName(QStringLiteral("dialogCard"));
    m_card->setMinimumWidth(cardMinimumWidth);
    m_card->setMaximumWidth(cardMaximumWidth);
    m_cardLayout = new QVBoxLayout(m_card);
    m_cardLayout->setContentsMargins(24, 24, 24, 16);
    m_cardLayout->setSpacing(16);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 24, 24, 24);
    outer->addWidget(m_card, 0, Qt::AlignCenter);

    if (m_coveredWindow)
        m_coveredWindow->installEventFilter(this);
    coverWindow();
}

QLabel* ModalDialog::addTitle(const QString& text) {
    auto* title = new QLabel(text, m_card);
    title->setObjectName(QStringLiteral("dialogTitle"));
    title->setTextFormat(Qt::PlainText);
    title->setWordWrap(true);
    QFont font = title->font();
    font.setPointSizeF(font.pointSizeF() * 1.5);
    title->setFont(font);
    m_cardLayout->addWidget(title);
    setWindowTitle(text);
    return title;
}

QLabel* ModalDialog::addMessage(const QString& text) {
    auto* message = new QLabel(text, m_card);
    message->setObjectName(QStringLiteral("dialogMessage"));
    message->setTextFormat(Qt::PlainText);
    message->setWordWrap(true);
    message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QPalette colours = message->palette();
    colours.setColor(QPalette::WindowText, QColor(0x42, 0x42, 0x42));
    message->setPalette(colours);
    m_cardLayout->addWidget(message);
    return message;
}

QHBoxLayout* ModalDialog::addButtonRow() {
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    row->addStretch(1);
    m_cardLayout->addLayout(row);
    return row;
}

void ModalDialog::coverWindow() {
    if (m_coveredWindow) {
        setGeometry(m_coveredWindow->geometry());
    } else if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        setGeometry(screen->availableGeometry());
    }
}

bool ModalDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_coveredWindow &&
        (event->type() == QEvent::Move || event->type() == QEvent::Resize ||
         event->type() == QEvent::WindowStateChange))
        coverWindow();
    return QDialog::eventFilter(watched, event);
}

void ModalDialog::showEvent(QShowEvent* event) {
    coverWindow();
    QDialog::showEvent(event);
}

void ModalDialog::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), AppTheme::barrier);
    QPainterPath card;
    card.addRoundedRect(QRectF(m_card->geometry()), cardRadius, cardRadius);
    painter.fillPath(card, palette().color(QPalette::Base));
}

bool ModalDialog::isOnBarrier(const QPointF& position) const {
    return !m_card->geometry().contains(position.toPoint());
}

void ModalDialog::mousePressEvent(QMouseEvent* event) {
    m_pressedOnBarrier = event->button() == Qt::LeftButton && isOnBarrier(event->position());
    QDialog::mousePressEvent(event);
}

void ModalDialog::mouseReleaseEvent(QMouseEvent* event) {
    const bool tapOnBarrier =
        m_pressedOnBarrier && event->button() == Qt::LeftButton && isOnBarrier(event->position());
    m_pressedOnBarrier = false;
    if (tapOnBarrier) {
        reject();
        return;
    }
    QDialog::mouseReleaseEvent(event);
}

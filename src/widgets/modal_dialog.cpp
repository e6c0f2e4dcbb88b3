#include "widgets/modal_dialog.h"

#include "ui/app_theme.h"
#include "widgets/touch.h"

#include <QApplication>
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
    : QDialog(parent ? parent->window() : nullptr, Qt::Dialog | Qt::FramelessWindowHint),
      m_coveredWindow(parent ? parent->window() : nullptr) {
    if (m_coveredWindow) {
        // A child of the window: no window of its own that a compositor would have to blend.
        setWindowFlags(Qt::Widget);
    } else {
        setAttribute(Qt::WA_TranslucentBackground);
    }
    setWindowModality(Qt::WindowModal);
    setFocusPolicy(Qt::StrongFocus);
    // A key still held from the page (or held on a button) chooses nothing more.
    Touch::ignoreHeldKeys(this);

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
        setGeometry(m_coveredWindow->rect());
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
    coverWindow();
    if (isWindow())
        return;
    raise();
    // The keyboard belongs to the card while the dialog is up.
    if (!m_focusBefore && m_coveredWindow && !isAncestorOf(m_coveredWindow->focusWidget()))
        m_focusBefore = m_coveredWindow->focusWidget();
    if (!isAncestorOf(QApplication::focusWidget()) && !focusNextPrevChild(true))
        setFocus(Qt::PopupFocusReason);
}

void ModalDialog::hideEvent(QHideEvent* event) {
    QDialog::hideEvent(event);
    if (isWindow())
        return;
    // The focus goes back to where it was, or to a dialog still open below this one.
    const QPointer<QWidget> before = m_focusBefore;
    m_focusBefore = nullptr;
    if (before && before->isVisible() && before->isEnabled())
        before->setFocus(Qt::OtherFocusReason);
}

bool ModalDialog::focusNextPrevChild(bool next) {
    if (isWindow())
        return QDialog::focusNextPrevChild(next);
    // Tab moves among the dialog's own widgets only.
    QList<QWidget*> chain;
    for (QWidget* widget = nextInFocusChain(); widget && widget != this;
         widget = widget->nextInFocusChain()) {
        if (isAncestorOf(widget) && widget->isVisibleTo(this) && widget->isEnabled() &&
            (widget->focusPolicy() & Qt::TabFocus))
            chain.append(widget);
    }
    if (chain.isEmpty())
        return false;
    const qsizetype current = chain.indexOf(QApplication::focusWidget());
    qsizetype target = 0;
    if (current >= 0)
        target = (current + (next ? 1 : chain.size() - 1)) % chain.size();
    else if (!next)
        target = chain.size() - 1;
    chain.at(target)->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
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

#include "widgets/outlined_field.h"

#include "ui/app_theme.h"
#include "widgets/touch.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QVBoxLayout>

OutlinedField::OutlinedField(const QString& label, const QPixmap& icon, QWidget* parent)
    : QFrame(parent), m_label(new QLabel(label)), m_edit(new QLineEdit) {
    setObjectName(QStringLiteral("outlinedField"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral(
                      "OutlinedField { border: 1px solid #8a8a8a; border-radius: 4px; padding: 1px;"
                      " background: white; }"
                      "OutlinedField[focused=\"true\"] { border: 2px solid %1; padding: 0; }"
                      "QLabel#fieldLabel { color: #5f5f5f; font-size: 11px; }"
                      "QLineEdit { border: none; background: transparent; font-size: 15px; }")
                      .arg(AppTheme::primary.name()));

    m_label->setObjectName(QStringLiteral("fieldLabel"));
    m_label->setContentsMargins(2, 0, 0, 0);
    m_edit->setObjectName(QStringLiteral("fieldEdit"));
    m_edit->setAccessibleName(label);
    m_edit->installEventFilter(this);
    Touch::fitForFinger(this);

    auto* text = new QVBoxLayout;
    text->setContentsMargins(0, 0, 0, 0);
    text->setSpacing(0);
    text->addWidget(m_label);
    text->addWidget(m_edit);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 4, 10, 4);
    row->setSpacing(8);
    if (!icon.isNull()) {
        auto* iconLabel = new QLabel;
        iconLabel->setObjectName(QStringLiteral("fieldIcon"));
        iconLabel->setPixmap(icon);
        row->addWidget(iconLabel);
    }
    row->addLayout(text, 1);
    setFocusProxy(m_edit);
}

QString OutlinedField::label() const {
    return m_label->text();
}

void OutlinedField::setHint(const QString& hint) {
    m_hint = hint;
    showHintIfFocused();
}

bool OutlinedField::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_edit &&
        (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        showHintIfFocused();
        setProperty("focused", m_edit->hasFocus());
        style()->unpolish(this);
        style()->polish(this);
    }
    return QFrame::eventFilter(watched, event);
}

void OutlinedField::showHintIfFocused() {
    m_edit->setPlaceholderText(m_edit->hasFocus() ? m_hint : QString());
}

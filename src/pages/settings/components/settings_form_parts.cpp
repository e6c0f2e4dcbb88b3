/*
 * Builds the headings and action buttons of the settings forms; each call returns a new widget
 * without a parent, so the caller must add it to a layout or give it one.
 */
#include "pages/settings/components/settings_form_parts.h"

#include "widgets/touch.h"

#include <QLabel>
#include <QPushButton>

QLabel* settingsHeading(const QString& text) {
    auto* label = new QLabel(text);
    label->setStyleSheet(QStringLiteral("font-size: 15px; font-weight: bold; color: #212121;"));
    return label;
}

QPushButton* settingsActionButton(const QString& text, const QString& name) {
    auto* button = new QPushButton(text);
    button->setObjectName(name);
    button->setCursor(Qt::PointingHandCursor);
    Touch::fitForFinger(button);
    // Disabling greys the text only; the background colour stays.
    button->setStyleSheet(QStringLiteral(
        "QPushButton { background: #ffe0b2; border: none; border-radius: 6px; padding: 0 16px;"
        " font-size: 14px; color: #212121; } QPushButton:disabled { color: #9e9e9e; }"));
    return button;
}

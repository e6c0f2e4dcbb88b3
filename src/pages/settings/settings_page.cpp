#include "pages/settings/settings_page.h"

#include <QLabel>
#include <QVBoxLayout>

SettingsPage::SettingsPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("settingsPage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(QStringLiteral("Settings screen (placeholder)"), this), 0,
                      Qt::AlignLeft | Qt::AlignTop);
}

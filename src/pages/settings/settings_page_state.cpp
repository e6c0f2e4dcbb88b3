/*
 * Remembers the chosen view and emits changed only when it really switches.
 */
#include "pages/settings/settings_page_state.h"

SettingsPageState::SettingsPageState(QObject* parent) : QObject(parent) {}

void SettingsPageState::switchView(View view) {
    if (view == m_currentView)
        return;
    m_currentView = view;
    emit changed();
}

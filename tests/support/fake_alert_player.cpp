/*
 * Replaces sound playback with one playing flag, which finish and fail clear before they emit, so
 * slots already see silence.
 */
#include "fake_alert_player.h"

void FakeAlertPlayer::play(const QString& asset) {
    played.append(asset);
    m_playing = true;
}

void FakeAlertPlayer::stop() {
    ++stops;
    m_playing = false;
}

void FakeAlertPlayer::finish() {
    m_playing = false;
    emit completed();
}

void FakeAlertPlayer::fail(const QString& text) {
    m_playing = false;
    m_error = text;
    emit errorOccurred(text);
}

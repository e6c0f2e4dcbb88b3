#pragma once

#include "platform/alert_player.h"

#include <QStringList>

// An alert player without a sound card: it records what it was asked to do, and the test ends
// the sound (finish) or breaks it (fail) when it likes.
class FakeAlertPlayer : public AlertPlayer {
    Q_OBJECT

public:
    using AlertPlayer::AlertPlayer;

    void play(const QString& asset) override;
    void stop() override;
    bool isPlaying() const override { return m_playing; }
    QString errorText() const override { return m_error; }
    std::optional<QString> whyNotHeard() const override { return notHeard; }

    // The sound reaches its end.
    void finish();
    // The player fails while playing.
    void fail(const QString& text);

    QStringList played; // assets, one per play()
    int stops = 0;
    std::optional<QString> notHeard; // e.g. no audio output: plays to its end, unheard

private:
    bool m_playing = false;
    QString m_error;
};

#pragma once

#include "platform/alert_player.h"

#include <functional>
#include <memory>

class QThread;

// An alert player whose real player lives on the program's audio thread: making a Qt Multimedia
// player and its audio output takes a tenth of a second or more (back-end and sound server
// set-up), which would otherwise block the UI thread at start-up.
//
// The real player is made by `factory` on the audio thread at the first play(): a media player
// holds about 10 MiB of back-end and pipeline, which a station waiting for orders has no use for.
// Calls are passed to it in order, and its signals come back to this object's thread. isPlaying()
// is true from play() until stop(), the end of the sound or an error. errorText() is the text of
// the last errorOccurred. setVolume() is passed on in order; whyNotHeard() is the real player's
// answer at the end of the last sound (nothing before one has ended).
class ThreadedAlertPlayer : public AlertPlayer {
    Q_OBJECT

public:
    using Factory = std::function<std::unique_ptr<AlertPlayer>()>;

    // `audioThread` (main's, which starts it once the start-up gate is open) must outlive the
    // player; calls sent before it runs wait in its queue, in order.
    ThreadedAlertPlayer(QThread* audioThread, Factory factory, QObject* parent = nullptr);
    // Stops the sound and deletes the real player on the audio thread, waiting for that (and
    // for the player's making, if it is still under way).
    ~ThreadedAlertPlayer() override;

    void play(const QString& asset) override;
    void stop() override;
    bool isPlaying() const override { return m_playing; }
    QString errorText() const override { return m_errorText; }
    void setVolume(int percent) override;
    std::optional<QString> whyNotHeard() const override { return m_whyNotHeard; }

private:
    // The real player, made on the first play(); audio thread only.
    AlertPlayer* realPlayer();

    // Made, used and deleted on the audio thread only, as are m_factory and m_realVolume.
    Factory m_factory;
    AlertPlayer* m_player = nullptr;
    int m_realVolume = 100;
    QObject* m_home;
    bool m_playing = false;
    QString m_errorText;
    std::optional<QString> m_whyNotHeard;
};

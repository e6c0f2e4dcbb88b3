/*
 * Plays one bundled sound at a time through a Qt media player and its audio output. play() starts
 * the sound, and the player's signals report how it went. Its end becomes completed(), and a
 * failure becomes errorOccurred().
 */
#include "platform/media_alert_player.h"

#include "common/assets.h"

#include <QAudio>
#include <QUrl>

MediaAlertPlayer::MediaAlertPlayer(QObject* parent)
    : AlertPlayer(parent), m_output(this), m_player(this) {
    initAssets();
    m_player.setAudioOutput(&m_output);
    connect(&m_player, &QMediaPlayer::mediaStatusChanged, this,
            &MediaAlertPlayer::onMediaStatusChanged);
    connect(&m_player, &QMediaPlayer::errorOccurred, this, &MediaAlertPlayer::onError);
}

void MediaAlertPlayer::play(const QString& asset) {
    const QUrl source(QStringLiteral("qrc:/assets/") + asset);
    // A sound that is already loaded is rewound, so playing it again while it sounds restarts it.
    if (m_player.source() != source)
        m_player.setSource(source);
    else
        m_player.setPosition(0);
    m_player.play();
}

void MediaAlertPlayer::stop() {
    m_player.stop();
}

bool MediaAlertPlayer::isPlaying() const {
    return m_player.playbackState() == QMediaPlayer::PlayingState;
}

QString MediaAlertPlayer::errorText() const {
    return m_errorText;
}

void MediaAlertPlayer::setVolume(int percent) {
    AlertPlayer::setVolume(percent);
    // Converts the percentage to the linear gain the output expects: 50 percent becomes about
    // 0.15, and 100 stays 1.
    m_output.setVolume(static_cast<float>(QAudio::convertVolume(
        volume() / 100.0, QAudio::LogarithmicVolumeScale, QAudio::LinearVolumeScale)));
}

void MediaAlertPlayer::onMediaStatusChanged(QMediaPlayer::MediaStatus status) {
    if (status != QMediaPlayer::EndOfMedia)
        return;
    // Reported from the event loop, once the player has left its playing state, so that a
    // listener may start the sound again at once.
    QMetaObject::invokeMethod(this, &AlertPlayer::completed, Qt::QueuedConnection);
}

void MediaAlertPlayer::onError(QMediaPlayer::Error error, const QString& text) {
    if (error == QMediaPlayer::NoError)
        return;
    // Stored before the signal, so a listener can already read errorText(); a later play() does
    // not clear it.
    m_errorText = text.isEmpty() ? QStringLiteral("audio error %1").arg(int(error)) : text;
    emit errorOccurred(m_errorText);
}

#pragma once

#include "platform/alert_player.h"

#include <QAudioOutput>
#include <QMediaPlayer>

// The alert player of the station: Qt Multimedia with the default audio output. The volume in
// percent follows a logarithmic scale, as people hear loudness.
class MediaAlertPlayer : public AlertPlayer {
    Q_OBJECT

public:
    explicit MediaAlertPlayer(QObject* parent = nullptr);

    void play(const QString& asset) override;
    void stop() override;
    bool isPlaying() const override;
    QString errorText() const override;
    void setVolume(int percent) override;

private:
    void onMediaStatusChanged(QMediaPlayer::MediaStatus status);
    void onError(QMediaPlayer::Error error, const QString& text);

    QAudioOutput m_output;
    QMediaPlayer m_player;
    QString m_errorText;
};

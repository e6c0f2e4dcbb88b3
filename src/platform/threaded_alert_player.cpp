#include "platform/threaded_alert_player.h"

#include <QThread>

ThreadedAlertPlayer::ThreadedAlertPlayer(QThread* audioThread, Factory factory, QObject* parent)
    : AlertPlayer(parent), m_factory(std::move(factory)), m_home(new QObject) {
    // m_home is the real player's parent and the context of every call sent to it. The calls
    // may use `this`: the destructor waits until they have all run.
    m_home->moveToThread(audioThread);
}

AlertPlayer* ThreadedAlertPlayer::realPlayer() {
    if (m_player)
        return m_player;
    std::unique_ptr<AlertPlayer> player = m_factory();
    player->setParent(m_home);
    player->setVolume(m_realVolume);
    // Asked on the audio thread when the sound ends, handed over with the completion.
    connect(player.get(), &AlertPlayer::completed, m_home, [this] {
        std::optional<QString> whyNotHeard = m_player->whyNotHeard();
        QMetaObject::invokeMethod(this, [this, whyNotHeard = std::move(whyNotHeard)] {
            m_playing = false;
            m_whyNotHeard = whyNotHeard;
            emit completed();
        });
    });
    // Delivered on this object's thread.
    connect(player.get(), &AlertPlayer::errorOccurred, this, [this](const QString& text) {
        m_playing = false;
        m_errorText = text;
        emit errorOccurred(text);
    });
    m_player = player.release();
    return m_player;
}

ThreadedAlertPlayer::~ThreadedAlertPlayer() {
    const auto release = [this] {
        if (m_player)
            m_player->stop();
        delete m_home;
    };
    if (m_home->thread()->isRunning())
        QMetaObject::invokeMethod(m_home, release, Qt::BlockingQueuedConnection);
    else
        release();
}

void ThreadedAlertPlayer::play(const QString& asset) {
    m_playing = true;
    QMetaObject::invokeMethod(m_home, [this, asset] { realPlayer()->play(asset); });
}

void ThreadedAlertPlayer::stop() {
    m_playing = false;
    QMetaObject::invokeMethod(m_home, [this] {
        if (m_player)
            m_player->stop();
    });
}

void ThreadedAlertPlayer::setVolume(int percent) {
    AlertPlayer::setVolume(percent);
    QMetaObject::invokeMethod(m_home, [this, percent = volume()] {
        m_realVolume = percent;
        if (m_player)
            m_player->setVolume(percent);
    });
}

#include "platform/threaded_alert_player.h"

#include "common/app_thread.h"
#include "common/startup_gate.h"

#include <QPointer>
#include <QThread>

QThread* ThreadedAlertPlayer::audioThread() {
    static QPointer<QThread> thread;
    if (!thread) {
        thread = new AppThread(QStringLiteral("audio"));
        // Calls sent before it runs wait in its queue, in order.
        StartupGate::whenOpen(thread, [started = thread.get()] { started->start(); });
    }
    return thread;
}

ThreadedAlertPlayer::ThreadedAlertPlayer(Factory factory, QObject* parent)
    : AlertPlayer(parent), m_home(new QObject) {
    // m_home is the real player's parent and the context of every call sent to it. The calls
    // may use `this`: the destructor waits until they have all run.
    m_home->moveToThread(audioThread());
    QMetaObject::invokeMethod(m_home, [this, factory = std::move(factory)] {
        std::unique_ptr<AlertPlayer> player = factory();
        player->setParent(m_home);
        // Delivered on this object's thread.
        // Asked on the audio thread when the sound ends, handed over with the completion.
        connect(player.get(), &AlertPlayer::completed, m_home, [this] {
            std::optional<QString> whyNotHeard = m_player->whyNotHeard();
            QMetaObject::invokeMethod(this, [this, whyNotHeard = std::move(whyNotHeard)] {
                m_playing = false;
                m_whyNotHeard = whyNotHeard;
                emit completed();
            });
        });
        connect(player.get(), &AlertPlayer::errorOccurred, this, [this](const QString& text) {
            m_playing = false;
            m_errorText = text;
            emit errorOccurred(text);
        });
        m_player = player.release();
    });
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
    QMetaObject::invokeMethod(m_home, [this, asset] {
        if (m_player)
            m_player->play(asset);
    });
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
        if (m_player)
            m_player->setVolume(percent);
    });
}

#pragma once

#include <QObject>
#include <QString>
#include <algorithm>

// Plays a sound shipped with the program, once per play(). Asset names are resolved under the
// program's assets folder ("sounds/spn.mp3").
class AlertPlayer : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // Starts the asset from its beginning. A failure is reported through errorOccurred.
    virtual void play(const QString& asset) = 0;
    virtual void stop() = 0;
    virtual bool isPlaying() const = 0;
    // The text of the last error; empty when none occurred.
    virtual QString errorText() const = 0;
    // The loudness of every sound from now on, in percent of the full volume: 0 is silent,
    // 100 (the start value) is full. Values outside 0 to 100 are clamped. A player with an
    // output of its own passes the value on to it.
    virtual void setVolume(int percent) { m_volume = std::clamp(percent, 0, 100); }
    int volume() const { return m_volume; }

signals:
    // The sound played to its end (not emitted after stop()).
    void completed();
    void errorOccurred(const QString& text);

private:
    int m_volume = 100;
};

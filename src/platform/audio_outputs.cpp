#include "platform/audio_outputs.h"

#include "common/async.h"
#include "platform/threaded_alert_player.h"
#include "services/station_health.h"

#include <QAudioDevice>
#include <QMediaDevices>

std::optional<QString> audioOutputProblem() {
    if (QMediaDevices::audioOutputs().isEmpty())
        return QStringLiteral("No audio output device");
    return std::nullopt;
}

void reportAudioOutputs(StationHealth& health) {
    QFuture<std::optional<QString>> answer =
        runOnThread(ThreadedAlertPlayer::audioThread(), [] { return audioOutputProblem(); });
    onFinished(&health, std::move(answer), [&health](const std::optional<QString>& problem) {
        if (problem)
            health.soundFailed(*problem);
        else
            health.soundPlayable();
    });
}

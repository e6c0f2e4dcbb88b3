#include "platform/audio_outputs.h"

#include "services/station_health.h"

#include <QAudioDevice>
#include <QMediaDevices>

std::optional<QString> audioOutputProblem() {
    if (QMediaDevices::audioOutputs().isEmpty())
        return QStringLiteral("No audio output device");
    return std::nullopt;
}

void reportAudioOutputs(StationHealth& health) {
    if (const std::optional<QString> problem = audioOutputProblem())
        health.soundFailed(*problem);
    else
        health.soundPlayable();
}

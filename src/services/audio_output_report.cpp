/*
 * Passes the answer of the audio check on to the station's health: a returned text reports sound
 * as failed, an empty optional reports it as playable.
 */
#include "services/audio_output_report.h"

#include "common/async.h"
#include "platform/audio_outputs.h"
#include "services/station_health.h"

void reportAudioOutputs(StationHealth& health, QThread* audioThread) {
    QFuture<std::optional<QString>> answer =
        runOnThread(audioThread, [] { return audioOutputProblem(); });
    onFinished(&health, std::move(answer), [&health](const std::optional<QString>& problem) {
        if (problem)
            health.soundFailed(*problem);
        else
            health.soundPlayable();
    });
}

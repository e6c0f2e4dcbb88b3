#pragma once

#include <QString>
#include <optional>

class StationHealth;

// Why the alert sound cannot be heard on this machine ("No audio output device"), or nothing
// when an audio output exists. Asks Qt Multimedia; UI thread.
std::optional<QString> audioOutputProblem();

// Reports the machine's audio outputs to the sound light of `health`.
void reportAudioOutputs(StationHealth& health);

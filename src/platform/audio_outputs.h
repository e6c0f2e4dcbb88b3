#pragma once

#include <QString>
#include <optional>

class StationHealth;

// Why the alert sound cannot be heard on this machine ("No audio output device"), or nothing
// when an audio output exists. Asks Qt Multimedia on the calling thread.
std::optional<QString> audioOutputProblem();

// Reports the machine's audio outputs to the sound light of `health`. The question is asked on
// the audio thread (ThreadedAlertPlayer::audioThread()), where the media back-end lives: set up
// on the UI thread, it would block it at start-up. The answer reaches `health` on its own thread,
// and is dropped if `health` is gone by then.
void reportAudioOutputs(StationHealth& health);

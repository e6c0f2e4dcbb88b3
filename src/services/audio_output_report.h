#pragma once

class QThread;
class StationHealth;

// Reports the machine's audio outputs to the sound light of `health`. The question is asked on
// `audioThread` (the alert player's), where the media back-end lives: set up on the UI thread, it
// would block it at start-up. The answer reaches `health` on its own thread, and is dropped if
// `health` is gone by then.
void reportAudioOutputs(StationHealth& health, QThread* audioThread);
